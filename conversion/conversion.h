#ifndef KELPIN_CONVERSION_CONVERSION_H_
#define KELPIN_CONVERSION_CONVERSION_H_

// The conversion of one file, which every way of running uses: kelpin's run, tansel's run
// (steps 1 to 3 in its kelpin child, step 4 in tansel) and the batch. The front ends only
// print and save what it gives.

#include <memory>
#include <string_view>
#include <vector>

#include "report/report.h"
#include "review/review.h"
#include "rules/edit_line.h"
#include "rules/passes.h"
#include "toolkit/line_ends.h"
#include "toolkit/text.h"

// The steps of a run, loaded and prepared once for any number of files. Use it in place once
// prepared: the prepared passes and the reviews refer to its rules.
struct PreparedSteps {
  std::vector<StepFigures> figures;   // each step that runs, in step order, hits at 0
  std::vector<RulePass> rule_passes;  // steps 1 to 3 that run
  std::vector<Rule> edit_rules;       // step 4's, when it runs
  Forms edit_forms;                   // step 4's forms
  bool edit_line = false;             // step 4 runs
  std::unique_ptr<RulePasses> rules;  // by prepare, when rule_passes is not empty
  std::unique_ptr<EditLineRules> edit;

  // Adds a step of the kind, with its database's rules and forms, to those that run (in step
  // order); its figures are the caller's.
  void add(RuleKind kind, Database database);
  // Builds the passes' matchers; call once every step is loaded.
  void prepare();
  bool any() const { return !rule_passes.empty() || edit_line; }
};

// What the steps that ran before this conversion (in kelpin, for tansel's step 4) did to the
// source's lines.
struct EarlierSteps {
  std::vector<std::size_t> commented_out;  // source lines that step 1 commented out, in order
  std::vector<SplitLine> splits;           // source lines that a step split, in order
  LineEnds line_ends = LineEnds::crlf;     // how the source's lines were read, and written
  std::vector<std::size_t> kept;  // source lines that its markers keep as written, in order
};

struct ConversionSettings {
  LineEnds mode = LineEnds::crlf;
  bool count_hits = false;    // fill FileResult::steps
  bool review = false;        // look for review warnings
  bool record_lines = false;  // fill FileResult::changes
  bool annotate = false;      // the source's old notes taken away, a note at each warned line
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

#endif  // KELPIN_CONVERSION_CONVERSION_H_
