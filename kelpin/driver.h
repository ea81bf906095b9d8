#ifndef KELPIN_KELPIN_DRIVER_H_
#define KELPIN_KELPIN_DRIVER_H_

#include <vector>

#include "toolkit/text.h"

// The editor's main procedure, given the command line's tokens (token 0 is the program as
// started, whose folder holds "database"): checks them, runs the rule passes whose databases
// exist and saves the result. Returns 0 when the output was saved, 1 otherwise.
int kelpin_main(const std::vector<TextStr>& arguments);

#endif  // KELPIN_KELPIN_DRIVER_H_
