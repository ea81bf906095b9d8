#include "driver.h"

#include "edit_line.h"
#include "edit_line_review.h"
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
  const TextStr kelpin = TextStr("kelpin") + kExecutableSuffix;
  switch (run_child(kelpin, {kelpin, path, "rq"})) {
    case ChildStatus::not_started:
      console_line(kelpin + " not found");
      return 1;
    case ChildStatus::failed:
      return 1;  // kelpin has said why; an older output must not be taken for its result
    case ChildStatus::succeeded:
      break;
  }
  if (!path_exists(out)) {
    console_line(out + " not found");
    return 1;
  }
  TextStr text;
  if (!load_file(out, text)) {
    console_line(out + " cannot be read");
    return 1;
  }
  const TextStr db = database_path(base, "editline.rq");
  std::vector<TextStr> entries;
  switch (load_step_database(db, "STEP 4: EDIT LINE", entries)) {
    case StepDatabase::absent:
      console_line(db + " not found");
      break;
    case StepDatabase::unreadable:
      return 1;
    case StepDatabase::loaded: {
      EditLineReview review(entries);
      text = EditLineRules(entries).run(text, &review);
      print_review(path, review.finish(path), "step 4");
      break;
    }
  }
  if (!save_file(text, out)) {
    console_line(out + " not saved");
    return 1;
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
