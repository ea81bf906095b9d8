#ifndef KELPIN_TANSEL_PLAIN_EDIT_LINE_H_
#define KELPIN_TANSEL_PLAIN_EDIT_LINE_H_

#include "toolkit/text.h"

// The edit-line pass written as plainly as its rules read, every entry tried in turn; the
// reference that the fast pass is tested against.
void plain_edit_line_pass(LineBuffer& text, LineBuffer& database);

#endif  // KELPIN_TANSEL_PLAIN_EDIT_LINE_H_
