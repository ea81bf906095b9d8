#include "driver.h"

#include "edit_line.h"
#include "kelpin/conversion.h"
#include "starter_databases.h"
#include "toolkit/diff.h"
#include "toolkit/driver_steps.h"
#include "toolkit/environment.h"
#include "toolkit/options.h"
#include "toolkit/path.h"

namespace {

const char kUsage[] = "Usage: tansel [OPTION]... <pathname>";

const std::vector<OptionSpec> kOptions = {
    {"--help", "-h", false, nullptr, "show this help and exit"},
    {"--version", nullptr, false, nullptr, "show the version and exit"},
    {"--diff", nullptr, false, nullptr,
     "save nothing; print a unified diff from the source to the result"},
    {"--stats", nullptr, false, nullptr, "after the run, list each entry's hits by step"},
    {"--report", nullptr, true, "FILE",
     "write the figures as JSON to FILE (\"-\": standard output)"},
    {"--check", nullptr, false, nullptr, "check the four databases a run would use and exit"},
    {"--lf", nullptr, false, nullptr, "lines end at LF or CR LF, and are written back with LF"},
    {"--init", nullptr, false, nullptr, "write the starter databases into database/ and exit"},
};

// The child is started as "kelpin", so its databases are those of the current folder.
const TextStr kKelpinBase;

// Everything between the title and the key wait of a run without options; the exit code.
int convert_with_kelpin(const TextStr& base, const TextStr& path) {
  const Messages messages;
  if (path.empty()) {
    error_line(kUsage);
    return 1;
  }
  const std::optional<TextStr> checked = checked_output_path(path, messages);
  if (!checked) {
    return 1;
  }
  const TextStr& out = *checked;
  // The child is started as "kelpin" so that it finds its databases in the current folder.
  // It writes its result, without waiting for the disk, into a file of tansel's beside the
  // output, which tansel then saves under the output name once: a crash leaves the output
  // either as it was or complete. Where no such file can be made, kelpin saves the output
  // itself and tansel saves it again, as before.
  const TextStr kelpin = TextStr("kelpin") + kExecutableSuffix;
  TextStr pending;
  const bool handoff = create_temporary_beside(out, pending);
  std::vector<TextStr> child_arguments{kelpin, path, "rq"};
  if (handoff) {
    child_arguments.insert(child_arguments.begin() + 1, "--handoff=" + pending);
  }
  switch (run_child(kelpin, child_arguments)) {
    case ChildStatus::not_started:
      if (handoff) {
        remove_file(pending);
      }
      console_line(kelpin + " not found");
      return 1;
    case ChildStatus::failed:
      if (handoff) {
        remove_file(pending);
      }
      return 1;  // kelpin has said why; an older output must not be taken for its result
    case ChildStatus::succeeded:
      break;
  }
  const TextStr& loaded = handoff ? pending : out;
  if (!handoff && !path_exists(out)) {
    console_line(out + " not found");
    return 1;
  }
  FileBytes text;
  if (!load_file(loaded, text)) {
    if (handoff) {
      remove_file(pending);
    }
    console_line(out + " cannot be read");
    return 1;
  }
  // Saves kelpin's result as it is under the output name.
  auto save_kelpins = [&] {
    return handoff ? publish_file(pending, out) : save_file(text.view(), out);
  };
  const TextStr db = database_path(base, "editline.rq");
  std::vector<TextStr> entries;
  switch (load_step_database(db, "STEP 4: EDIT LINE", LineEnds::crlf, messages, entries)) {
    case StepDatabase::absent:
      console_line(db + " not found");
      if (!save_kelpins()) {
        console_line(out + " not saved");
        return 1;
      }
      break;
    case StepDatabase::unreadable:
      if (handoff) {
        save_kelpins();  // kelpin has said it saved the output: it stays as kelpin left it
      }
      return 1;
    case StepDatabase::loaded: {
      const EditLineRules rules(entries);
      if (!save_file_with(out, [&](TextSink& sink) { rules.run(text.view(), sink); })) {
        if (handoff) {
          save_kelpins();  // the output stays as kelpin left it
        }
        console_line(out + " not saved");
        return 1;
      }
      if (handoff) {
        remove_file(pending);
      }
      break;
    }
  }
  console_line("TANSEL edit complete");
  return 0;
}

// tansel --init: the starter databases into database/ of the current folder, never over a
// file that is there.
int write_starter_databases() {
  const TextStr folder = database_path("", "");
  if (!make_folder(folder)) {
    console_line(folder + " cannot be made");
    return 1;
  }
  int code = 0;
  for (const StarterDatabase& database : kStarterDatabases) {
    const TextStr path = database_path("", database.name);
    if (path_exists(path)) {
      console_line(path + " kept: it exists");
    } else if (save_file(database.bytes, path)) {
      console_line(path + " written");
    } else {
      console_line(path + " cannot be written");
      code = 1;
    }
  }
  return code;
}

// With an option, all four steps run in this process, with the databases the two programs
// would use, and one save; nothing is waited for.
int convert_in_process(const TextStr& base, const ParsedOptions& options) {
  const LineEnds mode = options.has("--lf") ? LineEnds::lf : LineEnds::crlf;
  const bool diff = options.has("--diff");
  const TextStr* report = options.value("--report");
  const Messages messages{diff || (report != nullptr && *report == "-")};
  const TextStr path = options.positionals.empty() ? TextStr() : options.positionals[0];
  if (path.empty()) {
    error_line(kUsage);
    return 1;
  }
  const std::optional<TextStr> out = checked_output_path(path, messages);
  FileFigures figures{path, out.value_or(TextStr()), "failed", 0, {}};
  auto finish = [&](int code) {
    if (options.has("--stats")) {
      messages.write(stats_text(figures.steps));
    }
    if (report != nullptr && !write_report(*report, report_json("tansel", {figures}))) {
      return 1;
    }
    return code;
  };
  if (!out) {
    return finish(1);
  }
  messages.line("KELPIN 1.0");
  FileBytes text;
  if (!load_source(path, mode, messages, text)) {
    return finish(1);
  }
  figures.lines = count_lines(text.view(), mode);
  RuleSteps steps;
  if (!load_rule_steps(kKelpinBase, "rq", mode, messages, steps)) {
    return finish(1);
  }
  figures.steps = steps.figures;
  const TextStr db = database_path(base, "editline.rq");
  std::vector<TextStr> entries;
  const StepDatabase edit_line =
      load_step_database(db, "STEP 4: EDIT LINE", mode, messages, entries);
  if (edit_line == StepDatabase::unreadable) {
    return finish(1);
  }
  if (edit_line == StepDatabase::absent) {
    messages.line(db + " not found");
  } else {
    figures.steps.push_back(
        {4, "STEP 4: EDIT LINE", db, entries, std::vector<std::size_t>(entries.size(), 0)});
  }
  const bool observe = options.has("--stats") || report != nullptr;
  TextStr result;
  if (steps.passes.empty() && edit_line == StepDatabase::absent) {
    result = text.view();  // without a pass, not even the line ends change
  } else {
    TextStr storage;
    TextStr converted(pass_input(text.view(), mode, storage));
    if (!steps.passes.empty()) {
      HitCounter counter(figures.steps, 0);
      converted = RulePasses(steps.passes).run(converted, observe ? &counter : nullptr);
    }
    if (edit_line == StepDatabase::loaded) {
      HitCounter counter(figures.steps, steps.passes.size());
      converted = EditLineRules(entries).run(converted, observe ? &counter : nullptr);
    }
    result = crlf_to_mode(std::move(converted), mode);
  }
  if (diff) {
    figures.status = "preview";
    console_write(unified_diff(text.view(), result, path, *out));
    return finish(0);
  }
  if (!save_file(result, *out)) {
    figures.status = "not saved";
    messages.line(*out + " not saved");
    return finish(1);
  }
  figures.status = "saved";
  messages.line("TANSEL edit complete");
  return finish(0);
}

}  // namespace

int tansel_main(const std::vector<TextStr>& arguments) {
  const TextStr base = arguments.empty() ? TextStr() : folder_part(arguments[0]);
  const ParsedOptions options = parse_options(arguments, 1, kOptions);
  if (!options.error.empty()) {
    error_line("tansel: " + options.error);
    error_line(kUsage);
    return 2;
  }
  if (!options.any()) {
    set_console_title("TANSEL 1.1");
    const int exit_code =
        convert_with_kelpin(base, options.positionals.empty() ? TextStr() : options.positionals[0]);
    wait_for_key();
    return exit_code;
  }
  if (options.has("--help")) {
    console_line(kUsage);
    console_write(options_help(kOptions));
    return 0;
  }
  if (options.has("--version")) {
    console_line("TANSEL 1.1");
    return 0;
  }
  if (options.has("--init")) {
    return write_starter_databases();
  }
  const LineEnds mode = options.has("--lf") ? LineEnds::lf : LineEnds::crlf;
  if (options.has("--check")) {
    std::vector<Finding> findings = check_rule_step_databases(kKelpinBase, "rq", mode);
    const std::vector<Finding> own =
        check_database_file(database_path(base, "editline.rq"), 4, DatabaseKind::edit_line, mode);
    findings.insert(findings.end(), own.begin(), own.end());
    return report_findings(findings, "tansel --check");
  }
  return convert_in_process(base, options);
}
