#include "conversion/interactive.h"

#include "toolkit/environment.h"

namespace {

const char kQuestion[] = "Take this change [y,n,e,a,d,q,?]? ";

const char* const kHelp[] = {
    "y - take this change",
    "n - keep the source line",
    "e - edit the result line",
    "a - take this change and the rest of the file",
    "d - keep this line and the rest of the file as written",
    "q - stop: save what was decided, the rest keeps its source text",
    "? - show this help",
};

// A line as the console shows it: each control byte as "?", so that no byte of a source can
// move the cursor or change the terminal.
TextStr shown(std::string_view line) {
  TextStr out(line);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      c = '?';
    }
  }
  return out;
}

// Where a source line's result lines start, for lines asked about in ascending order.
class ResultLines {
 public:
  explicit ResultLines(const std::vector<SplitLine>& splits) : splits_(splits) {}

  // The first result line (from 1) of source line `line` and how many it became.
  std::pair<std::size_t, std::size_t> of(std::size_t line) {
    while (next_ < splits_.size() && splits_[next_].line < line) {
      extra_ += splits_[next_].lines - 1;
      ++next_;
    }
    const bool split = next_ < splits_.size() && splits_[next_].line == line;
    return {line + extra_, split ? splits_[next_].lines : 1};
  }

 private:
  const std::vector<SplitLine>& splits_;
  std::size_t next_ = 0;
  std::size_t extra_ = 0;
};

// Redraws the edited line with the cursor at pos.
void draw(const TextStr& text, std::size_t pos) {
  TextStr out = "\rEdit: " + shown(text) + "\033[K";
  if (pos < text.size()) {
    out += "\033[" + std::to_string(text.size() - pos) + "D";
  }
  console_write(out);
}

// A small line editor, prefilled; false on Ctrl-C or when the input ends.
bool edit_line(KeyReader& keys, TextStr& text) {
  std::size_t pos = text.size();
  draw(text, pos);
  for (;;) {
    const Key key = keys.next();
    switch (key.kind) {
      case KeyKind::enter:
        console_newline();
        return true;
      case KeyKind::interrupt:
      case KeyKind::closed:
        console_newline();
        return false;
      case KeyKind::text:
        text.insert(pos++, 1, key.byte);
        break;
      case KeyKind::left:
        pos -= pos > 0 ? 1 : 0;
        break;
      case KeyKind::right:
        pos += pos < text.size() ? 1 : 0;
        break;
      case KeyKind::home:
        pos = 0;
        break;
      case KeyKind::end:
        pos = text.size();
        break;
      case KeyKind::backspace:
        if (pos > 0) {
          text.erase(--pos, 1);
        }
        break;
      case KeyKind::erase:
        if (pos < text.size()) {
          text.erase(pos, 1);
        }
        break;
      case KeyKind::other:
        break;
    }
    draw(text, pos);
  }
}

// A change whose result differs from the source line, with its result lines.
struct Asked {
  std::size_t line;
  std::size_t first;
  std::size_t count;
};

// The changes to ask about, in order.
std::vector<Asked> asked_changes(const std::vector<std::string_view>& source_lines,
                                 const std::vector<std::string_view>& result_lines,
                                 const std::vector<SplitLine>& splits,
                                 const std::vector<LineChange>& changes) {
  ResultLines results(splits);
  std::vector<Asked> asked;
  for (const LineChange& change : changes) {
    const auto [first, count] = results.of(change.line);
    if (change.line > source_lines.size() || first + count - 1 > result_lines.size()) {
      continue;
    }
    if (count == 1 && result_lines[first - 1] == source_lines[change.line - 1]) {
      continue;  // a later step undid what an earlier one did
    }
    asked.push_back({change.line, first, count});
  }
  return asked;
}

// A change as shown before its question: where, which of how many, its lines and the warnings
// from `warning` on that are on its line.
TextStr change_text(const TextStr& path, const Asked& change, std::size_t done, std::size_t total,
                    const std::vector<std::string_view>& source_lines,
                    const std::vector<std::string_view>& result_lines,
                    std::vector<ReviewWarning>::const_iterator warning,
                    std::vector<ReviewWarning>::const_iterator end) {
  TextStr out = path + ":" + std::to_string(change.line) + ": change " + std::to_string(done) +
                " of " + std::to_string(total) + "\r\n";
  out += "- " + shown(source_lines[change.line - 1]) + "\r\n";
  for (std::size_t r = change.first; r < change.first + change.count; ++r) {
    out += "+ " + shown(result_lines[r - 1]) + "\r\n";
  }
  for (auto w = warning; w != end && w->line == change.line; ++w) {
    out += TextStr("  warning: ") + warning_kind_name(w->kind) + ": " + shown(w->text) + "\r\n";
  }
  return out;
}

// How asking about one change ended.
enum class Answered { decided, interrupted, stopped };

// The answers to the questions, recorded in `decided` and `counts`.
struct Answers {
  KeyReader& keys;
  std::vector<Decided>& decided;
  ChangeCounts& counts;
  // A choice for the rest of the file ("a" or "d"), once made.
  bool rest_chosen = false;
  Decision rest = Decision::keep;

  // Records the choice made for the rest of the file for change line `line`.
  void decide_rest(std::size_t line) {
    decided.push_back({line, rest, TextStr()});
    (rest == Decision::take ? counts.taken : counts.kept) += 1;
  }

  // Asks until an answer decides the change; on "q" the caller counts the rest as kept.
  Answered ask(const Asked& change, const std::vector<std::string_view>& result_lines) {
    for (;;) {
      console_write(kQuestion);
      const Key key = keys.next();
      const char answer = key.kind == KeyKind::text ? key.byte : '\0';
      if (answer != '\0') {
        console_write(TextStr(1, answer));
      }
      console_newline();
      if (key.kind == KeyKind::interrupt) {
        return Answered::interrupted;
      }
      // Input that ends stops the file as "q" does.
      switch (key.kind == KeyKind::closed ? 'q' : answer) {
        case 'y':
        case 'a':
          choose(change.line, Decision::take, answer == 'a');
          return Answered::decided;
        case 'n':
        case 'd':
          choose(change.line, Decision::keep, answer == 'd');
          return Answered::decided;
        case 'e':
          if (change.count > 1) {
            console_line("this change is several lines: take it (y) or keep the source line (n)");
            break;
          }
          return edit(change.line, result_lines[change.first - 1]);
        case 'q':
          return Answered::stopped;
        default:
          for (const char* line : kHelp) {
            console_line(line);
          }
          break;
      }
    }
  }

  // Records a take or a keep, and whether it holds for the rest of the file.
  void choose(std::size_t line, Decision decision, bool for_rest) {
    decided.push_back({line, decision, TextStr()});
    ++(decision == Decision::take ? counts.taken : counts.kept);
    rest_chosen = for_rest;
    rest = decision;
  }

  // Lets the result line be edited and records it; interrupted on Ctrl-C or end of input.
  Answered edit(std::size_t line, std::string_view result_line) {
    TextStr text(result_line);
    if (!edit_line(keys, text)) {
      return Answered::interrupted;
    }
    decided.push_back({line, Decision::edit, std::move(text)});
    ++counts.edited;
    return Answered::decided;
  }
};

}  // namespace

TextStr counts_text(const ChangeCounts& counts) {
  return "changes: " + std::to_string(counts.taken) + " taken, " + std::to_string(counts.kept) +
         " kept, " + std::to_string(counts.edited) + " edited";
}

TextStr decided_text(std::string_view source, std::string_view result, LineEnds mode,
                     const std::vector<SplitLine>& splits, const std::vector<Decided>& decided) {
  const std::vector<std::string_view> source_lines = line_views(source, mode);
  const std::vector<std::string_view> result_lines = line_views(result, mode);
  const char* const end = mode == LineEnds::crlf ? "\r\n" : "\n";
  ResultLines results(splits);
  TextStr out;
  out.reserve(result.size());
  auto next = decided.begin();
  for (std::size_t line = 1; line <= source_lines.size(); ++line) {
    const auto [first, count] = results.of(line);
    while (next != decided.end() && next->line < line) {
      ++next;
    }
    const Decision decision =
        next != decided.end() && next->line == line ? next->decision : Decision::keep;
    if (decision == Decision::take) {
      for (std::size_t r = first; r < first + count && r <= result_lines.size(); ++r) {
        out.append(result_lines[r - 1]).append(end);
      }
    } else {
      out.append(decision == Decision::edit ? std::string_view(next->edited)
                                            : source_lines[line - 1])
          .append(end);
    }
  }
  return out;
}

ReviewEnd ask_changes(KeyReader& keys, const TextStr& path, std::string_view source,
                      std::string_view result, LineEnds mode, const std::vector<SplitLine>& splits,
                      const std::vector<LineChange>& changes,
                      const std::vector<ReviewWarning>& warnings, std::vector<Decided>& decided,
                      ChangeCounts& counts) {
  const std::vector<std::string_view> source_lines = line_views(source, mode);
  const std::vector<std::string_view> result_lines = line_views(result, mode);
  const std::vector<Asked> asked = asked_changes(source_lines, result_lines, splits, changes);
  Answers answers{keys, decided, counts};
  auto warning = warnings.begin();
  std::size_t done = 0;
  for (const Asked& change : asked) {
    ++done;
    if (answers.rest_chosen) {
      answers.decide_rest(change.line);
      continue;
    }
    while (warning != warnings.end() && warning->line < change.line) {
      ++warning;
    }
    console_write(change_text(path, change, done, asked.size(), source_lines, result_lines, warning,
                              warnings.end()));
    const Answered answered = answers.ask(change, result_lines);
    if (answered == Answered::interrupted) {
      return ReviewEnd::interrupted;
    }
    if (answered == Answered::stopped) {
      counts.kept += asked.size() - done + 1;
      return ReviewEnd::stopped;
    }
  }
  return ReviewEnd::finished;
}
