#include "rules/passes.h"

#include <algorithm>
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
      longest_(find_lengths_.empty()
                   ? 0
                   : *std::max_element(find_lengths_.begin(), find_lengths_.end())),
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

  // Finds every occurrence in text of the entries of the passes from number first on: the
  // search that the line's later searches continue from.
  void find_all(std::string_view text, std::size_t first) {
    found_.clear();
    cover_ = first < count_ ? begin(first) : begin(count_);
    if (first < count_) {
      rules_.matcher_.all_matches(text, Fold::upper, begin(first), begin(count_), found_);
      std::sort(found_.begin(), found_.end(), by_entry);
    }
  }

  static bool by_entry(const EntryMatcher::Match& a, const EntryMatcher::Match& b) {
    return a.entry != b.entry ? a.entry < b.entry : a.offset < b.offset;
  }

  // One span of text that an edit changed: old_length bytes at at became new_length bytes.
  struct Edit {
    std::size_t at;  // in the text before the edit
    std::size_t old_length;
    std::size_t new_length;
  };

  // Brings found_ up to date with text after edits_ (ascending, not overlapping): an occurrence
  // that no edit touched stands, moved by the edits before it, and only the bytes around each
  // changed span, as far as the longest entry reaches, are searched again. The result is that
  // of find_all over the whole of text.
  void follow_edits(std::string_view text) {
    if (edits_.empty()) {
      return;
    }
    // Where each edit's span lies in text: new_at_[k] .. new_at_[k] + new_length.
    new_at_.clear();
    std::ptrdiff_t shift = 0;
    for (const Edit& edit : edits_) {
      new_at_.push_back(edit.at + static_cast<std::size_t>(shift));
      shift += static_cast<std::ptrdiff_t>(edit.new_length) -
               static_cast<std::ptrdiff_t>(edit.old_length);
    }
    // The occurrences that no edit touched.
    std::size_t kept = 0;
    for (const EntryMatcher::Match& m : found_) {
      const std::size_t length = rules_.find_lengths_[m.entry];
      // The first edit that does not end before the occurrence starts: only it can touch it.
      std::size_t k = 0;
      std::ptrdiff_t moved = 0;
      if (edits_.size() == 1) {
        const Edit& edit = edits_[0];
        if (edit.at + edit.old_length <= m.offset) {
          k = 1;
          moved = static_cast<std::ptrdiff_t>(edit.new_length) -
                  static_cast<std::ptrdiff_t>(edit.old_length);
        }
      } else {
        k = static_cast<std::size_t>(
            std::partition_point(edits_.begin(), edits_.end(),
                                 [&](const Edit& e) { return e.at + e.old_length <= m.offset; }) -
            edits_.begin());
        moved = k == 0
                    ? 0
                    : static_cast<std::ptrdiff_t>(new_at_[k - 1] + edits_[k - 1].new_length) -
                          static_cast<std::ptrdiff_t>(edits_[k - 1].at + edits_[k - 1].old_length);
      }
      if (k < edits_.size() && edits_[k].at < m.offset + length) {
        continue;  // the edit changed a byte of it, or put bytes inside it
      }
      found_[kept++] = {m.entry,
                        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m.offset) + moved)};
    }
    found_.resize(kept);
    // The occurrences that touch a changed span, found in windows around the spans.
    fresh_.clear();
    const std::size_t reach = rules_.longest_ == 0 ? 0 : rules_.longest_ - 1;
    for (std::size_t k = 0; k < edits_.size();) {
      const std::size_t window_begin = new_at_[k] > reach ? new_at_[k] - reach : 0;
      std::size_t window_end = std::min(text.size(), new_at_[k] + edits_[k].new_length + reach);
      std::size_t last = k + 1;
      while (last < edits_.size() && new_at_[last] < window_end + reach) {
        window_end = std::min(text.size(), new_at_[last] + edits_[last].new_length + reach);
        ++last;
      }
      window_.clear();
      rules_.matcher_.all_matches(text.substr(window_begin, window_end - window_begin), Fold::upper,
                                  cover_, begin(count_), window_);
      for (const EntryMatcher::Match& m : window_) {
        const std::size_t at = window_begin + m.offset;
        const std::size_t length = rules_.find_lengths_[m.entry];
        // New when it touches one of the spans: it neither ends before one nor starts after.
        for (std::size_t j = k; j < last; ++j) {
          if (at + length > new_at_[j] && at < new_at_[j] + edits_[j].new_length) {
            fresh_.push_back({m.entry, at});
            break;
          }
        }
      }
      k = last;
    }
    edits_.clear();
    if (fresh_.empty()) {
      return;
    }
    std::sort(fresh_.begin(), fresh_.end(), by_entry);
    merged_.clear();
    std::merge(found_.begin(), found_.end(), fresh_.begin(), fresh_.end(),
               std::back_inserter(merged_), by_entry);
    found_.swap(merged_);
  }

  // Searches text for the next entry to act in each pass from number first on: in pass first,
  // the lowest-numbered entry from entry from on; in the later ones, their first. found_ holds
  // every occurrence in text of the entries from cover_ on (cover_ <= from).
  void search(std::string_view text, std::size_t first, std::size_t from) {
    follow_edits(text);
    map_read_ = false;  // the text has changed: its code is read again when needed
    for (std::size_t n = first; n < count_; ++n) {
      const std::size_t lowest = n == first ? from : begin(n);
      std::optional<EntryMatcher::Match>& found = ranges_[n].found;
      found.reset();
      const Forms& forms = rules_.forms_[n];
      auto m = std::partition_point(found_.begin(), found_.end(),
                                    [&](const EntryMatcher::Match& x) { return x.entry < lowest; });
      // Sorted by entry, then offset: the first that the forms accept is the lowest-numbered
      // entry at its first such occurrence.
      for (; m != found_.end() && m->entry < begin(n + 1); ++m) {
        if (!(forms.words || forms.code) ||
            form_accepts(forms, text, forms.code ? code_map(text) : nullptr, m->offset,
                         rules_.find_lengths_[m->entry])) {
          found = *m;
          break;
        }
      }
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
    const TextStr& replacement = rules_.replacements_[entry];
    // found_ is sorted by entry and offset: the entry's occurrences in the order of their
    // offsets.
    auto m = std::partition_point(found_.begin(), found_.end(),
                                  [&](const EntryMatcher::Match& x) { return x.entry < entry; });
    every_.clear();
    std::size_t copied = 0;
    for (; m != found_.end() && m->entry == entry; ++m) {
      if (m->offset >= copied && form_accepts(forms, text, map, m->offset, length)) {
        every_.append(text, copied, m->offset - copied).append(replacement);
        edits_.push_back({m->offset, length, replacement.size()});
        copied = m->offset + length;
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
    find_all(line, first);
    if (found_.empty()) {
      append_line(acc, line);  // most lines hold no entry of any pass
      return;
    }
    edits_.clear();
    search(line, first, begin(first));
    std::size_t n = first;
    while (n < count_ && !ranges_[n].found) {
      ++n;
    }
    // An entry that occurs may yet be refused by its pass's forms.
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
    edits_.push_back({0, 0, 4});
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
      if (rules_.forms_[n].every) {
        if (observer_ != nullptr) {
          before_.assign(text);
        }
        replace_every(n, match.entry, text);
      } else {
        const std::size_t length = rules_.find_lengths_[match.entry];
        const TextStr& replacement = rules_.replacements_[match.entry];
        if (observer_ != nullptr) {
          // The line is written anew beside the one before, which the observer reads.
          before_.clear();
          before_.reserve(text.size() + replacement.size());
          before_.append(text, 0, match.offset)
              .append(replacement)
              .append(text, match.offset + length, TextStr::npos);
          text.swap(before_);
        } else {
          text.replace(match.offset, length, replacement);
        }
        edits_.push_back({match.offset, length, replacement.size()});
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
  // Every occurrence in the line being rewritten of the entries from cover_ on, sorted by
  // entry and offset, as of the edits_ made to it since.
  std::vector<EntryMatcher::Match> found_;
  std::size_t cover_ = 0;
  std::vector<Edit> edits_;
  std::vector<std::size_t> new_at_;  // scratch space of follow_edits
  std::vector<EntryMatcher::Match> fresh_;
  std::vector<EntryMatcher::Match> window_;
  std::vector<EntryMatcher::Match> merged_;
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
