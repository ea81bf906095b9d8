#include "toolkit/text.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

SharedText::SharedText(TextStr text) : padded_(true) {
  const std::size_t size = text.size();
  text.append(kTextPadding, '\0');
  auto held = std::make_shared<const TextStr>(std::move(text));
  view_ = std::string_view(held->data(), size);
  owner_ = std::move(held);
}

TextStr upper_ascii(const TextStr& s) {
  TextStr out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 0x20);
    }
  }
  return out;
}

Line line_at(std::string_view text, std::size_t start) {
  const char* data = text.data();
  const char* begin = data + start;
  const char* end = data + text.size();
  // Only the pair CR LF ends a line: look for each CR and check the byte after it.
  for (const char* scan = begin; scan < end;) {
    const void* cr = std::memchr(scan, '\r', static_cast<std::size_t>(end - scan));
    if (cr == nullptr) {
      break;
    }
    const char* at = static_cast<const char*>(cr);
    if (at + 1 < end && at[1] == '\n') {
      return {std::string_view(begin, static_cast<std::size_t>(at - begin)),
              static_cast<std::size_t>(at - data) + 2};
    }
    scan = at + 1;
  }
  return {std::string_view(begin, static_cast<std::size_t>(end - begin)), text.size()};
}

bool LineReader::next_block() {
  if (next_block_ >= text_.size()) {
    return false;
  }
  const char* bytes = text_.data() + next_block_;
  const std::size_t size = std::min<std::size_t>(64, text_.size() - next_block_);
  next_block_ += 64;
  std::uint64_t crs = 0;
#if defined(__SSE2__)
  if (size == 64) {
    const __m128i cr = _mm_set1_epi8('\r');
    for (int k = 0; k < 4; ++k) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
      const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
      crs |= std::uint64_t{found} << (16 * k);
    }
    crs_ = crs;
    return true;
  }
#endif
  for (std::size_t k = 0; k < size; ++k) {
    crs |= std::uint64_t{bytes[k] == '\r'} << k;
  }
  crs_ = crs;
  return true;
}

std::size_t lines_at_most(std::string_view text) {
  // Counted as LineCounter counts: a byte-sized count over blocks, which becomes vector code.
  const char* bytes = text.data();
  std::size_t lines = 1;
  for (std::size_t at = 0; at < text.size();) {
    constexpr std::size_t kBlock = 240;
    const std::size_t block = text.size() - at < kBlock ? text.size() - at : kBlock;
    unsigned char count = 0;
    for (std::size_t k = 0; k < block; ++k) {
      count += static_cast<unsigned char>(bytes[at + k] == '\n');
    }
    lines += count;
    at += block;
  }
  return lines;
}

std::vector<TextStr> split_lines(std::string_view text) {
  std::vector<TextStr> lines;
  lines.reserve(lines_at_most(text));
  for (LineReader reader(text); !reader.at_end();) {
    lines.emplace_back(reader.next());
  }
  return lines;
}

std::size_t LineCounter::line_of(std::size_t offset) {
  // A pair counts once its LF lies before offset; its CR may lie before counted_. The inner
  // loop is branch-free with a byte-sized count, which the compiler turns into vector code:
  // 240 bytes at a time, so that the count cannot overflow and a block is whole vectors.
  const char* bytes = text_.data();
  std::size_t at = counted_;
  if (at == 0 && at < offset) {
    at = 1;  // the first byte ends no pair
  }
  std::size_t pairs = 0;
  while (at < offset) {
    constexpr std::size_t kBlock = 240;
    const std::size_t block = offset - at < kBlock ? offset - at : kBlock;
    unsigned char count = 0;
    for (std::size_t k = 0; k < block; ++k) {
      count += static_cast<unsigned char>((bytes[at + k] == '\n') & (bytes[at + k - 1] == '\r'));
    }
    pairs += count;
    at += block;
  }
  line_ += pairs;
  counted_ = offset > counted_ ? offset : counted_;
  return line_;
}
