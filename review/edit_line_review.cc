#include "review/edit_line_review.h"

#include <algorithm>

#include "rules/code_form.h"
#include "rules/edit_line.h"
#include "toolkit/environment.h"

namespace {

using Rewrite = EditRewrite;

// True for blanks, a name of letters, digits and "_" that starts with a letter or "_", and
// blanks, the name not THEN, ELSE or REM: the common operand, which raises no warning.
bool is_plain_operand(std::string_view prefix) {
  std::size_t at = 0;
  while (at < prefix.size() && is_blank(prefix[at])) {
    ++at;
  }
  const std::size_t begin = at;
  if (at == prefix.size() || is_digit(prefix[at]) || !is_name_char(prefix[at])) {
    return false;
  }
  while (at < prefix.size() && is_name_char(prefix[at])) {
    ++at;
  }
  const std::size_t end = at;
  while (at < prefix.size() && is_blank(prefix[at])) {
    ++at;
  }
  if (at != prefix.size()) {
    return false;
  }
  const std::string_view name = prefix.substr(begin, end - begin);
  // Most names are longer than the three words: no need to compare them.
  return name.size() > 4 ||
         (!word_at(name, 0, "THEN") && !word_at(name, 0, "ELSE") && !word_at(name, 0, "REM"));
}

// The value that follows "-=", up to the end of its statement, when a "+" or "-" outside
// parentheses and string literals joins two of its terms; empty otherwise. A sign that only
// starts a term ("n -= -1") joins none.
std::string_view summed_value(std::string_view rest) {
  const std::string_view value = rest.substr(0, find_top_level(rest, ":'"));  // its statement
  return joins_terms(value) ? trim_blanks(value) : std::string_view();
}

// What the "SENDER AS" cut dropped after the line's first parameter list, blanks trimmed;
// empty when it dropped nothing there.
std::string_view after_parameter_list(std::string_view line) {
  const std::size_t open = line.find('(');
  const std::size_t close = open == std::string_view::npos ? open : after_parentheses(line, open);
  return close == std::string_view::npos ? std::string_view() : trim_blanks(line.substr(close));
}

// The parameters of the line's first parameter list after its first top-level ",", blanks
// trimmed; empty when the list holds one parameter.
std::string_view other_parameters(std::string_view line) {
  const std::size_t open = line.find('(');
  const std::size_t close = open == std::string_view::npos ? open : after_parentheses(line, open);
  if (close == std::string_view::npos) {
    return {};
  }
  const std::string_view inside = line.substr(open + 1, close - 1 - (open + 1));
  const std::size_t comma = find_top_level(inside, ",");
  return comma == std::string_view::npos ? std::string_view()
                                         : trim_blanks(inside.substr(comma + 1));
}

// The operator of kEditOperators written at offset at of text, other than "SENDER AS", or
// nullptr.
const EditOperator* operator_at(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || (text[at] != '+' && text[at] != '-')) {
    return nullptr;
  }
  for (const EditOperator& op : kEditOperators) {
    if (op.rewrite != Rewrite::sender && text.compare(at, 2, op.entry) == 0) {
      return &op;
    }
  }
  return nullptr;
}

}  // namespace

EditLineReview::EditLineReview(const std::vector<Rule>& rules, Forms forms)
    : rules_(rules), forms_(forms) {
  for (const Rule& rule : rules) {
    if (rule.rewrite != Rewrite::none && rule.rewrite != Rewrite::sender) {
      const Rule*& first = converted_[static_cast<int>(rule.rewrite)];
      first = first != nullptr ? first : &rule;
    }
  }
}

void EditLineReview::count_line_number() {
  if (line_ == 0) {
    line_ = lines_->line_of(line_start_);
  }
}

void EditLineReview::warn(WarningKind kind, const Rule& entry, const TextStr& text,
                          std::size_t at) {
  count_line_number();
  const std::size_t step = static_cast<std::size_t>(kEditLineStep.number);
  warnings_.push_back({line_, kind, step, TextStr(entry.written()),
                       step_label(step) + ": " + in_quotes(entry.written()) + " " + text, at + 1,
                       entry.line});
}

int EditLineReview::converted_at(std::string_view text, std::size_t at) const {
  const EditOperator* op = operator_at(text, at);
  const int rewrite = op == nullptr ? -1 : static_cast<int>(op->rewrite);
  return rewrite >= 0 && converted_[rewrite] != nullptr ? rewrite : -1;
}

bool EditLineReview::holds_converted(std::string_view text) const {
  // Most lines hold no "+" or "-" followed by "+", "-" or "=": a test without branches, which
  // the compiler turns into vector code, tells them quickly.
  unsigned char pairs = 0;
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    const char c = text[at];
    const char next = text[at + 1];
    pairs |= static_cast<unsigned char>((c == '+') | (c == '-')) &
             static_cast<unsigned char>((next == '+') | (next == '-') | (next == '='));
  }
  for (std::size_t at = 0; pairs != 0 && at + 1 < text.size(); ++at) {
    if (converted_at(text, at) >= 0) {
      return true;
    }
  }
  return false;
}

void EditLineReview::begin_line(const Application& a) {
  end_line();
  line_start_ = a.line_start;
  line_ = 0;
  lines_ = a.lines;
  found_.clear();
  first_rewrite_ = 0;
  first_rewrite_at_ = 0;
}

void EditLineReview::applied(const Application& a) {
  if (a.line_start != line_start_) {
    begin_line(a);
  }
  if (forms_.code) {
    return;  // a rewrite in code of a statement of its own: left() tells what is left
  }
  found_.emplace_back(a.entry, a.offset);
  // The line as the latest entry left it is kept only when it may need the unconverted check.
  left_operator_ = holds_converted(a.after);
  if (left_operator_) {
    final_.assign(a.after);
    count_line_number();  // the line's end, which may warn, can come after the pass has run
  }
  const Rewrite rewrite = rules_[a.entry].rewrite;
  if (rewrite == Rewrite::none || a.after == a.before) {
    return;
  }
  const Rule& entry = rules_[a.entry];
  const std::size_t at = a.offset;
  const std::string_view line = a.before;
  const std::string_view prefix = line.substr(0, std::min(a.offset, line.size()));
  // The common case: an operator found in the line itself (not in a narrowed text) after a
  // plain name, so in code, with nothing to say of its operand.
  const bool plain = rewrite != Rewrite::sender && found_.size() == 1 && is_plain_operand(prefix);
  const Place place = plain ? Place::code : place_at(a.found_in, a.offset);
  if (place == Place::string) {
    warn(WarningKind::in_string, entry, "was found inside a string literal", at);
  } else if (place == Place::comment) {
    warn(WarningKind::in_comment, entry, "was found inside a comment", at);
  }
  if (first_rewrite_ != 0) {
    warn(WarningKind::second_rewrite, entry,
         "rewrote the line again, after " + in_quotes(rules_[first_rewrite_ - 1].written()), at);
  } else {
    first_rewrite_ = a.entry + 1;
    first_rewrite_at_ = found_.size() - 1;
  }
  if (rewrite == Rewrite::sender) {
    const std::string_view others = other_parameters(line);
    if (!others.empty()) {
      warn(WarningKind::sender_cut, entry, "dropped the other parameters " + in_quotes(others), at);
    }
    const std::string_view dropped = after_parameter_list(line);
    if (!dropped.empty()) {
      warn(WarningKind::sender_cut, entry,
           "dropped " + in_quotes(dropped) + " after the parameter list", at);
    }
    return;
  }
  if (!plain) {
    review_operand(entry, line, prefix, at, place == Place::string || place == Place::comment);
  }
  if (rewrite == Rewrite::subtract) {
    const std::string_view value = summed_value(line.substr(std::min(a.offset + 2, line.size())));
    if (!value.empty()) {
      warn(WarningKind::precedence, entry,
           "subtracts only the first term of " + in_quotes(value) + ": put it in parentheses", at);
    }
  }
}

void EditLineReview::left(const Left& l) {
  if (l.line_start != line_start_) {
    end_line();
    line_start_ = l.line_start;
    line_ = 0;
    lines_ = l.lines;
    found_.clear();
    first_rewrite_ = 0;
    first_rewrite_at_ = 0;
  }
  left_operator_ = false;
  const Rule& entry = rules_[l.entry];
  switch (l.reason) {
    case LeftReason::narrowed:
      warn(
          WarningKind::unconverted, entry,
          "was left as written: the search stopped at " + in_quotes(rules_[l.stop_entry].written()),
          l.offset);
      break;
    case LeftReason::not_a_statement:
      warn(WarningKind::unconverted, entry, "was left as written: it is not a statement of its own",
           l.offset);
      break;
    case LeftReason::not_a_name:
      warn(WarningKind::unconverted, entry,
           l.operand.empty()
               ? TextStr("was left as written: it has no operand")
               : "was left as written: its operand " + in_quotes(l.operand) + " is not a variable",
           l.offset);
      break;
    case LeftReason::other_parameters:
      warn(WarningKind::sender_cut, entry,
           "left " + in_quotes(l.operand) + " as written: it holds other parameters too", l.offset);
      break;
  }
}

void EditLineReview::review_operand(const Rule& entry, std::string_view line,
                                    std::string_view prefix, std::size_t at, bool explained) {
  if (holds_statement_break(prefix)) {
    warn(WarningKind::multi_statement, entry,
         "took " + in_quotes(prefix) + " as its operand, which holds another statement", at);
    explained = true;
  }
  if (starts_with_line_number(line)) {
    warn(WarningKind::line_number, entry,
         "took " + in_quotes(prefix) + " as its operand, which starts with a line number", at);
    explained = true;
  }
  if (is_blank_text(prefix)) {
    warn(WarningKind::no_operand, entry, "has no operand before it", at);
    explained = true;
  }
  if (!explained && !is_variable(prefix)) {
    warn(WarningKind::not_a_name, entry,
         "took " + in_quotes(prefix) + " as its operand, which is not a variable", at);
  }
}

void EditLineReview::end_line() {
  if (line_start_ == kNoLine) {
    return;
  }
  if (left_operator_) {
    // The first operator converted by the database left outside strings and comments.
    const std::string_view code = std::string_view(final_).substr(0, code_end(final_));
    bool in_string = false;
    for (std::size_t at = 0; at + 1 < code.size(); ++at) {
      if (code[at] == '"') {
        in_string = !in_string;
        continue;
      }
      const int op = in_string ? -1 : converted_at(code, at);
      if (op >= 0) {
        warn(WarningKind::unconverted, *converted_[op],
             "was left as written: " + why_unconverted(at), at);
        ++at;  // operators do not overlap: "---" holds one
      }
    }
  }
  line_start_ = kNoLine;
}

TextStr EditLineReview::why_unconverted(std::size_t at) const {
  // After a match, the entries that follow search only the text before it.
  if (first_rewrite_ != 0 && first_rewrite_at_ == 0) {
    return "after " + in_quotes(rules_[first_rewrite_ - 1].written()) +
           " rewrote the line, only the text before it was searched";
  }
  if (first_rewrite_ != 0) {
    // The narrowest search before the first rewrite.
    return "the search stopped at " +
           in_quotes(rules_[found_[first_rewrite_at_ - 1].first].written());
  }
  // Nothing rewrote the line, so every offset is one of its own text: the entry that cut the
  // search short of the operator is the first found at or before it.
  std::size_t stop = found_.front().first;
  for (const auto& [entry, offset] : found_) {
    if (offset <= at) {
      stop = entry;
      break;
    }
  }
  return "the search stopped at " + in_quotes(rules_[stop].written());
}

std::vector<ReviewWarning> EditLineReview::finish() {
  end_line();
  return std::move(warnings_);
}
