#include "tansel/driver.h"

#include <algorithm>
#include <chrono>

#include "conversion/batch.h"
#include "conversion/conversion.h"
#include "conversion/driver_steps.h"
#include "conversion/handoff.h"
#include "conversion/rule_tests.h"
#include "conversion/steps.h"
#include "tansel/starter_databases.h"
#include "toolkit/batch_io.h"
#include "toolkit/disk.h"
#include "toolkit/environment.h"
#include "toolkit/keys.h"
#include "toolkit/options.h"
#include "toolkit/path.h"

namespace {

const char kUsage[] = "Usage: tansel [OPTION]... PATH...";
const char kVersion[] = "1.1";
const TextStr kBanner = TextStr("TANSEL ") + kVersion;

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
  // Renames it over path (see publish_file); true when that worked, else why in *why.
  bool publish_as(const TextStr& path, TextStr* why) {
    made_ = false;
    return publish_file(path_, path, why);
  }

 private:
  TextStr path_;
  bool made_;
};

// What kelpin's steps did to the source's lines, from the record it wrote; without one,
// nothing is known but the line ends of kelpin's result.
EarlierSteps earlier_steps(const Scratch& record, std::string_view result) {
  EarlierSteps lines;
  TextStr text;
  if (!record.made() || !load_file(record.path(), text) || !parse_handoff_record(text, lines)) {
    lines.line_ends = line_ends_of(result, std::nullopt);
  }
  return lines;
}

const TextStr kKelpin = TextStr("kelpin") + kExecutableSuffix;

// kelpin's command line for the source.
std::vector<TextStr> kelpin_arguments(const TextStr& path, const Scratch& pending,
                                      const Scratch& record) {
  std::vector<TextStr> arguments{kKelpin, path, "rq"};
  if (pending.made()) {
    arguments.insert(arguments.begin() + 1, "--handoff=" + pending.path());
    if (record.made()) {
      arguments.insert(arguments.begin() + 2, "--handoff-record=" + record.path());
    }
  }
  return arguments;
}

// Waits for kelpin to end; false, after saying why where kelpin has not, when it did not
// convert the source.
bool kelpin_converted(ChildRun& kelpin) {
  switch (kelpin.wait()) {
    case ChildStatus::not_started:
      console_line(kKelpin + " not found");
      return false;
    case ChildStatus::failed:
      return false;  // kelpin has said why; an older output must not be taken for its result
    case ChildStatus::succeeded:
      break;
  }
  return true;
}

// kelpin, started at once from the calling thread, so that tansel converts kelpin's result
// as it is written; one thread asks of its end.
class KelpinRun {
 public:
  KelpinRun(const TextStr& path, const Scratch& pending, const Scratch& record)
      : child_(kKelpin, kelpin_arguments(path, pending, record)) {}

  // True once kelpin has ended; waits up to the time for it.
  bool ended(std::chrono::microseconds wait) { return child_.ended_within(wait); }
  // Waits until kelpin has ended; true when it converted the source.
  bool converted() {
    if (!waited_) {
      converted_ = kelpin_converted(child_);
      waited_ = true;
    }
    return converted_;
  }

 private:
  ChildRun child_;
  bool waited_ = false;
  bool converted_ = false;
};

// Runs step 4 over kelpin's result and saves it under the output name; where step 4 cannot
// run or its result cannot be saved, kelpin's result is saved as it is. The exit code.
int run_step_four(const TextStr& base, const TextStr& path, const TextStr& out,
                  const FileBytes& text, const EarlierSteps& earlier, Scratch& pending) {
  const Messages messages;
  TextStr why;
  // Saves kelpin's result as it is under the output name.
  auto save_kelpins = [&] {
    return pending.made() ? pending.publish_as(out, &why) : save_file(text.view(), out, &why);
  };
  PreparedSteps steps;
  if (!load_edit_line_step(database_folder(base, std::nullopt), std::nullopt, messages, steps)) {
    if (pending.made()) {
      save_kelpins();  // kelpin has said it saved the output: it stays as kelpin left it
    }
    return 1;
  }
  bool saved = false;
  if (steps.edit_line) {
    steps.prepare(text.view().size());
    ConversionSettings settings;
    settings.review = true;
    saved = save_file_with(
        out,
        [&](TextSink& sink) {
          FileResult result;
          if (earlier.line_ends == LineEnds::crlf) {
            result = convert(steps, text.view(), settings, sink, &earlier);
          } else {
            // kelpin wrote every line followed by LF, a CR before it being the line's own.
            TextStr converted;
            result = convert(steps, lf_lines_to_crlf(text.view()), settings, converted, &earlier);
            sink.append(crlf_to_mode(std::move(converted), LineEnds::lf));
          }
          error_write(review_text(path, result.edit_warnings, "step 4"));
        },
        &why);
    if (!saved && pending.made()) {
      TextStr kept;
      pending.publish_as(out, &kept);  // the output stays as kelpin left it
    }
  } else {
    saved = save_kelpins();
  }
  if (!saved) {
    console_line(out + " not saved");
    messages.reason(out, why);
    return 1;
  }
  console_line("TANSEL edit complete");
  return 0;
}

// After kelpin has ended: loads its result (from the handoff file, or from the output that
// kelpin saved itself) and runs step 4 over it, the whole text at once; the exit code.
int step_four_after_kelpin(const TextStr& base, const TextStr& path, const TextStr& out,
                           Scratch& pending, Scratch& record) {
  const Messages messages;
  if (!pending.made() && !path_exists(out)) {
    console_line(out + " not found");
    return 1;
  }
  FileBytes text;
  TextStr why;
  if (!load_file(pending.made() ? pending.path() : out, text, &why)) {
    console_line(out + " cannot be read");
    messages.reason(out, why);
    return 1;
  }
  const EarlierSteps earlier = earlier_steps(record, text.view());
  record.remove();
  return run_step_four(base, path, out, text, earlier, pending);
}

// Reads kelpin's result as kelpin writes it, until kelpin has ended, into the stream; false,
// with the stream unfinished, when the file could not be read.
bool stream_result(KelpinRun& kelpin, const Scratch& pending, EditStepStream& stream) {
  GrowingFile result;
  if (!result.open(pending.path())) {
    return false;
  }
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const std::unique_ptr<char[]> piece(new char[kPiece]);
  bool widened = false;
  for (;;) {
    // Asked before the read, so that the read after kelpin's end gets its last bytes.
    const bool ended = kelpin.ended(std::chrono::microseconds(0));
    if (ended && !widened) {
      // The rest has the cores to itself.
      stream.widen(processor_count());
      widened = true;
    }
    const long long got = result.read(piece.get(), kPiece);
    if (got < 0) {
      return false;
    }
    if (got > 0) {
      stream.add(std::string_view(piece.get(), static_cast<std::size_t>(got)));
    } else if (ended) {
      return true;
    } else {
      kelpin.ended(std::chrono::microseconds(500));
    }
  }
}

// The default run with a handoff file: while kelpin runs, tansel loads step 4 and converts
// kelpin's result as it is written into a staged output, which it publishes once kelpin has
// ended; the exit code. Its console bytes and files are those of step_four_after_kelpin.
int convert_while_kelpin_runs(const TextStr& base, const TextStr& path, const TextStr& out,
                              Scratch& pending, Scratch& record) {
  // Step 4's messages follow kelpin's: they are gathered until kelpin has ended.
  TextStr titles;
  TextStr notes;
  const Messages gathered{false, &titles, &notes};
  PreparedSteps steps;
  KelpinRun kelpin(path, pending, record);
  const bool loaded =
      load_edit_line_step(database_folder(base, std::nullopt), std::nullopt, gathered, steps);
  TextStr staged;
  TextStr why;
  bool staged_ok = false;
  bool ran = false;  // the stage got as far as the conversion
  bool streamed = false;
  std::vector<ReviewWarning> warnings;
  if (loaded && steps.edit_line) {
    steps.prepare();
    staged_ok = stage_save_with(
        out,
        [&](TextSink& sink) {
          ran = true;
          // As many runs at once as a large file gets threads: they keep up with kelpin, and
          // each more would hold its run's bytes too.
          EditStepStream stream(steps, sink, file_threads());
          stream.expect(regular_file_size(path));  // kelpin's result is about the source's size
          if (stream_result(kelpin, pending, stream) && kelpin.converted()) {
            EarlierSteps earlier;
            TextStr text;
            if (!record.made() || !load_file(record.path(), text) ||
                !parse_handoff_record(text, earlier)) {
              earlier.line_ends = stream.own_line_ends();
            }
            streamed = stream.finish(earlier, warnings);
          }
        },
        staged, &why);
  }
  if (!kelpin.converted()) {
    if (staged_ok) {
      remove_file(staged);
    }
    return 1;  // kelpin has said why; an older output must not be taken for its result
  }
  if (ran && !streamed) {
    // The file could not be read as it grew, or its lines were read otherwise: as before.
    if (staged_ok) {
      remove_file(staged);
    }
    return step_four_after_kelpin(base, path, out, pending, record);
  }
  record.remove();
  console_write(titles);
  error_write(notes);
  const Messages messages;
  if (!loaded) {
    TextStr kept;
    pending.publish_as(out, &kept);  // kelpin has said it saved the output: it stays so
    return 1;
  }
  bool saved = false;
  if (!steps.edit_line) {
    saved = pending.publish_as(out, &why);
  } else {
    error_write(review_text(path, warnings, "step 4"));
    if (staged_ok) {
      // The output that this replaces is freed while kelpin's result is removed, at once.
      ReplacedFile replaced(out);
      saved = publish_file(staged, out, &why);
      if (saved) {
        replaced.let_go_aside();
        pending.remove();
      }
    }
    if (!saved) {
      TextStr kept;
      pending.publish_as(out, &kept);  // the output stays as kelpin left it
    }
  }
  if (!saved) {
    console_line(out + " not saved");
    messages.reason(out, why);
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
  // output, which tansel converts as it grows and then saves under the output name once: a
  // crash leaves the output either as it was or complete. Where no such file can be made,
  // kelpin saves the output itself and tansel saves it again, as before.
  Scratch pending(out);
  Scratch record(out);
  if (pending.made()) {
    return convert_while_kelpin_runs(base, path, out, pending, record);
  }
  ChildRun kelpin(kKelpin, kelpin_arguments(path, pending, record));
  if (!kelpin_converted(kelpin)) {
    return 1;
  }
  return step_four_after_kelpin(base, path, out, pending, record);
}

// Writes the files into the folder, made first, never over a file that is there; false when
// one cannot be written.
template <std::size_t count>
bool write_starter_files(const TextStr& folder, const StarterDatabase (&files)[count]) {
  const Messages messages;
  TextStr why;
  if (!make_folder(folder, &why)) {
    console_line(folder + " cannot be made");
    messages.reason(folder, why);
    return false;
  }
  bool written = true;
  for (const StarterDatabase& file : files) {
    const TextStr path = folder + file.name;
    if (path_exists(path)) {
      console_line(path + " kept: it exists");
    } else if (save_file(file.bytes, path, &why)) {
      console_line(path + " written");
    } else {
      console_line(path + " cannot be written");
      messages.reason(path, why);
      written = false;
    }
  }
  return written;
}

// tansel --init: the starter databases into the folder (database/ of the current folder, or
// the one named), then the starter rule test into its tests/.
int write_starter_databases(const TextStr& folder) {
  if (!write_starter_files(folder, kStarterDatabases)) {
    return 1;
  }
  return write_starter_files(rule_tests_folder(folder), kStarterTest) ? 0 : 1;
}

int usage_error(const TextStr& what) {
  error_line("tansel: " + what);
  error_line(kUsage);
  return 2;
}

// What the batch takes of the options.
BatchSettings batch_settings(const Settings& options) {
  BatchSettings settings;
  settings.interactive = options.interactive;
  settings.jobs = options.interactive ? 1 : options.jobs.value_or(processor_count());
  settings.extensions = options.extensions;
  settings.line_ends = options.line_ends;
  settings.diff = options.diff;
  settings.stats = options.stats;
  settings.in_place = options.in_place;
  settings.backup = options.backup;
  settings.quiet = options.quiet;
  settings.fail_on_warning = options.fail_on_warning;
  settings.annotate = options.annotate;
  settings.report = options.report ? &*options.report : nullptr;
  settings.html = options.html ? &*options.html : nullptr;
  settings.sarif = options.sarif ? &*options.sarif : nullptr;
  settings.version = kVersion;
  return settings;
}

// A run with options: help, version, --init, --check or the batch; the exit code.
int run_with_options(const TextStr& base, const Settings& options) {
  if (options.help) {
    console_line(kUsage);
    console_write(settings_help(Program::tansel));
    return 0;
  }
  if (options.version) {
    print_version(kBanner);
    return 0;
  }
  if (options.init) {
    return write_starter_databases(database_folder(TextStr(), options.database));
  }
  // Steps 1 to 3 use the databases kelpin would: started as "kelpin", it reads those of the
  // current folder. Step 4's are tansel's own.
  const TextStr rule_folder = database_folder(TextStr(), options.database);
  const TextStr edit_line_folder = database_folder(base, options.database);
  if (options.check) {
    std::vector<Finding> findings = check_rule_step_databases(rule_folder, "rq", options.line_ends);
    const std::vector<Finding> own = check_edit_line_database(edit_line_folder, options.line_ends);
    findings.insert(findings.end(), own.begin(), own.end());
    return report_findings(findings, "tansel --check");
  }
  if (options.test) {
    return run_rule_tests(
        rule_tests_folder(rule_folder), {options.line_ends, options.accept},
        [&](PreparedSteps& steps) {
          const Messages messages;
          return load_rule_steps(rule_folder, "rq", options.line_ends, messages, steps) &&
                 load_edit_line_step(edit_line_folder, options.line_ends, messages, steps);
        });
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
  return run_batch(rule_folder, edit_line_folder, options.paths, batch_settings(options));
}

}  // namespace

int tansel_main(const std::vector<TextStr>& arguments) {
  const TextStr base = arguments.empty() ? TextStr() : folder_part(arguments[0]);
  const ParsedSettings parsed = parse_settings(arguments, 1, Program::tansel, names_a_file);
  if (!parsed.error.empty()) {
    return usage_error(parsed.error);
  }
  const Settings& options = parsed.settings;
  // One file named alone is converted as it always was; several, or a folder, are a batch.
  const bool one_file =
      options.paths.size() <= 1 && (options.paths.empty() || !is_folder(options.paths[0]));
  int exit_code = 0;
  if (!options.any_option && one_file) {
    if (kTitleAndKeyWaitByDefault) {
      set_console_title(kBanner);
    }
    exit_code = convert_with_kelpin(base, options.paths.empty() ? TextStr() : options.paths[0]);
  } else {
    exit_code = run_with_options(base, options);
  }
  if (options.wait || (kTitleAndKeyWaitByDefault && !options.any_option && one_file)) {
    wait_for_key();
  }
  return exit_code;
}
