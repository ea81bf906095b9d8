// Every way of saving, end to end through a failing disk: the fault_preload library
// (toolkit/fault_preload_posix.cc), loaded into the programs, makes one chosen call fail, or
// logs the flushes and renames. A failed save must end with exit code 1, say so, leave the
// earlier output or the source whole and leave no temporary file.

#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>

#include "tansel/e2e_fixture.h"

namespace tansel_e2e {
namespace {

const std::string kSource = "ShowMessage x\r\nx++\r\n";
const std::string kKelpins = "MsgBox x\r\nx++\r\n";    // steps 1-3
const std::string kTansels = "MsgBox x\r\nINC x\r\n";  // steps 1-4
const std::string kEarlier = "an earlier output\r\n";
const std::string kEarlierReport = "an earlier report\n";
const std::vector<std::string> kBatchSources = {"p.bas", "q.bas", "s.bas"};

// Sets an environment variable of this process, which the programs it starts inherit, for as
// long as it lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) {
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

bool has_line_starting(const std::string& console, const std::string& start) {
  for (const std::string& line : lines_of(console)) {
    if (line.rfind(start, 0) == 0) {
      return true;
    }
  }
  return false;
}

// The text of the errno that a fault (CALL:N:ERRNO[:PROGRAM]) injects.
std::string reason_of(const std::string& fault) {
  const std::size_t first = fault.find(':');
  const std::size_t second = fault.find(':', first + 1);
  const std::string name = fault.substr(second + 1, fault.find(':', second + 1) - second - 1);
  const int error = name == "EIO" ? EIO : name == "ENOSPC" ? ENOSPC : EACCES;
  return std::strerror(error);
}

// The one place that knows how a failed save is reported: the line that says so ("TARGET not
// saved", "KELPIN: TARGET not saved" from kelpin, "TARGET cannot be written" or "TARGET: error:
// the report cannot be written"), then on standard error "PROGRAM: PATH: REASON" with the
// text of the errno that the fault injected.
void expect_failure_reported(const RunResult& result, bool on_error, const std::string& line,
                             const std::string& fault) {
  const std::string& console = on_error ? result.err : result.out;
  EXPECT_TRUE(has_line_starting(console, line)) << "no line \"" << line << "\" in:\n" << console;
  const std::string reason = ": " + reason_of(fault) + kEol;
  EXPECT_NE(result.err.find(reason), std::string::npos)
      << "no reason \"" << reason_of(fault) << "\" in:\n"
      << result.err;
}

enum class Folder { outputs, no_edit_line, many, empty };

// A way of saving and how its failure shows.
struct Way {
  const char* what;
  Folder folder;
  std::vector<std::string> argv;  // argv[0] names the program
  const char* report_line;        // the line saying the save failed
  bool on_error;                  // the line is on standard error
  const char* summary;            // a batch's closing line, else nullptr
};

struct Row {
  const Way& way;
  const char* fault;  // KELPIN_FAULT
  Files changed;      // files that must change, by their new bytes; all others stay
};

class SaveFaultTest : public TanselTest {
 protected:
  void SetUp() override {
    TanselTest::SetUp();
#ifdef KELPIN_SANITIZE
    GTEST_SKIP() << "the sanitizers' runtime must be loaded first, before any other library";
#endif
#ifdef TANSEL_PRELOADABLE
    // The programs are linked whole and would not load the library: their twins can.
    copy_program(TANSEL_PRELOADABLE, bin_.path());
    copy_program(KELPIN_PRELOADABLE, bin_.path());
#endif
  }

  // A fresh folder below the scratch folder, set up for a row.
  std::string prepare(Folder setup) {
    const std::string folder = work_ / ("row" + std::to_string(rows_++));
    make_dirs(folder);
    if (setup == Folder::empty) {
      return folder;
    }
    put_file(folder, "database/remline.rq", "DECLARE\r\n");
    put_file(folder, "database/delete.rq", "BYVAL \r\n");
    put_file(folder, "database/replace.rq", "SHOWMESSAGE@@MsgBox\r\n");
    if (setup != Folder::no_edit_line) {
      put_file(folder, "database/editline.rq", kEditLine);
    }
    if (setup == Folder::many) {
      for (int i = 10; i < 27; ++i) {
        put_file(folder, "m" + std::to_string(i) + ".bas", kSource);
      }
      return folder;
    }
    for (const std::string& source : kBatchSources) {
      put_file(folder, source, kSource);
      put_file(folder, source.substr(0, 1) + "-kz.bas", kEarlier);
    }
    put_file(folder, "r.json", kEarlierReport);
    return folder;
  }

  // Runs argv (argv[0] "kelpin" or "tansel": the copy in bin_) in the scratch folder with the
  // fault library loaded, KELPIN_FAULT set to fault and KELPIN_FAULT_LOG to log when given.
  RunResult run_with_fault(const std::string& folder, const std::vector<std::string>& argv,
                           const std::string& fault, const std::string& log = "") {
    const ScopedVariable preload("LD_PRELOAD", FAULT_PRELOAD);
    const ScopedVariable chosen("KELPIN_FAULT", fault);
    const ScopedVariable logged("KELPIN_FAULT_LOG", log.empty() ? "/dev/null" : log);
    RunOptions options;
    options.cwd = folder;
    options.set_path = true;
    options.path_variable = kSystemPath;
    return run(bin_ / argv[0], argv, options);
  }

 private:
  int rows_ = 0;
};

std::vector<std::string> many_sources() {
  std::vector<std::string> argv = {"tansel", "-j", "4"};
  for (int i = 10; i < 27; ++i) {
    argv.push_back("m" + std::to_string(i) + ".bas");
  }
  return argv;
}

const Folder kOutputs = Folder::outputs;
const Way kKelpin = {
    "kelpin's save", kOutputs, {"kelpin", "p.bas", "rq"}, "KELPIN: p-kz.bas not saved",
    false,           nullptr};
const Way kKelpinReport = {"kelpin --report",
                           kOutputs,
                           {"kelpin", "--report", "r.json", "p.bas", "rq"},
                           "r.json: error: the report cannot be written",
                           true,
                           nullptr};
// tansel's default run, where kelpin fills tansel's handoff file...
const Way kHandoff = {"kelpin's handoff",           kOutputs, {"tansel", "p.bas"},
                      "KELPIN: p-kz.bas not saved", false,    nullptr};
// ...and tansel saves the edited result.
const Way kTansel = {"tansel's save",      kOutputs, {"tansel", "p.bas"},
                     "p-kz.bas not saved", false,    nullptr};
const Way kTanselAsIs = {"kelpin's result saved as it is",
                         Folder::no_edit_line,
                         {"tansel", "p.bas"},
                         "p-kz.bas not saved",
                         false,
                         nullptr};
const Way kBatchOfOne = {"batch of one",       kOutputs, {"tansel", "--batch", "-j", "1", "p.bas"},
                         "p-kz.bas not saved", false,    "0 converted, 1 failed"};
const Way kBatchOfThree = {
    "batch of three",     kOutputs, {"tansel", "-j", "4", "p.bas", "q.bas", "s.bas"},
    "q-kz.bas not saved", false,    "0 converted, 3 failed"};
// More than 16 files are flushed with syncfs.
const Way kBatchOf17 = {"batch of 17",          Folder::many, many_sources(),
                        "m26-kz.bas not saved", false,        "0 converted, 17 failed"};
const Way kInPlace = {"--in-place",      kOutputs, {"tansel", "--in-place", "p.bas"},
                      "p.bas not saved", false,    "0 converted, 1 failed"};
const Way kTanselReport = {"tansel --report",
                           kOutputs,
                           {"tansel", "--report", "r.json", "p.bas"},
                           "r.json: error: the report cannot be written",
                           true,
                           "1 converted, 0 failed"};

TEST_F(SaveFaultTest, EveryFailedSaveIsReportedAndLeavesTheEarlierFiles) {
  const Row rows[] = {
      {kKelpin, "open:1:EACCES", {}},
      {kKelpin, "write:1:ENOSPC", {}},
      {kKelpin, "fsync:1:EIO", {}},
      {kKelpin, "close:1:EIO", {}},
      {kKelpin, "rename:1:EACCES", {}},
      {kKelpinReport, "fsync:2:ENOSPC", {{"p-kz.bas", kKelpins}}},
      {kKelpinReport, "rename:2:EIO", {{"p-kz.bas", kKelpins}}},
      {kKelpinReport, "write:2:ENOSPC", {{"p-kz.bas", kKelpins}}},
      // kelpin cannot fill the handoff file...
      {kHandoff, "open:1:EACCES:kelpin", {}},
      {kHandoff, "write:1:ENOSPC:kelpin", {}},
      {kHandoff, "close:1:EIO:kelpin", {}},
      // ...or tansel cannot make it, and kelpin cannot save its output either...
      {kHandoff, "open:1+:EACCES", {}},
      // ...or tansel's save fails, and so does saving kelpin's result instead...
      {kTansel, "fsync:1+:ENOSPC:tansel", {}},
      {kTansel, "rename:1+:EIO:tansel", {}},
      // ...or only the edited result fails, and kelpin's takes the output name (closes 1 and
      // 2 are those of the empty handoff files: the result's and the record's)...
      {kTansel, "write:1:ENOSPC:tansel", {{"p-kz.bas", kKelpins}}},
      {kTansel, "close:3:EIO:tansel", {{"p-kz.bas", kKelpins}}},
      // ...(open 3 makes the edited result's file, while kelpin still runs)...
      {kTansel, "open:3:EACCES:tansel", {{"p-kz.bas", kKelpins}}},
      // ...or, without a handoff file, kelpin saves its output and tansel's save fails.
      {kTansel, "open:1+:EACCES:tansel", {{"p-kz.bas", kKelpins}}},
      {kTanselAsIs, "fsync:1:EIO:tansel", {}},
      {kTanselAsIs, "rename:1:EACCES:tansel", {}},
      {kBatchOfOne, "open:1:EACCES", {}},
      {kBatchOfOne, "write:1:ENOSPC", {}},
      {kBatchOfOne, "close:1:EIO", {}},
      {kBatchOfOne, "fsync:1:EIO", {}},
      {kBatchOfOne, "rename:1:EACCES", {}},
      // One flush fails: none of the files may take its name.
      {kBatchOfThree, "fsync:2:EIO", {}},
      {kBatchOfThree, "fsync:3:ENOSPC", {}},
      {kBatchOfThree, "write:1+:ENOSPC", {}},
      {kBatchOfThree, "rename:1+:EIO", {}},
      {kBatchOf17, "fsync:1:EIO", {}},
      {kInPlace, "write:1:ENOSPC", {}},
      {kInPlace, "fsync:1:EIO", {}},
      {kInPlace, "rename:1:EACCES", {}},
      {kTanselReport, "fsync:2:ENOSPC", {{"p-kz.bas", kTansels}}},
      {kTanselReport, "rename:2:EIO", {{"p-kz.bas", kTansels}}},
      {kTanselReport, "open:2:EACCES", {{"p-kz.bas", kTansels}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.way.what) + " with " + row.fault);
    const std::string folder = prepare(row.way.folder);
    Files expected = snapshot(folder);
    for (const auto& [name, bytes] : row.changed) {
      expected[name] = bytes;
    }
    const RunResult result = run_with_fault(folder, row.way.argv, row.fault);
    EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
    expect_failure_reported(result, row.way.on_error, row.way.report_line, row.fault);
    if (row.way.summary != nullptr) {
      EXPECT_TRUE(has_line_starting(result.out, row.way.summary)) << result.out;
    }
    EXPECT_EQ(snapshot(folder), expected) << result.out << result.err;
  }
}

TEST_F(SaveFaultTest, OneFailedRenameOfABatchFailsThatFileAlone) {
  const std::string folder = prepare(Folder::outputs);
  Files expected = snapshot(folder);
  const RunResult result = run_with_fault(folder, kBatchOfThree.argv, "rename:2:EIO");
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_TRUE(has_line_starting(result.out, "2 converted, 1 failed")) << result.out;
  int failed = 0;
  for (const char* name : {"p-kz.bas", "q-kz.bas", "s-kz.bas"}) {
    const bool saved = has_line_starting(result.out, std::string(name) + " saved");
    if (!saved) {
      expect_failure_reported(result, false, std::string(name) + " not saved", "rename:2:EIO");
      ++failed;
    }
    expected[name] = saved ? kTansels : kEarlier;
  }
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(snapshot(folder), expected);
}

// The starter databases as shipped, by their names under database/.
// What --init writes: the databases and, with_case, the rule test.
Files starter_databases(bool with_case = false) {
  Files files = {{"database", "<dir>"}};
  std::vector<std::string> names = {"remline.rq", "delete.rq", "replace.rq", "editline.rq"};
  if (with_case) {
    files["database/tests"] = "<dir>";
    names.insert(names.end(),
                 {"tests/example.bas", "tests/example.expected.bas", "tests/example.warnings"});
  }
  for (const std::string& name : names) {
    files["database/" + name] = read_file(std::string(SOURCE_DIR "/database/") + name);
  }
  return files;
}

TEST_F(SaveFaultTest, InitReportsTheDatabaseItCannotWrite) {
  struct Case {
    const char* fault;
    const char* name;   // the file that fails
    bool case_written;  // the rule test is written: no database failed
  };
  const Case cases[] = {
      {"open:1:EACCES", "remline.rq", false},
      {"write:2:ENOSPC", "delete.rq", false},
      {"fsync:3:EIO", "replace.rq", false},
      {"close:4:EIO", "editline.rq", false},
      {"rename:4:EACCES", "editline.rq", false},
      {"open:5:EACCES", "tests/example.bas", true},
      {"rename:7:EIO", "tests/example.warnings", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string folder = prepare(Folder::empty);
    Files expected = starter_databases(c.case_written);
    expected.erase(std::string("database/") + c.name);
    const RunResult result = run_with_fault(folder, {"tansel", "--init"}, c.fault);
    EXPECT_EQ(result.exit_code, 1) << result.out;
    expect_failure_reported(result, false, std::string("database/") + c.name + " cannot be written",
                            c.fault);
    EXPECT_EQ(snapshot(folder), expected) << result.out;
  }
}

std::string real_path(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

TEST_F(SaveFaultTest, EverySaveFlushesTheFileBeforeItsRename) {
  const Way kInit = {"--init", Folder::empty, {"tansel", "--init"}, "", false, nullptr};
  struct Case {
    const Way& way;
    std::vector<std::string> targets;
  };
  std::vector<std::string> many;
  for (int i = 10; i < 27; ++i) {
    many.push_back("m" + std::to_string(i) + "-kz.bas");
  }
  const Case cases[] = {
      {kKelpin, {"p-kz.bas"}},
      {kKelpinReport, {"p-kz.bas", "r.json"}},
      {kTansel, {"p-kz.bas"}},
      {kTanselAsIs, {"p-kz.bas"}},
      {kBatchOfOne, {"p-kz.bas"}},
      {kBatchOfThree, {"p-kz.bas", "q-kz.bas", "s-kz.bas"}},
      {kBatchOf17, many},
      {kInPlace, {"p.bas"}},
      {kTanselReport, {"p-kz.bas", "r.json"}},
      {kInit,
       {"database/remline.rq", "database/delete.rq", "database/replace.rq", "database/editline.rq",
        "database/tests/example.bas", "database/tests/example.expected.bas",
        "database/tests/example.warnings"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way.what);
    const std::string folder = prepare(c.way.folder);
    TempDir logs;
    const RunResult result = run_with_fault(folder, c.way.argv, "", logs / "calls");
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::vector<std::string> calls = lines_of(read_file(logs / "calls"));
    const std::string real_folder = real_path(folder);
    for (const std::string& target : c.targets) {
      const std::string final_name = real_folder + "/" + target;
      const std::string containing = final_name.substr(0, final_name.rfind('/'));
      std::size_t renamed = calls.size();
      std::string from;
      for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string suffix = " " + final_name;
        if (calls[i].rfind("rename ", 0) == 0 && calls[i].size() > suffix.size() &&
            calls[i].compare(calls[i].size() - suffix.size(), suffix.size(), suffix) == 0) {
          renamed = i;
          from = calls[i].substr(7, calls[i].size() - suffix.size() - 7);
        }
      }
      ASSERT_LT(renamed, calls.size()) << target << " was not renamed into place";
      bool flushed = false;
      for (std::size_t i = 0; i < renamed; ++i) {
        flushed = flushed || calls[i] == "fsync " + from || calls[i] == "syncfs " + containing;
      }
      EXPECT_TRUE(flushed) << target << " was renamed into place before it was flushed";
    }
  }
}

}  // namespace
}  // namespace tansel_e2e
