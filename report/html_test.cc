/*
 * Pins the markup of the HTML page from its smallest piece up: the escaping of bytes, then the
 * table rows of one file's part, then the page that sums up the figures. The part tests compare
 * the body as a whole, so a changed tag, number or line feed fails them, while the page test looks
 * for fragments and leaves the rest free. No conversion runs here: changes, splits and warnings
 * are written by hand and must agree with the source and result beside them.
 */
#include "report/html.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(HtmlText, EveryByteIsShownAsText) {
  const struct {
    // A std::string, not a char pointer, so that a case can hold a NUL: the "s" literal below
    // keeps all five of its bytes.
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"PRINT x", "PRINT x"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"a & b", "a &amp; b"},
      {"&amp;", "&amp;amp;"},
      {"'", "'"},
      {"\t\r\0\x1F\x7F"s, "<i>\\x09</i><i>\\x0D</i><i>\\x00</i><i>\\x1F</i><i>\\x7F</i>"},
      {"\x80\x9F", "<i>\\x80</i><i>\\x9F</i>"},
      {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},  // U+00A0 U+00E9 U+00FF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(html_text(c.bytes), c.shown) << c.bytes;
  }
}

// Step 4, entry "++" and column 1 are fixed because the expected rows and counts depend on the
// line, kind and text alone.
ReviewWarning warning_at(std::size_t line, WarningKind kind, const std::string& text) {
  return {line, kind, 4, "++", text, 1};
}

TEST(HtmlPart, ShowsChangedAndWarnedLinesWithContextOnly) {
  std::string source;
  for (int i = 1; i <= 20; ++i) {
    source += "L" + std::to_string(i) + "\r\n";
  }
  std::string result = source;
  // The five bytes replaced are the line with its CR LF, so the result still has 20 lines and both
  // number columns stay equal.
  result.replace(result.find("L10\r\n"), 5, "X10\r\n");
  // The last step's text must be the line as it stands in result. Y10 is in neither text, so it
  // gets a row of its own.
  const std::vector<LineChange> changes = {{10, "L10", {{2, "Y10"}, {3, "X10"}}}};
  const std::vector<ReviewWarning> warnings = {warning_at(17, WarningKind::unconverted, "left")};
  const HtmlPart part = html_part(3, source, result, LineEnds::crlf, {}, changes, warnings);
  EXPECT_FALSE(part.unchanged);
  // Index 0 is step 1. The one line counts once for step 2 and once for step 3.
  EXPECT_EQ(part.changed, (std::array<std::size_t, 4>{0, 1, 1, 0}));
  const std::string gap = "<tr class=g><td colspan=5>&#8943;\n";
  EXPECT_EQ(part.body, gap +
                           "<tr><th>8\n9<td>L8\nL9<th>8\n9<td>L8\nL9\n"
                           "<tr class=c><th>10<td>L10<th>10<td>X10<td>2 3\n"
                           "<tr class=m><td colspan=3>after step 2<td>Y10\n"
                           "<tr><th>11\n12<td>L11\nL12<th>11\n12<td>L11\nL12\n" +
                           gap +
                           "<tr><th>15\n16<td>L15\nL16<th>15\n16<td>L15\nL16\n"
                           "<tr><th>17<td>L17<th>17<td>L17\n"
                           "<tr class=w id=f3-w0><td colspan=5><b>unconverted</b> left\n"
                           "<tr><th>18\n19<td>L18\nL19<th>18\n19<td>L18\nL19\n" +
                           gap);
}

TEST(HtmlPart, NearbyLinesShareOneHunkAndASplitLineNumbersTheResultOnward) {
  const std::string source = "a\r\nb<\r\nc\r\n\r\ne\r\nf\r\ng\r\n";
  const std::string result = "a\r\nB1\r\nB2\r\nc\r\n\r\ne\r\nF\r\ng\r\n";
  const std::vector<LineChange> changes = {{2, "b<", {{3, "B1\r\nB2"}}}, {6, "f", {{1, "F"}}}};
  const HtmlPart part = html_part(0, source, result, LineEnds::crlf, {{2, 2}}, changes, {});
  EXPECT_EQ(part.body,
            "<tr><th>1<td>a<th>1<td>a\n"
            "<tr class=c><th>2<td>b&lt;<th>2<td>B1<td>3\n"
            "<tr class=c><th><td><th>3<td>B2\n"
            "<tr><th>3\n4\n5<td>c\n\ne<th>4\n5\n6<td>c\n\ne\n"  // an empty line too
            "<tr class=c><th>6<td>f<th>7<td>F<td>1\n"
            "<tr><th>7<td>g<th>8<td>g\n");
}

TEST(HtmlPart, LfLinesAndANoChangeFileShowNothing) {
  const HtmlPart same = html_part(0, "a\nb\n", "a\nb\n", LineEnds::lf, {}, {}, {});
  EXPECT_TRUE(same.unchanged);
  EXPECT_TRUE(same.body.empty());
  const HtmlPart lf =
      html_part(1, "a\r\nb\n", "a\nB\n", LineEnds::lf, {}, {{2, "b", {{2, "B"}}}}, {});
  EXPECT_EQ(lf.body,
            "<tr><th>1<td>a<th>1<td>a\n"
            "<tr class=c><th>2<td>b<th>2<td>B<td>2\n");
}

TEST(HtmlPage, SummaryCountsFilesStepsKindsAndEntriesThatNeverMatched) {
  const std::vector<StepFigures> totals = {
      {1, "STEP 1: REM LINE", "database/remline.rq", {"A", "<B>"}, {3, 0}},
      {4, "STEP 4: EDIT LINE", "database/editline.rq", {"++"}, {1}}};
  std::vector<FileFigures> figures(3);
  figures[0] = {"a.bas", "a-kz.bas", FileStatus::saved, 3, {}, {}};
  // Warnings are numbered through the file, not by kind: the only unconverted one is second, so
  // its link is f0-w1.
  figures[0].warnings = {warning_at(2, WarningKind::in_string, "x"),
                         warning_at(3, WarningKind::unconverted, "y")};
  figures[1] = {"b<1>.bas", "b-kz.bas", FileStatus::saved, 1, {}, {}};
  figures[2] = {"c.bas", "c-kz.bas", FileStatus::failed, 0, {}, {}};
  std::vector<HtmlPart> parts(3);
  parts[0].changed = {2, 0, 0, 1};
  parts[0].body = "<tr class=w id=f0-w0>\n<tr class=w id=f0-w1>\n";
  parts[1].unchanged = true;
  const std::string page = html_page("tansel", totals, figures, parts);
  for (const std::string& expected : {
           "<td id=files-converted>2\n"s,
           "<td id=files-failed>1\n"s,
           "<td id=files-unchanged>1\n"s,
           "<td id=changed-step-1>2\n"s,
           "<td id=changed-step-4>1\n"s,
           "<a href=#k-in-string>in-string</a><td id=warnings-in-string>1\n"s,
           "<td id=warnings-unconverted>1\n"s,
           "<ul id=never-1>\n<li>line 2: <code>&lt;B&gt;</code>\n</ul>\n"s,
           "<ul id=never-4>\n</ul>\n"s,
           "<h3 id=k-unconverted>unconverted</h3>\n<ul>\n<li><a href=#f0-w1>a.bas:3</a>\n"s,
           "<li><a href=#f0>a.bas</a> &mdash; saved, 2 warnings\n"s,
           "<li>b&lt;1&gt;.bas &mdash; unchanged\n"s,
           "<li>c.bas &mdash; failed\n"s,
           "<section class=f id=f0>"s,
       }) {
    EXPECT_NE(page.find(expected), std::string::npos) << expected;
  }
  // A kind without warnings gets no row.
  EXPECT_EQ(page.find("warnings-precedence"), std::string::npos);
  EXPECT_EQ(page.find("id=f1>"), std::string::npos);  // not expanded
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this checks that the page
  // begins with the doctype.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
}

}  // namespace
