// kelpin's options end to end against the tools that read their output: GNU patch applies
// the diff, Python's json reads the report.

#include <random>

#include "kelpin/e2e_fixture.h"

namespace kelpin_e2e {
namespace {

// Sources and databases over pieces that matter to a diff: lone CR and LF bytes, bytes that
// are not ASCII, a last line without CR LF, keywords that the databases hold.
class Sample {
 public:
  explicit Sample(unsigned seed) : random_(seed) {}

  std::string source() {
    std::string s;
    for (std::size_t n = random_() % 30; n > 0; --n) {
      s += pick({"declare ", "byval ", "x", "\r", "\n", "\r\n", "\xE9", " ", "'", "showmessage"});
    }
    return s;
  }

  std::string database() {
    std::string s;
    for (std::size_t n = random_() % 4; n > 0; --n) {
      s += pick({"DECLARE", "BYVAL ", "X", "\n", "X\nY", "SHOWMESSAGE@@Msg\nBox", "\xE9@@e"}) +
           "\r\n";
    }
    return s;
  }

 private:
  std::string pick(std::initializer_list<const char*> pieces) {
    return *(pieces.begin() + random_() % pieces.size());
  }
  std::mt19937 random_;
};

TEST_F(KelpinTest, PatchAppliesTheDiffToTheSavedFile) {
  Sample sample(3);
  for (int round = 0; round < 40; ++round) {
    TempDir work;
    const std::string source = sample.source();
    put_file(work.path(), "prog.bas", source);
    for (const char* name : {"remline.rq", "delete.rq", "replace.rq"}) {
      put_file(work.path(), std::string("database/") + name, sample.database());
    }
    RunOptions options;
    options.cwd = work.path();
    const Files before = snapshot(work.path());
    const RunResult diff = run(program_, {"kelpin", "--diff", "prog.bas", "rq"}, options);
    ASSERT_EQ(diff.exit_code, 0);
    ASSERT_EQ(snapshot(work.path()), before) << "a preview writes nothing";
    write_file(work / "d.patch", diff.out);
    ASSERT_EQ(run(program_, {"kelpin", "prog.bas", "rq"}, options).exit_code, 0);
    const std::string saved = read_file(work / "prog-kz.bas");
    EXPECT_EQ(diff.out.empty(), saved == source);
    const RunResult patched =
        run("/bin/sh", {"sh", "-c", "patch -s -o p.out prog.bas < d.patch"}, options);
    ASSERT_EQ(patched.exit_code, 0) << patched.out << patched.err << diff.out;
    ASSERT_EQ(read_file(work / "p.out"), saved) << ::testing::PrintToString(source) << "\n"
                                                << ::testing::PrintToString(diff.out);
  }
}

TEST_F(KelpinTest, TheReportIsJsonThatKeepsEveryByte) {
  const std::string entry = "\xE9T\xE9\x80\x01\"\\";
  put("database/delete.rq", entry + "\r\n");
  put("prog.bas", "a\xE9t\xE9\x80\x01\"\\b\r\n");
  ASSERT_EQ(kelpin({"--report", "r.json", "prog.bas", "rq"}).exit_code, 0);
  // Each code point below U+0100 back to its byte: the entry as written in the database.
  RunOptions options;
  options.cwd = work_.path();
  const RunResult read =
      run("/usr/bin/python3",
          {"python3", "-c",
           "import json, sys\n"
           "r = json.load(open('r.json', encoding='utf-8'))\n"
           "e = r['files'][0]['steps'][0]['entries'][0]\n"
           "sys.stdout.buffer.write(e['entry'].encode('latin-1') + b'|%d|%s|%d' % (e['hits'], "
           "r['files'][0]['status'].encode(), r['files'][0]['lines']))\n"},
          options);
  EXPECT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(read.out, console(entry + "|1|saved|1"));
}

}  // namespace
}  // namespace kelpin_e2e
