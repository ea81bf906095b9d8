#ifndef KELPIN_REVIEW_RULE_REVIEW_H_
#define KELPIN_REVIEW_RULE_REVIEW_H_

#include <vector>

#include "review/review.h"
#include "rules/observer.h"
#include "rules/passes.h"

// The review of the rule passes (steps 1 to 3), given to RulePasses::run as its observer: it
// notes each entry applied inside a string literal or a mid-line comment, each second rewrite
// of a line by one step, each delete or replace entry applied inside a longer name, and each
// one that left another occurrence of its find text after it. The kinds that a pass's forms
// make impossible are not looked for. A line that step 1 commented out is not reviewed
// further. Lines are those of the source.
class RuleReview : public PassObserver {
 public:
  // The passes as given to RulePasses; a pass's kind gives its step number.
  // The passes must outlive the review: it keeps a reference, not a copy, since a batch makes
  // one review for each file.
  explicit RuleReview(const std::vector<RulePass>& passes);
  explicit RuleReview(std::vector<RulePass>&&) = delete;

  void applied(const Application& application) override;

  // The warnings so far, by line.
  const std::vector<ReviewWarning>& warnings() const { return warnings_; }

  // The lines that step 1 commented out so far, in order.
  const std::vector<std::size_t>& commented_out() const { return commented_out_lines_; }

 private:
  void warn(const Application& application, WarningKind kind, TextStr text);

  // True when line holds, from offset from on, an occurrence of the find text that the forms
  // accept.
  bool holds_another(const Forms& forms, std::string_view find, std::string_view line,
                     std::size_t from) const;

  const std::vector<RulePass>& passes_;
  std::vector<ReviewWarning> warnings_;
  std::size_t line_start_ = static_cast<std::size_t>(-1);  // the line being reviewed
  bool commented_out_ = false;                             // step 1 commented it out
  std::vector<std::size_t> commented_out_lines_;
  std::vector<std::size_t> first_entry_;  // by pass: its first entry that rewrote the line, + 1
};

#endif  // KELPIN_REVIEW_RULE_REVIEW_H_
