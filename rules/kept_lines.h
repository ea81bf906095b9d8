#ifndef KELPIN_RULES_KEPT_LINES_H_
#define KELPIN_RULES_KEPT_LINES_H_

#include <cstddef>
#include <vector>

// The lines of a text that a pass leaves as written, by their numbers (from 1) in ascending
// order; asked about lines in ascending order, it walks the list once.
class KeptLines {
 public:
  explicit KeptLines(const std::vector<std::size_t>* lines) : lines_(lines) {}

  // False when no line is kept: the pass then need not count its lines.
  bool any() const { return lines_ != nullptr && !lines_->empty(); }

  // True when line is kept; ask in ascending order.
  bool holds(std::size_t line) {
    while (next_ < lines_->size() && (*lines_)[next_] < line) {
      ++next_;
    }
    return next_ < lines_->size() && (*lines_)[next_] == line;
  }

 private:
  const std::vector<std::size_t>* lines_;
  std::size_t next_ = 0;
};

#endif  // KELPIN_RULES_KEPT_LINES_H_
