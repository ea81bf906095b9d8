/*
 * Applies a list of passes to a text, the output of one being the input of the next. A pass with
 * forms set goes through one shared routine that asks plain_form_accepts about each candidate
 * match; the others go to a routine for their kind. Those routines rewrite line by line inside
 * run_line_pass, which hands them rule-target lines alone. Within a line, entries run in database
 * order and share one working copy, so a deletion or replacement changes what later entries can
 * match.
 */
#include "rules/plain_passes.h"

#include "rules/plain_forms.h"
#include "rules/plain_text.h"

namespace {

// The positions where the forms let find match in line, searched upper-cased: all, left to
// right and not overlapping, under "every"; else the first.
std::vector<TextPos> form_positions(const Forms& forms, const TextStr& line, const TextStr& find) {
  std::vector<TextPos> positions;
  const TextStr upper = upper_ascii(line);
  TextPos next = 1;  // where an occurrence may start without overlapping the last one taken
  // The search moves on by one byte, not by the length of find, because a rejected occurrence may
  // overlap an acceptable one. With find "AA" in "AAAA" under "every", 1 is taken and next becomes
  // 3, so 2 is passed over and 3 is taken.
  for (TextPos p = find_text(upper, find, 1); p > 0; p = find_text(upper, find, p + 1)) {
    if (p >= next && plain_form_accepts(forms, line, p, text_length(find))) {
      positions.push_back(p);
      next = p + text_length(find);
      if (!forms.every) {
        break;
      }
    }
  }
  return positions;
}

// line with find replaced by replacement at each of the positions.
TextStr replaced_at(const TextStr& line, const std::vector<TextPos>& positions, const TextStr& find,
                    const TextStr& replacement) {
  TextStr out = line;
  // Going from the right keeps the positions still to come valid when the length changes: "A+A"
  // with "A" to "BB" at 1 and 3 becomes "A+BB", then "BB+BB".
  for (auto p = positions.rbegin(); p != positions.rend(); ++p) {
    out = left_text(out, *p - 1) + replacement + mid_text(out, *p + text_length(find));
  }
  return out;
}

TextStr plain_form_pass(std::string_view text, const std::vector<TextStr>& entries, RuleKind kind,
                        const Forms& forms) {
  return run_line_pass(text, [&](std::string_view line, TextStr& out) {
    out = line;
    for (const TextStr& entry : entries) {
      const TextStr find = kind == RuleKind::replace ? field_text(entry, "@@", 1) : entry;
      const std::vector<TextPos> positions = form_positions(forms, out, find);
      // An empty find also ends up here, since find_text never matches an empty needle.
      if (positions.empty()) {
        continue;
      }
      if (kind == RuleKind::rem_line) {
        out = "REM " + out;
        // Stopping at the first matching entry keeps a line from getting a second "REM ".
        break;
      }
      out = replaced_at(out, positions, find,
                        kind == RuleKind::replace ? field_text(entry, "@@", 2) : TextStr());
    }
    return true;
  });
}

TextStr plain_rem_line_pass(std::string_view text, const std::vector<TextStr>& keywords) {
  return run_line_pass(text, [&](std::string_view line, TextStr& out) {
    out = line;
    // One upper-cased copy serves all keywords, because out changes only just before the loop
    // ends.
    const TextStr upper = upper_ascii(out);
    for (const TextStr& keyword : keywords) {
      if (find_text(upper, keyword, 1) > 0) {
        out = "REM " + out;
        break;
      }
    }
    return true;
  });
}

TextStr plain_delete_pass(std::string_view text, const std::vector<TextStr>& keywords) {
  return run_line_pass(text, [&](std::string_view line, TextStr& out) {
    out = line;
    for (const TextStr& keyword : keywords) {
      // Upper-cased again for each keyword, since an earlier deletion shifts positions and can
      // join bytes into a new match. Only the first occurrence goes.
      const TextPos p = find_text(upper_ascii(out), keyword, 1);
      if (p > 0) {
        out = delete_text(out, p, text_length(keyword));
      }
    }
    return true;
  });
}

TextStr plain_replace_pass(std::string_view text, const std::vector<TextStr>& pairs) {
  std::vector<TextStr> finds;
  std::vector<TextStr> replacements;
  for (const TextStr& pair : pairs) {
    finds.push_back(field_text(pair, "@@", 1));
    // An entry without "@@" gives an empty replacement, so its match is deleted.
    replacements.push_back(field_text(pair, "@@", 2));
  }
  return run_line_pass(text, [&](std::string_view line, TextStr& out) {
    out = line;
    for (std::size_t k = 0; k < finds.size(); ++k) {
      const TextPos p = find_text(upper_ascii(out), finds[k], 1);
      if (p > 0) {
        out = left_text(out, p - 1) + replacements[k] + mid_text(out, p + text_length(finds[k]));
      }
    }
    return true;
  });
}

}  // namespace

TextStr plain_rule_passes(std::string_view text, const std::vector<RulePass>& passes) {
  // With no passes the text comes back unchanged, its line ends included.
  TextStr result(text);
  for (const RulePass& pass : passes) {
    // The database lines as written: these renderings read them on their own.
    std::vector<TextStr> entries;
    for (const Rule& rule : pass.rules) {
      entries.emplace_back(rule.written());
    }
    if (pass.forms.any()) {
      result = plain_form_pass(result, entries, pass.kind, pass.forms);
      continue;
    }
    switch (pass.kind) {
      case RuleKind::rem_line:
        result = plain_rem_line_pass(result, entries);
        break;
      case RuleKind::deletion:
        result = plain_delete_pass(result, entries);
        break;
      case RuleKind::replace:
        result = plain_replace_pass(result, entries);
        break;
      case RuleKind::edit_line:
        break;  // not a rule pass
    }
  }
  return result;
}
