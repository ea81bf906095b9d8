#include "rules/edit_line.h"

#include <algorithm>

namespace {

using Fold = EntryMatcher::Fold;
using Rewrite = EditRewrite;

std::vector<Rewrite> rewrites_of(const std::vector<Rule>& rules) {
  std::vector<Rewrite> rewrites;
  for (const Rule& rule : rules) {
    rewrites.push_back(rule.rewrite);
  }
  return rewrites;
}

std::vector<TextStr> finds_of(const std::vector<Rule>& rules) {
  std::vector<TextStr> finds;
  for (const Rule& rule : rules) {
    finds.push_back(rule.find);
  }
  return finds;
}

// Puts into out the line that an entry found at offset at makes of line. The offset was found
// in an earlier state of the line, so it may lie past its end.
void rewrite_into(Rewrite rewrite, std::string_view line, std::size_t at, TextStr& out) {
  const std::string_view operand = line.substr(0, std::min(at, line.size()));
  const std::string_view rest = line.substr(std::min(at + 2, line.size()));
  out.clear();
  switch (rewrite) {
    case Rewrite::increment:
    case Rewrite::decrement:
      out.append(rewrite == Rewrite::increment ? "INC " : "DEC ").append(operand).append(rest);
      return;
    case Rewrite::subtract:
    case Rewrite::add:
      out.append(operand).append(1, '=').append(operand);
      out.append(1, rewrite == Rewrite::subtract ? '-' : '+').append(rest);
      return;
    case Rewrite::sender:
      out.append(line.substr(0, line.find('(')));
      return;
    case Rewrite::none:
      out.append(line);
      return;
  }
}

}  // namespace

EditLineRules::EditLineRules(const std::vector<Rule>& rules)
    : rewrites_(rewrites_of(rules)), matcher_(finds_of(rules)) {}

TextStr EditLineRules::run(std::string_view text, PassObserver* observer) const {
  return collect_text(text.size(), [&](TextSink& sink) { run(text, sink, observer); });
}

void EditLineRules::run(std::string_view text, TextSink& sink, PassObserver* observer) const {
  const std::size_t count = rewrites_.size();
  TextStr line;
  TextStr next;
  TextStr search;
  TextStr found_in;  // what the entry was found in, when observed
  LineCounter counter(text);
  auto convert = [&](std::string_view original, std::size_t start, TextSink& acc) {
    std::optional<EntryMatcher::Match> match;
    if (is_rule_target(original)) {
      match = matcher_.first_match(original, Fold::upper, 0, count);
    }
    if (!match) {
      acc.append_line(original);
      return;
    }
    line.assign(original);
    // The first search reads the line (upper-cased, at the same offsets), every later one
    // the narrowed text.
    std::string_view found_view = original;
    do {
      search.assign(line, 0, std::min(match->offset, line.size()));
      const Rewrite rewrite = rewrites_[match->entry];
      if (rewrite != Rewrite::none) {
        rewrite_into(rewrite, line, match->offset, next);
        line.swap(next);
      }
      if (observer != nullptr) {
        const std::string_view before = rewrite != Rewrite::none ? next : line;
        observer->applied(
            {0, match->entry, start, before, found_view, match->offset, line, &counter});
        found_in = search;
        found_view = found_in;
      }
      match = matcher_.first_match(search, Fold::none, match->entry + 1, count);
    } while (match);
    acc.append_line(line);
  };
  run_matching_lines(text, matcher_, Fold::upper, sink, convert);
}
