#include "toolkit/line_ends.h"

namespace {

// Calls each(line) for every line as LineEnds::lf reads it.
template <class Each>
void for_each_lf_line(std::string_view text, Each&& each) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    if (lf != std::string_view::npos && end > start && text[end - 1] == '\r') {
      --end;
    }
    each(text.substr(start, end - start));
    start = next;
  }
}

}  // namespace

TextStr lines_to_crlf(std::string_view text, LineEnds mode) {
  if (mode == LineEnds::crlf) {
    return TextStr(text);
  }
  TextStr out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for_each_lf_line(text, [&](std::string_view line) { append_line(out, line); });
  return out;
}

TextStr crlf_to_mode(TextStr text, LineEnds mode) {
  if (mode == LineEnds::crlf) {
    return text;
  }
  TextStr out;
  out.reserve(text.size());
  for (LineReader reader(text); !reader.at_end();) {
    out.append(reader.next());
    out += '\n';
  }
  return out;
}

std::vector<TextStr> split_entries(std::string_view text, LineEnds mode) {
  if (mode == LineEnds::crlf) {
    return split_lines(text);
  }
  std::vector<TextStr> entries;
  entries.reserve(lines_at_most(text));
  for_each_lf_line(text, [&](std::string_view line) { entries.emplace_back(line); });
  return entries;
}

bool only_lf_line_ends(std::string_view text) {
  const std::size_t lf = text.find('\n');
  return lf != std::string_view::npos && text.find("\r\n") == std::string_view::npos;
}

std::size_t count_lines(std::string_view text, LineEnds mode) {
  std::size_t lines = 0;
  if (mode == LineEnds::crlf) {
    for (LineReader reader(text); !reader.at_end(); reader.next()) {
      ++lines;
    }
  } else {
    for_each_lf_line(text, [&](std::string_view) { ++lines; });
  }
  return lines;
}

LineEnds line_ends_of(std::string_view text, LineEndsAsked asked) {
  if (asked) {
    return *asked;
  }
  return only_lf_line_ends(text) ? LineEnds::lf : LineEnds::crlf;
}

TextStr lf_lines_to_crlf(std::string_view text) {
  TextStr out;
  out.reserve(text.size() + text.size() / 16 + 2);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    append_line(out, text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string_view> line_views(std::string_view text, LineEnds mode) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = mode == LineEnds::crlf ? text.find("\r\n", start) : text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    const std::size_t next = end + (mode == LineEnds::crlf ? 2 : 1);
    if (mode == LineEnds::lf && end > start && text[end - 1] == '\r') {
      --end;
    }
    lines.push_back(text.substr(start, end - start));
    start = next;
  }
  return lines;
}
