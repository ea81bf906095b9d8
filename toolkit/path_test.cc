#include "toolkit/path.h"

#include <gtest/gtest.h>

namespace {

// Token n of the line, or the empty text when there is none.
TextStr token(const TextStr& line, std::ptrdiff_t n) {
  const std::vector<TextStr> tokens = command_tokens(line);
  return n >= 0 && static_cast<std::size_t>(n) < tokens.size() ? tokens[static_cast<std::size_t>(n)]
                                                               : TextStr();
}

TEST(CommandTokens, QuotingRules) {
  struct Case {
    TextStr line;
    std::ptrdiff_t n;
    TextStr expected;
  };
  const Case cases[] = {
      {"kelpin  a.bas   rq", 1, "a.bas"},
      {"kelpin  a.bas   rq", 2, "rq"},
      {"kelpin  a.bas   rq", 0, "kelpin"},
      {"kelpin a.bas rq", 3, ""},  // beyond the last token
      {"kelpin a.bas rq", -1, ""},
      {"k \"C:\\My Files\\prog.bas\" rq", 1, "C:\\My Files\\prog.bas"},
      {"k \"C:\\My Files\\prog.bas\" rq", 2, "rq"},
      {"k \"C:\\My Files\"\\prog.bas rq", 1, "C:\\My Files\\prog.bas"},  // closed in mid-token
      {"k \"C:\\My Files\"\\prog.bas rq", 2, "rq"},
      {"k a\tb rq", 1, "a\tb"},                // a tab does not separate
      {"k \"C:\\dir\\\" rq", 1, "C:\\dir\\"},  // the backslash escapes nothing
      {"k \"C:\\dir\\\" rq", 2, "rq"},
      {"k a\"b c", 1, "a\"b"},  // a quote inside an unquoted token is a byte
      {"k a\"b c", 2, "c"},
      {"k \"\" rq", 1, ""},  // an empty quoted token still counts
      {"k \"\" rq", 2, "rq"},
      {"k \"open to the end", 1, "open to the end"},
      {"k \"a b\"c\"d e\" f", 1, "a bc\"d"},  // after the closing quote, quotes are bytes
      {"k \"a b\"c\"d e\" f", 2, "e\""},
      {"", 0, ""},
      {"   ", 0, ""},
      {"k a.bas ", 2, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(token(c.line, c.n), c.expected) << "[" << c.line << "] token " << c.n;
  }
}

TEST(CommandTokens, EmptyQuotedTokensCount) {
  EXPECT_EQ(command_tokens("k \"\" \"\""), (std::vector<TextStr>{"k", "", ""}));
  EXPECT_EQ(command_tokens("  "), std::vector<TextStr>{});
}

TEST(FolderPart, ProgramBaseIsTheFolderOfTokenZero) {
  struct Case {
    TextStr token0;
    PathStyle style;
    TextStr expected;
  };
  const Case cases[] = {
      {"C:\\tools\\kelpin.exe", PathStyle::windows, "C:\\tools\\"},
      {"kelpin.exe", PathStyle::windows, ""},
      {"C:\\TOOLS\\KELPIN.EXE", PathStyle::windows, "C:\\TOOLS\\"},
      {"C:\\kelpin\\kelpin.exe", PathStyle::windows, "C:\\kelpin\\"},
      {"C:kelpin.exe", PathStyle::windows, "C:"},
      {"C:/tools/kelpin.exe", PathStyle::windows, "C:/tools/"},
      {"/opt/kelpin/kelpin", PathStyle::posix, "/opt/kelpin/"},
      {"./kelpin", PathStyle::posix, "./"},
      {"kelpin", PathStyle::posix, ""},
      {"a\\b\\kelpin", PathStyle::posix, ""},  // a backslash is a name byte on POSIX
      {"", PathStyle::posix, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folder_part(c.token0, c.style), c.expected) << c.token0;
  }
}

TEST(OutputPathFor, FirstDotOfTheFileName) {
  struct Case {
    TextStr path;
    PathStyle style;
    TextStr expected;  // empty: an invalid pathname
  };
  const Case cases[] = {
      {"prog.bas", PathStyle::posix, "prog-kz.bas"},
      {"archive.tar.gz", PathStyle::posix, "archive-kz.tar.gz"},
      {"./prog.bas", PathStyle::posix, "./prog-kz.bas"},
      {"src.old/prog.bas", PathStyle::posix, "src.old/prog-kz.bas"},
      {"./prog", PathStyle::posix, ""},
      {"src.old/prog", PathStyle::posix, ""},
      {"prog", PathStyle::posix, ""},
      {"dir/", PathStyle::posix, ""},
      {"prog.", PathStyle::posix, "prog-kz."},
      {"a\\b.c\\prog", PathStyle::posix, "a\\b-kz.c\\prog"},
      {".\\prog.bas", PathStyle::windows, ".\\prog-kz.bas"},
      {"C:\\src.old\\prog.bas", PathStyle::windows, "C:\\src.old\\prog-kz.bas"},
      {"C:\\src.old\\prog", PathStyle::windows, ""},
      {"C:prog.bas", PathStyle::windows, "C:prog-kz.bas"},
      {"D:.x/prog.bas", PathStyle::windows, "D:.x/prog-kz.bas"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_path_for(c.path, c.style), c.expected) << c.path;
  }
}

}  // namespace
