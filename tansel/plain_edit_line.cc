/*
 * Tries the database entries in file order on each line and lets rewrite_for change the line
 * wherever one is found. The search starts on the upper-cased line and shrinks, after a match, to
 * the text before it, which also serves as the operand.
 */
#include "plain_edit_line.h"

#include <vector>

namespace {

// The line rewritten for one matched entry; p is the match's position, before the text
// before it.
TextStr rewrite_for(const TextStr& entry, const TextStr& line, TextPos p, const TextStr& before) {
  if (entry == "++") {
    return "INC " + before + mid_text(line, p + 2);
  }
  if (entry == "--") {
    return "DEC " + before + mid_text(line, p + 2);
  }
  if (entry == "-=") {
    return before + "=" + before + "-" + mid_text(line, p + 2);
  }
  // For "total+=5", p is 6 and before is "total", which gives "total=total+5".
  if (entry == "+=") {
    return before + "=" + before + "+" + mid_text(line, p + 2);
  }
  if (entry == "SENDER AS") {
    const TextPos q = find_text(line, "(", 1);
    return q > 0 ? left_text(line, q - 1) : line;
  }
  return line;
}

}  // namespace

void plain_edit_line_pass(LineBuffer& text, LineBuffer& database) {
  const std::vector<TextStr> entries = read_all_lines(database);
  run_line_pass(text, [&](std::string_view original, TextStr& line) {
    line = original;
    TextStr search = upper_ascii(line);
    for (const TextStr& entry : entries) {
      const TextPos p = find_text(search, entry, 1);
      if (p > 0) {
        const TextStr before = left_text(line, p - 1);
        line = rewrite_for(entry, line, p, before);
        // This text keeps the line's own case, so later entries must match it exactly.
        search = before;
      }
    }
    return true;
  });
}
