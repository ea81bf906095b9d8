#include "rules/rule.h"

#include <gtest/gtest.h>

namespace {

// A database read from its lines and from its text, by either line end: the same rules, field
// by field, and the lines are left as they were.
TEST(ParseDatabase, TheTextReadsAsItsLines) {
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
    const TextStr text = "#forms: code\r\n" + c.line + "\r\n" + c.line + "\r\n";
    const Database crlf = parse_database(c.kind, SharedText(text), LineEnds::crlf);
    const Database lf = parse_database(c.kind, SharedText(text), LineEnds::lf);
    // Into the memory of rules read before, which go; and into too little of it.
    std::vector<Rule> room =
        parse_database(c.kind, SharedText("T\nU\nV\nW\nX\nY"), LineEnds::lf).rules;
    const Rule* memory = room.data();
    const Database roomy =
        parse_database(c.kind, SharedText(text), LineEnds::crlf, std::move(room));
    EXPECT_EQ(roomy.rules.data(), memory);
    std::vector<Rule> little(1);
    const Database cramped =
        parse_database(c.kind, SharedText(text), LineEnds::crlf, std::move(little));
    EXPECT_EQ(lines[1], c.line);
    for (const Database* database : {&copied, &crlf, &lf, &roomy, &cramped}) {
      ASSERT_EQ(database->rules.size(), 2u) << c.line;
      EXPECT_TRUE(database->forms.code) << c.line;
      for (std::size_t k = 0; k < 2; ++k) {
        const Rule& rule = database->rules[k];
        EXPECT_EQ(rule.written(), c.line);
        EXPECT_EQ(rule.searched(), c.find) << c.line;
        EXPECT_EQ(rule.replacement(), c.replacement) << c.line;
        EXPECT_EQ(rule.has_pair_mark, c.has_pair_mark) << c.line;
        EXPECT_EQ(rule.extra_field, c.extra_field) << c.line;
        EXPECT_EQ(rule.rewrite, c.rewrite) << c.line;
        EXPECT_EQ(rule.line, k + 2) << c.line;
      }
    }
  }
}

// The lines of a database's text as the mode reads them, views that stay valid in a copy of the
// database once the text given and the database read are gone, though the text was short
// enough to be held without an allocation.
TEST(ParseDatabase, RulesViewTheTextAsTheModeReadsIt) {
  using Lines = std::vector<std::string_view>;
  const struct {
    TextStr text;
    LineEnds mode;
    Lines written;
    std::size_t first_line;
  } cases[] = {
      {"A@@B", LineEnds::crlf, {"A@@B"}, 1},  // a last line without its end
      {"A\r\n\r\nB\r\n", LineEnds::crlf, {"A", "", "B"}, 1},
      {"A\nB\r\nC", LineEnds::crlf, {"A\nB", "C"}, 1},  // a lone LF is part of the line
      {"A\nB\r\nC\n", LineEnds::lf, {"A", "B", "C"}, 1},
      {"A\r\r\n\n", LineEnds::lf, {"A\r", ""}, 1},  // only the CR before the LF ends it
      {"#forms: every\nX@@Y", LineEnds::lf, {"X@@Y"}, 2},
      {"#forms: every", LineEnds::crlf, {}, 2},
      {"", LineEnds::crlf, {}, 1},
  };
  for (const auto& c : cases) {
    Database kept;
    {
      TextStr given = c.text;
      Database read = parse_database(RuleKind::replace, SharedText(std::move(given)), c.mode);
      given.assign(64, '#');
      kept = read;
      read = Database();
    }
    ASSERT_EQ(kept.rules.size(), c.written.size()) << ::testing::PrintToString(c.text);
    EXPECT_EQ(kept.first_line, c.first_line) << ::testing::PrintToString(c.text);
    for (std::size_t k = 0; k < c.written.size(); ++k) {
      const Rule& rule = kept.rules[k];
      EXPECT_EQ(rule.written(), c.written[k]) << ::testing::PrintToString(c.text);
      EXPECT_EQ(rule.searched(), c.written[k].substr(0, c.written[k].find("@@")));
      EXPECT_EQ(rule.line, c.first_line + k);
    }
  }
}

}  // namespace
