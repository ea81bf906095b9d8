/*
 * Formats review warnings for printing and reads single lines as BASIC, to tell code from string
 * literals and comments. The reading rests on one scan that starts after the line number and stops
 * at the first comment: place_at runs it up to an offset, after a quick test that settles most
 * lines without it, and code_end runs it over the whole line. holds_statement_break and
 * is_variable build on code_end. No state is kept between calls.
 */
#include "review/review.h"

#include "rules/code_form.h"
#include "rules/rule.h"

namespace {

// A row's position must equal its kind's enum value, because warning_kind_name indexes the table
// directly. A row out of order stops the build.
constexpr bool kinds_in_order() {
  for (std::size_t i = 0; i < kWarningKindCount; ++i) {
    if (static_cast<std::size_t>(kWarningKinds[i].kind) != i) {
      return false;
    }
  }
  return true;
}
static_assert(kinds_in_order(), "kWarningKinds lists the kinds in the order of WarningKind");

}  // namespace

const char* warning_kind_name(WarningKind kind) {
  return kWarningKinds[static_cast<std::size_t>(kind)].name;
}

TextStr step_label(std::size_t step) {
  // The range is tested before the index is formed, since step 0 would wrap round at step - 1.
  // Step 5 gives "step 5 (?)".
  const TextStr title = step >= 1 && step <= 4 ? kSteps[step - 1].name : "?";
  return "step " + std::to_string(step) + " (" + title + ")";
}

TextStr in_quotes(std::string_view text) {
  constexpr std::size_t kShown = 60;
  static const char kHex[] = "0123456789ABCDEF";
  TextStr out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    // As a signed char, a byte from 0x80 up would be negative, pass the "< 0x20" test and give a
    // negative index into kHex. Unsigned, such bytes are copied unchanged.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      // High half first, then low: 0x1B becomes "\x1B".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  // The limit counts bytes of the input, not of the escaped output: 60 bytes are shown whole, and
  // 61 are cut to 60 and get the dots.
  if (text.size() > kShown) {
    out += "...";
  }
  return out + "\"";
}

TextStr warning_line(const TextStr& path, const ReviewWarning& warning) {
  return path + ":" + std::to_string(warning.line) +
         ": warning: " + warning_kind_name(warning.kind) + ": " + warning.text;
}

TextStr review_text(const TextStr& path, const std::vector<ReviewWarning>& warnings,
                    std::string_view steps) {
  TextStr text;
  if (warnings.empty()) {
    return text;
  }
  for (const ReviewWarning& warning : warnings) {
    text += warning_line(path, warning) + kConsoleEol;
  }
  const std::size_t count = warnings.size();
  text += path + ": " + std::to_string(count) + (count == 1 ? " warning" : " warnings") + " in " +
          TextStr(steps) + kConsoleEol;
  return text;
}

bool is_blank_text(std::string_view text) {
  for (const char c : text) {
    if (!is_blank(c)) {
      return false;
    }
  }
  return true;
}

// The result is a view into the caller's text and lasts no longer than it. For a text of blanks
// only, begin reaches end and the view is empty.
std::string_view trim_blanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin])) {
    ++begin;
  }
  while (end > begin && is_blank(text[end - 1])) {
    --end;
  }
  return text.substr(begin, end - begin);
}

namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

}  // namespace

bool word_at(std::string_view line, std::size_t at, std::string_view word) {
  // The offset must not lie past the line's end, or this unsigned subtraction wraps round and the
  // loop reads outside the line.
  if (line.size() - at < word.size()) {
    return false;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (upper(line[at + i]) != word[i]) {
      return false;
    }
  }
  // Only the character after the word is tested, so "REM" is found at offset 1 of "XREM"; a caller
  // that needs a word start must check the one before.
  return at + word.size() == line.size() || !is_name_char(line[at + word.size()]);
}

namespace {

// Where the line number ends: the offset of the first statement.
std::size_t first_statement(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) {
    ++at;
  }
  std::size_t digits = at;
  while (digits < line.size() && is_digit(line[digits])) {
    ++digits;
  }
  // Digits count as a line number only when a blank follows. "10 n+=1" gives offset 3, while for
  // "3++" or a bare "10" the digits themselves are the first statement.
  if (digits > at && digits < line.size() && is_blank(line[digits])) {
    at = digits;
    while (at < line.size() && is_blank(line[at])) {
      ++at;
    }
  }
  return at;
}

struct LineScan {
  std::size_t comment = std::string_view::npos;  // where the comment starts
  bool whole_line = false;                       // the comment starts the first statement
  bool in_string = false;                        // at the limit, when no comment started
};

// Reads line[0, limit) as BASIC.
LineScan scan_line(std::string_view line, std::size_t limit) {
  LineScan scan;
  const std::size_t first = first_statement(line);
  bool statement_start = true;
  for (std::size_t i = first; i < limit && i < line.size(); ++i) {
    const char c = line[i];
    // Comes before the other tests, so an apostrophe, a ":" or a REM inside a literal is skipped.
    // A doubled quote closes the literal and opens it again at once, which leaves the state right.
    if (scan.in_string) {
      scan.in_string = c != '"';
      continue;
    }
    if (statement_start && !is_blank(c)) {
      statement_start = false;
      // Looks at the whole line, not just the part up to the limit, so an offset that falls inside
      // the REM itself is still found to be in a comment.
      if (word_at(line, i, "REM")) {
        scan.comment = i;
        scan.whole_line = i == first;
        return scan;
      }
    }
    if (c == '"') {
      scan.in_string = true;
    } else if (c == '\'') {
      scan.comment = i;
      scan.whole_line = i == first;
      return scan;
    } else if (c == ':') {
      statement_start = true;
    }
  }
  return scan;
}

}  // namespace

namespace {

// What place_at looks for in the bytes before an offset: a mark that may start a string
// literal, a comment or a statement, and an R, which a REM starts with.
constexpr unsigned char kMark = 1;
// A separate bit from kMark, so that both can be gathered into one byte and tested apart.
constexpr unsigned char kR = 2;
struct ByteMarks {
  unsigned char bits[256];
};
// Filled at compile time; every byte not named here stays 0.
constexpr ByteMarks byte_marks() {
  ByteMarks marks{};
  marks.bits[static_cast<unsigned char>('"')] = kMark;
  marks.bits[static_cast<unsigned char>('\'')] = kMark;
  marks.bits[static_cast<unsigned char>(':')] = kMark;
  marks.bits[static_cast<unsigned char>('R')] = kR;
  marks.bits[static_cast<unsigned char>('r')] = kR;
  return marks;
}
constexpr ByteMarks kByteMarks = byte_marks();

}  // namespace

Place place_at(std::string_view line, std::size_t offset) {
  // Most text before an entry holds no quote, apostrophe or ":": then only a REM that starts
  // the line can make it a comment.
  const std::size_t end = offset < line.size() ? offset : line.size();
  unsigned char seen = 0;  // the kMark and kR bits of the bytes before the offset
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(line.data());
  for (std::size_t i = 0; i < end; ++i) {
    seen |= kByteMarks.bits[bytes[i]];
  }
  if ((seen & kMark) == 0) {
    if ((seen & kR) == 0) {
      return Place::code;  // no REM can start before it
    }
    const std::size_t first = first_statement(line);
    // Without a ":" before the offset, no statement but the first can start there, so one test is
    // enough. In "PRINT x BYVAL" the R calls for it, and it finds no REM.
    return first < end && word_at(line, first, "REM") ? Place::line_comment : Place::code;
  }
  const LineScan scan = scan_line(line, offset);
  if (scan.comment != std::string_view::npos) {
    return scan.whole_line ? Place::line_comment : Place::comment;
  }
  // The byte at the offset is not scanned itself, so an opening quote lies in code and a closing
  // one still in the string.
  return scan.in_string ? Place::string : Place::code;
}

std::size_t code_end(std::string_view line) {
  const LineScan scan = scan_line(line, line.size());
  return scan.comment == std::string_view::npos ? line.size() : scan.comment;
}

bool holds_statement_break(std::string_view text) {
  // The comment is cut off first, so a ":" or a THEN in it does not count.
  const std::string_view code = text.substr(0, code_end(text));
  bool in_string = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (in_string) {
      in_string = c != '"';
    } else if (c == '"') {
      in_string = true;
    } else if (c == ':') {
      // A word counts only where a name starts, so the THEN in "STRENGTHEN" is passed over.
      return true;
    } else if (is_name_char(c) && (i == 0 || !is_name_char(code[i - 1])) &&
               (word_at(code, i, "THEN") || word_at(code, i, "ELSE"))) {
      return true;
    }
  }
  return false;
}

bool starts_with_line_number(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) {
    ++at;
  }
  const std::size_t digits = at;
  while (at < line.size() && is_digit(line[at])) {
    ++at;
  }
  // The same rule as in first_statement: at least one digit, then a blank, so "10" alone is not a
  // line number.
  return at > digits && at < line.size() && is_blank(line[at]);
}

bool is_variable(std::string_view text) {
  // Tested before the name, because REM by itself has the shape of one.
  if (code_end(text) < text.size()) {
    return false;  // a REM or an apostrophe: a comment
  }
  return is_operand_name(trim_blanks(text));
}
