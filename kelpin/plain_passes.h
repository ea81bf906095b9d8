#ifndef KELPIN_KELPIN_PLAIN_PASSES_H_
#define KELPIN_KELPIN_PLAIN_PASSES_H_

#include "toolkit/text.h"

// The rule passes written as plainly as the rules read: every entry of the database tried in
// turn against the line upper-cased afresh. Slow (lines x entries x length); the reference
// that the fast passes are tested against.

void plain_rem_line_pass(LineBuffer& text, LineBuffer& database);
void plain_delete_pass(LineBuffer& text, LineBuffer& database);
void plain_replace_pass(LineBuffer& text, LineBuffer& database);

#endif  // KELPIN_KELPIN_PLAIN_PASSES_H_
