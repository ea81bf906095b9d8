#ifndef KELPIN_CONVERSION_MARKERS_H_
#define KELPIN_CONVERSION_MARKERS_H_

// The markers in a source's comments that keep lines as written: "kelpin: keep" keeps its
// line; "kelpin: off" keeps its line and the lines after it up to and including the next line
// with "kelpin: on" (or to the end of the text). A line with any marker is kept. A marker is
// "kelpin:" (not part of a longer name), blanks or none, then keep, off or on as a word, all
// in any case, inside a comment as CodeMap reads the line: in a string literal or in code it
// is no marker.

#include <cstddef>
#include <string_view>
#include <vector>

// The kept lines of text (CR LF lines), by number from 1, ascending.
std::vector<std::size_t> kept_lines(std::string_view text);

#endif  // KELPIN_CONVERSION_MARKERS_H_
