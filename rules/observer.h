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

// Why the edit-line step under the form "code" left an operator or a "SENDER AS" as written.
enum class LeftReason {
  narrowed,          // it lies after where an entry that narrows the search was found
  not_a_statement,   // the operator is not a statement of its own ("y = x++")
  not_a_name,        // its operand is not a variable ("3++")
  other_parameters,  // the sender's parameter list holds other parameters too
};

// An entry found in a line's code that the edit-line step under "code" left as written.
struct Left {
  std::size_t entry;       // the entry's number in its database, from 0
  std::size_t line_start;  // where the line starts in the pass's input text
  std::string_view line;   // the line as the step found it
  std::size_t offset;      // where in line it stands
  LeftReason reason;
  std::string_view operand;  // not_a_name: the operand; other_parameters: the list
  std::size_t stop_entry;    // narrowed: the entry that narrowed the search
  LineCounter* lines;

  std::size_t line_number() const { return lines->line_of(line_start); }
};

// Told of every entry a pass applies, in order, for statistics and review. The passes call it
// only when one is given, so that a plain run pays nothing for it. The views are valid during
// the call only.
class PassObserver {
 public:
  virtual void applied(const Application& application) = 0;
  // Only the edit-line step under "code" calls it, after the line's applications.
  virtual void left(const Left&) {}

 protected:
  ~PassObserver() = default;
};

#endif  // KELPIN_RULES_OBSERVER_H_
