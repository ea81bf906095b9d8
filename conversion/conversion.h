#ifndef KELPIN_CONVERSION_CONVERSION_H_
#define KELPIN_CONVERSION_CONVERSION_H_

// The conversion of one file, which every way of running uses: kelpin's run, tansel's run
// (steps 1 to 3 in its kelpin child, step 4 in tansel) and the batch. The front ends only
// print and save what it gives.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "report/report.h"
#include "review/review.h"
#include "rules/edit_line.h"
#include "rules/passes.h"
#include "toolkit/line_ends.h"
#include "toolkit/text.h"

// The steps of a run, loaded and prepared once for any number of files. Use it in place once
// prepared: the prepared passes and the reviews refer to its rules. It holds the bytes of its
// databases, which the rules and figures view.
struct PreparedSteps {
  std::vector<StepFigures> figures;   // each step that runs, in step order, hits at 0
  bool keep_figures = true;           // figures are filled as steps are loaded: for hit counts
  bool one_thread = false;            // large databases are read and prepared in this thread alone
  std::vector<RulePass> rule_passes;  // steps 1 to 3 that run
  std::vector<Rule> edit_rules;       // step 4's, when it runs: views into edit_text
  Forms edit_forms;                   // step 4's forms
  SharedText edit_text;               // step 4's database's bytes
  bool edit_line = false;             // step 4 runs
  std::unique_ptr<RulePasses> rules;  // by prepare, when rule_passes is not empty
  std::unique_ptr<EditLineRules> edit;

  // Adds a step of the kind, with its database's rules and forms, to those that run (in step
  // order); its figures are the caller's (see step_figures).
  void add(RuleKind kind, Database database);
  // Builds the passes' matchers; call once every step is loaded. text_bytes, when known, is
  // how much text they will convert in all: a small text is served by a smaller matcher.
  void prepare(std::optional<std::size_t> text_bytes = std::nullopt);
  bool any() const { return !rule_passes.empty() || edit_line; }
};

// The figures of a step whose database, at the path db, was read as database, hits at 0.
StepFigures step_figures(const StepInfo& step, const TextStr& db, const Database& database);

// What the steps that ran before this conversion (in kelpin, for tansel's step 4) did to the
// source's lines.
struct EarlierSteps {
  std::vector<std::size_t> commented_out;  // source lines that step 1 commented out, in order
  std::vector<SplitLine> splits;           // source lines that a step split, in order
  LineEnds line_ends = LineEnds::crlf;     // how the source's lines were read, and written
  std::vector<std::size_t> kept;  // source lines that its markers keep as written, in order
};

// The threads that share a large file's lines unless asked otherwise: the cores, at most 8.
// (Measured on 15 cores: more than 8 contend for the memory and slow a 26 MB file by a fifth.)
unsigned file_threads();

struct ConversionSettings {
  LineEnds mode = LineEnds::crlf;
  bool count_hits = false;    // fill FileResult::steps
  bool review = false;        // look for review warnings
  bool record_lines = false;  // fill FileResult::changes
  bool annotate = false;      // the source's old notes taken away, a note at each warned line
  // Steps 1 to 3 over a large source may run in up to this many threads, over runs of whole
  // lines of at least part_bytes; the result is the same as in one.
  unsigned threads = 1;
  std::size_t part_bytes = std::size_t{1} << 18;
};

struct FileResult {
  std::vector<StepFigures> steps;            // with count_hits: the figures with this file's hits
  std::vector<ReviewWarning> rule_warnings;  // with review: steps 1 to 3, by source line
  std::vector<ReviewWarning> edit_warnings;  // with review: step 4, by source line
  EarlierSteps lines;  // what steps 1 to 3 did to the lines (with review), and the kept lines
  std::vector<LineChange> changes;  // with record_lines: the changed lines, in order

  // Every warning, by source line (steps 1 to 3 first on a line).
  std::vector<ReviewWarning> warnings() const;
};

// Converts the source (its bytes as read, lines as settings.mode reads them) under the steps,
// putting the result into out. Without any step the result is the source itself: not even
// the line ends change. earlier, when given, says what steps that ran elsewhere did to the
// lines before source was written: the warnings are then given at the lines of their source,
// and its kept lines are the ones step 4 leaves. Otherwise the markers in the source's comments
// (see markers.h) say which lines every step leaves as written.
FileResult convert(const PreparedSteps& steps, std::string_view source,
                   const ConversionSettings& settings, TextSink& out,
                   const EarlierSteps* earlier = nullptr);

// The same, with the result as a text.
FileResult convert(const PreparedSteps& steps, std::string_view source,
                   const ConversionSettings& settings, TextStr& out,
                   const EarlierSteps* earlier = nullptr);

// Step 4 over a text that arrives in pieces: kelpin's result while kelpin writes it, in
// tansel's default run, converted and written to out line by line as it comes, never held
// whole. How kelpin wrote the lines (EarlierSteps::line_ends) is known only once it is done,
// so the first line end tells it: CR LF reads the text by CR LF, a bare LF by LF. The bytes
// written and the warnings are convert's for the whole text, with the review only (no hits,
// no changes), under that reading; finish tells when the reading was another one.
class EditStepStream {
 public:
  // steps: with step 4 prepared; they and out must outlive the stream. Up to threads runs of
  // lines are in flight at once, converted by as many threads of the stream's own, started as
  // runs come and kept until the stream closes; their results go to out in order, from
  // another thread of its own while add goes on (with more than one thread), so that out is
  // not the caller's to touch until finish has returned.
  EditStepStream(const PreparedSteps& steps, TextSink& out, unsigned threads = 1);
  ~EditStepStream();
  EditStepStream(const EditStepStream&) = delete;
  EditStepStream& operator=(const EditStepStream&) = delete;

  // Makes the buffers of the runs for a text of about bytes bytes now, before the text comes,
  // while the caller would wait for it: memory written for the first time costs much on some
  // machines (a virtual machine's host may have to back it again). Nothing for a short text.
  void expect(std::size_t bytes);

  // The next bytes of the text.
  void add(std::string_view bytes);

  // From now on up to threads runs at once (more than one, and no fewer than before): for the
  // rest of a text once its writer no longer needs the processor's cores.
  void widen(unsigned threads);

  // How the text's own line ends read it (see line_ends_of), for a run without a record.
  LineEnds own_line_ends() const { return saw_lf_ && !saw_crlf_ ? LineEnds::lf : LineEnds::crlf; }

  // Converts the rest. False, when earlier reads the lines otherwise than they were read or
  // keeps lines as written, and the caller converts the whole text again; else the warnings
  // at the source's lines, as earlier says.
  bool finish(const EarlierSteps& earlier, std::vector<ReviewWarning>& warnings);

 private:
  // Lines are converted in runs of about this many bytes, each with a review of its own.
  static constexpr std::size_t kRun = std::size_t{1} << 18;
  // Converts the complete lines pending_[begin, end); the caller drops them from pending_.
  void convert_lines(std::size_t begin, std::size_t end);
  // Converts the lines in this thread, their result straight to out_: only while no run is in
  // flight.
  void convert_here(std::string_view lines);
  // A run of lines, converted by one of the workers; its buffers are kept for later runs.
  struct Run;
  // A worker's loop: converts the runs waiting, oldest first, until the stream closes.
  void convert_runs();
  // The writer's loop: hands on the result of each run in flight, oldest first, until the
  // stream closes and none is left.
  void write_runs();
  // Closes the stream: the writer ends once every run is handed on (or, abandoned, dropped).
  void close(bool abandon);
  // Takes the warnings of the next run of lines, at their lines in the text.
  void take(std::vector<ReviewWarning> warnings, std::size_t lines);

  const PreparedSteps& steps_;
  TextSink& out_;
  unsigned threads_;
  // Guards the runs' queues and states, the idle workers' count, closing_, abandoned_ and a
  // widening of threads_. Each condition has its own waiters: a change wakes only them.
  std::mutex mutex_;
  std::condition_variable room_;                // add: a run fewer in flight
  std::condition_variable waiting_;             // the workers: a run to convert, or closing
  std::condition_variable done_;                // the writer: a run converted, or closing
  std::deque<std::unique_ptr<Run>> in_flight_;  // oldest first; the oldest is the writer's
  std::deque<Run*> to_convert_;                 // in flight, not taken by a worker yet
  std::vector<std::unique_ptr<Run>> spare_;     // handed on, their buffers kept
  std::vector<std::thread> workers_;            // started as runs come, up to threads_
  unsigned idle_ = 0;                           // workers waiting for a run
  bool closing_ = false;
  bool abandoned_ = false;
  std::thread writer_;                   // started with the first run in flight
  TextStr pending_;                      // bytes not converted yet
  std::size_t complete_ = 0;             // pending_'s complete lines end here
  std::optional<LineEnds> mode_;         // once a line end has told it
  bool saw_lf_ = false;                  // an LF in the text so far
  bool saw_crlf_ = false;                // a CR LF pair in it
  std::size_t lines_done_ = 0;           // lines converted, as step 4 reads them
  std::vector<ReviewWarning> warnings_;  // by line of the text
};

// The source lines of the lines of a text that steps made from the source, splitting some of
// its lines; asked in ascending order, each call costs only the splits since the one before.
class SourceLines {
 public:
  explicit SourceLines(const std::vector<SplitLine>& splits) : splits_(splits) {}

  // The source line (from 1) of the text's line text_line (from 1).
  std::size_t of(std::size_t text_line);

 private:
  const std::vector<SplitLine>& splits_;
  std::size_t next_ = 0;   // the first split not yet passed
  std::size_t extra_ = 0;  // the lines that the passed splits added
};

// The other way: the lines of the text that source lines became; asked in ascending order,
// each call costs only the splits since the one before.
class TextLines {
 public:
  explicit TextLines(const std::vector<SplitLine>& splits) : splits_(splits) {}

  // The last line (from 1) of the text that source line source_line (from 1) became.
  std::size_t last_of(std::size_t source_line);

 private:
  const std::vector<SplitLine>& splits_;
  std::size_t next_ = 0;   // the first split not yet passed
  std::size_t extra_ = 0;  // the lines that the passed splits added
};

#endif  // KELPIN_CONVERSION_CONVERSION_H_
