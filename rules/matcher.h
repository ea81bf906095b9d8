#ifndef KELPIN_RULES_MATCHER_H_
#define KELPIN_RULES_MATCHER_H_

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/text.h"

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
    std::size_t entry;   // the entry's number
    std::size_t offset;  // where its first occurrence starts, from 0
  };

  // How a scan passes over the bytes at which no entry starts: byte by byte (on every
  // processor), or a block of 16 or 32 bytes at a time, each byte judged by the first three
  // bytes of the entries (x86-64 with SSSE3 or AVX2). The results are the same.
  enum class Skip { best, bytes, block16, block32 };

  // The most bytes of full transition rows a matcher holds.
  static constexpr std::size_t kDenseBytes = std::size_t{1} << 20;
  // The bytes of rows that pay for themselves on texts of text_bytes bytes in all: each row is
  // written (and its pages touched) once, and saves a little on every byte scanned.
  static std::size_t dense_bytes_for(std::size_t text_bytes);

  // dense_bytes bounds the table of full transition rows; the states beyond it step through
  // their trie edges and failure links (slower, same results). skip asks for a way of skipping;
  // where the processor lacks it, the next narrower one is taken. Throws std::bad_alloc for
  // entries of 2^30 bytes or more in all.
  explicit EntryMatcher(const std::vector<TextStr>& entries, std::size_t dense_bytes = kDenseBytes,
                        Skip skip = Skip::best);
  // The same for entries that are views (into a loaded database): they need not outlive it.
  struct Views {
    const std::vector<std::string_view>& entries;
  };
  explicit EntryMatcher(Views views, std::size_t dense_bytes = kDenseBytes, Skip skip = Skip::best);

  // The way of skipping taken: never best.
  Skip skip() const { return skip_; }

  // The entry numbers begin .. end - 1, and what a search found in them.
  struct Range {
    std::size_t begin;
    std::size_t end;
    std::optional<Match> found;
  };

  // For each range (ascending and not overlapping), the lowest-numbered entry in it that
  // occurs in text, at its first occurrence; all in one scan of the text.
  void first_matches(std::string_view text, Fold fold, Range* ranges, std::size_t count) const;

  // The same for one range.
  std::optional<Match> first_match(std::string_view text, Fold fold, std::size_t begin,
                                   std::size_t end) const;

  // Every occurrence of the entries begin .. end - 1 in text, in the order of their last
  // bytes (of one entry, in the order of their offsets), appended to out; one scan.
  void all_matches(std::string_view text, Fold fold, std::size_t begin, std::size_t end,
                   std::vector<Match>& out) const;

  // The offset of the last byte of the occurrence that ends first, if any occurs.
  std::optional<std::size_t> first_end(std::string_view text, Fold fold) const;

  // An offset in the first line of text (lines end with CR LF, which counts for the line it
  // ends) that may hold an occurrence: no line before that one holds one, and nothing is given
  // only when no entry occurs. Where whole blocks are skipped, this is the first offset at
  // which an entry may start, found without the automaton (its line may hold none); else the
  // offset of first_end.
  std::optional<std::size_t> first_possible(std::string_view text, Fold fold) const;

 private:
  using State = std::uint32_t;
  // A state as the scan carries it: a dense state's code is the start of its row in dense_,
  // any other state s has the code dense_limit_ + s. The rows of dense states without an
  // output come first, so one comparison (code < quiet_limit_) tells the common case.
  using Code = std::uint32_t;

  // Leaves what it makes uninitialized: for tables that are written before they are read.
  template <class T>
  struct Unset : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = Unset<U>;
    };
    Unset() = default;
    template <class U>
    Unset(const Unset<U>&) {}  // NOLINT: converting, as allocators are
    template <class U>
    void construct(U* p) {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };
  template <class T>
  using Table = std::vector<T, Unset<T>>;

  // The construction, in order.
  // The trie, its edges in byte order; then the byte classes from the bytes it holds.
  void build_trie(const std::vector<std::string_view>& entries);
  void assign_byte_classes(const bool (&used)[256]);
  // The start filter, read off the trie's first three levels.
  void build_start_filter(Skip skip);
  struct TrieBuild;
  // Makes the state of the entries order[begin, end) of build, which share their first depth
  // bytes, with its edges to the states of the next level.
  void build_state(TrieBuild& build, std::size_t depth, std::uint32_t begin, std::uint32_t end);
  // Fills fail_, out_, the outputs' links and the dense rows (at most dense_bytes of them).
  void link_failures(std::size_t dense_bytes);
  // The transition from state on byte_class, as a state: for link_failures, while the rows
  // hold states.
  State goto_state(State state, std::uint16_t byte_class) const;

  // Calls report(state, last) at every offset where the state reached has an output, in
  // order, until report returns false.
  template <class Report>
  void scan(std::string_view text, Fold fold, Report&& report) const;
  // Calls each(match) for every entry that ends at byte last, reached in state.
  template <class Each>
  void for_each_output(State state, std::size_t last, Each&& each) const {
    for (std::int32_t r = out_[state]; r >= 0; r = outputs_[r].next) {
      const Output& output = outputs_[r];
      for (std::uint32_t k = output.begin; k < output.end; ++k) {
        each(Match{entry_ids_[k], last + 1 - output.depth});
      }
    }
  }

  // The transition from a state past the dense ones.
  Code step(State state, std::uint16_t byte_class) const;
  // The transition from state on byte_class through the failure links: a dense row's entry as
  // it is, or target(the state a trie edge leads to).
  template <class Target>
  std::uint32_t transition(State state, std::uint16_t byte_class, Target&& target) const;

  // The state reached from state by its trie edge on byte_class, or 0 when it has none.
  State child(State state, std::uint16_t byte_class) const;

  bool has_output(State state) const { return out_[state] >= 0; }
  Code code_of(State state) const;
  State state_of(Code code) const;

  std::uint16_t class_of_[2][256];  // byte -> class, by Fold; class 0: in no entry
  bool leaves_root_[2][256] = {};   // by Fold: the byte takes the root to another state
  // The entries in up to 8 groups (bits) by their first bytes: a byte at offset j of an
  // entry's start can be one of the group's j-th bytes only if the group's bit is set in
  // low[j] at its low nibble and in high[j] at its high nibble; past the end of an entry of
  // the group, every nibble has the bit.
  struct StartFilter {
    std::uint8_t low[3][16];
    std::uint8_t high[3][16];
  };
  StartFilter filter_[2] = {};  // by Fold
  Skip skip_ = Skip::bytes;
  class Starts;  // the filter applied to one text
  std::size_t classes_ = 1;
  // States are numbered in breadth-first order; the first dense_states_ have a full row of
  // transitions (codes) in dense_.
  std::size_t dense_states_ = 0;
  Code quiet_limit_ = 0;
  Code dense_limit_ = 0;
  Table<Code> dense_;             // written once, row by row
  std::vector<State> row_state_;  // the state of each row
  std::vector<Code> dense_code_;  // the code of each dense state
  // Every state: its trie edges (classes ascending), failure link, and outputs. The children
  // of each state are numbered in turn, each state's after those of the states before it, so
  // edge e leads to state e + 1 and only its class is kept.
  std::size_t states_ = 1;
  Table<State> edge_begin_;  // edges of state s: edge_begin_[s] .. edge_begin_[s + 1]
  Table<std::uint16_t> edge_class_;
  State root_child_[257] = {};  // by class: the root's trie edge, or 0
  Table<State> fail_;
  // The entries that end at one state (entry_ids_[begin .. end), ascending), their size, and
  // the next output on its failure chain (or -1). Outputs are few beside the states.
  struct Output {
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t depth;
    std::int32_t next;
  };
  std::vector<Output> outputs_;
  // By state: the output of the nearest state on its failure chain (itself first) at which
  // entries end, or -1.
  Table<std::int32_t> out_;
  Table<std::uint32_t> entry_ids_;
};

// Rewrites contents line by line as run_line_pass does, into sink, where
// convert(line, start, sink) puts the rewritten form of the line that starts at offset start,
// with its CR LF; but convert is called only for the lines in which matcher may find an entry
// (all that hold one, and some beside them or where only an entry's first bytes are), while
// the stretches of lines between them go to the sink as they are, from where they lie in
// contents (which must stay valid while the sink writes).
// Gives run_line_pass's result whenever convert leaves a line that holds no entry as it is.
template <class Convert>
void run_matching_lines(std::string_view contents, const EntryMatcher& matcher,
                        EntryMatcher::Fold fold, TextSink& sink, Convert&& convert) {
  std::size_t copied = 0;  // contents before this offset are in the sink
  while (copied < contents.size()) {
    const std::string_view rest = contents.substr(copied);
    const std::optional<std::size_t> possible = matcher.first_possible(rest, fold);
    if (!possible) {
      sink.append_stable(rest);
      if (rest.size() < 2 || rest.substr(rest.size() - 2) != "\r\n") {
        sink.append_stable(std::string_view("\r\n", 2));  // the last line had no line end
      }
      break;
    }
    // The line that holds that byte (a byte of a line end counts for the line it ends) starts
    // after the last CR LF pair that lies wholly before it.
    std::size_t start = rest.substr(0, *possible).rfind("\r\n");
    start = start == std::string_view::npos ? 0 : start + 2;
    sink.append_stable(rest.substr(0, start));
    const Line line = line_at(contents, copied + start);
    convert(line.text, copied + start, sink);
    copied = line.next;
  }
}

// The same, giving the result as a text.
template <class Convert>
TextStr run_matching_lines(std::string_view contents, const EntryMatcher& matcher,
                           EntryMatcher::Fold fold, Convert&& convert) {
  TextStr acc;
  acc.reserve(contents.size() + contents.size() / 8 + 2);
  StringSink sink(acc);
  run_matching_lines(contents, matcher, fold, sink, convert);
  return acc;
}

#endif  // KELPIN_RULES_MATCHER_H_
