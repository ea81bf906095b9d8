#ifndef KELPIN_RULES_CODE_FORM_H_
#define KELPIN_RULES_CODE_FORM_H_

// A line read as BASIC, for the forms "words" and "code": where its code is and where its
// statements are, found in one scan of the line.

#include <string_view>
#include <vector>

#include "rules/rule.h"
#include "toolkit/text.h"

// A statement of a line: it starts at the line's start (after a line number), after each ":"
// in code and after THEN and ELSE; it ends at the next of those, at a comment or at the line's
// end. Its leading blanks are part of it.
struct Statement {
  std::size_t begin;
  std::size_t end;
};

// The code of a line: a string literal runs from a '"' to the next one (both in it, and a '""'
// inside is a quote); a comment from an apostrophe outside a literal, or from a REM statement,
// to the line's end. Everything else is code.
class CodeMap {
 public:
  CodeMap() = default;
  explicit CodeMap(std::string_view line) { read(line); }
  // Reads another line, reusing the space of the last.
  void read(std::string_view line);

  // True when every byte of [at, at + length) lies in code.
  bool in_code(std::size_t at, std::size_t length) const;
  // The line's first statement is a comment: an apostrophe or REM.
  bool comment_line() const { return comment_line_; }
  // Where the comment starts, or the line's size.
  std::size_t code_end() const { return code_end_; }
  const std::vector<Statement>& statements() const { return statements_; }

 private:
  struct Literal {
    std::size_t begin;
    std::size_t end;  // past its closing quote
  };
  std::vector<Literal> literals_;  // in order
  std::vector<Statement> statements_;
  std::size_t code_end_ = 0;
  bool comment_line_ = false;
};

// True when the text at [at, at + length) of line is not part of a longer name: when it starts
// with a letter, digit or "_", no such byte is before it; when it ends with a letter or digit,
// no letter, digit, "_" or type suffix ("$ % ! # &") is after it.
bool word_bounded(std::string_view line, std::size_t at, std::size_t length);

// True when the forms let an entry match at [at, at + length) of line; map, line's code map, is
// read only under "code".
bool form_accepts(const Forms& forms, std::string_view line, const CodeMap* map, std::size_t at,
                  std::size_t length);

// A plain variable, array element or member ("count", "a(i + 1)", "form.total", "name$"), with
// no blanks around it.
bool is_operand_name(std::string_view text);

// True when a "+" or "-" outside parentheses and string literals joins two terms of value
// ("a + b"; "-1" and "1E-5" hold none).
bool joins_terms(std::string_view value);

#endif  // KELPIN_RULES_CODE_FORM_H_
