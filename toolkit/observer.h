#ifndef KELPIN_TOOLKIT_OBSERVER_H_
#define KELPIN_TOOLKIT_OBSERVER_H_

#include <cstddef>
#include <string_view>

// One entry applied to one line by a rule pass.
struct Application {
  std::size_t pass;           // the pass's number in its run, from 0
  std::size_t entry;          // the entry's number in its database, from 0 (its line - 1)
  std::size_t line;           // the line of the pass's input text, counted from 1
  std::string_view before;    // the line as the entry found it
  std::string_view found_in;  // the text it was found in: before, or for the edit-line pass
                              // after a first match, the narrowed search text
  std::size_t offset;         // where in found_in it was found
  std::string_view after;     // the line after it acted (before, for an entry that only
                              // narrows the search)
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

// Tells two observers, either of which may be null.
class ObserverPair final : public PassObserver {
 public:
  ObserverPair(PassObserver* first, PassObserver* second) : first_(first), second_(second) {}

  void applied(const Application& application) override {
    if (first_ != nullptr) {
      first_->applied(application);
    }
    if (second_ != nullptr) {
      second_->applied(application);
    }
  }

 private:
  PassObserver* first_;
  PassObserver* second_;
};

#endif  // KELPIN_TOOLKIT_OBSERVER_H_
