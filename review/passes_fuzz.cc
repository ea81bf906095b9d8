// Fuzz target: the rule passes against their plain rendering, also when reviewed. The input's first
// byte picks the kinds of up to three passes; the rest is split at "|||" into the text and one
// database for each pass. The text's lines that start with "~" are also run as kept lines.

#include <cstdint>
#include <cstdlib>

#include "review/rule_review.h"
#include "rules/passes.h"
#include "rules/plain_kept.h"
#include "rules/plain_passes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const unsigned kinds = data[0];
  const TextStr input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<TextStr> parts;
  std::size_t from = 0;
  for (std::size_t cut; parts.size() < 3 && (cut = input.find("|||", from)) != TextStr::npos;
       from = cut + 3) {
    parts.push_back(input.substr(from, cut - from));
  }
  parts.push_back(input.substr(from));
  std::vector<RulePass> passes;
  for (std::size_t n = 1; n < parts.size(); ++n) {
    const unsigned pick = (kinds >> (2 * (n - 1))) & 3;
    const RuleKind kind =
        pick == 0 ? RuleKind::rem_line : (pick == 1 ? RuleKind::deletion : RuleKind::replace);
    passes.push_back({kind, split_lines(parts[n])});
  }
  const TextStr expected = plain_rule_passes(parts[0], passes);
  RuleReview review(passes);
  if (RulePasses(passes).run(parts[0]) != expected ||
      RulePasses(passes).run(parts[0], &review) != expected) {
    std::abort();
  }
  // Without a pass, the text is not even split into lines.
  const std::vector<std::size_t> kept = lines_starting_with(parts[0], '~');
  if (!passes.empty() && RulePasses(passes).run(parts[0], nullptr, nullptr, &kept) !=
                             plain_with_kept(parts[0], kept, [&](const TextStr& line) {
                               return plain_rule_passes(line, passes);
                             })) {
    std::abort();
  }
  return 0;
}
