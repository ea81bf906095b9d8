/*
 * Turns the rewrites that the rule passes report into review warnings, one application at a time.
 * applied() keeps a little state about the current line, starts it afresh when the line start
 * changes, checks where the entry was found and what it touched, and hands its findings to warn().
 * holds_another() searches the rewritten line again for the "once" warning. The applications of
 * one line must arrive together, or a second rewrite goes unnoticed.
 */
#include "review/rule_review.h"

#include <algorithm>
#include <optional>

#include "rules/code_form.h"

namespace {

// Changes ASCII letters byte for byte, so offsets in the line stay the same.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

bool is_letter_or_digit(char c) {
  return is_name_char(c) && c != '_';
}

// The longer name that the text at offset at, length long, lies in: it with the name
// characters around it, without the bytes after its last name character.
std::string_view name_around(std::string_view line, std::size_t at, std::size_t length) {
  // For "BYVAL " at offset 1 of "XBYVAL (", end starts at 7 and steps back over the blank to 6,
  // which gives "XBYVAL".
  std::size_t begin = at;
  std::size_t end = at + length;
  while (begin > 0 && is_name_char(line[begin - 1])) {
    --begin;
  }
  while (end < line.size() && is_name_char(line[end])) {
    ++end;
  }
  while (end > at && !is_name_char(line[end - 1])) {
    --end;
  }
  return line.substr(begin, end - begin);
}

}  // namespace

RuleReview::RuleReview(const std::vector<RulePass>& passes)
    : passes_(passes), first_entry_(passes.size(), 0) {}

void RuleReview::warn(const Application& a, WarningKind kind, TextStr text) {
  const Rule& rule = passes_[a.pass].rules[a.entry];
  const std::size_t step = static_cast<std::size_t>(step_of(passes_[a.pass].kind).number);
  warnings_.push_back({a.line_number(), kind, step, TextStr(rule.written()),
                       step_label(step) + ": " + in_quotes(rule.written()) + " " + text,
                       a.offset + 1, rule.line});
}

void RuleReview::applied(const Application& a) {
  // line_start_ begins as the largest value, so a first line at offset 0 resets the state too.
  if (a.line_start != line_start_) {
    line_start_ = a.line_start;
    commented_out_ = false;
    std::fill(first_entry_.begin(), first_entry_.end(), 0);
  }
  if (commented_out_ || a.after == a.before) {
    return;
  }
  const RuleKind kind = passes_[a.pass].kind;
  const Forms& forms = passes_[a.pass].forms;
  // Under the "code" form a match must lie in code, so the line need not be read. The offset
  // belongs to found_in, which can differ from before.
  switch (forms.code ? Place::code : place_at(a.found_in, a.offset)) {
    case Place::string:
      warn(a, WarningKind::in_string, "was found inside a string literal");
      break;
    case Place::comment:
      warn(a, WarningKind::in_comment, "was found inside a comment");
      break;
    case Place::code:
    case Place::line_comment:
      break;
  }
  if (kind == RuleKind::rem_line) {
    commented_out_ = true;  // what later steps do to a comment is harmless
    commented_out_lines_.push_back(a.line_number());
    return;
  }
  if (first_entry_[a.pass] != 0) {
    warn(a, WarningKind::second_rewrite,
         "rewrote the line again, after " +
             in_quotes(passes_[a.pass].rules[first_entry_[a.pass] - 1].written()));
  } else {
    // Stored + 1 so that 0 can mean none. It keeps the first entry, so a third rewrite is also
    // reported as coming after the first.
    first_entry_[a.pass] = a.entry + 1;
  }
  const Rule& rule = passes_[a.pass].rules[a.entry];
  const std::string_view find = rule.searched();
  const std::string_view line = a.before;
  const std::size_t end = a.offset + find.size();
  // Next to a name character, a find text that starts (or ends) with a letter or digit.
  const bool joins_before = a.offset > 0 && is_name_char(line[a.offset - 1]) && !find.empty() &&
                            is_letter_or_digit(find.front());
  // A "_" at the edge of the find text does not count as joining: "VAL" in "MYVAL" is reported,
  // "_VAL" in "MY_VAL" is not.
  const bool joins_after = end < line.size() && is_name_char(line[end]) && !find.empty() &&
                           is_letter_or_digit(find.back());
  if (!forms.words && (joins_before || joins_after)) {
    warn(a, WarningKind::partial_word,
         "was found inside the longer name " + in_quotes(name_around(line, a.offset, find.size())));
  }
  // The search starts past the replacement, so text it brought in is not counted: after "A" became
  // "AA" at offset 0, it starts at 2.
  if (!forms.every && holds_another(forms, find, a.after, a.offset + rule.replacement().size())) {
    warn(a, WarningKind::once,
         "acted on its first occurrence only: the line still holds it after the rewrite");
  }
}

bool RuleReview::holds_another(const Forms& forms, std::string_view find, std::string_view line,
                               std::size_t from) const {
  const std::size_t length = find.size();
  // from is compared with the size before the unsigned subtraction, which would wrap otherwise.
  if (length == 0 || from > line.size() || line.size() - from < length) {
    return false;
  }
  // The find text is compared with the line as if upper-cased, in place: no copy of the line.
  const char* const bytes = line.data();
  const char first = find[0];
  std::optional<CodeMap> map;
  for (std::size_t at = from; at + length <= line.size(); ++at) {
    if (upper(bytes[at]) != first) {
      continue;
    }
    std::size_t i = 1;
    while (i < length && upper(bytes[at + i]) == find[i]) {
      ++i;
    }
    if (i < length) {
      continue;
    }
    // The map is built at the first textual match and kept for later ones, so a line without one
    // is not mapped.
    if (forms.code && !map) {
      map.emplace(line);
    }
    if (form_accepts(forms, line, map ? &*map : nullptr, at, length)) {
      return true;
    }
  }
  return false;
}
