#ifndef KELPIN_REVIEW_REVIEW_H_
#define KELPIN_REVIEW_REVIEW_H_

// Review warnings: the rewrites of a conversion that a person should check. The steps' own
// reviews (kelpin/rule_review.h, tansel/edit_line_review.h) find them; this file holds what
// both share: the warning, how it is printed, and how a line is read as BASIC.

#include <cstddef>
#include <string_view>
#include <vector>

#include "rules/code_form.h"
#include "toolkit/text.h"

enum class WarningKind {
  in_string,        // an entry acted inside a string literal
  in_comment,       // an entry acted after a comment mark in mid-line
  multi_statement,  // an operator rewrite copied a prefix that holds another statement
  line_number,      // an operator rewrite on a line that starts with a line number
  no_operand,       // an operator rewrite with an empty or blank prefix
  not_a_name,       // an operator rewrite whose prefix is not a variable (and none of the above)
  second_rewrite,   // a second entry of the same step rewrote the line
  precedence,       // "-=" before a value with a "+" or "-" at its top level
  sender_cut,       // the "SENDER AS" cut dropped text after the parameter list
  partial_word,     // a delete or replace entry acted inside a longer name
  unconverted,      // an operator the edit-line step left as written
  once,             // a delete or replace entry still in the line: it acted on the first only
};

// Every kind with its name as printed and a sentence that says what it means (for --sarif's
// rules), in the order of WarningKind.
struct WarningKindName {
  WarningKind kind;
  const char* name;
  const char* description;
};
inline constexpr WarningKindName kWarningKinds[] = {
    {WarningKind::in_string, "in-string", "An entry acted inside a string literal."},
    {WarningKind::in_comment, "in-comment", "An entry acted inside a comment after code."},
    {WarningKind::multi_statement, "multi-statement",
     "An operator rewrite took text holding another statement as its operand."},
    {WarningKind::line_number, "line-number",
     "An operator rewrite took a line number into its operand."},
    {WarningKind::no_operand, "no-operand", "An operator rewrite found no operand before it."},
    {WarningKind::not_a_name, "not-a-name",
     "An operator rewrite took an operand that is not a variable."},
    {WarningKind::second_rewrite, "second-rewrite",
     "A second entry of the same step rewrote the line."},
    {WarningKind::precedence, "precedence",
     "A \"-=\" rewrite subtracts only the first term of a sum."},
    {WarningKind::sender_cut, "sender-cut",
     "The sender-parameter rewrite dropped text of the declaration."},
    {WarningKind::partial_word, "partial-word",
     "A delete or replace entry acted inside a longer name."},
    {WarningKind::unconverted, "unconverted", "The edit-line step left an operator as written."},
    {WarningKind::once, "once",
     "A delete or replace entry acted on its first occurrence in the line only."},
};
inline constexpr std::size_t kWarningKindCount = sizeof kWarningKinds / sizeof kWarningKinds[0];

// The kind as printed: "in-string", "multi-statement", ...
const char* warning_kind_name(WarningKind kind);

struct ReviewWarning {
  std::size_t line;  // the source line, from 1
  WarningKind kind;
  std::size_t step;        // the step it concerns, 1 to 4
  TextStr entry;           // the database entry concerned, as written in its database
  TextStr text;            // what the printed line says after "KIND: ", the step and entry named
  std::size_t column = 0;  // the byte of the line it concerns, from 1, as the step saw the line
  std::size_t entry_line = 0;  // the entry's line in its database (Rule::line); 0: unknown
};

// How a warning names a step: "step 2 (DELETE)".
TextStr step_label(std::size_t step);

// Text in double quotes for a message: a quote, a backslash and any control byte are escaped
// (\", \\, \xNN), and text past 60 bytes is cut and ends with "...".
TextStr in_quotes(std::string_view text);

// "PATH:LINE: warning: KIND: TEXT", without a line end.
TextStr warning_line(const TextStr& path, const ReviewWarning& warning);

// Every warning's line, then "PATH: N warnings in STEPS" ("1 warning" for one), each ended by
// a console line end; empty when there are no warnings.
TextStr review_text(const TextStr& path, const std::vector<ReviewWarning>& warnings,
                    std::string_view steps);

// Reading a line as BASIC. A string literal runs from a double quote to the next one (or the
// line's end); a comment runs from an apostrophe outside a string literal, or from a REM
// statement (REM in any case, not followed by a letter, digit or "_"), to the line's end.
// Statements start after the line's blanks and line number and after each ":" outside string
// literals.

// Where the byte at an offset of a line lies.
enum class Place {
  code,
  string,        // inside a string literal
  comment,       // in a comment after code or after a ":" (in mid-line)
  line_comment,  // in a comment that is the whole line, after its blanks and line number
};
// Reads the line only up to the offset and the few bytes a REM needs.
Place place_at(std::string_view line, std::size_t offset);

// The offset where the line's comment starts, or its size when it has none.
std::size_t code_end(std::string_view line);

inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// A letter, digit or "_".
inline bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The characters that may end a name to give its type: "$", "%", "&", "!", "#", "@".
inline bool is_type_suffix(char c) {
  return c == '$' || c == '%' || c == '&' || c == '!' || c == '#' || c == '@';
}

// True when word (upper case) stands at offset at of line in any case, not followed by a
// letter, digit or "_".
bool word_at(std::string_view line, std::size_t at, std::string_view word);

bool is_blank_text(std::string_view text);
std::string_view trim_blanks(std::string_view text);

// True when text holds, before its comment, a ":" outside string literals, or THEN or ELSE as
// a word in any case.
bool holds_statement_break(std::string_view text);

// True when the line starts, after blanks, with digits followed by a blank.
bool starts_with_line_number(std::string_view line);

// True for a plain variable, array element or member, with blanks around it allowed: "count",
// " a(i + 1)", "form.total", "name$", "grid(1).cell(2)"; never for a comment ("REM").
bool is_variable(std::string_view text);

#endif  // KELPIN_REVIEW_REVIEW_H_
