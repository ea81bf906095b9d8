#include "conversion/steps.h"

#include <gtest/gtest.h>

#include "toolkit/test_support.h"

namespace {

using test_support::console;
using test_support::put_file;
using test_support::TempDir;

// entries lines of the form PREFIX + number + suffix, CR LF after each.
std::string database(const std::string& prefix, const std::string& suffix, std::size_t entries) {
  std::string text;
  for (std::size_t n = 0; n < entries; ++n) {
    text += prefix + std::to_string(n) + suffix + "\r\n";
  }
  return text;
}

// Small databases are read one after the other, large ones at once (unless in one thread):
// either way, each step gets its own database's entries, in order, and the steps' titles come
// in step order.
TEST(LoadRuleSteps, EachStepGetsItsOwnEntriesSmallOrLarge) {
  struct Case {
    std::size_t entries;
    bool one_thread;
  };
  for (const Case c : {Case{3, false}, Case{60000, false}, Case{60000, true}}) {
    const std::size_t entries = c.entries;
    SCOPED_TRACE(std::to_string(entries) + (c.one_thread ? ", one thread" : ""));
    TempDir folder;
    put_file(folder.path(), "remline.zz", "#forms: words\r\n" + database("OLDR", "(", entries));
    put_file(folder.path(), "replace.zz", database("OLDP", "@@newp", entries));
    TextStr titles;
    PreparedSteps steps;
    steps.one_thread = c.one_thread;
    ASSERT_TRUE(load_rule_steps(folder.path() + "/", "zz", std::nullopt,
                                Messages{false, &titles, nullptr}, steps));
    EXPECT_EQ(titles, console("STEP 1: REM LINE\r\nSTEP 3: REPLACE\r\n"));
    ASSERT_EQ(steps.rule_passes.size(), 2u);
    const RulePass& rem = steps.rule_passes[0];
    const RulePass& replace = steps.rule_passes[1];
    EXPECT_EQ(rem.kind, RuleKind::rem_line);
    EXPECT_TRUE(rem.forms.words);
    EXPECT_EQ(replace.kind, RuleKind::replace);
    EXPECT_FALSE(replace.forms.words);
    ASSERT_EQ(rem.rules.size(), entries);
    ASSERT_EQ(replace.rules.size(), entries);
    const std::size_t last = entries - 1;
    EXPECT_EQ(rem.rules[last].searched(), "OLDR" + std::to_string(last) + "(");
    EXPECT_EQ(rem.rules[last].line, entries + 1);  // after the "#forms:" line
    EXPECT_EQ(replace.rules[last].searched(), "OLDP" + std::to_string(last));
    EXPECT_EQ(replace.rules[last].replacement(), "newp");
    EXPECT_EQ(replace.rules[last].line, entries);
    ASSERT_EQ(steps.figures.size(), 2u);
    EXPECT_EQ(steps.figures[1].step, 3);
    EXPECT_EQ(steps.figures[1].entries[0], "OLDP0@@newp");
  }
}

// Without hit counts the figures are not kept; the steps are the same.
TEST(LoadRuleSteps, FiguresOnlyWhenKept) {
  TempDir folder;
  put_file(folder.path(), "delete.zz", database("BYVAL", " ", 2));
  TextStr titles;
  PreparedSteps steps;
  steps.keep_figures = false;
  ASSERT_TRUE(load_rule_steps(folder.path() + "/", "zz", std::nullopt,
                              Messages{false, &titles, nullptr}, steps));
  EXPECT_EQ(titles, console("STEP 2: DELETE\r\n"));
  EXPECT_TRUE(steps.figures.empty());
  ASSERT_EQ(steps.rule_passes.size(), 1u);
  EXPECT_EQ(steps.rule_passes[0].rules.size(), 2u);
}

}  // namespace
