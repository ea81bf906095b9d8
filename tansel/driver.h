#ifndef KELPIN_TANSEL_DRIVER_H_
#define KELPIN_TANSEL_DRIVER_H_

// The converter's main procedure: runs kelpin for the tag "rq" on the source, applies the
// edit-line pass to its output, saves it, and ends with the key wait. Returns 0 when the
// converted file was saved, 1 otherwise.
int tansel_main();

#endif  // KELPIN_TANSEL_DRIVER_H_
