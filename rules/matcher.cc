#include "rules/matcher.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "toolkit/bits.h"
#include "toolkit/parts.h"

// The block filter's instructions, chosen when the program starts; KELPIN_PORTABLE_SCAN builds
// the byte-by-byte way alone, as on other processors.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(KELPIN_PORTABLE_SCAN)
#define KELPIN_MATCHER_X86 1
#include <immintrin.h>
// The C library's reading of the processor, where its header serves C++ (clang's C++ takes
// none of the header's C "_Bool").
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#define KELPIN_MATCHER_LIBC_FEATURES 1
#include <sys/platform/x86.h>
#endif
#else
#define KELPIN_MATCHER_X86 0
#endif

namespace {

// The least depth of a bucket: the start filter reads the trie's first three levels as states.
constexpr std::size_t kBucketDepth = 3;
// The most sizes that a group looked up by hash may have, each a look at every place that a
// scan reaches it; its entries also end at most 63 bytes past the group's state, the most
// that a look hashes. A group beyond either is parted further.
constexpr unsigned kMostSizes = 16;

// Whether a look by hash can take a group whose entries' sizes are the bits of sizes (bit k:
// k bytes past the group's state; far: one is 64 or more past it).
bool hash_can_take(std::uint64_t sizes, bool far) {
  unsigned count = 0;
  for (std::uint64_t bits = sizes; bits != 0; bits &= bits - 1) {
    ++count;
  }
  return !far && count <= kMostSizes;
}

std::string_view text_entry(const void* entries, std::size_t k) {
  return static_cast<const TextStr*>(entries)[k];
}

// Parts of at least this many entries are worth a thread: a thread takes some 40 microseconds
// to start (the starts come in turn), a few thousand entries' work.
constexpr std::size_t kLeastPart = std::size_t{1} << 15;

// Appends a copy of value: the push_back that compilers inline, where a temporary would take
// a call for each state built.
template <class T>
void append(std::vector<T>& table, const typename std::vector<T>::value_type& value) {
  table.push_back(value);
}

#if KELPIN_MATCHER_X86
// The start filter over the block of 16 (32) bytes at p, which must be followed by 2 more
// bytes: bit k set where an entry may start at p + k. The tables are those of one fold.
__attribute__((target("ssse3"))) std::uint32_t starts_in_16(const unsigned char* p,
                                                            const std::uint8_t (*low)[16],
                                                            const std::uint8_t (*high)[16]) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  __m128i groups = _mm_set1_epi8(-1);
  for (int j = 0; j < 3; ++j) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
    const __m128i lo = _mm_and_si128(bytes, nibble);
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
    const __m128i l =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low[j])), lo);
    const __m128i h =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high[j])), hi);
    groups = _mm_and_si128(groups, _mm_and_si128(l, h));
  }
  const __m128i none = _mm_cmpeq_epi8(groups, _mm_setzero_si128());
  return ~static_cast<std::uint32_t>(_mm_movemask_epi8(none)) & 0xFFFFu;
}

__attribute__((target("avx2"))) std::uint32_t starts_in_32(const unsigned char* p,
                                                           const std::uint8_t (*low)[16],
                                                           const std::uint8_t (*high)[16]) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i groups = _mm256_set1_epi8(-1);
  for (int j = 0; j < 3; ++j) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + j));
    const __m256i lo = _mm256_and_si256(bytes, nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
    const __m256i l = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low[j]))), lo);
    const __m256i h = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high[j]))),
        hi);
    groups = _mm256_and_si256(groups, _mm256_and_si256(l, h));
  }
  const __m256i none = _mm256_cmpeq_epi8(groups, _mm256_setzero_si256());
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none));
}

#ifdef KELPIN_MATCHER_LIBC_FEATURES
// What the C library found at start-up, with the system's support for the wider registers:
// asking the processor again would cost a trap into the host on a virtual machine.
bool has_ssse3() {
  return CPU_FEATURE_ACTIVE(SSSE3);
}

bool has_avx2() {
  return CPU_FEATURE_ACTIVE(AVX2);
}
#else
bool has_ssse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif
#endif

}  // namespace

// The start filter over one text: the next offset, from a given one on, at which an entry may
// start. Offsets are asked in ascending order; a block's bits serve every ask within it.
class EntryMatcher::Starts {
 public:
  Starts(const EntryMatcher& matcher, std::string_view text, Fold fold)
      : bytes_(reinterpret_cast<const unsigned char*>(text.data())),
        size_(text.size()),
        width_(matcher.skip_ == Skip::block32   ? 32
               : matcher.skip_ == Skip::block16 ? 16
                                                : 0),
        matcher_(matcher),
        fold_(fold == Fold::upper ? 1 : 0) {}

  // The first offset from at on where an entry may start, or the text's size.
  std::size_t next(std::size_t at) {
#if KELPIN_MATCHER_X86
    while (width_ != 0 && at < size_) {
      if (at >= end_) {
        if (size_ - at < width_ + 2 && matcher_.few_first_bytes_[fold_]) {
          break;  // the last bytes, fewer than a block reads: one by one
        }
        begin_ = at;
        end_ = at + width_;
        bits_ = block(at);
      }
      const std::uint32_t rest = bits_ >> (at - begin_);
      if (rest != 0) {
        return at + lowest_bit(rest);
      }
      at = end_;
    }
    if (at >= size_) {
      return size_;  // a padded block may end past the text
    }
#endif
    const bool* leaves_root = matcher_.leaves_root_[fold_];
    while (at < size_ && !leaves_root[bytes_[at]]) {
      ++at;
    }
    return at;
  }

 private:
#if KELPIN_MATCHER_X86
  // The bits of the block at offset at; near the end of the text, of a copy padded with zero
  // bytes, without the bits past the end.
  std::uint32_t block(std::size_t at) const {
    const StartFilter& filter = matcher_.filter_[fold_];
    if (size_ - at >= width_ + 2) {
      return width_ == 32 ? starts_in_32(bytes_ + at, filter.low, filter.high)
                          : starts_in_16(bytes_ + at, filter.low, filter.high);
    }
    unsigned char padded[32 + 2] = {};
    const std::size_t left = size_ - at;
    std::memcpy(padded, bytes_ + at, left);
    const std::uint32_t bits = width_ == 32 ? starts_in_32(padded, filter.low, filter.high)
                                            : starts_in_16(padded, filter.low, filter.high);
    return left >= 32 ? bits : bits & ((std::uint32_t{1} << left) - 1);
  }

  std::size_t begin_ = 0;  // the block whose bits are held: offsets begin_ .. end_ - 1
  std::size_t end_ = 0;
  std::uint32_t bits_ = 0;
#endif
  const unsigned char* bytes_;
  std::size_t size_;
  std::size_t width_;
  const EntryMatcher& matcher_;
  int fold_;  // the index of the tables to read, by Fold
};

std::size_t EntryMatcher::dense_bytes_for(std::size_t text_bytes) {
  // Measured: on a 20 KB source with 1,000 entries a database, full rows cost more page faults
  // than the scan saves; from a few MB on, the full table scans fastest.
  constexpr std::size_t kLeast = std::size_t{16} << 10;
  return std::max(kLeast, std::min(kDenseBytes, text_bytes / 4));
}

EntryMatcher::EntryMatcher(const std::vector<TextStr>& entries, std::size_t dense_bytes, Skip skip,
                           Buckets buckets, unsigned threads)
    : EntryMatcher(Parts{{{entries.size(), entries.data(), text_entry, {}}}}, dense_bytes, skip,
                   buckets, threads) {}

EntryMatcher::EntryMatcher(const Parts& parts, std::size_t dense_bytes, Skip skip, Buckets buckets,
                           unsigned threads) {
  build_trie(parts, buckets, threads);
  build_start_filter(skip);
  link_failures(dense_bytes);
}

// The distinct starts of the entries (up to three bytes), in ascending order, in 8 runs of
// about equal length, so that a group holds starts that share their first bytes. They are
// the trie's states of depth 3 and those of depth 1 and 2 at which entries end.
void EntryMatcher::build_start_filter(Skip skip) {
  skip_ = Skip::bytes;
#if KELPIN_MATCHER_X86
  if ((skip == Skip::best || skip == Skip::block32) && has_avx2()) {
    skip_ = Skip::block32;
  } else if (skip != Skip::bytes && has_ssse3()) {
    skip_ = Skip::block16;
  }
#else
  (void)skip;
#endif
  if (skip_ == Skip::bytes) {
    return;
  }
  unsigned byte_of[257] = {};  // by class, under the reading as written
  for (unsigned b = 0; b < 256; ++b) {
    byte_of[class_of_[0][b]] = b;
  }
  // A start as one number: its bytes, then its length. The walk visits the states depth
  // first, children in class (so byte) order: the numbers come out ascending and distinct.
  std::vector<std::uint32_t> starts;
  for (State e1 = edge_begin_[0]; e1 < edge_begin_[1]; ++e1) {
    const State s1 = e1 + 1;
    const std::uint32_t b1 = byte_of[edge_class_[e1]] << 16;
    if (out_[s1] >= 0) {
      starts.push_back(b1 << 2 | 1);
    }
    for (State e2 = edge_begin_[s1]; e2 < edge_begin_[s1 + 1]; ++e2) {
      const State s2 = e2 + 1;
      const std::uint32_t b2 = b1 | byte_of[edge_class_[e2]] << 8;
      if (out_[s2] >= 0) {
        starts.push_back(b2 << 2 | 2);
      }
      for (State e3 = edge_begin_[s2]; e3 < edge_begin_[s2 + 1]; ++e3) {
        starts.push_back((b2 | byte_of[edge_class_[e3]]) << 2 | 3);
      }
    }
  }
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::uint8_t group = static_cast<std::uint8_t>(1u << (k * 8 / starts.size()));
    const std::size_t length = starts[k] & 3;
    for (int fold = 0; fold < 2; ++fold) {
      StartFilter& filter = filter_[fold];
      for (std::size_t j = 0; j < 3; ++j) {
        if (j >= length) {
          for (int n = 0; n < 16; ++n) {
            filter.low[j][n] |= group;
            filter.high[j][n] |= group;
          }
          continue;
        }
        const unsigned b = (starts[k] >> (2 + 8 * (2 - j))) & 0xFF;
        // Under the upper-cased reading, a..z are read as A..Z.
        const bool twice = fold == 1 && b >= 'A' && b <= 'Z';
        for (const unsigned byte : {b, twice ? b + 0x20 : b}) {
          filter.low[j][byte & 15] |= group;
          filter.high[j][byte >> 4] |= group;
        }
      }
    }
  }
}

// A class for each byte that occurs in an entry, and class 0 for all the others; the folded
// reading maps a..z to the class of A..Z. Classes ascend with the bytes.
void EntryMatcher::assign_byte_classes(const bool (&used)[256]) {
  for (int b = 0; b < 256; ++b) {
    class_of_[0][b] = used[b] ? static_cast<std::uint16_t>(classes_++) : 0;
  }
  for (int b = 0; b < 256; ++b) {
    class_of_[1][b] = class_of_[0][b >= 'a' && b <= 'z' ? b - 0x20 : b];
  }
}

// The trie, numbered breadth first with each state's children in byte order, built level by
// level: the entries that share a state's path are split by their next byte with a counting
// sort that keeps them in file order (so no entry is compared with another), each byte
// present giving a child. Linear in the entries' total size. The edges hold bytes until the
// classes are known, from the bytes the trie holds; as classes ascend with the bytes, the
// order of the edges stays.
// What building the trie needs as it goes, level after level.
struct EntryMatcher::TrieGroup {
  std::uint32_t begin;  // the entries of order[begin .. end) share the path of the state
  std::uint32_t end;
  // Below this depth, all of them go on by the same bytes (none ends): known once a state
  // found it, 0 before.
  std::uint32_t shared;
  // The keys of its entries hold their bytes key_from .. key_from + 3; kNoKey before any.
  std::uint32_t key_from;
  static constexpr std::uint32_t kNoKey = ~std::uint32_t{0};
  // What the state above found of them, so that the state at depth shared needs no look of
  // its own where it becomes a bucket: they part there (one ends, or their bytes differ);
  // and, where sizes_known, sizes has bit k set for each size sizes_from + k among them.
  bool parts = false;
  bool sizes_known = false;
  std::uint32_t sizes_from = 0;
  std::uint64_t sizes = 0;
};

// What a state's look found of the entries that go on by one byte: how many, the key of the
// first, the key bits in which another differs from it, the least number of their bytes from
// the state's depth on, and those numbers as bits (far: one is 64 or more).
struct EntryMatcher::ByteFacts {
  std::uint32_t count;
  std::uint32_t head_key;
  std::uint32_t differ;
  std::uint32_t least;
  std::uint64_t sizes;
  bool far;
};

struct EntryMatcher::TrieBuild {
  // Each entry's place in text, size and number travel with it.
  using Item = Slot;
  // The matcher's entry_bytes(): a level reads the entries' bytes from one block of memory (or
  // from their lasting texts), not from wherever they lie.
  const unsigned char* text = nullptr;
  using Group = TrieGroup;
  Table<Item> order;
  Table<Item> scratch;
  Table<unsigned char> next_byte;  // by place in order: the entry's next byte
  std::vector<Group> next_level;
  ByteFacts facts[256];  // by byte, for the bytes that a look has seen
  // What has been made so far.
  State states = 0;  // states made
  std::uint32_t edges = 0;
  std::uint32_t ids = 0;
};

// The hash table made in parts: run_part(k) for each k of 0 .. parts() - 1, each in a thread
// of its own where there are several (they wait for one another), then finish() in one
// thread. It reads the matcher's entries' bytes and extents_, which must not change
// meanwhile, and writes only table_ (sized, with table_mask_, when it is made): it may run
// while the trie's levels are built.
class EntryMatcher::HashBuild {
 public:
  // The table of the count entries whose numbers ids holds, ascending within each group of
  // equal bytes; or, where ids is null, of the entries 0 .. count - 1 that are long enough to
  // be in a group looked up by hash. In up to threads parts.
  HashBuild(EntryMatcher& matcher, const std::uint32_t* ids, std::size_t count, unsigned threads)
      : matcher_(matcher),
        ids_(ids),
        count_(count),
        parts_(parts_for(count, threads)),
        made_(parts_) {
    if (count == 0) {
      return;
    }
    std::size_t places = 1;
    while (places < count + count / 2 + 1) {  // an empty place ends every chain
      places *= 2;
    }
    places_ = places;
    while ((std::size_t{1} << table_bits_) < places) {
      ++table_bits_;
    }
    matcher.table_.resize(places);
    matcher.table_mask_ = places - 1;
    entries_.resize(count);
    group_at_.resize(parts_ * (parts_ + 1));
    left_.resize(parts_);
  }

  std::size_t parts() const { return count_ == 0 ? 0 : parts_; }

  // The parts that a table of count entries is made in, with up to threads threads: on
  // 300,000 entries, one for every 20,000 or so measured fastest (14 with 15 threads).
  static std::size_t parts_for(std::size_t count, unsigned threads) {
    return std::clamp<std::size_t>(count / 20000, 1, std::max(threads, 1u));
  }

  void run_part(std::size_t part) {
    if (parts_ == 1) {
      fill_all();
      return;
    }
    try {
      make_part(part);
    } catch (...) {
      made_.all_arrived(false);
      throw;
    }
    if (made_.all_arrived(true)) {
      fill_region(part);
    }  // else another part's exception is passed on
  }

  // Puts in the entries that their regions could not hold.
  void finish() {
    for (const std::vector<Entry>& region : left_) {
      for (const Entry& entry : region) {
        put(entry);
      }
    }
  }

 private:
  // An entry's number, its place and its key.
  struct Entry {
    std::uint32_t entry;
    std::uint32_t place;
    std::uint32_t key;
  };

  // Calls each(entry) for the entries begin .. end - 1 of those the table is made of, in order.
  template <class Each>
  void make_entries(std::size_t begin, std::size_t end, Each&& each) const {
    const Extent* extents = matcher_.extents_.data();
    const unsigned char* text = matcher_.entry_bytes();
    for (std::size_t k = begin; k < end; ++k) {
      const std::uint32_t id = ids_ != nullptr ? ids_[k] : static_cast<std::uint32_t>(k);
      const Extent& extent = extents[id];
      if (ids_ == nullptr && extent.size < kBucketDepth) {
        continue;
      }
      const std::uint64_t hash =
          PrefixHash(text + extent.start, false, true).of(extent.size);  // the bytes are padded
      each(Entry{id, static_cast<std::uint32_t>(hash >> 32 & matcher_.table_mask_),
                 static_cast<std::uint32_t>(hash)});
    }
  }

  // Puts entry in at the first free place from its own, wrapping around the table.
  void put(const Entry& entry) {
    Place* table = matcher_.table_.data();
    std::size_t place = entry.place;
    while (table[place].entry != kNoEntry) {
      place = (place + 1) & matcher_.table_mask_;
    }
    table[place] = {entry.entry, entry.key};
  }

  // In one part: each goes in, in order (so that entries of the same bytes lie along their
  // chain in file order), its place fetched a few entries ahead.
  void fill_all() {
    std::size_t made = 0;
    make_entries(0, count_, [&](const Entry& entry) { entries_[made++] = entry; });
    std::fill_n(matcher_.table_.data(), places_, Place{kNoEntry, 0});
    constexpr std::size_t kAhead = 16;
    for (std::size_t k = 0; k < made; ++k) {
#if defined(__GNUC__) || defined(__clang__)
      if (k + kAhead < made) {
        __builtin_prefetch(&matcher_.table_[entries_[k + kAhead].place], 1);
      }
#endif
      put(entries_[k]);
    }
  }

  // With several parts, the table is in as many regions, each filled in a thread of its own:
  // the entries of a part, made in one thread, are grouped by region there (read in another
  // thread one by one from where they lie in this one's cache, they cost 4.7 ns each, most of
  // the fill), made twice rather than held twice (memory that a run touches for the first time
  // costs more than the hashing). Region r holds the places p with p * parts / places == r.
  std::size_t region_of(std::size_t place) const {
    return (place * parts_) >> table_bits_;
  }
  std::size_t region_begin(std::size_t region) const {
    return (region * places_ + parts_ - 1) / parts_;
  }

  // The part's entries by region, each region's in order; and its region cleared.
  void make_part(std::size_t part) {
    const std::size_t begin = count_ * part / parts_;
    const std::size_t end = count_ * (part + 1) / parts_;
    std::size_t* at = &group_at_[part * (parts_ + 1)];
    make_entries(begin, end, [&](const Entry& entry) { ++at[region_of(entry.place) + 1]; });
    at[0] = begin;
    for (std::size_t r = 1; r <= parts_; ++r) {
      at[r] += at[r - 1];
    }
    std::vector<std::size_t> next(at, at + parts_);
    make_entries(begin, end,
                 [&](const Entry& entry) { entries_[next[region_of(entry.place)]++] = entry; });
    std::fill(matcher_.table_.data() + region_begin(part),
              matcher_.table_.data() + region_begin(part + 1), Place{kNoEntry, 0});
  }

  // An entry goes in within its region, its part's entries after those of the parts before,
  // so that entries of the same bytes (of one place, so of one region) lie along their chain
  // in order. One whose chain would leave its region is left to finish, and those of its
  // place after it are left too, in order.
  void fill_region(std::size_t region) {
    Place* table = matcher_.table_.data();
    const std::size_t end = region_begin(region + 1);
    for (std::size_t part = 0; part < parts_; ++part) {
      const std::size_t* at = &group_at_[part * (parts_ + 1)];
      for (std::size_t g = at[region]; g < at[region + 1]; ++g) {
        const Entry& entry = entries_[g];
        std::size_t place = entry.place;
        while (place < end && table[place].entry != kNoEntry) {
          ++place;
        }
        if (place < end) {
          table[place] = {entry.entry, entry.key};
        } else {
          left_[region].push_back(entry);
        }
      }
    }
  }

  EntryMatcher& matcher_;
  const std::uint32_t* ids_;
  std::size_t count_;
  std::size_t parts_;
  Meeting made_;
  std::size_t places_ = 0;
  unsigned table_bits_ = 0;
  Table<Entry> entries_;                  // in order, or with several parts by part, then region
  std::vector<std::size_t> group_at_;     // by part, then region: where its entries start
  std::vector<std::vector<Entry>> left_;  // by region
};

std::size_t EntryMatcher::build_threads(std::size_t entries, unsigned threads) {
  // The hash table's parts, and one for a thread that the caller may have busy.
  return threads > 1 && entries >= kLeastPart ? HashBuild::parts_for(entries, threads - 1) + 1 : 1;
}

void EntryMatcher::build_trie(const Parts& all, Buckets buckets, unsigned threads) {
  const std::vector<Part>& parts = all.list;
  std::size_t entry_count = 0;
  for (const Part& part : parts) {
    entry_count += part.count;
  }
  // With many entries, the hash table is made beside the levels (below) in parts, whose
  // threads are made meanwhile (unless a caller readied them before).
  const bool hash_aside = threads > 1 && entry_count >= kLeastPart;
  if (hash_aside) {
    ready_part_threads(build_threads(entry_count, threads));
  }
  TrieBuild build;
  // What reading a part gave: its entries' slots lie in order from place slot on, their starts
  // counted from the part's own copy, which base places in the copy of all.
  struct Stretch {
    const char* from;
    std::size_t size;
    bool in_text;  // within the part's text
  };
  struct PartRead {
    bool outside = false;   // read in place, it has an entry outside its text
    std::size_t first = 0;  // its first entry's number
    std::size_t slot = 0;
    std::size_t items = 0;   // entries that are not empty
    std::size_t copied = 0;  // the bytes of its copy
    std::size_t base = 0;
    std::size_t bytes = 0;  // its entries' bytes and one for each, as the limit counts them
    std::size_t longest = 0;
    std::vector<Stretch> stretches;
  };
  // Entries that lie close in one text are copied with the bytes between them, while the copy
  // stays below 2^31 bytes; the entries alone are below 2^30, or the automaton cannot be held
  // (states, entry numbers and codes are 32-bit), which ends the program as memory exhaustion
  // does.
  constexpr std::size_t kGap = 64;
  constexpr std::size_t kMost = std::size_t{1} << 31;
  constexpr std::size_t kLimit = std::size_t{1} << 30;
  // Where every part's text is lasting and all lie within kMost bytes, the entries are read
  // where they lie, their places counted from the lowest text's address: nothing is copied.
  std::uintptr_t lowest = UINTPTR_MAX;
  std::uintptr_t highest = 0;
  bool in_place = true;
  for (const Part& part : parts) {
    if (part.count == 0) {
      continue;
    }
    if (!part.lasting || part.text.empty()) {
      in_place = false;
      break;
    }
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(part.text.data());
    lowest = std::min(lowest, at);
    highest = std::max(highest, at + part.text.size() + kTextPadding);
  }
  in_place = in_place && lowest < highest && highest - lowest < kMost;
  std::vector<PartRead> read(parts.size());
  for (std::size_t p = 0, first = 0; p < parts.size(); first += parts[p++].count) {
    read[p].first = first;
    read[p].slot = first;
  }
  build.order.resize(entry_count);
  // By entry, for buckets if any are made: written by the parts, each its own.
  extents_.resize(entry_count);
  const std::less<const char*> before;
  // Reads the entries of part p into its slots and stretches: an entry that lies in the part's
  // text at most gap bytes after the stretch before goes with that stretch. In place, the
  // slots give where the entries lie.
  const auto read_part = [&](std::size_t p, std::size_t gap) {
    const Part& part = parts[p];
    PartRead& r = read[p];
    // Counted here and stored once at the end: the parts' records share cache lines, which
    // the threads would take from one another at every entry.
    std::size_t items = 0;
    std::size_t copied = 0;
    std::size_t bytes = 0;
    std::size_t longest = 0;
    bool outside = false;
    std::vector<Stretch> stretches;
    const char* text_end = part.text.data() + part.text.size();
    // Written field by field: a slot made whole on the stack and copied would be read back
    // before its four stores were done, a stall at every entry.
    Slot* slots = build.order.data() + r.first;
    Extent* extents = extents_.data() + r.first;
    for (std::size_t k = 0; k < part.count; ++k) {
      const std::string_view entry = part.entry(part.items, k);
      bytes += entry.size() + 1;
      if (entry.empty()) {
        extents[k] = {0, 0};
        continue;
      }
      longest = std::max(longest, entry.size());
      const bool in_text = !part.text.empty() && !before(entry.data(), part.text.data()) &&
                           !before(text_end, entry.data() + entry.size());
      std::size_t at = copied;
      if (in_place) {
        outside = outside || !in_text;
        at = reinterpret_cast<std::uintptr_t>(entry.data()) - lowest;
      } else if (in_text && !stretches.empty() && stretches.back().in_text) {
        Stretch& last = stretches.back();
        const char* end = last.from + last.size;
        if (!before(entry.data(), end) && static_cast<std::size_t>(entry.data() - end) <= gap) {
          const std::size_t between = static_cast<std::size_t>(entry.data() - end);
          at = copied + between;
          last.size += between + entry.size();
          copied = at + entry.size();
        }
      }
      if (!in_place && at == copied) {
        stretches.push_back({entry.data(), entry.size(), in_text});
        copied += entry.size();
      }
      Slot& item = slots[items++];
      item.start = static_cast<std::uint32_t>(at);
      item.size = static_cast<std::uint32_t>(entry.size());
      item.id = static_cast<std::uint32_t>(r.first + k);
      item.key = 0;
      extents[k] = {item.start, item.size};
    }
    r.outside = outside;
    r.items = items;
    r.copied = copied;
    r.bytes = bytes;
    r.longest = longest;
    r.stretches = std::move(stretches);
  };
  // Each part in a thread of its own where the entries are many.
  const auto each_part = [&](const auto& work) {
    if (threads > 1 && parts.size() > 1 && entry_count >= kLeastPart) {
      run_parts(parts.size(), work);
    } else {
      for (std::size_t p = 0; p < parts.size(); ++p) {
        work(p);
      }
    }
  };
  each_part([&](std::size_t p) { read_part(p, kGap); });
  if (in_place &&
      std::any_of(read.begin(), read.end(), [](const PartRead& r) { return r.outside; })) {
    in_place = false;  // copied, then
    each_part([&](std::size_t p) { read_part(p, kGap); });
  }
  std::size_t bytes = 0;
  std::size_t copied = 0;
  for (const PartRead& r : read) {
    bytes += r.bytes;
    copied += r.copied;
    longest_ = std::max(longest_, r.longest);
  }
  if (bytes >= kLimit) {
    throw std::bad_alloc();
  }
  if (copied >= kMost) {
    each_part([&](std::size_t p) { read_part(p, 0); });  // the entries alone
  }
  // The slots of all parts one after another, without the places of empty entries.
  std::size_t items = 0;
  std::size_t into = 0;
  for (PartRead& r : read) {
    if (r.slot != items && r.items != 0) {
      std::memmove(&build.order[items], &build.order[r.slot], r.items * sizeof(Slot));
    }
    r.slot = items;
    items += r.items;
    r.base = into;
    into += r.copied;
  }
  build.order.resize(items);
  if (in_place) {
    lasting_ = lowest;
  } else {
    // A key, or a word of a hash, may be read past the last entry's end.
    text_.resize(into + kTextPadding);
    std::memset(&text_[into], 0, kTextPadding);
    each_part([&](std::size_t p) {
      const PartRead& r = read[p];
      unsigned char* copy = text_.data() + r.base;
      for (const Stretch& stretch : r.stretches) {
        std::memcpy(copy, stretch.from, stretch.size);
        copy += stretch.size;
      }
      if (r.base != 0) {
        const std::uint32_t base = static_cast<std::uint32_t>(r.base);
        Slot* slots = build.order.data() + r.slot;
        for (std::size_t k = 0; k < r.items; ++k) {
          slots[k].start += base;
        }
        Extent* extents = extents_.data() + r.first;
        for (std::size_t k = 0; k < parts[p].count; ++k) {
          extents[k].start += base;
        }
      }
    });
  }
  build.text = entry_bytes();
  build.scratch.resize(build.order.size());
  build.next_byte.resize(build.order.size());
  // With many entries, the hash table is made while the levels are built, in other threads:
  // of every entry that may be in a group looked up by hash (as it is not known yet which
  // are), and given up if none is.
  if (hash_aside) {
    HashBuild hash(*this, nullptr, extents_.size(), threads - 1);
    // The hash table's parts are handed out by a thread of their own, which makes any threads
    // they lack: the levels start at once.
    run_parts(2, [&](std::size_t part) {
      if (part == 0) {
        build_levels(build, buckets);
      } else {
        run_parts(hash.parts(), [&](std::size_t k) { hash.run_part(k); });
        hash.finish();
      }
    });
    if (sizes_.empty()) {
      Table<Place>().swap(table_);
      table_mask_ = 0;
    }
  } else {
    build_levels(build, buckets);
    if (!hashed_.empty()) {
      // Given back first, so that the hash table's work takes the same memory again rather
      // than pages that the system must clear.
      Table<TrieBuild::Item>().swap(build.scratch);
      Table<unsigned char>().swap(build.next_byte);
      Table<std::uint32_t> ids;
      for (const Hashed& group : hashed_) {
        for (std::uint32_t k = group.begin; k < group.end; ++k) {
          ids.push_back(build.order[k].id);
        }
      }
      HashBuild hash(*this, ids.data(), ids.size(), threads);
      run_parts(hash.parts(), [&](std::size_t part) { hash.run_part(part); });
      hash.finish();
    }
  }
  hashed_.clear();
  hashed_.shrink_to_fit();
  states_ = build.states;
  if (buckets_) {
    slots_ = std::move(build.order);
  } else {
    Table<Extent>().swap(extents_);
    Table<unsigned char>().swap(text_);
    lasting_ = 0;
  }
  bool used[256] = {};
  for (const std::uint16_t byte : edge_class_) {
    used[byte] = true;
  }
  assign_byte_classes(used);
  for (std::uint16_t& byte : edge_class_) {
    byte = class_of_[0][byte];
  }
  for (std::size_t e = edge_begin_[0]; e < edge_begin_[1]; ++e) {
    root_child_[edge_class_[e]] = static_cast<State>(e + 1);
  }
}

void EntryMatcher::build_levels(TrieBuild& build, Buckets buckets) {
  const unsigned char* text = build.text;
  std::vector<TrieBuild::Group> level{
      {0, static_cast<std::uint32_t>(build.order.size()), 0, TrieGroup::kNoKey}};
  // The tables grow as states are made: with buckets, far fewer than the entries' bytes,
  // and room for that many would be memory handed out (and, in large pages, cleared) for
  // nothing.
  edge_begin_.push_back(0);
  for (std::size_t depth = 0; !level.empty(); ++depth) {
    build.next_level.clear();
    const TrieBuild::Item* order = build.order.data();
    for (const TrieBuild::Group group : level) {
      const std::uint32_t size = group.end - group.begin;
      if (depth >= kBucketDepth && size == 1 && buckets.compare >= 1) {
        make_bucket(build, depth, group, Holds::slots, 0);  // a lone entry: its rest compared
      } else if (size == 1) {
        // A tail: one entry goes through, which ends here or has one child. Most states of a
        // large trie are such: made here, without the grouping.
        const TrieBuild::Item& item = order[group.begin];
        if (item.size == depth) {
          out_.push_back(static_cast<std::int32_t>(outputs_.size()));
          outputs_.push_back(
              Output{build.ids, build.ids + 1, static_cast<std::uint32_t>(depth), -1, Holds::ids});
          entry_ids_.push_back(item.id);
          ++build.ids;
        } else {
          out_.push_back(-1);
          edge_class_.push_back(text[item.start + depth]);
          ++build.edges;
          build.next_level.push_back(group);
        }
        ++build.states;
        edge_begin_.push_back(build.edges);
      } else if (group.shared > depth) {
        out_.push_back(-1);
        edge_class_.push_back(text[order[group.begin].start + depth]);
        ++build.edges;
        build.next_level.push_back(group);
        ++build.states;
        edge_begin_.push_back(build.edges);
      } else if (!bucket_at_once(build, depth, group, buckets)) {
        build_state(build, depth, group, buckets);
      }
    }
    level.swap(build.next_level);
  }
}

bool EntryMatcher::bucket_at_once(TrieBuild& build, std::size_t depth, const TrieGroup& group,
                                  Buckets buckets) {
  const std::uint32_t size = group.end - group.begin;
  if (!group.parts || depth < kBucketDepth || (size > buckets.compare && size <= buckets.hash)) {
    return false;
  }
  if (size <= buckets.compare) {
    make_bucket(build, depth, group, Holds::slots, 0);
    return true;
  }
  if (!group.sizes_known || depth - group.sizes_from >= 64) {
    return false;
  }
  const std::uint64_t sizes = group.sizes >> (depth - group.sizes_from);
  if (!hash_can_take(sizes, false)) {
    return false;
  }
  make_bucket(build, depth, group, Holds::sizes, sizes);
  return true;
}

void EntryMatcher::make_bucket(TrieBuild& build, std::size_t depth, const TrieGroup& group,
                               Holds holds, std::uint64_t sizes) {
  std::uint32_t begin = group.begin;
  std::uint32_t end = group.end;
  if (holds == Holds::sizes) {
    const std::uint32_t first = static_cast<std::uint32_t>(sizes_.size());
    for (std::uint64_t bits = sizes; bits != 0; bits &= bits - 1) {
      sizes_.push_back(static_cast<std::uint32_t>(depth + lowest_bit(bits)));
    }
    hashed_.push_back({group.begin, group.end});
    begin = first;
    end = static_cast<std::uint32_t>(sizes_.size());
  }
  // Its entries stay where the level left them, in file order.
  out_.push_back(static_cast<std::int32_t>(outputs_.size()));
  outputs_.push_back(Output{begin, end, static_cast<std::uint32_t>(depth), -1, holds});
  buckets_ = true;
  ++build.states;
  edge_begin_.push_back(build.edges);
}

void EntryMatcher::build_state(TrieBuild& build, std::size_t depth, const TrieGroup& group,
                               Buckets buckets) {
  const std::uint32_t begin = group.begin;
  const std::uint32_t end = group.end;
  const std::uint32_t ids_before = build.ids;
  const unsigned char* text = build.text;
  // The entries that end here, in file order; the others counted by their next byte, kept
  // beside them, and the bytes seen marked. The next byte comes from the entry's key, read
  // again every 4 levels: the entries' bytes lie far apart, the keys in the order read.
  TrieBuild::Item* order = build.order.data();
  TrieBuild::Item* scratch = build.scratch.data();
  unsigned char* next_byte = build.next_byte.data();
  ByteFacts* facts = build.facts;
  std::uint64_t seen[4] = {0, 0, 0, 0};
  unsigned kinds = 0;  // bytes seen
  const bool read_keys = depth < group.key_from || depth - group.key_from >= 4;
  const std::uint32_t key_from = read_keys ? static_cast<std::uint32_t>(depth) : group.key_from;
  const unsigned shift = 8 * static_cast<unsigned>(depth - key_from);
  std::uint32_t ids = build.ids;
  // The facts of each byte gathered by runs of entries that go on by it, and added to its
  // ByteFacts when the byte changes: entries that share their start come one after another,
  // and facts kept in memory would make each wait for the one before.
  unsigned run_byte = 256;  // none yet
  std::uint32_t run_count = 0;
  std::uint32_t run_head = 0;
  std::uint32_t run_differ = 0;
  std::uint32_t run_least = ~std::uint32_t{0};
  std::uint64_t run_sizes = 0;
  bool run_far = false;
  const auto end_run = [&] {
    if (run_byte < 256) {
      ByteFacts& f = facts[run_byte];
      f.count += run_count;
      f.differ |= run_differ;
      f.least = std::min(f.least, run_least);
      f.sizes |= run_sizes;
      f.far = f.far || run_far;
    }
  };
  for (std::uint32_t k = begin; k < end; ++k) {
    TrieBuild::Item& item = order[k];
    const std::uint32_t past = item.size - static_cast<std::uint32_t>(depth);
    if (past == 0) {
      entry_ids_.push_back(item.id);
      ++ids;
      continue;
    }
    if (read_keys) {
      const unsigned char* at = text + item.start + depth;
      item.key = std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
                 std::uint32_t{at[3]} << 24;
    }
    const unsigned char c = static_cast<unsigned char>(item.key >> shift);
    next_byte[k] = c;
    if (c != run_byte) {
      end_run();
      run_byte = c;
      const std::uint64_t bit = std::uint64_t{1} << (c & 63);
      if ((seen[c >> 6] & bit) == 0) {
        seen[c >> 6] |= bit;
        facts[c] = {0, item.key, 0, ~std::uint32_t{0}, 0, false};
        ++kinds;
      }
      run_count = 0;
      run_head = facts[c].head_key;
      run_differ = 0;
      run_least = ~std::uint32_t{0};
      run_sizes = 0;
      run_far = false;
    }
    ++run_count;
    run_differ |= item.key ^ run_head;
    run_least = std::min(run_least, past);
    if (past < 64) {
      run_sizes |= std::uint64_t{1} << past;
    } else {
      run_far = true;
    }
  }
  end_run();
  build.ids = ids;
  // The sizes of all, as a group's sizes are kept: bit k for size depth + k.
  const auto sizes_of_all = [&](std::uint64_t& sizes, bool& far) {
    sizes = ids != ids_before ? 1 : 0;
    far = false;
    for (unsigned word = 0; word < 4; ++word) {
      for (std::uint64_t bits = seen[word]; bits != 0; bits &= bits - 1) {
        const ByteFacts& f = facts[word * 64 + lowest_bit(bits)];
        sizes |= f.sizes;
        far = far || f.far;
      }
    }
  };
  if (ids == ids_before && kinds == 1) {
    // All go on by the same bytes for a while (a shared start such as "CALL ", or the same
    // entry in two databases), and they stay where they are. How far is found once, for the
    // states below too: within the keys from their differences, beyond them byte by byte.
    const TrieBuild::Item& head = order[begin];
    const ByteFacts& f = facts[next_byte[begin]];
    const std::size_t window = 4 - (depth - key_from);  // the key's bytes from depth on
    const std::uint32_t differ_on = f.differ >> shift;
    std::size_t run = std::min<std::size_t>(
        f.least, differ_on != 0 ? static_cast<std::size_t>(lowest_bit(differ_on)) / 8 : window);
    if (run == window) {
      run = head.size - depth;
      for (std::uint32_t k = begin + 1; k < end && run > window; ++k) {
        const std::size_t most = std::min<std::size_t>(run, order[k].size - depth);
        const unsigned char* a = text + head.start + depth;
        const unsigned char* b = text + order[k].start + depth;
        std::size_t m = window;
        while (m < most && a[m] == b[m]) {
          ++m;
        }
        run = m;
      }
    }
    out_.push_back(-1);
    edge_class_.push_back(next_byte[begin]);
    ++build.edges;
    // The run is the longest: at its end, they part.
    TrieGroup next{begin, end, static_cast<std::uint32_t>(depth + run), key_from};
    next.parts = true;
    next.sizes_known = !f.far;
    next.sizes_from = static_cast<std::uint32_t>(depth);
    next.sizes = f.sizes;
    append(build.next_level, next);
    ++build.states;
    edge_begin_.push_back(build.edges);
    return;
  }
  // Where the entries part, few or many of them make a bucket, entries that end here with them.
  const std::uint32_t size = end - begin;
  if (depth >= kBucketDepth && (size <= buckets.compare || size > buckets.hash)) {
    std::uint64_t sizes = 0;
    bool far = false;
    if (size > buckets.hash) {
      sizes_of_all(sizes, far);
    }
    if (size <= buckets.compare || hash_can_take(sizes, far)) {
      entry_ids_.resize(ids_before);
      build.ids = ids_before;
      make_bucket(build, depth, group, size <= buckets.compare ? Holds::slots : Holds::sizes,
                  sizes);
      return;
    }
  }
  // The entries that end at the state: an output of their own, or none.
  if (ids == ids_before) {
    out_.push_back(-1);
  } else {
    out_.push_back(static_cast<std::int32_t>(outputs_.size()));
    outputs_.push_back(Output{ids_before, ids, static_cast<std::uint32_t>(depth), -1, Holds::ids});
  }
  // A child for each byte seen, in byte order, with what the keys tell of it: how far its
  // entries go on by the same bytes (and whether they part there, or the keys end first).
  const std::size_t child_depth = depth + 1;
  const std::size_t child_window = child_depth - key_from < 4 ? 4 - (child_depth - key_from) : 0;
  std::uint32_t at = begin;
  for (unsigned word = 0; word < 4; ++word) {
    for (std::uint64_t bits = seen[word]; bits != 0; bits &= bits - 1) {
      const unsigned c = word * 64 + lowest_bit(bits);
      ByteFacts& f = facts[c];
      TrieGroup next{at, at + f.count, 0, key_from};
      if (child_window != 0) {
        const std::uint32_t differ_on = f.differ >> (8 * (child_depth - key_from));
        const std::size_t same =
            differ_on != 0 ? static_cast<std::size_t>(lowest_bit(differ_on)) / 8 : child_window;
        const std::size_t rest = f.least - 1;  // bytes past the child's depth, at least
        next.shared = static_cast<std::uint32_t>(child_depth + std::min(same, rest));
        next.parts = rest <= same || same < child_window;
        next.sizes_known = !f.far;
        next.sizes_from = static_cast<std::uint32_t>(depth);
        next.sizes = f.sizes;
      }
      append(build.next_level, next);
      edge_class_.push_back(static_cast<std::uint16_t>(c));
      ++build.edges;
      const std::uint32_t start = at;
      at += f.count;
      f.count = start;  // from now on: where the next entry of the byte goes
    }
  }
  ++build.states;
  edge_begin_.push_back(build.edges);
  // The entries that go on, grouped by byte, each group in file order, then back in order.
  for (std::uint32_t k = begin; k < end; ++k) {
    if (order[k].size != depth) {
      scratch[facts[next_byte[k]].count++] = order[k];
    }
  }
  if (begin == 0 && end == build.order.size()) {
    // The level's only group: taken where it is (the places from at on, of the entries that
    // ended here, are read no more).
    build.order.swap(build.scratch);
  } else if (at > begin) {
    std::memcpy(order + begin, scratch + begin, (at - begin) * sizeof(TrieBuild::Item));
  }
}

inline EntryMatcher::State EntryMatcher::child(State state, std::uint16_t byte_class) const {
  if (state == 0) {
    return root_child_[byte_class];
  }
  const std::uint16_t* classes = edge_class_.data();
  std::size_t begin = edge_begin_[state];
  const std::size_t end = edge_begin_[state + 1];
  if (end - begin > 8) {
    begin = static_cast<std::size_t>(std::lower_bound(classes + begin, classes + end, byte_class) -
                                     classes);
  }
  // Most states have one edge or a few: looked at in turn.
  for (; begin < end && classes[begin] <= byte_class; ++begin) {
    if (classes[begin] == byte_class) {
      return static_cast<State>(begin + 1);
    }
  }
  return 0;
}

// Failure links, output links and the dense rows in one pass over the states, breadth first:
// a state's failure state is shallower, so its row (where it has one) is filled when the
// state's children take their failure links from it. Rows of states without an output are
// placed from the front, the others from the back, so that both meet at quiet_limit_. While
// the rows are filled they hold states, turned into codes at the end.
void EntryMatcher::link_failures(std::size_t dense_bytes) {
  const std::size_t states = states_;
  dense_states_ =
      std::max<std::size_t>(1, std::min(states, dense_bytes / (classes_ * sizeof(Code))));
  dense_limit_ = static_cast<Code>(dense_states_ * classes_);
  fail_.resize(states);
  fail_[0] = 0;
  dense_code_.resize(dense_states_);
  row_state_.resize(dense_states_);
  dense_.resize(dense_states_ * classes_);
  std::size_t quiet = 0;             // rows placed from the front
  std::size_t loud = dense_states_;  // rows placed from the back
  const auto place = [&](State s) {
    const std::size_t row = has_output(s) ? --loud : quiet++;
    dense_code_[s] = static_cast<Code>(row * classes_);
    row_state_[row] = s;
  };
  place(0);  // the root has no output: row 0, code 0
  const auto link = [&](State t, State g) {
    fail_[t] = g;
    const std::int32_t own = out_[t];
    if (own >= 0) {
      outputs_[static_cast<std::size_t>(own)].next = out_[g];
    } else {
      out_[t] = out_[g];
    }
  };
  // The dense states, whose rows are filled as they come.
  for (State s = 0; s < dense_states_; ++s) {
    const State f = fail_[s];
    const State end = edge_begin_[s + 1];
    for (State e = edge_begin_[s]; e < end; ++e) {
      const State t = e + 1;
      link(t, s == 0 ? 0 : goto_state(f, edge_class_[e]));
      if (t < dense_states_) {
        place(t);
      }
    }
    // The row is that of the failure state, with the state's own edges set over it.
    State* row = &dense_[dense_code_[s]];
    if (s == 0) {
      std::fill(row, row + classes_, State{0});
    } else {
      std::copy_n(&dense_[dense_code_[f]], classes_, row);
    }
    for (State e = edge_begin_[s]; e < end; ++e) {
      row[edge_class_[e]] = e + 1;
    }
  }
  // The others: most of them fail to a dense state, whose row gives each child's link.
  for (State s = static_cast<State>(dense_states_); s < states; ++s) {
    const State f = fail_[s];
    const State* row = f < dense_states_ ? &dense_[dense_code_[f]] : nullptr;
    const State end = edge_begin_[s + 1];
    for (State e = edge_begin_[s]; e < end; ++e) {
      link(e + 1, row != nullptr ? row[edge_class_[e]] : goto_state(f, edge_class_[e]));
    }
  }
  for (Code& code : dense_) {
    code = code_of(code);
  }
  quiet_limit_ = static_cast<Code>(quiet * classes_);
  for (int fold = 0; fold < 2; ++fold) {
    int first_bytes = 0;
    for (int b = 0; b < 256; ++b) {
      leaves_root_[fold][b] = child(0, class_of_[fold][b]) != 0;
      first_bytes += leaves_root_[fold][b] ? 1 : 0;
    }
    few_first_bytes_[fold] = first_bytes <= kFewFirstBytes;
  }
}

template <class Target>
std::uint32_t EntryMatcher::transition(State state, std::uint16_t byte_class,
                                       Target&& target) const {
  for (;;) {
    if (state < dense_states_) {
      return dense_[dense_code_[state] + byte_class];
    }
    const State t = child(state, byte_class);
    if (t != 0) {
      return target(t);
    }
    state = fail_[state];
  }
}

EntryMatcher::State EntryMatcher::goto_state(State state, std::uint16_t byte_class) const {
  return transition(state, byte_class, [](State t) { return t; });
}

EntryMatcher::Code EntryMatcher::code_of(State state) const {
  return state < dense_states_ ? dense_code_[state] : dense_limit_ + state;
}

EntryMatcher::State EntryMatcher::state_of(Code code) const {
  return code < dense_limit_ ? row_state_[code / classes_] : code - dense_limit_;
}

EntryMatcher::Code EntryMatcher::step(State state, std::uint16_t byte_class) const {
  return transition(state, byte_class, [this](State t) { return code_of(t); });
}

template <class Report>
void EntryMatcher::scan(std::string_view text, Fold fold, Report&& report) const {
  const std::uint16_t* class_of = class_of_[fold == Fold::upper ? 1 : 0];
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  const Code* dense = dense_.data();
  const Code quiet_limit = quiet_limit_;
  const Code dense_limit = dense_limit_;
  // The root has no output and the first row: its code is 0.
  Starts starts(*this, text, fold);
  Code code = 0;
  std::size_t i = 0;
  while (i < size) {
    if (code == 0) {
      // Bytes at which no entry starts keep the root where it is: pass them by.
      i = starts.next(i);
      if (i == size) {
        return;
      }
    }
    const std::uint16_t c = class_of[bytes[i++]];
    code = code < dense_limit ? dense[code + c] : step(code - dense_limit, c);
    // Through dense states without an output, other than the root, one comparison a byte.
    while (code - 1 < quiet_limit - 1 && i < size) {
      code = dense[code + class_of[bytes[i++]]];
    }
    if (code >= quiet_limit) {
      const State state = state_of(code);
      if (has_output(state) && !report(state, i - 1)) {
        return;
      }
    }
  }
}

void EntryMatcher::first_matches(std::string_view text, Fold fold, Range* ranges,
                                 std::size_t count) const {
  std::size_t open = count;  // ranges whose lowest possible entry has not been found
  for (std::size_t r = 0; r < count; ++r) {
    ranges[r].found.reset();
    if (ranges[r].begin >= ranges[r].end) {
      --open;
    }
  }
  if (open == 0) {
    return;
  }
  scan(text, fold, [&](State state, std::size_t last) {
    for_each_output(state, last, text, fold, [&](const Match& match, std::size_t) {
      for (std::size_t r = 0; r < count; ++r) {
        Range& range = ranges[r];
        const std::size_t id = match.entry;
        if (id < range.begin || id >= range.end || (range.found && range.found->entry <= id)) {
          continue;
        }
        range.found = match;
        if (id == range.begin) {
          --open;  // nothing can come before it
        }
      }
    });
    return open > 0;
  });
}

std::optional<EntryMatcher::Match> EntryMatcher::first_match(std::string_view text, Fold fold,
                                                             std::size_t begin,
                                                             std::size_t end) const {
  Range range{begin, end, std::nullopt};
  first_matches(text, fold, &range, 1);
  return range.found;
}

void EntryMatcher::all_matches(std::string_view text, Fold fold, std::size_t begin, std::size_t end,
                               std::vector<Match>& out) const {
  if (begin >= end) {
    return;
  }
  // A bucket's occurrence is found where its state's path ends, which may come before the end
  // of an occurrence found earlier: then they are put in the order of their last bytes.
  const std::size_t first = out.size();
  bool ordered = true;
  std::size_t before_last = 0;  // the last byte of the occurrence put before
  scan(text, fold, [&](State state, std::size_t last) {
    for_each_output(state, last, text, fold, [&](const Match& match, std::size_t match_last) {
      if (match.entry >= begin && match.entry < end) {
        ordered = ordered && (out.size() == first || before_last < match_last ||
                              (before_last == match_last && !comes_before(match, out.back())));
        before_last = match_last;
        out.push_back(match);
      }
    });
    return true;
  });
  if (!ordered) {
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
              [this](const Match& a, const Match& b) {
                const std::size_t a_last = a.offset + extents_[a.entry].size;
                const std::size_t b_last = b.offset + extents_[b.entry].size;
                return a_last != b_last ? a_last < b_last : comes_before(a, b);
              });
  }
}

std::optional<std::size_t> EntryMatcher::first_end(std::string_view text, Fold fold) const {
  std::optional<std::size_t> end;
  scan(text, fold, [&](State state, std::size_t last) {
    if (end && *end <= last) {
      return false;  // what ends from here on ends no sooner
    }
    for_each_output(state, last, text, fold, [&](const Match&, std::size_t match_last) {
      end = std::min(end.value_or(match_last), match_last);
    });
    return !end || *end > last;
  });
  return end;
}

bool EntryMatcher::follows(const char* text, std::size_t at, std::size_t size, Fold fold) const {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* entry = entry_bytes() + at;
  if (fold == Fold::none) {
    return std::memcmp(bytes, entry, size) == 0;
  }
  for (std::size_t k = 0; k < size; ++k) {
    const unsigned b = bytes[k];
    if ((b >= 'a' && b <= 'z' ? b - 0x20 : b) != entry[k]) {
      return false;
    }
  }
  return true;
}

std::optional<std::size_t> EntryMatcher::first_possible(std::string_view text, Fold fold) const {
  if (skip_ == Skip::bytes) {
    return first_end(text, fold);
  }
  if (states_ == 1) {
    return std::nullopt;  // no entry to find
  }
  Starts starts(*this, text, fold);
  const std::size_t at = starts.next(0);
  return at < text.size() ? std::optional<std::size_t>(at) : std::nullopt;
}
