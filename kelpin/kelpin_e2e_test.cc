// Runs the built kelpin in a scratch folder and checks its console, exit code and every file
// it leaves behind, byte for byte.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "toolkit/test_support.h"

namespace {

using namespace test_support;
using Files = std::map<std::string, std::string>;
using namespace std::string_literals;

const std::string kRemLine = "DECLARE\r\n$APPTYPE\r\n";
const std::string kDelete = "BYVAL \r\nBYREF \r\n";
const std::string kReplace = "SHOWMESSAGE@@MsgBox\r\n$INCLUDE\r\n";

class KelpinTest : public ::testing::Test {
 protected:
  void SetUp() override { program_ = copy_program(KELPIN_PROGRAM, bin_.path()); }

  void put(const std::string& name, const std::string& bytes) {
    const auto slash = name.rfind('/');
    if (slash != std::string::npos) {
      make_dirs(work_ / name.substr(0, slash));
    }
    write_file(work_ / name, bytes);
  }

  void put_databases() {
    put("database/remline.rq", kRemLine);
    put("database/delete.rq", kDelete);
    put("database/replace.rq", kReplace);
  }

  // Runs "kelpin ARGS" in the scratch folder, so the databases are looked for below it.
  RunResult kelpin(const std::vector<std::string>& args, RunOptions options = {}) {
    std::vector<std::string> argv{"kelpin"};
    argv.insert(argv.end(), args.begin(), args.end());
    options.cwd = work_.path();
    return run(program_, argv, options);
  }

  TempDir bin_;
  TempDir work_;
  std::string program_;
};

TEST_F(KelpinTest, ArgumentChecksEndWithoutAFile) {
  struct Case {
    std::vector<std::string> args;
    std::string console;
  };
  const Case cases[] = {
      {{}, "Usage: kelpin <pathname> <lang>\r\n"},
      {{"prog.bas"}, "missing <lang> arg\r\n"},
      {{"prog"}, "missing <lang> arg\r\n"},  // the tag is checked before the name
      {{"", "rq"}, "Usage: kelpin <pathname> <lang>\r\n"},
      {{"prog", "rq"}, "prog invalid pathname\r\n"},
      {{"./prog", "rq"}, "./prog invalid pathname\r\n"},
      {{"src.old/prog", "rq"}, "src.old/prog invalid pathname\r\n"},
      {{"missing.bas", "rq"}, "missing.bas not found\r\n"},
      {{"folder.bas", "rq"}, "folder.bas not found\r\n"},        // a folder counts as absent
      {{"src.old/*.bas", "rq"}, "src.old/*.bas not found\r\n"},  // no wildcards
  };
  put("folder.bas/keep", "k");
  put("src.old/a.bas", "a");
  const Files before = snapshot(work_.path());
  for (const Case& c : cases) {
    const RunResult result = kelpin(c.args);
    EXPECT_EQ(result.out, "KELPIN 1.0\r\n" + c.console);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(snapshot(work_.path()), before);
  }
}

TEST_F(KelpinTest, NoDatabaseCopiesTheSourceExactly) {
  const std::string source = "a\nb\r\nno line end \x80\xFF\0 kept"s;
  put("prog.bas", source);
  const RunResult result = kelpin({"prog.bas", "rq", "ignored"});
  EXPECT_EQ(result.out, "KELPIN 1.0\r\nKELPIN: prog-kz.bas saved\r\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), (Files{{"prog.bas", source}, {"prog-kz.bas", source}}));
}

TEST_F(KelpinTest, FullRunWithAllThreeDatabases) {
  put_databases();
  const std::string source =
      "' demo\r\n"
      "$APPTYPE CONSOLE\r\n"
      "$include \"rapidq.inc\"\r\n"
      "   declare sub f(byval a, byref b)\r\n"
      "\r\n"
      "sub f(byval a, byref b)\r\n"
      "  showmessage(a)\r\n"
      "end sub";
  const std::string converted =
      "' demo\r\n"
      "REM $APPTYPE CONSOLE\r\n"
      " \"rapidq.inc\"\r\n"
      "REM    declare sub f(a, b)\r\n"
      "\r\n"
      "sub f(a, b)\r\n"
      "  MsgBox(a)\r\n"
      "end sub\r\n";
  put("prog.bas", source);
  const Files databases = snapshot(work_.path());
  const RunResult result = kelpin({"prog.bas", "rq"});
  EXPECT_EQ(result.out,
            "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n"
            "KELPIN: prog-kz.bas saved\r\n");
  EXPECT_EQ(result.exit_code, 0);
  Files expected = databases;
  expected["prog-kz.bas"] = converted;
  EXPECT_EQ(snapshot(work_.path()), expected);
}

TEST_F(KelpinTest, EachStepRunsOnlyWhenItsDatabaseExists) {
  put("database/delete.rq", kDelete);
  put("prog.bas", "f(byval a)");
  const RunResult result = kelpin({"prog.bas", "rq"});
  EXPECT_EQ(result.out, "KELPIN 1.0\r\nSTEP 2: DELETE\r\nKELPIN: prog-kz.bas saved\r\n");
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "f(a)\r\n");
}

TEST_F(KelpinTest, EmptyDatabaseStillRunsItsPass) {
  put("database/replace.rq", "");
  put("prog.bas", "x");
  const RunResult result = kelpin({"prog.bas", "rq"});
  EXPECT_EQ(result.out, "KELPIN 1.0\r\nSTEP 3: REPLACE\r\nKELPIN: prog-kz.bas saved\r\n");
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "x\r\n");
}

TEST_F(KelpinTest, TagFormsTheDatabaseNames) {
  put("database/remline.rq.old", "X\r\n");
  put("database/remline.rq", "Y\r\n");
  put("prog.bas", "x\r\ny\r\n");
  const RunResult result = kelpin({"prog.bas", "rq.old"});
  EXPECT_EQ(result.out, "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nKELPIN: prog-kz.bas saved\r\n");
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "REM x\r\ny\r\n");
}

TEST_F(KelpinTest, OutputNameUsesTheFileNameOnly) {
  put("src.old/prog.tar.gz", "x");
  const RunResult result = kelpin({"./src.old/prog.tar.gz", "rq"});
  EXPECT_EQ(result.out, "KELPIN 1.0\r\nKELPIN: ./src.old/prog-kz.tar.gz saved\r\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(
      snapshot(work_.path()),
      (Files{{"src.old", "<dir>"}, {"src.old/prog.tar.gz", "x"}, {"src.old/prog-kz.tar.gz", "x"}}));
}

TEST_F(KelpinTest, StartedByItsPathFindsTheDatabasesBesideIt) {
  TempDir tools;
  make_dirs(tools / "database");
  write_file(tools / "database/remline.rq", "X\r\n");
  const std::string beside = copy_program(program_, tools.path());
  put("database/remline.rq", "Y\r\n");  // beside the source: not used
  put("prog.bas", "x\r\ny\r\n");
  RunOptions options;
  options.cwd = work_.path();
  const RunResult result = run(beside, {beside, "prog.bas", "rq"}, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "REM x\r\ny\r\n");
}

TEST_F(KelpinTest, AnEarlierOutputIsReplaced) {
  put("prog.bas", "new");
  put("prog-kz.bas", "old output");
  ASSERT_EQ(chmod((work_ / "prog-kz.bas").c_str(), 0640), 0);
  EXPECT_EQ(kelpin({"prog.bas", "rq"}).exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), (Files{{"prog.bas", "new"}, {"prog-kz.bas", "new"}}));
  struct stat info;
  ASSERT_EQ(stat((work_ / "prog-kz.bas").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the permission bits of the output are kept";
}

TEST_F(KelpinTest, NewOutputGetsTheModeOfANewFile) {
  put("prog.bas", "x");
  EXPECT_EQ(kelpin({"prog.bas", "rq"}).exit_code, 0);
  const mode_t mask = umask(0);
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat((work_ / "prog-kz.bas").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
}

// Every failure to read or save: the message, exit code 1, the source and an earlier output
// untouched, and no temporary file left.
class KelpinFailureTest : public KelpinTest {
 protected:
  void expect_failure(const std::vector<std::string>& args, const std::string& console,
                      const RunOptions& options = {}) {
    const Files before = snapshot(work_.path());
    const RunResult result = kelpin(args, options);
    EXPECT_EQ(result.out, console);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(snapshot(work_.path()), before);
  }
};

TEST_F(KelpinFailureTest, FifoSourceIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo((work_ / "pipe.bas").c_str(), 0666), 0);
  expect_failure({"pipe.bas", "rq"}, "KELPIN 1.0\r\npipe.bas cannot be read\r\n");
}

TEST_F(KelpinFailureTest, UnreadableDatabaseSavesNothing) {
  put("database/remline.rq", kRemLine);
  ASSERT_EQ(mkfifo((work_ / "database/delete.rq").c_str(), 0666), 0);
  put("prog.bas", "declare x");
  put("prog-kz.bas", "earlier output");
  expect_failure({"prog.bas", "rq"},
                 "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\n"
                 "database/delete.rq cannot be read\r\n");
}

TEST_F(KelpinFailureTest, SourceWithoutReadPermission) {
  if (!can_drop_privileges()) {
    GTEST_SKIP() << "running as root without the means to drop to an unprivileged user";
  }
  put("prog.bas", "x");
  ASSERT_EQ(chmod((work_ / "prog.bas").c_str(), 0), 0);
  RunOptions options;
  options.unprivileged = true;
  expect_failure({"prog.bas", "rq"}, "KELPIN 1.0\r\nprog.bas cannot be read\r\n", options);
}

TEST_F(KelpinFailureTest, OutputFolderNotWritable) {
  if (!can_drop_privileges()) {
    GTEST_SKIP() << "running as root without the means to drop to an unprivileged user";
  }
  put("ro/prog.bas", "x");
  put("ro/prog-kz.bas", "earlier output");
  ASSERT_EQ(chmod((work_ / "ro").c_str(), 0555), 0);
  RunOptions options;
  options.unprivileged = true;
  expect_failure({"ro/prog.bas", "rq"}, "KELPIN 1.0\r\nKELPIN: ro/prog-kz.bas not saved\r\n",
                 options);
}

TEST_F(KelpinFailureTest, OutputPathIsAFolder) {
  put("prog.bas", "x");
  put("prog-kz.bas/inside", "kept");
  expect_failure({"prog.bas", "rq"}, "KELPIN 1.0\r\nKELPIN: prog-kz.bas not saved\r\n");
}

TEST_F(KelpinFailureTest, WriteThatFailsPartWay) {
  put("prog.bas", std::string(100000, 'x'));
  put("prog-kz.bas", "earlier output");
  RunOptions options;
  options.file_size_limit = 4096;  // the standard way to make a disk run full
  expect_failure({"prog.bas", "rq"}, "KELPIN 1.0\r\nKELPIN: prog-kz.bas not saved\r\n", options);
}

TEST_F(KelpinFailureTest, MemoryExhaustionEndsWithExitCodeThree) {
#ifdef KELPIN_SANITIZE
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
  put("database/remline.rq", "X\r\n");
  put("prog.bas", std::string(48 << 20, 'x'));
  put("prog-kz.bas", "earlier output");
  const Files before = snapshot(work_.path());
  RunOptions options;
  options.memory_limit = 80 << 20;  // room to load the file, not to rewrite it
  const RunResult result = kelpin({"prog.bas", "rq"}, options);
  EXPECT_EQ(result.out, "KELPIN 1.0\r\nSTEP 1: REM LINE\r\n");
  EXPECT_EQ(result.err, "Insufficient memory\r\n");
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(snapshot(work_.path()), before);
}

TEST_F(KelpinFailureTest, DatabaseWithoutReadPermission) {
  if (!can_drop_privileges()) {
    GTEST_SKIP() << "running as root without the means to drop to an unprivileged user";
  }
  put("database/replace.rq", "A@@B\r\n");
  ASSERT_EQ(chmod((work_ / "database/replace.rq").c_str(), 0), 0);
  put("prog.bas", "a");
  put("prog-kz.bas", "earlier output");
  RunOptions options;
  options.unprivileged = true;
  expect_failure({"prog.bas", "rq"},
                 "KELPIN 1.0\r\nSTEP 3: REPLACE\r\ndatabase/replace.rq cannot be read\r\n",
                 options);
}

TEST_F(KelpinFailureTest, NameLongerThanTheFileSystemAllows) {
  const std::string too_long = std::string(300, 'n') + ".bas";
  expect_failure({too_long, "rq"}, "KELPIN 1.0\r\n" + too_long + " not found\r\n");
  // The source's name fits, the output's, three bytes longer, does not.
  const std::string source = std::string(250, 's') + ".bas";
  const std::string out = std::string(250, 's') + "-kz.bas";
  put(source, "x");
  expect_failure({source, "rq"}, "KELPIN 1.0\r\nKELPIN: " + out + " not saved\r\n");
}

TEST_F(KelpinTest, HundredMegabytesInOneLine) {
  put("database/remline.rq", "DECLARE\r\n");
  put("database/delete.rq", "ZZ\r\n");
  std::string source(100 << 20, 'z');
  source.replace(source.size() - 8, 8, " declare");
  put("prog.bas", source);
  const RunResult result = kelpin({"prog.bas", "rq"});
  EXPECT_EQ(result.out,
            "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nKELPIN: prog-kz.bas saved\r\n");
  EXPECT_EQ(result.exit_code, 0);
  // The first "zz" goes; the rest of the line is kept, with "REM " before it.
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "REM " + source.substr(2) + "\r\n");
  EXPECT_EQ(read_file(work_ / "prog.bas"), source);
}

TEST_F(KelpinTest, HundredThousandEntries) {
  std::string deletes;
  std::string replaces;
  for (int i = 0; i < 100000; ++i) {
    deletes += "WORD" + std::to_string(i) + "\r\n";
    replaces += "NAME" + std::to_string(i) + "@@n" + std::to_string(i) + "\r\n";
  }
  put("database/delete.rq", deletes);
  put("database/replace.rq", replaces);
  put("prog.bas", "a word77777 b\r\nname99999 name12345\r\nx");
  const RunResult result = kelpin({"prog.bas", "rq"});
  EXPECT_EQ(result.exit_code, 0);
  // Entries act in file order: "WORD7" takes "word7" out of "word77777" before "WORD77777"
  // is tried, and "NAME1" acts on "name12345" before "NAME9" acts on "name99999".
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "a 7777 b\r\nn99999 n12345\r\nx\r\n");
}

TEST_F(KelpinTest, EveryByteValueIsKept) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
  }
  put("database/replace.rq", "\0\xFF@@\x80\0\r\n\xE9T\xE9@@\r\n"s);
  put("prog.bas", "a\0\xFF"s + "b \xE9t\xE9 " + all + "\r\n");
  const RunResult result = kelpin({"prog.bas", "rq"});
  EXPECT_EQ(result.exit_code, 0);
  // Only the ASCII letters are folded to find an entry; "\xE9t\xE9" matches "\xE9T\xE9".
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "a\x80\0b  "s + all + "\r\n");
}

TEST_F(KelpinTest, EmptyAndBlankFiles) {
  put_databases();
  for (const std::string& source : {""s, "\r\n\r\n\r\n"s, "\r\n"s}) {
    put("prog.bas", source);
    const RunResult result = kelpin({"prog.bas", "rq"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file(work_ / "prog-kz.bas"), source);
  }
}

TEST_F(KelpinTest, ClosedStandardOutputStillSaves) {
  put_databases();
  put("prog.bas", "declare x");
  RunOptions options;
  options.closed_stdout = true;
  const RunResult result = kelpin({"prog.bas", "rq"}, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "REM declare x\r\n");
  EXPECT_EQ(read_file(work_ / "prog.bas"), "declare x");
}

TEST_F(KelpinTest, ClosedConsoleStillSaves) {
  put_databases();
  put("prog.bas", "declare x");
  RunOptions options;
  options.broken_stdout = true;
  const RunResult result = kelpin({"prog.bas", "rq"}, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(read_file(work_ / "prog-kz.bas"), "REM declare x\r\n");
}

TEST(KelpinShipped, ConvertsTheExampleWithTheShippedDatabases) {
  TempDir work;
  write_file(work / "hello.bas", read_file(SOURCE_DIR "/examples/hello.bas"));
  RunOptions options;
  options.cwd = work.path();
  // Started by its path in the build folder, so it uses the databases copied beside it.
  const RunResult result = run(KELPIN_PROGRAM, {KELPIN_PROGRAM, "hello.bas", "rq"}, options);
  EXPECT_EQ(result.out,
            "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n"
            "KELPIN: hello-kz.bas saved\r\n");
  EXPECT_EQ(result.exit_code, 0);
  const std::string out = read_file(work / "hello-kz.bas");
  EXPECT_NE(out.find("REM $APPTYPE CONSOLE\r\n"), std::string::npos);
  EXPECT_NE(out.find("    MsgBox(\"Hello, \" + who)\r\n"), std::string::npos);
  EXPECT_NE(out.find("SUB Greet (who AS STRING)\r\n"), std::string::npos);
}

}  // namespace
