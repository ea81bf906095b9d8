#include "driver.h"

#include "passes.h"
#include "toolkit/driver_steps.h"
#include "toolkit/environment.h"
#include "toolkit/path.h"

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

// Token n, or the empty text when there is none.
TextStr argument(const std::vector<TextStr>& arguments, std::size_t n) {
  return n < arguments.size() ? arguments[n] : TextStr();
}

// The option that tansel gives the kelpin it runs: the result goes into an existing file that
// the caller then saves under the output name.
const char kHandoff[] = "--handoff=";

}  // namespace

int kelpin_main(const std::vector<TextStr>& arguments) {
  console_line("KELPIN 1.0");
  const TextStr base = folder_part(argument(arguments, 0));
  std::size_t first = 1;  // the first token after the options
  TextStr handoff;
  const std::size_t prefix = sizeof kHandoff - 1;
  if (argument(arguments, 1).compare(0, prefix, kHandoff) == 0 &&
      argument(arguments, 1).size() > prefix) {
    handoff = argument(arguments, 1).substr(prefix);
    first = 2;
  }
  const TextStr path = argument(arguments, first);
  if (path.empty()) {
    console_line("Usage: kelpin <pathname> <lang>");
    return 1;
  }
  const TextStr lang = argument(arguments, first + 1);
  if (lang.empty()) {
    console_line("missing <lang> arg");
    return 1;
  }
  const std::optional<TextStr> out = checked_output_path(path);
  if (!out) {
    return 1;
  }
  FileBytes text;
  if (!load_file(path, text)) {
    console_line(path + " cannot be read");
    return 1;
  }
  // The passes run together once every database is loaded; the result is that of running
  // them one after the other.
  std::vector<RulePass> passes;
  for (const Step& step : kSteps) {
    std::vector<TextStr> entries;
    switch (load_step_database(database_path(base, TextStr(step.stem) + "." + lang), step.title,
                               entries)) {
      case StepDatabase::absent:
        continue;
      case StepDatabase::unreadable:
        return 1;
      case StepDatabase::loaded:
        passes.push_back({step.kind, std::move(entries)});
    }
  }
  const RulePasses rules(passes);
  const Producer produce = [&](TextSink& sink) { rules.run(text.view(), sink); };
  if (!(handoff.empty() ? save_file_with(*out, produce) : overwrite_unsynced(handoff, produce))) {
    console_line("KELPIN: " + *out + " not saved");
    return 1;
  }
  console_line("KELPIN: " + *out + " saved");
  return 0;
}
