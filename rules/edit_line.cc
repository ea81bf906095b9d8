/*
 * Converts "++", "--", "+=", "-=" and the parameter that a sender entry finds, line by line, in
 * one of two ways. Under the "code" form, convert_code() works by statement: matches of the
 * entries without a rewrite first set a limit, statements that end within it are rewritten, and
 * the observer then hears what was converted and what was left. Otherwise run() rewrites the line
 * as a whole and looks for later entries in the text before the last match. One Scratch serves a
 * whole run, and its first_at must be back to kAbsent between lines.
 */
#include "rules/edit_line.h"

#include <algorithm>

#include "rules/code_form.h"

namespace {

using Fold = EntryMatcher::Fold;
using Rewrite = EditRewrite;

// Indexed by entry, so a match's entry number leads straight to its rewrite.
std::vector<Rewrite> rewrites_of(const std::vector<Rule>& rules) {
  std::vector<Rewrite> rewrites;
  for (const Rule& rule : rules) {
    rewrites.push_back(rule.rewrite);
  }
  return rewrites;
}

// Puts into out the line that an entry found at offset at makes of line. The offset was found
// in an earlier state of the line, so it may lie past its end.
void rewrite_into(Rewrite rewrite, std::string_view line, std::size_t at, TextStr& out) {
  // Both cuts are clamped because substr throws when its start lies past the end. For "x += 1"
  // with at 2, operand is "x " and rest is " 1", which makes "x =x + 1". out must not be the
  // string that line views, since it is cleared before line is copied.
  const std::string_view operand = line.substr(0, std::min(at, line.size()));
  const std::string_view rest = line.substr(std::min(at + 2, line.size()));
  out.clear();
  switch (rewrite) {
    case Rewrite::increment:
    case Rewrite::decrement:
      out.append(rewrite == Rewrite::increment ? "INC " : "DEC ").append(operand).append(rest);
      return;
    case Rewrite::subtract:
    case Rewrite::add:
      out.append(operand).append(1, '=').append(operand);
      out.append(1, rewrite == Rewrite::subtract ? '-' : '+').append(rest);
      return;
    case Rewrite::sender:
      // Without a "(", find gives npos and the line is kept whole.
      out.append(line.substr(0, line.find('(')));
      return;
    case Rewrite::none:
      out.append(line);
      return;
  }
}

std::string_view trimmed_right(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  return trimmed_right(text);
}

// The operator written at offset at of text: "++", "--", "-=", "+=" or none.
Rewrite operator_at(std::string_view text, std::size_t at) {
  // An operator takes two bytes, so the last byte cannot start one.
  if (at + 1 >= text.size()) {
    return Rewrite::none;
  }
  const char c = text[at];
  const char next = text[at + 1];
  if (c == '+') {
    return next == '+' ? Rewrite::increment : next == '=' ? Rewrite::add : Rewrite::none;
  }
  if (c == '-') {
    return next == '-' ? Rewrite::decrement : next == '=' ? Rewrite::subtract : Rewrite::none;
  }
  return Rewrite::none;
}

// An operator of a statement that the database converts.
struct Found {
  std::size_t at;
  Rewrite rewrite;
  std::size_t depth;  // the parentheses open around it
};

}  // namespace

// Buffers that are cleared and refilled, so that lines can reuse their memory. first_at is the
// exception: narrow() resets just the entries listed in narrowing, which spares a pass over the
// whole table for each line.
struct EditLineRules::Scratch {
  CodeMap map;
  std::vector<EntryMatcher::Match> matches;
  std::vector<std::size_t> narrowing;  // entries that narrow, found in code, ascending
  std::vector<std::size_t> senders;    // offsets of accepted "SENDER AS" matches, ascending
  std::vector<Found> operators;
  std::vector<std::size_t> opens;
  std::vector<Left> left;
  std::vector<std::size_t> first_at;  // by entry: its first accepted offset, or kAbsent
  std::vector<std::pair<std::size_t, std::size_t>> used;  // entries that rewrote, first offset
};

EditLineRules::EditLineRules(const std::vector<Rule>& rules, Forms forms, std::size_t dense_bytes)
    : rewrites_(rewrites_of(rules)),
      forms_(forms),
      matcher_(EntryMatcher::Parts{{EntryMatcher::part_of(rules.data(), rules.size())}},
               dense_bytes) {
  for (std::size_t& entry : operator_entry_) {
    entry = kAbsent;
  }
  for (std::size_t e = 0; e < rules.size(); ++e) {
    lengths_.push_back(rules[e].searched().size());
    if (rules[e].rewrite != Rewrite::none) {
      std::size_t& first = operator_entry_[static_cast<std::size_t>(rules[e].rewrite)];
      // The first entry with a given rewrite stands for it under "code". Later duplicates do not
      // replace it, so reports name the first.
      first = first == kAbsent ? e : first;
    }
  }
}

std::optional<EntryMatcher::Match> EditLineRules::first_found(std::string_view text,
                                                              EntryMatcher::Fold fold,
                                                              std::size_t begin,
                                                              Scratch& scratch) const {
  if (!forms_.words) {
    return matcher_.first_match(text, fold, begin, rewrites_.size());
  }
  // Under "words" the matcher's own pick might lie inside a longer name, so the matches are
  // gathered and tested here. The lowest entry wins, then the lowest offset: entry 1 at offset 9
  // beats entry 2 at offset 0.
  scratch.matches.clear();
  matcher_.all_matches(text, fold, begin, rewrites_.size(), scratch.matches);
  std::optional<EntryMatcher::Match> best;
  for (const EntryMatcher::Match& m : scratch.matches) {
    if ((!best || m.entry < best->entry || (m.entry == best->entry && m.offset < best->offset)) &&
        word_bounded(text, m.offset, lengths_[m.entry])) {
      best = m;
    }
  }
  return best;
}

// The state of one line under "code" while its statements are rewritten.
struct EditLineRules::CodeLine {
  std::string_view line;
  std::size_t start;  // where the line starts in the text
  PassObserver* observer;
  LineCounter& counter;
  Scratch& scratch;
  TextStr& out;
  // Initialized from line, which must therefore stay declared before it.
  std::size_t limit = line.size();  // statements that end after this are left
  std::size_t stop = kAbsent;       // the entry that set limit
  std::size_t copied = 0;           // line before this offset is in out
  std::size_t sender = 0;           // the first of scratch.senders not yet passed

  // Records, when observed, that entry found at offset at was left for reason.
  void leave(std::size_t entry, std::size_t at, LeftReason reason, std::string_view operand) {
    if (observer != nullptr) {
      scratch.left.push_back({entry, start, line, at, reason, operand, stop, &counter});
    }
  }
  // Records, when observed, that entry rewrote the line, keeping only its first offset.
  void use(std::size_t entry, std::size_t at) {
    // One entry may convert several statements but is reported once: "a++: b++" notes the
    // increment entry at offset 1 only.
    if (observer != nullptr && std::none_of(scratch.used.begin(), scratch.used.end(),
                                            [&](const std::pair<std::size_t, std::size_t>& u) {
                                              return u.first == entry;
                                            })) {
      scratch.used.emplace_back(entry, at);
    }
  }
};

namespace {

// The parameter list around an offset: from its "(" to past its ")", or close kAbsent.
struct ParameterList {
  std::size_t open;
  std::size_t close;
  bool others;  // a "," at its own depth: more than one parameter
};

// The parameter list of line[b, e) that holds offset at: the last "(" before it still open.
ParameterList parameter_list(std::string_view line, const CodeMap& map, std::size_t b,
                             std::size_t e, std::size_t at, std::vector<std::size_t>& opens) {
  constexpr std::size_t absent = static_cast<std::size_t>(-1);
  ParameterList list{absent, absent, false};
  opens.clear();
  // Brackets in string literals are skipped. In "SUB a(b(1), SENDER AS X)" the "(" at 7 is closed
  // again before the match, so the one at 5 is left as the list's start.
  for (std::size_t i = b; i < at; ++i) {
    if (!map.in_code(i, 1)) {
      continue;
    } else if (line[i] == '(') {
      opens.push_back(i);
    } else if (line[i] == ')' && !opens.empty()) {
      opens.pop_back();
    }
  }
  if (opens.empty()) {
    return list;
  }
  list.open = opens.back();
  std::size_t depth = 0;
  for (std::size_t i = list.open; i < e && list.close == absent; ++i) {
    if (!map.in_code(i, 1)) {
      continue;
    } else if (line[i] == '(') {
      ++depth;
    } else if (line[i] == ')' && --depth == 0) {
      // The scan begins on the "(" itself, so depth is 1 before a ")" can lower it and cannot wrap
      // below zero. A list that does not close before e keeps close absent.
      list.close = i + 1;
    } else if (line[i] == ',' && depth == 1) {
      list.others = true;
    }
  }
  return list;
}

// The statement's own operator: a "++" or "--" that ends it at e, or else its first "+=" or
// "-=" outside parentheses; nullptr when it has none. operators must not be empty.
const Found* own_operator(const std::vector<Found>& operators, std::size_t e) {
  const Found& last = operators.back();
  // The postfix form is tried first. For "a += b++" this picks the "++", whose operand "a += b"
  // convert_operator() then refuses, so the statement stays as written.
  if (last.at + 2 == e &&
      (last.rewrite == Rewrite::increment || last.rewrite == Rewrite::decrement)) {
    return &last;
  }
  // Depth 0 is required so that "f(a += 1)" is not taken for an assignment statement.
  for (const Found& found : operators) {
    if (found.depth == 0 && (found.rewrite == Rewrite::add || found.rewrite == Rewrite::subtract)) {
      return &found;
    }
  }
  return nullptr;
}

// Appends to out what the statement operand own value becomes.
void append_rewritten(Rewrite own, std::string_view operand, std::string_view value, TextStr& out) {
  switch (own) {
    case Rewrite::increment:
    case Rewrite::decrement:
      out.append(own == Rewrite::increment ? "INC " : "DEC ").append(operand);
      return;
    default: {
      const bool subtract = own == Rewrite::subtract;
      // Subtracting a sum needs parentheses: "n -= a + b" becomes "n = n - (a + b)", since without
      // them b would be added. "+=" needs none.
      const bool parenthesized = subtract && joins_terms(value);
      out.append(operand).append(" = ").append(operand).append(subtract ? " - " : " + ");
      out.append(parenthesized ? "(" : "").append(value).append(parenthesized ? ")" : "");
      return;
    }
  }
}

}  // namespace

void EditLineRules::convert_code(std::string_view line, std::size_t start, PassObserver* observer,
                                 LineCounter& counter, Scratch& scratch, TextStr& out) const {
  out.clear();
  scratch.map.read(line);
  // A line that is a comment goes out unchanged, before any match is collected, so first_at stays
  // untouched.
  if (scratch.map.comment_line()) {
    out.append(line);
    return;
  }
  CodeLine code{line, start, observer, counter, scratch, out};
  // The limit must be final before the first statement is converted, because an entry that matches
  // early in the line can still rule out statements anywhere after it.
  collect_matches(code);
  narrow(code);
  scratch.left.clear();
  scratch.used.clear();
  for (const Statement& statement : scratch.map.statements()) {
    convert_statement(code, statement.begin, statement.end);
  }
  // The statements append only up to what they convert. This adds the rest, or the whole line when
  // nothing was converted, and must come before report(), which shows out as the result.
  out.append(line.substr(code.copied));
  report(code);
}

void EditLineRules::collect_matches(CodeLine& code) const {
  Scratch& scratch = code.scratch;
  scratch.matches.clear();
  matcher_.all_matches(code.line, Fold::upper, 0, rewrites_.size(), scratch.matches);
  scratch.narrowing.clear();
  scratch.senders.clear();
  for (const EntryMatcher::Match& m : scratch.matches) {
    const Rewrite rewrite = rewrites_[m.entry];
    // Entries for the four operators are skipped here: collect_operators() finds those itself,
    // with their bracket depth.
    if ((rewrite != Rewrite::none && rewrite != Rewrite::sender) ||
        !form_accepts(forms_, code.line, &scratch.map, m.offset, lengths_[m.entry])) {
      continue;
    }
    if (rewrite == Rewrite::sender) {
      scratch.senders.push_back(m.offset);
    } else if (scratch.first_at[m.entry] == kAbsent) {
      scratch.first_at[m.entry] = m.offset;
      scratch.narrowing.push_back(m.entry);
    } else {
      // The lowest offset is kept whatever order the matches come in. narrow() relies on it: if an
      // entry's first occurrence does not fit before the limit, no later one does.
      scratch.first_at[m.entry] = std::min(scratch.first_at[m.entry], m.offset);
    }
  }
  std::sort(scratch.narrowing.begin(), scratch.narrowing.end());
  std::sort(scratch.senders.begin(), scratch.senders.end());
}

void EditLineRules::narrow(CodeLine& code) const {
  Scratch& scratch = code.scratch;
  // Entries act in ascending order, each on the text the previous one left. With limit 30, entry 2
  // of length 4 at 20 lowers it to 20; entry 5 of length 4 at 18 would end at 22 and is passed
  // over; entry 7 of length 3 at 5 lowers it to 5.
  for (const std::size_t entry : scratch.narrowing) {
    const std::size_t at = scratch.first_at[entry];
    // Restored even when the entry does not narrow, so the next line finds the table empty.
    scratch.first_at[entry] = kAbsent;
    if (at + lengths_[entry] <= code.limit) {
      code.limit = at;
      code.stop = entry;
      if (code.observer != nullptr) {
        code.observer->applied(
            {0, entry, code.start, code.line, code.line, at, code.line, &code.counter});
      }
    }
  }
}

void EditLineRules::convert_statement(CodeLine& code, std::size_t begin, std::size_t end) const {
  const std::string_view line = code.line;
  std::size_t b = begin;
  while (b < end && (line[b] == ' ' || line[b] == '\t')) {
    ++b;
  }
  // b and e leave out the statement's blanks, which are later copied as written. A blank statement
  // is skipped.
  const std::size_t e = b + trimmed_right(line.substr(b, end - b)).size();
  if (b == e) {
    return;
  }
  const std::vector<std::size_t>& senders = code.scratch.senders;
  // Statements come in ascending order, so this cursor only moves forward and drops offsets that
  // belong to earlier statements.
  while (code.sender < senders.size() && senders[code.sender] < b) {
    ++code.sender;
  }
  // A sender match claims the statement: its operators are then neither converted nor reported,
  // even if the parameter itself is left.
  if (code.sender < senders.size() && senders[code.sender] < e) {
    convert_sender(code, b, e, senders[code.sender]);
    return;
  }
  collect_operators(code, b, e);
  if (!code.scratch.operators.empty()) {
    convert_operator(code, b, e);
  }
}

void EditLineRules::convert_sender(CodeLine& code, std::size_t b, std::size_t e,
                                   std::size_t at) const {
  const ParameterList list =
      parameter_list(code.line, code.scratch.map, b, e, at, code.scratch.opens);
  const std::size_t entry = operator_entry_[static_cast<std::size_t>(Rewrite::sender)];
  if (list.close == kAbsent) {
    return;  // not in a parameter list
  }
  // A statement that reaches past the limit is left whole, even when the match itself lies before
  // it.
  if (e > code.limit) {
    code.leave(entry, at, LeftReason::narrowed, {});
  } else if (list.others) {
    code.leave(entry, at, LeftReason::other_parameters,
               code.line.substr(list.open, list.close - list.open));
  } else {
    code.use(entry, at);
    // Drops the list together with the blanks before it: "SUB Click (SENDER AS X)" becomes "SUB
    // Click". Moving copied past the ")" keeps whatever follows the list.
    code.out.append(trimmed_right(code.line.substr(code.copied, list.open - code.copied)));
    code.copied = list.close;
  }
}

void EditLineRules::collect_operators(CodeLine& code, std::size_t b, std::size_t e) const {
  const std::string_view line = code.line;
  const CodeMap& map = code.scratch.map;
  std::vector<Found>& operators = code.scratch.operators;
  operators.clear();
  std::size_t depth = 0;
  for (std::size_t i = b; i + 1 < e; ++i) {
    const char c = line[i];
    if (c != '+' && c != '-') {
      if (c == '(' && map.in_code(i, 1)) {
        ++depth;
      } else if (c == ')' && map.in_code(i, 1) && depth > 0) {
        // An unmatched ")" is passed over, so depth cannot wrap.
        --depth;
      }
      continue;
    }
    // A run of three or more of the same sign ("------", a separator) holds no operator.
    std::size_t run = i;
    while (run < e && line[run] == c) {
      ++run;
    }
    if (run - i >= 3) {
      // The loop's own ++i then moves to the first byte after the run.
      i = run - 1;
      continue;
    }
    const Rewrite rewrite = operator_at(line, i);
    // An operator that no entry converts is not collected, so it is neither rewritten nor reported
    // as left.
    if (rewrite != Rewrite::none && operator_entry_[static_cast<std::size_t>(rewrite)] != kAbsent &&
        map.in_code(i, 2)) {
      operators.push_back({i, rewrite, depth});
      // Skips the operator's second byte, so that it is not read as the start of another.
      ++i;
    }
  }
}

void EditLineRules::convert_operator(CodeLine& code, std::size_t b, std::size_t e) const {
  const std::string_view line = code.line;
  const Found* own = own_operator(code.scratch.operators, e);
  const std::string_view operand =
      own == nullptr ? std::string_view() : trimmed(line.substr(b, own->at - b));
  const bool postfix =
      own != nullptr && (own->rewrite == Rewrite::increment || own->rewrite == Rewrite::decrement);
  const std::string_view value = own == nullptr || postfix
                                     ? std::string_view()
                                     : trimmed(line.substr(own->at + 2, e - own->at - 2));
  // "+=" and "-=" also need a value after them; a postfix operator has none by definition.
  const bool name = own != nullptr && is_operand_name(operand) && (postfix || !value.empty());
  for (const Found& found : code.scratch.operators) {
    const std::size_t entry = operator_entry_[static_cast<std::size_t>(found.rewrite)];
    if (e > code.limit) {
      code.leave(entry, found.at, LeftReason::narrowed, {});
    } else if (&found != own) {
      // own points into this same vector, so comparing addresses tells the statement's operator
      // from the others. In "a += f(b++)" the "+=" is converted while the "++" is reported as left
      // and stays in the value.
      code.leave(entry, found.at, LeftReason::not_a_statement, {});
    } else if (!name) {
      // A blank or "=" in the operand marks more than a bare name: in "PRINT x++" the operand is
      // "PRINT x", so the reason is not_a_statement.
      const bool sentence = operand.find_first_of(" \t=") != std::string_view::npos;
      code.leave(entry, found.at, sentence ? LeftReason::not_a_statement : LeftReason::not_a_name,
                 operand);
    }
  }
  if (!name || e > code.limit) {
    return;
  }
  // Copies what lies between the last conversion and this statement. In "  x++ : y++" the first
  // statement covers 2 to 5 and the second 8 to 11, so " : " is copied between them and the result
  // is "  INC x : INC y".
  code.out.append(line.substr(code.copied, b - code.copied));
  code.use(operator_entry_[static_cast<std::size_t>(own->rewrite)], own->at);
  append_rewritten(own->rewrite, operand, value, code.out);
  code.copied = e;
}

void EditLineRules::report(CodeLine& code) const {
  if (code.observer == nullptr) {
    return;
  }
  Scratch& scratch = code.scratch;
  // Conversions are reported in entry order, whatever order the statements used them in. Each
  // report carries the whole line before and after, not the entry's own share of the change.
  std::sort(scratch.used.begin(), scratch.used.end());
  for (const auto& [entry, at] : scratch.used) {
    code.observer->applied(
        {0, entry, code.start, code.line, code.line, at, code.out, &code.counter});
  }
  std::sort(scratch.left.begin(), scratch.left.end(),
            [](const Left& a, const Left& b) { return a.offset < b.offset; });
  for (const Left& left : scratch.left) {
    code.observer->left(left);
  }
}

TextStr EditLineRules::run(std::string_view text, PassObserver* observer,
                           const std::vector<std::size_t>* kept) const {
  return collect_text(text.size(), [&](TextSink& sink) { run(text, sink, observer, kept); });
}

void EditLineRules::run(std::string_view text, TextSink& sink, PassObserver* observer,
                        const std::vector<std::size_t>* kept) const {
  const std::size_t count = rewrites_.size();
  Scratch scratch;
  // One slot for each entry, set once for the run; from here on collect_matches() fills slots and
  // narrow() empties them.
  scratch.first_at.assign(count, kAbsent);
  TextStr line;
  TextStr next;
  TextStr search;
  TextStr found_in;  // what the entry was found in, when observed
  LineCounter counter(text);
  KeptLines kept_lines(kept);
  // Appends exactly one line to acc on each path, so no line is lost or doubled.
  auto convert = [&](std::string_view original, std::size_t start, TextSink& acc) {
    // any() is asked first, so that no line number is worked out when no line is to be kept.
    if (kept_lines.any() && kept_lines.holds(counter.line_of(start))) {
      acc.append_line(original);
      return;
    }
    // A line that is not a rule target falls through and is copied unchanged below.
    if (forms_.code && is_rule_target(original)) {
      convert_code(original, start, observer, counter, scratch, line);
      acc.append_line(line);
      return;
    }
    std::optional<EntryMatcher::Match> match;
    if (is_rule_target(original)) {
      match = first_found(original, Fold::upper, 0, scratch);
    }
    if (!match) {
      acc.append_line(original);
      return;
    }
    line.assign(original);
    // The first search reads the line (upper-cased, at the same offsets), every later one
    // the narrowed text.
    std::string_view found_view = original;
    do {
      // Taken before the rewrite, so the next search sees the text in front of the match and not
      // the new "INC " or copied operand. The offset is clamped because an earlier rewrite may
      // have shortened the line.
      search.assign(line, 0, std::min(match->offset, line.size()));
      const Rewrite rewrite = rewrites_[match->entry];
      if (rewrite != Rewrite::none) {
        rewrite_into(rewrite, line, match->offset, next);
        // After the swap, next holds the line as it was, which the observer gets as before.
        line.swap(next);
      }
      if (observer != nullptr) {
        const std::string_view before = rewrite != Rewrite::none ? next : line;
        observer->applied(
            {0, match->entry, start, before, found_view, match->offset, line, &counter});
        // search is overwritten in the next round, while that round's report still needs the text
        // its match was found in, hence the copy. It is made after the call because found_view may
        // point into found_in.
        found_in = search;
        found_view = found_in;
      }
      // Starting at the following entry means that no entry acts twice on a line and that the loop
      // ends. Fold::none is passed here, where the first search used Fold::upper.
      match = first_found(search, Fold::none, match->entry + 1, scratch);
    } while (match);
    acc.append_line(line);
  };
  run_matching_lines(text, matcher_, Fold::upper, sink, convert);
}
