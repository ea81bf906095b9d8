/*
 * Converts text between CR LF and LF line ends, and detects, counts and lists lines by mode. Most
 * splitting goes through for_each_line; lf_lines_to_crlf has its own loop because for_each_line
 * would drop a CR before an LF. Conversions build new text, while line_views points into the
 * caller's text, which must outlive the result.
 */
#include "toolkit/line_ends.h"

TextStr lines_to_crlf(std::string_view text, LineEnds mode) {
  if (mode == LineEnds::crlf) {
    return TextStr(text);
  }
  TextStr out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for_each_line(text, LineEnds::lf, [&](std::string_view line) { append_line(out, line); });
  return out;
}

TextStr crlf_to_mode(TextStr text, LineEnds mode) {
  if (mode == LineEnds::crlf) {
    return text;
  }
  TextStr out;
  out.reserve(text.size());
  for (LineReader reader(text); !reader.at_end();) {
    // A lone LF inside a line is copied unchanged, so it becomes a line end when read back by LF.
    out.append(reader.next());
    out += '\n';
  }
  return out;
}

bool only_lf_line_ends(std::string_view text) {
  const std::size_t lf = text.find('\n');
  return lf != std::string_view::npos && text.find("\r\n") == std::string_view::npos;
}

std::size_t count_lines(std::string_view text, LineEnds mode) {
  std::size_t lines = 0;
  for_each_line(text, mode, [&](std::string_view) { ++lines; });
  return lines;
}

LineEnds line_ends_of(std::string_view text, LineEndsAsked asked) {
  if (asked) {
    return *asked;
  }
  // Text with no LF at all, or with even one CR LF among bare LFs, is read by CR LF.
  return only_lf_line_ends(text) ? LineEnds::lf : LineEnds::crlf;
}

TextStr lf_lines_to_crlf(std::string_view text) {
  TextStr out;
  out.reserve(text.size() + text.size() / 16 + 2);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    // "a\r\nb" is split into "a\r" and "b", giving "a\r\r\nb\r\n".
    append_line(out, text.substr(start, end - start));
    // Without a final LF, end is text.size(), so this steps past it and ends the loop.
    start = end + 1;
  }
  return out;
}

std::vector<std::string_view> line_views(std::string_view text, LineEnds mode) {
  std::vector<std::string_view> lines;
  lines.reserve(lines_at_most(text));
  for_each_line(text, mode, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}
