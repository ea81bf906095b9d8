#ifndef KELPIN_TANSEL_EDIT_LINE_H_
#define KELPIN_TANSEL_EDIT_LINE_H_

#include "toolkit/text.h"

// The edit-line pass: rewrites every rule-target line of text under the entries of database,
// tried in file order. "++" and "--" give "INC "/"DEC " + the operand + the rest of the line,
// "-=" and "+=" give plain assignments, "SENDER AS" cuts the line at its first "("; any other
// entry rewrites nothing. Each match narrows the search for the later entries to the line's
// text before that match.
void edit_line_pass(LineBuffer& text, LineBuffer& database);

#endif  // KELPIN_TANSEL_EDIT_LINE_H_
