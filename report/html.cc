#include "report/html.h"

#include <algorithm>

namespace {

void append_number(TextStr& out, std::size_t n) {
  out += std::to_string(n);
}

// The anchor of warning w of file f.
TextStr warning_anchor(std::size_t file, std::size_t warning) {
  return "f" + std::to_string(file) + "-w" + std::to_string(warning);
}

// Emits the rows of one file's table.
class Rows {
 public:
  Rows(std::size_t index, const std::vector<std::string_view>& source,
       const std::vector<std::string_view>& result, const std::vector<SplitLine>& splits,
       const std::vector<LineChange>& changes, const std::vector<ReviewWarning>& warnings,
       TextStr& out)
      : index_(index),
        source_(source),
        result_(result),
        splits_(splits),
        changes_(changes),
        warnings_(warnings),
        out_(out) {}

  // The rows of source lines first to last, in ascending order from one call to the next.
  void hunk(std::size_t first, std::size_t last) {
    if (first > shown_ + 1) {
      out_ += "<tr class=g><td colspan=5>&#8943;\n";
    }
    for (std::size_t line = first; line <= last; ++line) {
      row(line);
    }
    flush_context();
    shown_ = last;
  }

  // The rows past the last line shown, when some are hidden.
  void end() {
    if (shown_ < source_.size()) {
      out_ += "<tr class=g><td colspan=5>&#8943;\n";
    }
  }

 private:
  // How many result lines source line `line` became; passes the splits before it.
  std::size_t result_count(std::size_t line) {
    while (next_split_ < splits_.size() && splits_[next_split_].line < line) {
      extra_ += splits_[next_split_].lines - 1;
      ++next_split_;
    }
    return next_split_ < splits_.size() && splits_[next_split_].line == line
               ? splits_[next_split_].lines
               : 1;
  }

  std::string_view result_line(std::size_t number) const {
    return number >= 1 && number <= result_.size() ? result_[number - 1] : std::string_view();
  }

  // Puts the unchanged lines gathered into one row: far fewer elements for the browser.
  void flush_context() {
    if (context_source_.empty()) {
      return;
    }
    out_ += "<tr><th>" + context_source_ + "<td>" + context_text_ + "<th>" + context_result_ +
            "<td>" + context_text_ + "\n";
    context_source_.clear();
    context_result_.clear();
    context_text_.clear();
  }

  // The change of source line `line`, or null; passes the changes before it.
  const LineChange* change_at(std::size_t line) {
    while (next_change_ < changes_.size() && changes_[next_change_].line < line) {
      ++next_change_;
    }
    return next_change_ < changes_.size() && changes_[next_change_].line == line
               ? &changes_[next_change_]
               : nullptr;
  }

  // The rows of source line `line`: gathered as context when nothing marks it.
  void row(std::size_t line) {
    const std::size_t count = result_count(line);
    const std::size_t first_result = line + extra_;
    const LineChange* change = change_at(line);
    const bool warned = next_warning_ < warnings_.size() && warnings_[next_warning_].line <= line;
    if (change == nullptr && !warned && count == 1) {
      add_context(line, first_result);
      return;
    }
    flush_context();
    result_rows(line, count, first_result, change);
    if (change != nullptr && change->steps.size() > 1) {
      step_rows(*change);
    }
    warning_rows(line);
  }

  // Gathers an unchanged line into the context not yet put into a row.
  void add_context(std::size_t line, std::size_t result) {
    const bool first = context_source_.empty();
    context_source_ += first ? "" : "\n";
    append_number(context_source_, line);
    context_result_ += first ? "" : "\n";
    append_number(context_result_, result);
    // An empty line still takes its line in the cell.
    context_text_ += first ? "" : "\n";
    context_text_ += html_text(source_[line - 1]);
  }

  // One row per result line of source line `line`; the first also shows the source line.
  void result_rows(std::size_t line, std::size_t count, std::size_t first_result,
                   const LineChange* change) {
    for (std::size_t part = 0; part < count; ++part) {
      out_ += change != nullptr ? "<tr class=c><th>" : "<tr><th>";
      if (part == 0) {
        append_number(out_, line);
        out_ += "<td>";
        out_ += html_text(source_[line - 1]);
      } else {
        out_ += "<td>";
      }
      out_ += "<th>";
      append_number(out_, first_result + part);
      out_ += "<td>";
      out_ += html_text(result_line(first_result + part));
      if (change != nullptr && part == 0) {
        // The steps that changed it, as "1 2".
        out_ += "<td>";
        for (std::size_t s = 0; s < change->steps.size(); ++s) {
          out_ += s > 0 ? " " : "";
          append_number(out_, static_cast<std::size_t>(change->steps[s].step));
        }
      }
      out_ += "\n";
    }
  }

  // What each step but the last made of the line; the last one's is the result.
  void step_rows(const LineChange& change) {
    for (std::size_t s = 0; s + 1 < change.steps.size(); ++s) {
      out_ += "<tr class=m><td colspan=3>after step ";
      append_number(out_, static_cast<std::size_t>(change.steps[s].step));
      out_ += "<td>";
      out_ += html_text(change.steps[s].after);
      out_ += "\n";
    }
  }

  // The rows of the warnings up to source line `line` not yet shown.
  void warning_rows(std::size_t line) {
    while (next_warning_ < warnings_.size() && warnings_[next_warning_].line <= line) {
      const ReviewWarning& warning = warnings_[next_warning_];
      out_ += "<tr class=w id=" + warning_anchor(index_, next_warning_) + "><td colspan=5><b>";
      out_ += warning_kind_name(warning.kind);
      out_ += "</b> ";
      out_ += html_text(warning.text);
      out_ += "\n";
      ++next_warning_;
    }
  }

  std::size_t index_;
  const std::vector<std::string_view>& source_;
  const std::vector<std::string_view>& result_;
  const std::vector<SplitLine>& splits_;
  const std::vector<LineChange>& changes_;
  const std::vector<ReviewWarning>& warnings_;
  TextStr& out_;
  std::size_t shown_ = 0;  // the last source line shown
  std::size_t next_split_ = 0;
  std::size_t extra_ = 0;  // the lines that the splits passed added
  std::size_t next_change_ = 0;
  std::size_t next_warning_ = 0;
  // The unchanged lines not yet put into a row: their numbers and their text, one a line.
  TextStr context_source_;
  TextStr context_result_;
  TextStr context_text_;
};

const char kStyle[] =
    "body{font:14px/1.4 sans-serif;margin:1em 2em;color:#222}"
    "table{border-collapse:collapse}"
    "td,th{padding:0 .4em;vertical-align:top}"
    ".d{font:13px/1.35 monospace;width:100%;margin-bottom:1em;table-layout:fixed}"
    ".d col{width:3.5em}.d col.t{width:45%}.d col.s{width:4.5em}"
    // Not wrapped, so that the lines of a cell stay beside their numbers.
    ".d td{white-space:pre;overflow-x:auto}"
    ".d th{color:#888;font-weight:normal;text-align:right;user-select:none}"
    ".c td:nth-child(2){background:#fde8e8}.c td:nth-child(4){background:#e4f6e4}"
    ".m td{color:#666;font-size:12px}.m td:first-child{text-align:right}"
    ".w td{background:#fff6d5;white-space:normal;padding-left:4em}"
    ".g td{color:#999;background:#f2f2f2;text-align:center}"
    ":target,:target td{background:#ffe066!important}"
    "[id]{scroll-margin-top:5em}"
    "i{font-style:normal;color:#a0a;border:1px solid #dbd;font-size:85%}"
    ".c td:nth-child(5){color:#fff;background:#777;font-weight:bold;text-align:center}"
    // Sections out of view are not laid out, so that a page of thousands opens at once.
    ".f{margin-top:1.5em;content-visibility:auto;contain-intrinsic-size:auto 30em}.f "
    "h3{font-size:15px;margin:.3em 0}"
    ".n td{text-align:right}.n td:first-child{text-align:left}";

const char* const kStepTitles[] = {"STEP 1: REM LINE", "STEP 2: DELETE", "STEP 3: REPLACE",
                                   "STEP 4: EDIT LINE"};

bool failed(FileStatus status) {
  return status == FileStatus::failed || status == FileStatus::not_saved;
}

// A cell of a figure the page's readers (and its tests) find by its id.
void figure_row(TextStr& out, const TextStr& label, const TextStr& id, std::size_t value) {
  out += "<tr><td>" + label + "<td id=" + id + ">" + std::to_string(value) + "\n";
}

// The figures of the summary, and each file's warnings (file, warning) by kind.
struct PageCounts {
  std::size_t converted = 0;
  std::size_t failures = 0;
  std::size_t unchanged = 0;
  std::array<std::size_t, 4> changed = {};
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> by_kind;
};

// Counts the files, the lines changed by each step and the warnings of each kind.
PageCounts page_counts(const std::vector<FileFigures>& figures,
                       const std::vector<HtmlPart>& parts) {
  PageCounts counts;
  counts.by_kind.resize(kWarningKindCount);
  for (std::size_t f = 0; f < figures.size(); ++f) {
    const bool fail = failed(figures[f].status);
    counts.failures += fail ? 1 : 0;
    counts.converted += fail ? 0 : 1;
    counts.unchanged += !fail && parts[f].unchanged ? 1 : 0;
    for (std::size_t s = 0; s < 4; ++s) {
      counts.changed[s] += parts[f].changed[s];
    }
    for (std::size_t w = 0; w < figures[f].warnings.size(); ++w) {
      counts.by_kind[static_cast<std::size_t>(figures[f].warnings[w].kind)].emplace_back(f, w);
    }
  }
  return counts;
}

// The summary tables: files, lines changed by step, warnings by kind.
void summary(TextStr& out, const PageCounts& counts) {
  out += "<h2 id=summary>Summary</h2>\n<table class=n>\n";
  figure_row(out, "files converted", "files-converted", counts.converted);
  figure_row(out, "files failed", "files-failed", counts.failures);
  figure_row(out, "files unchanged", "files-unchanged", counts.unchanged);
  out += "</table>\n<h3>Lines changed by step</h3>\n<table class=n>\n";
  for (std::size_t s = 0; s < 4; ++s) {
    figure_row(out, kStepTitles[s], "changed-step-" + std::to_string(s + 1), counts.changed[s]);
  }
  out += "</table>\n<h3>Warnings by kind</h3>\n<table class=n>\n";
  for (const WarningKindName& kind : kWarningKinds) {
    const std::size_t count = counts.by_kind[static_cast<std::size_t>(kind.kind)].size();
    if (count > 0) {
      out += "<tr><td><a href=#k-" + TextStr(kind.name) + ">" + kind.name + "</a><td id=warnings-" +
             kind.name + ">" + std::to_string(count) + "\n";
    }
  }
  out += "</table>\n";
}

// Each step's database entries that matched no line.
void never_matched(TextStr& out, const std::vector<StepFigures>& totals) {
  out += "<h3>Entries that never matched</h3>\n";
  for (const StepFigures& step : totals) {
    out += "<h4>" + html_text(step.title) + ": " + html_text(step.database) +
           "</h4>\n<ul id=never-" + std::to_string(step.step) + ">\n";
    for (std::size_t e = 0; e < step.entries.size(); ++e) {
      if (e < step.hits.size() && step.hits[e] == 0) {
        out += "<li>line " + std::to_string(e + 1) + ": <code>" + html_text(step.entries[e]) +
               "</code>\n";
      }
    }
    out += "</ul>\n";
  }
}

// The list of files with their status and warning count, linked to their sections.
void file_list(TextStr& out, const std::vector<FileFigures>& figures,
               const std::vector<HtmlPart>& parts) {
  out += "<h2>Files</h2>\n<ol class=files>\n";
  for (std::size_t f = 0; f < figures.size(); ++f) {
    const FileFigures& file = figures[f];
    const bool shown = !parts[f].body.empty();
    out += "<li>";
    out += shown ? "<a href=#f" + std::to_string(f) + ">" + html_text(file.source) + "</a>"
                 : html_text(file.source);
    out += " &mdash; ";
    out += failed(file.status) ? file_status_name(file.status)
                               : (parts[f].unchanged ? "unchanged" : file_status_name(file.status));
    if (!file.warnings.empty()) {
      out += ", " + std::to_string(file.warnings.size()) +
             (file.warnings.size() == 1 ? " warning" : " warnings");
    }
    out += "\n";
  }
  out += "</ol>\n";
}

// For each kind of warning met, links to its warnings.
void warning_lists(TextStr& out,
                   const std::vector<std::vector<std::pair<std::size_t, std::size_t>>>& by_kind,
                   const std::vector<FileFigures>& figures) {
  for (const WarningKindName& kind : kWarningKinds) {
    const auto& list = by_kind[static_cast<std::size_t>(kind.kind)];
    if (list.empty()) {
      continue;
    }
    out += "<h3 id=k-" + TextStr(kind.name) + ">" + kind.name + "</h3>\n<ul>\n";
    for (const auto& [f, w] : list) {
      out += "<li><a href=#" + warning_anchor(f, w) + ">" + html_text(figures[f].source) + ":" +
             std::to_string(figures[f].warnings[w].line) + "</a>\n";
    }
    out += "</ul>\n";
  }
}

// One section with its table for each file that has rows to show.
void file_sections(TextStr& out, const std::vector<FileFigures>& figures,
                   const std::vector<HtmlPart>& parts) {
  for (std::size_t f = 0; f < figures.size(); ++f) {
    if (parts[f].body.empty()) {
      continue;
    }
    out += "<section class=f id=f" + std::to_string(f) + "><h3>" + html_text(figures[f].source) +
           " &rarr; " + html_text(figures[f].output) +
           "</h3>\n<table class=d><col><col class=t><col><col class=t><col class=s>\n" +
           parts[f].body + "</table></section>\n";
  }
}

}  // namespace

TextStr html_text(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  TextStr out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      default:
        break;
    }
    if (b < 0x20 || (b >= 0x7F && b < 0xA0)) {
      out += "<i>\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
      out += "</i>";
    } else if (b >= 0xA0) {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      out += c;
    }
  }
  return out;
}

HtmlPart html_part(std::size_t index, std::string_view source, std::string_view result,
                   LineEnds mode, const std::vector<SplitLine>& splits,
                   const std::vector<LineChange>& changes,
                   const std::vector<ReviewWarning>& warnings) {
  HtmlPart part;
  part.unchanged = source == result;
  for (const LineChange& change : changes) {
    for (const StepChange& step : change.steps) {
      if (step.step >= 1 && step.step <= 4) {
        ++part.changed[static_cast<std::size_t>(step.step - 1)];
      }
    }
  }
  // The lines to show, in order: those changed or warned, merged.
  std::vector<std::size_t> marked;
  marked.reserve(changes.size() + warnings.size());
  auto change = changes.begin();
  auto warning = warnings.begin();
  while (change != changes.end() || warning != warnings.end()) {
    std::size_t line;
    if (warning == warnings.end() || (change != changes.end() && change->line <= warning->line)) {
      line = (change++)->line;
    } else {
      line = (warning++)->line;
    }
    if (marked.empty() || marked.back() != line) {
      marked.push_back(line);
    }
  }
  if (marked.empty()) {
    return part;
  }
  const std::vector<std::string_view> source_lines = line_views(source, mode);
  const std::vector<std::string_view> result_lines = line_views(result, mode);
  Rows rows(index, source_lines, result_lines, splits, changes, warnings, part.body);
  const std::size_t count = source_lines.size();
  std::size_t i = 0;
  while (i < marked.size() && marked[i] <= count) {
    const std::size_t first = marked[i] > kHtmlContext ? marked[i] - kHtmlContext : 1;
    std::size_t last = std::min(count, marked[i] + kHtmlContext);
    // Lines whose context touches this hunk's join it.
    while (i + 1 < marked.size() && marked[i + 1] <= count &&
           marked[i + 1] <= last + kHtmlContext + 1) {
      ++i;
      last = std::min(count, marked[i] + kHtmlContext);
    }
    rows.hunk(first, last);
    ++i;
  }
  rows.end();
  return part;
}

TextStr html_page(std::string_view program, const std::vector<StepFigures>& totals,
                  const std::vector<FileFigures>& figures, const std::vector<HtmlPart>& parts) {
  const PageCounts counts = page_counts(figures, parts);
  const TextStr name = html_text(program);
  TextStr out = "<!DOCTYPE html>\n<html lang=en>\n<meta charset=utf-8>\n<title>" + name +
                " report</title>\n<style>" + kStyle + "</style>\n<h1>" + name + " report</h1>\n";
  summary(out, counts);
  never_matched(out, totals);
  file_list(out, figures, parts);
  warning_lists(out, counts.by_kind, figures);
  file_sections(out, figures, parts);
  return out;
}
