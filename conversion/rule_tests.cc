/*
 * Converts each case of a folder and compares the outcome with the files kept beside its source.
 * run_rule_tests collects the case names, loads and prepares the steps once, and hands each name
 * to run_case. That reads the case's files, converts the source, and compares the result as bytes
 * and the warnings by line and kind. A difference is either printed or, with accept, written back
 * as the new expectation. How each case ended is counted by CaseEnd, and the counts give the
 * summary and the exit code.
 */
#include "conversion/rule_tests.h"

#include <algorithm>
#include <tuple>

#include "conversion/driver_steps.h"
#include "report/diff.h"
#include "toolkit/disk.h"
#include "toolkit/environment.h"
#include "toolkit/path.h"
#include "toolkit/process.h"

namespace {

const char kSourceSuffix[] = ".bas";
// This ends with kSourceSuffix as well, so a test for ".bas" alone would also take expected
// results for sources.
const char kExpectedSuffix[] = ".expected.bas";
const char kWarningsSuffix[] = ".warnings";

// The sizes are compared first: for a text shorter than end the subtraction would wrap round and
// substr would throw.
bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool known_kind(std::string_view kind) {
  return std::any_of(std::begin(kWarningKinds), std::end(kWarningKinds),
                     [&](const WarningKindName& known) { return kind == known.name; });
}

// Reads one line of a .warnings file into warning; what is wrong, or empty.
TextStr parse_warning_line(std::string_view line, ExpectedWarning& warning) {
  // Without a colon, number is the whole line and colon + 1 would wrap to 0, so npos has to be
  // ruled out before the kind is cut off.
  const std::size_t colon = line.find(':');
  const std::string_view number = line.substr(0, colon);
  // At most 9 digits and nothing else, so the largest number is 999999999, which fits an unsigned
  // long of 32 bits: stoul below cannot throw.
  if (colon == std::string_view::npos || number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string_view::npos) {
    return "not \"LINE: KIND\"";
  }
  warning.line = static_cast<std::size_t>(std::stoul(TextStr(number)));
  if (warning.line == 0) {
    return "lines count from 1";
  }
  const std::string_view kind = trim_blanks(line.substr(colon + 1));
  if (!known_kind(kind)) {
    return "\"" + TextStr(kind) + "\" is no warning kind";
  }
  warning.kind = TextStr(kind);
  return TextStr();
}

// Orders by line, then kind, then missing before unexpected, as false sorts before true. The lists
// that warning_differences sorts hold only missing or only given warnings, so there the last part
// never decides and equal warnings tie.
bool before(const WarningDifference& a, const WarningDifference& b) {
  return std::make_tuple(a.line, a.kind, a.given != nullptr) <
         std::make_tuple(b.line, b.kind, b.given != nullptr);
}

// The values index the four counters of run_rule_tests, so another value needs a longer array
// there. A case whose accepted files could not be written ends as not_run too.
enum class CaseEnd { passed, failed, accepted, not_run };

// The case's files as read; an absent or unreadable one is not there.
struct Expected {
  // Kept apart from result, because an empty result is a valid one: without this flag, a case that
  // converts to nothing would match an absent file and accept would not write it.
  bool result_read = false;
  TextStr result;
  bool warnings_read = true;  // an absent file expects no warning
  std::vector<ExpectedWarning> warnings;
};

// Reads the expected result and warnings of a case; false, after saying why, when a file is
// absent, unreadable or malformed and the case cannot run. With accept, such a file is only
// taken as not there, to be written anew.
bool read_expected(const TextStr& result_path, const TextStr& warnings_path, bool accept,
                   const Messages& messages, Expected& expected) {
  TextStr why;
  if (!path_exists(result_path)) {
    if (!accept) {
      messages.line(result_path + " not found");
      return false;
    }
  } else if (load_file(result_path, expected.result, &why)) {
    expected.result_read = true;
  } else if (!accept) {
    messages.line(result_path + " cannot be read");
    messages.reason(result_path, why);
    return false;
  }
  if (!path_exists(warnings_path)) {
    return true;
  }
  TextStr text;
  if (!load_file(warnings_path, text, &why)) {
    expected.warnings_read = false;
    if (!accept) {
      messages.line(warnings_path + " cannot be read");
      messages.reason(warnings_path, why);
    }
    // With accept the case goes on, and warnings_read being false makes run_case count the
    // warnings as different, so the unreadable file is replaced or removed.
    return accept;
  }
  std::size_t bad_line = 0;
  TextStr what;
  if (!parse_expected_warnings(text, expected.warnings, bad_line, what)) {
    expected.warnings_read = false;
    // The lines before the bad one are already in the list; they are dropped so that a half-read
    // file expects nothing.
    expected.warnings.clear();
    if (!accept) {
      messages.diagnostic(warnings_path + ":" + std::to_string(bad_line) + ": error: " + what);
    }
    return accept;
  }
  return true;
}

// --accept: writes the result and the warnings that differ; false when a file could not be
// written or removed.
bool accept_case(const TextStr& result_path, const TextStr& warnings_path, const TextStr& actual,
                 bool result_differs, const std::vector<ReviewWarning>& given, LineEnds mode,
                 bool warnings_differ, const Messages& messages) {
  // A failure is remembered and the other file is still tried, so one call reports on both.
  bool ok = true;
  TextStr why;
  auto save = [&](std::string_view bytes, const TextStr& path) {
    if (save_file(bytes, path, &why)) {
      messages.line(path + " written");
    } else {
      messages.line(path + " cannot be written");
      messages.reason(path, why);
      ok = false;
    }
  };
  if (result_differs) {
    save(actual, result_path);
  }
  // No warnings are stored as no file, since read_expected takes an absent file to expect none. An
  // old file is therefore removed rather than written empty.
  if (warnings_differ && !given.empty()) {
    save(expected_warnings_text(given, mode), warnings_path);
  } else if (warnings_differ && path_exists(warnings_path)) {
    remove_file(warnings_path);
    // Whether the file is gone is asked of the disk, not taken from the call that removes it.
    const bool gone = !path_exists(warnings_path);
    messages.line(warnings_path + (gone ? " removed" : " cannot be removed"));
    ok = ok && gone;
  }
  return ok;
}

// Runs one case and says how it ended. The result and the warnings are compared separately, so
// that accept touches only the file that differs. The paths are plain joins, which is why folder
// has to end with a separator.
CaseEnd run_case(const PreparedSteps& steps, const TextStr& folder, const TextStr& name,
                 const RuleTestSettings& settings, const Messages& messages) {
  const TextStr source_path = folder + name + kSourceSuffix;
  const TextStr result_path = folder + name + kExpectedSuffix;
  const TextStr warnings_path = folder + name + kWarningsSuffix;
  FileBytes source;
  ConversionSettings conversion;
  conversion.review = true;
  if (!load_source(source_path, settings.line_ends, messages, source, conversion.mode)) {
    return CaseEnd::not_run;
  }
  Expected expected;
  if (!read_expected(result_path, warnings_path, settings.accept, messages, expected)) {
    return CaseEnd::not_run;
  }
  TextStr actual;
  const FileResult converted = convert(steps, source.view(), conversion, actual);
  // The differences point into this vector, so it is a local that lives until they have been
  // printed.
  const std::vector<ReviewWarning> given = converted.warnings();
  const std::vector<WarningDifference> differences =
      warning_differences(std::move(expected.warnings), given);
  const bool result_differs = !expected.result_read || expected.result != actual;
  const bool warnings_differ = !expected.warnings_read || !differences.empty();
  if (!result_differs && !warnings_differ) {
    messages.line(source_path + " passed");
    return CaseEnd::passed;
  }
  if (settings.accept) {
    messages.line(source_path + " accepted");
    // A case whose files could not be written or removed counts as not run, which makes the exit
    // code 1.
    return accept_case(result_path, warnings_path, actual, result_differs, given, conversion.mode,
                       warnings_differ, messages)
               ? CaseEnd::accepted
               : CaseEnd::not_run;
  }
  messages.line(source_path + " failed");
  // expected.result is the file's own text here: without accept, read_expected has already ended
  // the case if the result was absent or unreadable.
  messages.write(unified_diff(expected.result, actual, result_path, source_path + " (converted)"));
  for (const WarningDifference& difference : differences) {
    const TextStr where = source_path + ":" + std::to_string(difference.line) + ": ";
    messages.line(difference.given == nullptr ? where + "missing warning: " + difference.kind
                                              : where + "unexpected warning: " + difference.kind +
                                                    ": " + difference.given->text);
  }
  return CaseEnd::failed;
}

}  // namespace

TextStr rule_tests_folder(const TextStr& database_folder) {
  return with_separator(database_folder + "tests");
}

// Stops at the first bad line and leaves the warnings read before it in the vector; a caller that
// goes on after false has to clear them.
bool parse_expected_warnings(std::string_view text, std::vector<ExpectedWarning>& warnings,
                             std::size_t& bad_line, TextStr& what) {
  std::size_t number = 0;
  for (const std::string_view line : line_views(text, LineEnds::lf)) {  // LF or CR LF ended
    // Blank lines count too, so that bad_line is the line's place in the file: for "\r\n4: Once"
    // it is 2.
    ++number;
    if (is_blank_text(line)) {
      continue;
    }
    ExpectedWarning warning;
    what = parse_warning_line(line, warning);
    if (!what.empty()) {
      bad_line = number;
      return false;
    }
    warnings.push_back(std::move(warning));
  }
  return true;
}

// The message is left out, so rewording a warning does not fail a case. A warning given twice gets
// two lines, as occurrences are counted when they are compared.
TextStr expected_warnings_text(const std::vector<ReviewWarning>& warnings, LineEnds mode) {
  const char* end = mode == LineEnds::lf ? "\n" : "\r\n";
  TextStr text;
  for (const ReviewWarning& warning : warnings) {
    text += std::to_string(warning.line) + ": " + warning_kind_name(warning.kind) + end;
  }
  return text;
}

std::vector<WarningDifference> warning_differences(std::vector<ExpectedWarning> expected,
                                                   const std::vector<ReviewWarning>& given) {
  std::vector<WarningDifference> wanted;
  for (ExpectedWarning& warning : expected) {
    wanted.push_back({warning.line, std::move(warning.kind), nullptr});
  }
  std::vector<WarningDifference> got;
  for (const ReviewWarning& warning : given) {
    got.push_back({warning.line, warning_kind_name(warning.kind), &warning});
  }
  std::sort(wanted.begin(), wanted.end(), before);
  // Stable, because given warnings with equal keys can differ in text: of "a" and "b" on one line
  // with one expected, "a" cancels and "b" is reported. Expected ones with equal keys are alike,
  // so a plain sort does for them.
  std::stable_sort(got.begin(), got.end(), before);
  std::vector<WarningDifference> differences;
  std::size_t w = 0;
  std::size_t g = 0;
  // Leaves out given, which is null on one side and set on the other; compared as well, it would
  // keep any two warnings from cancelling.
  auto key = [](const WarningDifference& d) { return std::tie(d.line, d.kind); };
  while (w < wanted.size() || g < got.size()) {
    // The end of a list is tested before its element is read. Once got is used up, the loop
    // condition guarantees that wanted still has one.
    if (g == got.size() || (w < wanted.size() && key(wanted[w]) < key(got[g]))) {
      differences.push_back(std::move(wanted[w++]));
    } else if (w == wanted.size() || key(got[g]) < key(wanted[w])) {
      differences.push_back(std::move(got[g++]));
    } else {
      ++w;
      ++g;
    }
  }
  return differences;
}

std::vector<TextStr> rule_test_names(const std::vector<FolderEntry>& entries) {
  std::vector<TextStr> names;
  for (const FolderEntry& entry : entries) {
    // The size test passes over a file named just ".bas", which would give an empty case name.
    if (entry.type == EntryType::file && ends_with(entry.name, kSourceSuffix) &&
        !ends_with(entry.name, kExpectedSuffix) && entry.name.size() > sizeof kSourceSuffix - 1) {
      // sizeof counts the closing NUL, hence the - 1: the suffix is 4 long and "m.n.bas" gives
      // "m.n".
      names.push_back(entry.name.substr(0, entry.name.size() - (sizeof kSourceSuffix - 1)));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

int run_rule_tests(const TextStr& folder, const RuleTestSettings& settings,
                   const StepLoader& load) {
  const TextStr program = own_program_name();
  std::vector<FolderEntry> entries;
  if (!is_folder(folder)) {
    error_line(program + ": no test cases: " + folder + " is not a folder");
    return 1;
  }
  if (!list_folder(folder, entries)) {
    error_line(program + ": " + folder + " cannot be read");
    return 1;
  }
  const std::vector<TextStr> names = rule_test_names(entries);
  if (names.empty()) {
    error_line(program + ": no test cases in " + folder);
    return 1;
  }
  PreparedSteps steps;
  if (!load(steps)) {
    return 1;
  }
  // Done once, before the first case, as the cases share these steps and run_case takes them as
  // const.
  steps.prepare();
  const Messages messages;
  std::size_t counts[4] = {0, 0, 0, 0};  // by CaseEnd
  for (const TextStr& name : names) {
    ++counts[static_cast<int>(run_case(steps, folder, name, settings, messages))];
  }
  const std::size_t passed = counts[static_cast<int>(CaseEnd::passed)];
  const std::size_t failed = counts[static_cast<int>(CaseEnd::failed)];
  const std::size_t accepted = counts[static_cast<int>(CaseEnd::accepted)];
  const std::size_t not_run = counts[static_cast<int>(CaseEnd::not_run)];
  // run_case returns accepted only with accept and failed only without it, so the count left out
  // here is zero.
  TextStr summary = std::to_string(passed) + " passed, " +
                    (settings.accept ? std::to_string(accepted) + " accepted"
                                     : std::to_string(failed) + " failed");
  if (not_run > 0) {
    summary += ", " + std::to_string(not_run) + " not run";
  }
  messages.line(summary);
  return failed > 0 || not_run > 0 ? 1 : 0;
}
