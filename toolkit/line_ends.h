#ifndef KELPIN_TOOLKIT_LINE_ENDS_H_
#define KELPIN_TOOLKIT_LINE_ENDS_H_

// The two ways of reading lines: by CR LF only (every run without --lf), or by LF (--lf).

#include <optional>
#include <string_view>
#include <vector>

#include "toolkit/text.h"

enum class LineEnds {
  crlf,  // only CR LF ends a line; lines are written back with CR LF
  lf,    // LF or CR LF ends a line (the end is not part of the line); written back with LF
};

// How lines are to be read: as asked (--lf, --crlf); when not asked, as a file's own line ends
// tell (see line_ends_of).
using LineEndsAsked = std::optional<LineEnds>;

// The way to read text: as asked, else by LF when it has LF line ends and no CR LF pair, else
// by CR LF.
LineEnds line_ends_of(std::string_view text, LineEndsAsked asked);

// The text's lines as the mode reads them, each followed by CR LF: the form the passes read.
// Identity (a copy) for LineEnds::crlf.
TextStr lines_to_crlf(std::string_view text, LineEnds mode);

// The text's lines as each LF ends them, a CR before it being part of the line (how a text
// that LineEnds::lf wrote reads back exactly), each followed by CR LF.
TextStr lf_lines_to_crlf(std::string_view text);

// A text whose lines all end with CR LF, with each line end written as the mode writes it.
TextStr crlf_to_mode(TextStr text, LineEnds mode);

// Calls each(line) for every line of the text as the mode reads them, in order, without its
// end, as a view into the text. A final line without an end is a line; a text's last line end
// is followed by no empty line.
template <class Each>
void for_each_line(std::string_view text, LineEnds mode, Each&& each) {
  if (mode == LineEnds::crlf) {
    for (LineReader reader(text); !reader.at_end();) {
      each(reader.next());
    }
    return;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    if (lf != std::string_view::npos && end > start && text[end - 1] == '\r') {
      --end;  // the CR of a CR LF
    }
    each(text.substr(start, end - start));
    start = next;
  }
}

// True when the text holds an LF byte but no CR LF pair, so that without --lf it is one line.
bool only_lf_line_ends(std::string_view text);

// The lines of the text as the mode reads them (see for_each_line), as views into it: a rule
// database's entries, in file order.
std::vector<std::string_view> line_views(std::string_view text, LineEnds mode);

// The number of lines of the text as the mode reads them.
std::size_t count_lines(std::string_view text, LineEnds mode);

#endif  // KELPIN_TOOLKIT_LINE_ENDS_H_
