#ifndef KELPIN_TOOLKIT_TEXT_H_
#define KELPIN_TOOLKIT_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A length-counted byte string. No encoding is assumed; every byte, 0x00 included, is kept.
using TextStr = std::string;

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

// Copy with a..z upper-cased and every other byte unchanged; the same length as s.
TextStr upper_ascii(const TextStr& s);

// -1, 0 or +1, comparing bytes as unsigned values; a proper prefix is the lesser.
int compare_text(const TextStr& a, const TextStr& b);

// The n-th field (n >= 1) of s split at delim; empty when s has fewer than n - 1 delimiters.
TextStr field_text(const TextStr& s, const TextStr& delim, TextPos n);

// True for a line that is not empty and does not start with an apostrophe.
inline bool is_rule_target(std::string_view line) {
  return !line.empty() && line[0] != '\'';
}

// A whole file in memory with a read cursor (the 0-based offset of the next unread byte).
struct LineBuffer {
  TextStr contents;
  TextPos cursor = 0;

  TextPos size() const { return text_length(contents); }
};

// The next line without its CR LF; only the pair CR LF ends a line. Empty at the end.
TextStr read_line(LineBuffer& buffer);

inline bool at_end(const LineBuffer& buffer) {
  return buffer.cursor >= buffer.size();
}
inline void rewind(LineBuffer& buffer) {
  buffer.cursor = 0;
}

// Gives the buffer new contents; the cursor is left at the end until the next rewind.
void replace_contents(LineBuffer& buffer, TextStr text);

// As read_line, as a view into the buffer's contents (valid until they change).
std::string_view next_line(LineBuffer& buffer);

// Appends text and then CR LF.
inline void append_line(TextStr& acc, std::string_view text) {
  acc.append(text);
  acc.append("\r\n", 2);
}

// Every line of the buffer, one by one, each written back followed by CR LF. For a rule-target
// line, rewrite(line, rewritten) returns true when it put a changed line in rewritten, and
// false to keep the line as it is; other lines are copied without calling it.
template <class Rewrite>
void run_line_pass(LineBuffer& buffer, Rewrite&& rewrite) {
  TextStr acc;
  acc.reserve(buffer.contents.size() + buffer.contents.size() / 8 + 2);
  TextStr rewritten;
  rewind(buffer);
  while (!at_end(buffer)) {
    const std::string_view line = next_line(buffer);
    if (is_rule_target(line) && rewrite(line, rewritten)) {
      append_line(acc, rewritten);
    } else {
      append_line(acc, line);
    }
  }
  replace_contents(buffer, std::move(acc));
}

// Every line of the buffer, each without its CR LF, in file order: the entries of a rule database.
std::vector<TextStr> read_all_lines(LineBuffer& buffer);

#endif  // KELPIN_TOOLKIT_TEXT_H_
