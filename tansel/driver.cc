#include "driver.h"

#include "edit_line.h"
#include "toolkit/driver_steps.h"
#include "toolkit/environment.h"
#include "toolkit/path.h"

namespace {

// Everything between the title and the key wait; returns the exit code.
int convert(const TextStr& base, const TextStr& path) {
  if (path.empty()) {
    return 1;
  }
  const std::optional<TextStr> checked = checked_output_path(path);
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
  switch (load_step_database(db, "STEP 4: EDIT LINE", entries)) {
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

}  // namespace

int tansel_main(const std::vector<TextStr>& arguments) {
  set_console_title("TANSEL 1.1");
  const TextStr base = arguments.empty() ? TextStr() : folder_part(arguments[0]);
  const int exit_code = convert(base, arguments.size() > 1 ? arguments[1] : TextStr());
  wait_for_key();
  return exit_code;
}
