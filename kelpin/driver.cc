#include "driver.h"

#include "passes.h"
#include "toolkit/environment.h"

namespace {

struct Step {
  const char* stem;
  const char* title;
  RuleKind kind;
};

const Step kSteps[] = {
    {"remline", "STEP 1: REM LINE", RuleKind::rem_line},
    {"delete", "STEP 2: DELETE", RuleKind::deletion},
    {"replace", "STEP 3: REPLACE", RuleKind::replace},
};

}  // namespace

int kelpin_main() {
  console_line("KELPIN 1.0");
  const TextStr base = program_base();
  const TextStr path = command_arg(1);
  if (path.empty()) {
    console_line("Usage: kelpin <pathname> <lang>");
    return 1;
  }
  const TextStr lang = command_arg(2);
  if (lang.empty()) {
    console_line("missing <lang> arg");
    return 1;
  }
  const TextStr out = output_path_for(path);
  if (out.empty()) {
    console_line(path + " invalid pathname");
    return 1;
  }
  if (!path_exists(path)) {
    console_line(path + " not found");
    return 1;
  }
  LineBuffer text;
  if (!load_file(path, text)) {
    console_line(path + " cannot be read");
    return 1;
  }
  // The passes run together once every database is loaded; the result is that of running
  // them one after the other.
  std::vector<RulePass> passes;
  for (const Step& step : kSteps) {
    const TextStr db = base + "database" + kFolderSeparator + step.stem + "." + lang;
    if (!path_exists(db)) {
      continue;
    }
    console_line(step.title);
    LineBuffer database;
    if (!load_file(db, database)) {
      console_line(db + " cannot be read");
      return 1;
    }
    passes.push_back({step.kind, read_all_lines(database)});
  }
  run_rule_passes(text, passes);
  if (!save_file(text, out)) {
    console_line("KELPIN: " + out + " not saved");
    return 1;
  }
  console_line("KELPIN: " + out + " saved");
  return 0;
}
