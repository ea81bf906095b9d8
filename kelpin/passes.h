#ifndef KELPIN_KELPIN_PASSES_H_
#define KELPIN_KELPIN_PASSES_H_

#include "toolkit/text.h"

// The three rule passes of the editor. Each rewrites every rule-target line of text under the
// entries of database (one entry per CR LF line, used exactly as written, tried in file order
// against the ASCII upper-cased line) and writes every line back with CR LF.

// Puts "REM " in front of each line that contains any keyword.
void rem_line_pass(LineBuffer& text, LineBuffer& database);

// Removes the first occurrence of each keyword in turn, each found in the line as the keywords
// before it left it.
void delete_pass(LineBuffer& text, LineBuffer& database);

// Replaces the first occurrence of each pair's find text (before "@@") by its replacement
// (between the first and the second "@@"), each pair seeing the line as the pairs before it
// left it.
void replace_pass(LineBuffer& text, LineBuffer& database);

#endif  // KELPIN_KELPIN_PASSES_H_
