#include "edit_line.h"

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

void edit_line_pass(LineBuffer& text, LineBuffer& database) {
  const std::vector<TextStr> entries = read_all_lines(database);
  TextStr search;
  run_line_pass(text, [&](TextStr& line) {
    upper_ascii_into(line, search);
    for (const TextStr& entry : entries) {
      const TextPos p = find_text(search, entry, 1);
      if (p == 0) {
        continue;
      }
      // Later entries look only at the line's own text before this match, not upper-cased
      // again; its positions are applied to the line as it stands then.
      TextStr before = left_text(line, p - 1);
      line = rewrite_for(entry, line, p, before);
      search = std::move(before);
    }
  });
}
