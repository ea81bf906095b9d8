#ifndef KELPIN_RULES_MATCHER_H_
#define KELPIN_RULES_MATCHER_H_

#include <cstdint>
#include <cstring>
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

  // How the entries that share a start of 3 bytes or more are told apart, rather than by a
  // state for each of their bytes: few states are built for many entries (100,000 names that
  // share a few starts build in a small fraction of the time). The results are the same.
  struct Buckets {
    // A group of at most this many entries, at the state of depth 3 or more where they part
    // (a lone entry at once), is compared byte by byte where a scan reaches it; 0: never.
    std::size_t compare;
    // A group of more than this many, at the state where they part, is looked up by a hash
    // of their bytes, once for each size among them (where they have at most 16 sizes, all
    // within 63 bytes of the state, so that a look costs little; else they part further).
    std::size_t hash;
  };
  static constexpr Buckets kBuckets = {8, 1024};
  // A state for every byte of every entry.
  static constexpr Buckets kNoBuckets = {0, ~std::size_t{0}};

  // dense_bytes bounds the table of full transition rows; the states beyond it step through
  // their trie edges and failure links (slower, same results). skip asks for a way of skipping;
  // where the processor lacks it, the next narrower one is taken. The hash table of many
  // entries is built in up to threads threads (the results are the same). Throws
  // std::bad_alloc for entries of 2^30 bytes or more in all.
  explicit EntryMatcher(const std::vector<TextStr>& entries, std::size_t dense_bytes = kDenseBytes,
                        Skip skip = Skip::best, Buckets buckets = kBuckets, unsigned threads = 1);
  // The same for entries given part after part, such as the rules of each database, read
  // where they lie (they need not outlive the matcher): the part's count entries are
  // entry(items, 0) .. entry(items, count - 1). Where text is not empty, it holds every entry of
  // the part (the bytes of its database): the bytes between two entries that lie close are
  // then copied with them, in one copy. Where every part's text is lasting (the texts within
  // 2 GiB of one another, and each entry in its part's text), the entries are not copied at
  // all but read where they lie. Large parts are read in threads, one each.
  struct Part {
    std::size_t count;
    const void* items;
    std::string_view (*entry)(const void* items, std::size_t k);
    std::string_view text;
    // The text outlives the matcher (and its copies), and kTextPadding bytes after it may be
    // read.
    bool lasting = false;
  };
  // The part whose entries are items[k].searched() (rules).
  template <class Item>
  static Part part_of(const Item* items, std::size_t count, std::string_view text = {},
                      bool lasting = false) {
    return {count, items,
            [](const void* all, std::size_t k) {
              return std::string_view(static_cast<const Item*>(all)[k].searched());
            },
            text, lasting};
  }
  struct Parts {
    // A constructor, so that an empty {} is taken for a list of entries, not for Parts.
    Parts(std::vector<Part> list) : list(std::move(list)) {}  // NOLINT: converting
    std::vector<Part> list;
  };
  explicit EntryMatcher(const Parts& parts, std::size_t dense_bytes = kDenseBytes,
                        Skip skip = Skip::best, Buckets buckets = kBuckets, unsigned threads = 1);

  // The threads that a build of entries entries in up to threads threads runs in at once: a
  // caller that knows how many there will be may ready them ahead (ready_part_threads).
  static std::size_t build_threads(std::size_t entries, unsigned threads);

  // The size of the longest entry (0 without entries).
  std::size_t longest() const { return longest_; }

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

  // What an output holds: the entries that end at one state (entry_ids_[begin .. end),
  // ascending); the bucket of a state without edges, compared byte by byte (slots_[begin ..
  // end), ascending by entry); or the sizes of a group looked up by hash (sizes_[begin .. end),
  // ascending).
  enum class Holds : std::uint8_t { ids, slots, sizes };
  // An output: its state's depth, and the next output on its failure chain (or -1). Outputs
  // are few beside the states.
  struct Output {
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t depth;
    std::int32_t next;
    Holds holds;
  };
  // An entry as a bucket holds it: its bytes, entry_bytes()[start .. start + size), and its
  // number. While the trie is built, key holds 4 of its bytes, so that a level rarely reads
  // them.
  struct Slot {
    std::uint32_t start;
    std::uint32_t size;
    std::uint32_t id;
    std::uint32_t key;
  };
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
  void build_trie(const Parts& parts, Buckets buckets, unsigned threads);
  // Fills the hash table with the entries that it is made for, in parts (see HashBuild).
  class HashBuild;
  void assign_byte_classes(const bool (&used)[256]);
  // The start filter, read off the trie's first three levels.
  void build_start_filter(Skip skip);
  struct TrieBuild;
  struct TrieGroup;
  struct ByteFacts;
  // Makes the trie's states level after level, from the entries' slots in file order.
  void build_levels(TrieBuild& build, Buckets buckets);
  // Makes the state of the entries of group, which share their first depth bytes, with its
  // edges to the states of the next level; or, where they part, a bucket as buckets says.
  void build_state(TrieBuild& build, std::size_t depth, const TrieGroup& group, Buckets buckets);
  // Where the state above found that the group parts at this depth and that it becomes a
  // bucket here, makes it one without a look at its entries: true then.
  bool bucket_at_once(TrieBuild& build, std::size_t depth, const TrieGroup& group, Buckets buckets);
  // Makes the state of group a bucket that holds what holds says: its slots, or its sizes (bit
  // k: depth + k), looked up by hash.
  void make_bucket(TrieBuild& build, std::size_t depth, const TrieGroup& group, Holds holds,
                   std::uint64_t sizes);
  // Fills fail_, out_, the outputs' links and the dense rows (at most dense_bytes of them).
  void link_failures(std::size_t dense_bytes);
  // The transition from state on byte_class, as a state: for link_failures, while the rows
  // hold states.
  State goto_state(State state, std::uint16_t byte_class) const;

  // Calls report(state, last) at every offset where the state reached has an output, in
  // order, until report returns false.
  template <class Report>
  void scan(std::string_view text, Fold fold, Report&& report) const;
  // Calls each(match, end) for every entry of text that the outputs of state, reached at byte
  // last, give: the entries that end there, and those of a bucket that start where the state's
  // path does and whose further bytes follow in text; end is the offset of its last byte. For
  // one entry, occurrences come in the order of their offsets; a bucket's may end after
  // occurrences that a later byte gives.
  template <class Each>
  void for_each_output(State state, std::size_t last, std::string_view text, Fold fold,
                       Each&& each) const {
    for (std::int32_t r = out_[state]; r >= 0; r = outputs_[r].next) {
      const Output& output = outputs_[r];
      const std::size_t start = last + 1 - output.depth;
      switch (output.holds) {
        case Holds::ids:
          for (std::uint32_t k = output.begin; k < output.end; ++k) {
            each(Match{entry_ids_[k], start}, last);
          }
          break;
        case Holds::slots:
          for (std::uint32_t k = output.begin; k < output.end; ++k) {
            const Slot& slot = slots_[k];
            if (slot.size == output.depth) {
              each(Match{slot.id, start}, last);
            } else if (slot.size <= text.size() - start &&
                       follows(text.data() + last + 1, slot.start + output.depth,
                               slot.size - output.depth, fold)) {
              each(Match{slot.id, start}, start + slot.size - 1);
            }
          }
          break;
        case Holds::sizes:
          look_up(text, start, output, fold, each);
          break;
      }
    }
  }
  // For each size of the group of output (looked up by hash) that fits in text from start,
  // calls each(match, end) for the entries of that size whose bytes are those at start.
  template <class Each>
  void look_up(std::string_view text, std::size_t start, const Output& output, Fold fold,
               Each&& each) const {
    const std::size_t room = text.size() - start;
    PrefixHash hash(reinterpret_cast<const unsigned char*>(text.data()) + start,
                    fold == Fold::upper);
    for (std::uint32_t k = output.begin; k < output.end && sizes_[k] <= room; ++k) {
      const std::uint32_t size = sizes_[k];
      const std::uint64_t h = hash.of(size);
      for (std::size_t place = h >> 32 & table_mask_; table_[place].entry != kNoEntry;
           place = (place + 1) & table_mask_) {
        if (table_[place].key != static_cast<std::uint32_t>(h)) {
          continue;
        }
        const std::uint32_t entry = table_[place].entry;
        const Extent& extent = extents_[entry];
        if (extent.size == size && follows(text.data() + start, extent.start, size, fold)) {
          each(Match{entry, start}, start + size - 1);
        }
      }
    }
  }
  // The hash of the first bytes at a place, read 8 at a time, for sizes asked in ascending
  // order; with fold, a..z are read as A..Z. With padded, 7 bytes past the largest size asked
  // may be read (and count for nothing).
  class PrefixHash {
   public:
    PrefixHash(const unsigned char* at, bool fold, bool padded = false)
        : at_(at), fold_(fold), padded_(padded) {}
    std::uint64_t of(std::size_t size) {
      for (; words_ * 8 + 8 <= size; ++words_) {
        hash_ = mix(hash_, load_word(at_ + words_ * 8, 8));
      }
      const std::size_t rest = size - words_ * 8;
      return mix(hash_ ^ size, rest == 0 ? 0 : load_word(at_ + words_ * 8, rest));
    }

   private:
    static std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
      hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
      return hash ^ hash >> 32;
    }
    // The size bytes (1 to 8) at as one word, the rest zero.
    std::uint64_t load_word(const unsigned char* at, std::size_t size) const {
      std::uint64_t w = 0;
      if (size == 8) {
        std::memcpy(&w, at, 8);
      } else if (padded_ && kLittleEndian) {
        std::memcpy(&w, at, 8);  // the bytes in the order the loop below puts them
        w &= (std::uint64_t{1} << (8 * size)) - 1;
      } else {
        for (std::size_t k = 0; k < size; ++k) {
          w |= std::uint64_t{at[k]} << (8 * k);
        }
      }
      if (fold_) {
        // The bytes a..z, found all at once (0x80 marks them), lose 0x20.
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        const std::uint64_t low = w & (0x7F * kOnes);
        const std::uint64_t from_a = low + (0x80 - 'a') * kOnes;
        const std::uint64_t past_z = low + (0x80 - 'z' - 1) * kOnes;
        const std::uint64_t lower = from_a & ~past_z & ~w & (0x80 * kOnes);
        w -= lower >> 2;
      }
      return w;
    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static constexpr bool kLittleEndian = true;
#else
    static constexpr bool kLittleEndian = false;
#endif
    const unsigned char* at_;
    bool fold_;
    bool padded_;
    std::size_t words_ = 0;  // the words in hash_
    std::uint64_t hash_ = 0xCBF29CE484222325u;
  };
  // True when the size bytes at text, read under fold, are those from entry_bytes() + at.
  bool follows(const char* text, std::size_t at, std::size_t size, Fold fold) const;

  // The transition from a state past the dense ones.
  Code step(State state, std::uint16_t byte_class) const;
  // The transition from state on byte_class through the failure links: a dense row's entry as
  // it is, or target(the state a trie edge leads to).
  template <class Target>
  std::uint32_t transition(State state, std::uint16_t byte_class, Target&& target) const;

  // The state reached from state by its trie edge on byte_class, or 0 when it has none.
  State child(State state, std::uint16_t byte_class) const;

  bool has_output(State state) const {
    return out_[state] >= 0;
  }
  Code code_of(State state) const;
  State state_of(Code code) const;

  std::size_t longest_ = 0;
  std::uint16_t class_of_[2][256];  // byte -> class, by Fold; class 0: in no entry
  bool leaves_root_[2][256] = {};   // by Fold: the byte takes the root to another state
  // By Fold: so few bytes take the root elsewhere that the last bytes of a text, fewer than a
  // block reads, are passed by one by one faster than by a block of a padded copy (step 4's
  // few operators, on the short lines that it searches again and again).
  bool few_first_bytes_[2] = {};
  static constexpr int kFewFirstBytes = 8;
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
  std::vector<Output> outputs_;
  Table<Slot> slots_;          // the buckets' entries, each bucket's together
  Table<unsigned char> text_;  // the bytes of every entry, one after another, where copied
  // Where the entries are read in the parts' lasting texts, the address that slots and
  // extents count from (the texts are separate blocks: addresses are taken as integers).
  std::uintptr_t lasting_ = 0;
  // The bytes that slots and extents count from.
  const unsigned char* entry_bytes() const {
    return lasting_ != 0 ? reinterpret_cast<const unsigned char*>(lasting_) : text_.data();
  }
  bool buckets_ = false;  // some output is a bucket or a group looked up by hash
  // Where an entry's bytes lie from entry_bytes() (an empty entry: size 0).
  struct Extent {
    std::uint32_t start;
    std::uint32_t size;
  };
  Table<Extent> extents_;  // by entry, where there are buckets
  // Of two occurrences that end at the same byte, the one that starts first, or else the
  // lower-numbered entry.
  static bool comes_before(const Match& a, const Match& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.entry < b.entry;
  }
  // The groups looked up by hash: their sizes, and a table of the numbers of their entries
  // (and maybe of other entries: a look finds only those of its own group, as every entry
  // that starts with a group's path is in that group), open addressed by the high half of
  // the hash of all their bytes.
  std::vector<std::uint32_t> sizes_;
  struct Hashed {
    std::uint32_t begin;  // slots_[begin .. end)
    std::uint32_t end;
  };
  std::vector<Hashed> hashed_;  // while the trie is built
  struct Place {
    std::uint32_t entry;  // kNoEntry: none
    std::uint32_t key;    // the low half of its hash, so that a look rarely reads the entry
  };
  static constexpr std::uint32_t kNoEntry = ~std::uint32_t{0};
  Table<Place> table_;
  std::size_t table_mask_ = 0;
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
