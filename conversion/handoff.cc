#include "conversion/handoff.h"

#include <algorithm>
#include <charconv>

namespace {

const char kHeader[] = "kelpin-lines 1";

// Reads a whole number from 1 on at text[at...], moving at past it and one blank after it.
bool read_number(std::string_view text, std::size_t& at, std::size_t& number) {
  const std::size_t begin = at;
  number = 0;
  // Nineteen digits reach at most 9999999999999999999, which a 64-bit size_t still holds; a
  // twentieth could overflow it.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - begin < 19) {
    number = number * 10 + static_cast<std::size_t>(text[at] - '0');
    ++at;
  }
  if (at == begin || number == 0) {
    return false;
  }
  if (at < text.size() && text[at] == ' ') {
    ++at;
  }
  return true;
}

bool parse_lines(std::string_view text, EarlierSteps& lines) {
  std::size_t at = 0;
  auto next_line = [&](std::string_view& line) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      return false;  // every line, the last included, ends with LF
    }
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string_view line;
  if (!next_line(line) || line != kHeader) {
    return false;
  }
  // Room for as many entries as the record could hold (each line takes 6 bytes or more), so
  // that the lists are not copied as they grow.
  const std::size_t most = (text.size() - at) / 6;
  lines.commented_out.reserve(most);
  while (at < text.size()) {
    if (!next_line(line)) {
      return false;
    }
    if (line == "lf" && lines.commented_out.empty() && lines.splits.empty() && lines.kept.empty() &&
        lines.line_ends == LineEnds::crlf) {
      lines.line_ends = LineEnds::lf;
      continue;
    }
    std::size_t pos = 0;
    std::size_t number = 0;
    if (line.substr(0, 4) == "rem ") {
      pos = 4;
      if (!read_number(line, pos, number) || pos != line.size()) {
        return false;
      }
      lines.commented_out.push_back(number);
    } else if (line.substr(0, 6) == "split ") {
      pos = 6;
      std::size_t count = 0;
      if (!read_number(line, pos, number) || !read_number(line, pos, count) || pos != line.size() ||
          count < 2) {
        return false;
      }
      lines.splits.push_back({number, count});
    } else if (line.substr(0, 5) == "keep ") {
      pos = 5;
      if (!read_number(line, pos, number) || pos != line.size() ||
          (!lines.kept.empty() && number <= lines.kept.back())) {
        return false;
      }
      lines.kept.push_back(number);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

TextStr handoff_record(const EarlierSteps& lines) {
  // Written in place, each number straight into the text: a record of 56,000 lines made of
  // small texts joined took a millisecond. Its room is reserved once, for numbers as long as
  // the largest.
  std::size_t largest = 0;
  for (const std::size_t line : lines.commented_out) {
    largest = std::max(largest, line);
  }
  for (const SplitLine& split : lines.splits) {
    largest = std::max({largest, split.line, split.lines});
  }
  for (const std::size_t line : lines.kept) {
    largest = std::max(largest, line);
  }
  char digits[24];
  const std::size_t longest =
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, largest).ptr - digits);
  TextStr text;
  text.reserve(sizeof kHeader + 3 +
               (lines.commented_out.size() + lines.kept.size()) * (5 + longest + 1) +
               lines.splits.size() * (6 + 2 * (longest + 1)));
  text += kHeader;
  text += '\n';
  if (lines.line_ends == LineEnds::lf) {
    text += "lf\n";
  }
  const auto number = [&text, &digits](std::size_t value, char after) {
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    text += after;
  };
  for (const std::size_t line : lines.commented_out) {
    text += "rem ";
    number(line, '\n');
  }
  for (const SplitLine& split : lines.splits) {
    text += "split ";
    number(split.line, ' ');
    number(split.lines, '\n');
  }
  for (const std::size_t line : lines.kept) {
    text += "keep ";
    number(line, '\n');
  }
  return text;
}

bool parse_handoff_record(std::string_view text, EarlierSteps& lines) {
  if (parse_lines(text, lines)) {
    return true;
  }
  // Drops what was appended before the bad line.
  lines = EarlierSteps();
  return false;
}
