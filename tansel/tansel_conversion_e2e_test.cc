// Both ways of converting (kelpin as a child, then step 4; or all in tansel) end to end, and
// the conversion's error paths, on every platform.

#include <filesystem>

#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

// Runs tansel and kelpin as separate programs in a scratch work folder and compares what they
// print, their exit codes and the bytes of the files they leave. A test usually writes databases
// and a source, runs a program, then holds a snapshot of the folder against the files it expects,
// so a stray file fails it just as a wrong output does. Plain tansel starts kelpin for steps 1 to
// 3 and does step 4 itself, while --batch does all four in one process. Tests that run more than
// once in the folder clear or remove earlier results in between.
const char* const kDatabaseNames[] = {"remline.rq", "delete.rq", "replace.rq", "editline.rq"};

// The shipped databases, by name under the work folder.
Files shipped_databases() {
  Files databases;
  for (const char* name : kDatabaseNames) {
    // The key keeps its forward slash on every platform, like the keys of the expected snapshots;
    // only the path read from disk goes through native_path. The bytes are read at run time, so an
    // edit to a shipped database can call for a new expected text in the "shipped" case below.
    databases[std::string("database/") + name] =
        read_file(native_path(SOURCE_DIR "/database/" + std::string(name)));
  }
  return databases;
}

// Adds what repeated runs need: filling the work folder from a Files map, emptying it, and
// starting kelpin without tansel in front.
class ConversionTest : public TanselTest {
 protected:
  void put_all(const Files& files) {
    for (const auto& [name, bytes] : files) {
      put(name, bytes);
    }
  }

  // Empties the work folder but keeps the folder itself, as later put calls and runs still use its
  // path.
  void clear_work() {
    for (const auto& entry : std::filesystem::directory_iterator(work_.path())) {
      std::filesystem::remove_all(entry.path());
    }
  }

  // The program is found by its path in bin_; the "kelpin" put in front is only the name it is
  // started under, and the caller's arguments follow in their order.
  RunResult kelpin(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"kelpin"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_in_work(bin_ / kKelpinName, argv);
  }
};

TEST_F(ConversionTest, ChildAndInProcessRunsGiveTheSameWarningsAndOutput) {
  struct Case {
    const char* name;
    Files databases;
    std::string source;
    std::string steps;  // the step lines printed before the save
    std::string err;
    std::string output;
  };
  // The blank after BYVAL is part of the rule: "sub g(byval n)" becomes "sub g(n)", where a rule
  // without it would leave "sub g( n)". The rules are upper case and the source mostly lower case,
  // so the case also needs matching that ignores case.
  const Files custom = {{"database/remline.rq", "DECLARE\r\n"},
                        {"database/delete.rq", "BYVAL \r\n"},
                        {"database/replace.rq", "SHOWMESSAGE@@MsgBox\r\n"},
                        {"database/editline.rq", kEditLine}};
  const Case cases[] = {
      {"shipped", shipped_databases(),
       "10 DECLARE SUB Greet (BYVAL who AS STRING) : x++\r\n"
       "20 REM ---- counters ----\r\n"
       "30 count++ : PRINT \"a++ : b\" ' note\r\n"
       "40 IF x THEN total += 2\r\n"
       "50 ShowMessage(\"byval text\")\r\n"
       "60 n -= 1 : m++\r\n"
       "70 y = x++\r\n"
       "80 SUB H(Sender AS Q, Key AS BYTE)\r\n",
       "STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n",
       "p.bas:7: warning: unconverted: step 4 (EDIT LINE): \"++\" was left as written: it is not "
       "a statement of its own\r\n"
       "p.bas:8: warning: sender-cut: step 4 (EDIT LINE): \"SENDER AS\" left \"(Sender AS Q, Key "
       "AS BYTE)\" as written: it holds other parameters too\r\n"
       "p.bas: 2 warnings in step 4\r\n",
       "REM 10 DECLARE SUB Greet (BYVAL who AS STRING) : x++\r\n"
       "20 REM ---- counters ----\r\n"
       "30 INC count : PRINT \"a++ : b\" ' note\r\n"
       "40 IF x THEN total = total + 2\r\n"
       "50 MsgBox(\"byval text\")\r\n"
       "60 n = n - 1 : INC m\r\n"
       "70 y = x++\r\n"
       "80 SUB H(Sender AS Q, Key AS BYTE)\r\n"},
      {"custom", custom,
       "declare f(x) : y++\r\n"
       "REM ----\r\n"
       "PRINT \"x++\" : showmessage(\"hi\") ' done\r\n"
       "IF a THEN b += 1\r\n"
       "sub g(byval n)",
       "STEP 1: REM LINE\r\nSTEP 2: DELETE\r\nSTEP 3: REPLACE\r\n",
       "p.bas:2: warning: not-a-name: step 4 (EDIT LINE): \"--\" took \"REM \" as its "
       "operand, which is not a variable\r\n"
       "p.bas:2: warning: unconverted: step 4 (EDIT LINE): \"--\" was left as written: after "
       "\"--\" rewrote the line, only the text before it was searched\r\n"
       "p.bas:3: warning: in-string: step 4 (EDIT LINE): \"++\" was found inside a string "
       "literal\r\n"
       "p.bas:4: warning: multi-statement: step 4 (EDIT LINE): \"+=\" took \"IF a THEN b \" "
       "as its operand, which holds another statement\r\n"
       "p.bas: 4 warnings in step 4\r\n",
       "INC REM declare f(x) : y\r\n"
       "DEC REM --\r\n"
       "INC PRINT \"x\" : MsgBox(\"hi\") ' done\r\n"
       "IF a THEN b =IF a THEN b + 1\r\n"
       "sub g(n)\r\n"},
      {"split",
       {{"database/replace.rq", "A@@Z\r\r\n"}, {"database/editline.rq", "++\r\n"}},
       "a\nx = 1 : c++\r\nshowmessage(\"byval \")\r\ny = 2 : d++\r\n",
       "STEP 3: REPLACE\r\n",
       "p.bas:2: warning: partial-word: step 3 (REPLACE): \"A@@Z\\x0D\" was found inside the "
       "longer name \"showmessage\"\r\n"
       "p.bas:2: warning: once: step 3 (REPLACE): \"A@@Z\\x0D\" acted on its first occurrence "
       "only: the line still holds it after the rewrite\r\n"
       "p.bas: 2 warnings in steps 1-3\r\n"
       "p.bas:1: warning: multi-statement: step 4 (EDIT LINE): \"++\" took \"x = 1 : c\" as "
       "its operand, which holds another statement\r\n"
       "p.bas:3: warning: multi-statement: step 4 (EDIT LINE): \"++\" took \"y = 2 : d\" as "
       "its operand, which holds another statement\r\n"
       "p.bas: 2 warnings in step 4\r\n",
       "Z\r\nINC x = 1 : c\r\nshowmessZ\rge(\"byval \")\r\nINC y = 2 : d\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files expected = c.databases;
    // A snapshot lists a folder as an entry of its own, and the source must come back unchanged.
    expected["database"] = "<dir>";
    expected["p.bas"] = c.source;
    expected["p-kz.bas"] = c.output;
    // Both ways print the same step lines. The run with the child adds kelpin's banner, its saved
    // line before step 4 and the prompt; the batch run has its saved line after step 4, then a
    // count.
    const std::vector<std::pair<std::vector<std::string>, std::string>> ways = {
        {{"p.bas"},
         "KELPIN 1.0\r\n" + c.steps +
             "KELPIN: p-kz.bas saved\r\nSTEP 4: EDIT LINE\r\nTANSEL edit complete\r\n" + kPrompt},
        {{"--batch", "p.bas"},
         c.steps + "STEP 4: EDIT LINE\r\np-kz.bas saved\r\n1 converted, 0 failed\r\n"},
    };
    std::vector<std::string> errs;
    std::vector<std::string> outputs;
    for (const auto& [args, out] : ways) {
      SCOPED_TRACE(args.front());
      // Without this the second way would start with the first way's p-kz.bas in place, and a run
      // that wrote nothing could still match the snapshot.
      clear_work();
      put_all(c.databases);
      put("p.bas", c.source);
      const RunResult result = tansel(args);
      EXPECT_EQ(result.out, console(out));
      EXPECT_EQ(result.err, console(c.err));
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(snapshot(work_.path()), expected);
      errs.push_back(result.err);
      outputs.push_back(read_file(work_ / "p-kz.bas"));
    }
    // Index 0 is the run with the child, 1 the batch run. EXPECT does not stop the test, so these
    // checks run even after a mismatch above and tell two ways that disagree from an expected text
    // that is wrong for both.
    EXPECT_EQ(errs[0], errs[1]) << "the two ways warn differently";
    EXPECT_EQ(outputs[0], outputs[1]) << "the two ways convert differently";
  }
}

// A result of several hundred kilobytes, which tansel converts in runs of lines while kelpin
// writes it: the console, the warnings (at the source's lines, past split lines) and the output
// are those of the run in tansel alone, which converts the whole text at once.
TEST_F(ConversionTest, ALargeResultConvertedAsKelpinWritesItIsTheInProcessRunsResult) {
  struct Case {
    const char* name;
    std::string block;         // the source, repeated
    std::string output_block;  // what it becomes
    std::size_t lines;         // source lines in a block
    std::string replace;       // step 3's database
    std::size_t warnings;      // step 4's warnings in a block
    std::size_t warned;        // the block's line of its last warning, from 1
    std::string last_warning;  // that warning, with LINE for its line in the last block
  };
  // In the first case 3 source lines give 4 result lines, so result and source line numbers drift
  // one further apart with each block. In the second, the commented-out line still becomes "DEC
  // REM declare q : n" but adds no warning, which leaves one in a block.
  const Case cases[] = {
      {"CR LF, each block's first line split by step 3",
       "a\nx = 1 : c++\r\nshowmessage(\"byval \")\r\ny = 2 : d++\r\n",
       "Z\r\nINC x = 1 : c\r\nshowmessZ\rge(\"byval \")\r\nINC y = 2 : d\r\n", 3, "A@@Z\r\r\n", 2,
       3,
       "p.bas:LINE: warning: multi-statement: step 4 (EDIT LINE): \"++\" took \"y = 2 : d\" as its "
       "operand, which holds another statement\r\n"},
      {"LF, a line commented out by step 1 in each block", "x = 1 : c++\ndeclare q : n--\nb += 1\n",
       "INC x = 1 : c\nDEC REM declare q : n\nb =b + 1\n", 3, "SHOWMESSAGE@@MsgBox\r\n", 1, 1,
       "p.bas:LINE: warning: multi-statement: step 4 (EDIT LINE): \"++\" took \"x = 1 : c\" as its "
       "operand, which holds another statement\r\n"},
  };
  // The second case's output block is 45 bytes, so its result is 900,000 bytes.
  constexpr std::size_t kBlocks = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string source;
    std::string output;
    for (std::size_t i = 0; i < kBlocks; ++i) {
      source += c.block;
      output += c.output_block;
    }
    std::string last = c.last_warning;
    // The first "LINE" is the placeholder after "p.bas:"; the one in "EDIT LINE" comes later and
    // must stay. The number is a source line: 19999 * 3 + 3 = 60000 in the first case, 19999 * 3 +
    // 1 = 59998 in the second.
    last.replace(last.find("LINE"), 4, std::to_string((kBlocks - 1) * c.lines + c.warned));
    std::vector<RunResult> results;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"p.bas"}, std::vector<std::string>{"--batch", "p.bas"}}) {
      SCOPED_TRACE(args.front());
      clear_work();
      put("database/remline.rq", "DECLARE\r\n");
      put("database/replace.rq", c.replace);
      put("database/editline.rq", kEditLine);
      put("p.bas", source);
      results.push_back(tansel(args));
      EXPECT_EQ(results.back().exit_code, 0);
      // Not EXPECT_EQ, whose report of two long texts that differ takes minutes.
      EXPECT_TRUE(read_file(work_ / "p-kz.bas") == output);
    }
    EXPECT_TRUE(results[0].err == results[1].err) << "the two ways warn differently";
    const std::string summary =
        console("p.bas: " + std::to_string(kBlocks * c.warnings) + " warnings in step 4\r\n");
    // Stops the test on a text that is too short, where the unsigned subtraction below would wrap
    // and substr would throw std::out_of_range.
    ASSERT_GE(results[0].err.size(), summary.size());
    // Only the end is compared, since in the first case step 3's warnings come ahead of step 4's.
    EXPECT_EQ(results[0].err.substr(results[0].err.size() - summary.size()), summary);
    EXPECT_NE(results[0].err.find(console(last)), std::string::npos) << last;
  }
}

// kelpin's first line end is a bare LF, inside a line that kelpin read by CR LF: tansel, which
// took the bare LF for the way the lines end, converts the whole result again once kelpin's
// record says otherwise.
TEST_F(ConversionTest, ALineEndTakenForAnotherIsConvertedAgainFromTheWholeResult) {
  put("database/remline.rq", "DECLARE\r\n");
  put("database/editline.rq", kEditLine);
  // Read by CR LF these are two lines, "a" LF "b++" and "c++"; read by LF they would be three. The
  // operand of the first "++" is thus "a" LF "b", and INC goes before the "a", not the "b".
  put("p.bas", "a\nb++\r\nc++\r\n");
  // Taken before the run, so that p-kz.bas is the one new file allowed and nothing used to pass
  // kelpin's result along may stay behind.
  Files expected = snapshot(work_.path());
  expected["p-kz.bas"] = "INC a\nb\r\nINC c\r\n";
  const RunResult result = tansel({"p.bas"});
  EXPECT_EQ(result.out,
            console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nKELPIN: p-kz.bas saved\r\nSTEP 4: "
                    "EDIT LINE\r\nTANSEL edit complete\r\n" +
                    kPrompt));
  // The second conversion must not repeat the first one's messages: the warning and its count
  // appear once.
  EXPECT_EQ(result.err,
            console("p.bas:1: warning: not-a-name: step 4 (EDIT LINE): \"++\" took \"a\\x0Ab\" as "
                    "its operand, which is not a variable\r\np.bas: 1 warning in step 4\r\n"));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), expected);
}

// A missing step 4 database is told on the console but is no failure: c++ stays as written without
// a warning, and the result of steps 1 to 3 is saved.
TEST_F(ConversionTest, BatchWithoutEditLineDatabaseRunsStepsOneToThree) {
  put("database/remline.rq", "DECLARE\r\n");
  put("p.bas", "x = 1 : c++\r\ndeclare y\r\n");
  Files expected = snapshot(work_.path());
  expected["p-kz.bas"] = "x = 1 : c++\r\nREM declare y\r\n";
  const RunResult result = tansel({"--batch", "p.bas"});
  EXPECT_EQ(result.out,
            console("STEP 1: REM LINE\r\ndatabase" + kSeparator +
                    "editline.rq not found\r\np-kz.bas saved\r\n1 converted, 0 failed\r\n"));
  EXPECT_EQ(result.err, console(""));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(snapshot(work_.path()), expected);
}

// The output is saved in full and tansel still counts 0 failed; the exit code of 1 and standard
// error carry the failure.
TEST_F(ConversionTest, AReportThatCannotBeWrittenFailsTheRunOnly) {
  struct Case {
    bool tansel;
    std::string out;
    std::string err;
    std::string output;
  };
  const std::string warning =
      "p.bas:1: warning: multi-statement: step 4 (EDIT LINE): \"++\" took \"x = 1 : c\" as its "
      "operand, which holds another statement\r\np.bas: 1 warning in step 4\r\n";
  // Nothing makes the folder "missing", so the report in it cannot be opened.
  const std::string report = "missing" + kSeparator + "r.json";
  const std::string report_error = report + ": error: the report cannot be written\r\n";
  const std::string why = ": " + report + ": " + kNoSuchFolder + "\r\n";
  // Standard error holds the warnings first, then the report's error, then the program's own line
  // with the cause. kelpin shows no warning, as the one this source draws belongs to step 4.
  const Case cases[] = {
      {true, "STEP 1: REM LINE\r\nSTEP 4: EDIT LINE\r\np-kz.bas saved\r\n1 converted, 0 failed\r\n",
       warning + report_error + "tansel" + why, "INC x = 1 : c\r\nREM declare y\r\n"},
      {false, "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nKELPIN: p-kz.bas saved\r\n",
       report_error + "kelpin" + why, "x = 1 : c++\r\nREM declare y\r\n"},
  };
  put("database/remline.rq", "DECLARE\r\n");
  put("database/editline.rq", "++\r\n");
  put("p.bas", "x = 1 : c++\r\ndeclare y\r\n");
  const Files before = snapshot(work_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tansel ? "tansel" : "kelpin");
    const RunResult result = c.tansel ? tansel({"--report", report, "p.bas"})
                                      : kelpin({"--report", report, "p.bas", "rq"});
    EXPECT_EQ(result.out, console(c.out));
    EXPECT_EQ(result.err, console(c.err));
    EXPECT_EQ(result.exit_code, 1);
    Files expected = before;
    expected["p-kz.bas"] = c.output;
    EXPECT_EQ(snapshot(work_.path()), expected);
    // Puts the folder back to what "before" holds for the next case.
    std::filesystem::remove(work_ / "p-kz.bas");
  }
}

// The file in the way is neither replaced nor removed. The console says what could not be made,
// and standard error says why.
TEST_F(ConversionTest, InitStopsWhenDatabaseIsAFile) {
  put("database", "not a folder");
  const Files before = snapshot(work_.path());
  const RunResult result = tansel({"--init"});
  EXPECT_EQ(result.out, console("database" + kSeparator + " cannot be made\r\n"));
  EXPECT_EQ(result.err, console("tansel: database" + kSeparator + ": " + kNotAFolder + "\r\n"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(snapshot(work_.path()), before);
}

TEST_F(ConversionTest, KelpinHandsItsResultAndRecordOver) {
  put("database/remline.rq", "DECLARE\r\n");
  put("database/replace.rq", "A@@Z\r\r\n");
  put("p.bas",
      "declare a\r\na\nx = 1 : c++\r\nshowmessage(\"byval \")\r\ny = 2 : d++\r\ndeclare b\r\n");
  const Files sources = snapshot(work_.path());
  const RunResult plain = kelpin({"p.bas", "rq"});
  EXPECT_EQ(
      plain.out,
      console("KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 3: REPLACE\r\nKELPIN: p-kz.bas saved\r\n"));
  EXPECT_EQ(
      plain.err,
      console(
          "p.bas:3: warning: partial-word: step 3 (REPLACE): \"A@@Z\\x0D\" was found inside the "
          "longer name \"showmessage\"\r\n"
          "p.bas:3: warning: once: step 3 (REPLACE): \"A@@Z\\x0D\" acted on its first occurrence "
          "only: the line still holds it after the rewrite\r\np.bas: 2 warnings in steps 1-3\r\n"));
  EXPECT_EQ(plain.exit_code, 0);
  const std::string result = read_file(work_ / "p-kz.bas");
  EXPECT_EQ(result,
            "REM declZ\rre a\r\nZ\r\nx = 1 : c++\r\nshowmessZ\rge(\"byval \")\r\ny = 2 : d++\r\n"
            "REM declZ\rre b\r\n");
  // Removed so that the snapshot after the next run shows that a handed-over result is not written
  // to p-kz.bas too, though the console text still says that name was saved.
  std::filesystem::remove(work_ / "p-kz.bas");

  // Both files are there before kelpin starts; the last run below shows that it does not make F
  // itself.
  put("F", "");
  put("R", "");
  const RunResult handed = kelpin({"--handoff=F", "--handoff-record=R", "p.bas", "rq"});
  EXPECT_EQ(handed.out, plain.out);
  EXPECT_EQ(handed.err, plain.err);
  EXPECT_EQ(handed.exit_code, 0);
  Files expected = sources;
  expected["F"] = result;
  expected["R"] = "kelpin-lines 1\nrem 1\nrem 5\nsplit 2 2\n";
  EXPECT_EQ(snapshot(work_.path()), expected);

  std::filesystem::remove(work_ / "F");
  const RunResult missing = kelpin({"--handoff=F", "--handoff-record=R", "p.bas", "rq"});
  EXPECT_EQ(
      missing.out,
      console(
          "KELPIN 1.0\r\nSTEP 1: REM LINE\r\nSTEP 3: REPLACE\r\nKELPIN: p-kz.bas not saved\r\n"));
  // Nothing reviewed is said of a result not saved; why it was not is.
  EXPECT_EQ(missing.err, console("kelpin: p-kz.bas: " + kNoSuchFile + "\r\n"));
  EXPECT_EQ(missing.exit_code, 1);
  // R is expected to read as it did after the run before.
  expected.erase("F");
  EXPECT_EQ(snapshot(work_.path()), expected);
}

}  // namespace
}  // namespace tansel_e2e
