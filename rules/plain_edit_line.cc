#include "rules/plain_edit_line.h"

#include <algorithm>
#include <utility>

#include "rules/plain_forms.h"

namespace {

bool has(const std::vector<TextStr>& entries, const TextStr& entry) {
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

TextStr trim(const TextStr& s) {
  TextPos b = 1;
  TextPos e = text_length(s);
  while (b <= e && (s[static_cast<std::size_t>(b - 1)] == ' ' ||
                    s[static_cast<std::size_t>(b - 1)] == '\t')) {
    ++b;
  }
  while (e >= b && (s[static_cast<std::size_t>(e - 1)] == ' ' ||
                    s[static_cast<std::size_t>(e - 1)] == '\t')) {
    --e;
  }
  return mid_text(left_text(s, e), b);
}

// The bytes from position p to position q.
TextStr span(const TextStr& s, TextPos p, TextPos q) {
  return mid_text(left_text(s, q), p);
}

char byte(const TextStr& s, TextPos p) {
  return p >= 1 && p <= text_length(s) ? s[static_cast<std::size_t>(p - 1)] : '\0';
}

bool name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A "+" or "-" outside parentheses and literals after a byte that ends a term.
bool plain_sum(const TextStr& value) {
  int depth = 0;
  bool in_string = false;
  TextPos last = 0;  // the last byte at the top level that is not blank
  for (TextPos p = 1; p <= text_length(value); ++p) {
    const char c = byte(value, p);
    if (in_string) {
      in_string = c != '"';
      last = in_string ? last : p;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      depth = depth > 0 ? depth - 1 : 0;
      last = depth == 0 ? p : last;
    } else if (depth == 0 && c != ' ' && c != '\t') {
      if ((c == '+' || c == '-') && last > 0) {
        const char t = byte(value, last);
        bool ends = t == ')' || t == '"' || t == '.' ||
                    TextStr("$%&!#@").find(t) != TextStr::npos || name_byte(t);
        if (t == 'E' || t == 'e' || t == 'D' || t == 'd') {
          // A number's exponent: digits and dots before it, and no name byte before those.
          TextPos q = last;
          while (q > 1 && ((byte(value, q - 1) >= '0' && byte(value, q - 1) <= '9') ||
                           byte(value, q - 1) == '.')) {
            --q;
          }
          ends = !(q < last && !name_byte(byte(value, q - 1)));
        }
        if (ends) {
          return true;
        }
      }
      last = p;
    }
  }
  return false;
}

const char* const kFive[] = {"++", "--", "-=", "+=", "SENDER AS"};

bool is_five(const TextStr& entry) {
  return std::find(std::begin(kFive), std::end(kFive), entry) != std::end(kFive);
}

// The first position at or after from where the forms let entry match in line, or 0.
TextPos first_accepted(const Forms& forms, const TextStr& line, const TextStr& entry,
                       TextPos from) {
  const TextStr upper = upper_ascii(line);
  for (TextPos p = find_text(upper, entry, from); p > 0; p = find_text(upper, entry, p + 1)) {
    if (plain_form_accepts(forms, line, p, text_length(entry))) {
      return p;
    }
  }
  return 0;
}

// A statement of a line under "code", positions from 1.
struct PlainPiece {
  const TextStr& line;
  const TextStr& kinds;  // plain_byte_kinds of line
  TextPos s;             // the statement's first byte
  TextPos t;             // its last byte
  TextPos b;             // its first byte that is not blank
  TextPos e;             // its last byte that is not blank
  TextStr statement;     // line from s to t
  TextStr lead;          // the blanks before b
  TextStr trail;         // the blanks after e
  bool reached;          // it ends before the narrowing limit
};

// An operator of a statement that the database converts.
struct Op {
  TextPos p;
  TextStr op;
  int depth;  // the parentheses open around it
};

// The statement with a "SENDER AS" at position q: its parameter list cut when that is the
// sender alone, else the statement as it is.
TextStr plain_sender(const PlainPiece& piece, TextPos q) {
  const TextStr& line = piece.line;
  const TextStr& kinds = piece.kinds;
  std::vector<TextPos> opens;
  for (TextPos i = piece.b; i < q; ++i) {
    if (kinds[static_cast<std::size_t>(i - 1)] == 'c' && byte(line, i) == '(') {
      opens.push_back(i);
    } else if (kinds[static_cast<std::size_t>(i - 1)] == 'c' && byte(line, i) == ')' &&
               !opens.empty()) {
      opens.pop_back();
    }
  }
  if (opens.empty()) {
    return piece.statement;
  }
  int depth = 0;
  bool comma = false;
  for (TextPos i = opens.back(); i <= piece.e; ++i) {
    const char c = kinds[static_cast<std::size_t>(i - 1)] == 'c' ? byte(line, i) : '\0';
    if (c == '(') {
      ++depth;
    } else if (c == ',' && depth == 1) {
      comma = true;
    } else if (c == ')' && --depth == 0) {
      if (!piece.reached || comma) {
        return piece.statement;
      }
      return trim(" " + span(line, piece.s, opens.back() - 1)).empty()
                 ? span(line, i + 1, piece.t)
                 : TextStr(piece.lead) + trim(span(line, piece.b, opens.back() - 1)) +
                       span(line, i + 1, piece.t);
    }
  }
  return piece.statement;
}

// The operators of the statement that entries hold, in order.
std::vector<Op> plain_operators(const PlainPiece& piece, const std::vector<TextStr>& entries) {
  const TextStr& line = piece.line;
  const TextStr& kinds = piece.kinds;
  std::vector<Op> ops;
  int depth = 0;
  for (TextPos i = piece.b; i < piece.e; ++i) {
    const char sign = byte(line, i);
    TextPos run = i;
    while ((sign == '+' || sign == '-') && run <= piece.e && byte(line, run) == sign) {
      ++run;
    }
    if (run - i >= 3) {
      i = run - 1;  // three or more of one sign are no operator
      continue;
    }
    const TextStr two = span(line, i, i + 1);
    const bool code =
        kinds[static_cast<std::size_t>(i - 1)] == 'c' && kinds[static_cast<std::size_t>(i)] == 'c';
    if (code && (two == "++" || two == "--" || two == "+=" || two == "-=") && has(entries, two)) {
      ops.push_back({i, two, depth});
      ++i;
    } else if (kinds[static_cast<std::size_t>(i - 1)] == 'c' && byte(line, i) == '(') {
      ++depth;
    } else if (kinds[static_cast<std::size_t>(i - 1)] == 'c' && byte(line, i) == ')' && depth > 0) {
      --depth;
    }
  }
  return ops;
}

// The statement's own operator: a "++" or "--" ending at e, or else its first "+=" or "-="
// outside parentheses; nullptr when it has none.
const Op* plain_own(const std::vector<Op>& ops, TextPos e) {
  if (!ops.empty() && ops.back().p + 1 == e && (ops.back().op == "++" || ops.back().op == "--")) {
    return &ops.back();
  }
  for (const Op& op : ops) {
    if (op.depth == 0 && (op.op == "+=" || op.op == "-=")) {
      return &op;
    }
  }
  return nullptr;
}

// The statement rewritten by its own operator own, or as it is when that takes no name.
TextStr plain_rewritten(const PlainPiece& piece, const Op& own) {
  const TextStr operand = trim(span(piece.line, piece.b, own.p - 1));
  if (!plain_is_name(operand)) {
    return piece.statement;
  }
  if (own.op == "++" || own.op == "--") {
    return piece.lead + (own.op == "++" ? "INC " : "DEC ") + operand + piece.trail;
  }
  const TextStr value = trim(span(piece.line, own.p + 2, piece.e));
  if (value.empty()) {
    return piece.statement;
  }
  if (own.op == "+=") {
    return piece.lead + operand + " = " + operand + " + " + value + piece.trail;
  }
  return piece.lead + operand + " = " + operand + " - " +
         (plain_sum(value) ? "(" + value + ")" : value) + piece.trail;
}

// One statement (its bytes from position s to position t of line) under "code".
TextStr plain_statement(const TextStr& line, TextPos s, TextPos t, const TextStr& kinds,
                        const std::vector<TextStr>& entries, const Forms& forms, TextPos limit) {
  TextStr statement = span(line, s, t);
  const TextStr core = trim(statement);
  if (core.empty()) {
    return statement;
  }
  TextPos b = s;
  while (byte(line, b) == ' ' || byte(line, b) == '\t') {
    ++b;
  }
  const TextPos e = b + text_length(core) - 1;
  PlainPiece piece{line, kinds, s, t, b, e, std::move(statement), {}, {}, e < limit};
  piece.lead = span(line, s, b - 1);
  piece.trail = span(line, e + 1, t);
  if (has(entries, "SENDER AS")) {
    const TextPos q = first_accepted(forms, line, "SENDER AS", b);
    if (q > 0 && q <= e) {
      return plain_sender(piece, q);
    }
  }
  const std::vector<Op> ops = plain_operators(piece, entries);
  const Op* own = plain_own(ops, e);
  if (own == nullptr || !piece.reached) {
    return piece.statement;
  }
  return plain_rewritten(piece, *own);
}

// A line under "code": statement by statement.
TextStr plain_code_line(const TextStr& line, const std::vector<TextStr>& entries,
                        const Forms& forms) {
  const TextStr kinds = plain_byte_kinds(line);
  for (TextPos p = 1; p <= text_length(line); ++p) {
    const char k = kinds[static_cast<std::size_t>(p - 1)];
    if (k != 'n' && byte(line, p) != ' ' && byte(line, p) != '\t') {
      if (k == 'r') {
        return line;  // a comment line
      }
      break;
    }
  }
  // Each entry that rewrites nothing, in turn, cuts the search to the text before it.
  TextPos limit = text_length(line) + 1;
  for (const TextStr& entry : entries) {
    if (!is_five(entry) && !entry.empty()) {
      const TextPos p = first_accepted(forms, line, entry, 1);
      if (p > 0 && p + text_length(entry) - 1 < limit) {
        limit = p;
      }
    }
  }
  TextStr out;
  TextPos p = 1;
  while (p <= text_length(line)) {
    const char k = kinds[static_cast<std::size_t>(p - 1)];
    if (k != 'c' && k != 's') {
      out += byte(line, p);
      ++p;
      continue;
    }
    TextPos t = p;
    while (t < text_length(line) && (kinds[static_cast<std::size_t>(t)] == 'c' ||
                                     kinds[static_cast<std::size_t>(t)] == 's')) {
      ++t;
    }
    out += plain_statement(line, p, t, kinds, entries, forms, limit);
    p = t + 1;
  }
  return out;
}

}  // namespace

TextStr plain_edit_line_pass(std::string_view text, const std::vector<TextStr>& database) {
  // A first line "#forms: ..." names the forms and is no entry.
  Forms forms;
  std::vector<TextStr> entries = database;
  if (!entries.empty() && left_text(entries[0], 7) == "#forms:") {
    const TextStr words = " " + mid_text(entries[0], 8) + " ";
    forms.words = find_text(words, " words ", 1) > 0;
    forms.every = find_text(words, " every ", 1) > 0;
    forms.code = find_text(words, " code ", 1) > 0;
    entries.erase(entries.begin());
  }
  return run_line_pass(text, [&](std::string_view original, TextStr& line) {
    line = original;
    if (forms.code) {
      line = plain_code_line(line, entries, forms);
      return true;
    }
    TextStr search = upper_ascii(line);
    for (const TextStr& entry : entries) {
      TextPos p = find_text(search, entry, 1);
      while (forms.words && p > 0 && !plain_form_accepts(forms, search, p, text_length(entry))) {
        p = find_text(search, entry, p + 1);
      }
      if (p == 0) {
        continue;
      }
      // P, the line's text before the match, is where every later entry is looked for.
      const TextStr p_text = left_text(line, p - 1);
      const TextStr after_operator = mid_text(line, p + 2);
      if (entry == "++") {
        line = "INC " + p_text + after_operator;
      } else if (entry == "--") {
        line = "DEC " + p_text + after_operator;
      } else if (entry == "-=" || entry == "+=") {
        line = p_text + "=" + p_text + left_text(entry, 1) + after_operator;
      } else if (entry == "SENDER AS") {
        const TextPos q = find_text(line, "(", 1);
        if (q > 0) {
          line = left_text(line, q - 1);
        }
      }
      search = p_text;
    }
    return true;
  });
}
