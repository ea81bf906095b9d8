/*
 * Searches and cuts strings by 1-based positions on top of the 0-based string class. The range
 * checks come before each substr or find, so a position outside the text gives 0 or an empty text,
 * not an exception.
 */
#include "rules/plain_text.h"

#include <algorithm>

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
  // For "abcdef", 4 and 99 this joins "abc" with mid_text from 103, which is empty.
  return left_text(s, std::min(p - 1, text_length(s))) + mid_text(s, p + n);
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
      // field_start may be one past the end, which substr accepts: field 2 of "A@@" starts at 4,
      // and substr(3, 0) is empty.
      return s.substr(static_cast<std::size_t>(field_start - 1),
                      static_cast<std::size_t>(end - field_start));
    }
    if (d == 0) {
      return TextStr();
    }
    field_start = d + text_length(delim);
  }
}
