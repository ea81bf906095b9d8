#include "toolkit/options.h"

#include <gtest/gtest.h>

namespace {

const std::vector<KnownOption> kOptions = {
    {"--help", "-h", false, nullptr, "show this help"},
    {"--diff", nullptr, false, nullptr, "print a diff"},
    {"--report", nullptr, true, "FILE", "write a report"},
};

// The given options written as "name=value ...", the positionals as "[a b]".
std::string describe(const ParsedOptions& parsed) {
  std::string text;
  for (const ParsedOptions::Given& given : parsed.given) {
    text += given.name + "=" + given.value + " ";
  }
  text += "[";
  for (std::size_t i = 0; i < parsed.positionals.size(); ++i) {
    text += (i > 0 ? " " : "") + parsed.positionals[i];
  }
  return text + "]";
}

TEST(ParseOptions, Convention) {
  struct Case {
    std::vector<TextStr> tokens;  // token 0 is the program
    std::string parsed;
    std::string error;
  };
  const Case cases[] = {
      {{"k", "prog.bas", "rq"}, "[prog.bas rq]", ""},
      {{"k"}, "[]", ""},
      {{}, "[]", ""},
      {{"k", "--diff", "prog.bas", "rq"}, "--diff= [prog.bas rq]", ""},
      {{"k", "-h"}, "--help= []", ""},  // an alias gives the name
      {{"k", "--report", "r.json", "p.bas"}, "--report=r.json [p.bas]", ""},
      {{"k", "--report=r.json", "p.bas"}, "--report=r.json [p.bas]", ""},
      {{"k", "--report", "--diff", "p.bas"}, "--report=--diff [p.bas]", ""},  // a value as given
      {{"k", "--", "--diff", "rq"}, "[--diff rq]", ""},                       // "--" ends them
      {{"k", "--diff", "--", "-p.bas"}, "--diff= [-p.bas]", ""},
      {{"k", "-p.bas", "--diff"}, "[-p.bas --diff]", ""},      // not a name: the path
      {{"k", "--diff=x", "rq"}, "[--diff=x rq]", ""},          // --diff takes no value
      {{"k", "--Diff", "rq"}, "[--Diff rq]", ""},              // names are exact
      {{"k", "prog.bas", "--diff"}, "[prog.bas --diff]", ""},  // only before the path
      {{"k", "--report"}, "", "option '--report' needs a value"},
      {{"k", "--report="}, "", "option '--report' needs a value that is not empty"},
      {{"k", "--report", ""}, "", "option '--report' needs a value that is not empty"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parse_options(c.tokens, 1, kOptions);
    EXPECT_EQ(parsed.error, c.error) << ::testing::PrintToString(c.tokens);
    if (c.error.empty()) {
      EXPECT_EQ(describe(parsed), c.parsed) << ::testing::PrintToString(c.tokens);
    }
  }
}

TEST(ParseOptions, LastValueCounts) {
  const ParsedOptions parsed =
      parse_options({"k", "--report=a", "--report", "b", "x"}, 1, kOptions);
  ASSERT_NE(parsed.value("--report"), nullptr);
  EXPECT_EQ(*parsed.value("--report"), "b");
  EXPECT_TRUE(parsed.has("--report"));
  EXPECT_FALSE(parsed.has("--diff"));
  EXPECT_EQ(parsed.value("--diff"), nullptr);
}

TEST(OptionsHelp, OneAlignedLineEach) {
  EXPECT_EQ(options_help(kOptions),
            "  -h, --help         show this help\r\n"
            "      --diff         print a diff\r\n"
            "      --report FILE  write a report\r\n");
}

}  // namespace
