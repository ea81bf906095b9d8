// Fuzz target: the matcher's ways of skipping, a matcher without dense rows, and its ways of
// telling entries with a shared start apart, against each other and against a plain search.
// The input is split at "|||": entries first, one a line (LF), then the text. Every
// occurrence and the first end must agree; the first possible offset must keep its promise.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "rules/matcher.h"

namespace {

using Fold = EntryMatcher::Fold;
using Skip = EntryMatcher::Skip;

bool occurs_at(const TextStr& read, std::size_t at, const TextStr& entry) {
  return !entry.empty() && at + entry.size() <= read.size() &&
         read.compare(at, entry.size(), entry) == 0;
}

// The line of the byte at offset at, from 0: a CR LF counts for the line it ends.
std::size_t line_of(const TextStr& text, std::size_t at) {
  std::size_t line = 0;
  for (std::size_t p = text.find("\r\n"); p != TextStr::npos && p + 1 < at;
       p = text.find("\r\n", p + 2)) {
    ++line;
  }
  return line;
}

// Whether text[at, at + length) lies within a line's text, no byte of a line end in it.
bool lies_in_line(const TextStr& text, std::size_t at, std::size_t length) {
  for (std::size_t p = at; p < at + length; ++p) {
    if ((text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ||
        (text[p] == '\n' && p > 0 && text[p - 1] == '\r')) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TextStr input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find("|||");
  if (cut == TextStr::npos) {
    return 0;
  }
  std::vector<TextStr> entries;
  for (std::size_t from = 0; from <= cut;) {
    const std::size_t end = std::min(input.find('\n', from), cut);
    entries.push_back(input.substr(from, end - from));
    from = end + 1;
  }
  const TextStr text = input.substr(cut + 3);
  std::vector<std::unique_ptr<EntryMatcher>> matchers;
  for (const Skip skip : {Skip::bytes, Skip::block16, Skip::block32}) {
    matchers.push_back(std::make_unique<EntryMatcher>(entries, std::size_t{1} << 20, skip));
  }
  // Without dense rows past the root's: every other state steps through its failure links.
  matchers.push_back(std::make_unique<EntryMatcher>(entries, 0, Skip::bytes));
  // A state for every byte; groups at depth 3 looked up by hash; buckets of one entry.
  for (const EntryMatcher::Buckets buckets :
       {EntryMatcher::kNoBuckets, EntryMatcher::Buckets{0, 0}, EntryMatcher::Buckets{1, 2}}) {
    matchers.push_back(
        std::make_unique<EntryMatcher>(entries, std::size_t{1} << 20, Skip::best, buckets));
  }
  for (const Fold fold : {Fold::upper, Fold::none}) {
    const TextStr read = fold == Fold::upper ? upper_ascii(text) : text;
    std::size_t plain = 0;              // occurrences, counted plainly
    std::size_t in_line = read.size();  // the first start of an occurrence that lies in a line
    for (std::size_t at = 0; at < read.size(); ++at) {
      for (const TextStr& entry : entries) {
        if (occurs_at(read, at, entry)) {
          ++plain;
          if (in_line == read.size() && lies_in_line(text, at, entry.size())) {
            in_line = at;
          }
        }
      }
    }
    std::vector<EntryMatcher::Match> reference;
    matchers[0]->all_matches(text, fold, 0, entries.size(), reference);
    if (reference.size() != plain) {
      std::abort();
    }
    for (const auto& matcher : matchers) {
      std::vector<EntryMatcher::Match> found;
      matcher->all_matches(text, fold, 0, entries.size(), found);
      for (std::size_t k = 0; k < found.size(); ++k) {
        if (k >= reference.size() || found[k].entry != reference[k].entry ||
            found[k].offset != reference[k].offset ||
            !occurs_at(read, found[k].offset, entries[found[k].entry])) {
          std::abort();
        }
      }
      if (found.size() != reference.size() ||
          matcher->first_end(text, fold) != matchers[0]->first_end(text, fold)) {
        std::abort();
      }
      // No line before that of the first possible offset holds an occurrence, and it is
      // given whenever an entry occurs.
      const std::optional<std::size_t> possible = matcher->first_possible(text, fold);
      if (in_line < read.size() &&
          (!possible || line_of(text, *possible) > line_of(text, in_line))) {
        std::abort();
      }
      if (plain > 0 && !possible) {
        std::abort();
      }
    }
  }
  return 0;
}
