#ifndef KELPIN_REPORT_REPORT_H_
#define KELPIN_REPORT_REPORT_H_

// What a run did, entry by entry, for --stats (a table) and --report (JSON).

#include <string_view>
#include <vector>

#include "review/review.h"
#include "rules/observer.h"
#include "toolkit/text.h"

// A step's figures. Copies share the database's bytes, so the entries of any copy stay valid
// while it lives.
struct StepFigures {
  int step;                               // 1 to 4
  TextStr title;                          // "STEP 1: REM LINE"
  TextStr database;                       // its path
  std::vector<std::string_view> entries;  // as written, views into text (or literals)
  std::vector<std::size_t> hits;          // by entry: the lines in which it was found and applied
  TextStr forms = {};                     // the database's forms as its "#forms:" line names them
  std::size_t first_line = 1;             // the database line of entries[0]
  SharedText text = {};                   // the database's bytes
};

// What became of a file's result.
enum class FileStatus {
  failed,     // the source or a database could not be read
  saved,      // saved under its output name (or, in place, left as it was: the same)
  not_saved,  // the save failed
  preview,    // --diff: nothing is saved
};

// The status as the report writes it: "failed", "saved", "not saved", "preview".
const char* file_status_name(FileStatus status);

struct FileFigures {
  TextStr source;
  TextStr output;
  FileStatus status = FileStatus::failed;
  std::size_t lines = 0;
  std::vector<StepFigures> steps;
  std::vector<ReviewWarning> warnings;
  std::size_t kept = 0;  // the lines its markers kept as written
};

// What one step made of a line.
struct StepChange {
  int step;
  TextStr after;  // the line as the step left it (with a CR LF inside, when it split it)
};

// A source line that a step changed.
struct LineChange {
  std::size_t line;               // its number in the source, from 1
  TextStr before;                 // as the first step that changed it found it
  std::vector<StepChange> steps;  // each step that changed it, in step order
};

// Counts, for each entry of the passes of one run, the lines in which it was applied. The
// passes of the run are steps[first], steps[first + 1], ...
class HitCounter : public PassObserver {
 public:
  HitCounter(std::vector<StepFigures>& steps, std::size_t first);
  void applied(const Application& application) override;

 private:
  std::vector<StepFigures>& steps_;
  std::size_t first_;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // By pass and entry: where the line counted last starts, or kNone.
  std::vector<std::vector<std::size_t>> last_line_;
};

// The --stats table: for each step its title and database, then each entry in file order
// with the number of lines it was applied in, or "never found".
TextStr stats_text(const std::vector<StepFigures>& steps);

// For --stats: "review warnings: 2 multi-statement, 1 unconverted" and a line end, kinds in their
// order; empty when there are none.
TextStr warnings_summary(const std::vector<ReviewWarning>& warnings);

// For --stats: "lines kept as written: N" (the lines that markers kept) and a line end; empty
// for none.
TextStr kept_summary(std::size_t kept);

// For --stats with --annotate: "notes added: N", then each file's notes in order, one a line
// as "PATH:LINE: KIND: TEXT" (LINE the source line); empty when there are none.
TextStr notes_list(const std::vector<FileFigures>& files);

// Adds each entry's hits of more into into (the same steps, databases and entries).
void add_hits(std::vector<StepFigures>& into, const std::vector<StepFigures>& more);

// The JSON report of a run over files. Each byte of a text maps to the code point of the same
// value, so any database round-trips.
TextStr report_json(std::string_view program, const std::vector<FileFigures>& files);

// A JSON string of the bytes: each byte as the code point of the same value.
TextStr json_string(std::string_view bytes);

#endif  // KELPIN_REPORT_REPORT_H_
