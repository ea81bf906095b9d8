/*
 * Checks a source path or loads a step's database, printing what went wrong so that callers need
 * only act on the result.
 */
#include "driver_steps.h"

#include "environment.h"
#include "path.h"

std::optional<TextStr> checked_output_path(const TextStr& path) {
  TextStr out = output_path_for(path);
  // The name is judged before the disk, so a missing "abc" is reported as invalid, not as not
  // found.
  if (out.empty()) {
    console_line(path + " invalid pathname");
    return std::nullopt;
  }
  if (!path_exists(path)) {
    console_line(path + " not found");
    return std::nullopt;
  }
  return out;
}

StepDatabase load_step_database(const TextStr& db, std::string_view title,
                                std::vector<TextStr>& entries) {
  if (!path_exists(db)) {
    return StepDatabase::absent;
  }
  console_line(title);
  if (!load_entries(db, entries)) {
    console_line(db + " cannot be read");
    return StepDatabase::unreadable;
  }
  return StepDatabase::loaded;
}
