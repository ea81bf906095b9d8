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
// ("++", "--", "-=", "+=") that the line still holds outside string literals and comments,
// each one.
// Lines are those of the pass's input, kelpin's output; the conversion maps them to the source's.
class EditLineReview : public PassObserver {
 public:
  // The rules as given to EditLineRules. They must outlive the review: it keeps a reference,
  // not a copy.
  // Under the form "code" it notes only what the step left as written and why.
  explicit EditLineReview(const std::vector<Rule>& rules, Forms forms = {});
  explicit EditLineReview(std::vector<Rule>&&, Forms = {}) = delete;

  void applied(const Application& application) override;
  void left(const Left& left) override;

  // Ends the review once the pass has run and gives the warnings, by line.
  std::vector<ReviewWarning> finish();

 private:
  static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

  // Ends the line reviewed so far and starts the review of a's line.
  void begin_line(const Application& a);
  // Counts the line's number unless it is known. Only while the pass runs.
  void count_line_number();
  void warn(WarningKind kind, const Rule& entry, const TextStr& text, std::size_t at);
  void review_operand(const Rule& entry, std::string_view line, std::string_view prefix,
                      std::size_t at, bool explained);
  // The operator at offset at of text when the database converts it: its Rewrite's value.
  int converted_at(std::string_view text, std::size_t at) const;
  bool holds_converted(std::string_view text) const;
  void end_line();
  TextStr why_unconverted(std::size_t at) const;

  const std::vector<Rule>& rules_;
  Forms forms_;
  const Rule* converted_[4] = {};  // by Rewrite: the first entry that converts the operator
  std::vector<ReviewWarning> warnings_;
  // The line being reviewed: where it starts, and its number once a warning needed it.
  std::size_t line_start_ = kNoLine;
  std::size_t line_ = 0;
  LineCounter* lines_ = nullptr;  // the pass's, valid while it runs
  bool left_operator_ = false;    // as the latest entry left it, it holds an operator converted
  TextStr final_;                 // so, the line as it left it
  std::vector<std::pair<std::size_t, std::size_t>> found_;  // entry and offset, in order
  std::size_t first_rewrite_ = 0;                           // its first rewriting entry, + 1
  std::size_t first_rewrite_at_ = 0;  // the index in found_ of that entry's match
};

#endif  // KELPIN_REVIEW_EDIT_LINE_REVIEW_H_
