#include "passes.h"

#include <string_view>

#include "toolkit/matcher.h"

namespace {

using Fold = EntryMatcher::Fold;

// The passes' entries, all in one matcher, with the range of entry numbers of each pass.
class RuleRunner {
 public:
  explicit RuleRunner(const std::vector<RulePass>& passes)
      : passes_(passes), matcher_(collect_finds(passes)) {}

  void run(LineBuffer& text) {
    TextStr acc;
    acc.reserve(text.contents.size() + text.contents.size() / 8 + 2);
    rewind(text);
    while (!at_end(text)) {
      convert(next_line(text), 0, acc);
    }
    replace_contents(text, std::move(acc));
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

  // Runs the passes from number first on over one line and appends the result.
  void convert(std::string_view line, std::size_t first, TextStr& acc) {
    // Most lines hold no entry of any pass and come out as they went in.
    if (!is_rule_target(line) || !matcher_.occurs(line, Fold::upper)) {
      append_line(acc, line);
      return;
    }
    TextStr text(line);
    for (std::size_t n = first; n < passes_.size(); ++n) {
      if (!is_rule_target(text) || !rewrite(n, text)) {
        continue;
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
    }
    append_line(acc, text);
  }

  // Pass n over one rule-target line; true when it changed the line.
  bool rewrite(std::size_t n, TextStr& line) {
    const std::ptrdiff_t end = begin_[n + 1];
    EntryMatcher::Match match;
    if (passes_[n].kind == RuleKind::rem_line) {
      if (!matcher_.first_match(line, Fold::upper, begin_[n] - 1, end, match)) {
        return false;
      }
      line.insert(0, "REM ");
      return true;
    }
    // Each entry in turn, searched for in the line as the entries before it left it: the
    // next one to act is the lowest-numbered later entry that occurs in the changed line.
    bool changed = false;
    for (std::ptrdiff_t after = begin_[n] - 1;
         matcher_.first_match(line, Fold::upper, after, end, match); after = match.entry) {
      const auto entry = static_cast<std::size_t>(match.entry);
      line.replace(static_cast<std::size_t>(match.position - 1),
                   static_cast<std::size_t>(find_lengths_[entry]), replacements_[entry]);
      changed = true;
    }
    return changed;
  }

  const std::vector<RulePass>& passes_;
  std::vector<std::ptrdiff_t> begin_;  // pass n owns entries begin_[n] .. begin_[n + 1] - 1
  std::vector<TextStr> replacements_;  // empty for the keyword passes
  std::vector<TextPos> find_lengths_;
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
