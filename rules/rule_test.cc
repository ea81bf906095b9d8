#include "rules/rule.h"

#include <gtest/gtest.h>

namespace {

// A database read from lines it may take and from lines it must copy: the same rules, field
// by field, and the lines it must copy are left as they were.
TEST(ParseDatabase, TakingTheLinesReadsAsCopyingThem) {
  struct Case {
    RuleKind kind;
    TextStr line;
    TextStr find;
    TextStr replacement;
    bool has_pair_mark, extra_field;
    EditRewrite rewrite;
  };
  const TextStr longer(40, 'L');  // beyond what a string holds without an allocation
  const Case cases[] = {
      {RuleKind::replace, "OLD@@NEW", "OLD", "NEW", true, false, EditRewrite::none},
      {RuleKind::replace, longer + "@@" + longer + "@@x", longer, longer, true, true,
       EditRewrite::none},
      {RuleKind::replace, "NO PAIR", "NO PAIR", "", false, false, EditRewrite::none},
      {RuleKind::replace, "@@", "", "", true, false, EditRewrite::none},
      {RuleKind::deletion, longer + "@@", longer + "@@", "", false, false, EditRewrite::none},
      {RuleKind::edit_line, "+=", "+=", "", false, false, EditRewrite::add},
      {RuleKind::edit_line, "SENDER AS", "SENDER AS", "", false, false, EditRewrite::sender},
  };
  for (const Case& c : cases) {
    const std::vector<TextStr> lines = {"#forms: code", c.line, c.line};
    const Database copied = parse_database(c.kind, lines);
    const Database taken = parse_database(c.kind, std::vector<TextStr>(lines));
    EXPECT_EQ(lines[1], c.line);
    for (const Database* database : {&copied, &taken}) {
      ASSERT_EQ(database->rules.size(), 2u) << c.line;
      EXPECT_TRUE(database->forms.code) << c.line;
      for (std::size_t k = 0; k < 2; ++k) {
        const Rule& rule = database->rules[k];
        EXPECT_EQ(rule.written, c.line);
        EXPECT_EQ(rule.find, c.find) << c.line;
        EXPECT_EQ(rule.replacement, c.replacement) << c.line;
        EXPECT_EQ(rule.has_pair_mark, c.has_pair_mark) << c.line;
        EXPECT_EQ(rule.extra_field, c.extra_field) << c.line;
        EXPECT_EQ(rule.rewrite, c.rewrite) << c.line;
        EXPECT_EQ(rule.line, k + 2) << c.line;
      }
    }
  }
}

}  // namespace
