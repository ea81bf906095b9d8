#ifndef KELPIN_KELPIN_E2E_FIXTURE_H_
#define KELPIN_KELPIN_E2E_FIXTURE_H_

// The scratch folders and helpers of kelpin's end-to-end tests: the built kelpin is copied to a
// folder of its own and run in a scratch folder, and its console, exit code and every file it
// leaves behind are compared byte for byte.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "toolkit/test_support.h"

namespace kelpin_e2e {

using namespace test_support;
using Files = std::map<std::string, std::string>;
using namespace std::string_literals;

#ifdef _WIN32
inline const std::string kDatabaseFolder = "database\\";
inline const std::string kSeparatorText = "\\";
#else
inline const std::string kDatabaseFolder = "database/";
inline const std::string kSeparatorText = "/";
#endif

inline const std::string kRemLine = "DECLARE\r\n$APPTYPE\r\n";
inline const std::string kDelete = "BYVAL \r\nBYREF \r\n";
inline const std::string kReplace = "SHOWMESSAGE@@MsgBox\r\n$INCLUDE\r\n";

class KelpinTest : public ::testing::Test {
 protected:
  void SetUp() override { program_ = copy_program(native_path(KELPIN_PROGRAM), bin_.path()); }

  void put(const std::string& name, const std::string& bytes) {
    put_file(work_.path(), name, bytes);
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

// Every failure to read or save: the message, exit code 1, the source and an earlier output
// untouched, and no temporary file left.
class KelpinFailureTest : public KelpinTest {
 protected:
  void expect_failure(const std::vector<std::string>& args, const std::string& console,
                      const RunOptions& options = {}) {
    const Files before = snapshot(work_.path());
    const RunResult result = kelpin(args, options);
    EXPECT_EQ(result.out, test_support::console(console));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(snapshot(work_.path()), before);
  }
};

}  // namespace kelpin_e2e

#endif  // KELPIN_KELPIN_E2E_FIXTURE_H_
