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
  LineBuffer fast{text, 0};
  LineBuffer plain{text, 0};
  LineBuffer fast_db{entries, 0};
  LineBuffer plain_db{entries, 0};
  edit_line_pass(fast, fast_db);
  plain_edit_line_pass(plain, plain_db);
  if (fast.contents != plain.contents) {
    std::abort();
  }
  return 0;
}
