#ifndef KELPIN_RULES_EDIT_LINE_H_
#define KELPIN_RULES_EDIT_LINE_H_

#include <string_view>
#include <vector>

#include "rules/kept_lines.h"
#include "rules/matcher.h"
#include "rules/observer.h"
#include "rules/rule.h"
#include "toolkit/text.h"

// The edit-line pass: rewrites every rule-target line of a text under the entries of its
// database, tried in file order against the upper-cased line. "++" and "--" give "INC "/"DEC "
// + the operand + the rest of the line, "-=" and "+=" give plain assignments, "SENDER AS" cuts
// the line at its first "("; any other entry rewrites nothing. Each match narrows the search
// for the later entries to the line's text before that match, not upper-cased again.
//
// Under the form "code", each statement in code is rewritten on its own instead, keeping its
// place and indentation: "x++" gives "INC x", "x--" "DEC x", "x += e" "x = x + e", "x -= e"
// "x = x - e" ("x = x - (e)" when e joins terms with "+" or "-"), for a name x; "SENDER AS"
// cuts the parameter list around it when the sender is its one parameter. Entries that
// rewrite nothing, found in code, still narrow: the statements that end after where one is
// found are left. A comment line (an apostrophe or REM first) passes unchanged. Under
// "words", an entry matches only where it is not part of a longer name; "every" changes
// nothing in this step.
class EditLineRules {
 public:
  // Prepared once, for any number of texts; run may be called from several threads at once.
  // It keeps nothing of the rules' texts: they need not outlive it. dense_bytes: as
  // EntryMatcher takes it.
  explicit EditLineRules(const std::vector<Rule>& rules, Forms forms = {},
                         std::size_t dense_bytes = EntryMatcher::kDenseBytes);
  // The database's lines, with a "#forms:" first line read as such.
  explicit EditLineRules(const std::vector<TextStr>& lines)
      : EditLineRules(parse_database(RuleKind::edit_line, lines)) {}
  explicit EditLineRules(const Database& database)
      : EditLineRules(database.rules, database.forms) {}

  // The text with every line rewritten and written back with CR LF. An observer is told of
  // every entry found, also one that only narrows the search (as pass 0); under "code" once for
  // each entry that rewrote a line, with the whole line's change, and of each entry left. The
  // lines of text whose numbers kept lists (in ascending order) pass as written.
  TextStr run(std::string_view text, PassObserver* observer = nullptr,
              const std::vector<std::size_t>* kept = nullptr) const;

  // The same result, put into sink piece by piece; text must stay valid while the sink is in
  // use.
  void run(std::string_view text, TextSink& sink, PassObserver* observer = nullptr,
           const std::vector<std::size_t>* kept = nullptr) const;

 private:
  struct Scratch;
  // The lowest-numbered entry from begin on that the forms let match in text, at its first
  // such occurrence.
  std::optional<EntryMatcher::Match> first_found(std::string_view text, EntryMatcher::Fold fold,
                                                 std::size_t begin, Scratch& scratch) const;
  // A line under "code": appends its rewritten form to out.
  void convert_code(std::string_view line, std::size_t start, PassObserver* observer,
                    LineCounter& counter, Scratch& scratch, TextStr& out) const;

  struct CodeLine;
  // Gathers the accepted "SENDER AS" offsets and each narrowing entry's first offset.
  void collect_matches(CodeLine& code) const;
  // Lets each narrowing entry in turn cut the search to the text before it.
  void narrow(CodeLine& code) const;
  // Rewrites the statement line[begin, end), blanks around it kept, or leaves it as it is.
  void convert_statement(CodeLine& code, std::size_t begin, std::size_t end) const;
  // The statement line[b, e) with a "SENDER AS" at offset at: cuts its parameter list.
  void convert_sender(CodeLine& code, std::size_t b, std::size_t e, std::size_t at) const;
  // Puts into the scratch the operators of line[b, e) that the database converts.
  void collect_operators(CodeLine& code, std::size_t b, std::size_t e) const;
  // Rewrites line[b, e) by its own operator, and leaves the others.
  void convert_operator(CodeLine& code, std::size_t b, std::size_t e) const;
  // Tells the observer, if any, of the entries that rewrote the line and of those left.
  void report(CodeLine& code) const;

  std::vector<EditRewrite> rewrites_;  // by entry
  std::vector<std::size_t> lengths_;   // by entry
  Forms forms_;
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
  std::size_t operator_entry_[5];  // by EditRewrite: its first entry, or kAbsent
  EntryMatcher matcher_;
};

#endif  // KELPIN_RULES_EDIT_LINE_H_
