// Converting a result again changes nothing with the starter databases: on the shipped example
// and on generated programs.

#include <gtest/gtest.h>

#include <random>

#include "conversion/conversion.h"
#include "toolkit/environment.h"

namespace {

// The four starter databases from database/, loaded as a run loads them.
struct Starter {
  PreparedSteps steps;
  Starter() {
    for (const StepInfo& step : kSteps) {
      TextStr contents;
      EXPECT_TRUE(load_file(SOURCE_DIR "/database/" + TextStr(step.database) + ".rq", contents));
      Database database = parse_database(step.kind, split_lines(contents));
      EXPECT_TRUE(database.forms.words && database.forms.every && database.forms.code)
          << step.database;
      steps.add(step.kind, std::move(database));
    }
    steps.prepare();
  }

  TextStr convert(const TextStr& source) const {
    TextStr out;
    ::convert(steps, source, ConversionSettings(), out);
    return out;
  }
};

// Statements of the kinds the starter databases rewrite, and their neighbours.
const char* const kStatements[] = {
    "count++",
    "i--",
    "total += price",
    "n -= a + b",
    "n -= 1",
    "a(i + 1) += 2",
    "form.total -= x",
    "name$ += \"x\"",
    "y = x++",
    "PRINT x++",
    "x = 1",
    "PRINT \"C++ rocks\"",
    "GOSUB 100",
    "f(BYVAL a, BYREF b)",
    "ShowMessage(\"hi\")",
    "ShowMessage \"hi\"",
    "CallShowMessage(1)",
    "$INCLUDE \"app.inc\"",
    "DIM byvalue AS INTEGER",
    "PRINT \"BYVAL \" + s$",
    "------",
};
const char* const kWholeLines[] = {
    "$APPTYPE CONSOLE",
    "REM $APPTYPE CONSOLE",
    "DECLARE SUB Greet (BYVAL who AS STRING)",
    "MYDECLARE SUB x",
    "SUB Button1Click (Sender AS PushKey)",
    "SUB H(Sender AS PushKey, Key AS BYTE, Shift AS INTEGER)",
    "SUB f(Sender AS X) : x++",
    "FUNCTION Add(BYVAL a AS INTEGER, BYVAL b AS INTEGER)",
    "' count++",
    "",
};

TextStr generated_program(std::mt19937& random) {
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto statement = [&] { return TextStr(kStatements[below(std::size(kStatements))]); };
  TextStr program;
  for (std::size_t n = 1 + below(30); n > 0; --n) {
    TextStr line(below(3) * 2, ' ');
    switch (below(6)) {
      case 0:
        line = kWholeLines[below(std::size(kWholeLines))];
        break;
      case 1:
        line += statement() + " : " + statement();
        break;
      case 2:
        line += "IF a THEN " + statement() + (below(2) == 0 ? " ELSE " + statement() : "");
        break;
      case 3:
        line = std::to_string(10 * (1 + below(9))) + " " + statement();
        break;
      default:
        line += statement() + (below(3) == 0 ? " ' note" : "");
        break;
    }
    program += line + "\r\n";
  }
  return program;
}

TEST(Idempotence, TheExampleConvertedAgainStaysTheSame) {
  const Starter starter;
  TextStr example;
  ASSERT_TRUE(load_file(SOURCE_DIR "/examples/hello.bas", example));
  const TextStr once = starter.convert(example);
  EXPECT_NE(once, example);
  EXPECT_EQ(starter.convert(once), once);
}

TEST(Idempotence, GeneratedProgramsConvertedAgainStayTheSame) {
  const Starter starter;
  std::mt19937 random(29);
  std::size_t changed = 0;
  for (int round = 0; round < 2000; ++round) {
    const TextStr program = generated_program(random);
    const TextStr once = starter.convert(program);
    changed += once != program ? 1 : 0;
    ASSERT_EQ(starter.convert(once), once) << ::testing::PrintToString(program);
  }
  EXPECT_GT(changed, 1000u) << "most programs hold something to convert";
}

}  // namespace
