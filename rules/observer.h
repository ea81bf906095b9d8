#ifndef KELPIN_RULES_OBSERVER_H_
#define KELPIN_RULES_OBSERVER_H_

#include <cstddef>
#include <string_view>

#include "toolkit/text.h"

// One entry applied to one line by a rule pass.
struct Application {
  std::size_t pass;           // the pass's number in its run, from 0
  std::size_t entry;          // the entry's number in its database, from 0 (its line - 1)
  std::size_t line_start;     // where the line starts in the pass's input text: it tells the
                              // lines apart at no cost
  std::string_view before;    // the line as the entry found it
  std::string_view found_in;  // the text it was found in: before, or for the edit-line pass
                              // after a first match, the narrowed search text
  std::size_t offset;         // where in found_in it was found
  std::string_view after;     // the line after it acted (before, for an entry that only
                              // narrows the search)
  LineCounter* lines;         // counts the line ends of the pass's input text

  // The line's number in the pass's input text, from 1. It is counted only when asked (most
  // lines need no number), so ask during the call, and only for lines in the order they come.
  std::size_t line_number() const { return lines->line_of(line_start); }
};

// Told of every entry a pass applies, in order, for statistics and review. The passes call it
// only when one is given, so that a plain run pays nothing for it. The views are valid during
// the call only.
class PassObserver {
 public:
  virtual void applied(const Application& application) = 0;

 protected:
  ~PassObserver() = default;
};

#endif  // KELPIN_RULES_OBSERVER_H_
