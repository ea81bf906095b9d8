#include "diff.h"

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

// The steps that turn old lines into new lines.
std::vector<Op> align(const Lines& a, const Lines& b) {
  std::vector<Op> ops;
  if (a.size() == b.size()) {
    // A line-by-line conversion: each line is kept or replaced where it stands, a run of
    // replaced lines given as its old lines, then its new ones.
    for (std::size_t i = 0; i < a.size();) {
      if (a[i] == b[i]) {
        ops.push_back(Op::keep);
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < a.size() && a[end] != b[end]) {
        ++end;
      }
      ops.insert(ops.end(), end - i, Op::remove);
      ops.insert(ops.end(), end - i, Op::add);
      i = end;
    }
    return ops;
  }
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

}  // namespace

TextStr unified_diff(std::string_view old_text, std::string_view new_text,
                     std::string_view old_label, std::string_view new_label) {
  if (old_text == new_text) {
    return TextStr();
  }
  const Lines a = lf_lines(old_text);
  const Lines b = lf_lines(new_text);
  const std::vector<Op> ops = align(a, b);
  constexpr std::size_t kContext = 3;
  TextStr out;
  out.append("--- ").append(old_label).append("\n+++ ").append(new_label).append("\n");
  // Position in ops, a and b of each step.
  std::vector<std::size_t> at_a(ops.size() + 1);
  std::vector<std::size_t> at_b(ops.size() + 1);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    at_a[i + 1] = at_a[i] + (ops[i] != Op::add ? 1 : 0);
    at_b[i + 1] = at_b[i] + (ops[i] != Op::remove ? 1 : 0);
  }
  std::size_t i = 0;
  while (i < ops.size()) {
    while (i < ops.size() && ops[i] == Op::keep) {
      ++i;
    }
    if (i == ops.size()) {
      break;
    }
    // A hunk: from kContext kept lines before the first change to kContext after the last
    // change that is not more than 2 * kContext kept lines from the next.
    const std::size_t begin = i >= kContext ? i - kContext : 0;
    std::size_t end = i;
    for (;;) {
      while (end < ops.size() && ops[end] != Op::keep) {
        ++end;
      }
      std::size_t kept = end;
      while (kept < ops.size() && ops[kept] == Op::keep && kept - end <= 2 * kContext) {
        ++kept;
      }
      if (kept < ops.size() && ops[kept] != Op::keep && kept - end <= 2 * kContext) {
        end = kept;
        continue;
      }
      end = std::min(ops.size(), end + kContext);
      break;
    }
    out += "@@ -";
    append_range(out, at_a[begin], at_a[end] - at_a[begin]);
    out += " +";
    append_range(out, at_b[begin], at_b[end] - at_b[begin]);
    out += " @@\n";
    for (std::size_t k = begin; k < end; ++k) {
      const std::string_view line = ops[k] == Op::add ? b[at_b[k]] : a[at_a[k]];
      append_line(out, static_cast<char>(ops[k]), line);
    }
    i = end;
  }
  return out;
}
