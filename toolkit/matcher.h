#ifndef KELPIN_TOOLKIT_MATCHER_H_
#define KELPIN_TOOLKIT_MATCHER_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "text.h"

// All entries of one or more rule databases at once (an Aho-Corasick automaton), built once.
// Given a text, it tells which entries occur in it and where, in one left-to-right scan whose
// cost does not grow with the number of entries that do not occur. Entries are numbered from 0
// in the order given; an empty entry never occurs.
class EntryMatcher {
 public:
  enum class Fold {
    none,   // the text is read as it is
    upper,  // the text is read as if ASCII upper-cased
  };

  struct Match {
    std::ptrdiff_t entry;  // the entry's number
    TextPos position;      // 1-based position of its first occurrence
  };

  // dense_bytes bounds the table of full transition rows; the states beyond it step through
  // their trie edges and failure links (slower, same results).
  explicit EntryMatcher(const std::vector<TextStr>& entries,
                        std::size_t dense_bytes = std::size_t{4} << 20);

  // The lowest-numbered entry in after + 1 .. end - 1 that occurs in text, at its first
  // occurrence; false when none does.
  bool first_match(std::string_view text, Fold fold, std::ptrdiff_t after, std::ptrdiff_t end,
                   Match& match) const;

  // True when any entry occurs in text.
  bool occurs(std::string_view text, Fold fold) const;

 private:
  using State = std::uint32_t;

  // Calls report(state, end) at every position where the state has an output, in order,
  // until report returns false.
  template <class Report>
  void scan(std::string_view text, Fold fold, Report&& report) const;

  // The transition from a state past the dense ones, encoded as in dense_.
  State step(State state, std::uint16_t byte_class) const;

  // The state reached from state by its trie edge on byte_class, or 0 when it has none.
  State child(State state, std::uint16_t byte_class) const;

  std::uint16_t class_of_[2][256];  // byte -> class, by Fold; class 0: in no entry
  std::size_t classes_ = 1;
  // States are numbered in breadth-first order; the first dense_states_ have a full row of
  // transitions in dense_, each value (target << 1) | (target has an output).
  std::size_t dense_states_ = 0;
  std::vector<State> dense_;
  // Every state: its trie edges (classes ascending), failure link, and outputs.
  std::vector<State> edge_begin_;  // edges of state s: edge_begin_[s] .. edge_begin_[s + 1]
  std::vector<std::uint16_t> edge_class_;
  std::vector<State> edge_target_;
  std::vector<State> fail_;
  std::vector<std::int32_t> depth_;
  std::vector<std::int32_t> output_link_;     // nearest state on the failure chain with entries
  std::vector<std::uint32_t> entries_begin_;  // entries ending at s: entries_begin_[s] .. [s+1]
  std::vector<std::int32_t> entry_ids_;       // ascending within each state
};

#endif  // KELPIN_TOOLKIT_MATCHER_H_
