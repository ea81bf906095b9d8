#include "rules/plain_edit_line.h"

TextStr plain_edit_line_pass(std::string_view text, const std::vector<TextStr>& entries) {
  return run_line_pass(text, [&](std::string_view original, TextStr& line) {
    line = original;
    TextStr search = upper_ascii(line);
    for (const TextStr& entry : entries) {
      const TextPos p = find_text(search, entry, 1);
      if (p == 0) {
        continue;
      }
      // P, the line's text before the match, is where every later entry is looked for.
      const TextStr p_text = left_text(line, p - 1);
      const TextStr after_operator = mid_text(line, p + 2);
      if (entry == "++") {
        line = "INC " + p_text + after_operator;
      } else if (entry == "--") {
        line = "DEC " + p_text + after_operator;
      } else if (entry == "-=" || entry == "+=") {
        line = p_text + "=" + p_text + left_text(entry, 1) + after_operator;
      } else if (entry == "SENDER AS") {
        const TextPos q = find_text(line, "(", 1);
        if (q > 0) {
          line = left_text(line, q - 1);
        }
      }
      search = p_text;
    }
    return true;
  });
}
