#ifndef KELPIN_CONVERSION_DRIVER_STEPS_H_
#define KELPIN_CONVERSION_DRIVER_STEPS_H_

// The steps that both drivers take, with the console messages they print.

#include <optional>
#include <string_view>
#include <vector>

#include "toolkit/environment.h"
#include "toolkit/line_ends.h"
#include "toolkit/text.h"

// Where a driver's own messages (banner, step titles, saved lines) go: standard output, or
// standard error when standard output carries a diff or a report; or, for one file of a
// batch, texts that are printed later as one block.
class MessageLog;
struct Messages {
  bool to_error = false;
  TextStr* block = nullptr;        // when set, the messages are gathered here
  TextStr* diagnostics = nullptr;  // when set, the diagnostics are gathered here
  MessageLog* log = nullptr;       // when set, every message is kept here instead, in order

  // Writes the text and a console line end.
  void line(std::string_view text) const;
  // Writes the text as it is.
  void write(std::string_view text) const;
  // Writes a diagnostic line ("PATH: warning: KIND: text") and a line end to standard error.
  void diagnostic(std::string_view text) const;
  // After a message that a file could not be read or saved, says why, as a diagnostic:
  // "PROGRAM: PATH: REASON" (the system's text). Nothing when why is empty.
  void reason(const TextStr& path, const TextStr& why) const;
};

// Messages kept in the order they were given, to be given later to other messages.
class MessageLog {
 public:
  void add(bool diagnostic, std::string_view text);
  // Gives each message kept to messages, in order.
  void replay(const Messages& messages) const;

 private:
  struct Entry {
    bool diagnostic;  // else written as it is
    TextStr text;
  };
  std::vector<Entry> entries_;
};

// Standard output as a sink, written in pieces of about 1 MiB; finish writes the rest.
class ConsoleSink final : public TextSink {
 public:
  void append(std::string_view bytes) override;
  void finish();

 private:
  TextStr pending_;
};

// --version: the banner ("KELPIN 1.0") on a line of its own, as scripts read it, then the
// copyright and the licence.
void print_version(std::string_view banner);

// True when token names an existing file or folder: a path, though it starts with "-".
bool names_a_file(const TextStr& token);

// The output path for the source path, once the checks both programs make have passed;
// otherwise prints "PATH invalid pathname" (no "." in the file name) or "PATH not found" and
// gives nothing.
std::optional<TextStr> checked_output_path(const TextStr& path, const Messages& messages);

// Loads a source file and tells how its lines are read (see line_ends_of): a note on standard
// error says so when its LF line ends are followed, a warning when --crlf reads them as one
// line; prints "PATH cannot be read" when that fails.
bool load_source(const TextStr& path, LineEndsAsked asked, const Messages& messages,
                 FileBytes& text, LineEnds& mode);
// The same for a source whose bytes load_file has read into text already, or failed to
// (read false, why its reason).
bool take_source(const TextStr& path, bool read, const TextStr& why, const FileBytes& text,
                 LineEndsAsked asked, const Messages& messages, LineEnds& mode);

// Writes a report to the file where, or to standard output for "-"; false, after saying so on
// standard error, when it cannot be saved.
bool write_report(const TextStr& where, std::string_view json);

enum class StepDatabase {
  absent,      // no such file: nothing printed
  loaded,      // the step's title printed, the entries loaded
  unreadable,  // the step's title and "DB cannot be read" printed
};

// Looks for a step's database and, when it exists, prints the step's title and loads its bytes
// into text, with how its lines are read (warning, as for a source, on LF line ends without
// --lf). The bytes go into room's storage where it has room for them (see FileBytes::room).
StepDatabase load_step_database(const TextStr& db, std::string_view title, LineEndsAsked asked,
                                const Messages& messages, SharedText& text, LineEnds& mode,
                                FileBytes room = {});

#endif  // KELPIN_CONVERSION_DRIVER_STEPS_H_
