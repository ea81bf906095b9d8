#ifndef KELPIN_REVIEW_EDIT_LINE_REVIEW_H_
#define KELPIN_REVIEW_EDIT_LINE_REVIEW_H_

#include <utility>
#include <vector>

#include "review/review.h"
#include "rules/edit_line.h"
#include "rules/observer.h"
#include "toolkit/text.h"

// The review of the edit-line pass (step 4), given to EditLineRules::run as its observer: it
// notes each rewrite likely to be wrong and, once a line is done, an operator of the database
// ("++", "--", "-=", "+=") that the line still holds outside string literals and comments.
// Lines are those of the pass's input, kelpin's output.
class EditLineReview : public PassObserver {
 public:
  // The entries as given to EditLineRules.
  // The entries must outlive the review: it keeps a reference, not a copy.
  explicit EditLineReview(const std::vector<TextStr>& entries);
  explicit EditLineReview(std::vector<TextStr>&&) = delete;

  void applied(const Application& application) override;

  // Ends the review once the pass has run and gives the warnings, by line. A line that step 1
  // commented out is not reviewed: one that starts with "REM " is taken for such a line unless
  // the source's line of the same number starts with "REM " too, so the source at source_path
  // is read when, and only when, a line with a warning starts with "REM " (all of them are
  // taken for commented out if it cannot be read).
  std::vector<ReviewWarning> finish(const TextStr& source_path);

  // The same, with the source's text given.
  std::vector<ReviewWarning> finish_with_source(std::string_view source);

 private:
  static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

  // Counts the line's number unless it is known. Only while the pass runs.
  void count_line_number();
  void warn(WarningKind kind, const TextStr& entry, const TextStr& text);
  void review_operand(const TextStr& entry, std::string_view line, std::string_view prefix,
                      bool explained);
  // The operator at offset at of text when the database converts it: its Rewrite's value.
  int converted_at(std::string_view text, std::size_t at) const;
  bool holds_converted(std::string_view text) const;
  void end_line();
  TextStr why_unconverted(std::size_t at) const;
  void end_rem_line();
  void drop_commented_out(std::string_view source, bool readable);

  const std::vector<TextStr>& entries_;
  std::vector<EditLineRules::Rewrite> rewrites_;  // by entry
  bool converted_[4] = {};                        // by Rewrite: the database converts the operator
  std::vector<ReviewWarning> warnings_;
  std::vector<std::size_t> rem_lines_;  // lines with warnings that start with "REM "
  // The line being reviewed: where it starts, and its number once a warning needed it.
  std::size_t line_start_ = kNoLine;
  std::size_t line_ = 0;
  LineCounter* lines_ = nullptr;   // the pass's, valid while it runs
  std::size_t line_warnings_ = 0;  // warnings_.size() when it began
  bool starts_with_rem_ = false;
  bool left_operator_ = false;  // as the latest entry left it, it holds an operator converted
  TextStr final_;               // so, the line as it left it
  std::vector<std::pair<std::size_t, std::size_t>> found_;  // entry and offset, in order
  std::size_t first_rewrite_ = 0;                           // its first rewriting entry, + 1
  std::size_t first_rewrite_at_ = 0;  // the index in found_ of that entry's match
};

#endif  // KELPIN_REVIEW_EDIT_LINE_REVIEW_H_
