#include "tansel/driver.h"

#include <algorithm>
#include <thread>

#include "conversion/batch.h"
#include "conversion/driver_steps.h"
#include "conversion/handoff.h"
#include "conversion/steps.h"
#include "tansel/starter_databases.h"
#include "toolkit/environment.h"
#include "toolkit/options.h"
#include "toolkit/path.h"

namespace {

const char kUsage[] = "Usage: tansel [OPTION]... <pathname>";

const std::vector<KnownOption> kOptions = conversion_options(
    "check the four databases a run would use and exit",
    {
        {"--init", nullptr, false, nullptr, "write the starter databases into database/ and exit"},
        {"--batch", nullptr, false, nullptr,
         "convert every PATH, files and folders (any other option does it too)"},
        {"--jobs", "-j", true, "N", "files converted at once (default: the number of cores)"},
        {"--ext", nullptr, true, "LIST",
         "extensions of the files taken from folders, comma separated (default: bas)"},
        {"--in-place", nullptr, false, nullptr, "write each result over its source, not to -kz"},
    });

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
  if (!steps.edit_line) {
    if (!save_kelpins()) {
      console_line(out + " not saved");
      return 1;
    }
    console_line("TANSEL edit complete");
    return 0;
  }
  steps.prepare();
  ConversionSettings settings;
  settings.review = true;
  const bool saved = save_file_with(out, [&](TextSink& sink) {
    const FileResult result = convert(steps, text.view(), settings, sink, &earlier);
    error_write(review_text(path, result.edit_warnings, "step 4"));
  });
  if (!saved) {
    if (pending.made()) {
      save_kelpins();  // the output stays as kelpin left it
    }
    console_line(out + " not saved");
    return 1;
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

// The value of --jobs: a whole number from 1 on; 0 when it is not one.
unsigned jobs_value(const TextStr& text) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != TextStr::npos) {
    return 0;
  }
  return static_cast<unsigned>(std::stoul(text));
}

// The extensions of --ext: comma separated, none of them empty.
bool extensions_value(const TextStr& text, std::vector<TextStr>& extensions) {
  extensions.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == TextStr::npos ? text.size() : comma;
    if (end == start) {
      return false;
    }
    extensions.push_back(text.substr(start, end - start));
    if (comma == TextStr::npos) {
      return true;
    }
    start = comma + 1;
  }
}

int usage_error(const TextStr& what) {
  error_line("tansel: " + what);
  error_line(kUsage);
  return 2;
}

}  // namespace

int tansel_main(const std::vector<TextStr>& arguments) {
  const TextStr base = arguments.empty() ? TextStr() : folder_part(arguments[0]);
  const ParsedOptions options = parse_options(arguments, 1, kOptions);
  if (!options.error.empty()) {
    return usage_error(options.error);
  }
  BatchSettings settings;
  settings.jobs = std::max(1u, std::thread::hardware_concurrency());
  if (const TextStr* jobs = options.value("--jobs")) {
    settings.jobs = jobs_value(*jobs);
    if (settings.jobs == 0) {
      return usage_error("option '--jobs' needs a whole number from 1 to 9999, not '" + *jobs +
                         "'");
    }
  }
  settings.extensions = {"bas"};
  if (const TextStr* ext = options.value("--ext")) {
    if (!extensions_value(*ext, settings.extensions)) {
      return usage_error("option '--ext' needs extensions separated by commas, not '" + *ext + "'");
    }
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
    const std::vector<Finding> own = check_edit_line_database(base, mode);
    findings.insert(findings.end(), own.begin(), own.end());
    return report_findings(findings, "tansel --check");
  }
  if (options.positionals.empty()) {
    error_line(kUsage);
    return 1;
  }
  settings.mode = mode;
  settings.diff = options.has("--diff");
  settings.stats = options.has("--stats");
  settings.in_place = options.has("--in-place");
  settings.quiet = options.has("--quiet");
  settings.report = options.value("--report");
  return run_batch(base, options.positionals, settings);
}
