/*
 * Takes one kelpin command from its tokens to an exit code: help, version, a database check, rule
 * tests or the conversion of one file. A conversion loads the source and the steps first, then
 * runs them through a producer that writes into the sink of a diff, of the questions, of a save or
 * of a handoff. FileFigures is shared by these stages and filled as they run, so statistics and
 * reports are made last. Usage errors end with 2, an interrupted question round with 130 and other
 * failed conversions with 1.
 */
#include "kelpin/driver.h"

#include <algorithm>

#include "conversion/handoff.h"
#include "conversion/interactive.h"
#include "conversion/rule_tests.h"
#include "conversion/steps.h"
#include "report/diff.h"
#include "report/html.h"
#include "report/sarif.h"
#include "toolkit/disk.h"
#include "toolkit/environment.h"
#include "toolkit/keys.h"
#include "toolkit/options.h"
#include "toolkit/path.h"

namespace {

const char kUsage[] = "Usage: kelpin [OPTION]... <pathname> <lang>";
const char kVersion[] = "1.0";
const TextStr kBanner = TextStr("KELPIN ") + kVersion;

// Token n, or the empty text when there is none.
TextStr argument(const std::vector<TextStr>& arguments, std::size_t n) {
  // A missing token and an empty one look the same to the callers, so "kelpin" alone and "kelpin
  // '' rq" both end at the usage line.
  return n < arguments.size() ? arguments[n] : TextStr();
}

// Covers option errors, on standard error with code 2. A conversion without its path or tag does
// not come here: convert_file prints its own line after the banner and returns 1.
int usage_error(const TextStr& what) {
  error_line("kelpin: " + what);
  error_line(kUsage);
  return 2;
}

// --interactive: asks about each change of result on the terminal, then saves what was
// decided under out; the exit code (130 when interrupted, nothing saved).
int ask_and_save(const FileBytes& text, TextStr& converted, LineEnds mode, const FileResult& result,
                 const TextStr& out, const Messages& messages, FileFigures& figures) {
  std::vector<Decided> decided;
  ChangeCounts counts;
  ReviewEnd end;
  {
    // The inner block destroys the KeyReader before anything below prints or saves.
    KeyReader keys;
    end = ask_changes(keys, figures.source, text.view(), converted, mode, result.lines.splits,
                      result.changes, figures.warnings, decided, counts);
  }
  // Has to come before the save below: decided may hold answers to only some of the changes at
  // this point.
  if (end == ReviewEnd::interrupted) {
    figures.status = FileStatus::not_saved;
    messages.line("KELPIN: " + out + " not saved: interrupted");
    return 130;
  }
  messages.line(counts_text(counts));
  // With no changes nothing was asked, and converted is saved just as the steps left it.
  if (!result.changes.empty()) {
    converted = decided_text(text.view(), converted, mode, result.lines.splits, decided);
  }
  TextStr why;
  const bool saved = save_file(converted, out, &why);
  figures.status = saved ? FileStatus::saved : FileStatus::not_saved;
  messages.line("KELPIN: " + out + (saved ? " saved" : " not saved"));
  if (!saved) {
    messages.reason(out, why);
  }
  return saved ? 0 : 1;
}

// Whether the entries' hits are counted: for --stats, --report and --html.
bool counts_hits(const Settings& options) {
  // Used both for loading the steps and for converting, so that the two agree on whether figures
  // are kept.
  return options.stats || options.report || options.html;
}

// Converts the loaded source under the steps and previews, saves or hands off the result,
// noting it in figures and, with --html, in part; the exit code.
int write_result(const PreparedSteps& steps, const FileBytes& text, LineEnds mode,
                 const Settings& options, const TextStr& out, const Messages& messages,
                 FileFigures& figures, HtmlPart& part) {
  ConversionSettings settings;
  settings.mode = mode;
  settings.count_hits = counts_hits(options);
  // The HTML page and the questions both work from result.changes and the splits.
  settings.record_lines = options.html || options.interactive;
  settings.annotate = options.annotate;
  // An explicit --jobs wins; file_threads() is used only when the option is absent.
  settings.threads = options.jobs.value_or(file_threads());
  // Warnings that are neither printed nor reported are not looked for.
  settings.review =
      settings.count_hits || options.sarif || !options.quiet || options.fail_on_warning;
  // The warnings come once the steps have run, before the result is saved.
  FileResult result;
  // With --html or --interactive, the result is kept, for the page and the questions.
  const bool keep = options.html || options.interactive;
  // Filled only when keep is true. Otherwise convert writes straight to the sink and the text is
  // not held here.
  TextStr converted;
  // Nothing is converted until one of the branches below calls this. It captures by reference, so
  // result, figures and part have their final contents only after that call.
  const Producer produce = [&](TextSink& sink) {
    if (keep) {
      result = convert(steps, text.view(), settings, converted);
      // The sink gets the same text even when it is kept, so a diff or a save works alike with and
      // without --html.
      sink.append(converted);
    } else {
      result = convert(steps, text.view(), settings, sink);
    }
    figures.warnings = result.rule_warnings;
    figures.kept = result.lines.kept.size();
    if (settings.count_hits) {
      figures.steps = result.steps;
    }
    if (!options.quiet) {
      error_write(review_text(figures.source, figures.warnings, "steps 1-3"));
    }
    if (options.html) {
      part = html_part(0, text.view(), converted, mode, result.lines.splits, result.changes,
                       figures.warnings);
    }
  };
  // Returns before any save or handoff, so a preview leaves no output file, and its code is 0
  // whether or not the texts differ.
  if (options.diff) {
    // Hides the outer converted on purpose of scope: that one stays empty without --html, while
    // this one is collected from the sink in either case.
    const TextStr converted = collect_text(text.size(), produce);
    figures.status = FileStatus::preview;
    ConsoleSink console;
    unified_diff(text.view(), converted, figures.source, out, console);
    console.finish();
    return 0;
  }
  if (options.interactive) {
    // Asked before anything is written, so that Ctrl-C leaves no file behind.
    collect_text(text.size(), produce);
    return ask_and_save(text, converted, mode, result, out, messages, figures);
  }
  // The result goes to the save as it is made; a handoff goes to tansel's files.
  const auto record = [&](TextSink& sink) { sink.append(handoff_record(result.lines)); };
  TextStr why;
  // The order matters for a handoff: record reads result.lines, which produce fills, and the &&
  // skips the record when the converted text could not be written. The messages below name out
  // even then, though only the handoff files are written.
  const bool saved = !options.handoff
                         ? save_file_with(out, produce, &why)
                         : overwrite_unsynced(*options.handoff, produce, &why) &&
                               (!options.handoff_record ||
                                overwrite_unsynced(*options.handoff_record, record, &why));
  figures.status = saved ? FileStatus::saved : FileStatus::not_saved;
  messages.line("KELPIN: " + out + (saved ? " saved" : " not saved"));
  if (!saved) {
    messages.reason(out, why);
  }
  return saved ? 0 : 1;
}

// Checks the arguments, loads the source and the steps and writes the result; the exit code.
int convert_file(const TextStr& base, const Settings& options) {
  const TextStr* report = options.report ? &*options.report : nullptr;
  // The flag is set when a diff is printed or a report is named "-". Under --diff the messages
  // then go to standard error and leave the diff alone on standard output.
  const Messages messages{options.diff || (report != nullptr && *report == "-") ||
                          (options.html && *options.html == "-") ||
                          (options.sarif && *options.sarif == "-")};
  messages.line(kBanner);
  const TextStr path = argument(options.paths, 0);
  if (path.empty()) {
    messages.line("Usage: kelpin <pathname> <lang>");
    return 1;
  }
  const TextStr lang = argument(options.paths, 1);
  if (lang.empty()) {
    messages.line("missing <lang> arg");
    return 1;
  }
  const std::optional<TextStr> out = checked_output_path(path, messages);
  // Starts as failed with an empty output name if the path was refused, so reports can still
  // describe a run that stopped early.
  FileFigures figures{path, out.value_or(TextStr()), FileStatus::failed, 0, {}, {}};
  int code = 1;
  HtmlPart part;
  FileBytes text;
  PreparedSteps steps;
  LineEnds mode = LineEnds::crlf;
  // Both fields are set before the load because steps is handed to it. An absent --jobs compares
  // unequal to 1, so only an explicit "-j 1" asks for one thread here.
  steps.keep_figures = counts_hits(options);
  steps.one_thread = options.jobs == 1u;
  const SourceAndSteps loaded =
      out ? load_source_and_rule_steps(path, database_folder(base, options.database), lang,
                                       options.line_ends, messages, text, mode, steps)
          : SourceAndSteps::no_source;
  // A source can be read without its steps being ready: its lines are then counted for the report,
  // but nothing is converted and code stays 1.
  if (loaded != SourceAndSteps::no_source) {
    if (report != nullptr) {
      figures.lines = count_lines(text.view(), mode);  // only when reported
    }
    if (loaded == SourceAndSteps::ready) {
      figures.steps = steps.figures;  // empty unless shown or reported
      code = write_result(steps, text, mode, options, *out, messages, figures, part);
      // The output is already saved here; --fail-on-warning changes only the exit code, from 0 to
      // 1.
      if (code == 0 && options.fail_on_warning && !figures.warnings.empty()) {
        code = 1;
      }
    }
  }
  if (options.stats) {
    messages.write(stats_text(figures.steps) + warnings_summary(figures.warnings) +
                   kept_summary(figures.kept) +
                   (options.annotate ? notes_list({figures}) : TextStr()));
  }
  // A report that cannot be written ends the run with 1 at once, even after a good save, and the
  // reports after it are not attempted.
  if (report != nullptr && !write_report(*report, report_json("kelpin", {figures}))) {
    return 1;
  }
  if (options.html &&
      !write_report(*options.html, html_page("kelpin", figures.steps, {figures}, {part}))) {
    return 1;
  }
  if (options.sarif && !write_report(*options.sarif, sarif_log("kelpin", kVersion, {figures}))) {
    return 1;
  }
  return code;
}

}  // namespace

int kelpin_main(const std::vector<TextStr>& arguments) {
  const ParsedSettings parsed = parse_settings(arguments, 1, Program::kelpin, names_a_file);
  if (!parsed.error.empty()) {
    return usage_error(parsed.error);
  }
  const Settings& options = parsed.settings;
  if (options.help) {
    console_line(kUsage);
    console_line("       kelpin --check <lang>");
    console_line("       kelpin --test [--accept] <lang>");
    console_write(settings_help(Program::kelpin));
    return 0;
  }
  if (options.version) {
    print_version(kBanner);
    return 0;
  }
  if (options.interactive && !input_is_terminal()) {
    return usage_error("option '--interactive' needs a terminal on standard input");
  }
  // Refused here because write_result tests diff before interactive, and ask_and_save writes to
  // out without looking at the handoff.
  if (options.interactive && (options.diff || options.handoff)) {
    return usage_error(TextStr("option '--interactive' cannot be used with '") +
                       (options.diff ? "--diff" : "--handoff") + "'");
  }
  // Taken from token 0, which parse_settings skips by starting at 1.
  const TextStr base = folder_part(argument(arguments, 0));
  if (options.check) {
    // With --check and --test the first plain argument is the tag, not a source path. --check is
    // tested first, so it wins if both are set.
    const TextStr lang = argument(options.paths, 0);
    if (lang.empty()) {
      return usage_error("option '--check' needs the <lang> to check");
    }
    return report_findings(
        check_rule_step_databases(database_folder(base, options.database), lang, options.line_ends),
        "kelpin --check");
  }
  if (options.test) {
    const TextStr lang = argument(options.paths, 0);
    if (lang.empty()) {
      return usage_error("option '--test' needs the <lang> to test");
    }
    const TextStr folder = database_folder(base, options.database);
    // The tests use the same folder, tag and line-end setting as a conversion. The lambda loads
    // the steps when run_rule_tests calls it, with default Messages.
    return run_rule_tests(with_separator(rule_tests_folder(folder) + lang),
                          {options.line_ends, options.accept}, [&](PreparedSteps& steps) {
                            return load_rule_steps(folder, lang, options.line_ends, Messages(),
                                                   steps);
                          });
  }
  return convert_file(base, options);
}
