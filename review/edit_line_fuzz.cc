// Fuzz target: the edit-line pass against its plain rendering, also when reviewed. The input is
// split at its first "|||" into the text and the database, which may start with "#forms:". The
// text's lines that start with "~" are also run as kept lines.

#include <cstdint>
#include <cstdlib>

#include "review/edit_line_review.h"
#include "rules/edit_line.h"
#include "rules/plain_edit_line.h"
#include "rules/plain_kept.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TextStr input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find("|||");
  const TextStr text = input.substr(0, cut);
  const TextStr entries = cut == TextStr::npos ? TextStr() : input.substr(cut + 3);
  const std::vector<TextStr> lines = split_lines(entries);
  const TextStr expected = plain_edit_line_pass(text, lines);
  const Database database = parse_database(RuleKind::edit_line, lines);
  EditLineReview review(database.rules, database.forms);
  if (EditLineRules(database).run(text) != expected ||
      EditLineRules(database).run(text, &review) != expected) {
    std::abort();
  }
  const std::vector<std::size_t> kept = lines_starting_with(text, '~');
  if (EditLineRules(database).run(text, nullptr, &kept) !=
      plain_with_kept(text, kept,
                      [&](const TextStr& line) { return plain_edit_line_pass(line, lines); })) {
    std::abort();
  }
  // The review reads any bytes.
  review.finish();
  return 0;
}
