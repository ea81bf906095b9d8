#include "kelpin/driver.h"

#include "conversion/handoff.h"
#include "conversion/steps.h"
#include "report/diff.h"
#include "toolkit/environment.h"
#include "toolkit/options.h"
#include "toolkit/path.h"

namespace {

const char kUsage[] = "Usage: kelpin [OPTION]... <pathname> <lang>";

// Token n, or the empty text when there is none.
TextStr argument(const std::vector<TextStr>& arguments, std::size_t n) {
  return n < arguments.size() ? arguments[n] : TextStr();
}

int usage_error(const TextStr& what) {
  error_line("kelpin: " + what);
  error_line(kUsage);
  return 2;
}

}  // namespace

int kelpin_main(const std::vector<TextStr>& arguments) {
  const ParsedSettings parsed = parse_settings(arguments, 1, Program::kelpin);
  if (!parsed.error.empty()) {
    return usage_error(parsed.error);
  }
  const Settings& options = parsed.settings;
  if (options.help) {
    console_line(kUsage);
    console_line("       kelpin --check <lang>");
    console_write(settings_help(Program::kelpin));
    return 0;
  }
  if (options.version) {
    console_line("KELPIN 1.0");
    return 0;
  }
  const TextStr base = folder_part(argument(arguments, 0));
  const LineEnds mode = options.line_ends;
  if (options.check) {
    const TextStr lang = argument(options.paths, 0);
    if (lang.empty()) {
      return usage_error("option '--check' needs the <lang> to check");
    }
    return report_findings(check_rule_step_databases(base, lang, mode), "kelpin --check");
  }
  const bool diff = options.diff;
  const TextStr* report = options.report ? &*options.report : nullptr;
  const Messages messages{diff || (report != nullptr && *report == "-")};
  messages.line("KELPIN 1.0");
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
  FileFigures figures{path, out.value_or(TextStr()), "failed", 0, {}, {}};
  auto finish = [&](int code) {
    if (options.stats) {
      messages.write(stats_text(figures.steps) + warnings_summary(figures.warnings));
    }
    if (report != nullptr && !write_report(*report, report_json("kelpin", {figures}))) {
      return 1;
    }
    return code;
  };
  FileBytes text;
  if (!out || !load_source(path, mode, messages, text)) {
    return finish(1);
  }
  if (report != nullptr) {
    figures.lines = count_lines(text.view(), mode);  // a scan of its own: only when reported
  }
  PreparedSteps steps;
  if (!load_rule_steps(base, lang, mode, messages, steps)) {
    return finish(1);
  }
  figures.steps = steps.figures;
  steps.prepare();
  ConversionSettings settings;
  settings.mode = mode;
  settings.count_hits = options.stats || report != nullptr;
  // Warnings that are neither printed nor reported are not looked for.
  settings.review = settings.count_hits || !options.quiet;
  const TextStr* handoff = options.handoff ? &*options.handoff : nullptr;
  const TextStr* record = options.handoff_record ? &*options.handoff_record : nullptr;
  // The warnings come once the steps have run, before the result is saved.
  FileResult result;
  const Producer produce = [&](TextSink& sink) {
    result = convert(steps, text.view(), settings, sink);
    figures.warnings = result.rule_warnings;
    if (settings.count_hits) {
      figures.steps = result.steps;
    }
    if (!options.quiet) {
      error_write(review_text(path, figures.warnings, "steps 1-3"));
    }
  };
  if (diff) {
    const TextStr converted = collect_text(text.size(), produce);
    figures.status = "preview";
    ConsoleSink console;
    unified_diff(text.view(), converted, path, *out, console);
    console.finish();
    return finish(0);
  }
  // The result goes to the save as it is made.
  const bool saved = handoff == nullptr ? save_file_with(*out, produce)
                                        : overwrite_unsynced(*handoff, produce) &&
                                              (record == nullptr ||
                                               overwrite_unsynced(*record, [&](TextSink& sink) {
                                                 sink.append(handoff_record(result.lines));
                                               }));
  if (!saved) {
    figures.status = "not saved";
    messages.line("KELPIN: " + *out + " not saved");
    return finish(1);
  }
  figures.status = "saved";
  messages.line("KELPIN: " + *out + " saved");
  return finish(0);
}
