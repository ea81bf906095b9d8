#include "kelpin/driver.h"

#include "conversion/handoff.h"
#include "conversion/steps.h"
#include "report/diff.h"
#include "toolkit/environment.h"
#include "toolkit/options.h"
#include "toolkit/path.h"

namespace {

const char kUsage[] = "Usage: kelpin [OPTION]... <pathname> <lang>";

const std::vector<KnownOption> kOptions = conversion_options(
    "check the databases for the tag (kelpin --check <lang>) and exit",
    {{"--handoff", nullptr, true, "FILE",
      "put the result into FILE, which exists, without waiting for the disk (tansel's use)"},
     {"--handoff-record", nullptr, true, "FILE",
      "with --handoff: put what the steps did to the lines into FILE, which exists"}});

// Token n, or the empty text when there is none.
TextStr argument(const std::vector<TextStr>& arguments, std::size_t n) {
  return n < arguments.size() ? arguments[n] : TextStr();
}

int usage_error(const TextStr& what) {
  error_line("kelpin: " + what);
  error_line(kUsage);
  return 2;
}

LineEnds mode_of(const ParsedOptions& options) {
  return options.has("--lf") ? LineEnds::lf : LineEnds::crlf;
}

}  // namespace

int kelpin_main(const std::vector<TextStr>& arguments) {
  const ParsedOptions options = parse_options(arguments, 1, kOptions);
  if (!options.error.empty()) {
    return usage_error(options.error);
  }
  if (options.has("--help")) {
    console_line(kUsage);
    console_line("       kelpin --check <lang>");
    console_write(options_help(kOptions));
    return 0;
  }
  if (options.has("--version")) {
    console_line("KELPIN 1.0");
    return 0;
  }
  const TextStr base = folder_part(argument(arguments, 0));
  const LineEnds mode = mode_of(options);
  if (options.has("--check")) {
    const TextStr lang = argument(options.positionals, 0);
    if (lang.empty()) {
      return usage_error("option '--check' needs the <lang> to check");
    }
    return report_findings(check_rule_step_databases(base, lang, mode), "kelpin --check");
  }
  const bool diff = options.has("--diff");
  const TextStr* report = options.value("--report");
  const Messages messages{diff || (report != nullptr && *report == "-")};
  messages.line("KELPIN 1.0");
  const TextStr path = argument(options.positionals, 0);
  if (path.empty()) {
    messages.line("Usage: kelpin <pathname> <lang>");
    return 1;
  }
  const TextStr lang = argument(options.positionals, 1);
  if (lang.empty()) {
    messages.line("missing <lang> arg");
    return 1;
  }
  const std::optional<TextStr> out = checked_output_path(path, messages);
  FileFigures figures{path, out.value_or(TextStr()), "failed", 0, {}, {}};
  auto finish = [&](int code) {
    if (options.has("--stats")) {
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
  settings.count_hits = options.has("--stats") || report != nullptr;
  // Warnings that are neither printed nor reported are not looked for.
  settings.review = settings.count_hits || !options.has("--quiet");
  const TextStr* handoff = options.value("--handoff");
  const TextStr* record = options.value("--handoff-record");
  // The warnings come once the steps have run, before the result is saved.
  FileResult result;
  const Producer produce = [&](TextSink& sink) {
    result = convert(steps, text.view(), settings, sink);
    figures.warnings = result.rule_warnings;
    if (settings.count_hits) {
      figures.steps = result.steps;
    }
    if (!options.has("--quiet")) {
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
