// Converting a result again changes nothing with the starter databases: on the shipped example
// and on generated programs.

#include <gtest/gtest.h>

#include <random>

#include "conversion/conversion.h"
#include "conversion/markers.h"
#include "conversion/notes.h"
#include "toolkit/environment.h"

namespace {

// The four starter databases from database/, loaded as a run loads them.
struct Starter {
  PreparedSteps steps;
  // Loads one database per entry of kSteps. The checks are EXPECT_ because ASSERT_ returns from
  // its function, which a constructor does not allow, so a failed load is reported and the loop
  // goes on.
  Starter() {
    for (const StepInfo& step : kSteps) {
      TextStr contents;
      EXPECT_TRUE(load_file(SOURCE_DIR "/database/" + TextStr(step.database) + ".rq", contents));
      Database database = parse_database(step.kind, split_lines(contents));
      EXPECT_TRUE(database.forms.words && database.forms.every && database.forms.code)
          << step.database;
      steps.add(step.kind, std::move(database));
    }
    // Runs once, after the last database has been added.
    steps.prepare();
  }

  // Each call starts from new settings and an empty output, so rounds share nothing but the
  // prepared steps. The inner call needs its leading "::", since this method's name hides the free
  // function.
  TextStr convert(const TextStr& source, bool annotate = false) const {
    TextStr out;
    ConversionSettings settings;
    settings.annotate = annotate;
    ::convert(steps, source, settings, out);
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
// These take the place of a whole generated line, indent included, and are not joined to other
// statements.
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

// Builds 1 to 30 lines, so a program is not empty. The engine comes by reference: each call goes
// on from where the last one stopped, and a test's programs differ from round to round.
TextStr generated_program(std::mt19937& random) {
  // Takes the remainder of the engine's raw output, so n must not be 0. The standard fixes
  // mt19937's sequence for a seed, but not what its distributions make of it.
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto statement = [&] { return TextStr(kStatements[below(std::size(kStatements))]); };
  TextStr program;
  for (std::size_t n = 1 + below(30); n > 0; --n) {
    // An indent of 0, 2 or 4 blanks; cases 0 and 3 overwrite it.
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
        // A line number from 10 to 90 in tens; the same one can come up twice in a program.
        line = std::to_string(10 * (1 + below(9))) + " " + statement();
        break;
      // Catches 4 and 5, so about a third of the lines are a single statement, and one in three of
      // those gets a trailing comment.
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
  // Without this, a conversion that changed nothing at all would pass the next check.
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
    // ASSERT_ ends the test at the first program that fails and prints it, escaped, so that it can
    // be run by itself.
    ASSERT_EQ(starter.convert(once), once) << ::testing::PrintToString(program);
  }
  // More than half of the 2000 rounds must have changed something, or the loop would prove little.
  EXPECT_GT(changed, 1000u) << "most programs hold something to convert";
}

// Lines with markers (and one that only looks like one), put between generated lines.
const char* const kMarkerLines[] = {
    "' kelpin: off",
    "REM kelpin: on",
    "y++ ' kelpin: keep",
    "PRINT \"kelpin: keep\" : y++",
    "f(BYVAL a) : REM KELPIN: KEEP",
};

// Checks three things for each program: a second conversion changes nothing, kept lines equal
// their source lines, and notes can be removed or made anew without a trace of the old ones.
TEST(Idempotence, KeptLinesStayAndNotesComeBackAsTheyWere) {
  const Starter starter;
  std::mt19937 random(31);
  std::size_t kept_somewhere = 0;
  std::size_t noted = 0;
  for (int round = 0; round < 1000; ++round) {
    TextStr program;
    for (const std::string_view line : split_lines(generated_program(random))) {
      program += TextStr(line) + "\r\n";
      // About one generated line in four is followed by a marker line. An "off" may have no "on"
      // after it, and then its region runs to the end of the program.
      if (random() % 4 == 0) {
        program += TextStr(kMarkerLines[random() % std::size(kMarkerLines)]) + "\r\n";
      }
    }
    const std::vector<std::size_t> kept = kept_lines(program);
    const TextStr once = starter.convert(program);
    ASSERT_EQ(starter.convert(once), once) << ::testing::PrintToString(program);
    // No step splits a line of these, so the kept lines are where they were.
    const std::vector<TextStr> source_lines = split_lines(program);
    const std::vector<TextStr> result_lines = split_lines(once);
    // Must hold before the loop below, which uses line numbers of the source as indexes into the
    // result.
    ASSERT_EQ(source_lines.size(), result_lines.size());
    for (const std::size_t line : kept) {
      // Line numbers count from 1, vector indexes from 0.
      ASSERT_EQ(result_lines[line - 1], source_lines[line - 1])
          << ::testing::PrintToString(program);
    }
    kept_somewhere += kept.empty() ? 0 : 1;
    // The notes of an annotated result, taken away, leave the plain result; so converting it
    // again gives what converting the plain result gives, the old notes neither kept nor
    // repeated.
    const TextStr annotated = starter.convert(program, true);
    // Counts the rounds in which annotating added something; in the others the two checks below
    // compare plain results.
    noted += annotated != once ? 1 : 0;
    ASSERT_EQ(without_notes(annotated, LineEnds::crlf), once) << ::testing::PrintToString(program);
    ASSERT_EQ(starter.convert(annotated, true), starter.convert(once, true))
        << ::testing::PrintToString(program);
  }
  // Floors that fail the test if too few programs had kept lines or notes to check.
  EXPECT_GT(kept_somewhere, 500u);
  EXPECT_GT(noted, 300u);
}

}  // namespace
