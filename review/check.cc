#include "review/check.h"

#include <optional>
#include <unordered_map>

#include "review/review.h"
#include "toolkit/environment.h"

namespace {

bool has_lower_case(std::string_view text) {
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') {
      return true;
    }
  }
  return false;
}

TextStr counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The findings of a database's first line, a "#forms:" line.
void check_forms_line(const FormsLine& line, const TextStr& where, std::vector<Finding>& findings) {
  for (const TextStr& word : line.unknown) {
    findings.push_back({true, where + "warning: unknown-form: " + in_quotes(word) +
                                  " is no form (words, every, code), so it is ignored"});
  }
  if (line.empty) {
    findings.push_back({true, where + "warning: no-form: the \"#forms:\" line names no form, so "
                                      "the entries are read as plain substrings"});
  }
}

}  // namespace

std::vector<Finding> check_database(const TextStr& path, std::string_view contents, RuleKind kind,
                                    LineEndsAsked asked) {
  const LineEnds mode = line_ends_of(contents, asked);
  std::vector<Finding> findings;
  const std::vector<TextStr> entries = split_entries(contents, mode);
  std::unordered_map<TextStr, std::size_t> first_line;  // rem-line entries seen, by line
  bool lf_reported = false;
  const Forms forms = parse_database(kind, entries).forms;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TextStr& entry = entries[i];
    const TextStr where = path + ":" + std::to_string(i + 1) + ": ";
    auto warn = [&](const char* kind_name, const TextStr& why) {
      findings.push_back({true, where + "warning: " + kind_name + ": " + why});
    };
    if (const std::optional<FormsLine> line = read_forms_line(entry)) {
      if (i > 0) {
        warn("forms-line",
             "a \"#forms:\" line counts only as the first line; here it is an entry that never "
             "matches");
        continue;
      }
      check_forms_line(*line, where, findings);
      continue;
    }
    if (mode == LineEnds::crlf && !lf_reported && entry.find('\n') != TextStr::npos) {
      lf_reported = true;
      warn("lf-line-ends",
           "the database has LF line ends without CR, so the lines from here on are read as "
           "one entry (--lf reads them by LF line ends)");
    }
    if (entry.find('\r') != TextStr::npos) {
      warn("cr", "the entry holds a CR byte");
    }
    const Rule rule = parse_rule(kind, entry);
    const std::string_view find = rule.find;
    const char* what = kind == RuleKind::replace ? "the find text" : "the entry";
    if (find.empty()) {
      warn("empty", TextStr(what) + " is empty, so it matches nothing");
    } else if (has_lower_case(find) && kind == RuleKind::edit_line && !forms.code) {
      // After a first match the edit-line search reads the line's own text, not upper-cased.
      findings.push_back({false, where + "note: lowercase: the entry holds a lower-case letter, so "
                                         "it is found only in a search narrowed by an earlier "
                                         "entry, which reads the line's own case"});
    } else if (has_lower_case(find)) {
      warn("lowercase", TextStr(what) +
                            " holds a lower-case letter, so it can never match: lines are "
                            "searched upper-cased");
    }
    if (forms.code && find.find_first_of("\"'") != std::string_view::npos) {
      warn("code-form", TextStr(what) +
                            " holds a quote or an apostrophe, so it never lies wholly in code: "
                            "under the form code it can never match");
    }
    if (kind == RuleKind::replace && !entry.empty()) {
      if (!rule.has_pair_mark) {
        warn("no-at", "the pair has no \"@@\", so it deletes its find text");
      } else if (rule.extra_field) {
        warn("extra-field", "the text after the second \"@@\" is ignored");
      }
    }
    if (kind == RuleKind::rem_line && !entry.empty()) {
      const auto [seen, fresh] = first_line.emplace(entry, i + 1);
      if (!fresh) {
        warn("duplicate", "the entry repeats line " + std::to_string(seen->second) +
                              ", so it never comments out a line of its own");
      }
    }
    if (kind == RuleKind::edit_line && !entry.empty() && rule.rewrite == EditRewrite::none) {
      findings.push_back({false, where + "note: no-rewrite: the entry rewrites nothing; where it "
                                         "is found, the entries after it are searched for only "
                                         "in the text before it"});
    }
  }
  return findings;
}

std::vector<Finding> check_database_file(const TextStr& path, const StepInfo& step,
                                         LineEndsAsked asked) {
  if (!path_exists(path)) {
    return {{false, path + ": note: absent: there is no such database, so step " +
                        std::to_string(step.number) + " is skipped"}};
  }
  TextStr contents;
  if (!load_file(path, contents)) {
    return {{true, path + ": warning: unreadable: the database cannot be read"}};
  }
  return check_database(path, contents, step.kind, asked);
}

int report_findings(const std::vector<Finding>& findings, std::string_view label) {
  bool warned = false;
  for (const Finding& finding : findings) {
    error_line(finding.text);
    warned = warned || finding.warning;
  }
  error_line(TextStr(label) + ": " + findings_summary(findings));
  return warned ? 1 : 0;
}

TextStr findings_summary(const std::vector<Finding>& findings) {
  std::size_t warnings = 0;
  for (const Finding& finding : findings) {
    warnings += finding.warning ? 1 : 0;
  }
  return counted(warnings, "warning", "warnings") + ", " +
         counted(findings.size() - warnings, "note", "notes");
}
