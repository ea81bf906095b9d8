#ifndef KELPIN_CONVERSION_INTERACTIVE_H_
#define KELPIN_CONVERSION_INTERACTIVE_H_

// --interactive: each changed line of a file is shown with its result and warnings, and the
// person decides, key by key, what the saved file holds.

#include <string_view>
#include <vector>

#include "report/report.h"
#include "rules/passes.h"
#include "toolkit/keys.h"
#include "toolkit/line_ends.h"
#include "toolkit/text.h"

enum class Decision { take, keep, edit };

// What was decided for one changed source line.
struct Decided {
  std::size_t line;  // the source line, from 1
  Decision decision;
  TextStr edited;  // with Decision::edit: the line to write
};

struct ChangeCounts {
  std::size_t taken = 0;
  std::size_t kept = 0;  // also those left undecided by "q"
  std::size_t edited = 0;
};

// "changes: 3 taken, 1 kept, 1 edited".
TextStr counts_text(const ChangeCounts& counts);

// The text to save: every source line, written with the mode's line end, except that a line
// decided "take" is its lines of the result (more than one where a step split it) and a line
// decided "edit" is its edited text. decided is in line order; splits are the source lines
// that a step split, in order.
TextStr decided_text(std::string_view source, std::string_view result, LineEnds mode,
                     const std::vector<SplitLine>& splits, const std::vector<Decided>& decided);

enum class ReviewEnd {
  finished,     // every change was decided
  stopped,      // "q" (or the input ended): what was decided stands, the rest keeps its source
  interrupted,  // Ctrl-C: nothing of this file is to be saved
};

// Asks on the console about each change of a file whose result differs from its source line:
// "Take this change [y,n,e,a,d,q,?]?". Fills decided (in line order) and adds to counts.
ReviewEnd ask_changes(KeyReader& keys, const TextStr& path, std::string_view source,
                      std::string_view result, LineEnds mode, const std::vector<SplitLine>& splits,
                      const std::vector<LineChange>& changes,
                      const std::vector<ReviewWarning>& warnings, std::vector<Decided>& decided,
                      ChangeCounts& counts);

#endif  // KELPIN_CONVERSION_INTERACTIVE_H_
