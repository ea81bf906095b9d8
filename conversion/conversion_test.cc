#include "conversion/conversion.h"

#include <gtest/gtest.h>

#include <random>

#include "conversion/handoff.h"

namespace {

const std::vector<TextStr> kFive = {"++", "--", "-=", "+=", "SENDER AS"};

// Steps built from the databases' lines, as a run loads them; an empty list leaves the step
// out.
struct Steps {
  PreparedSteps prepared;
  Steps(const std::vector<TextStr>& remline, const std::vector<TextStr>& replace,
        const std::vector<TextStr>& editline) {
    add(kSteps[0], remline);
    add(kSteps[2], replace);
    add(kSteps[3], editline);
    prepared.prepare();
  }

  void add(const StepInfo& step, const std::vector<TextStr>& lines) {
    if (!lines.empty()) {
      Database database = parse_database(step.kind, lines);
      prepared.figures.push_back(step_figures(step, TextStr(step.database) + ".rq", database));
      prepared.add(step.kind, std::move(database));
    }
  }
};

ConversionSettings reviewed() {
  ConversionSettings settings;
  settings.review = true;
  return settings;
}

// "LINE: KIND" of each warning.
std::vector<std::string> seen(const std::vector<ReviewWarning>& warnings) {
  std::vector<std::string> out;
  for (const ReviewWarning& w : warnings) {
    out.push_back(std::to_string(w.line) + ": " + warning_kind_name(w.kind));
  }
  return out;
}

TEST(SourceLines, MapsTheLinesOfASplitText) {
  // Source line 2 became three lines, line 4 two.
  const std::vector<SplitLine> splits = {{2, 3}, {4, 2}};
  SourceLines lines(splits);
  const std::size_t expected[] = {1, 2, 2, 2, 3, 4, 4, 5, 6};
  for (std::size_t text_line = 1; text_line <= 9; ++text_line) {
    EXPECT_EQ(lines.of(text_line), expected[text_line - 1]) << text_line;
  }
  const std::vector<SplitLine> none;
  SourceLines same(none);
  EXPECT_EQ(same.of(1), 1u);
  EXPECT_EQ(same.of(7), 7u);
}

TEST(TextLines, GivesTheLastLineEachSourceLineBecame) {
  // Source line 2 became three lines, line 4 two: the inverse of SourceLines above.
  const std::vector<SplitLine> splits = {{2, 3}, {4, 2}};
  TextLines lines(splits);
  const std::size_t expected[] = {1, 4, 5, 7, 8, 9};
  for (std::size_t source_line = 1; source_line <= 6; ++source_line) {
    EXPECT_EQ(lines.last_of(source_line), expected[source_line - 1]) << source_line;
  }
}

TEST(Convert, StepFourWarnsAtTheSourceLinesAfterASplit) {
  // The replacement ends in a lone CR: before the LF inside line 1, it makes a line end.
  const Steps steps({}, {"A@@Z\r"}, kFive);
  const TextStr source = "a\nx = 1 : c++\r\nprint\r\ny = 2 : d++\r\n";
  TextStr out;
  const FileResult result = convert(steps.prepared, source, reviewed(), out);
  EXPECT_EQ(out, "Z\r\nINC x = 1 : c\r\nprint\r\nINC y = 2 : d\r\n");
  EXPECT_EQ(seen(result.edit_warnings),
            (std::vector<std::string>{"1: multi-statement", "3: multi-statement"}));
  ASSERT_EQ(result.lines.splits.size(), 1u);
  EXPECT_EQ(result.lines.splits[0].line, 1u);
  EXPECT_EQ(result.lines.splits[0].lines, 2u);

  // Step 4 alone over kelpin's result, told of the split, gives the same lines.
  const Steps step_four({}, {}, kFive);
  TextStr again;
  const FileResult alone =
      convert(step_four.prepared, "Z\r\nx = 1 : c++\r\nprint\r\ny = 2 : d++\r\n", reviewed(), again,
              &result.lines);
  EXPECT_EQ(again, out);
  EXPECT_EQ(seen(alone.edit_warnings), seen(result.edit_warnings));
}

TEST(Convert, LinesThatStepOneCommentedOutAreNotReviewedByStepFour) {
  // Line 1 is commented out by step 1; line 2 is a REM of the source itself.
  const Steps steps({"DECLARE"}, {}, kFive);
  const TextStr source = "declare f(x) : y++\r\nREM ----\r\n";
  TextStr out;
  const FileResult result = convert(steps.prepared, source, reviewed(), out);
  EXPECT_EQ(out, "INC REM declare f(x) : y\r\nDEC REM --\r\n");
  EXPECT_EQ(result.lines.commented_out, (std::vector<std::size_t>{1}));
  const std::vector<std::string> expected = {"2: not-a-name", "2: unconverted"};
  EXPECT_EQ(seen(result.edit_warnings), expected);

  // The same when step 1 ran elsewhere and said so; without being told, line 1 is reviewed.
  const Steps step_four({}, {}, kFive);
  TextStr again;
  EXPECT_EQ(seen(convert(step_four.prepared, "REM declare f(x) : y++\r\nREM ----\r\n", reviewed(),
                         again, &result.lines)
                     .edit_warnings),
            expected);
  EXPECT_EQ(
      seen(convert(step_four.prepared, "REM declare f(x) : y++\r\nREM ----\r\n", reviewed(), again)
               .edit_warnings),
      (std::vector<std::string>{"1: not-a-name", "2: not-a-name", "2: unconverted"}));
}

// What the report and the SARIF log take from a warning: the printed text after "KIND: ", the
// column and the entry's line in its database, a "#forms:" first line counted.
TEST(Convert, WarningsGiveTheirTextColumnAndEntryLine) {
  struct Case {
    std::vector<TextStr> remline, replace, editline;
    TextStr source;
    std::vector<std::string> warnings;  // "LINE:COLUMN KIND entry ENTRY_LINE: TEXT"
  };
  const Case cases[] = {
      {{},
       {"Q@@Z", "X@@Y"},
       {},
       "a = \"X\"\r\n",
       {"1:6 in-string entry 2: step 3 (REPLACE): \"X@@Y\" was found inside a string literal"}},
      {{},
       {"#forms: words", "Q@@Z", "X@@Y"},
       {},
       "\r\nX = X\r\n",
       {"2:1 once entry 3: step 3 (REPLACE): \"X@@Y\" acted on its first occurrence only: the "
        "line still holds it after the rewrite"}},
      {{"#forms: every", "PRINT"},
       {},
       {},
       "x = 1 ' PRINT\r\n",
       {"1:9 in-comment entry 2: step 1 (REM LINE): \"PRINT\" was found inside a comment"}},
      {{},
       {},
       {"--", "++"},
       "PRINT 1 : i++\r\n",
       {"1:12 multi-statement entry 2: step 4 (EDIT LINE): \"++\" took \"PRINT 1 : i\" as its "
        "operand, which holds another statement"}},
      {{},
       {},
       {"#forms: code", "--", "++"},
       "x = y++\r\n",
       {"1:6 unconverted entry 3: step 4 (EDIT LINE): \"++\" was left as written: it is not a "
        "statement of its own"}},
      // An operator left in the line once it is done: the entry that converts it, and the
      // column in the line as the step left it ("DEC a : b++").
      {{},
       {},
       {"+=", "--", "++"},
       "a-- : b++\r\n",
       {"1:10 unconverted entry 3: step 4 (EDIT LINE): \"++\" was left as written: after \"--\" "
        "rewrote the line, only the text before it was searched"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Steps steps(c.remline, c.replace, c.editline);
    TextStr out;
    std::vector<std::string> warnings;
    for (const ReviewWarning& w : convert(steps.prepared, c.source, reviewed(), out).warnings()) {
      warnings.push_back(std::to_string(w.line) + ":" + std::to_string(w.column) + " " +
                         warning_kind_name(w.kind) + " entry " + std::to_string(w.entry_line) +
                         ": " + w.text);
    }
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST(Convert, RecordsWhatEachStepMadeOfEachChangedLine) {
  const Steps steps({"DECLARE"}, {"SHOWMESSAGE@@MsgBox"}, kFive);
  ConversionSettings settings;
  settings.record_lines = true;
  TextStr out;
  const FileResult result = convert(
      steps.prepared, "keep\r\nShowMessage x : i++\r\nn += 1\r\ndeclare a\r\n", settings, out);
  EXPECT_EQ(out, "keep\r\nINC MsgBox x : i\r\nn =n + 1\r\nREM declare a\r\n");
  ASSERT_EQ(result.changes.size(), 3u);
  EXPECT_EQ(result.changes[0].line, 2u);
  EXPECT_EQ(result.changes[0].before, "ShowMessage x : i++");
  ASSERT_EQ(result.changes[0].steps.size(), 2u);
  EXPECT_EQ(result.changes[0].steps[0].step, 3);
  EXPECT_EQ(result.changes[0].steps[0].after, "MsgBox x : i++");
  EXPECT_EQ(result.changes[0].steps[1].step, 4);
  EXPECT_EQ(result.changes[0].steps[1].after, "INC MsgBox x : i");
  EXPECT_EQ(result.changes[1].line, 3u);
  EXPECT_EQ(result.changes[1].before, "n += 1");
  ASSERT_EQ(result.changes[1].steps.size(), 1u);
  EXPECT_EQ(result.changes[1].steps[0].step, 4);
  EXPECT_EQ(result.changes[2].line, 4u);
  ASSERT_EQ(result.changes[2].steps.size(), 1u);
  EXPECT_EQ(result.changes[2].steps[0].step, 1);
  EXPECT_EQ(result.changes[2].steps[0].after, "REM declare a");
}

TEST(Convert, WithoutAStepTheSourceIsTheResultByteForByte) {
  const Steps none({}, {}, {});
  ConversionSettings settings = reviewed();
  settings.mode = LineEnds::lf;
  TextStr out;
  convert(none.prepared, "a\nb\r\nc", settings, out);
  EXPECT_EQ(out, "a\nb\r\nc");
}

// Substring databases, which would rewrite the kept lines, comments and literals included.
const std::vector<TextStr> kRemline = {"DECLARE"};
const std::vector<TextStr> kReplace = {"SHOWMESSAGE@@MsgBox", "SPLIT@@Z\r"};

TEST(Convert, MarkedLinesPassEveryStepAsWrittenAndAreNotWarned) {
  const Steps steps(kRemline, kReplace, kFive);
  // Line 1 splits in step 3 (a lone LF after the replacement's CR), so that step 4 reads the
  // kept lines one line further down.
  const TextStr source =
      "split\nx++\r\n"
      "declare f : showmessage(\"a++\") ' kelpin: keep\r\n"
      "y = a++ : REM KELPIN: OFF\r\n"
      "showmessage b--\r\n"
      "' kelpin: on\r\n"
      "declare g\r\n"
      "PRINT \"kelpin: keep\" : n += 1\r\n";
  const TextStr result =
      "Z\r\nINC x\r\n"
      "declare f : showmessage(\"a++\") ' kelpin: keep\r\n"
      "y = a++ : REM KELPIN: OFF\r\n"
      "showmessage b--\r\n"
      "' kelpin: on\r\n"
      "REM declare g\r\n"
      "PRINT \"kelpin: keep\" : n =PRINT \"kelpin: keep\" : n + 1\r\n";
  TextStr out;
  const FileResult all = convert(steps.prepared, source, reviewed(), out);
  EXPECT_EQ(out, result);
  EXPECT_EQ(all.lines.kept, (std::vector<std::size_t>{2, 3, 4, 5}));
  EXPECT_EQ(seen(all.warnings()), (std::vector<std::string>{"7: multi-statement"}));

  // Step 4 alone over the result of steps 1 to 3, told of the kept lines, keeps the same
  // lines; told of none, it converts them.
  const Steps rules(kRemline, kReplace, {});
  TextStr after_rules;
  const FileResult first = convert(rules.prepared, source, reviewed(), after_rules);
  EXPECT_EQ(first.lines.kept, all.lines.kept);
  const Steps step_four({}, {}, kFive);
  TextStr again;
  const FileResult alone =
      convert(step_four.prepared, after_rules, reviewed(), again, &first.lines);
  EXPECT_EQ(again, result);
  EXPECT_EQ(seen(alone.edit_warnings), seen(all.edit_warnings));
  EarlierSteps unkept = first.lines;
  unkept.kept.clear();
  EXPECT_NE(
      convert(step_four.prepared, after_rules, reviewed(), again, &unkept).edit_warnings.size(),
      alone.edit_warnings.size());

  // Read by LF, the kept lines are written with LF like the others.
  ConversionSettings lf = reviewed();
  lf.mode = LineEnds::lf;
  TextStr lf_source = "a++\nb++ ' kelpin: keep\nc++\n";
  convert(steps.prepared, lf_source, lf, out);
  EXPECT_EQ(out, "INC a\nb++ ' kelpin: keep\nINC c\n");

  // Without a step, the kept lines are still told, for the steps that run later.
  const Steps none({}, {}, {});
  EXPECT_EQ(convert(none.prepared, lf_source, lf, out).lines.kept, (std::vector<std::size_t>{2}));
}

// Everything a conversion gives, as one text to compare.
std::string everything(const TextStr& out, const FileResult& r) {
  std::string all = out + "\n--\n";
  for (const ReviewWarning& w : r.warnings()) {
    all += std::to_string(w.line) + ":" + std::to_string(w.column) + " " +
           warning_kind_name(w.kind) + " " + w.text + "\n";
  }
  for (const std::size_t line : r.lines.commented_out) {
    all += "commented out " + std::to_string(line) + "\n";
  }
  for (const SplitLine& split : r.lines.splits) {
    all += "split " + std::to_string(split.line) + " into " + std::to_string(split.lines) + "\n";
  }
  for (const std::size_t line : r.lines.kept) {
    all += "kept " + std::to_string(line) + "\n";
  }
  for (const LineChange& change : r.changes) {
    all += "changed " + std::to_string(change.line) + " " + change.before;
    for (const StepChange& step : change.steps) {
      all += " | " + std::to_string(step.step) + " " + step.after;
    }
    all += "\n";
  }
  for (const StepFigures& step : r.steps) {
    for (const std::size_t hits : step.hits) {
      all += std::to_string(hits) + " ";
    }
    all += "\n";
  }
  return all;
}

TEST(Convert, StepsOneToThreeInSeveralThreadsGiveWhatOneGives) {
  const Steps steps(kRemline, kReplace, kFive);
  // Lines that step 1 comments out, that step 3 rewrites twice or splits, that markers keep,
  // that step 4 rewrites, and a last line without its end.
  const char* const kLines[] = {
      "declare a",     "showmessage x : showmessage y",
      "split\nx++",    "x++ ' kelpin: keep",
      "' kelpin: off", "showmessage z",
      "' kelpin: on",  "PRINT \"showmessage\"",
      "n += 1",        "",
      "plain",
  };
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    TextStr source;
    for (std::size_t n = 1 + random() % 40; n > 0; --n) {
      source += TextStr(kLines[random() % std::size(kLines)]) + "\r\n";
    }
    if (random() % 3 == 0) {
      source += "showmessage last";
    }
    ConversionSettings settings = reviewed();
    settings.count_hits = true;
    settings.record_lines = true;
    TextStr one;
    const std::string expected = everything(one, convert(steps.prepared, source, settings, one));
    for (const std::size_t part_bytes : {std::size_t{1}, std::size_t{9}, std::size_t{60}}) {
      settings.threads = 4;
      settings.part_bytes = part_bytes;
      TextStr several;
      ASSERT_EQ(everything(several, convert(steps.prepared, source, settings, several)), expected)
          << ::testing::PrintToString(source) << " in parts of " << part_bytes;
    }
  }
}

TEST(Convert, AnnotatedResultsEndEachWarnedLineWithItsNotes) {
  const Steps steps(kRemline, kReplace, kFive);
  ConversionSettings settings;
  settings.annotate = true;  // reviews without being asked to
  const TextStr source =
      "PRINT \"x++\" : a++ ' own\r\n"                   // two warnings, after a comment
      "split\nSUB f(Sender AS X, k) : x = 1 : i++\r\n"  // split: on its last line
      "y = x++ : PRINT \"open\r\n";                     // ends inside a literal
  TextStr out;
  const FileResult result = convert(steps.prepared, source, settings, out);
  EXPECT_EQ(out,
            "INC PRINT \"x\" : a++ ' own ' kelpin: in-string: step 4 (EDIT LINE): \"++\" was "
            "found inside a string literal ' kelpin: unconverted: step 4 (EDIT LINE): \"++\" was "
            "left as written: after \"++\" rewrote the line, only the text before it was "
            "searched\r\n"
            "Z\r\nINC SUB f(Sender AS X, k) : x = 1 : i ' kelpin: multi-statement: step 4 (EDIT "
            "LINE): \"++\" took \"SUB f(Sender AS X, k) : x = 1 : i\" as its operand, which holds "
            "another statement\r\n"
            "INC y = x : PRINT \"open\"' kelpin: not-a-name: step 4 (EDIT LINE): \"++\" took \"y = "
            "x\" as its operand, which is not a variable\r\n");
  EXPECT_EQ(seen(result.warnings()),
            (std::vector<std::string>{"1: in-string", "1: unconverted", "2: multi-statement",
                                      "3: not-a-name"}));
}

TEST(Convert, AnAnnotatedResultConvertedAgainWithAnnotateIsTheSame) {
  const TextStr forms = "#forms: words every code";
  const Steps steps({forms, "DECLARE"}, {forms, "SHOWMESSAGE@@MsgBox", "SPLIT@@Z\r"},
                    {forms, "++", "--", "-=", "+=", "SENDER AS"});
  ConversionSettings settings;
  settings.annotate = true;
  const TextStr source =
      "x = a-- + b++ ' own\r\n"
      "split\ny = x++\r\n"
      "count++ ' kelpin: unconverted: no longer so\r\n"
      "SUB H(Sender AS PushKey, Key AS BYTE)\r\n"
      "z = x++ : PRINT \"open\r\n";
  const TextStr unconverted = " was left as written: it is not a statement of its own";
  TextStr once;
  convert(steps.prepared, source, settings, once);
  EXPECT_EQ(once,
            "x = a-- + b++ ' own ' kelpin: unconverted: step 4 (EDIT LINE): \"--\"" + unconverted +
                " ' kelpin: unconverted: step 4 (EDIT LINE): \"++\"" + unconverted +
                "\r\n"
                "Z\r\ny = x++ ' kelpin: unconverted: step 4 (EDIT LINE): \"++\"" +
                unconverted +
                "\r\n"
                "INC count\r\n"
                "SUB H(Sender AS PushKey, Key AS BYTE) ' kelpin: sender-cut: step 4 (EDIT LINE): "
                "\"SENDER AS\" left \"(Sender AS PushKey, Key AS BYTE)\" as written: it holds "
                "other parameters too\r\n"
                "z = x++ : PRINT \"open\"' kelpin: unconverted: step 4 (EDIT LINE): \"++\"" +
                unconverted + "\r\n");
  TextStr twice;
  convert(steps.prepared, once, settings, twice);
  EXPECT_EQ(twice, once);
  // Without annotate, a note is a comment like any other.
  TextStr plain;
  convert(steps.prepared, once, ConversionSettings(), plain);
  EXPECT_EQ(plain, once);
}

// Every field of each warning.
std::vector<std::string> whole_warnings(const std::vector<ReviewWarning>& warnings) {
  std::vector<std::string> out;
  for (const ReviewWarning& w : warnings) {
    out.push_back(std::to_string(w.line) + ":" + std::to_string(w.column) + ": " +
                  warning_kind_name(w.kind) + " " + std::to_string(w.step) + " " + w.entry + " " +
                  w.text);
  }
  return out;
}

// Step 4 over kelpin's whole result, as tansel ran it before it read the result as it grew:
// the bytes and the warnings.
std::pair<TextStr, std::vector<ReviewWarning>> step_four_at_once(const PreparedSteps& steps,
                                                                 const TextStr& text,
                                                                 const EarlierSteps& earlier) {
  TextStr out;
  if (earlier.line_ends == LineEnds::crlf) {
    const FileResult result = convert(steps, text, reviewed(), out, &earlier);
    return {out, result.edit_warnings};
  }
  const FileResult result = convert(steps, lf_lines_to_crlf(text), reviewed(), out, &earlier);
  return {crlf_to_mode(out, LineEnds::lf), result.edit_warnings};
}

// A text of about size bytes, of the lines given over and over, each line ended by end.
TextStr repeated(const std::vector<TextStr>& lines, const char* end, std::size_t size) {
  TextStr text;
  while (text.size() < size) {
    for (const TextStr& line : lines) {
      text += line + end;
    }
  }
  return text;
}

TEST(EditStepStream, GivesTheBytesAndWarningsOfTheWholeTextInAnyPieces) {
  const Steps step_four({}, {}, kFive);
  const std::vector<TextStr> lines = {"a++", "REM ----", "keep", "x = y++ : n -= 1"};
  // Long enough for several runs of lines, each with a review of its own.
  const TextStr crlf_text = repeated(lines, "\r\n", 600000);
  const TextStr lf_text = repeated(lines, "\n", 600000);
  EarlierSteps split;  // commented-out and split lines, the first in the second run
  split.commented_out = {2, 9000, 40001};
  split.splits = {{5, 2}, {20000, 3}};
  EarlierSteps lf_split = split;
  lf_split.line_ends = LineEnds::lf;
  EarlierSteps lf;
  lf.line_ends = LineEnds::lf;
  struct Case {
    const char* what;
    TextStr text;
    EarlierSteps earlier;
    std::size_t piece;  // bytes given at a time
  };
  const Case cases[] = {
      {"CR LF lines, split and commented out, in large pieces", crlf_text, split, 65536},
      {"the same one byte at a time", crlf_text.substr(0, 300000), split, 1},
      {"many more runs than threads, whose buffers are used again",
       repeated(lines, "\r\n", 4000000), split, std::size_t{1} << 20},
      {"CR LF and the whole text at once", crlf_text, split, crlf_text.size()},
      {"LF lines", lf_text, lf_split, 70001},
      {"LF lines, one of them holding a CR", "a++\rb\nx--\n" + lf_text, lf, 3},
      {"a CR LF line holding a bare LF", "i++\r\nn\n+= 1\r\n" + crlf_text, EarlierSteps(), 7},
      {"a CR LF line longer than a run, in small pieces",
       TextStr(600000, 'x') + "++\r\n" + crlf_text.substr(0, 300000), EarlierSteps(), 4096},
      {"LF lines, the first one longer than a run", TextStr(300000, 'y') + "--\n" + lf_text, lf,
       65536},
      {"no line end at the end", "keep\r\ni++", EarlierSteps(), 2},
      {"no line end at all", "i++ : REM ----", EarlierSteps(), 4},
      {"LF, no line end at all", "i++ : REM ----", lf, 4},
      {"nothing", "", EarlierSteps(), 1},
  };
  for (const Case& c : cases) {
    const auto [expected_out, expected_warnings] =
        step_four_at_once(step_four.prepared, c.text, c.earlier);
    // In one thread, in three, in three widened to six halfway through, and in three whose
    // runs' buffers were made before the text came (used by runs shorter and longer than they).
    struct Way {
      unsigned threads;
      unsigned widened;
      bool expected;
    };
    const Way ways[] = {{1, 0, false}, {3, 0, false}, {3, 6, false}, {3, 0, true}};
    for (const auto& [threads, widened, expected] : ways) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads) + ", widened to " +
                   std::to_string(widened) + (expected ? ", buffers made first" : ""));
      TextStr out;
      StringSink sink(out);
      EditStepStream stream(step_four.prepared, sink, threads);
      if (expected) {
        stream.expect(c.text.size());
      }
      for (std::size_t at = 0; at < c.text.size(); at += c.piece) {
        if (widened != 0 && at >= c.text.size() / 2 && at < c.text.size() / 2 + c.piece) {
          stream.widen(widened);
        }
        stream.add(std::string_view(c.text).substr(at, c.piece));
      }
      std::vector<ReviewWarning> warnings;
      ASSERT_TRUE(stream.finish(c.earlier, warnings));
      EXPECT_EQ(out, expected_out);
      EXPECT_EQ(whole_warnings(warnings), whole_warnings(expected_warnings));
      EXPECT_EQ(stream.own_line_ends(), line_ends_of(c.text, std::nullopt));
    }
  }
}

TEST(EditStepStream, TellsWhenTheLinesWereReadOtherwise) {
  const Steps step_four({}, {}, kFive);
  EarlierSteps lf;
  lf.line_ends = LineEnds::lf;
  struct Case {
    const char* what;
    const char* text;
    EarlierSteps earlier;
  };
  const Case cases[] = {
      {"read by CR LF, written by LF", "a++\r\nb++\r\n", lf},
      {"read by LF, written by CR LF", "a\nb++\r\n", EarlierSteps()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextStr out;
    StringSink sink(out);
    EditStepStream stream(step_four.prepared, sink);
    stream.add(c.text);
    std::vector<ReviewWarning> warnings;
    EXPECT_FALSE(stream.finish(c.earlier, warnings));
    EXPECT_EQ(out, "");
  }
}

TEST(HandoffRecord, RoundTripsAndRefusesWhatItDidNotWrite) {
  EarlierSteps lines;
  lines.commented_out = {1, 12};
  lines.splits = {{3, 2}, {40, 5}};
  lines.kept = {2, 7, 8};
  const TextStr text = handoff_record(lines);
  EXPECT_EQ(text, "kelpin-lines 1\nrem 1\nrem 12\nsplit 3 2\nsplit 40 5\nkeep 2\nkeep 7\nkeep 8\n");
  EarlierSteps read;
  ASSERT_TRUE(parse_handoff_record(text, read));
  EXPECT_EQ(read.commented_out, lines.commented_out);
  ASSERT_EQ(read.splits.size(), 2u);
  EXPECT_EQ(read.splits[1].line, 40u);
  EXPECT_EQ(read.splits[1].lines, 5u);
  EXPECT_EQ(read.kept, lines.kept);

  EarlierSteps lf_lines;  // LF, and numbers of every length up to 19 digits
  lf_lines.line_ends = LineEnds::lf;
  lf_lines.commented_out = {9, 10, 1000000, 1234567890123456789};
  lf_lines.splits = {{99999, 12}};
  lf_lines.kept = {7};
  const TextStr lf_text = handoff_record(lf_lines);
  EXPECT_EQ(lf_text,
            "kelpin-lines 1\nlf\nrem 9\nrem 10\nrem 1000000\nrem 1234567890123456789\n"
            "split 99999 12\nkeep 7\n");
  EarlierSteps lf_read;
  ASSERT_TRUE(parse_handoff_record(lf_text, lf_read));
  EXPECT_EQ(lf_read.line_ends, LineEnds::lf);
  EXPECT_EQ(lf_read.commented_out, lf_lines.commented_out);
  ASSERT_EQ(lf_read.splits.size(), 1u);
  EXPECT_EQ(lf_read.splits[0].line, 99999u);
  EXPECT_EQ(lf_read.splits[0].lines, 12u);
  EXPECT_EQ(lf_read.kept, lf_lines.kept);

  const char* const refused[] = {
      "",
      "kelpin-lines 2\n",
      "kelpin-lines 1",           // no line end
      "kelpin-lines 1\nrem 0\n",  // lines count from 1
      "kelpin-lines 1\nrem x\n",
      "kelpin-lines 1\nrem 3 4\n",
      "kelpin-lines 1\nsplit 3 1\n",  // a split makes two lines or more
      "kelpin-lines 1\nsplit 3\n",
      "kelpin-lines 1\nrem 3",
      "kelpin-lines 1\nother 3\n",
      "kelpin-lines 1\nkeep 0\n",
      "kelpin-lines 1\nkeep 3 4\n",
      "kelpin-lines 1\nkeep 4\nkeep 4\n",  // the kept lines ascend
      "kelpin-lines 1\nkeep 4\nkeep 3\n",
      "kelpin-lines 1\nkeep 4\nlf\n",  // lf comes first
  };
  for (const char* bad : refused) {
    EarlierSteps none;
    EXPECT_FALSE(parse_handoff_record(bad, none)) << bad;
    EXPECT_TRUE(none.commented_out.empty() && none.splits.empty() && none.kept.empty()) << bad;
  }
}

}  // namespace
