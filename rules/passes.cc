#include "rules/passes.h"

#include <algorithm>
#include <optional>

#include "rules/code_form.h"

using Fold = EntryMatcher::Fold;

std::size_t RulePasses::pass_of(std::size_t entry) const {
  std::size_t n = 0;
  while (begin_[n + 1] <= entry) {
    ++n;
  }
  return n;
}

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

std::vector<std::size_t> begins_of(const std::vector<RulePass>& passes) {
  std::vector<std::size_t> begins = {0};
  for (const RulePass& pass : passes) {
    begins.push_back(begins.back() + pass.rules.size());
  }
  return begins;
}

// What the matcher searches for: the entries of every pass, in one sequence, each pass's in the
// bytes of its database, which last as long as the passes' copies in RulePasses.
std::vector<EntryMatcher::Part> parts_of(const std::vector<RulePass>& passes) {
  std::vector<EntryMatcher::Part> parts;
  for (const RulePass& pass : passes) {
    parts.push_back(EntryMatcher::part_of(pass.rules.data(), pass.rules.size(), pass.text.view(),
                                          pass.text.padded()));
  }
  return parts;
}

bool holds_break(std::string_view replacement) {
  return replacement.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

RulePasses::RulePasses(const std::vector<RulePass>& passes, std::size_t dense_bytes,
                       unsigned threads)
    : kinds_(kinds_of(passes)),
      forms_(forms_of(passes)),
      any_forms_(any_forms(passes)),
      passes_(passes),
      begin_(begins_of(passes)),
      matcher_(parts_of(passes_), dense_bytes, EntryMatcher::Skip::best, EntryMatcher::kBuckets,
               threads) {}

namespace {

// Writes head, middle and tail one after the other into out, whose bytes none of them may be.
// An empty view may have no bytes at all (an empty replacement), which memcpy must not get.
void write_joined(TextStr& out, std::string_view head, std::string_view middle,
                  std::string_view tail) {
  using Copy = TextStr::traits_type;
  out.resize(head.size() + middle.size() + tail.size());
  char* at = out.data();
  Copy::copy(at, head.data(), head.size());
  Copy::copy(at + head.size(), middle.data(), middle.size());
  Copy::copy(at + head.size() + middle.size(), tail.data(), tail.size());
}

}  // namespace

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
    edits_.clear();
    cover_ = begin(std::min(first, count_));
    rules_.matcher_.all_matches(text, Fold::upper, cover_, begin(count_), found_);
  }

  // One span of text that an edit changed: old_length bytes at at became new_length bytes.
  struct Edit {
    std::size_t at;  // in the text before the edit
    std::size_t old_length;
    std::size_t new_length;
  };

  // True when an occurrence at offset at, length long, shares a byte with the length bytes at
  // span, or holds the place span between two of its bytes when length is 0.
  static bool touches(std::size_t at, std::size_t length, std::size_t span,
                      std::size_t span_length) {
    return at + length > span && at < span + span_length;
  }

  // Brings found_ up to date with text after edits_ (ascending, not overlapping): an occurrence
  // that no edit touched stands, moved by the edits before it, and only the bytes around each
  // changed span, as far as the longest entry reaches, are searched again. The result is that
  // of find_all over the whole of text, in another order.
  void follow_edits(std::string_view text) {
    if (edits_.empty()) {
      return;
    }
    const auto length = [&](std::size_t entry) { return rules_.rule_of(entry).searched().size(); };
    const std::size_t reach = rules_.matcher_.longest() - 1;  // an entry occurs: longest >= 1
    std::size_t kept = 0;
    if (edits_.size() == 1) {
      const Edit edit = edits_[0];
      const std::size_t old_end = edit.at + edit.old_length;
      for (const EntryMatcher::Match& m : found_) {
        if (m.offset >= old_end) {
          found_[kept++] = {m.entry, m.offset - edit.old_length + edit.new_length};
        } else if (!touches(m.offset, length(m.entry), edit.at, edit.old_length)) {
          found_[kept++] = m;
        }
      }
      found_.resize(kept);
      const std::size_t window = edit.at > reach ? edit.at - reach : 0;
      const std::size_t window_end = std::min(text.size(), edit.at + edit.new_length + reach);
      rules_.matcher_.all_matches(text.substr(window, window_end - window), Fold::upper, cover_,
                                  begin(count_), found_);
      for (std::size_t i = kept; i < found_.size(); ++i) {
        const EntryMatcher::Match m{found_[i].entry, window + found_[i].offset};
        if (touches(m.offset, length(m.entry), edit.at, edit.new_length)) {
          found_[kept++] = m;
        }
      }
      found_.resize(kept);
      edits_.clear();
      return;
    }
    // Where each edit's span lies in text: new_at_[k] .. new_at_[k] + new_length.
    new_at_.clear();
    std::size_t grown = 0;   // bytes the edits so far added
    std::size_t shrunk = 0;  // and removed
    for (const Edit& edit : edits_) {
      new_at_.push_back(edit.at + grown - shrunk);
      grown += edit.new_length;
      shrunk += edit.old_length;
    }
    for (const EntryMatcher::Match& m : found_) {
      // The first edit that does not end before the occurrence starts: only it can touch it.
      const std::size_t k = static_cast<std::size_t>(
          std::partition_point(edits_.begin(), edits_.end(),
                               [&](const Edit& e) { return e.at + e.old_length <= m.offset; }) -
          edits_.begin());
      if (k < edits_.size() &&
          touches(m.offset, length(m.entry), edits_[k].at, edits_[k].old_length)) {
        continue;
      }
      const std::size_t moved_to = k == 0
                                       ? m.offset
                                       : m.offset - (edits_[k - 1].at + edits_[k - 1].old_length) +
                                             (new_at_[k - 1] + edits_[k - 1].new_length);
      found_[kept++] = {m.entry, moved_to};
    }
    found_.resize(kept);
    // The occurrences that touch a changed span, found in windows around the spans; the
    // windows that overlap are searched as one.
    for (std::size_t k = 0; k < edits_.size();) {
      const std::size_t window = new_at_[k] > reach ? new_at_[k] - reach : 0;
      std::size_t window_end = std::min(text.size(), new_at_[k] + edits_[k].new_length + reach);
      std::size_t last = k + 1;
      while (last < edits_.size() && new_at_[last] < window_end + reach) {
        window_end = std::min(text.size(), new_at_[last] + edits_[last].new_length + reach);
        ++last;
      }
      const std::size_t old_size = found_.size();
      rules_.matcher_.all_matches(text.substr(window, window_end - window), Fold::upper, cover_,
                                  begin(count_), found_);
      std::size_t fresh = old_size;
      for (std::size_t i = old_size; i < found_.size(); ++i) {
        const EntryMatcher::Match m{found_[i].entry, window + found_[i].offset};
        for (std::size_t j = k; j < last; ++j) {
          if (touches(m.offset, length(m.entry), new_at_[j], edits_[j].new_length)) {
            found_[fresh++] = m;
            break;
          }
        }
      }
      found_.resize(fresh);
      k = last;
    }
    edits_.clear();
  }

  // Searches text for the next entry to act in each pass from number first on: in pass first,
  // the lowest-numbered entry from entry from on; in the later ones, their first; under a
  // pass's forms, the lowest-numbered that they accept, at its first such occurrence. found_
  // holds every occurrence in text of the entries from cover_ on (cover_ <= from).
  void search(std::string_view text, std::size_t first, std::size_t from) {
    follow_edits(text);
    map_read_ = false;  // the text has changed: its code is read again when needed
    for (std::size_t n = first; n < count_; ++n) {
      ranges_[n].found.reset();
    }
    for (const EntryMatcher::Match& m : found_) {
      if (m.entry < from) {
        continue;  // an earlier pass's, or an entry of pass first that has acted
      }
      const std::size_t n = rules_.pass_of(m.entry);
      std::optional<EntryMatcher::Match>& found = ranges_[n].found;
      if (found &&
          (found->entry < m.entry || (found->entry == m.entry && found->offset < m.offset))) {
        continue;
      }
      const Forms& forms = rules_.forms_[n];
      if ((forms.words || forms.code) &&
          !form_accepts(forms, text, forms.code ? code_map(text) : nullptr, m.offset,
                        rules_.rule_of(m.entry).searched().size())) {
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
  // and not overlapping, in current as the entry found it; text gets the result, and the
  // view of current stays valid.
  void replace_every(std::size_t n, std::size_t entry, std::string_view current, TextStr& text) {
    const Forms& forms = rules_.forms_[n];
    const CodeMap* map = forms.code ? code_map(current) : nullptr;
    const Rule& rule = rules_.rule_of(entry);
    const std::size_t length = rule.searched().size();
    const std::string_view replacement = rule.replacement();
    offsets_.clear();
    for (const EntryMatcher::Match& m : found_) {
      if (m.entry == entry) {
        offsets_.push_back(m.offset);
      }
    }
    std::sort(offsets_.begin(), offsets_.end());
    every_.clear();
    std::size_t copied = 0;
    for (const std::size_t at : offsets_) {
      if (at >= copied && form_accepts(forms, current, map, at, length)) {
        every_.append(current.substr(copied, at - copied)).append(replacement);
        edits_.push_back({at, length, replacement.size()});
        copied = at + length;
      }
    }
    every_.append(current.substr(copied));
    may_split_ = true;  // the whole line is looked at: this form is the rarer one
    text.swap(every_);  // where current was text, every_ now holds what it held
  }

  // Notes an edit, whose span starts at new_at in text as it now is, so that the search after
  // it reads only what it changed, and a split is looked for only when a CR LF may touch it:
  // when the new bytes hold a CR or LF, or nothing took the place of the old ones.
  void note_edit(std::string_view text, const Edit& edit, std::size_t new_at, bool holds_break) {
    edits_.push_back(edit);
    may_split_ |= holds_break || (edit.new_length == 0 && new_at > 0 && new_at < text.size() &&
                                  text[new_at - 1] == '\r' && text[new_at] == '\n');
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
    // pass has a buffer of its own. The first edit writes it from the line.
    TextStr& text = lines_[first];
    std::string_view current = line;
    may_split_ = false;
    for (; n < count_; ++n) {
      if (!ranges_[n].found) {
        continue;  // the search results stand: the text has not changed since
      }
      if (rules_.kinds_[n] == RuleKind::rem_line) {
        comment_out(n, current, text);
      } else {
        rewrite(n, current, text);
      }
      current = text;
      if (may_split_) {
        may_split_ = false;
        if (text.find("\r\n") != TextStr::npos) {
          convert_parts(text, n + 1, acc);
          return;
        }
      }
      if (!is_rule_target(text)) {
        break;  // emptied, or now a comment: the later passes leave it alone
      }
    }
    append_line(acc, text);
  }

  // Pass n, a rem-line pass whose entry was found in current, puts "REM " in front of it,
  // into text.
  void comment_out(std::size_t n, std::string_view current, TextStr& text) {
    if (current.data() == text.data()) {
      text.insert(0, "REM ");
    } else {
      text.assign("REM ").append(current);
    }
    note_edit(text, {0, 0, 4}, 0, false);
    if (observer_ != nullptr) {
      // The line before is what follows the prefix: no copy needed.
      report(n, *ranges_[n].found, std::string_view(text).substr(4), text);
    }
    if (n + 1 < count_) {
      search(text, n + 1, begin(n + 1));
    }
  }

  // Pass n, a delete or replace pass whose entry was found in current, rewrites it into text.
  // Each entry in turn acts on the line as the entries before it left it: the next to act is
  // the lowest-numbered later entry that occurs in the changed line.
  void rewrite(std::size_t n, std::string_view current, TextStr& text) {
    do {
      const EntryMatcher::Match match = *ranges_[n].found;
      // The line as the entry found it stays readable until the observer is told: the line
      // itself, or the buffer that text was written beside.
      std::string_view before = current;
      if (rules_.forms_[n].every) {
        const bool in_text = current.data() == text.data();
        replace_every(n, match.entry, current, text);
        if (in_text) {
          before = every_;  // the swap moved it there (a view of text would now read the result)
        }
      } else {
        const Rule& rule = rules_.rule_of(match.entry);
        const std::size_t length = rule.searched().size();
        const std::string_view replacement = rule.replacement();
        if (current.data() != text.data()) {
          write_joined(text, current.substr(0, match.offset), replacement,
                       current.substr(match.offset + length));
        } else if (observer_ != nullptr) {
          write_joined(before_, current.substr(0, match.offset), replacement,
                       current.substr(match.offset + length));
          text.swap(before_);
          before = before_;
        } else {
          text.replace(match.offset, length, replacement);
        }
        note_edit(text, {match.offset, length, replacement.size()}, match.offset,
                  holds_break(replacement));
      }
      if (observer_ != nullptr) {
        report(n, match, before, text);
      }
      current = text;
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
  // Every occurrence in the line being rewritten of the entries from cover_ on, in no order,
  // as of the edits_ made to it since.
  std::vector<EntryMatcher::Match> found_;
  std::size_t cover_ = 0;
  std::vector<Edit> edits_;
  std::vector<std::size_t> new_at_;   // scratch space of follow_edits
  std::vector<std::size_t> offsets_;  // and of replace_every
  TextStr every_;
  bool may_split_ = false;  // an edit of the line being rewritten may have brought a CR LF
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
