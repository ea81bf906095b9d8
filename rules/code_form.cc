/*
 * Scans a line of BASIC to tell code from string literals and comments and to split it into
 * statements, and answers small questions about names and expressions. CodeMap::read() only sets
 * the start state; the questions call read_to(), which moves the scan on as far as they need and
 * keeps its state in mutable members, so one map must not be shared between threads without
 * locking. form_accepts() joins the map with the word test. The free functions at the end work on
 * any piece of text and keep their own count of quotes and parentheses.
 */
#include "rules/code_form.h"

#include <algorithm>

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t';
}

// ASCII only, whatever the locale: a byte above 0x7F is not part of a name and so bounds a word.
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool letter_or_digit(char c) {
  return name_char(c) && c != '_';
}

bool digit(char c) {
  return c >= '0' && c <= '9';
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

// The upper-case word at offset at of line in any case, as a word of its own.
bool keyword_at(std::string_view line, std::size_t at, std::string_view word) {
  // at must not exceed line.size(), since the subtraction is unsigned. A name byte on either side
  // rules the word out, so "REM" is not found in "REMARK" or "x_REM".
  if (line.size() - at < word.size() || (at > 0 && name_char(line[at - 1]))) {
    return false;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (upper(line[at + i]) != word[i]) {
      return false;
    }
  }
  return at + word.size() == line.size() || !name_char(line[at + word.size()]);
}

// The offset of the first statement: past the blanks, and a line number followed by a blank.
std::size_t first_statement(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && blank(line[at])) {
    ++at;
  }
  std::size_t digits = at;
  while (digits < line.size() && digit(line[digits])) {
    ++digits;
  }
  // "10 x = 1" gives 2, the blank after the number. Without such a number the result is 0, not the
  // first non-blank, so leading blanks stay in the statement.
  return digits > at && digits < line.size() && blank(line[digits]) ? digits : 0;
}

}  // namespace

void CodeMap::read(std::string_view line) {
  line_ = line;
  literals_.clear();
  statements_.clear();
  code_end_ = line.size();
  comment_line_ = false;
  begin_ = first_statement(line);
  next_ = begin_;  // a line number before it is code
  statement_start_ = true;
  first_ = true;
  done_ = false;
}

// The scan can be taken up again: next_, begin_, statement_start_ and first_ carry its state
// between calls. It may pass limit, since a literal or keyword once begun is taken whole.
void CodeMap::read_to(std::size_t limit) const {
  if (done_ || next_ >= limit) {
    return;
  }
  const std::string_view line = line_;
  std::size_t i = next_;
  for (; i < line.size() && i < limit; ++i) {
    const char c = line[i];
    const bool at_start = statement_start_ && !blank(c);
    if (at_start) {
      statement_start_ = false;
    }
    if (c == '\'' || (at_start && keyword_at(line, i, "REM"))) {
      code_end_ = i;
      comment_line_ = first_ && at_start;
      // Makes the test after the loop see the end of the line, so the last statement is closed at
      // code_end_ and the comment is never scanned.
      i = line.size();
      break;
    }
    if (c == '"') {
      // A doubled quote needs no case of its own: "a""b" with its outer quotes is read as two
      // literals that touch, [0, 3) and [3, 6). A literal left open runs to the line's end.
      const std::size_t close = line.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? line.size() : close + 1;
      literals_.push_back({i, end});
      i = end - 1;
    } else if (c == ':') {
      statements_.push_back({begin_, i});
      begin_ = i + 1;
      statement_start_ = true;
      first_ = false;
    } else if ((c == 'T' || c == 't' || c == 'E' || c == 'e') &&
               (keyword_at(line, i, "THEN") || keyword_at(line, i, "ELSE"))) {
      // The keyword belongs to neither statement: "IF a THEN b" gives [0, 5) and [9, 11). The
      // loop's own step supplies the fourth byte of the skip.
      statements_.push_back({begin_, i});
      begin_ = i + 4;
      i += 3;
      statement_start_ = true;
      first_ = false;
    }
  }
  next_ = i;
  if (i >= line.size()) {
    // Keeps a later call from adding the last statement a second time.
    done_ = true;
    statements_.push_back({begin_, code_end_});
  }
}

bool CodeMap::in_code(std::size_t at, std::size_t length) const {
  // Must come first, as code_end_ and literals_ are settled only for what has been read. With a
  // literal at [6, 10), the text [3, 5) is in code and [8, 9) is not.
  read_to(at + length);
  if (at + length > code_end_) {
    return false;
  }
  // The first literal that ends after at must start at or after the text's end.
  const auto next = std::partition_point(literals_.begin(), literals_.end(),
                                         [&](const Literal& l) { return l.end <= at; });
  return next == literals_.end() || next->begin >= at + length;
}

bool word_bounded(std::string_view line, std::size_t at, std::size_t length) {
  if (length == 0) {
    return true;
  }
  if (name_char(line[at]) && at > 0 && name_char(line[at - 1])) {
    return false;
  }
  const std::size_t end = at + length;
  // A type suffix makes another name, so "COUNT" is refused in "count%". A text that ends in a
  // blank or "(" has no condition on what follows.
  if (letter_or_digit(line[end - 1]) && end < line.size()) {
    const char after = line[end];
    return !name_char(after) && after != '$' && after != '%' && after != '!' && after != '#' &&
           after != '&';
  }
  return true;
}

bool form_accepts(const Forms& forms, std::string_view line, const CodeMap* map, std::size_t at,
                  std::size_t length) {
  // The order matters: map may be null when forms.code is off, and a text refused as part of a
  // name costs no scan.
  return (!forms.words || word_bounded(line, at, length)) &&
         (!forms.code || map->in_code(at, length));
}

namespace {

bool starts_name(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool type_suffix(char c) {
  return c == '$' || c == '%' || c == '&' || c == '!' || c == '#' || c == '@';
}

// True when the byte at last ends a term, so that a "+" or "-" after it joins two; the "E" or
// "D" of a number's exponent ends none.
bool ends_term(std::string_view text, std::size_t last) {
  const char c = text[last];
  if (c == ')' || c == '"' || c == '.' || type_suffix(c)) {
    return true;
  }
  if (!name_char(c)) {
    return false;
  }
  if (upper(c) == 'E' || upper(c) == 'D') {
    // Steps back over the digits and points before the letter. "1E" is a number awaiting its
    // exponent and ends no term; in "x1E" a name byte comes before the digits, so it is a name and
    // does.
    std::size_t start = last;
    while (start > 0 && (digit(text[start - 1]) || text[start - 1] == '.')) {
      --start;
    }
    return !(start < last && (start == 0 || !name_char(text[start - 1])));
  }
  return true;
}

}  // namespace

std::size_t after_parentheses(std::string_view text, std::size_t open) {
  // open must be the offset of a "(", or the first ")" would take depth below zero. For "a((1),2)"
  // and open 1 the result is 8.
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      in_string = c != '"';
    } else if (c == '"') {
      in_string = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

std::size_t find_top_level(std::string_view text, std::string_view stops) {
  // Quotes and parentheses are handled before stops is looked at, so they are never found as
  // stops. "f(a,b),c" with the stop "," gives 6.
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      in_string = c != '"';
    } else if (c == '"') {
      in_string = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      depth -= depth > 0 ? 1 : 0;
    } else if (depth == 0 && stops.find(c) != std::string_view::npos) {
      return i;
    }
  }
  return std::string_view::npos;
}

bool is_operand_name(std::string_view text) {
  // Each turn reads one member: a name, at most one suffix, then any number of parenthesized
  // groups. After a "." another name must follow, so "a." and the empty text are refused.
  std::size_t at = 0;
  for (;;) {
    if (at >= text.size() || !starts_name(text[at])) {
      return false;
    }
    while (at < text.size() && name_char(text[at])) {
      ++at;
    }
    if (at < text.size() && type_suffix(text[at])) {
      ++at;
    }
    while (at < text.size() && text[at] == '(') {
      at = after_parentheses(text, at);
      if (at == std::string_view::npos) {
        return false;
      }
    }
    if (at == text.size()) {
      return true;
    }
    if (text[at] != '.') {
      return false;
    }
    ++at;
  }
}

bool joins_terms(std::string_view value) {
  std::size_t depth = 0;
  bool in_string = false;
  std::size_t last = std::string_view::npos;  // the last byte of the top level, not blank
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (in_string) {
      if (c == '"') {
        in_string = false;
        last = i;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      depth -= depth > 0 ? 1 : 0;
      last = depth == 0 ? i : last;
    } else if (depth > 0 || blank(c)) {
      continue;
    } else {
      // A sign with no term before it is unary: in "a * -1" the last byte is "*", so nothing is
      // joined.
      if ((c == '+' || c == '-') && last != std::string_view::npos && ends_term(value, last)) {
        return true;
      }
      last = i;
    }
  }
  return false;
}
