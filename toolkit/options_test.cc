/*
 * Checks the option parser and its help through tables of command lines, without touching the
 * disk. Each accepted command line is parsed and its settings are written out as one short text,
 * which is compared with the expected one. Each refused command line is compared by its whole
 * error message. The help is compared in full for kelpin and by chosen lines for tansel, so a
 * change to the option table usually needs a change here as well.
 */
#include "toolkit/options.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/test_support.h"

namespace {

// The only tokens that name an existing file here.
bool names_a_file(const TextStr& token) {
  // Stands in for the look at the disk. It starts with "-" so that both outcomes for a token that
  // is no option can be tested: "-there.bas" becomes a path, while "-x.bas" is an unknown option.
  return token == "-there.bas";
}

// Puts the separator before each text but the first, so an empty list gives an empty text and one
// item stands alone.
std::string joined(const std::vector<TextStr>& texts, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    text += (i > 0 ? separator : "") + texts[i];
  }
  return text;
}

// The fields that differ from their defaults, in field order, then the paths as "[a b]".
std::string describe(const Settings& settings) {
  // A field at its default leaves no trace, so an expected text also shows that no other described
  // field was changed. A new field in Settings needs a line here, or the cases cannot notice it.
  // any_option is left out and compared on its own.
  std::string text;
  auto flag = [&](bool on, const char* name) {
    if (on) {
      text += std::string(name) + " ";
    }
  };
  // Prints whenever a value is present, even an empty one, so that unset and empty would look
  // different.
  auto value = [&](const char* name, const std::optional<TextStr>& given) {
    if (given) {
      text += std::string(name) + "=" + *given + " ";
    }
  };
  flag(settings.help, "help");
  flag(settings.version, "version");
  flag(settings.diff, "diff");
  flag(settings.stats, "stats");
  value("report", settings.report);
  value("html", settings.html);
  value("sarif", settings.sarif);
  flag(settings.check, "check");
  // An unset optional equals neither value, so without "--lf" or "--crlf" neither word is printed.
  flag(settings.line_ends == LineEnds::lf, "lf");
  flag(settings.line_ends == LineEnds::crlf, "crlf");
  flag(settings.quiet, "quiet");
  value("database", settings.database);
  flag(settings.interactive, "interactive");
  flag(settings.annotate, "annotate");
  flag(settings.test, "test");
  flag(settings.accept, "accept");
  flag(settings.fail_on_warning, "fail-on-warning");
  value("handoff", settings.handoff);
  value("handoff-record", settings.handoff_record);
  flag(settings.init, "init");
  flag(settings.batch, "batch");
  if (settings.jobs) {
    text += "jobs=" + std::to_string(*settings.jobs) + " ";
  }
  // Joined by "|" and not by the comma of the command line, so that "ext=bas|BI" shows that the
  // list was really split. Passing the default "bas" prints nothing.
  if (settings.extensions != std::vector<TextStr>{"bas"}) {
    text += "ext=" + joined(settings.extensions, "|") + " ";
  }
  flag(settings.in_place, "in-place");
  // An empty suffix differs from the default too, and prints as "backup=" with nothing after it,
  // which is what "--no-backup" is expected to give.
  if (settings.backup != ".bak") {
    text += "backup=" + settings.backup + " ";
  }
  flag(settings.wait, "wait");
  // The brackets are printed even without paths, so a command line that sets nothing gives "[]".
  // Each field before them ends with its own blank.
  return text + "[" + joined(settings.paths, " ") + "]";
}

// Short names keep a case on one line where it fits.
constexpr Program K = Program::kelpin;
constexpr Program T = Program::tansel;

// Command lines that must be accepted. The order of the words in an expected text is that of
// describe, not that of the tokens: "--html" before "--report" still gives the report first.
TEST(ParseSettings, Fields) {
  struct Case {
    Program program;
    std::vector<TextStr> tokens;  // token 0 is the program
    std::string fields;
    // Expected apart from the fields because the two can differ: "--wait" sets a field but does
    // not count, and "--ext bas" counts but changes no field.
    bool any_option;
  };
  // The cases cover the spellings of a value, repeated options, options after paths, and the
  // tokens that only look like options. The empty token list starts past its end and must give
  // plain defaults. With "--report --diff" the second token is the value, so diff stays off. After
  // "--", the token "--lf" is a path.
  const Case cases[] = {
      {K, {"k", "prog.bas", "rq"}, "[prog.bas rq]", false},
      {K, {"k"}, "[]", false},
      {K, {}, "[]", false},
      {K, {"k", "-h"}, "help []", true},
      {K, {"k", "--help", "--version"}, "help version []", true},
      {K,
       {"k", "--diff", "--stats", "--report", "r.json", "--lf", "-q", "p.bas", "rq"},
       "diff stats report=r.json lf quiet [p.bas rq]",
       true},
      {K,
       {"k", "--report=r.json", "--quiet", "p.bas", "rq"},
       "report=r.json quiet [p.bas rq]",
       true},
      {K, {"k", "--report", "-", "--report=b.json", "p", "rq"}, "report=b.json [p rq]", true},
      {K,
       {"k", "--report", "--diff", "p.bas", "rq"},
       "report=--diff [p.bas rq]",
       true},  // as given
      {K, {"k", "--check", "rq"}, "check [rq]", true},
      {K,
       {"k", "--html", "r.html", "--report=r.json", "p", "rq"},
       "report=r.json html=r.html [p rq]",
       true},
      {T,
       {"t", "--sarif=-", "--report", "r.json", "--sarif", "out.sarif", "src"},
       "report=r.json sarif=out.sarif [src]",
       true},
      {K, {"k", "--sarif", "-", "--html=r.html", "p", "rq"}, "html=r.html sarif=- [p rq]", true},
      {K, {"k", "--handoff=t.tmp", "p.bas", "rq"}, "handoff=t.tmp [p.bas rq]", true},
      {K, {"k", "--handoff", "t.tmp", "p.bas", "rq"}, "handoff=t.tmp [p.bas rq]", true},
      {K,
       {"k", "--handoff=t.tmp", "--handoff-record", "r.tmp", "p.bas", "rq"},
       "handoff=t.tmp handoff-record=r.tmp [p.bas rq]",
       true},
      {K, {"k", "--database", "db", "--crlf", "p.bas", "rq"}, "crlf database=db [p.bas rq]", true},
      // Options anywhere; "--" ends them; a name that is a file is a path.
      {K, {"k", "p.bas", "--diff", "rq"}, "diff [p.bas rq]", true},
      {K, {"k", "p.bas", "rq", "--report=r.json"}, "report=r.json [p.bas rq]", true},
      {K, {"k", "--", "-old.bas", "rq"}, "[-old.bas rq]", false},
      {K, {"k", "--diff", "--", "--lf"}, "diff [--lf]", true},
      {K, {"k", "-there.bas", "rq"}, "[-there.bas rq]", false},
      {K, {"k", "-", "rq"}, "[- rq]", false},  // "-" alone is no option
      {T, {"t", "prog.bas"}, "[prog.bas]", false},
      {T, {"t", "a.bas", "b.bas"}, "[a.bas b.bas]", false},
      {T, {"t", "--", "prog.bas"}, "[prog.bas]", false},
      {T, {"t", "--init"}, "init []", true},
      {T, {"t", "--html=-", "src"}, "html=- [src]", true},
      {T, {"t", "--interactive", "a", "b"}, "interactive [a b]", true},
      {K, {"k", "--interactive", "p", "rq"}, "interactive [p rq]", true},
      {K, {"k", "p", "--annotate", "rq"}, "annotate [p rq]", true},
      {T, {"t", "--annotate", "p.bas"}, "annotate [p.bas]", true},
      {T, {"t", "--check", "--lf"}, "check lf []", true},
      {T, {"t", "--batch", "a", "b"}, "batch [a b]", true},
      {T,
       {"t", "-j", "4", "--ext", "bas,BI", "--in-place", "src"},
       "jobs=4 ext=bas|BI in-place [src]",
       true},
      {T, {"t", "--jobs=9999", "--ext=inc", "d"}, "jobs=9999 ext=inc [d]", true},
      {T, {"t", "-j4", "d"}, "jobs=4 [d]", true},
      {K, {"k", "-j", "2", "p", "rq"}, "jobs=2 [p rq]", true},  // threads for a large file
      {T, {"t", "d", "-j", "4"}, "jobs=4 [d]", true},
      {T, {"t", "--jobs", "0001", "d"}, "jobs=1 [d]", true},
      {T, {"t", "--jobs", "x", "--jobs", "2", "d"}, "jobs=2 [d]", true},  // the last is checked
      {T, {"t", "--ext", "bas", "d"}, "[d]", true},                       // the default, but given
      {T, {"t", "--ext", ".bas,.inc", "d"}, "ext=bas|inc [d]", true},
      {T, {"t", "--in-place", "--backup=.orig", "d"}, "in-place backup=.orig [d]", true},
      {T,
       {"t", "--in-place", "--backup", ".orig", "--no-backup", "d"},
       "in-place backup= [d]",
       true},
      {T, {"t", "--wait", "p.bas"}, "wait [p.bas]", false},  // it keeps a run of one file
      {K, {"k", "--test", "rq"}, "test [rq]", true},
      {K, {"k", "rq", "--accept", "--test"}, "test accept [rq]", true},
      {T, {"t", "--test", "--accept"}, "test accept []", true},
      {K, {"k", "--fail-on-warning", "-q", "p", "rq"}, "quiet fail-on-warning [p rq]", true},
      {T, {"t", "p.bas", "--fail-on-warning"}, "fail-on-warning [p.bas]", true},
  };
  // Parsing starts at token 1, which skips the program's name.
  for (const Case& c : cases) {
    const ParsedSettings parsed = parse_settings(c.tokens, 1, c.program, names_a_file);
    // The cases have no names, so a failure is told apart by its tokens.
    const std::string where = ::testing::PrintToString(c.tokens);
    // The checks do not stop the loop, so one run shows each failing case, and a case refused by
    // mistake shows its message beside the fields it did fill.
    EXPECT_EQ(parsed.error, "") << where;
    EXPECT_EQ(describe(parsed.settings), c.fields) << where;
    EXPECT_EQ(parsed.settings.any_option, c.any_option) << where;
  }
}

// Command lines that must be refused, each with its exact message, since that text is what a user
// gets to see.
TEST(ParseSettings, Errors) {
  // Uses the long name although many of these cases are written with "-j": a refused value is
  // reported by its row. Only a missing value is reported by the name as typed, as in "option '-j'
  // needs a value".
  const std::string jobs = "option '--jobs' needs a whole number from 1 to 9999, not ";
  const std::string ext = "option '--ext' needs extensions separated by commas, not ";
  struct Case {
    Program program;
    std::vector<TextStr> tokens;
    std::string error;
  };
  // Besides the single errors, some cases fix which of two errors is reported. A missing value
  // after "--jobs x" is found while the tokens are read, before "x" is checked. With "--ext ,
  // --jobs x" both values are refused, and the one for "--jobs" is reported because its row comes
  // first in the table. The two orders of "--diff" and "--report" must give the same message, as a
  // conflict is named in a fixed order.
  const Case cases[] = {
      {K, {"k", "--report"}, "option '--report' needs a value"},
      {T, {"t", "--html"}, "option '--html' needs a value"},
      {K, {"k", "--handoff=", "p", "rq"}, "option '--handoff' needs a value that is not empty"},
      {T, {"t", "-j"}, "option '-j' needs a value"},  // named as written
      {T, {"t", "-j", "", "d"}, "option '--jobs' needs a value that is not empty"},
      {T, {"t", "--ext=", "d"}, "option '--ext' needs a value that is not empty"},
      {T, {"t", "--jobs", "0", "d"}, jobs + "'0'"},
      {T, {"t", "--jobs", "0000", "d"}, jobs + "'0000'"},
      {T, {"t", "--jobs=10000", "d"}, jobs + "'10000'"},
      {T, {"t", "-j", "-1", "d"}, jobs + "'-1'"},
      {T, {"t", "-j", "+4", "d"}, jobs + "'+4'"},
      {T, {"t", "-j", " 4", "d"}, jobs + "' 4'"},
      {T, {"t", "-j", "4x", "d"}, jobs + "'4x'"},
      {T, {"t", "--jobs", "2", "--jobs", "x", "d"}, jobs + "'x'"},
      {T, {"t", "--ext", "bas,", "d"}, ext + "'bas,'"},
      {T, {"t", "--ext", ",bas", "d"}, ext + "',bas'"},
      {T, {"t", "--ext", "a,,b", "d"}, ext + "'a,,b'"},
      {T, {"t", "--ext", ",", "d"}, ext + "','"},
      {T, {"t", "--jobs", "x", "--report"}, "option '--report' needs a value"},  // malformed first
      {T, {"t", "--ext", ",", "--jobs", "x", "d"}, jobs + "'x'"},  // --jobs is checked first
      {T, {"t", "--ext", ".", "d"}, ext + "'.'"},
      // An unknown option, an option of the other program, a value for a flag, conflicts.
      {T, {"t", "--bogus", "e.bas"}, "unknown option '--bogus'"},
      {T, {"t", "e.bas", "--Diff"}, "unknown option '--Diff'"},  // names are exact
      {T, {"t", "-x.bas"}, "unknown option '-x.bas'"},           // names no file
      {T, {"t", "--handoff=t.tmp", "p.bas"}, "unknown option '--handoff=t.tmp'"},
      {K, {"k", "--ext", "bas", "p.bas", "rq"}, "unknown option '--ext'"},
      {K, {"k", "--diff=yes", "p.bas", "rq"}, "option '--diff' takes no value"},
      {K,
       {"k", "--diff", "--report", "-", "p.bas", "rq"},
       "options '--diff' and '--report -' both write to standard output"},
      {T,
       {"t", "--report=-", "p.bas", "--diff"},
       "options '--diff' and '--report -' both write to standard output"},
      {K, {"k", "--accept", "rq"}, "option '--accept' needs '--test'"},
      {T, {"t", "--accept", "p.bas"}, "option '--accept' needs '--test'"},
      {T, {"t", "--accept=yes", "--test"}, "option '--accept' takes no value"},
      {K, {"k", "--sarif"}, "option '--sarif' needs a value"},
      {T, {"t", "--sarif=", "d"}, "option '--sarif' needs a value that is not empty"},
      {K,
       {"k", "--sarif", "-", "--diff", "p.bas", "rq"},
       "options '--diff' and '--sarif -' both write to standard output"},
      {T,
       {"t", "--sarif=-", "--report", "-", "d"},
       "options '--report -' and '--sarif -' both write to standard output"},
      {T,
       {"t", "--html", "-", "--sarif", "-", "d"},
       "options '--html -' and '--sarif -' both write to standard output"},
  };
  // Only the error is compared, because the settings may be partly filled by then and nothing is
  // promised about them.
  for (const Case& c : cases) {
    EXPECT_EQ(parse_settings(c.tokens, 1, c.program, names_a_file).error, c.error)
        << ::testing::PrintToString(c.tokens);
  }
}

TEST(SettingsHelp, EachProgramsOptions) {
  // The whole help is compared, so the order of the rows, their wording and the column of the
  // descriptions are all fixed here. A longer option than "--fail-on-warning" would move that
  // column and change each line. It also shows that the two handoff options, which kelpin takes,
  // stay out of its help because their rows have no help text.
  EXPECT_EQ(
      settings_help(Program::kelpin),
      test_support::console(
          "  -h, --help             show this help and exit\r\n"
          "      --version          show the version and exit\r\n"
          "      --diff             save nothing; print a unified diff from the source to the "
          "result\r\n"
          "      --stats            after the run, list each entry's hits by step\r\n"
          "      --report FILE      write the figures as JSON to FILE (\"-\": standard output)\r\n"
          "      --html FILE        write a page to review the run in a browser to FILE (\"-\": "
          "standard output)\r\n"
          "      --sarif FILE       write the review warnings as SARIF 2.1.0 to FILE (\"-\": "
          "standard output)\r\n"
          "      --check            check the databases for the tag (kelpin --check <lang>) and "
          "exit\r\n"
          "      --lf               lines end at LF or CR LF, and are written back with LF\r\n"
          "      --crlf             lines end at CR LF only, whatever line ends a file has\r\n"
          "  -q, --quiet            print no review warnings (they stay in the report)\r\n"
          "      --database DIR     the folder of the rule databases (default: database/ beside "
          "the program, else in the current folder)\r\n"
          "      --interactive      ask about each changed line before saving (standard input "
          "must be a terminal)\r\n"
          "      --annotate         end each warned line of the result with a note (' kelpin: "
          "KIND: ...), old notes replaced\r\n"
          "      --test             run the rule tests in database/tests/<lang>/ (kelpin --test "
          "<lang>) and exit\r\n"
          "      --accept           with --test: write the actual results as the expected "
          "ones\r\n"
          "      --fail-on-warning  save as usual, but exit with 1 when a review warning was "
          "given\r\n"
          "  -j, --jobs N           tansel: files converted at once; kelpin: threads for a large "
          "file (default: the number of cores, for kelpin at most 8)\r\n"));
  // Most rows are shared with kelpin and already compared above, so a few telling lines are enough
  // for tansel.
  const std::string tansel = settings_help(Program::tansel);
  // Here the options are left out for belonging to the other program, before their lack of a help
  // text matters.
  EXPECT_EQ(tansel.find("handoff"), std::string::npos);
  // These lines cover an alias with a value, the options only tansel takes, and "--test", whose
  // text differs from kelpin's and so shows that the right one of its two rows was chosen. The
  // blanks count too: "--backup SUFFIX" with its indent is 19 wide against the widest 21, which
  // leaves four before the description.
  for (const char* line :
       {"  -j, --jobs N           tansel: files converted at once; kelpin: threads for a large "
        "file (default: the number of cores, for kelpin at most 8)\r\n",
        "      --backup SUFFIX    with --in-place: keep each original changed as NAME + SUFFIX "
        "(default: .bak)\r\n",
        "      --no-backup        with --in-place: keep no original\r\n",
        "      --test             run the rule tests in database/tests/ and exit\r\n",
        "      --wait             wait for a key before ending\r\n"}) {
    // Finds the line anywhere in the help, so the order of tansel's rows is not checked. A failure
    // prints the line and then the whole help to compare it with.
    EXPECT_NE(tansel.find(test_support::console(line)), std::string::npos) << line << tansel;
  }
}

}  // namespace
