#ifndef KELPIN_CONVERSION_NOTES_H_
#define KELPIN_CONVERSION_NOTES_H_

// The notes that --annotate leaves in a result: each line that got a review warning ends with
// "' kelpin: KIND: TEXT" for each, in warning order, after any comment the line holds. A line
// that ends inside a string literal gets a closing '"' right before its first note
// ('"' kelpin: ...'), so that the note is a comment; elsewhere a blank comes before it. A
// note is read back as one where it lies in the line's comment and names a kind of
// kWarningKinds: from the first such note on, the rest of the line is notes.

#include <string_view>
#include <vector>

#include "review/review.h"
#include "rules/passes.h"
#include "toolkit/line_ends.h"
#include "toolkit/text.h"

// "' kelpin: KIND: TEXT".
TextStr note_text(const ReviewWarning& warning);

// True when text may hold a note (a cheap test that most texts fail).
bool may_hold_notes(std::string_view text);

// The text (lines as mode reads them) with every line's notes taken away, and the blank or
// the closing quote put before them; everything else as it is, line ends included.
TextStr without_notes(std::string_view text, LineEnds mode);

// The text (CR LF lines) with each warning's note at the end of the last line that its source
// line became (splits: the source lines that a step split, in order); warnings by source line.
TextStr with_notes(std::string_view text, const std::vector<ReviewWarning>& warnings,
                   const std::vector<SplitLine>& splits);

#endif  // KELPIN_CONVERSION_NOTES_H_
