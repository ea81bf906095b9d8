#ifndef KELPIN_TANSEL_E2E_FIXTURE_H_
#define KELPIN_TANSEL_E2E_FIXTURE_H_

// The scratch folders and helpers of tansel's end-to-end tests: the built tansel, with the
// built kelpin beside it, runs in a scratch folder, and its console, exit code and every file
// it leaves behind are compared byte for byte.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "toolkit/test_support.h"

namespace tansel_e2e {

using namespace test_support;
using Files = std::map<std::string, std::string>;

#ifdef _WIN32
inline const std::string kSeparator = "\\";
inline const std::string kKelpinNotFound = "kelpin.exe not found\r\n";
// What a run without options ends with: the key prompt, where it waits for a key.
inline const std::string kPrompt = "Press a key to continue...\r\n";
inline const std::string kSystemPath = "C:\\windows\\system32;C:\\windows";
inline const std::string kPathListSeparator = ";";
inline const std::string kKelpinName = "kelpin.exe";
// The system's reasons, as the programs give them after a failure (Wine's texts).
inline const std::string kNoSuchFile = "File not found.";
inline const std::string kNoSuchFolder = "Path not found.";
inline const std::string kNotAFolder = "Path not found.";
#else
inline const std::string kSeparator = "/";
inline const std::string kKelpinNotFound = "kelpin not found\r\n";
inline const std::string kPrompt = "";
inline const std::string kSystemPath = "/usr/bin:/bin";
inline const std::string kPathListSeparator = ":";
inline const std::string kKelpinName = "kelpin";
inline const std::string kNoSuchFile = "No such file or directory";
inline const std::string kNoSuchFolder = "No such file or directory";
inline const std::string kNotAFolder = "Not a directory";
#endif

inline const std::string kEditLine = "++\r\n--\r\n-=\r\n+=\r\nSENDER AS\r\n";

class TanselTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tansel_ = copy_program(native_path(TANSEL_PROGRAM), bin_.path());
    copy_program(native_path(KELPIN_PROGRAM), bin_.path());
  }

  void put(const std::string& name, const std::string& bytes) {
    put_file(work_.path(), name, bytes);
  }

  void put_databases() {
    put("database/remline.rq", "DECLARE\r\n");
    put("database/delete.rq", "BYVAL \r\n");
    put("database/replace.rq", "SHOWMESSAGE@@MsgBox\r\n");
    put("database/editline.rq", kEditLine);
  }

  // Runs program with argv in the scratch folder with standard input not a terminal and the
  // given search path.
  RunResult run_in_work(const std::string& program, const std::vector<std::string>& argv,
                        const std::string& path_variable = kSystemPath) {
    RunOptions options;
    options.cwd = work_.path();
    options.set_path = true;
    options.path_variable = path_variable;
    return run(program, argv, options);
  }

  // Runs "tansel ARGS" in the scratch folder with standard input not a terminal and a search
  // path that holds no kelpin.
  RunResult tansel(const std::vector<std::string>& args, RunOptions options = {}) {
    std::vector<std::string> argv{"tansel"};
    argv.insert(argv.end(), args.begin(), args.end());
    options.cwd = work_.path();
    if (!options.set_path) {
      options.set_path = true;
      options.path_variable = kSystemPath;
    }
    return run(tansel_, argv, options);
  }

  TempDir bin_;
  TempDir work_;
  std::string tansel_;
};

}  // namespace tansel_e2e

#endif  // KELPIN_TANSEL_E2E_FIXTURE_H_
