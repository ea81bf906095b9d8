#include "rules/edit_line.h"

#include <algorithm>

#include "rules/code_form.h"

namespace {

using Fold = EntryMatcher::Fold;
using Rewrite = EditRewrite;

std::vector<Rewrite> rewrites_of(const std::vector<Rule>& rules) {
  std::vector<Rewrite> rewrites;
  for (const Rule& rule : rules) {
    rewrites.push_back(rule.rewrite);
  }
  return rewrites;
}

std::vector<TextStr> finds_of(const std::vector<Rule>& rules) {
  std::vector<TextStr> finds;
  for (const Rule& rule : rules) {
    finds.push_back(rule.find);
  }
  return finds;
}

// Puts into out the line that an entry found at offset at makes of line. The offset was found
// in an earlier state of the line, so it may lie past its end.
void rewrite_into(Rewrite rewrite, std::string_view line, std::size_t at, TextStr& out) {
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

EditLineRules::EditLineRules(const std::vector<Rule>& rules, Forms forms)
    : rewrites_(rewrites_of(rules)), forms_(forms), matcher_(finds_of(rules)) {
  for (std::size_t& entry : operator_entry_) {
    entry = kAbsent;
  }
  for (std::size_t e = 0; e < rules.size(); ++e) {
    lengths_.push_back(rules[e].find.size());
    if (rules[e].rewrite != Rewrite::none) {
      std::size_t& first = operator_entry_[static_cast<std::size_t>(rules[e].rewrite)];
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

void EditLineRules::convert_code(std::string_view line, std::size_t start, PassObserver* observer,
                                 LineCounter& counter, Scratch& scratch, TextStr& out) const {
  out.clear();
  CodeMap& map = scratch.map;
  map.read(line);
  if (map.comment_line()) {
    out.append(line);
    return;
  }
  scratch.matches.clear();
  matcher_.all_matches(line, Fold::upper, 0, rewrites_.size(), scratch.matches);
  // Each entry's first occurrence that the forms accept.
  scratch.narrowing.clear();
  scratch.senders.clear();
  for (const EntryMatcher::Match& m : scratch.matches) {
    const Rewrite rewrite = rewrites_[m.entry];
    if ((rewrite != Rewrite::none && rewrite != Rewrite::sender) ||
        !form_accepts(forms_, line, &map, m.offset, lengths_[m.entry])) {
      continue;
    }
    if (rewrite == Rewrite::sender) {
      scratch.senders.push_back(m.offset);
    } else if (scratch.first_at[m.entry] == kAbsent) {
      scratch.first_at[m.entry] = m.offset;
      scratch.narrowing.push_back(m.entry);
    } else {
      scratch.first_at[m.entry] = std::min(scratch.first_at[m.entry], m.offset);
    }
  }
  std::sort(scratch.narrowing.begin(), scratch.narrowing.end());
  std::sort(scratch.senders.begin(), scratch.senders.end());
  // As without code, each narrowing entry in turn cuts the search to the text before it.
  std::size_t limit = line.size();
  std::size_t stop = kAbsent;
  for (const std::size_t entry : scratch.narrowing) {
    const std::size_t at = scratch.first_at[entry];
    scratch.first_at[entry] = kAbsent;
    if (at + lengths_[entry] <= limit) {
      limit = at;
      stop = entry;
      if (observer != nullptr) {
        observer->applied({0, entry, start, line, line, at, line, &counter});
      }
    }
  }
  scratch.left.clear();
  scratch.used.clear();
  auto leave = [&](std::size_t entry, std::size_t at, LeftReason reason, std::string_view operand) {
    if (observer != nullptr) {
      scratch.left.push_back({entry, start, line, at, reason, operand, stop, &counter});
    }
  };
  auto use = [&](std::size_t entry, std::size_t at) {
    if (observer != nullptr && std::none_of(scratch.used.begin(), scratch.used.end(),
                                            [&](const std::pair<std::size_t, std::size_t>& u) {
                                              return u.first == entry;
                                            })) {
      scratch.used.emplace_back(entry, at);
    }
  };
  std::size_t copied = 0;  // line before this offset is in out
  std::size_t sender = 0;  // the first of scratch.senders not yet passed
  for (const Statement& statement : map.statements()) {
    std::size_t b = statement.begin;
    while (b < statement.end && (line[b] == ' ' || line[b] == '\t')) {
      ++b;
    }
    const std::size_t e = b + trimmed_right(line.substr(b, statement.end - b)).size();
    if (b == e) {
      continue;
    }
    while (sender < scratch.senders.size() && scratch.senders[sender] < b) {
      ++sender;
    }
    if (sender < scratch.senders.size() && scratch.senders[sender] < e) {
      // The parameter list around the sender: the last "(" before it still open.
      const std::size_t at = scratch.senders[sender];
      std::size_t open = kAbsent;
      std::vector<std::size_t>& opens = scratch.opens;
      opens.clear();
      for (std::size_t i = b; i < at; ++i) {
        if (!map.in_code(i, 1)) {
          continue;
        } else if (line[i] == '(') {
          opens.push_back(i);
        } else if (line[i] == ')' && !opens.empty()) {
          opens.pop_back();
        }
      }
      std::size_t close = kAbsent;
      bool others = false;
      if (!opens.empty()) {
        open = opens.back();
        std::size_t depth = 0;
        for (std::size_t i = open; i < e && close == kAbsent; ++i) {
          if (!map.in_code(i, 1)) {
            continue;
          } else if (line[i] == '(') {
            ++depth;
          } else if (line[i] == ')' && --depth == 0) {
            close = i + 1;
          } else if (line[i] == ',' && depth == 1) {
            others = true;
          }
        }
      }
      const std::size_t entry = operator_entry_[static_cast<std::size_t>(Rewrite::sender)];
      if (close == kAbsent) {
        continue;  // not in a parameter list
      }
      if (e > limit) {
        leave(entry, at, LeftReason::narrowed, {});
      } else if (others) {
        leave(entry, at, LeftReason::other_parameters, line.substr(open, close - open));
      } else {
        use(entry, at);
        out.append(trimmed_right(line.substr(copied, open - copied)));
        copied = close;
      }
      continue;
    }
    // The operators of the statement that the database converts.
    scratch.operators.clear();
    std::size_t depth = 0;
    for (std::size_t i = b; i + 1 < e; ++i) {
      const char c = line[i];
      if (c != '+' && c != '-') {
        if (c == '(' && map.in_code(i, 1)) {
          ++depth;
        } else if (c == ')' && map.in_code(i, 1) && depth > 0) {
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
        i = run - 1;
        continue;
      }
      const Rewrite rewrite = operator_at(line, i);
      if (rewrite != Rewrite::none &&
          operator_entry_[static_cast<std::size_t>(rewrite)] != kAbsent && map.in_code(i, 2)) {
        scratch.operators.push_back({i, rewrite, depth});
        ++i;
      }
    }
    if (scratch.operators.empty()) {
      continue;
    }
    // The statement's own operator: a "++" or "--" that ends it, or else its first "+=" or "-="
    // outside parentheses.
    const Found* own = nullptr;
    const Found& last = scratch.operators.back();
    if (last.at + 2 == e &&
        (last.rewrite == Rewrite::increment || last.rewrite == Rewrite::decrement)) {
      own = &last;
    } else {
      for (const Found& found : scratch.operators) {
        if (found.depth == 0 &&
            (found.rewrite == Rewrite::add || found.rewrite == Rewrite::subtract)) {
          own = &found;
          break;
        }
      }
    }
    const std::string_view operand =
        own == nullptr ? std::string_view() : trimmed(line.substr(b, own->at - b));
    const bool postfix = own != nullptr &&
                         (own->rewrite == Rewrite::increment || own->rewrite == Rewrite::decrement);
    const std::string_view value = own == nullptr || postfix
                                       ? std::string_view()
                                       : trimmed(line.substr(own->at + 2, e - own->at - 2));
    const bool name = own != nullptr && is_operand_name(operand) && (postfix || !value.empty());
    for (const Found& found : scratch.operators) {
      const std::size_t entry = operator_entry_[static_cast<std::size_t>(found.rewrite)];
      if (e > limit) {
        leave(entry, found.at, LeftReason::narrowed, {});
      } else if (&found != own) {
        leave(entry, found.at, LeftReason::not_a_statement, {});
      } else if (!name) {
        const bool sentence = operand.find_first_of(" \t=") != std::string_view::npos;
        leave(entry, found.at, sentence ? LeftReason::not_a_statement : LeftReason::not_a_name,
              operand);
      }
    }
    if (!name || e > limit) {
      continue;
    }
    out.append(line.substr(copied, b - copied));
    use(operator_entry_[static_cast<std::size_t>(own->rewrite)], own->at);
    switch (own->rewrite) {
      case Rewrite::increment:
      case Rewrite::decrement:
        out.append(own->rewrite == Rewrite::increment ? "INC " : "DEC ").append(operand);
        break;
      default: {
        const bool subtract = own->rewrite == Rewrite::subtract;
        const bool parenthesized = subtract && joins_terms(value);
        out.append(operand).append(" = ").append(operand).append(subtract ? " - " : " + ");
        out.append(parenthesized ? "(" : "").append(value).append(parenthesized ? ")" : "");
        break;
      }
    }
    copied = e;
  }
  out.append(line.substr(copied));
  if (observer == nullptr) {
    return;
  }
  std::sort(scratch.used.begin(), scratch.used.end());
  for (const auto& [entry, at] : scratch.used) {
    observer->applied({0, entry, start, line, line, at, out, &counter});
  }
  std::sort(scratch.left.begin(), scratch.left.end(),
            [](const Left& a, const Left& b) { return a.offset < b.offset; });
  for (const Left& left : scratch.left) {
    observer->left(left);
  }
}

TextStr EditLineRules::run(std::string_view text, PassObserver* observer) const {
  return collect_text(text.size(), [&](TextSink& sink) { run(text, sink, observer); });
}

void EditLineRules::run(std::string_view text, TextSink& sink, PassObserver* observer) const {
  const std::size_t count = rewrites_.size();
  Scratch scratch;
  scratch.first_at.assign(count, kAbsent);
  TextStr line;
  TextStr next;
  TextStr search;
  TextStr found_in;  // what the entry was found in, when observed
  LineCounter counter(text);
  auto convert = [&](std::string_view original, std::size_t start, TextSink& acc) {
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
      search.assign(line, 0, std::min(match->offset, line.size()));
      const Rewrite rewrite = rewrites_[match->entry];
      if (rewrite != Rewrite::none) {
        rewrite_into(rewrite, line, match->offset, next);
        line.swap(next);
      }
      if (observer != nullptr) {
        const std::string_view before = rewrite != Rewrite::none ? next : line;
        observer->applied(
            {0, match->entry, start, before, found_view, match->offset, line, &counter});
        found_in = search;
        found_view = found_in;
      }
      match = first_found(search, Fold::none, match->entry + 1, scratch);
    } while (match);
    acc.append_line(line);
  };
  run_matching_lines(text, matcher_, Fold::upper, sink, convert);
}
