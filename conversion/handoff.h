#ifndef KELPIN_CONVERSION_HANDOFF_H_
#define KELPIN_CONVERSION_HANDOFF_H_

// What kelpin, run by tansel, hands over beside its result: what its steps did to the
// source's lines, so that tansel gives step 4's warnings at the source's lines without
// reading the source again. A small text of its own, written and read only here:
//   kelpin-lines 1
//   lf                  the source's lines were read at LF, and written back with LF
//   rem LINE            a source line that step 1 commented out
//   split LINE LINES    a source line that a step split into LINES lines
//   keep LINE           a source line that its markers keep as written
// each line ended by LF, in that order, the rem, split and keep lines each in source order
// (the keep lines ascending).

#include <string_view>

#include "conversion/conversion.h"

TextStr handoff_record(const EarlierSteps& lines);

// False when text is not such a record (then lines is left empty).
bool parse_handoff_record(std::string_view text, EarlierSteps& lines);

#endif  // KELPIN_CONVERSION_HANDOFF_H_
