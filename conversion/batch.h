#ifndef KELPIN_CONVERSION_BATCH_H_
#define KELPIN_CONVERSION_BATCH_H_

// tansel over many files and folders: each file converted as a run of its own converts it
// (kelpin's three steps with kelpin's databases, then step 4 with tansel's), all in this
// process, in parallel, with the databases prepared once.

#include <vector>

#include "toolkit/line_ends.h"
#include "toolkit/text.h"

struct BatchSettings {
  LineEndsAsked line_ends;          // unset: as each file's own line ends tell
  bool diff = false;                // print diffs, save nothing
  bool stats = false;               // the entries' hits, summed over the files
  bool in_place = false;            // results over their sources, no -kz files
  TextStr backup = ".bak";          // in place: each changed source is kept as its name + this
                                    // (never over an existing file); empty: none is kept
  bool quiet = false;               // review warnings kept for the report, not printed
  bool fail_on_warning = false;     // exit 1 when any file was given a review warning
  bool annotate = false;            // a note at each warned line of each result
  const TextStr* report = nullptr;  // where the JSON report goes, if anywhere
  const TextStr* html = nullptr;    // where the HTML page goes, if anywhere
  const TextStr* sarif = nullptr;   // where the SARIF log goes, if anywhere
  const char* version = "";         // tansel's, as --version prints it, for the SARIF log
  bool interactive = false;         // ask about each change on the terminal, one file at a time
  unsigned jobs = 1;                // files converted at once
  std::vector<TextStr> extensions;  // of the files taken from folders, without the "."
};

// The files to convert, in order: a file named is always taken; a folder is walked
// recursively in sorted order, without following links to folders or entering folders whose
// names start with ".", taking the files with one of the extensions (compared without regard
// to case) unless their name has "-kz" right before its first ".". The folder skipped (when not
// empty) is never walked, wherever it is met, also when named. Each named path that is
// neither a file nor a folder is kept as it is, for its conversion to report.
std::vector<TextStr> batch_files(const std::vector<TextStr>& paths,
                                 const std::vector<TextStr>& extensions, const TextStr& skipped);

// Converts the files, with steps 1 to 3 from the databases in rule_folder and step 4 from
// edit_line_folder. Each file's messages form
// one block, printed whole and in order; then "N converted, N failed" (", N unchanged" when
// some results equal their sources). Returns 0 when none failed, 1 otherwise, 130 after an
// interrupt (the files started are finished, no temporary file is left); with
// fail_on_warning, also 1 when a file was given a review warning. With interactive,
// the files are converted one at a time and the changes asked about; "q" stops the run after
// saving the file, Ctrl-C drops the file being asked about.
int run_batch(const TextStr& rule_folder, const TextStr& edit_line_folder,
              const std::vector<TextStr>& paths, const BatchSettings& settings);

#endif  // KELPIN_CONVERSION_BATCH_H_
