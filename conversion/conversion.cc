#include "conversion/conversion.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "conversion/markers.h"
#include "conversion/notes.h"
#include "review/edit_line_review.h"
#include "review/rule_review.h"
#include "toolkit/environment.h"
#include "toolkit/parts.h"

void PreparedSteps::add(RuleKind kind, Database database) {
  if (kind == RuleKind::edit_line) {
    edit_rules = std::move(database.rules);
    edit_forms = database.forms;
    edit_text = std::move(database.text);
    edit_line = true;
  } else {
    rule_passes.push_back(RulePass::parsed(kind, std::move(database)));
  }
}

StepFigures step_figures(const StepInfo& step, const TextStr& db, const Database& database) {
  std::vector<std::string_view> entries;
  entries.reserve(database.rules.size());
  for (const Rule& rule : database.rules) {
    entries.push_back(rule.written());
  }
  return {step.number,
          step.title,
          db,
          std::move(entries),
          std::vector<std::size_t>(database.rules.size(), 0),
          forms_text(database.forms),
          database.first_line,
          database.text};
}

void PreparedSteps::prepare(std::optional<std::size_t> text_bytes) {
  const std::size_t dense_bytes =
      text_bytes ? EntryMatcher::dense_bytes_for(*text_bytes) : EntryMatcher::kDenseBytes;
  if (!rule_passes.empty()) {
    rules =
        std::make_unique<RulePasses>(rule_passes, dense_bytes, one_thread ? 1u : processor_count());
  }
  if (edit_line) {
    edit = std::make_unique<EditLineRules>(edit_rules, edit_forms, dense_bytes);
  }
}

unsigned file_threads() {
  constexpr unsigned kMost = 8;
  return std::min(processor_count(), kMost);
}

std::vector<ReviewWarning> FileResult::warnings() const {
  std::vector<ReviewWarning> all = rule_warnings;
  all.insert(all.end(), edit_warnings.begin(), edit_warnings.end());
  std::stable_sort(all.begin(), all.end(),
                   [](const ReviewWarning& a, const ReviewWarning& b) { return a.line < b.line; });
  return all;
}

std::size_t SourceLines::of(std::size_t text_line) {
  // A split source line s that became n lines holds the text's lines s + extra .. s + extra
  // + n - 1, where extra counts the lines that the splits before it added.
  while (next_ < splits_.size()) {
    const SplitLine& split = splits_[next_];
    const std::size_t first = split.line + extra_;
    if (text_line < first) {
      break;
    }
    if (text_line < first + split.lines) {
      return split.line;
    }
    extra_ += split.lines - 1;
    ++next_;
  }
  return text_line - extra_;
}

std::size_t TextLines::last_of(std::size_t source_line) {
  while (next_ < splits_.size() && splits_[next_].line < source_line) {
    extra_ += splits_[next_].lines - 1;
    ++next_;
  }
  const bool split_here = next_ < splits_.size() && splits_[next_].line == source_line;
  return source_line + extra_ + (split_here ? splits_[next_].lines - 1 : 0);
}

namespace {

// Notes what each step made of each line it changed, for FileResult::changes, in line order:
// the lines come in order within a run of passes. Their numbers are those of the passes'
// input, mapped to the source's through splits when given.
class ChangeRecorder final : public PassObserver {
 public:
  ChangeRecorder(const std::vector<int>& step_of_pass, const std::vector<SplitLine>& splits)
      : step_of_pass_(step_of_pass), source_lines_(splits) {}

  void applied(const Application& a) override {
    if (a.after == a.before) {
      return;  // an edit-line entry that only narrowed the search
    }
    const std::size_t line = source_lines_.of(a.line_number());
    const int step = step_of_pass_[a.pass];
    if (changes.empty() || changes.back().line != line) {
      changes.push_back({line, TextStr(a.before), {}});
    }
    std::vector<StepChange>& made = changes.back().steps;
    if (made.empty() || made.back().step != step) {
      made.push_back({step, TextStr(a.after)});
    } else {
      made.back().after.assign(a.after);
    }
  }

  std::vector<LineChange> changes;

 private:
  const std::vector<int>& step_of_pass_;
  SourceLines source_lines_;
};

// Adds the changes of a later step, in line order, to those of the earlier ones.
void merge_changes(std::vector<LineChange>& into, std::vector<LineChange> later) {
  std::vector<LineChange> merged;
  merged.reserve(into.size() + later.size());
  auto a = into.begin();
  auto b = later.begin();
  while (a != into.end() || b != later.end()) {
    if (b == later.end() || (a != into.end() && a->line < b->line)) {
      merged.push_back(std::move(*a++));
    } else if (a == into.end() || b->line < a->line) {
      merged.push_back(std::move(*b++));
    } else {
      for (StepChange& change : b->steps) {
        a->steps.push_back(std::move(change));
      }
      merged.push_back(std::move(*a++));
      ++b;
    }
  }
  into = std::move(merged);
}

const std::vector<SplitLine> kNoSplits;

// Tells, in order, the observers of a step that the settings ask for.
class Observers final : public PassObserver {
 public:
  Observers(const ConversionSettings& settings, PassObserver& counter, PassObserver& review,
            PassObserver& recorder) {
    add(settings.count_hits, counter);
    add(settings.review, review);
    add(settings.record_lines, recorder);
  }
  // Null when none is asked for, so that the pass pays nothing for them.
  PassObserver* get() { return observers_.empty() ? nullptr : this; }

  void applied(const Application& a) override {
    for (PassObserver* observer : observers_) {
      observer->applied(a);
    }
  }
  void left(const Left& l) override {
    for (PassObserver* observer : observers_) {
      observer->left(l);
    }
  }

 private:
  void add(bool asked, PassObserver& observer) {
    if (asked) {
      observers_.push_back(&observer);
    }
  }

  std::vector<PassObserver*> observers_;
};

// Steps 1 to 3 over the input, whose kept lines result holds; into out when given, else into
// the text returned.
TextStr rule_steps_over(const PreparedSteps& steps, std::string_view input,
                        const ConversionSettings& settings, FileResult& result, TextSink* out) {
  HitCounter counter(result.steps, 0);
  RuleReview review(steps.rule_passes);
  std::vector<int> step_of_pass;
  for (const RulePass& pass : steps.rule_passes) {
    step_of_pass.push_back(step_of(pass.kind).number);
  }
  ChangeRecorder recorder(step_of_pass, kNoSplits);
  Observers observers(settings, counter, review, recorder);
  TextStr converted;
  const std::vector<std::size_t>* kept = &result.lines.kept;
  if (out != nullptr) {
    steps.rules->run(input, *out, observers.get(), &result.lines.splits, kept);
  } else {
    converted = steps.rules->run(input, observers.get(), &result.lines.splits, kept);
  }
  result.rule_warnings = review.warnings();
  result.lines.commented_out = review.commented_out();
  result.changes = std::move(recorder.changes);
  return converted;
}

// Drops the warnings of the lines that step 1 commented out: what later steps do to a comment
// is harmless. Both lists are in line order.
void drop_commented_out(std::vector<ReviewWarning>& warnings,
                        const std::vector<std::size_t>& commented_out) {
  auto next = commented_out.begin();
  auto kept = std::remove_if(warnings.begin(), warnings.end(), [&](const ReviewWarning& w) {
    while (next != commented_out.end() && *next < w.line) {
      ++next;
    }
    return next != commented_out.end() && *next == w.line;
  });
  warnings.erase(kept, warnings.end());
}

// The lines of a text made from the source, splitting some of its lines, that hold the source
// lines kept (which no step splits).
std::vector<std::size_t> kept_in_text(const EarlierSteps& lines) {
  std::vector<std::size_t> kept;
  kept.reserve(lines.kept.size());
  TextLines text_lines(lines.splits);
  for (const std::size_t line : lines.kept) {
    kept.push_back(text_lines.last_of(line));
  }
  return kept;
}

// Gives step 4's warnings, given at the lines of its input, at the source's lines.
void to_source_lines(std::vector<ReviewWarning>& warnings, const EarlierSteps& lines) {
  SourceLines source_lines(lines.splits);
  for (ReviewWarning& warning : warnings) {
    warning.line = source_lines.of(warning.line);
  }
  drop_commented_out(warnings, lines.commented_out);
}

// The lines of a text as step 4 reads them (by CR LF), counted by the vector code of
// LineCounter.
std::size_t crlf_line_count(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  const std::size_t pairs = LineCounter(text).line_of(text.size()) - 1;
  const bool ended = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
  return pairs + (ended ? 0 : 1);
}

// What a sink is given, kept to be handed on later in the same order: the stable bytes as
// views, the others as copies.
class HeldPieces final : public TextSink {
 public:
  // Room for about size bytes of copies, so that the copies do not grow by doubling.
  void reserve(std::size_t size) { copies_.reserve(size); }

  void append(std::string_view bytes) override {
    if (pieces_.empty() || pieces_.back().stable != nullptr) {
      pieces_.push_back({nullptr, copies_.size(), 0});
    }
    copies_.append(bytes);
    pieces_.back().size += bytes.size();
  }
  void append_stable(std::string_view bytes) override {
    if (bytes.size() < kCopyBelow) {
      append(bytes);  // cheaper to copy than to hold as a piece of its own
    } else if (!pieces_.empty() && pieces_.back().stable != nullptr &&
               pieces_.back().stable + pieces_.back().size == bytes.data()) {
      pieces_.back().size += bytes.size();
    } else {
      pieces_.push_back({bytes.data(), 0, bytes.size()});
    }
  }
  // Gives out every piece in order; the stable ones must still be valid.
  void hand_on(TextSink& out) const {
    for (const Piece& piece : pieces_) {
      if (piece.stable != nullptr) {
        out.append_stable(std::string_view(piece.stable, piece.size));
      } else {
        out.append(std::string_view(copies_).substr(piece.copied, piece.size));
      }
    }
  }
  // Lets go of every piece and of the room for them (assigning an empty text would keep it).
  void release() {
    TextStr().swap(copies_);
    std::vector<Piece>().swap(pieces_);
  }

 private:
  static constexpr std::size_t kCopyBelow = 256;
  struct Piece {
    const char* stable;  // the bytes where they lie, or null for a run of copies_
    std::size_t copied;  // where the run starts in copies_
    std::size_t size;
  };
  TextStr copies_;
  std::vector<Piece> pieces_;
};

// The input cut into up to parts runs of whole lines (each but the last ends with CR LF) of
// about equal size: the offsets where the runs after the first start.
std::vector<std::size_t> part_starts(std::string_view input, std::size_t parts) {
  std::vector<std::size_t> starts;
  std::size_t begin = 0;
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t target = input.size() / parts * k;
    const std::size_t pair = input.find("\r\n", std::max(begin + 1, target) - 1);
    if (pair == std::string_view::npos || pair + 2 >= input.size()) {
      break;
    }
    begin = pair + 2;
    starts.push_back(begin);
  }
  return starts;
}

// Steps 1 to 3 as rule_steps_over gives them, over runs of the input's lines in threads of
// their own, each run's findings then moved to the input's line numbers.
TextStr run_rule_steps(const PreparedSteps& steps, std::string_view input,
                       const ConversionSettings& settings, FileResult& result, TextSink* out) {
  // Many more runs than threads, taken in order: the first are handed on (and let go of)
  // while the later ones convert, so that only about a run for each thread is held at once.
  const std::size_t parts =
      std::min<std::size_t>(std::size_t{16} * settings.threads,
                            input.size() / std::max<std::size_t>(settings.part_bytes, 1));
  const std::vector<std::size_t> starts =
      settings.threads > 1 && parts > 1 ? part_starts(input, parts) : std::vector<std::size_t>();
  if (starts.empty()) {
    return rule_steps_over(steps, input, settings, result, out);
  }
  struct Part {
    std::string_view input;
    std::size_t first_line = 0;  // the input's lines before this run's
    FileResult found;
    HeldPieces converted;
  };
  std::vector<Part> runs(starts.size() + 1);
  std::size_t lines_before = 0;
  auto kept = result.lines.kept.begin();
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const std::size_t begin = k == 0 ? 0 : starts[k - 1];
    const std::size_t end = k < starts.size() ? starts[k] : input.size();
    Part& run = runs[k];
    run.input = input.substr(begin, end - begin);
    run.first_line = lines_before;
    lines_before += crlf_line_count(run.input);  // each run but the last ends with CR LF
    for (; kept != result.lines.kept.end() && *kept <= lines_before; ++kept) {
      run.found.lines.kept.push_back(*kept - run.first_line);
    }
  }
  // The runs are taken in order by the threads; each is handed on (and let go of) as soon as
  // it and those before it are done, while the later ones are still converted. A thread waits
  // rather than run further ahead of those handed on than a run a thread and two more: what is
  // converted is held until then.
  std::vector<std::promise<void>> done(runs.size());
  std::mutex lock;
  std::condition_variable moved;
  std::size_t next = 0;    // under lock: the next run to take
  std::size_t handed = 0;  // under lock: the runs handed on
  const std::size_t ahead = std::size_t{settings.threads} + 2;
  auto work = [&] {
    for (;;) {
      std::size_t k = 0;
      {
        std::unique_lock<std::mutex> hold(lock);
        moved.wait(hold, [&] { return next >= runs.size() || next < handed + ahead; });
        if (next >= runs.size()) {
          return;
        }
        k = next++;
      }
      Part& run = runs[k];
      if (settings.count_hits) {
        // The hits alone, counted from 0: made here, so that few are held at once.
        run.found.steps.resize(steps.figures.size());
        for (std::size_t s = 0; s < steps.figures.size(); ++s) {
          run.found.steps[s].hits.assign(steps.figures[s].hits.size(), 0);
        }
      }
      run.converted.reserve(run.input.size() + run.input.size() / 8);
      rule_steps_over(steps, run.input, settings, run.found, &run.converted);
      done[k].set_value();
    }
  };
  TextStr converted;
  if (out == nullptr) {
    converted.reserve(input.size() + input.size() / 8);
  }
  StringSink collected(converted);
  // Part 0, this thread, hands the runs on in order; each other part converts runs.
  const std::size_t workers = std::min<std::size_t>(settings.threads, runs.size());
  run_parts(1 + workers, [&](std::size_t part) {
    if (part != 0) {
      work();
      return;
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
      done[k].get_future().wait();
      Part& run = runs[k];
      run.converted.hand_on(out != nullptr ? *out : collected);
      run.converted.release();
      {
        const std::lock_guard<std::mutex> hold(lock);
        handed = k + 1;
      }
      moved.notify_all();
      FileResult& found = run.found;
      for (std::size_t s = 0; s < found.steps.size(); ++s) {
        for (std::size_t e = 0; e < found.steps[s].hits.size(); ++e) {
          result.steps[s].hits[e] += found.steps[s].hits[e];
        }
      }
      for (ReviewWarning& warning : found.rule_warnings) {
        warning.line += run.first_line;
        result.rule_warnings.push_back(std::move(warning));
      }
      for (const std::size_t line : found.lines.commented_out) {
        result.lines.commented_out.push_back(line + run.first_line);
      }
      for (SplitLine split : found.lines.splits) {
        split.line += run.first_line;
        result.lines.splits.push_back(split);
      }
      for (LineChange& change : found.changes) {
        change.line += run.first_line;
        result.changes.push_back(std::move(change));
      }
      found = FileResult();
    }
  });
  return converted;
}

// A sink that copies stable bytes too, for input that is gone once the call returns.
class CopyingSink final : public TextSink {
 public:
  explicit CopyingSink(TextSink& out) : out_(out) {}
  void append(std::string_view bytes) override { out_.append(bytes); }

 private:
  TextSink& out_;
};

// Step 4 over text, whose lines came from the source as lines says, into out.
void run_edit_step(const PreparedSteps& steps, std::string_view text, const EarlierSteps& lines,
                   const ConversionSettings& settings, FileResult& result, TextSink& out) {
  HitCounter counter(result.steps, steps.rule_passes.size());
  EditLineReview review(steps.edit_rules, steps.edit_forms);
  const std::vector<int> step_of_pass = {kEditLineStep.number};
  ChangeRecorder recorder(step_of_pass, lines.splits);
  Observers observers(settings, counter, review, recorder);
  const std::vector<std::size_t> kept = kept_in_text(lines);
  steps.edit->run(text, out, observers.get(), &kept);
  merge_changes(result.changes, std::move(recorder.changes));
  result.edit_warnings = review.finish();
  to_source_lines(result.edit_warnings, lines);
}

}  // namespace

void EditStepStream::add(std::string_view bytes) {
  const std::size_t old_size = pending_.size();
  pending_.append(bytes);
  // Only the new bytes are searched, with the one before them for a CR LF across the seam: a
  // line of any length costs one pass.
  const std::size_t from = old_size > 0 ? old_size - 1 : 0;
  const std::string_view fresh = std::string_view(pending_).substr(from);
  saw_crlf_ = saw_crlf_ || fresh.find("\r\n") != std::string_view::npos;
  saw_lf_ = saw_lf_ || bytes.find('\n') != std::string_view::npos;
  if (!mode_) {
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      return;
    }
    const std::size_t at = old_size + lf;
    mode_ = at > 0 && pending_[at - 1] == '\r' ? LineEnds::crlf : LineEnds::lf;
  }
  const bool crlf = *mode_ == LineEnds::crlf;
  const std::string_view line_end = crlf ? "\r\n" : "\n";
  const std::size_t end = fresh.rfind(line_end);
  if (end != std::string_view::npos) {
    complete_ = from + end + line_end.size();
  }
  // Runs of whole lines of about kRun bytes each: a large piece gives several, so that the
  // threads share it and no run holds much more than kRun.
  std::size_t taken = 0;
  while (complete_ - taken >= kRun) {
    const std::size_t cut = pending_.find(line_end, taken + kRun - line_end.size());
    if (cut == TextStr::npos || cut + line_end.size() > complete_) {
      break;  // the line end at complete_ is always found first; kept from looping regardless
    }
    const std::size_t run_end = cut + line_end.size();
    convert_lines(taken, run_end);
    taken = run_end;
  }
  if (taken > 0) {
    pending_.erase(0, taken);
    complete_ -= taken;
  }
}

bool EditStepStream::finish(const EarlierSteps& earlier, std::vector<ReviewWarning>& warnings) {
  if (!mode_) {
    mode_ = earlier.line_ends;  // no line end yet: the text is one line, or none
  }
  // Kept lines are known only from the record, once the text is converted: rare enough to
  // convert such a text again as a whole.
  if (*mode_ != earlier.line_ends || !earlier.kept.empty()) {
    return false;
  }
  if (!pending_.empty()) {
    bool alone;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      alone = in_flight_.empty();  // out_ and the warnings are this thread's again
    }
    if (alone) {
      // A short text starts no thread, and a long one's last lines wait for no other's.
      convert_here(pending_);
    } else {
      convert_lines(0, pending_.size());
    }
    pending_.clear();
    complete_ = 0;
  }
  close(false);
  to_source_lines(warnings_, earlier);
  warnings = std::move(warnings_);
  return true;
}

namespace {

// Step 4 over complete lines read as mode reads them, into out; its warnings at the lines of
// lines. Gives the number of those lines.
std::size_t convert_edit_lines(const PreparedSteps& steps, LineEnds mode, std::string_view lines,
                               TextSink& out, std::vector<ReviewWarning>& warnings) {
  EditLineReview review(steps.edit_rules, steps.edit_forms);
  std::size_t count = 0;
  if (mode == LineEnds::crlf) {
    CopyingSink sink(out);
    steps.edit->run(lines, sink, &review);
    count = crlf_line_count(lines);
  } else {
    // As convert reads a text that LineEnds::lf wrote: every LF ends a line.
    const TextStr input = lf_lines_to_crlf(lines);
    TextStr converted;
    StringSink sink(converted);
    steps.edit->run(input, sink, &review);
    out.append(crlf_to_mode(std::move(converted), LineEnds::lf));
    count = crlf_line_count(input);
  }
  warnings = review.finish();
  return count;
}

}  // namespace

struct EditStepStream::Run {
  TextStr lines;
  TextStr converted;
  std::vector<ReviewWarning> warnings;
  LineEnds mode = LineEnds::crlf;  // how its lines are read
  std::size_t count = 0;
  bool done = false;  // converted (or, abandoned, passed over)
};

void EditStepStream::expect(std::size_t bytes) {
  if (threads_ <= 1 || bytes < std::size_t{threads_} * kRun) {
    return;
  }
  // As much as a run takes: its lines (a run ends at the first line end past kRun) and their
  // result, and the pieces as they are read.
  constexpr std::size_t kLines = kRun + (std::size_t{4} << 10);
  constexpr std::size_t kConverted = kLines + kLines / 8 + 2;
  const auto written = [](TextStr& text, std::size_t size) {
    text.resize(size);
    text.clear();
  };
  written(pending_, (std::size_t{1} << 20) + kLines);
  for (unsigned k = 0; k < threads_; ++k) {
    auto run = std::make_unique<Run>();
    written(run->lines, kLines);
    written(run->converted, kConverted);
    const std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(run));
  }
}

EditStepStream::EditStepStream(const PreparedSteps& steps, TextSink& out, unsigned threads)
    : steps_(steps), out_(out), threads_(threads) {}

EditStepStream::~EditStepStream() {
  close(true);
}

void EditStepStream::widen(unsigned threads) {
  if (threads_ <= 1 || threads <= threads_) {
    return;  // one thread converts in the caller's: it stays so
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    threads_ = threads;
  }
  room_.notify_one();
}

void EditStepStream::close(bool abandon) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    abandoned_ = abandon;
  }
  waiting_.notify_all();
  done_.notify_one();
  if (writer_.joinable()) {
    writer_.join();
  }
  for (std::thread& worker : workers_) {
    worker.join();
  }
  workers_.clear();
}

void EditStepStream::convert_runs() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    waiting_.wait(lock, [this] { return !to_convert_.empty() || closing_; });
    --idle_;
    if (to_convert_.empty()) {
      return;
    }
    Run& run = *to_convert_.front();
    to_convert_.pop_front();
    const bool abandoned = abandoned_;
    lock.unlock();
    if (!abandoned) {
      // Room for the result at once: a result that grew by doubling would hold twice its
      // size for a while, in each of the runs in flight.
      run.converted.reserve(run.lines.size() + run.lines.size() / 8 + 2);
      StringSink sink(run.converted);
      run.count = convert_edit_lines(steps_, run.mode, run.lines, sink, run.warnings);
    }
    lock.lock();
    run.done = true;
    if (&run == in_flight_.front().get()) {
      done_.notify_one();  // only the oldest is the writer's to wait for
    }
  }
}

void EditStepStream::write_runs() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    done_.wait(lock, [this] {
      return (!in_flight_.empty() && in_flight_.front()->done) || (closing_ && in_flight_.empty());
    });
    if (in_flight_.empty()) {
      return;
    }
    Run& run = *in_flight_.front();  // stays put while later runs are added behind it
    const bool abandoned = abandoned_;
    lock.unlock();
    if (!abandoned) {
      out_.append(run.converted);
      take(std::move(run.warnings), run.count);
    }
    lock.lock();
    spare_.push_back(std::move(in_flight_.front()));
    in_flight_.pop_front();
    room_.notify_one();
  }
}

void EditStepStream::take(std::vector<ReviewWarning> warnings, std::size_t lines) {
  for (ReviewWarning& warning : warnings) {
    warning.line += lines_done_;
    warnings_.push_back(std::move(warning));
  }
  lines_done_ += lines;
}

void EditStepStream::convert_here(std::string_view lines) {
  std::vector<ReviewWarning> warnings;
  const std::size_t count = convert_edit_lines(steps_, *mode_, lines, out_, warnings);
  take(std::move(warnings), count);
}

void EditStepStream::convert_lines(std::size_t begin, std::size_t end) {
  const std::string_view lines = std::string_view(pending_).substr(begin, end - begin);
  if (threads_ <= 1) {
    convert_here(lines);
    return;
  }
  std::unique_ptr<Run> run;
  {
    // The run waits its turn: no more than threads_ runs are in flight, the one being handed
    // on among them. Only this thread adds runs, so the room stays until it is taken.
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return in_flight_.size() < threads_; });
    if (!spare_.empty()) {
      run = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!run) {
    run = std::make_unique<Run>();
  }
  run->lines.assign(lines);
  run->converted.clear();
  run->warnings.clear();
  run->mode = *mode_;
  run->count = 0;
  run->done = false;
  bool wake = false;
  bool start_worker = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    to_convert_.push_back(run.get());
    in_flight_.push_back(std::move(run));
    wake = idle_ > 0;
    start_worker = idle_ < to_convert_.size() && workers_.size() < threads_;
  }
  if (wake) {
    waiting_.notify_one();
  }
  if (start_worker) {
    workers_.emplace_back([this] { convert_runs(); });
  }
  if (!writer_.joinable()) {
    writer_ = std::thread([this] { write_runs(); });
  }
}

FileResult convert(const PreparedSteps& steps, std::string_view source,
                   const ConversionSettings& asked, TextSink& out, const EarlierSteps* earlier) {
  ConversionSettings settings = asked;
  settings.review = settings.review || settings.annotate;  // the notes are the warnings
  TextStr unnoted;
  const bool noted_source = settings.annotate && may_hold_notes(source);
  if (noted_source) {
    unnoted = without_notes(source, settings.mode);
    source = unnoted;
  }
  FileResult result;
  if (settings.count_hits) {
    result.steps = steps.figures;
  }
  // The kept lines come from the source, or from the run that converted it before.
  const bool from_earlier = earlier != nullptr && steps.rules == nullptr;
  if (from_earlier) {
    result.lines.kept = earlier->kept;
  }
  if (!steps.any()) {
    if (!from_earlier) {
      result.lines.kept = kept_lines(settings.mode == LineEnds::crlf
                                         ? source
                                         : std::string_view(lines_to_crlf(source, settings.mode)));
    }
    if (noted_source) {
      out.append(source);
    } else {
      out.append_stable(source);  // without a step, not even the line ends change
    }
    return result;
  }
  TextStr storage;
  const std::string_view input =
      settings.mode == LineEnds::crlf ? source : (storage = lines_to_crlf(source, settings.mode));
  if (!from_earlier) {
    result.lines.kept = kept_lines(input);
  }
  // Streamed into out where nothing is left to change or compare.
  const bool streamed = settings.mode == LineEnds::crlf && !settings.annotate;
  TextStr converted;
  StringSink collected(converted);
  TextSink& into = streamed ? out : collected;
  result.lines.line_ends = settings.mode;
  const EarlierSteps& edited = from_earlier ? *earlier : result.lines;
  if (steps.rules != nullptr) {
    TextStr after_rules =
        run_rule_steps(steps, input, settings, result, steps.edit_line ? nullptr : &into);
    if (steps.edit_line) {
      run_edit_step(steps, after_rules, result.lines, settings, result, into);
    }
  } else {
    run_edit_step(steps, input, edited, settings, result, into);
  }
  if (settings.annotate) {
    converted = with_notes(converted, result.warnings(), edited.splits);
  }
  if (!streamed) {
    out.append(crlf_to_mode(std::move(converted), settings.mode));
  }
  return result;
}

FileResult convert(const PreparedSteps& steps, std::string_view source,
                   const ConversionSettings& settings, TextStr& out, const EarlierSteps* earlier) {
  out.clear();
  out.reserve(source.size() + source.size() / 8 + 2);
  StringSink sink(out);
  return convert(steps, source, settings, sink, earlier);
}
