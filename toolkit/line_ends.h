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

// The lines of a rule database as the mode reads them, in file order.
std::vector<TextStr> split_entries(std::string_view text, LineEnds mode);

// True when the text holds an LF byte but no CR LF pair, so that without --lf it is one line.
bool only_lf_line_ends(std::string_view text);

// The lines of the text as the mode reads them, without their ends, as views into it.
std::vector<std::string_view> line_views(std::string_view text, LineEnds mode);

// The number of lines of the text as the mode reads them.
std::size_t count_lines(std::string_view text, LineEnds mode);

#endif  // KELPIN_TOOLKIT_LINE_ENDS_H_
