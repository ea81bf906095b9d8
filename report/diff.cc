#include "report/diff.h"

#include <algorithm>
#include <vector>

namespace {

// The lines of a text, each with its LF when it has one.
std::vector<std::string_view> lf_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// One aligned step: a line kept in both, removed from the old text or added by the new.
enum class Op : char { keep = ' ', remove = '-', add = '+' };

using Lines = std::vector<std::string_view>;

// The fewest removals and additions that turn a[0..n) into b[0..m) (Myers' greedy search),
// or false when that takes more than max_edits.
bool shortest_script(const Lines& a, const Lines& b, std::size_t max_edits, std::vector<Op>& ops) {
  const auto n = static_cast<std::ptrdiff_t>(a.size());
  const auto m = static_cast<std::ptrdiff_t>(b.size());
  const auto max_d =
      static_cast<std::ptrdiff_t>(std::min<std::size_t>(max_edits, a.size() + b.size()));
  const std::ptrdiff_t offset = max_d + 1;
  std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * offset + 1), 0);
  // trace[d]: the furthest x on each diagonal -d..d before step d, to walk back through.
  std::vector<std::vector<std::ptrdiff_t>> trace;
  for (std::ptrdiff_t d = 0; d <= max_d; ++d) {
    trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      std::ptrdiff_t x;
      if (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) {
        x = v[offset + k + 1];  // down: an addition
      } else {
        x = v[offset + k - 1] + 1;  // right: a removal
      }
      std::ptrdiff_t y = x - k;
      while (x < n && y < m && a[x] == b[y]) {
        ++x;
        ++y;
      }
      v[offset + k] = x;
      if (x >= n && y >= m) {
        // Walk back through the trace to recover the steps.
        std::vector<Op> reversed;
        std::ptrdiff_t cx = n;
        std::ptrdiff_t cy = m;
        for (std::ptrdiff_t e = d; e > 0; --e) {
          const std::ptrdiff_t* prev = trace[static_cast<std::size_t>(e)].data() + e;
          const std::ptrdiff_t ck = cx - cy;
          const bool down = ck == -e || (ck != e && prev[ck - 1] < prev[ck + 1]);
          const std::ptrdiff_t pk = down ? ck + 1 : ck - 1;
          const std::ptrdiff_t px = prev[pk];
          const std::ptrdiff_t py = px - pk;
          while (cx > (down ? px : px + 1) && cy > (down ? py + 1 : py)) {
            reversed.push_back(Op::keep);
            --cx;
            --cy;
          }
          reversed.push_back(down ? Op::add : Op::remove);
          cx = px;
          cy = py;
        }
        while (cx > 0 && cy > 0) {
          reversed.push_back(Op::keep);
          --cx;
          --cy;
        }
        ops.insert(ops.end(), reversed.rbegin(), reversed.rend());
        return true;
      }
    }
  }
  return false;
}

// The steps that turn old lines into new lines (of different counts).
std::vector<Op> align(const Lines& a, const Lines& b) {
  std::vector<Op> ops;
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
    ++prefix;
  }
  std::size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  ops.assign(prefix, Op::keep);
  const Lines mid_a(a.begin() + static_cast<std::ptrdiff_t>(prefix),
                    a.end() - static_cast<std::ptrdiff_t>(suffix));
  const Lines mid_b(b.begin() + static_cast<std::ptrdiff_t>(prefix),
                    b.end() - static_cast<std::ptrdiff_t>(suffix));
  constexpr std::size_t kMaxEdits = 1000;
  if (!shortest_script(mid_a, mid_b, kMaxEdits, ops)) {
    ops.insert(ops.end(), mid_a.size(), Op::remove);
    ops.insert(ops.end(), mid_b.size(), Op::add);
  }
  ops.insert(ops.end(), suffix, Op::keep);
  return ops;
}

void append_range(TextStr& out, std::size_t start, std::size_t count) {
  // A range of no lines names the line before it.
  out += std::to_string(count == 0 ? start : start + 1);
  out += ',';
  out += std::to_string(count);
}

void append_line(TextStr& out, char mark, std::string_view line) {
  out += mark;
  out.append(line);
  if (line.empty() || line.back() != '\n') {
    out += "\n\\ No newline at end of file\n";
  }
}

constexpr std::size_t kContext = 3;

// Writes hunks from a walk over both texts in order: kept lines, and changes (a run of old
// lines replaced by a run of new ones). Kept lines are held back until it is known whether
// they are context, so the walk needs no look-ahead.
class HunkWriter {
 public:
  explicit HunkWriter(TextSink& out) : out_(out) {}

  void keep(std::string_view line) {
    held_.push_back(line);
    ++old_at_;
    ++new_at_;
    if (in_hunk_ && held_.size() > 2 * kContext) {
      close();
    }
    if (!in_hunk_ && held_.size() > kContext) {
      held_.erase(held_.begin());  // too far from any change to be context
    }
  }

  void change(const std::vector<std::string_view>& removed,
              const std::vector<std::string_view>& added) {
    if (!in_hunk_) {
      in_hunk_ = true;
      old_start_ = old_at_ - held_.size();
      new_start_ = new_at_ - held_.size();
      body_.clear();
    }
    for (const std::string_view line : held_) {
      append_line(body_, ' ', line);
    }
    held_.clear();
    for (const std::string_view line : removed) {
      append_line(body_, '-', line);
    }
    for (const std::string_view line : added) {
      append_line(body_, '+', line);
    }
    old_at_ += removed.size();
    new_at_ += added.size();
  }

  void finish() {
    if (in_hunk_) {
      close();
    }
  }

 private:
  // Ends the hunk with up to kContext of the held lines; the rest may lead the next one.
  void close() {
    const std::size_t trailing = std::min(held_.size(), kContext);
    for (std::size_t k = 0; k < trailing; ++k) {
      append_line(body_, ' ', held_[k]);
    }
    const std::size_t after = held_.size() - trailing;  // held lines past the hunk
    TextStr header = "@@ -";
    append_range(header, old_start_, old_at_ - after - old_start_);
    header += " +";
    append_range(header, new_start_, new_at_ - after - new_start_);
    header += " @@\n";
    out_.append(header);
    out_.append(body_);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(trailing));
    in_hunk_ = false;
  }

  TextSink& out_;
  TextStr body_;
  std::vector<std::string_view> held_;  // kept lines not yet written
  bool in_hunk_ = false;
  std::size_t old_start_ = 0;  // the hunk's first line, from 0
  std::size_t new_start_ = 0;
  std::size_t old_at_ = 0;  // lines walked so far
  std::size_t new_at_ = 0;
};

// The next line of text from offset at, with its LF when it has one.
std::string_view next_lf_line(std::string_view text, std::size_t& at) {
  const std::size_t lf = text.find('\n', at);
  const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
  const std::string_view line = text.substr(at, end - at);
  at = end;
  return line;
}

std::size_t count_lf_lines(std::string_view text) {
  const auto lfs = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return lfs + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

}  // namespace

TextStr unified_diff(std::string_view old_text, std::string_view new_text,
                     std::string_view old_label, std::string_view new_label) {
  TextStr out;
  StringSink sink(out);
  unified_diff(old_text, new_text, old_label, new_label, sink);
  return out;
}

namespace {

// The walk of a diff: lines kept, removed and added in order; a run of removed and added
// lines between kept ones is given to the hunk writer as one change.
class DiffWalk {
 public:
  explicit DiffWalk(TextSink& out) : writer_(out) {}

  void keep(std::string_view line) {
    flush();
    writer_.keep(line);
  }
  void remove(std::string_view line) { removed_.push_back(line); }
  void add(std::string_view line) { added_.push_back(line); }
  void finish() {
    flush();
    writer_.finish();
  }

 private:
  void flush() {
    if (!removed_.empty() || !added_.empty()) {
      writer_.change(removed_, added_);
      removed_.clear();
      added_.clear();
    }
  }

  HunkWriter writer_;
  std::vector<std::string_view> removed_;
  std::vector<std::string_view> added_;
};

}  // namespace

void unified_diff(std::string_view old_text, std::string_view new_text, std::string_view old_label,
                  std::string_view new_label, TextSink& out) {
  if (old_text == new_text) {
    return;
  }
  out.append(TextStr("--- ").append(old_label).append("\n+++ ").append(new_label).append("\n"));
  DiffWalk walk(out);
  if (count_lf_lines(old_text) == count_lf_lines(new_text)) {
    // A line-by-line conversion: each line is kept or replaced where it stands, a run of
    // replaced lines given as its old lines, then its new ones. One walk, no line tables.
    std::size_t old_at = 0;
    std::size_t new_at = 0;
    while (old_at < old_text.size()) {
      const std::string_view a = next_lf_line(old_text, old_at);
      const std::string_view b = next_lf_line(new_text, new_at);
      if (a == b) {
        walk.keep(a);
      } else {
        walk.remove(a);
        walk.add(b);
      }
    }
    walk.finish();
    return;
  }
  const Lines a = lf_lines(old_text);
  const Lines b = lf_lines(new_text);
  std::size_t ai = 0;
  std::size_t bi = 0;
  for (const Op op : align(a, b)) {
    if (op == Op::keep) {
      walk.keep(a[ai++]);
      ++bi;
    } else if (op == Op::remove) {
      walk.remove(a[ai++]);
    } else {
      walk.add(b[bi++]);
    }
  }
  walk.finish();
}
