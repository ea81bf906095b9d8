#include "conversion/notes.h"

#include <cstring>

#include "conversion/conversion.h"
#include "rules/code_form.h"

namespace {

constexpr std::string_view kMark = "' kelpin: ";

// True when line ends inside a string literal: it has no comment and an odd number of quotes.
bool ends_in_literal(std::string_view line) {
  if (CodeMap(line).code_end() < line.size()) {
    return false;
  }
  std::size_t quotes = 0;
  for (const char c : line) {
    quotes += c == '"' ? 1 : 0;
  }
  return quotes % 2 == 1;
}

// True when a note of a known kind starts at offset at of line.
bool note_at(std::string_view line, std::size_t at) {
  const std::string_view rest = line.substr(at + kMark.size());
  for (const WarningKindName& kind : kWarningKinds) {
    const std::size_t length = std::strlen(kind.name);
    if (rest.size() >= length + 2 && rest.substr(0, length) == kind.name &&
        rest.substr(length, 2) == ": ") {
      return true;
    }
  }
  return false;
}

// The line without its notes, and the separator put before them.
std::string_view unnoted(std::string_view line) {
  if (line.find(kMark) == std::string_view::npos) {
    return line;
  }
  for (std::size_t at = line.find(kMark, CodeMap(line).code_end()); at != std::string_view::npos;
       at = line.find(kMark, at + 1)) {
    if (!note_at(line, at)) {
      continue;
    }
    if (at > 0 &&
        (line[at - 1] == ' ' || (line[at - 1] == '"' && ends_in_literal(line.substr(0, at - 1))))) {
      --at;
    }
    return line.substr(0, at);
  }
  return line;
}

}  // namespace

TextStr note_text(const ReviewWarning& warning) {
  return TextStr(kMark) + warning_kind_name(warning.kind) + ": " + warning.text;
}

bool may_hold_notes(std::string_view text) {
  return text.find(kMark) != std::string_view::npos;
}

TextStr without_notes(std::string_view text, LineEnds mode) {
  TextStr out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = mode == LineEnds::lf ? text.find('\n', at) : text.find("\r\n", at);
    end = end == std::string_view::npos ? text.size() : end;
    std::size_t line_end = end;
    if (mode == LineEnds::lf && end < text.size() && end > at && text[end - 1] == '\r') {
      --line_end;  // the CR of a CR LF is the line end's
    }
    out.append(unnoted(text.substr(at, line_end - at)));
    const std::size_t next = end == text.size() ? end : end + (mode == LineEnds::lf ? 1 : 2);
    out.append(text.substr(line_end, next - line_end));
    at = next;
  }
  return out;
}

TextStr with_notes(std::string_view text, const std::vector<ReviewWarning>& warnings,
                   const std::vector<SplitLine>& splits) {
  TextStr out;
  out.reserve(text.size() + warnings.size() * 80);
  auto warning = warnings.begin();
  // The notes go to the last line of the text that their source line became.
  TextLines text_lines(splits);
  std::size_t number = 1;
  for (std::size_t at = 0; at < text.size(); ++number) {
    const Line line = line_at(text, at);
    out.append(line.text);
    bool first = true;
    while (warning != warnings.end() && text_lines.last_of(warning->line) <= number) {
      if (first && ends_in_literal(line.text)) {
        out.append(1, '"');
      } else {
        out.append(1, ' ');
      }
      out.append(note_text(*warning));
      first = false;
      ++warning;
    }
    out.append(text.substr(at + line.text.size(), line.next - at - line.text.size()));
    at = line.next;
  }
  return out;
}
