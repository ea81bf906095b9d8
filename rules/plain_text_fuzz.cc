// Fuzz target: the text primitives against their definitions, written out byte by byte.
// The input is split at its first "|||" into a haystack and a needle (or delimiter).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "rules/plain_text.h"

namespace {

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

// Position of the first p >= start at which needle's bytes equal haystack's, or 0.
TextPos defined_find(const TextStr& h, const TextStr& x, TextPos start) {
  if (x.empty() || start < 1) {
    return 0;
  }
  for (TextPos p = start; p + text_length(x) - 1 <= text_length(h); ++p) {
    bool equal = true;
    for (TextPos k = 0; k < text_length(x) && equal; ++k) {
      equal = h[static_cast<std::size_t>(p - 1 + k)] == x[static_cast<std::size_t>(k)];
    }
    if (equal) {
      return p;
    }
  }
  return 0;
}

// Field n: the text between delimiter n - 1 and delimiter n, found left to right.
TextStr defined_field(const TextStr& s, const TextStr& d, TextPos n) {
  if (s.empty()) {
    return TextStr();
  }
  TextPos from = 1;
  for (TextPos k = 1; k < n; ++k) {
    const TextPos at = defined_find(s, d, from);
    if (at == 0) {
      return TextStr();
    }
    from = at + text_length(d);
  }
  const TextPos at = defined_find(s, d, from);
  const TextPos stop = at == 0 ? text_length(s) + 1 : at;
  return from > text_length(s)
             ? TextStr()
             : s.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(stop - from));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TextStr input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find("|||");
  const TextStr haystack = input.substr(0, cut);
  const TextStr needle = cut == TextStr::npos ? TextStr() : input.substr(cut + 3);

  // Every start near either end, and a few between.
  const TextPos length = text_length(haystack);
  for (TextPos start = -1; start <= length + 2;
       start += (start > 8 && start < length - 8) ? 7 : 1) {
    check(find_text(haystack, needle, start) == defined_find(haystack, needle, start));
  }
  for (TextPos n = 1; n <= 4; ++n) {
    check(field_text(haystack, needle, n) == defined_field(haystack, needle, n));
  }

  const TextStr upper = upper_ascii(haystack);
  check(upper.size() == haystack.size());
  for (std::size_t i = 0; i < upper.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(haystack[i]);
    check(static_cast<unsigned char>(upper[i]) == (c >= 'a' && c <= 'z' ? c - 32 : c));
  }

  // The line reader: the lines joined with CR LF give the text back, no line holds a CR LF
  // pair, and a CR LF at the very end gives no empty line after it.
  TextStr joined;
  std::size_t lines = 0;
  for (std::size_t at = 0; at < haystack.size();) {
    const Line line = line_at(haystack, at);
    check(line.next > at && line.next <= haystack.size());
    check(line.text.find("\r\n") == std::string_view::npos);
    at = line.next;
    if (lines++ > 0) {
      joined += "\r\n";
    }
    joined += line.text;
  }
  const bool ends_with_pair =
      haystack.size() >= 2 && haystack.substr(haystack.size() - 2) == "\r\n";
  check(joined + (ends_with_pair ? "\r\n" : "") == haystack);
  return 0;
}
