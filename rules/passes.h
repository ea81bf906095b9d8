#ifndef KELPIN_RULES_PASSES_H_
#define KELPIN_RULES_PASSES_H_

#include <string_view>
#include <vector>

#include "rules/matcher.h"
#include "rules/observer.h"
#include "toolkit/text.h"

// The rule passes of the editor. Each rewrites every rule-target line of the text under the
// entries of its database (one entry per CR LF line, used exactly as written, tried in file
// order against the ASCII upper-cased line) and writes every line back with CR LF.
enum class RuleKind {
  rem_line,  // "REM " in front of a line that contains any keyword
  deletion,  // the first occurrence of each keyword in turn removed
  replace,   // the first occurrence of each pair's find text (before "@@") replaced by its
             // replacement (between the first and the second "@@"), pair after pair
};

struct RulePass {
  RuleKind kind;
  std::vector<TextStr> entries;  // the database's lines
};

// A run of passes prepared once (all their entries in one matcher), for any number of texts;
// run may be called from several threads at once.
class RulePasses {
 public:
  explicit RulePasses(const std::vector<RulePass>& passes);

  // The text after each pass in turn. The result is exactly that of running each pass over the
  // whole text in turn, including where a rewrite brings a CR LF pair into a line, which the
  // passes after it then read as two lines. Without passes, the text as it is; with any pass,
  // every line ends with CR LF. An observer is told of every entry applied, with the
  // number of the line of text it came from.
  TextStr run(std::string_view text, PassObserver* observer = nullptr) const;

  // The same result, put into sink piece by piece; text must stay valid while the sink is in
  // use. The stretches of lines that no pass changes go to the sink as they lie in text.
  void run(std::string_view text, TextSink& sink, PassObserver* observer = nullptr) const;

 private:
  // The entries of every pass, numbered in one sequence.
  struct Finds {
    std::vector<std::string_view> texts;  // what is searched for: views into the passes
    std::vector<TextStr> replacements;    // what takes its place (empty for the keyword passes)
    std::vector<std::size_t> begin;       // pass n owns entries begin[n] .. begin[n + 1] - 1
  };
  static Finds collect(const std::vector<RulePass>& passes);
  // Every member is made from the arguments alone, so their order does not matter.
  RulePasses(const std::vector<RulePass>& passes, const Finds& finds);

  friend class RuleRun;
  std::vector<RuleKind> kinds_;
  std::vector<std::size_t> find_lengths_;
  std::vector<TextStr> replacements_;
  std::vector<std::size_t> begin_;
  EntryMatcher matcher_;
};

#endif  // KELPIN_RULES_PASSES_H_
