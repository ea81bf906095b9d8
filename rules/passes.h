#ifndef KELPIN_RULES_PASSES_H_
#define KELPIN_RULES_PASSES_H_

#include <string_view>
#include <utility>
#include <vector>

#include "rules/kept_lines.h"
#include "rules/matcher.h"
#include "rules/observer.h"
#include "rules/rule.h"
#include "toolkit/text.h"

// The rules of a database, shared by the copies of its pass: a database may hold hundreds of
// thousands.
using SharedRules = SharedList<Rule>;

// The rule passes of steps 1 to 3. Each rewrites every rule-target line of the text under the
// rules of its database, tried in file order against the ASCII upper-cased line, and writes
// every line back with CR LF.
//
// Under the database's forms: with "words" an entry matches only where it is not part of a
// longer name, with "code" only in code (a comment line passes unchanged), and with "every" a
// delete or replace entry acts on each of its occurrences that the other forms accept, left to
// right, judged in the line as the entry found it; a replacement is not searched again.
struct RulePass {
  RuleKind kind;      // rem_line, deletion or replace
  SharedRules rules;  // views into text
  Forms forms;
  SharedText text;  // the database's bytes

  // The database's lines, with a "#forms:" first line read as such.
  RulePass(RuleKind kind, const std::vector<TextStr>& lines)
      : RulePass(kind, parse_database(kind, lines), 0) {}
  // A database read already.
  static RulePass parsed(RuleKind kind, Database database) {
    return RulePass(kind, std::move(database), 0);
  }

 private:
  // Not a constructor of (kind, database), which a list of lines would also fit.
  RulePass(RuleKind kind, Database&& database, int)
      : kind(kind),
        rules(std::move(database.rules)),
        forms(database.forms),
        text(std::move(database.text)) {}
};

// A line of the text that a rewrite split into several, by bringing a CR LF pair into it: the
// passes after it, and the output, have lines in its place.
struct SplitLine {
  std::size_t line;   // its number in the text, from 1
  std::size_t lines;  // how many lines it became, 2 or more
};

// A run of passes prepared once (all their entries in one matcher), for any number of texts;
// run may be called from several threads at once. It shares the passes' rules and bytes, so
// the passes need not outlive it.
class RulePasses {
 public:
  // dense_bytes and threads: as EntryMatcher takes them.
  explicit RulePasses(const std::vector<RulePass>& passes,
                      std::size_t dense_bytes = EntryMatcher::kDenseBytes, unsigned threads = 1);

  // The text after each pass in turn. The result is exactly that of running each pass over the
  // whole text in turn, including where a rewrite brings a CR LF pair into a line, which the
  // passes after it then read as two lines. Without passes, the text as it is; with any pass,
  // every line ends with CR LF. An observer is told of every entry applied, with the
  // number of the line of text it came from. When splits is given, each line that a rewrite
  // split is added to it, in line order. The lines of text whose numbers kept lists (in
  // ascending order) pass every pass as written.
  TextStr run(std::string_view text, PassObserver* observer = nullptr,
              std::vector<SplitLine>* splits = nullptr,
              const std::vector<std::size_t>* kept = nullptr) const;

  // The same result, put into sink piece by piece; text must stay valid while the sink is in
  // use. The stretches of lines that no pass changes go to the sink as they lie in text.
  void run(std::string_view text, TextSink& sink, PassObserver* observer = nullptr,
           std::vector<SplitLine>* splits = nullptr,
           const std::vector<std::size_t>* kept = nullptr) const;

 private:
  friend class RuleRun;
  // The pass of an entry (of every pass, numbered in one sequence): a look along begin_, as
  // the passes are few.
  std::size_t pass_of(std::size_t entry) const;
  const Rule& rule_of(std::size_t entry) const {
    const std::size_t n = pass_of(entry);
    return passes_[n].rules[entry - begin_[n]];
  }
  std::vector<RuleKind> kinds_;
  std::vector<Forms> forms_;  // by pass
  bool any_forms_ = false;
  std::vector<RulePass> passes_;    // copies, which share the rules and bytes
  std::vector<std::size_t> begin_;  // pass n owns entries begin_[n] .. begin_[n + 1] - 1
  EntryMatcher matcher_;
};

#endif  // KELPIN_RULES_PASSES_H_
