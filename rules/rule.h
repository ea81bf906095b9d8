#ifndef KELPIN_RULES_RULE_H_
#define KELPIN_RULES_RULE_H_

// The entries of the rule databases, parsed once at load, and the table of the four steps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "toolkit/line_ends.h"
#include "toolkit/text.h"

// What a database's entries do; each step has one kind.
enum class RuleKind {
  rem_line,   // "REM " in front of a line that contains any keyword
  deletion,   // the first occurrence of each keyword in turn removed
  replace,    // the first occurrence of each pair's find text replaced, pair after pair
  edit_line,  // the operator rewrites; any other entry narrows the search
};

// What an edit-line entry does to the line it is found in.
enum class EditRewrite : std::uint8_t { increment, decrement, subtract, add, sender, none };

// The edit-line entries that rewrite, written exactly so; any other entry only narrows.
struct EditOperator {
  const char* entry;
  EditRewrite rewrite;
};
inline constexpr EditOperator kEditOperators[] = {
    {"++", EditRewrite::increment},     {"--", EditRewrite::decrement},
    {"-=", EditRewrite::subtract},      {"+=", EditRewrite::add},
    {"SENDER AS", EditRewrite::sender},
};

// The edit-line entry's rewrite: none for any entry not in kEditOperators.
EditRewrite edit_rewrite_of(std::string_view entry);

// One database line as its step reads it. Its texts are views into the bytes of its database
// (see Database::text), or into the line given to parse_rule. Small, as a database may hold
// hundreds of thousands: the texts are kept as places in the line.
struct Rule {
  // The line exactly as written in the database.
  std::string_view written() const { return {data_, written_size_}; }
  // What is searched for: the whole entry, or a pair's text before "@@".
  std::string_view searched() const { return {data_, searched_size_}; }
  // A pair's text between the first and the second "@@".
  std::string_view replacement() const { return {data_ + replacement_at_, replacement_size_}; }
  // Sets the texts: searched is written's first searched_size bytes, the replacement its
  // replacement_size bytes from replacement_at. Throws std::bad_alloc for a line of 2^32
  // bytes or more, which cannot be held.
  void set_texts(std::string_view written, std::size_t searched_size,
                 std::size_t replacement_at = 0, std::size_t replacement_size = 0);

  bool has_pair_mark = false;  // a replace entry holds "@@"
  bool extra_field = false;    // a replace entry holds text after a second "@@", ignored
  EditRewrite rewrite = EditRewrite::none;  // an edit-line entry's rewrite
  std::uint32_t line = 0;  // its line in its database, from 1, a "#forms:" line counted; 0: none

 private:
  const char* data_ = nullptr;
  std::uint32_t written_size_ = 0;
  std::uint32_t searched_size_ = 0;
  std::uint32_t replacement_at_ = 0;
  std::uint32_t replacement_size_ = 0;
};

// The one reading of a database line: "FIND@@REPLACEMENT[@@IGNORED]" for replace, the whole
// line for the other kinds. The rule views written, which must outlive it.
Rule parse_rule(RuleKind kind, std::string_view written);

// The BASIC-aware readings that a database opts into with its first line, "#forms:" and one
// or more of the words of kFormWords separated by spaces. A database without that line reads
// its entries as plain substrings.
struct Forms {
  bool words = false;  // an entry matches only where it is not part of a longer name
  bool every = false;  // every occurrence in the line, left to right, not the first only
  bool code = false;   // an entry matches only in code; step 4 rewrites statement by statement
  bool any() const { return words || every || code; }
};

struct FormWord {
  const char* word;
  bool Forms::*flag;
};
inline constexpr FormWord kFormWords[] = {
    {"words", &Forms::words},
    {"every", &Forms::every},
    {"code", &Forms::code},
};
inline constexpr std::string_view kFormsMark = "#forms:";

// A "#forms:" line read: the forms it names and the words it holds that name none.
struct FormsLine {
  Forms forms;
  std::vector<TextStr> unknown;
  bool empty = true;  // it names no word at all
};
// The line read as a forms line; nothing when it does not start with "#forms:". Words are
// separated by runs of spaces.
std::optional<FormsLine> read_forms_line(std::string_view line);

// The forms as a "#forms:" line names them, in the order of kFormWords: "words every code";
// empty for none.
TextStr forms_text(const Forms& forms);

// A whole database as its step reads it. Copies share its bytes: the rules of any copy stay
// valid while it lives.
struct Database {
  Forms forms;
  std::size_t first_line = 1;  // the database line of rules[0]: 2 after a "#forms:" line
  std::vector<Rule> rules;     // views into text
  SharedText text;             // the database's bytes
};
// The one reading of a database, its bytes as read and its lines as the mode reads them (see
// for_each_line): a first line "#forms: ..." gives the forms and is no entry; every other line
// is an entry read by parse_rule. The rules take the memory of room (emptied first): a caller
// may choose where it comes from. An empty room is first made to hold every line; a room with
// any capacity is taken as it is (no count of the lines), and grows only where they outgrow it.
Database parse_database(RuleKind kind, SharedText text, LineEnds mode, std::vector<Rule> room = {});
// The same for a database given as its lines, which are copied into one text.
Database parse_database(RuleKind kind, const std::vector<TextStr>& lines);

// One step of a conversion: kelpin runs steps 1 to 3, tansel all four.
struct StepInfo {
  int number;            // 1 to 4
  const char* name;      // "REM LINE"
  const char* title;     // "STEP 1: REM LINE", as printed when the step runs
  const char* database;  // the database's name before the tag: "remline" is "remline.TAG"
  RuleKind kind;
};
inline constexpr StepInfo kSteps[] = {
    {1, "REM LINE", "STEP 1: REM LINE", "remline", RuleKind::rem_line},
    {2, "DELETE", "STEP 2: DELETE", "delete", RuleKind::deletion},
    {3, "REPLACE", "STEP 3: REPLACE", "replace", RuleKind::replace},
    {4, "EDIT LINE", "STEP 4: EDIT LINE", "editline", RuleKind::edit_line},
};
inline constexpr std::size_t kRuleStepCount = 3;  // kelpin's steps: the first three
inline constexpr const StepInfo& kEditLineStep = kSteps[3];

// The step whose entries are of the kind.
const StepInfo& step_of(RuleKind kind);

#endif  // KELPIN_RULES_RULE_H_
