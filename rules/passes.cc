#include "rules/passes.h"

#include <optional>

#include "rules/code_form.h"

using Fold = EntryMatcher::Fold;

RulePasses::Finds RulePasses::collect(const std::vector<RulePass>& passes) {
  Finds finds;
  for (const RulePass& pass : passes) {
    finds.begin.push_back(finds.texts.size());
    for (const Rule& rule : pass.rules) {
      finds.texts.push_back(rule.find);
      finds.replacements.push_back(rule.replacement);
    }
  }
  finds.begin.push_back(finds.texts.size());
  return finds;
}

RulePasses::RulePasses(const std::vector<RulePass>& passes) : RulePasses(passes, collect(passes)) {}

namespace {

std::vector<RuleKind> kinds_of(const std::vector<RulePass>& passes) {
  std::vector<RuleKind> kinds;
  for (const RulePass& pass : passes) {
    kinds.push_back(pass.kind);
  }
  return kinds;
}

std::vector<Forms> forms_of(const std::vector<RulePass>& passes) {
  std::vector<Forms> forms;
  for (const RulePass& pass : passes) {
    forms.push_back(pass.forms);
  }
  return forms;
}

bool any_forms(const std::vector<RulePass>& passes) {
  for (const RulePass& pass : passes) {
    if (pass.forms.any()) {
      return true;
    }
  }
  return false;
}

std::vector<std::size_t> pass_of(const std::vector<std::size_t>& begin) {
  std::vector<std::size_t> pass;
  for (std::size_t n = 0; n + 1 < begin.size(); ++n) {
    pass.insert(pass.end(), begin[n + 1] - begin[n], n);
  }
  return pass;
}

std::vector<std::size_t> lengths_of(const std::vector<std::string_view>& texts) {
  std::vector<std::size_t> lengths;
  for (const std::string_view text : texts) {
    lengths.push_back(text.size());
  }
  return lengths;
}

}  // namespace

RulePasses::RulePasses(const std::vector<RulePass>& passes, const Finds& finds)
    : kinds_(kinds_of(passes)),
      forms_(forms_of(passes)),
      any_forms_(any_forms(passes)),
      pass_of_(pass_of(finds.begin)),
      find_lengths_(lengths_of(finds.texts)),
      replacements_(finds.replacements),
      begin_(finds.begin),
      matcher_(EntryMatcher::Views{finds.texts}) {}

// One run of the passes over a text, with the scratch space that a run needs.
class RuleRun {
 public:
  RuleRun(const RulePasses& rules, std::string_view text, PassObserver* observer,
          std::vector<SplitLine>* splits, const std::vector<std::size_t>* kept)
      : rules_(rules),
        count_(rules.kinds_.size()),
        ranges_(count_),
        lines_(count_),
        observer_(observer),
        splits_(splits),
        kept_(kept),
        counter_(text) {}

  void run(std::string_view text, TextSink& sink) {
    run_matching_lines(text, rules_.matcher_, Fold::upper, sink,
                       [&](std::string_view line, std::size_t start, TextSink& out) {
                         if (kept_.any() && kept_.holds(counter_.line_of(start))) {
                           out.append_line(line);
                           return;
                         }
                         line_start_ = start;
                         lines_out_ = 0;
                         convert(line, 0, out);
                         if (splits_ != nullptr && lines_out_ > 1) {
                           splits_->push_back({counter_.line_of(start), lines_out_});
                         }
                       });
  }

 private:
  std::size_t begin(std::size_t pass) const { return rules_.begin_[pass]; }

  // Tells the observer that the match of pass n acted on before and gave text.
  void report(std::size_t n, const EntryMatcher::Match& match, std::string_view before,
              std::string_view text) {
    observer_->applied(
        {n, match.entry - begin(n), line_start_, before, before, match.offset, text, &counter_});
  }

  // Searches text for the next entry to act in each pass from number first on: in pass first,
  // the lowest-numbered entry from entry from on; in the later ones, their first.
  void search(std::string_view text, std::size_t first, std::size_t from) {
    for (std::size_t n = first; n < count_; ++n) {
      ranges_[n] = {n == first ? from : begin(n), begin(n + 1), std::nullopt};
    }
    if (rules_.any_forms_) {
      search_under_forms(text, first);
      return;
    }
    rules_.matcher_.first_matches(text, Fold::upper, &ranges_[first], count_ - first);
  }

  // The same search when a pass has forms: one scan gives every occurrence, and each pass
  // takes its lowest-numbered entry that its forms accept, at its first such occurrence.
  void search_under_forms(std::string_view text, std::size_t first) {
    map_read_ = false;  // the text has changed: its code is read again when needed
    if (first == count_) {
      return;  // the part of a split line after the last pass
    }
    for (std::size_t n = first; n < count_; ++n) {
      ranges_[n].found.reset();
    }
    matches_.clear();
    rules_.matcher_.all_matches(text, Fold::upper, ranges_[first].begin, begin(count_), matches_);
    for (const EntryMatcher::Match& m : matches_) {
      const std::size_t n = rules_.pass_of_[m.entry];
      std::optional<EntryMatcher::Match>& found = ranges_[n].found;
      if (found &&
          (found->entry < m.entry || (found->entry == m.entry && found->offset < m.offset))) {
        continue;
      }
      const Forms& forms = rules_.forms_[n];
      if ((forms.words || forms.code) &&
          !form_accepts(forms, text, forms.code ? code_map(text) : nullptr, m.offset,
                        rules_.find_lengths_[m.entry])) {
        continue;
      }
      found = m;
    }
  }

  // The code of text, read once for all passes of a search.
  const CodeMap* code_map(std::string_view text) {
    if (!map_read_) {
      map_.read(text);
      map_read_ = true;
    }
    return &map_;
  }

  // Under "every": replaces each occurrence of the entry that the forms accept, left to right
  // and not overlapping, in text as the entry found it.
  void replace_every(std::size_t n, std::size_t entry, TextStr& text) {
    const Forms& forms = rules_.forms_[n];
    const CodeMap* map = forms.code ? code_map(text) : nullptr;
    const std::size_t length = rules_.find_lengths_[entry];
    matches_.clear();
    rules_.matcher_.all_matches(text, Fold::upper, entry, entry + 1, matches_);
    every_.clear();
    std::size_t copied = 0;
    for (const EntryMatcher::Match& m : matches_) {
      if (m.offset >= copied && form_accepts(forms, text, map, m.offset, length)) {
        every_.append(text, copied, m.offset - copied).append(rules_.replacements_[entry]);
        copied = m.offset + length;
      }
    }
    every_.append(text, copied, TextStr::npos);
    text.swap(every_);
  }

  // Runs the passes from number first on over one line and appends the result.
  void convert(std::string_view line, std::size_t first, TextSink& acc) {
    if (!is_rule_target(line)) {
      append_line(acc, line);
      return;
    }
    search(line, first, begin(first));
    std::size_t n = first;
    while (n < count_ && !ranges_[n].found) {
      ++n;
    }
    // Most lines hold no entry of any pass and come out as they went in.
    if (n == count_) {
      append_line(acc, line);
      return;
    }
    // Lines split off a rewritten line come back here with a later first pass, so each first
    // pass has a buffer of its own.
    TextStr& text = lines_[first];
    text.assign(line);
    for (; n < count_; ++n) {
      if (!ranges_[n].found) {
        continue;  // the search results stand: the text has not changed since
      }
      if (rules_.kinds_[n] == RuleKind::rem_line) {
        comment_out(n, text);
      } else {
        rewrite(n, text);
      }
      if (text.find("\r\n") != TextStr::npos) {
        convert_parts(text, n + 1, acc);
        return;
      }
      if (!is_rule_target(text)) {
        break;  // emptied, or now a comment: the later passes leave it alone
      }
    }
    append_line(acc, text);
  }

  // Pass n, a rem-line pass whose entry was found in text, puts "REM " in front of it.
  void comment_out(std::size_t n, TextStr& text) {
    text.insert(0, "REM ");
    if (observer_ != nullptr) {
      // The line before is what follows the prefix: no copy needed.
      report(n, *ranges_[n].found, std::string_view(text).substr(4), text);
    }
    if (n + 1 < count_) {
      search(text, n + 1, begin(n + 1));
    }
  }

  // Pass n, a delete or replace pass whose entry was found in text, rewrites it. Each entry in
  // turn acts on the line as the entries before it left it: the next to act is the
  // lowest-numbered later entry that occurs in the changed line.
  void rewrite(std::size_t n, TextStr& text) {
    do {
      const EntryMatcher::Match match = *ranges_[n].found;
      if (observer_ != nullptr) {
        before_.assign(text);
      }
      if (rules_.forms_[n].every) {
        replace_every(n, match.entry, text);
      } else {
        text.replace(match.offset, rules_.find_lengths_[match.entry],
                     rules_.replacements_[match.entry]);
      }
      if (observer_ != nullptr) {
        report(n, match, before_, text);
      }
      search(text, n, match.entry + 1);
    } while (ranges_[n].found);
  }

  // A rewrite brought a CR LF into text: the passes from number first on read it as several
  // lines, so each part is converted as a line of its own.
  void convert_parts(const TextStr& text, std::size_t first, TextSink& acc) {
    std::size_t start = 0;
    for (std::size_t at = text.find("\r\n"); at != TextStr::npos; at = text.find("\r\n", start)) {
      convert(std::string_view(text).substr(start, at - start), first, acc);
      start = at + 2;
    }
    convert(std::string_view(text).substr(start), first, acc);
  }

  // Puts a finished line into the result.
  void append_line(TextSink& acc, std::string_view line) {
    acc.append_line(line);
    ++lines_out_;
  }

  const RulePasses& rules_;
  const std::size_t count_;
  std::vector<EntryMatcher::Range> ranges_;  // by pass: the latest search's results
  std::vector<TextStr> lines_;               // by first pass: the line being rewritten
  PassObserver* observer_;
  std::vector<SplitLine>* splits_;
  KeptLines kept_;
  LineCounter counter_;
  std::size_t lines_out_ = 0;   // the lines the line being converted has become so far
  std::size_t line_start_ = 0;  // where the line being converted starts in the text
  TextStr before_;              // the line before an entry acted, when observed
  CodeMap map_;                 // the code of the text last searched, once read
  bool map_read_ = false;
  std::vector<EntryMatcher::Match> matches_;
  TextStr every_;
};

void RulePasses::run(std::string_view text, TextSink& sink, PassObserver* observer,
                     std::vector<SplitLine>* splits, const std::vector<std::size_t>* kept) const {
  if (kinds_.empty()) {
    sink.append_stable(text);  // without a pass, not even the line ends change
    return;
  }
  RuleRun(*this, text, observer, splits, kept).run(text, sink);
}

TextStr RulePasses::run(std::string_view text, PassObserver* observer,
                        std::vector<SplitLine>* splits,
                        const std::vector<std::size_t>* kept) const {
  return collect_text(text.size(),
                      [&](TextSink& sink) { run(text, sink, observer, splits, kept); });
}
