#ifndef KELPIN_TOOLKIT_DRIVER_STEPS_H_
#define KELPIN_TOOLKIT_DRIVER_STEPS_H_

// The steps that both drivers take, with the console messages they print.

#include <optional>
#include <string_view>
#include <vector>

#include "text.h"

// The output path for the source path, once the checks both programs make have passed;
// otherwise prints "PATH invalid pathname" (no "." in the file name) or "PATH not found" and
// gives nothing.
std::optional<TextStr> checked_output_path(const TextStr& path);

enum class StepDatabase {
  absent,      // no such file: nothing printed
  loaded,      // the step's title printed, the entries loaded
  unreadable,  // the step's title and "DB cannot be read" printed
};

// Looks for a step's database and, when it exists, prints the step's title and loads it.
StepDatabase load_step_database(const TextStr& db, std::string_view title,
                                std::vector<TextStr>& entries);

#endif  // KELPIN_TOOLKIT_DRIVER_STEPS_H_
