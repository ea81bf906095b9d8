#ifndef KELPIN_RULES_PLAIN_TEXT_H_
#define KELPIN_RULES_PLAIN_TEXT_H_

// The 1-based text primitives that the plain renderings of the passes are written in: each
// says, in the fewest words, what a pass must do, so that the fast passes can be checked
// against them. Not for production code.

#include <cstddef>
#include <string_view>

#include "toolkit/text.h"

// A 1-based position or a length; 0 means "none". Wide enough for any file held in memory.
using TextPos = std::ptrdiff_t;

inline TextPos text_length(const TextStr& s) {
  return static_cast<TextPos>(s.size());
}

// Position of the first occurrence of needle at or after start, or 0. An empty needle and a
// start outside 1..len(haystack) never match.
TextPos find_text(const TextStr& haystack, const TextStr& needle, TextPos start);

// The first n bytes (all of s when n exceeds its length, none when n <= 0).
TextStr left_text(const TextStr& s, TextPos n);

// The bytes from position p to the end; empty when p is outside 1..len(s).
TextStr mid_text(const TextStr& s, TextPos p);

// s without the n bytes at position p; a run past the end cuts s at p.
TextStr delete_text(const TextStr& s, TextPos p, TextPos n);

// The n-th field (n >= 1) of s split at delim; empty when s has fewer than n - 1 delimiters.
TextStr field_text(const TextStr& s, const TextStr& delim, TextPos n);

// The frame of every rule pass: every line of text in order, each written back followed by
// CR LF. For a rule-target line, rewrite(line, rewritten) returns true when it put a changed
// line in rewritten, and false to keep the line as it is; other lines are copied without
// calling it.
template <class Rewrite>
TextStr run_line_pass(std::string_view text, Rewrite&& rewrite) {
  TextStr acc;
  acc.reserve(text.size() + text.size() / 8 + 2);
  TextStr rewritten;
  for (LineReader reader(text); !reader.at_end();) {
    const std::string_view line = reader.next();
    if (is_rule_target(line) && rewrite(line, rewritten)) {
      append_line(acc, rewritten);
    } else {
      append_line(acc, line);
    }
  }
  return acc;
}

#endif  // KELPIN_RULES_PLAIN_TEXT_H_
