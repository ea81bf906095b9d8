#include "passes.h"

#include <utility>
#include <vector>

namespace {

// Position of needle in the upper-cased line, or 0; the same rule as find_text from 1.
TextPos find_in(const TextStr& upper_line, const TextStr& needle) {
  return find_text(upper_line, needle, 1);
}

}  // namespace

void rem_line_pass(LineBuffer& text, LineBuffer& database) {
  const std::vector<TextStr> keywords = read_all_lines(database);
  TextStr upper;
  run_line_pass(text, [&](TextStr& line) {
    upper_ascii_into(line, upper);
    for (const TextStr& keyword : keywords) {
      if (find_in(upper, keyword) > 0) {
        line.insert(0, "REM ");
        return;
      }
    }
  });
}

void delete_pass(LineBuffer& text, LineBuffer& database) {
  const std::vector<TextStr> keywords = read_all_lines(database);
  TextStr upper;
  run_line_pass(text, [&](TextStr& line) {
    for (const TextStr& keyword : keywords) {
      upper_ascii_into(line, upper);
      const TextPos p = find_in(upper, keyword);
      if (p > 0) {
        line.erase(static_cast<std::size_t>(p - 1), keyword.size());
      }
    }
  });
}

void replace_pass(LineBuffer& text, LineBuffer& database) {
  struct Pair {
    TextStr find;
    TextStr replacement;
  };
  std::vector<Pair> pairs;
  for (const TextStr& entry : read_all_lines(database)) {
    pairs.push_back({field_text(entry, "@@", 1), field_text(entry, "@@", 2)});
  }
  TextStr upper;
  run_line_pass(text, [&](TextStr& line) {
    for (const Pair& pair : pairs) {
      upper_ascii_into(line, upper);
      const TextPos p = find_in(upper, pair.find);
      if (p > 0) {
        line.replace(static_cast<std::size_t>(p - 1), pair.find.size(), pair.replacement);
      }
    }
  });
}
