/*
 * Checks the path and command-line rules on plain text, with the style passed in, so Windows and
 * POSIX cases run on either platform. Most tests walk a table of cases and print the failing
 * input; the checks do not stop the loop, so one run shows every row that broke. Nothing reads a
 * disk: the find_program test answers is_program from a set in each row and records the candidates
 * it was asked about.
 */
#include "toolkit/path.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Token n of the line, or the empty text when there is none.
TextStr token(const TextStr& line, std::ptrdiff_t n) {
  // n is signed so that a case can ask for token -1. It is tested before the cast, which would
  // turn -1 into a huge index.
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
  // Where a line has rows for n = 1 and n = 2, the first shows where a token stops and the second
  // that the scan goes on from the right byte. In "a b"c"d e" f the quoting ends after b, c"d runs
  // to the space, and e" is the next token.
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
  // The whole vector is compared because token gives the empty text both for an empty token and
  // for a missing one; here two trailing pairs must add exactly two entries.
  EXPECT_EQ(command_tokens("k \"\" \"\""), (std::vector<TextStr>{"k", "", ""}));
  EXPECT_EQ(command_tokens("  "), std::vector<TextStr>{});
}

TEST(FolderPart, ProgramBaseIsTheFolderOfTokenZero) {
  struct Case {
    TextStr token0;
    PathStyle style;
    TextStr expected;
  };
  // Each result can be put in front of a file name as it is. C:kelpin.exe gives C: because the
  // colon is its last separator.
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
  // A dot counts only after the last separator, and the style decides where that is. a\b.c\prog is
  // one file name on POSIX, so its dot at index 3 is used, while in D:.x/prog.bas the slash at
  // index 4 puts the dot of .x in the folder part.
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

TEST(IsAbsoluteFolder, NamesItsRootInEachStyle) {
  struct Case {
    TextStr folder;
    PathStyle style;
    bool expected;
  };
  // A Windows root takes a letter, a colon and a slash of either kind, or two leading backslashes:
  // 1:\tools fails on the letter, C:tools on its third byte, and \tools on its second.
  const Case cases[] = {
      {"C:\\tools", PathStyle::windows, true},
      {"c:/tools", PathStyle::windows, true},
      {"\\\\server\\share", PathStyle::windows, true},
      {"C:tools", PathStyle::windows, false},  // the current folder of drive C:
      {"\\tools", PathStyle::windows, false},  // the current drive
      {"tools", PathStyle::windows, false},
      {".", PathStyle::windows, false},
      {"", PathStyle::windows, false},
      {"1:\\tools", PathStyle::windows, false},
      {"/usr/bin", PathStyle::posix, true},
      {"/", PathStyle::posix, true},
      {"C:\\tools", PathStyle::posix, false},
      {"\\\\server\\share", PathStyle::posix, false},
      {"usr/bin", PathStyle::posix, false},
      {".", PathStyle::posix, false},
      {"", PathStyle::posix, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_absolute_folder(c.folder, c.style), c.expected) << "[" << c.folder << "]";
  }
}

TEST(FindProgram, OwnFolderFirstThenAbsoluteSearchFolders) {
  struct Case {
    const char* what;
    TextStr own_folder;
    TextStr search_path;
    PathStyle style;
    // A candidate is a program exactly when it is listed here. Several rows also list paths in
    // relative folders, so a search that asked about one would return it and miss the expected
    // result.
    std::set<TextStr> programs;  // the candidates that are programs
    TextStr expected;
  };
  // Some rows turn on how an entry is cut. On POSIX the quoted "/a" starts with a quote byte and
  // so is relative, which leaves /b, and that holds nothing. On Windows C:\a:C:\b has no
  // semicolon, so it stays one entry that begins at a drive's root.
  const Case cases[] = {
      {"own folder first",
       "/opt/k/",
       "/usr/bin",
       PathStyle::posix,
       {"/opt/k/kelpin", "/usr/bin/kelpin"},
       "/opt/k/kelpin"},
      {"first folder that holds it",
       "/opt/k/",
       "/a:/b/:/c",
       PathStyle::posix,
       {"/b/kelpin", "/c/kelpin"},
       "/b/kelpin"},
      {"empty and relative entries mean the current folder",
       "",
       ":.:bin::./x:/d",
       PathStyle::posix,
       {"kelpin", "./kelpin", "bin/kelpin", "./x/kelpin", "/d/kelpin"},
       "/d/kelpin"},
      {"none", "", "/a:/b", PathStyle::posix, {"kelpin"}, ""},
      {"unknown own folder", "", "", PathStyle::posix, {"kelpin"}, ""},
      {"a quote is a name byte on POSIX",
       "",
       "\"/a\":/b",
       PathStyle::posix,
       {"\"/a\"/kelpin", "/a/kelpin"},
       ""},
      {"the own folder on Windows",
       "C:\\k\\",
       "C:\\w",
       PathStyle::windows,
       {"C:\\k\\kelpin", "C:\\w\\kelpin"},
       "C:\\k\\kelpin"},
      {"drive, slash and server",
       "",
       "C:\\a;d:/b/;\\\\srv\\s",
       PathStyle::windows,
       {"\\\\srv\\s\\kelpin"},
       "\\\\srv\\s\\kelpin"},
      {"a trailing separator is kept",
       "",
       "d:/b/",
       PathStyle::windows,
       {"d:/b/kelpin"},
       "d:/b/kelpin"},
      {"a quoted entry",
       "",
       "\"C:\\My Tools\";C:\\w",
       PathStyle::windows,
       {"C:\\My Tools\\kelpin", "C:\\w\\kelpin"},
       "C:\\My Tools\\kelpin"},
      {"relative entries on Windows",
       "",
       ";.;sub;\\sub;C:sub;C:\\w",
       PathStyle::windows,
       {"kelpin", ".\\kelpin", "sub\\kelpin", "\\sub\\kelpin", "C:sub\\kelpin", "C:\\w\\kelpin"},
       "C:\\w\\kelpin"},
      {"a colon separates nothing on Windows",
       "",
       "C:\\a:C:\\b",
       PathStyle::windows,
       {"C:\\b\\kelpin", "C:\\a:C:\\b\\kelpin"},
       "C:\\a:C:\\b\\kelpin"},
  };
  for (const Case& c : cases) {
    std::vector<TextStr> asked;
    const TextStr found =
        find_program("kelpin", c.own_folder, c.search_path, c.style, [&](const TextStr& candidate) {
          asked.push_back(candidate);
          return c.programs.count(candidate) > 0;
        });
    EXPECT_EQ(found, c.expected) << c.what;
    for (const TextStr& candidate : asked) {
      EXPECT_TRUE(candidate == c.own_folder + "kelpin" ||
                  is_absolute_folder(folder_part(candidate, c.style), c.style))
          << c.what << ": asked about " << candidate;
    }
  }
}

TEST(TemporaryName, BesideThePathAndNeverASource) {
  EXPECT_EQ(temporary_name("tree/sub/p.bas", "tansel", 42, 7, PathStyle::posix),
            "tree/sub/.tansel-42-7");
  EXPECT_EQ(temporary_name("C:\\src\\p.bas", "kelpin", 9, 0, PathStyle::windows),
            "C:\\src\\.kelpin-9-0");
  EXPECT_EQ(temporary_name("C:p.bas", "kelpin", 9, 0, PathStyle::windows), "C:.kelpin-9-0");
  EXPECT_EQ(temporary_name("p.bas", "tansel", 1, 2, PathStyle::posix), ".tansel-1-2");
  // One number changes at a time, serial first and then process, so dropping either from the name
  // fails here.
  EXPECT_NE(temporary_name("p.bas", "tansel", 1, 2, PathStyle::posix),
            temporary_name("p.bas", "tansel", 1, 3, PathStyle::posix));
  EXPECT_NE(temporary_name("p.bas", "tansel", 1, 2, PathStyle::posix),
            temporary_name("p.bas", "tansel", 2, 2, PathStyle::posix));
}

TEST(WithSeparator, AddsOneOnlyWhereNoneEnds) {
  struct Case {
    TextStr folder;
    PathStyle style;
    TextStr expected;
  };
  const Case cases[] = {
      {"db", PathStyle::posix, "db/"},      {"db/", PathStyle::posix, "db/"},
      {"db\\", PathStyle::posix, "db\\/"},  {"db", PathStyle::windows, "db\\"},
      {"db\\", PathStyle::windows, "db\\"}, {"db/", PathStyle::windows, "db/"},
      {"C:", PathStyle::windows, "C:"},     {"", PathStyle::posix, "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(with_separator(c.folder, c.style), c.expected) << c.folder;
  }
}

}  // namespace
