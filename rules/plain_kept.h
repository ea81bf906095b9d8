#ifndef KELPIN_RULES_PLAIN_KEPT_H_
#define KELPIN_RULES_PLAIN_KEPT_H_

// The plain rendering of a run that keeps some lines as written, for the tests: each line of
// the text on its own through the plain rendering of the passes (which read every line on its
// own), a kept line as it is.

#include <random>
#include <string_view>
#include <vector>

#include "toolkit/text.h"

// plain(line + CR LF) for each line of text not in kept (numbers from 1, ascending), the line
// and CR LF for one in it.
template <class Plain>
TextStr plain_with_kept(std::string_view text, const std::vector<std::size_t>& kept,
                        Plain&& plain) {
  TextStr out;
  LineReader reader(text);
  auto next = kept.begin();
  for (std::size_t number = 1; !reader.at_end(); ++number) {
    const std::string_view line = reader.next();
    if (next != kept.end() && *next == number) {
      append_line(out, line);
      ++next;
    } else {
      TextStr alone(line);
      out += plain(alone.append("\r\n"));
    }
  }
  return out;
}

// Some of the first lines numbers, drawn with random, about one in three.
inline std::vector<std::size_t> some_lines(std::size_t lines, std::mt19937& random) {
  std::vector<std::size_t> kept;
  for (std::size_t line = 1; line <= lines; ++line) {
    if (random() % 3 == 0) {
      kept.push_back(line);
    }
  }
  return kept;
}

// The numbers of the lines of text (CR LF lines) that start with first.
inline std::vector<std::size_t> lines_starting_with(std::string_view text, char first) {
  std::vector<std::size_t> lines;
  LineReader reader(text);
  for (std::size_t number = 1; !reader.at_end(); ++number) {
    const std::string_view line = reader.next();
    if (!line.empty() && line[0] == first) {
      lines.push_back(number);
    }
  }
  return lines;
}

#endif  // KELPIN_RULES_PLAIN_KEPT_H_
