// Fuzz target: the edit-line pass against its plain rendering. The input is split at its
// first "|||" into the text and the database.

#include <cstdint>
#include <cstdlib>

#include "edit_line.h"
#include "plain_edit_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TextStr input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find("|||");
  const TextStr text = input.substr(0, cut);
  const TextStr entries = cut == TextStr::npos ? TextStr() : input.substr(cut + 3);
  const std::vector<TextStr> lines = split_lines(entries);
  if (EditLineRules(lines).run(text) != plain_edit_line_pass(text, lines)) {
    std::abort();
  }
  return 0;
}
