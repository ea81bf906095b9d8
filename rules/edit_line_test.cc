#include "rules/edit_line.h"

#include <gtest/gtest.h>

namespace {

const TextStr kEntries = "++\r\n--\r\n-=\r\n+=\r\nSENDER AS\r\n";

TextStr edit(const TextStr& database, const TextStr& line) {
  return EditLineRules(split_lines(database)).run(line);
}

TEST(EditLinePass, Rewrites) {
  struct Case {
    TextStr line, expected;
  };
  const Case cases[] = {
      {"count++", "INC count"},
      {"count++ : x = 1", "INC count : x = 1"},  // the rest of the line is kept
      {"i-- ' note", "DEC i ' note"},
      {"   i--", "DEC    i"},
      {"n -= 1", "n =n - 1"},
      {"total += price", "total =total + price"},
      {"  a += 1", "  a =  a + 1"},  // the indentation is repeated after "="
      {"SUB Button1Click(Sender AS Object)", "SUB Button1Click"},
      {"sub f(x) ' sender as", "sub f"},         // the cut is at the first "(" wherever it stands
      {"Sender As Object", "Sender As Object"},  // no "(": unchanged
      {"x = y", "x = y"},
      {"' count++", "' count++"},
      {"print \"a++\"", "INC print \"a\""},  // nothing is treated specially
      // A later match is applied to the rewritten line at a position found in the older text.
      {"a -= b++", "IN=IN-a -= b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit(kEntries, c.line), c.expected + "\r\n") << c.line;
  }
}

TEST(EditLinePass, EntriesDecide) {
  struct Case {
    TextStr database, line, expected;
  };
  const Case cases[] = {
      // An entry found earlier narrows the search to the text before it.
      {":\r\n++\r\n", "a = 1 : b++", "a = 1 : b++"},
      {"++\r\n:\r\n", "a = 1 : b++", "INC a = 1 : b"},
      {"sender as\r\n", "sub f(sender as x)", "sub f(sender as x)"},  // lower case: not found
      {"", "x++", "x++"},
      {"\r\n++\r\n", "x++", "INC x"},  // an empty entry never matches
      {" ++\r\n", "x++", "x++"},       // entries are not trimmed
      {"+=\r\n", "x+=1", "x=x+1"},
      {"SENDER AS\r\n", "sub f(SENDER as x", "sub f"},
      // The narrowed text keeps the line's own case and is not upper-cased again.
      {"=\r\nSENDER AS\r\n", "f(sender as x) = 1", "f(sender as x) = 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit(c.database, c.line), c.expected + "\r\n") << c.line;
  }
}

TEST(EditLinePass, EveryLineEndsWithCrLf) {
  EXPECT_EQ(edit(kEntries, "a++\r\n\r\n' b--\r\nc--"), "INC a\r\n\r\n' b--\r\nDEC c\r\n");
}

}  // namespace

namespace {

TEST(EditLinePass, TellsTheObserverEveryEntryFound) {
  struct Recorder : PassObserver {
    void applied(const Application& a) override {
      seen.push_back(std::to_string(a.entry) + "@" + std::to_string(a.line_number()) + ": " +
                     TextStr(a.before) + " -> " + TextStr(a.after) + " in [" + TextStr(a.found_in) +
                     "] at " + std::to_string(a.offset));
    }
    std::vector<std::string> seen;
  };
  const EditLineRules rules(split_lines(":\r\n++\r\n-=\r\n"));
  Recorder recorder;
  const TextStr source = "x\r\na = 1 : b++\r\n' c++\r\nc -= d++";
  EXPECT_EQ(rules.run(source, &recorder), rules.run(source));
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{
                               "0@2: a = 1 : b++ -> a = 1 : b++ in [a = 1 : b++] at 6",
                               "1@4: c -= d++ -> INC c -= d in [c -= d++] at 6",
                               "2@4: INC c -= d -> IN=IN-c -= d in [c -= d] at 2",
                           }));
}

}  // namespace
