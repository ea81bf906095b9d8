/*
 * Writes the warnings of a run as one SARIF log, by appending text in a single pass. sarif_log
 * lists each warning kind as a rule, then adds a result for each warning that names its rule by
 * index, so the values of WarningKind must equal the positions in kWarningKinds. path_uri makes
 * the URI that a file's results carry: it settles the prefix first, then percent-encodes what is
 * left of the path.
 */
#include "report/sarif.h"

namespace {

// The standard's published schema.
const char kSchema[] =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";

bool is_separator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

// ASCII letters only, whatever the locale, so a byte of a non-ASCII name is never taken for a
// letter.
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The bytes of a path's part, separators as "/", the others percent-encoded unless unreserved.
void append_encoded(std::string_view part, PathStyle style, TextStr& out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const char c : part) {
    // Unsigned, so that the shift below gives 0 to 15: 0xC3 becomes 12 and 3, "%C3".
    const auto b = static_cast<unsigned char>(c);
    if (is_separator(c, style)) {
      out += '/';
    } else if (is_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
               c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
}

}  // namespace

TextStr path_uri(std::string_view path, PathStyle style) {
  TextStr out;
  if (style == PathStyle::windows) {
    // Tested before the server form, which also starts with two separators and would take the "?"
    // for a server's name.
    if (path.size() >= 4 && is_separator(path[0], style) && is_separator(path[1], style) &&
        path[2] == '?' && is_separator(path[3], style)) {
      path.remove_prefix(4);  // "\\?\C:\..." or "\\?\UNC\server\..."
      if (path.size() >= 4 && (path.substr(0, 3) == "UNC" || path.substr(0, 3) == "unc") &&
          is_separator(path[3], style)) {
        path.remove_prefix(4);
        out = "file://";
      }
    }
    if (out.empty() && path.size() >= 2 && is_separator(path[0], style) &&
        is_separator(path[1], style)) {
      path.remove_prefix(2);
      out = "file://";  // a server: the URI's authority
    } else if (out.empty() && path.size() >= 3 && is_letter(path[0]) && path[1] == ':' &&
               is_separator(path[2], style)) {
      // Drive and colon are copied as they are, since append_encoded would make the colon "%3A".
      // The separator after them stays in path and becomes the next "/".
      out = "file:///" + TextStr(path.substr(0, 2));
      path.remove_prefix(2);
    }
  }
  if (out.empty() && !path.empty() && is_separator(path[0], style)) {
    out = "file://";
  }
  append_encoded(path, style, out);
  return out;
}

TextStr sarif_log(std::string_view program, std::string_view version,
                  const std::vector<FileFigures>& files) {
  TextStr out = "{\"$schema\": " + json_string(kSchema) +
                ", \"version\": \"2.1.0\", \"runs\": [\n  {\"tool\": {\"driver\": {\"name\": " +
                json_string(program) + ", \"version\": " + json_string(version) + ", \"rules\": [";
  for (std::size_t k = 0; k < kWarningKindCount; ++k) {
    const WarningKindName& kind = kWarningKinds[k];
    const TextStr description = "{\"text\": " + json_string(kind.description) + "}";
    out += k > 0 ? ",\n    " : "\n    ";
    out += "{\"id\": " + json_string(kind.name) + ", \"shortDescription\": " + description +
           ", \"fullDescription\": " + description +
           ", \"defaultConfiguration\": {\"level\": \"warning\"}}";
  }
  out += "]}}, \"columnKind\": \"unicodeCodePoints\", \"results\": [";
  // One flag for all files, because their results share one array; a file without warnings leaves
  // it alone and adds no comma.
  bool first = true;
  for (const FileFigures& file : files) {
    const TextStr uri = json_string(path_uri(file.source));
    for (const ReviewWarning& warning : file.warnings) {
      const std::size_t k = static_cast<std::size_t>(warning.kind);
      out += first ? "\n    " : ",\n    ";
      first = false;
      out += "{\"ruleId\": " + json_string(kWarningKinds[k].name) +
             ", \"ruleIndex\": " + std::to_string(k) +
             ", \"level\": \"warning\", \"message\": {\"text\": " + json_string(warning.text) +
             "}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": " + uri +
             "}";
      // SARIF counts lines and columns from 1, so a 0 is left out as unknown. Without a line the
      // whole region goes, the column with it.
      if (warning.line > 0) {
        out += ", \"region\": {\"startLine\": " + std::to_string(warning.line);
        if (warning.column > 0) {
          out += ", \"startColumn\": " + std::to_string(warning.column);
        }
        out += "}";
      }
      out += "}}]}";
    }
  }
  return out + "]}\n]}\n";
}
