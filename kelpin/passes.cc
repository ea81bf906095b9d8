#include "passes.h"

#include <string_view>

#include "toolkit/matcher.h"

namespace {

using Fold = EntryMatcher::Fold;

// The passes' entries, all in one matcher, with the range of entry numbers of each pass.
class RuleRunner {
 public:
  explicit RuleRunner(const std::vector<RulePass>& passes)
      : passes_(passes),
        ranges_(passes.size()),
        lines_(passes.size()),
        matcher_(collect_finds(passes)) {}

  void run(LineBuffer& text) {
    run_matching_lines(text, matcher_, Fold::upper,
                       [&](std::string_view line, TextStr& acc) { convert(line, 0, acc); });
  }

 private:
  std::vector<TextStr> collect_finds(const std::vector<RulePass>& passes) {
    std::vector<TextStr> finds;
    for (const RulePass& pass : passes) {
      begin_.push_back(static_cast<std::ptrdiff_t>(finds.size()));
      for (const TextStr& entry : pass.entries) {
        if (pass.kind == RuleKind::replace) {
          finds.push_back(field_text(entry, "@@", 1));
          replacements_.push_back(field_text(entry, "@@", 2));
        } else {
          finds.push_back(entry);
          replacements_.emplace_back();
        }
        find_lengths_.push_back(text_length(finds.back()));
      }
    }
    begin_.push_back(static_cast<std::ptrdiff_t>(finds.size()));
    return finds;
  }

  // Searches text for the next entry to act in each pass from number first on: in pass
  // first, the lowest-numbered entry after entry after; in the later ones, their first.
  void search(std::string_view text, std::size_t first, std::ptrdiff_t after) {
    for (std::size_t n = first; n < passes_.size(); ++n) {
      ranges_[n] = {n == first ? after : begin_[n] - 1, begin_[n + 1], false, {}};
    }
    matcher_.first_matches(text, Fold::upper, &ranges_[first], passes_.size() - first);
  }

  // Runs the passes from number first on over one line and appends the result.
  void convert(std::string_view line, std::size_t first, TextStr& acc) {
    if (!is_rule_target(line)) {
      append_line(acc, line);
      return;
    }
    search(line, first, begin_[first] - 1);
    std::size_t n = first;
    while (n < passes_.size() && !ranges_[n].found) {
      ++n;
    }
    // Most lines hold no entry of any pass and come out as they went in.
    if (n == passes_.size()) {
      append_line(acc, line);
      return;
    }
    // Lines split off a rewritten line come back here with a later first pass, so each first
    // pass has a buffer of its own.
    TextStr& text = lines_[first];
    text.assign(line);
    for (; n < passes_.size(); ++n) {
      if (!ranges_[n].found) {
        continue;  // the search results stand: the text has not changed since
      }
      if (passes_[n].kind == RuleKind::rem_line) {
        text.insert(0, "REM ");
        if (n + 1 < passes_.size()) {
          search(text, n + 1, begin_[n + 1] - 1);
        }
      } else {
        // Each entry in turn acts on the line as the entries before it left it: the next to
        // act is the lowest-numbered later entry that occurs in the changed line.
        do {
          const EntryMatcher::Match match = ranges_[n].match;
          const auto entry = static_cast<std::size_t>(match.entry);
          text.replace(static_cast<std::size_t>(match.position - 1),
                       static_cast<std::size_t>(find_lengths_[entry]), replacements_[entry]);
          search(text, n, match.entry);
        } while (ranges_[n].found);
      }
      const std::size_t pair = text.find("\r\n");
      if (pair != TextStr::npos) {
        // The next pass would read this as several lines: give it each of them.
        std::size_t start = 0;
        for (std::size_t at = pair; at != TextStr::npos; at = text.find("\r\n", start)) {
          convert(std::string_view(text).substr(start, at - start), n + 1, acc);
          start = at + 2;
        }
        convert(std::string_view(text).substr(start), n + 1, acc);
        return;
      }
      if (!is_rule_target(text)) {
        break;  // emptied, or now a comment: the later passes leave it alone
      }
    }
    append_line(acc, text);
  }

  const std::vector<RulePass>& passes_;
  std::vector<std::ptrdiff_t> begin_;  // pass n owns entries begin_[n] .. begin_[n + 1] - 1
  std::vector<TextStr> replacements_;  // empty for the keyword passes
  std::vector<TextPos> find_lengths_;
  std::vector<EntryMatcher::Range> ranges_;  // by pass: the latest search's results
  std::vector<TextStr> lines_;               // by first pass: the line being rewritten
  EntryMatcher matcher_;  // last: built while collect_finds fills the members above
};

void run_one(RuleKind kind, LineBuffer& text, LineBuffer& database) {
  run_rule_passes(text, {RulePass{kind, read_all_lines(database)}});
}

}  // namespace

void run_rule_passes(LineBuffer& text, const std::vector<RulePass>& passes) {
  if (!passes.empty()) {  // without a pass, not even the line ends change
    RuleRunner(passes).run(text);
  }
}

void rem_line_pass(LineBuffer& text, LineBuffer& database) {
  run_one(RuleKind::rem_line, text, database);
}

void delete_pass(LineBuffer& text, LineBuffer& database) {
  run_one(RuleKind::deletion, text, database);
}

void replace_pass(LineBuffer& text, LineBuffer& database) {
  run_one(RuleKind::replace, text, database);
}
