#include "conversion/markers.h"

#include <algorithm>

#include "review/review.h"
#include "rules/code_form.h"

namespace {

enum class Marker { keep, off, on };

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
}

// True when text[at...] is word (lower case) in any case, not followed by a name's byte.
bool word_here(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) {
    return false;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) {
      return false;
    }
  }
  return at + word.size() == text.size() || !is_name_char(text[at + word.size()]);
}

constexpr std::string_view kName = "kelpin";

// True when the ":" at offset colon of text ends "kelpin" in any case, not part of a longer
// name.
bool ends_name(std::string_view text, std::size_t colon) {
  if (colon < kName.size()) {
    return false;
  }
  const std::size_t at = colon - kName.size();
  for (std::size_t i = 0; i < kName.size(); ++i) {
    if (lower(text[at + i]) != kName[i]) {
      return false;
    }
  }
  return at == 0 || !is_name_char(text[at - 1]);
}

// The markers of a comment, in order.
void markers_of(std::string_view comment, std::vector<Marker>& markers) {
  markers.clear();
  for (std::size_t colon = comment.find(':'); colon != std::string_view::npos;
       colon = comment.find(':', colon + 1)) {
    if (!ends_name(comment, colon)) {
      continue;
    }
    std::size_t at = colon + 1;
    while (at < comment.size() && is_blank(comment[at])) {
      ++at;
    }
    if (word_here(comment, at, "keep")) {
      markers.push_back(Marker::keep);
    } else if (word_here(comment, at, "off")) {
      markers.push_back(Marker::off);
    } else if (word_here(comment, at, "on")) {
      markers.push_back(Marker::on);
    }
  }
}

}  // namespace

std::vector<std::size_t> kept_lines(std::string_view text) {
  std::vector<std::size_t> kept;
  std::size_t pushed = 0;  // the last line in kept
  auto keep = [&](std::size_t first, std::size_t last) {
    for (std::size_t line = std::max(first, pushed + 1); line <= last; ++line) {
      kept.push_back(line);
    }
    pushed = std::max(pushed, last);
  };
  bool off = false;
  std::size_t off_from = 0;
  LineCounter counter(text);
  std::vector<Marker> markers;
  CodeMap map;
  // Only a ":" after "kelpin" can be part of a marker; each line that holds one is read once.
  for (std::size_t colon = text.find(':'); colon != std::string_view::npos;
       colon = text.find(':', colon + 1)) {
    if (!ends_name(text, colon)) {
      continue;
    }
    std::size_t begin = text.rfind("\r\n", colon);
    begin = begin == std::string_view::npos ? 0 : begin + 2;
    std::size_t end = text.find("\r\n", colon);
    end = end == std::string_view::npos ? text.size() : end;
    const std::string_view line = text.substr(begin, end - begin);
    map.read(line);
    markers_of(line.substr(map.code_end()), markers);
    if (!markers.empty()) {
      const std::size_t number = counter.line_of(begin);
      for (const Marker marker : markers) {
        if (marker == Marker::off && !off) {
          off = true;
          off_from = number;
        } else if (marker == Marker::on && off) {
          keep(off_from, number);
          off = false;
        }
      }
      if (!off) {
        keep(number, number);
      }
    }
    colon = end;  // the rest of the line is read
    if (colon >= text.size()) {
      break;
    }
  }
  if (off) {
    const std::size_t ends = counter.line_of(text.size());
    const bool ended = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
    keep(off_from, ended ? ends - 1 : ends);
  }
  return kept;
}
