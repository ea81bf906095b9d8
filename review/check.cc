/*
 * Goes through a rule database entry by entry and collects messages about entries that match
 * nothing, repeat another or are read in a surprising way. The contents are split into entries by
 * one line-end mode, and each entry then runs through a fixed series of tests that append to a
 * shared list of findings. State kept between entries lets a test report something once or point
 * back to an earlier line. The last functions print the collected list, count it and turn it into
 * an exit code, which notes leave at 0.
 */
#include "review/check.h"

#include <optional>
#include <unordered_map>

#include "review/review.h"
#include "toolkit/environment.h"

namespace {

// Tests ASCII letters only: bytes of a non-ASCII letter don't count as lower case.
bool has_lower_case(std::string_view text) {
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') {
      return true;
    }
  }
  return false;
}

// Zero takes the plural: 0 gives "0 warnings", 1 gives "1 warning".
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

// The findings of one database, entry by entry, in the order they are reported.
class DatabaseCheck {
 public:
  // Path, forms and findings are held by reference, so they must outlive the check.
  DatabaseCheck(const TextStr& path, RuleKind kind, LineEnds mode, const Forms& forms,
                std::vector<Finding>& findings)
      : path_(path), kind_(kind), mode_(mode), forms_(forms), findings_(findings) {}

  // Adds the findings of entry `entry`, line `line` (from 1) of the database.
  void entry(std::string_view entry, std::size_t line) {
    // Set before any test runs, because every message of this entry starts with it.
    where_ = path_ + ":" + std::to_string(line) + ": ";
    if (const std::optional<FormsLine> forms_line = read_forms_line(entry)) {
      if (line > 1) {
        warn("forms-line",
             "a \"#forms:\" line counts only as the first line; here it is an entry that never "
             "matches");
        return;
      }
      check_forms_line(*forms_line, where_, findings_);
      return;
    }
    line_ends(entry);
    const Rule rule = parse_rule(kind_, entry);
    find_text(rule.searched());
    pair(entry, rule);
    duplicate(entry, line);
    edit_line_note(entry, rule);
  }

 private:
  void warn(const char* kind_name, const TextStr& why) {
    findings_.push_back({true, where_ + "warning: " + kind_name + ": " + why});
  }

  // LF line ends in a CRLF database (reported once) and CR bytes in an entry.
  void line_ends(std::string_view entry) {
    if (mode_ == LineEnds::crlf && !lf_reported_ && entry.find('\n') != std::string_view::npos) {
      lf_reported_ = true;
      warn("lf-line-ends",
           "the database has LF line ends without CR, so the lines from here on are read as "
           "one entry (--lf reads them by LF line ends)");
    }
    if (entry.find('\r') != std::string_view::npos) {
      warn("cr", "the entry holds a CR byte");
    }
  }

  // A find text that is empty, holds lower case, or cannot lie in code.
  void find_text(std::string_view find) {
    const char* what = kind_ == RuleKind::replace ? "the find text" : "the entry";
    // The order of the branches matters. An edit-line entry in lower case gets a note, because a
    // narrowed search can still find it; under the form code that exception doesn't hold, so it
    // falls through to the warning.
    if (find.empty()) {
      warn("empty", TextStr(what) + " is empty, so it matches nothing");
    } else if (has_lower_case(find) && kind_ == RuleKind::edit_line && !forms_.code) {
      // After a first match the edit-line search reads the line's own text, not upper-cased.
      findings_.push_back({false, where_ + "note: lowercase: the entry holds a lower-case letter, "
                                           "so it is found only in a search narrowed by an "
                                           "earlier entry, which reads the line's own case"});
    } else if (has_lower_case(find)) {
      warn("lowercase", TextStr(what) +
                            " holds a lower-case letter, so it can never match: lines are "
                            "searched upper-cased");
    }
    // Tested apart from the chain above, so under the form code a find text such as "b" with its
    // quotes gets both the lowercase and the code-form warning.
    if (forms_.code && find.find_first_of("\"'") != std::string_view::npos) {
      warn("code-form", TextStr(what) +
                            " holds a quote or an apostrophe, so it never lies wholly in code: "
                            "under the form code it can never match");
    }
  }

  // A replace pair without its "@@" mark or with a field too many.
  void pair(std::string_view entry, const Rule& rule) {
    // An empty entry is left to find_text, so that it isn't also reported for its missing mark.
    if (kind_ != RuleKind::replace || entry.empty()) {
      return;
    }
    if (!rule.has_pair_mark) {
      warn("no-at", "the pair has no \"@@\", so it deletes its find text");
    } else if (rule.extra_field) {
      warn("extra-field", "the text after the second \"@@\" is ignored");
    }
  }

  // A rem-line entry that repeats an earlier one.
  void duplicate(std::string_view entry, std::size_t line) {
    if (kind_ != RuleKind::rem_line || entry.empty()) {
      return;
    }
    const auto [seen, fresh] = first_line_.emplace(TextStr(entry), line);
    if (!fresh) {
      warn("duplicate", "the entry repeats line " + std::to_string(seen->second) +
                            ", so it never comments out a line of its own");
    }
  }

  // The note on an edit-line entry that rewrites nothing.
  void edit_line_note(std::string_view entry, const Rule& rule) {
    if (kind_ == RuleKind::edit_line && !entry.empty() && rule.rewrite == EditRewrite::none) {
      findings_.push_back({false, where_ + "note: no-rewrite: the entry rewrites nothing; where it "
                                           "is found, the entries after it are searched for only "
                                           "in the text before it"});
    }
  }

  const TextStr& path_;
  RuleKind kind_;
  LineEnds mode_;
  const Forms& forms_;
  std::vector<Finding>& findings_;
  TextStr where_;                                        // "path:line: " of the entry being checked
  std::unordered_map<TextStr, std::size_t> first_line_;  // rem-line entries seen, by line
  bool lf_reported_ = false;
};

}  // namespace

std::vector<Finding> check_database(const TextStr& path, std::string_view contents, RuleKind kind,
                                    LineEndsAsked asked) {
  // Settled once and used for both the split and the parse below, so that the two agree on where
  // the first line ends.
  const LineEnds mode = line_ends_of(contents, asked);
  std::vector<Finding> findings;
  // These are views into contents; the findings own their text, so contents is needed only until
  // the return.
  const std::vector<std::string_view> entries = line_views(contents, mode);
  // Parsed whole just for its forms, which must be known before the first entry is tested. The
  // rules are dropped here, as each entry is parsed again on its own.
  const Forms forms = parse_database(kind, SharedText(TextStr(contents)), mode).forms;
  DatabaseCheck check(path, kind, mode, forms, findings);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    check.entry(entries[i], i + 1);
  }
  return findings;
}

std::vector<Finding> check_database_file(const TextStr& path, const StepInfo& step,
                                         LineEndsAsked asked) {
  // Asked before loading, since a failed load alone couldn't tell an absent database, which merely
  // skips its step, from one that can't be read.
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

// The closing line is printed even for an empty list, as "0 warnings, 0 notes" after the label,
// with exit code 0.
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
  // What isn't a warning is a note: three findings with one warning give "1 warning, 2 notes". The
  // subtraction can't wrap, as each finding adds at most one to warnings.
  return counted(warnings, "warning", "warnings") + ", " +
         counted(findings.size() - warnings, "note", "notes");
}
