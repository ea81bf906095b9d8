#include "tansel/driver.h"

#include <algorithm>
#include <thread>

#include "conversion/batch.h"
#include "conversion/driver_steps.h"
#include "conversion/handoff.h"
#include "conversion/steps.h"
#include "tansel/starter_databases.h"
#include "toolkit/environment.h"
#include "toolkit/keys.h"
#include "toolkit/options.h"
#include "toolkit/path.h"

namespace {

const char kUsage[] = "Usage: tansel [OPTION]... <pathname>";

// The child is started as "kelpin", so its databases are those of the current folder.
const TextStr kKelpinBase;

// A file of tansel's beside the output that the child writes into, or nothing when none can
// be made; removed when tansel is done with it, unless it was published.
class Scratch {
 public:
  explicit Scratch(const TextStr& beside) : made_(create_temporary_beside(beside, path_)) {}
  ~Scratch() { remove(); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool made() const { return made_; }
  const TextStr& path() const { return path_; }
  void remove() {
    if (made_) {
      remove_file(path_);
      made_ = false;
    }
  }
  // Renames it over path (see publish_file); true when that worked.
  bool publish_as(const TextStr& path) {
    made_ = false;
    return publish_file(path_, path);
  }

 private:
  TextStr path_;
  bool made_;
};

// What kelpin's steps did to the source's lines, from the record it wrote; nothing is known
// when there is none.
EarlierSteps earlier_steps(const Scratch& record) {
  EarlierSteps lines;
  TextStr text;
  if (record.made() && load_file(record.path(), text)) {
    parse_handoff_record(text, lines);
  }
  return lines;
}

// Runs kelpin for the source; false, after saying why where kelpin has not, when it did not
// convert it.
bool run_kelpin(const TextStr& path, const Scratch& pending, const Scratch& record) {
  const TextStr kelpin = TextStr("kelpin") + kExecutableSuffix;
  std::vector<TextStr> child_arguments{kelpin, path, "rq"};
  if (pending.made()) {
    child_arguments.insert(child_arguments.begin() + 1, "--handoff=" + pending.path());
    if (record.made()) {
      child_arguments.insert(child_arguments.begin() + 2, "--handoff-record=" + record.path());
    }
  }
  switch (run_child(kelpin, child_arguments)) {
    case ChildStatus::not_started:
      console_line(kelpin + " not found");
      return false;
    case ChildStatus::failed:
      return false;  // kelpin has said why; an older output must not be taken for its result
    case ChildStatus::succeeded:
      break;
  }
  return true;
}

// Runs step 4 over kelpin's result and saves it under the output name; where step 4 cannot
// run or its result cannot be saved, kelpin's result is saved as it is. The exit code.
int run_step_four(const TextStr& base, const TextStr& path, const TextStr& out,
                  const FileBytes& text, const EarlierSteps& earlier, Scratch& pending) {
  const Messages messages;
  // Saves kelpin's result as it is under the output name.
  auto save_kelpins = [&] {
    return pending.made() ? pending.publish_as(out) : save_file(text.view(), out);
  };
  PreparedSteps steps;
  if (!load_edit_line_step(base, LineEnds::crlf, messages, steps)) {
    if (pending.made()) {
      save_kelpins();  // kelpin has said it saved the output: it stays as kelpin left it
    }
    return 1;
  }
  bool saved = false;
  if (steps.edit_line) {
    steps.prepare();
    ConversionSettings settings;
    settings.review = true;
    saved = save_file_with(out, [&](TextSink& sink) {
      const FileResult result = convert(steps, text.view(), settings, sink, &earlier);
      error_write(review_text(path, result.edit_warnings, "step 4"));
    });
    if (!saved && pending.made()) {
      save_kelpins();  // the output stays as kelpin left it
    }
  } else {
    saved = save_kelpins();
  }
  if (!saved) {
    console_line(out + " not saved");
    return 1;
  }
  console_line("TANSEL edit complete");
  return 0;
}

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
  Scratch pending(out);
  Scratch record(out);
  if (!run_kelpin(path, pending, record)) {
    return 1;
  }
  if (!pending.made() && !path_exists(out)) {
    console_line(out + " not found");
    return 1;
  }
  FileBytes text;
  if (!load_file(pending.made() ? pending.path() : out, text)) {
    console_line(out + " cannot be read");
    return 1;
  }
  const EarlierSteps earlier = earlier_steps(record);
  record.remove();
  return run_step_four(base, path, out, text, earlier, pending);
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

int usage_error(const TextStr& what) {
  error_line("tansel: " + what);
  error_line(kUsage);
  return 2;
}

}  // namespace

int tansel_main(const std::vector<TextStr>& arguments) {
  const TextStr base = arguments.empty() ? TextStr() : folder_part(arguments[0]);
  const ParsedSettings parsed = parse_settings(arguments, 1, Program::tansel);
  if (!parsed.error.empty()) {
    return usage_error(parsed.error);
  }
  const Settings& options = parsed.settings;
  if (!options.any_option) {
    set_console_title("TANSEL 1.1");
    const int exit_code =
        convert_with_kelpin(base, options.paths.empty() ? TextStr() : options.paths[0]);
    wait_for_key();
    return exit_code;
  }
  if (options.help) {
    console_line(kUsage);
    console_write(settings_help(Program::tansel));
    return 0;
  }
  if (options.version) {
    console_line("TANSEL 1.1");
    return 0;
  }
  if (options.init) {
    return write_starter_databases();
  }
  const LineEnds mode = options.line_ends;
  if (options.check) {
    std::vector<Finding> findings = check_rule_step_databases(kKelpinBase, "rq", mode);
    const std::vector<Finding> own = check_edit_line_database(base, mode);
    findings.insert(findings.end(), own.begin(), own.end());
    return report_findings(findings, "tansel --check");
  }
  if (options.paths.empty()) {
    error_line(kUsage);
    return 1;
  }
  if (options.interactive) {
    if (!input_is_terminal()) {
      return usage_error("option '--interactive' needs a terminal on standard input");
    }
    if (options.diff) {
      return usage_error("option '--interactive' cannot be used with '--diff'");
    }
    if (options.jobs.value_or(1) != 1) {
      return usage_error("option '--interactive' converts one file at a time: give no '--jobs'");
    }
  }
  BatchSettings settings;
  settings.interactive = options.interactive;
  settings.jobs = options.interactive
                      ? 1
                      : options.jobs.value_or(std::max(1u, std::thread::hardware_concurrency()));
  settings.extensions = options.extensions;
  settings.mode = mode;
  settings.diff = options.diff;
  settings.stats = options.stats;
  settings.in_place = options.in_place;
  settings.quiet = options.quiet;
  settings.report = options.report ? &*options.report : nullptr;
  settings.html = options.html ? &*options.html : nullptr;
  return run_batch(base, options.paths, settings);
}
