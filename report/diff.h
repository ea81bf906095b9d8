#ifndef KELPIN_REPORT_DIFF_H_
#define KELPIN_REPORT_DIFF_H_

#include <string_view>

#include "toolkit/text.h"

// A unified diff from old_text to new_text with three lines of context, labelled
// "--- old_label" and "+++ new_label", that GNU patch and git apply turn back into new_text
// byte for byte. Lines are what those tools read: ended by LF, any other byte (a CR
// included) is content; a last line without LF is marked "\ No newline at end of file".
// Empty when the texts are equal. Linear in the texts when both hold the same number of
// lines; otherwise the lines are aligned by the fewest insertions and deletions, up to a
// bound past which the unmatched middle is given as one change.
TextStr unified_diff(std::string_view old_text, std::string_view new_text,
                     std::string_view old_label, std::string_view new_label);

// The same, put into out hunk by hunk, so that it need not be held whole.
void unified_diff(std::string_view old_text, std::string_view new_text, std::string_view old_label,
                  std::string_view new_label, TextSink& out);

#endif  // KELPIN_REPORT_DIFF_H_
