#ifndef KELPIN_REPORT_HTML_H_
#define KELPIN_REPORT_HTML_H_

// --html: one self-contained page of a run, for a person reviewing it in a browser. It holds
// no script and loads nothing: a summary, then each file's changed lines side by side with a
// little context, as a diff shows them, and each warning at its line.

#include <array>
#include <string_view>
#include <vector>

#include "report/report.h"
#include "rules/passes.h"
#include "toolkit/line_ends.h"
#include "toolkit/text.h"

// The lines around each changed or warned line that a file's part shows.
inline constexpr std::size_t kHtmlContext = 2;

// Bytes as HTML text: & < > " escaped, 0xA0-0xFF as the code point of the same value, and
// each control byte (0x00-0x1F, 0x7F, 0x80-0x9F) as a marked "\xNN", so nothing is hidden.
TextStr html_text(std::string_view bytes);

// What the page says of one file besides its figures. Made where the file is converted, so
// that neither its source nor its result need be kept for the page.
struct HtmlPart {
  bool unchanged = false;                   // the result is the source, byte for byte
  std::array<std::size_t, 4> changed = {};  // by step (index 0: step 1): the lines it changed
  TextStr body;                             // the rows of its table; empty: nothing to show
};

// The part of file number index (which names its anchors) of a run: its changed lines and
// the lines holding a warning, each with kHtmlContext lines around, source and result side by
// side. splits are the source lines that a step split, in order; changes and warnings are in
// line order.
HtmlPart html_part(std::size_t index, std::string_view source, std::string_view result,
                   LineEnds mode, const std::vector<SplitLine>& splits,
                   const std::vector<LineChange>& changes,
                   const std::vector<ReviewWarning>& warnings);

// The whole page: the summary of the files (figures[i] with parts[i]) and the steps' totals
// (for the entries that never matched), then each file's part.
TextStr html_page(std::string_view program, const std::vector<StepFigures>& totals,
                  const std::vector<FileFigures>& figures, const std::vector<HtmlPart>& parts);

#endif  // KELPIN_REPORT_HTML_H_
