/*
 * Applies each rule pass in the most direct way, one entry after another on one line at a time. A
 * pass reads its whole database first, then run_line_pass hands it the lines. Searches use an
 * upper-cased copy, and the positions found there are applied to the line in its own case.
 */
#include "plain_passes.h"

#include <vector>

void plain_rem_line_pass(LineBuffer& text, LineBuffer& database) {
  const std::vector<TextStr> keywords = read_all_lines(database);
  run_line_pass(text, [&](std::string_view line, TextStr& out) {
    out = line;
    const TextStr upper = upper_ascii(out);
    for (const TextStr& keyword : keywords) {
      if (find_text(upper, keyword, 1) > 0) {
        out = "REM " + out;
        // One match is enough: further keywords must not add a second "REM ".
        break;
      }
    }
    return true;
  });
}

void plain_delete_pass(LineBuffer& text, LineBuffer& database) {
  const std::vector<TextStr> keywords = read_all_lines(database);
  run_line_pass(text, [&](std::string_view line, TextStr& out) {
    out = line;
    for (const TextStr& keyword : keywords) {
      // Upper-cased anew for each keyword, since earlier deletions may have joined new text:
      // "aabb" with AB listed twice becomes "ab", then empty.
      const TextPos p = find_text(upper_ascii(out), keyword, 1);
      if (p > 0) {
        out = delete_text(out, p, text_length(keyword));
      }
    }
    return true;
  });
}

void plain_replace_pass(LineBuffer& text, LineBuffer& database) {
  std::vector<TextStr> finds;
  std::vector<TextStr> replacements;
  for (const TextStr& pair : read_all_lines(database)) {
    finds.push_back(field_text(pair, "@@", 1));
    replacements.push_back(field_text(pair, "@@", 2));
  }
  run_line_pass(text, [&](std::string_view line, TextStr& out) {
    out = line;
    for (std::size_t k = 0; k < finds.size(); ++k) {
      const TextPos p = find_text(upper_ascii(out), finds[k], 1);
      if (p > 0) {
        // Positions count from 1: for "+" in "a+b", p is 2, so one character stays in front and
        // the rest resumes at 3.
        out = left_text(out, p - 1) + replacements[k] + mid_text(out, p + text_length(finds[k]));
      }
    }
    return true;
  });
}
