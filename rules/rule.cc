/*
 * Turns the text of a rule database into Rule entries that store a pointer and 32-bit offsets
 * instead of copies of their text. A single entry and whole databases go through the same
 * read_rule, so an entry reads alike either way. Both parse_database overloads hand their lines to
 * parse_lines, which takes an opening forms line out before it makes rules. The Database holds the
 * shared bytes next to the rules, because the rules point into them.
 */
#include "rules/rule.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

EditRewrite edit_rewrite_of(std::string_view entry) {
  for (const EditOperator& op : kEditOperators) {
    // The whole entry must be equal: "++" increments, while "++ " with a trailing space gives none
    // and only narrows.
    if (entry == op.entry) {
      return op.rewrite;
    }
  }
  return EditRewrite::none;
}

void Rule::set_texts(std::string_view written, std::size_t searched_size,
                     std::size_t replacement_at, std::size_t replacement_size) {
  // One check covers all four casts below, as the other sizes and the offset lie within written.
  if (written.size() > UINT32_MAX) {
    throw std::bad_alloc();
  }
  data_ = written.data();
  written_size_ = static_cast<std::uint32_t>(written.size());
  searched_size_ = static_cast<std::uint32_t>(searched_size);
  replacement_at_ = static_cast<std::uint32_t>(replacement_at);
  replacement_size_ = static_cast<std::uint32_t>(replacement_size);
}

namespace {

// parse_rule into a rule made as it comes: where it lies in its database's rules.
void read_rule(RuleKind kind, std::string_view written, Rule& rule) {
  if (kind != RuleKind::replace) {
    rule.set_texts(written, written.size());
    rule.rewrite = kind == RuleKind::edit_line ? edit_rewrite_of(written) : EditRewrite::none;
    return;
  }
  const std::size_t first = written.find("@@");
  if (first == std::string_view::npos) {
    rule.set_texts(written, written.size());
    return;
  }
  rule.has_pair_mark = true;
  const std::string_view rest = written.substr(first + 2);
  const std::size_t second = rest.find("@@");
  // Without a second mark, second is npos, the largest size_t, so min picks the rest of the line.
  // "OLD@@NEW" gives first 3, replacement at 5 and size 3; "A@@B@@x" gives second 1, so the
  // replacement is "B" and extra_field is set.
  rule.set_texts(written, first, first + 2, std::min(second, rest.size()));
  rule.extra_field = second != std::string_view::npos;
}

}  // namespace

Rule parse_rule(RuleKind kind, std::string_view written) {
  Rule rule;
  read_rule(kind, written, rule);
  return rule;
}

std::optional<FormsLine> read_forms_line(std::string_view line) {
  if (line.substr(0, kFormsMark.size()) != kFormsMark) {
    return std::nullopt;
  }
  FormsLine read;
  std::string_view rest = line.substr(kFormsMark.size());
  while (!rest.empty()) {
    const std::size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
      break;
    }
    rest = rest.substr(begin);
    // The word holds at least one character, since rest now starts at a non-space, so each pass
    // shortens rest and the loop ends.
    const std::string_view word = rest.substr(0, rest.find(' '));
    rest = rest.substr(word.size());
    read.empty = false;
    bool known = false;
    for (const FormWord& form : kFormWords) {
      if (word == form.word) {
        read.forms.*form.flag = true;
        known = true;
      }
    }
    if (!known) {
      read.unknown.emplace_back(word);
    }
  }
  return read;
}

TextStr forms_text(const Forms& forms) {
  TextStr text;
  for (const FormWord& form : kFormWords) {
    if (forms.*form.flag) {
      text += (text.empty() ? "" : " ") + TextStr(form.word);
    }
  }
  return text;
}

namespace {

// Both readings of a database: for_each(each) calls each(line) for its lines, views into text,
// of which there are at most lines.
template <class ForEach>
Database parse_lines(RuleKind kind, SharedText text, std::size_t lines, ForEach&& for_each,
                     std::vector<Rule> room = {}) {
  Database database;
  database.text = std::move(text);
  database.rules = std::move(room);
  // Clearing drops the old rules but keeps their memory, so the reserve allocates only when lines
  // exceeds that capacity.
  database.rules.clear();
  database.rules.reserve(lines);
  std::size_t number = 0;
  for_each([&](std::string_view line) {
    ++number;
    if (number == 1) {
      if (const std::optional<FormsLine> forms = read_forms_line(line)) {
        database.forms = forms->forms;
        database.first_line = 2;
        return;
      }
    }
    if (number > UINT32_MAX) {
      throw std::bad_alloc();  // as a line too long to hold
    }
    Rule& rule = database.rules.emplace_back();
    read_rule(kind, line, rule);
    rule.line = static_cast<std::uint32_t>(number);
  });
  return database;
}

}  // namespace

Database parse_database(RuleKind kind, SharedText text, LineEnds mode, std::vector<Rule> room) {
  // Taken before text is moved into the database; the rules rely on the bytes staying in place
  // through that move.
  const std::string_view bytes = text.view();
  const std::size_t lines = room.capacity() != 0 ? room.capacity() : lines_at_most(bytes);
  return parse_lines(
      kind, std::move(text), lines, [&](auto&& each) { for_each_line(bytes, mode, each); },
      std::move(room));
}

Database parse_database(RuleKind kind, const std::vector<TextStr>& lines) {
  TextStr joined;
  for (const TextStr& line : lines) {
    joined += line;
  }
  SharedText text(std::move(joined));
  const std::string_view bytes = text.view();
  return parse_lines(kind, std::move(text), lines.size(), [&](auto&& each) {
    // The lines were joined without separators, so their sizes cut them apart again: "AB" and "C"
    // start at 0 and 2. A line that holds a line end therefore stays one entry.
    std::size_t at = 0;
    for (const TextStr& line : lines) {
      each(bytes.substr(at, line.size()));
      at += line.size();
    }
  });
}

const StepInfo& step_of(RuleKind kind) {
  for (const StepInfo& step : kSteps) {
    if (step.kind == kind) {
      return step;
    }
  }
  return kSteps[0];  // every kind has its step
}

namespace {

constexpr bool tables_in_order() {
  for (std::size_t i = 0; i < sizeof kEditOperators / sizeof kEditOperators[0]; ++i) {
    if (static_cast<std::size_t>(kEditOperators[i].rewrite) != i) {
      return false;
    }
  }
  for (std::size_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i) {
    // kEditLineStep picks kSteps[3] by position, so step 4 has to stay at index 3.
    if (kSteps[i].number != static_cast<int>(i) + 1) {
      return false;
    }
  }
  return true;
}
static_assert(tables_in_order(), "kEditOperators follows EditRewrite, kSteps the step numbers");

}  // namespace
