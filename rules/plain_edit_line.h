#ifndef KELPIN_RULES_PLAIN_EDIT_LINE_H_
#define KELPIN_RULES_PLAIN_EDIT_LINE_H_

#include <string_view>
#include <vector>

#include "rules/plain_text.h"

// The edit-line pass written as plainly as its rules read, every entry tried in turn with the
// 1-based text primitives; the reference that EditLineRules is tested against.
TextStr plain_edit_line_pass(std::string_view text, const std::vector<TextStr>& entries);

#endif  // KELPIN_RULES_PLAIN_EDIT_LINE_H_
