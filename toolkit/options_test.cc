#include "toolkit/options.h"

#include <gtest/gtest.h>

#include <string>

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

std::string joined(const std::vector<TextStr>& texts, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    text += (i > 0 ? separator : "") + texts[i];
  }
  return text;
}

// The fields that differ from their defaults, in field order, then the paths as "[a b]".
std::string describe(const Settings& settings) {
  std::string text;
  auto flag = [&](bool on, const char* name) {
    if (on) {
      text += std::string(name) + " ";
    }
  };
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
  flag(settings.check, "check");
  flag(settings.line_ends == LineEnds::lf, "lf");
  flag(settings.quiet, "quiet");
  flag(settings.interactive, "interactive");
  value("handoff", settings.handoff);
  value("handoff-record", settings.handoff_record);
  flag(settings.init, "init");
  flag(settings.batch, "batch");
  if (settings.jobs) {
    text += "jobs=" + std::to_string(*settings.jobs) + " ";
  }
  if (settings.extensions != std::vector<TextStr>{"bas"}) {
    text += "ext=" + joined(settings.extensions, "|") + " ";
  }
  flag(settings.in_place, "in-place");
  return text + "[" + joined(settings.paths, " ") + "]";
}

constexpr Program K = Program::kelpin;
constexpr Program T = Program::tansel;

TEST(ParseSettings, Fields) {
  struct Case {
    Program program;
    std::vector<TextStr> tokens;  // token 0 is the program
    std::string fields;
    bool any_option;
  };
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
      {K, {"k", "--check", "rq"}, "check [rq]", true},
      {K,
       {"k", "--html", "r.html", "--report=r.json", "p", "rq"},
       "report=r.json html=r.html [p rq]",
       true},
      {K, {"k", "--handoff=t.tmp", "p.bas", "rq"}, "handoff=t.tmp [p.bas rq]", true},
      {K, {"k", "--handoff", "t.tmp", "p.bas", "rq"}, "handoff=t.tmp [p.bas rq]", true},
      {K,
       {"k", "--handoff=t.tmp", "--handoff-record", "r.tmp", "p.bas", "rq"},
       "handoff=t.tmp handoff-record=r.tmp [p.bas rq]",
       true},
      {K, {"k", "--jobs", "4", "p.bas", "rq"}, "[--jobs 4 p.bas rq]", false},  // tansel's
      {K, {"k", "--jobs"}, "[--jobs]", false},
      {K, {"k", "--diff", "--in-place", "p.bas"}, "diff [--in-place p.bas]", true},
      {K, {"k", "--", "-old.bas", "rq"}, "[-old.bas rq]", false},
      {K, {"k", "--diff", "--", "--lf"}, "diff [--lf]", true},
      {K, {"k", "p.bas", "--diff"}, "[p.bas --diff]", false},
      {T, {"t", "prog.bas"}, "[prog.bas]", false},
      {T, {"t", "--", "prog.bas"}, "[prog.bas]", false},
      {T, {"t", "--init"}, "init []", true},
      {T, {"t", "--html=-", "src"}, "html=- [src]", true},
      {T, {"t", "--interactive", "a", "b"}, "interactive [a b]", true},
      {K, {"k", "--interactive", "p", "rq"}, "interactive [p rq]", true},
      {T, {"t", "--check", "--lf"}, "check lf []", true},
      {T, {"t", "--batch", "a", "b"}, "batch [a b]", true},
      {T,
       {"t", "-j", "4", "--ext", "bas,BI", "--in-place", "src"},
       "jobs=4 ext=bas|BI in-place [src]",
       true},
      {T, {"t", "--jobs=9999", "--ext=inc", "d"}, "jobs=9999 ext=inc [d]", true},
      {T, {"t", "--jobs", "0001", "d"}, "jobs=1 [d]", true},
      {T, {"t", "--jobs", "x", "--jobs", "2", "d"}, "jobs=2 [d]", true},  // the last is checked
      {T, {"t", "--ext", "bas", "d"}, "[d]", true},                       // the default, but given
      {T, {"t", "--report", "--diff", "p"}, "report=--diff [p]", true},   // a value as given
      {T, {"t", "--handoff=t.tmp", "p.bas"}, "[--handoff=t.tmp p.bas]", false},  // kelpin's
  };
  for (const Case& c : cases) {
    const ParsedSettings parsed = parse_settings(c.tokens, 1, c.program);
    const std::string where = ::testing::PrintToString(c.tokens);
    EXPECT_EQ(parsed.error, "") << where;
    EXPECT_EQ(describe(parsed.settings), c.fields) << where;
    EXPECT_EQ(parsed.settings.any_option, c.any_option) << where;
  }
}

TEST(ParseSettings, Errors) {
  const std::string jobs = "option '--jobs' needs a whole number from 1 to 9999, not ";
  const std::string ext = "option '--ext' needs extensions separated by commas, not ";
  struct Case {
    Program program;
    std::vector<TextStr> tokens;
    std::string error;
  };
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_settings(c.tokens, 1, c.program).error, c.error)
        << ::testing::PrintToString(c.tokens);
  }
}

TEST(SettingsHelp, EachProgramsOptions) {
  EXPECT_EQ(settings_help(Program::kelpin),
            "  -h, --help                 show this help and exit\r\n"
            "      --version              show the version and exit\r\n"
            "      --diff                 save nothing; print a unified diff from the source to "
            "the result\r\n"
            "      --stats                after the run, list each entry's hits by step\r\n"
            "      --report FILE          write the figures as JSON to FILE (\"-\": standard "
            "output)\r\n"
            "      --html FILE            write a page to review the run in a browser to FILE "
            "(\"-\": standard output)\r\n"
            "      --check                check the databases for the tag (kelpin --check <lang>) "
            "and exit\r\n"
            "      --lf                   lines end at LF or CR LF, and are written back with "
            "LF\r\n"
            "  -q, --quiet                print no review warnings (they stay in the report)\r\n"
            "      --interactive          ask about each changed line before saving (standard "
            "input must be a terminal)\r\n"
            "      --handoff FILE         put the result into FILE, which exists, without waiting "
            "for the disk (tansel's use)\r\n"
            "      --handoff-record FILE  with --handoff: put what the steps did to the lines "
            "into FILE, which exists\r\n");
  EXPECT_EQ(settings_help(Program::tansel),
            "  -h, --help         show this help and exit\r\n"
            "      --version      show the version and exit\r\n"
            "      --diff         save nothing; print a unified diff from the source to the "
            "result\r\n"
            "      --stats        after the run, list each entry's hits by step\r\n"
            "      --report FILE  write the figures as JSON to FILE (\"-\": standard output)\r\n"
            "      --html FILE    write a page to review the run in a browser to FILE (\"-\": "
            "standard output)\r\n"
            "      --check        check the four databases a run would use and exit\r\n"
            "      --lf           lines end at LF or CR LF, and are written back with LF\r\n"
            "  -q, --quiet        print no review warnings (they stay in the report)\r\n"
            "      --interactive  ask about each changed line before saving (standard input must "
            "be a terminal)\r\n"
            "      --init         write the starter databases into database/ and exit\r\n"
            "      --batch        convert every PATH, files and folders (any other option does "
            "it too)\r\n"
            "  -j, --jobs N       files converted at once (default: the number of cores)\r\n"
            "      --ext LIST     extensions of the files taken from folders, comma separated "
            "(default: bas)\r\n"
            "      --in-place     write each result over its source, not to -kz\r\n");
}

}  // namespace
