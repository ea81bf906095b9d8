#include "edit_line.h"

#include <vector>

#include "toolkit/matcher.h"

namespace {

using Fold = EntryMatcher::Fold;

enum class Rewrite { increment, decrement, subtract, add, sender, none };

Rewrite rewrite_of(const TextStr& entry) {
  if (entry == "++") {
    return Rewrite::increment;
  }
  if (entry == "--") {
    return Rewrite::decrement;
  }
  if (entry == "-=") {
    return Rewrite::subtract;
  }
  if (entry == "+=") {
    return Rewrite::add;
  }
  return entry == "SENDER AS" ? Rewrite::sender : Rewrite::none;
}

// The line rewritten for an entry found at position p; before is the line's text before p.
TextStr rewritten(Rewrite rewrite, const TextStr& line, TextPos p, const TextStr& before) {
  switch (rewrite) {
    case Rewrite::increment:
      return "INC " + before + mid_text(line, p + 2);
    case Rewrite::decrement:
      return "DEC " + before + mid_text(line, p + 2);
    case Rewrite::subtract:
      return before + "=" + before + "-" + mid_text(line, p + 2);
    case Rewrite::add:
      return before + "=" + before + "+" + mid_text(line, p + 2);
    case Rewrite::sender: {
      const TextPos q = find_text(line, "(", 1);
      return q > 0 ? left_text(line, q - 1) : line;
    }
    case Rewrite::none:
      break;
  }
  return line;
}

}  // namespace

void edit_line_pass(LineBuffer& text, LineBuffer& database) {
  const std::vector<TextStr> entries = read_all_lines(database);
  std::vector<Rewrite> rewrites;
  for (const TextStr& entry : entries) {
    rewrites.push_back(rewrite_of(entry));
  }
  const EntryMatcher matcher(entries);
  const auto count = static_cast<std::ptrdiff_t>(entries.size());
  TextStr line;
  TextStr search;
  run_matching_lines(text, matcher, Fold::upper, [&](std::string_view original, TextStr& acc) {
    // The first search reads the line upper-cased; after a match, the entries after it are
    // searched for only in the line's own text before the match, not upper-cased again.
    EntryMatcher::Match match;
    if (!is_rule_target(original) ||
        !matcher.first_match(original, Fold::upper, -1, count, match)) {
      append_line(acc, original);
      return;
    }
    line = original;
    do {
      TextStr before = left_text(line, match.position - 1);
      line =
          rewritten(rewrites[static_cast<std::size_t>(match.entry)], line, match.position, before);
      search = std::move(before);
    } while (matcher.first_match(search, Fold::none, match.entry, count, match));
    append_line(acc, line);
  });
}
