/*
 * Reads a line of BASIC byte by byte to decide where a rule's entry may match. plain_byte_kinds
 * marks each byte as code, literal, comment and so on, and plain_form_accepts refuses a match by
 * its neighbouring bytes, by those marks, or by both, as the forms ask. The marks are worked out
 * again on every call, so no state is kept between calls. plain_is_name stands apart and checks
 * that a whole text is one name.
 */
#include "rules/plain_forms.h"

namespace {

bool plain_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The byte at position p, or a space outside the text.
char at(const TextStr& s, TextPos p) {
  // The space makes both ends of a line count as word boundaries, so callers may look one byte
  // past either end.
  return p >= 1 && p <= text_length(s) ? s[static_cast<std::size_t>(p - 1)] : ' ';
}

// The word must be given in upper case, since only the line's side is converted.
bool word_at(const TextStr& line, TextPos p, const TextStr& word) {
  return !plain_name_char(at(line, p - 1)) &&
         upper_ascii(mid_text(left_text(line, p - 1 + text_length(word)), p)) == word &&
         !plain_name_char(at(line, p + text_length(word)));
}

}  // namespace

TextStr plain_byte_kinds(const TextStr& line) {
  const TextPos length = text_length(line);
  TextStr kinds(line.size(), 'c');
  // The line number: digits after the blanks, followed by a blank.
  TextPos p = 1;
  while (p <= length && (at(line, p) == ' ' || at(line, p) == '\t')) {
    ++p;
  }
  TextPos digits = p;
  while (at(line, digits) >= '0' && at(line, digits) <= '9') {
    ++digits;
  }
  // Without a blank after the digits they remain code: "10 x" starts with "nn", while "10" alone
  // or "10:" does not. Blanks before the number are marked 'n' too.
  if (digits > p && digits <= length && (at(line, digits) == ' ' || at(line, digits) == '\t')) {
    for (TextPos q = 1; q < digits; ++q) {
      kinds[static_cast<std::size_t>(q - 1)] = 'n';
    }
    p = digits;
  } else {
    p = 1;
  }
  bool in_string = false;
  bool statement_start = true;
  for (; p <= length; ++p) {
    char& kind = kinds[static_cast<std::size_t>(p - 1)];
    const char c = at(line, p);
    if (in_string) {
      // The closing quote is still part of the literal. A doubled quote closes it and opens it
      // again at once, so both bytes stay 's'.
      kind = 's';
      in_string = c != '"';
      continue;
    }
    const bool first_byte = statement_start && c != ' ' && c != '\t';
    if (first_byte) {
      statement_start = false;
    }
    // An apostrophe starts a comment anywhere outside a literal, but REM only as the first word of
    // a statement.
    if (c == '\'' || (first_byte && word_at(line, p, "REM"))) {
      for (TextPos q = p; q <= length; ++q) {
        kinds[static_cast<std::size_t>(q - 1)] = 'r';
      }
      break;
    }
    if (c == '"') {
      kind = 's';
      in_string = true;
    } else if (c == ':') {
      kind = 'b';
      statement_start = true;
    } else if (word_at(line, p, "THEN") || word_at(line, p, "ELSE")) {
      // Both words have four letters. With the loop's own step, p lands just after the word, where
      // a REM would again start a comment.
      kinds.replace(static_cast<std::size_t>(p - 1), 4, "bbbb");
      p += 3;
      statement_start = true;
    }
  }
  return kinds;
}

bool plain_form_accepts(const Forms& forms, const TextStr& line, TextPos p, TextPos n) {
  if (forms.words && n > 0) {
    const char first = at(line, p);
    const char last = at(line, p + n - 1);
    const char after = at(line, p + n);
    if (plain_name_char(first) && plain_name_char(at(line, p - 1))) {
      return false;
    }
    // "LEFT" is refused in "left$" and "lefty", but an entry ending in "_" may match the start of
    // a longer name.
    if (plain_name_char(last) && last != '_' &&
        (plain_name_char(after) || TextStr("$%!#&").find(after) != TextStr::npos)) {
      return false;
    }
  }
  if (forms.code) {
    // One literal or comment byte anywhere in the match is enough to refuse it. Line numbers and
    // statement ends are let through, so an entry can match THEN.
    const TextStr kinds = mid_text(left_text(plain_byte_kinds(line), p + n - 1), p);
    if (kinds.find_first_of("sr") != TextStr::npos) {
      return false;
    }
  }
  return true;
}

bool plain_is_name(const TextStr& text) {
  TextPos p = 1;
  const TextPos length = text_length(text);
  // Each turn reads one part between dots. A text that is empty or ends in "." fails here, as no
  // name byte follows.
  for (;;) {
    const char c = at(text, p);
    if (p > length || !plain_name_char(c) || (c >= '0' && c <= '9')) {
      return false;
    }
    while (p <= length && plain_name_char(at(text, p))) {
      ++p;
    }
    if (p <= length && TextStr("$%&!#@").find(at(text, p)) != TextStr::npos) {
      ++p;
    }
    while (at(text, p) == '(' && p <= length) {
      // To the ")" that closes it, string literals skipped.
      int depth = 0;
      bool in_string = false;
      // The first byte is the "(", so depth is 1 before the condition is first tested. The ")"
      // inside the literal of a(")") closes nothing.
      do {
        const char d = at(text, p);
        if (in_string) {
          in_string = d != '"';
        } else if (d == '"') {
          in_string = true;
        } else if (d == '(') {
          ++depth;
        } else if (d == ')') {
          --depth;
        }
        ++p;
      } while (p <= length && (depth > 0 || in_string));
      if (depth > 0 || in_string) {
        return false;
      }
    }
    if (p > length) {
      return true;
    }
    if (at(text, p) != '.') {
      return false;
    }
    ++p;
  }
}
