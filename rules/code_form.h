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
  // Takes another line, which must stay valid and unchanged while the map is used. The line
  // is read only as far as a question needs, so that a match near its start costs little.
  void read(std::string_view line);

  // True when every byte of [at, at + length) lies in code.
  bool in_code(std::size_t at, std::size_t length) const;
  // The line's first statement is a comment: an apostrophe or REM.
  bool comment_line() const {
    read_to(line_.size());
    return comment_line_;
  }
  // Where the comment starts, or the line's size.
  std::size_t code_end() const {
    read_to(line_.size());
    return code_end_;
  }
  const std::vector<Statement>& statements() const {
    read_to(line_.size());
    return statements_;
  }

 private:
  // Reads the line on until offset limit, or its comment, or its end.
  void read_to(std::size_t limit) const;

  struct Literal {
    std::size_t begin;
    std::size_t end;  // past its closing quote
  };
  std::string_view line_;
  // What has been read: everything before next_, unless the comment was found.
  mutable std::vector<Literal> literals_;  // in order
  mutable std::vector<Statement> statements_;
  mutable std::size_t code_end_ = 0;
  mutable bool comment_line_ = false;
  mutable std::size_t next_ = 0;
  mutable std::size_t begin_ = 0;        // where the statement being read began
  mutable bool statement_start_ = true;  // no byte but blanks since it began
  mutable bool first_ = true;            // it is the line's first statement
  mutable bool done_ = false;            // the whole line is read
};

// True when the text at [at, at + length) of line is not part of a longer name: when it starts
// with a letter, digit or "_", no such byte is before it; when it ends with a letter or digit,
// no letter, digit, "_" or type suffix ("$ % ! # &") is after it.
bool word_bounded(std::string_view line, std::size_t at, std::size_t length);

// True when the forms let an entry match at [at, at + length) of line; map, line's code map, is
// read only under "code".
bool form_accepts(const Forms& forms, std::string_view line, const CodeMap* map, std::size_t at,
                  std::size_t length);

// The offset just past the ")" that closes the "(" at offset open, or npos. String literals
// inside are skipped.
std::size_t after_parentheses(std::string_view text, std::size_t open);

// The offset of the first byte of stops in text outside string literals and parentheses, or
// npos; a ")" without its "(" is passed over.
std::size_t find_top_level(std::string_view text, std::string_view stops);

// A plain variable, array element or member ("count", "a(i + 1)", "form.total", "name$"), with
// no blanks around it.
bool is_operand_name(std::string_view text);

// True when a "+" or "-" outside parentheses and string literals joins two terms of value
// ("a + b"; "-1" and "1E-5" hold none).
bool joins_terms(std::string_view value);

#endif  // KELPIN_RULES_CODE_FORM_H_
