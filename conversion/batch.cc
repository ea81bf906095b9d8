#include "conversion/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "conversion/conversion.h"
#include "conversion/driver_steps.h"
#include "conversion/interactive.h"
#include "conversion/rule_tests.h"
#include "conversion/steps.h"
#include "report/diff.h"
#include "report/html.h"
#include "report/report.h"
#include "report/sarif.h"
#include "review/edit_line_review.h"
#include "rules/edit_line.h"
#include "toolkit/batch_io.h"
#include "toolkit/disk.h"
#include "toolkit/environment.h"
#include "toolkit/path.h"

namespace {

// True when the extension of name (after its last ".") is one of extensions, which are upper
// case; compared without regard to case.
bool has_extension(const TextStr& name, const std::vector<TextStr>& extensions) {
  const std::size_t dot = name.rfind('.');
  if (dot == TextStr::npos) {
    return false;
  }
  const TextStr extension = upper_ascii(name.substr(dot + 1));
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// An earlier run's output: "-kz" right before the first ".".
bool is_earlier_output(const TextStr& name) {
  const std::size_t dot = name.find('.');
  return dot != TextStr::npos && dot >= 3 && name.compare(dot - 3, 3, "-kz") == 0;
}

TextStr joined(const TextStr& folder, const TextStr& name) {
  return with_separator(folder) + name;
}

// True for the folder a walk leaves out: the rule tests (only a folder of that name is looked
// at, so that the walk costs no more elsewhere).
bool is_skipped(const TextStr& folder, const TextStr& name, const TextStr& skipped) {
  return !skipped.empty() && upper_ascii(name) == kRuleTestsFolderUpper &&
         same_folder(folder, skipped);
}

void walk(const TextStr& folder, const std::vector<TextStr>& extensions, const TextStr& skipped,
          std::vector<TextStr>& files) {
  std::vector<FolderEntry> entries;
  if (!list_folder(folder, entries)) {
    files.push_back(folder);  // its conversion says that it cannot be read
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const FolderEntry& entry : entries) {
    if (entry.type == EntryType::folder && entry.name[0] != '.') {
      const TextStr inner = joined(folder, entry.name);
      if (!is_skipped(inner, entry.name, skipped)) {
        walk(inner, extensions, skipped, files);
      }
    } else if (entry.type == EntryType::file && has_extension(entry.name, extensions) &&
               !is_earlier_output(entry.name)) {
      files.push_back(joined(folder, entry.name));
    }
  }
}

struct Outcome {
  enum class Result { failed, converted, unchanged };
  Result result = Result::failed;
  TextStr block;        // the file's messages
  TextStr diagnostics;  // its warnings
  TextStr diff;
  FileFigures figures;
  HtmlPart part;             // with --html
  TextStr target;            // where the staged result goes
  TextStr temporary;         // the staged result, if any
  TextStr why;               // why it could not be put under its name
  TextStr backup_target;     // in place: where the original goes
  TextStr backup_temporary;  // the staged original, if any: it takes its name first
};

// The source of one file, once the checks have passed; false after saying why not.
bool load_batch_source(const TextStr& path, const TextStr& out, LineEndsAsked asked,
                       const Messages& messages, FileBytes& text, LineEnds& mode) {
  if (is_folder(path)) {
    messages.line(path + " cannot be read");
    return false;
  }
  if (out.empty()) {
    messages.line(path + " invalid pathname");
    return false;
  }
  if (!path_exists(path)) {
    messages.line(path + " not found");
    return false;
  }
  return load_source(path, asked, messages, text, mode);
}

// Before an in-place save, stages the source as it is under its name + suffix, to reach the
// disk with the results and take its name before the source is replaced; unless that file
// exists: a backup is never overwritten, so a second run keeps the first original. False,
// after saying why, when it cannot be staged.
bool stage_original(const TextStr& path, std::string_view source, const TextStr& suffix,
                    const Messages& messages, Outcome& outcome) {
  if (suffix.empty()) {
    return true;
  }
  const TextStr backup = path + suffix;
  if (path_exists(backup) || is_folder(backup)) {
    messages.line(backup + " kept: it exists");
    return true;
  }
  TextStr why;
  if (!stage_save(source, backup, outcome.backup_temporary, &why)) {
    messages.line(backup + " cannot be written");
    messages.reason(backup, why);
    return false;
  }
  outcome.backup_target = backup;
  return true;
}

// Puts the result where the settings say: a diff, nothing (in place and unchanged), or a
// staged save.
void place_result(const TextStr& path, const TextStr& out, std::string_view source,
                  const TextStr& result, const BatchSettings& settings, const Messages& messages,
                  Outcome& outcome) {
  const bool unchanged = result == source;
  if (settings.diff) {
    outcome.diff = unified_diff(source, result, path, out);
    outcome.figures.status = FileStatus::preview;
  } else if (settings.in_place && unchanged) {
    messages.line(path + " unchanged");  // not written: its time stamp stays
    outcome.figures.status = FileStatus::saved;
  } else if (settings.in_place &&
             !stage_original(path, source, settings.backup, messages, outcome)) {
    messages.line(out + " not saved");
    outcome.figures.status = FileStatus::not_saved;
    return;
  } else {
    TextStr temporary;
    TextStr why;
    if (!stage_save(result, out, temporary, &why)) {
      if (!outcome.backup_temporary.empty()) {
        remove_file(outcome.backup_temporary);  // no original to keep: the source stays
        outcome.backup_temporary.clear();
      }
      messages.line(out + " not saved");
      messages.reason(out, why);
      outcome.figures.status = FileStatus::not_saved;
      return;
    }
    outcome.temporary = std::move(temporary);
    outcome.target = out;
  }
  outcome.result = unchanged ? Outcome::Result::unchanged : Outcome::Result::converted;
}

// The questions of an interactive run, over its files.
struct Asker {
  KeyReader keys;
  ChangeCounts counts;
  ReviewEnd end = ReviewEnd::finished;
};

// Whether the entries' hits are counted: for --stats, --report and --html.
bool counts_hits(const BatchSettings& settings) {
  return settings.stats || settings.report != nullptr || settings.html != nullptr;
}

// Converts file number index, asking about its changes when asker is given; its lines are counted
// only when count_lines_too is set (for the report and the progress line), since that is a scan of
// the whole file of its own.
void convert_file(const PreparedSteps& steps, std::size_t index, const TextStr& path,
                  const BatchSettings& settings, bool count_lines_too, Outcome& outcome,
                  Asker* asker = nullptr) {
  const Messages messages{false, &outcome.block, &outcome.diagnostics};
  const TextStr out = settings.in_place ? path : output_path_for(path);
  ConversionSettings conversion;
  conversion.count_hits = counts_hits(settings);
  conversion.record_lines = settings.html != nullptr || asker != nullptr;
  conversion.annotate = settings.annotate;
  // Warnings that are neither printed nor reported are not looked for.
  conversion.review = conversion.count_hits || settings.sarif != nullptr || !settings.quiet ||
                      settings.fail_on_warning;
  outcome.figures = {path, out, FileStatus::failed, 0, {}, {}};
  FileBytes text;
  if (!load_batch_source(path, out, settings.line_ends, messages, text, conversion.mode)) {
    outcome.figures.steps = conversion.count_hits ? steps.figures : std::vector<StepFigures>();
    return;
  }
  if (count_lines_too) {
    outcome.figures.lines = count_lines(text.view(), conversion.mode);
  }
  TextStr result;
  const FileResult converted = convert(steps, text.view(), conversion, result);
  outcome.figures.steps = converted.steps;
  outcome.figures.warnings = converted.warnings();
  outcome.figures.kept = converted.lines.kept.size();
  if (!settings.quiet) {
    // Two blocks, as kelpin and tansel print them in a run of one file.
    outcome.diagnostics += review_text(path, converted.rule_warnings, "steps 1-3");
    outcome.diagnostics += review_text(path, converted.edit_warnings, "step 4");
  }
  if (settings.html != nullptr) {
    outcome.part = html_part(index, text.view(), result, conversion.mode, converted.lines.splits,
                             converted.changes, outcome.figures.warnings);
  }
  if (asker != nullptr && !converted.changes.empty()) {
    error_write(outcome.diagnostics);  // before the questions, not after them
    outcome.diagnostics.clear();
    std::vector<Decided> decided;
    asker->end =
        ask_changes(asker->keys, path, text.view(), result, conversion.mode, converted.lines.splits,
                    converted.changes, outcome.figures.warnings, decided, asker->counts);
    if (asker->end == ReviewEnd::interrupted) {
      return;  // nothing of it is saved
    }
    result = decided_text(text.view(), result, conversion.mode, converted.lines.splits, decided);
  }
  place_result(path, out, text.view(), result, settings, messages, outcome);
}

// "123/2000 files, 45,000 lines/s", drawn over itself on a terminal.
class Progress {
 public:
  explicit Progress(std::size_t total)
      : total_(total), shown_(error_is_terminal()), start_(std::chrono::steady_clock::now()) {}

  void draw(std::size_t done, std::size_t lines) const {
    if (!shown_) {
      return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char text[96];
    std::snprintf(text, sizeof text, "\r%zu/%zu files, %.0f lines/s ", done, total_,
                  seconds > 0 ? static_cast<double>(lines) / seconds : 0.0);
    error_write(text);
  }

  bool shown() const { return shown_; }

  void clear() const {
    if (shown_) {
      error_write("\r\033[K");
    }
  }

 private:
  std::size_t total_;
  bool shown_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

std::vector<TextStr> batch_files(const std::vector<TextStr>& paths,
                                 const std::vector<TextStr>& extensions, const TextStr& skipped) {
  std::vector<TextStr> upper_extensions;
  for (const TextStr& extension : extensions) {
    upper_extensions.push_back(upper_ascii(extension));
  }
  std::vector<TextStr> found;
  for (const TextStr& path : paths) {
    if (is_folder(path)) {
      if (skipped.empty() || !same_folder(path, skipped)) {
        walk(path, upper_extensions, skipped, found);
      }
    } else {
      found.push_back(path);
    }
  }
  std::vector<TextStr> files;
  std::unordered_set<TextStr> seen;
  for (TextStr& file : found) {
    if (seen.insert(file).second) {
      files.push_back(std::move(file));
    }
  }
  return files;
}

namespace {

// Converts the files, jobs at a time, drawing the progress line; gives how many were started
// (all, unless an interrupt came first). Each file's outcome is its own.
std::size_t convert_files(const PreparedSteps& prepared, const std::vector<TextStr>& files,
                          const BatchSettings& settings, unsigned jobs,
                          std::vector<Outcome>& outcomes, Asker* asker) {
  if (asker != nullptr) {
    // One file at a time, on this thread, without a progress line between the questions.
    for (std::size_t i = 0; i < files.size(); ++i) {
      convert_file(prepared, i, files[i], settings, settings.report != nullptr, outcomes[i], asker);
      if (asker->end == ReviewEnd::interrupted) {
        return i;
      }
      if (asker->end == ReviewEnd::stopped) {
        return i + 1;
      }
    }
    return files.size();
  }
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<std::size_t> lines{0};
  const Progress progress(files.size());
  const bool count_lines_too = settings.report != nullptr || progress.shown();
  unsigned running = jobs;  // workers not yet finished, under the lock
  std::mutex lock;
  std::condition_variable finished;
  auto work = [&] {
    for (;;) {
      if (interrupt_requested()) {
        break;  // no file is started after an interrupt
      }
      const std::size_t i = next++;
      if (i >= files.size()) {
        break;
      }
      convert_file(prepared, i, files[i], settings, count_lines_too, outcomes[i]);
      lines += outcomes[i].figures.lines;
      ++done;
    }
    {
      const std::lock_guard<std::mutex> hold(lock);
      --running;
    }
    finished.notify_all();
  };
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j) {
    workers.emplace_back(work);
  }
  {
    std::unique_lock<std::mutex> hold(lock);
    while (running > 0) {
      progress.draw(done, lines);
      finished.wait_for(hold, std::chrono::milliseconds(100), [&] { return running == 0; });
    }
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  progress.clear();
  return std::min(next.load(), files.size());
}

// Puts the staged results of the first count outcomes under their names: every one is
// complete on the disk before any takes its final name. Gives, by outcome, whether it did.
std::vector<char> commit_results(std::vector<Outcome>& outcomes, std::size_t count, unsigned jobs) {
  std::vector<TextStr> staged;
  for (std::size_t i = 0; i < count; ++i) {
    for (const TextStr* temporary : {&outcomes[i].backup_temporary, &outcomes[i].temporary}) {
      if (!temporary->empty()) {
        staged.push_back(*temporary);
      }
    }
  }
  TextStr why_not_flushed;
  const bool flushed = flush_staged(staged, &why_not_flushed);
  // The renames, like the conversions, in parallel: their order does not matter once every
  // file is on the disk, but a file's original takes its name before its result.
  std::vector<char> committed(count, 0);
  std::atomic<std::size_t> next{0};
  auto commit = [&] {
    for (std::size_t i; (i = next++) < count;) {
      Outcome& outcome = outcomes[i];
      if (outcome.temporary.empty()) {
        continue;
      }
      const bool original_kept =
          outcome.backup_temporary.empty() ||
          (flushed && commit_staged(outcome.backup_temporary, outcome.backup_target, &outcome.why));
      committed[i] = flushed && original_kept &&
                     commit_staged(outcome.temporary, outcome.target, &outcome.why);
      if (!flushed || !original_kept) {
        remove_file(outcome.temporary);
      }
      if (!flushed) {
        if (!outcome.backup_temporary.empty()) {
          remove_file(outcome.backup_temporary);
        }
        outcome.why = why_not_flushed;
      }
    }
  };
  std::vector<std::thread> committers;
  for (unsigned j = 1; j < jobs; ++j) {
    committers.emplace_back(commit);
  }
  commit();
  for (std::thread& committer : committers) {
    committer.join();
  }
  return committed;
}

struct Tally {
  std::size_t converted = 0;
  std::size_t failed = 0;
  std::size_t unchanged = 0;
};

// Prints each file's block in order, with its warnings and diff, and counts the outcomes.
Tally print_outcomes(std::vector<Outcome>& outcomes, std::size_t count,
                     const std::vector<char>& committed, const Messages& messages) {
  Tally tally;
  for (std::size_t i = 0; i < count; ++i) {
    Outcome& outcome = outcomes[i];
    if (!outcome.temporary.empty()) {
      const Messages file{false, &outcome.block, &outcome.diagnostics};
      if (committed[i]) {
        file.line(outcome.target + " saved");
        outcome.figures.status = FileStatus::saved;
      } else {
        file.line(outcome.target + " not saved");
        file.reason(outcome.target, outcome.why);
        outcome.figures.status = FileStatus::not_saved;
        outcome.result = Outcome::Result::failed;
      }
    }
    error_write(outcome.diagnostics);
    messages.write(outcome.block);
    console_write(outcome.diff);
    tally.converted += outcome.result != Outcome::Result::failed ? 1 : 0;
    tally.failed += outcome.result == Outcome::Result::failed ? 1 : 0;
    tally.unchanged += outcome.result == Outcome::Result::unchanged ? 1 : 0;
  }
  return tally;
}

// --stats, --report and --html over every file; false when a report cannot be written.
bool report_figures(const PreparedSteps& prepared, std::vector<Outcome>& outcomes,
                    std::size_t count, const BatchSettings& settings, const Messages& messages) {
  std::vector<FileFigures> figures;
  std::vector<StepFigures> totals = prepared.figures;
  std::vector<ReviewWarning> warnings;
  std::vector<HtmlPart> parts;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    add_hits(totals, outcomes[i].figures.steps);
    kept += outcomes[i].figures.kept;
    if (settings.stats) {
      warnings.insert(warnings.end(), outcomes[i].figures.warnings.begin(),
                      outcomes[i].figures.warnings.end());
    }
    figures.push_back(std::move(outcomes[i].figures));
    parts.push_back(std::move(outcomes[i].part));
  }
  if (settings.stats) {
    messages.write(stats_text(totals) + warnings_summary(warnings) + kept_summary(kept) +
                   (settings.annotate ? notes_list(figures) : TextStr()));
  }
  const bool reported =
      settings.report == nullptr || write_report(*settings.report, report_json("tansel", figures));
  const bool paged = settings.html == nullptr ||
                     write_report(*settings.html, html_page("tansel", totals, figures, parts));
  const bool logged = settings.sarif == nullptr ||
                      write_report(*settings.sarif, sarif_log("tansel", settings.version, figures));
  return reported && paged && logged;
}

}  // namespace

int run_batch(const TextStr& rule_folder, const TextStr& edit_line_folder,
              const std::vector<TextStr>& paths, const BatchSettings& settings) {
  const Messages messages{settings.diff ||
                          (settings.report != nullptr && *settings.report == "-") ||
                          (settings.html != nullptr && *settings.html == "-") ||
                          (settings.sarif != nullptr && *settings.sarif == "-")};
  watch_interrupts();
  const std::vector<TextStr> files =
      batch_files(paths, settings.extensions, rule_tests_folder(rule_folder));
  if (files.empty()) {
    error_line("tansel: no file to convert");
    return 1;
  }
  PreparedSteps prepared;
  prepared.keep_figures = counts_hits(settings);
  if (!load_rule_steps(rule_folder, "rq", settings.line_ends, messages, prepared) ||
      !load_edit_line_step(edit_line_folder, settings.line_ends, messages, prepared)) {
    return 1;
  }
  prepared.prepare();
  std::vector<Outcome> outcomes(files.size());
  const unsigned jobs = static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>(settings.jobs, files.size())));
  std::unique_ptr<Asker> asker(settings.interactive ? new Asker : nullptr);
  const std::size_t processed =
      convert_files(prepared, files, settings, jobs, outcomes, asker.get());
  const bool stopped = asker != nullptr && asker->end == ReviewEnd::stopped;
  const ChangeCounts counts = asker != nullptr ? asker->counts : ChangeCounts();
  asker.reset();  // the terminal as it was, before the summary
  const std::vector<char> committed = commit_results(outcomes, processed, jobs);
  const Tally tally = print_outcomes(outcomes, processed, committed, messages);
  const bool warned = std::any_of(outcomes.begin(), outcomes.begin() + processed,
                                  [](const Outcome& o) { return !o.figures.warnings.empty(); });
  const bool reported = report_figures(prepared, outcomes, processed, settings, messages);
  TextStr summary =
      std::to_string(tally.converted) + " converted, " + std::to_string(tally.failed) + " failed";
  if (tally.unchanged > 0) {
    summary += ", " + std::to_string(tally.unchanged) + " unchanged";
  }
  if (settings.interactive) {
    messages.line(counts_text(counts));
  }
  if (processed < files.size()) {
    messages.line((stopped ? "stopped: " : "interrupted: ") +
                  std::to_string(files.size() - processed) + " files not converted");
  }
  messages.line(summary);
  if ((processed < files.size() && !stopped) || interrupt_requested()) {
    return 130;
  }
  return tally.failed > 0 || !reported || (settings.fail_on_warning && warned) ? 1 : 0;
}
