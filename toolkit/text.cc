#include "text.h"

#include <algorithm>
#include <cstring>

TextPos find_text(const TextStr& haystack, const TextStr& needle, TextPos start) {
  const TextPos length = text_length(haystack);
  if (start < 1 || start > length) {
    return 0;
  }
  if (length - start + 1 < text_length(needle) || needle.empty()) {
    return 0;
  }
  const auto found = haystack.find(needle, static_cast<std::size_t>(start - 1));
  return found == TextStr::npos ? 0 : static_cast<TextPos>(found) + 1;
}

TextStr left_text(const TextStr& s, TextPos n) {
  if (n <= 0) {
    return TextStr();
  }
  return s.substr(0, static_cast<std::size_t>(std::min(n, text_length(s))));
}

TextStr mid_text(const TextStr& s, TextPos p) {
  if (p < 1 || p > text_length(s)) {
    return TextStr();
  }
  return s.substr(static_cast<std::size_t>(p - 1));
}

TextStr delete_text(const TextStr& s, TextPos p, TextPos n) {
  return left_text(s, std::min(p - 1, text_length(s))) + mid_text(s, p + n);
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

int compare_text(const TextStr& a, const TextStr& b) {
  const int order = a.compare(b);  // char_traits<char> compares as unsigned char
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

TextStr field_text(const TextStr& s, const TextStr& delim, TextPos n) {
  if (s.empty() || n < 1) {
    return TextStr();
  }
  TextPos field_start = 1;
  for (TextPos k = 1;; ++k) {
    const TextPos d = find_text(s, delim, field_start);
    if (k == n) {
      const TextPos end = d == 0 ? text_length(s) + 1 : d;
      return s.substr(static_cast<std::size_t>(field_start - 1),
                      static_cast<std::size_t>(end - field_start));
    }
    if (d == 0) {
      return TextStr();
    }
    field_start = d + text_length(delim);
  }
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

std::vector<TextStr> split_lines(std::string_view text) {
  std::vector<TextStr> lines;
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
