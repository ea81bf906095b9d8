/*
 * Counts the lines in which each entry was applied and turns a run's figures into console texts
 * and a JSON report. HitCounter writes into the caller's StepFigures while the passes run,
 * add_hits adds one set of figures to another, and the text functions only read them. Entries and
 * hits are parallel lists, so an index must mean the same entry in both. Console lines end with
 * kConsoleEol, JSON lines with a plain line feed.
 */
#include "report/report.h"

#include <algorithm>
#include <cstdio>

// Keeps a reference to steps, which must outlive the counter. The hits lists must have their full
// size by now, since the rows of last_line_ take their widths from them.
HitCounter::HitCounter(std::vector<StepFigures>& steps, std::size_t first)
    : steps_(steps), first_(first) {
  for (std::size_t s = first; s < steps.size(); ++s) {
    // kNone is the largest size_t, so a first line that starts at offset 0 still differs from it
    // and is counted.
    last_line_.emplace_back(steps[s].hits.size(), kNone);
  }
}

// Line starts 1, 1 and 4 for one entry count as 2. Each pass and entry has its own last line, so
// calls of different passes may interleave.
void HitCounter::applied(const Application& application) {
  std::size_t& last = last_line_[application.pass][application.entry];
  // Lines come in order within a pass, so a line already counted is the last one counted.
  if (last != application.line_start) {
    last = application.line_start;
    ++steps_[first_ + application.pass].hits[application.entry];
  }
}

const char* file_status_name(FileStatus status) {
  switch (status) {
    case FileStatus::failed:
      return "failed";
    case FileStatus::saved:
      return "saved";
    case FileStatus::not_saved:
      return "not saved";
    case FileStatus::preview:
      return "preview";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

TextStr stats_text(const std::vector<StepFigures>& steps) {
  TextStr out;
  for (const StepFigures& step : steps) {
    out += step.title + ": " + step.database +
           (step.forms.empty() ? "" : " (forms: " + step.forms + ")") + kConsoleEol;
    for (std::size_t e = 0; e < step.entries.size(); ++e) {
      // A 64-bit count has at most 20 digits, so 32 bytes hold it with its padding and NUL. A
      // count over eight digits widens its row and is not cut.
      char count[32];
      std::snprintf(count, sizeof count, "%8zu", step.hits[e]);
      out += count;
      out += "  \"";
      out += step.entries[e];
      out += "\"";
      if (step.hits[e] == 0) {
        out += "  never found";
      }
      out += kConsoleEol;
    }
  }
  return out;
}

// Counts by the enum's value first, then walks kWarningKinds, so the output follows that table's
// order and not the order of the warnings.
TextStr warnings_summary(const std::vector<ReviewWarning>& warnings) {
  std::size_t counts[kWarningKindCount] = {};
  for (const ReviewWarning& warning : warnings) {
    ++counts[static_cast<std::size_t>(warning.kind)];
  }
  TextStr out;
  for (const WarningKindName& kind : kWarningKinds) {
    const std::size_t count = counts[static_cast<std::size_t>(kind.kind)];
    if (count > 0) {
      // An empty out means no kind has been written yet: the first one found brings the heading,
      // later ones a comma.
      out += (out.empty() ? "review warnings: " : ", ") + std::to_string(count) + " " + kind.name;
    }
  }
  return out.empty() ? out : out + kConsoleEol;
}

TextStr kept_summary(std::size_t kept) {
  return kept == 0 ? TextStr() : "lines kept as written: " + std::to_string(kept) + kConsoleEol;
}

TextStr notes_list(const std::vector<FileFigures>& files) {
  std::size_t count = 0;
  // Gathered apart because the heading that goes before the lines holds their count, known only
  // after the loop.
  TextStr lines;
  for (const FileFigures& file : files) {
    for (const ReviewWarning& warning : file.warnings) {
      lines += file.source + ":" + std::to_string(warning.line) + ": " +
               warning_kind_name(warning.kind) + ": " + warning.text + kConsoleEol;
      ++count;
    }
  }
  return count == 0 ? TextStr() : "notes added: " + std::to_string(count) + kConsoleEol + lines;
}

// Steps and entries are matched by position, not by name. What either side lacks is skipped, so an
// empty into stays empty.
void add_hits(std::vector<StepFigures>& into, const std::vector<StepFigures>& more) {
  for (std::size_t s = 0; s < into.size() && s < more.size(); ++s) {
    for (std::size_t e = 0; e < into[s].hits.size() && e < more[s].hits.size(); ++e) {
      into[s].hits[e] += more[s].hits[e];
    }
  }
}

TextStr json_string(std::string_view bytes) {
  TextStr out = "\"";
  for (const char c : bytes) {
    // Where char is signed, 0xE9 would be negative and pass the test for control bytes below.
    const auto b = static_cast<unsigned char>(c);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      out += escape;
    } else if (b >= 0x80) {
      // U+0080..U+00FF in UTF-8.
      out += static_cast<char>(0xC0 | (b >> 6));
      // For 0xE9 the lead byte is 0xC0 | 3 = 0xC3 and this one 0x80 | 0x29 = 0xA9.
      out += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Each list writes its separator before an element, and the first gets only the line break, so no
// comma trails.
TextStr report_json(std::string_view program, const std::vector<FileFigures>& files) {
  TextStr out = "{\"program\": " + json_string(program) + ", \"files\": [";
  for (std::size_t f = 0; f < files.size(); ++f) {
    const FileFigures& file = files[f];
    out += f > 0 ? ",\n  " : "\n  ";
    out += "{\"source\": " + json_string(file.source) +
           ", \"output\": " + json_string(file.output) +
           ", \"status\": " + json_string(file_status_name(file.status)) +
           ", \"lines\": " + std::to_string(file.lines) + ", \"steps\": [";
    for (std::size_t s = 0; s < file.steps.size(); ++s) {
      const StepFigures& step = file.steps[s];
      out += s > 0 ? ",\n    " : "\n    ";
      out += "{\"step\": " + std::to_string(step.step) + ", \"title\": " + json_string(step.title) +
             ", \"database\": " + json_string(step.database);
      if (!step.forms.empty()) {
        // Only a database with a "#forms:" line has them, so older reports read the same.
        out += ", \"forms\": [";
        for (std::size_t at = 0; at < step.forms.size();) {
          // After the last form find gives npos, which min cuts to the size, so at ends one past
          // it and the loop stops. Uncut, npos + 1 would wrap to 0 and start over. "A B" gives 0
          // to 1, then 2 to 3, then at is 4.
          const std::size_t end = std::min(step.forms.find(' ', at), step.forms.size());
          out +=
              (at > 0 ? ", " : "") + json_string(std::string_view(step.forms).substr(at, end - at));
          at = end + 1;
        }
        out += "]";
      }
      out += ", \"entries\": [";
      for (std::size_t e = 0; e < step.entries.size(); ++e) {
        out += e > 0 ? ",\n      " : "\n      ";
        out += "{\"line\": " + std::to_string(e + step.first_line) +
               ", \"entry\": " + json_string(step.entries[e]) +
               ", \"hits\": " + std::to_string(step.hits[e]) + "}";
      }
      out += "]}";
    }
    out += "], \"warnings\": [";
    for (std::size_t w = 0; w < file.warnings.size(); ++w) {
      const ReviewWarning& warning = file.warnings[w];
      out += w > 0 ? ",\n    " : "\n    ";
      out += "{\"line\": " + std::to_string(warning.line) +
             ", \"kind\": " + json_string(warning_kind_name(warning.kind)) +
             ", \"step\": " + std::to_string(warning.step) +
             ", \"entry\": " + json_string(warning.entry) +
             ", \"message\": " + json_string(warning.text) +
             ", \"column\": " + std::to_string(warning.column) +
             ", \"entry_line\": " + std::to_string(warning.entry_line) + "}";
    }
    out += "]}";
  }
  return out + "\n]}\n";
}
