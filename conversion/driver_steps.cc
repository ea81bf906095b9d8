/*
 * Carries out the steps a conversion run shares: sending messages to their destination, checking
 * paths, loading sources and databases, and saving reports. Text given to a Messages goes to a
 * log, a gathered block or the console, and a MessageLog can later replay what it kept into
 * another Messages. A source passes from load_source through take_source to read_line_ends, which
 * settles its line-end mode; load_step_database uses the same last step. Failures are reported
 * through Messages and told to the caller by the return value.
 */
#include "conversion/driver_steps.h"

#include <memory>
#include <utility>

#include "toolkit/batch_io.h"
#include "toolkit/disk.h"
#include "toolkit/environment.h"
#include "toolkit/path.h"
#include "toolkit/process.h"

void Messages::line(std::string_view text) const {
  TextStr line(text);
  line += kConsoleEol;
  write(line);  // one write: a line is never split by another process's writes
}

void Messages::write(std::string_view text) const {
  // The first destination set wins: a log hides block, and block hides to_error.
  if (log != nullptr) {
    log->add(false, text);
  } else if (block != nullptr) {
    block->append(text);
  } else if (to_error) {
    error_write(text);
  } else {
    console_write(text);
  }
}

void Messages::diagnostic(std::string_view text) const {
  if (log != nullptr) {
    // Kept without a line end; on replay, the diagnostic call that receives it adds one.
    log->add(true, text);
  } else if (diagnostics != nullptr) {
    diagnostics->append(text).append(kConsoleEol);
  } else {
    error_line(text);
  }
}

void Messages::reason(const TextStr& path, const TextStr& why) const {
  if (!why.empty()) {
    diagnostic(TextStr(own_program_name()) + ": " + path + ": " + why);
  }
}

void MessageLog::add(bool diagnostic, std::string_view text) {
  // Only neighbouring plain texts merge, so the order against diagnostics holds: writes "A" and
  // "B", diagnostic "C", then write "D" give three entries, "AB", "C" and "D".
  if (!diagnostic && !entries_.empty() && !entries_.back().diagnostic) {
    entries_.back().text.append(text);  // a line and its line end: one write
  } else {
    entries_.push_back({diagnostic, TextStr(text)});
  }
}

void MessageLog::replay(const Messages& messages) const {
  // The entries stay in place, so a second replay repeats them. messages must not lead back to
  // this log, as add would change entries_ during the loop.
  for (const Entry& entry : entries_) {
    if (entry.diagnostic) {
      messages.diagnostic(entry.text);
    } else {
      messages.write(entry.text);
    }
  }
}

void ConsoleSink::append(std::string_view bytes) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  pending_.append(bytes);
  // Tested after the append, so a piece can exceed 1 MiB (1048576 bytes): 1000000 bytes pending
  // plus 100000 more go out as one piece of 1100000. Whatever stays below the limit waits for
  // finish, which the caller must call after the last append.
  if (pending_.size() >= kPiece) {
    finish();
  }
}

void ConsoleSink::finish() {
  console_write(pending_);
  pending_.clear();
}

void print_version(std::string_view banner) {
  console_line(banner);
  console_line("Copyright (c) 2026 the kelpin developers");
  console_line("MIT licence: you may use, change and hand on this program under its terms;");
  console_line("it comes with no warranty (see the LICENSE file).");
}

bool names_a_file(const TextStr& token) {
  return path_exists(token) || is_folder(token);
}

std::optional<TextStr> checked_output_path(const TextStr& path, const Messages& messages) {
  TextStr out = output_path_for(path);
  // Tested before existence, so a path that fails both checks is reported as invalid.
  if (out.empty()) {
    messages.line(path + " invalid pathname");
    return std::nullopt;
  }
  if (!path_exists(path)) {
    messages.line(path + " not found");
    return std::nullopt;
  }
  return out;
}

bool write_report(const TextStr& where, std::string_view json) {
  if (where == "-") {
    console_write(json);
    return true;
  }
  TextStr why;
  if (save_file(json, where, &why)) {
    return true;
  }
  // With no log or diagnostics set, these messages go straight to the console's error output.
  const Messages messages;
  messages.diagnostic(where + ": error: the report cannot be written");
  messages.reason(where, why);
  return false;
}

namespace {

// Says how a file's LF line ends are read, and gives the mode.
LineEnds read_line_ends(const TextStr& path, std::string_view text, LineEndsAsked asked,
                        const Messages& messages) {
  const LineEnds mode = line_ends_of(text, asked);
  // The note is for a mode found from the text; a caller who asked for LF gets none.
  if (!asked && mode == LineEnds::lf) {
    messages.diagnostic(path +
                        ": note: lf-line-ends: the file has LF line ends and no CR LF, so its "
                        "lines end at LF and are written back with LF");
  } else if (mode == LineEnds::crlf && only_lf_line_ends(text)) {
    messages.diagnostic(
        path +
        ": warning: lf-line-ends: the file has LF line ends but no CR LF, so it is read "
        "as one line; --lf reads it by LF line ends");
  }
  return mode;
}

}  // namespace

bool load_source(const TextStr& path, LineEndsAsked asked, const Messages& messages,
                 FileBytes& text, LineEnds& mode) {
  TextStr why;
  const bool read = load_file(path, text, &why);
  return take_source(path, read, why, text, asked, messages, mode);
}

bool take_source(const TextStr& path, bool read, const TextStr& why, const FileBytes& text,
                 LineEndsAsked asked, const Messages& messages, LineEnds& mode) {
  // On failure mode keeps its old value, so callers must test the result first.
  if (!read) {
    messages.line(path + " cannot be read");
    messages.reason(path, why);
    return false;
  }
  mode = read_line_ends(path, text.view(), asked, messages);
  return true;
}

StepDatabase load_step_database(const TextStr& db, std::string_view title, LineEndsAsked asked,
                                const Messages& messages, SharedText& text, LineEnds& mode,
                                FileBytes room) {
  if (!path_exists(db)) {
    return StepDatabase::absent;
  }
  messages.line(title);
  FileBytes contents = std::move(room);
  TextStr why;
  if (!load_file(db, contents, &why)) {
    messages.line(db + " cannot be read");
    messages.reason(db, why);
    return StepDatabase::unreadable;
  }
  // Has to come before contents is moved from below.
  mode = read_line_ends(db, contents.view(), asked, messages);
  // The file's own block, shared as it is: it does not move with the FileBytes that owns it.
  auto file = std::make_shared<const FileBytes>(std::move(contents));
  text = SharedText(file, file->view(), file->padded());
  return StepDatabase::loaded;
}
