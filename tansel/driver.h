#ifndef KELPIN_TANSEL_DRIVER_H_
#define KELPIN_TANSEL_DRIVER_H_

#include <vector>

#include "toolkit/text.h"

// The converter's main procedure, given the command line's tokens (token 0 is the program as
// started, whose folder holds "database"): runs kelpin for the tag "rq" on the source, applies
// the edit-line pass to its output, saves it, and ends with the key wait. Returns 0 when the
// converted file was saved, 1 otherwise.
int tansel_main(const std::vector<TextStr>& arguments);

#endif  // KELPIN_TANSEL_DRIVER_H_
