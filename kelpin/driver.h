#ifndef KELPIN_KELPIN_DRIVER_H_
#define KELPIN_KELPIN_DRIVER_H_

// The editor's main procedure: checks the command line, runs the rule passes whose databases
// exist and saves the result. Returns 0 when the output was saved, 1 otherwise.
int kelpin_main();

#endif  // KELPIN_KELPIN_DRIVER_H_
