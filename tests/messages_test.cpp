// Refusals caught for a library's caller: the refusals, notes and Fail's
// messages of this thread go into the caller's list as values, and to
// standard error again when the catcher ends.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/files.hpp"
#include "support/refusal.hpp"
#include "unit_support.hpp"

namespace {

support::Refusal NoNumber(long line) {
  support::Refusal r;
  r.rule = support::Rule::kNoNumber;
  r.file = "a.csv";
  r.line = line;
  r.at = "column 2 (cloud_cover)";
  r.value = "half";
  r.reason = "\"half\" is no number";
  return r;
}

TEST(RefusalsCaught, TakesThisThreadsRefusalsAndNestsAndEnds) {
  std::vector<support::Refusal> outer, inner;
  std::string printed = test_support::StandardErrorOf([&] {
    support::RefusalsCaught catcher(outer);
    EXPECT_FALSE(support::Refuse(NoNumber(3)));
    {
      support::RefusalsCaught nested(inner);
      support::Fail("inner %d", 1);
    }
    support::Refusal note;
    note.rule = support::Rule::kRowsLeftOut;
    note.reason = "1 of 2 rows left out";
    support::Note(note);
    // Another thread's refusals are its own: they still reach standard error.
    std::thread other([] { support::Refuse(NoNumber(7)); });
    other.join();
  });
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_EQ(outer[0].rule, support::Rule::kNoNumber);
  EXPECT_EQ(outer[0].line, 3);
  EXPECT_FALSE(outer[0].note);
  EXPECT_TRUE(outer[1].note);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].rule, support::Rule::kMessage);
  EXPECT_EQ(support::Words(inner[0]), "inner 1");
  EXPECT_NE(printed.find(": a.csv: line 7: column 2 (cloud_cover): \"half\" is no number\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(printed.find("line 3"), std::string::npos) << printed;
  // Ended: standard error again, as Fail always wrote it.
  printed = test_support::StandardErrorOf([] {
    support::Refuse(NoNumber(4));
    support::Fail("after %s", "all");
  });
  EXPECT_EQ(printed, std::string(support::ProgramName()) +
                         ": a.csv: line 4: column 2 (cloud_cover): \"half\" is no number\n" +
                         support::ProgramName() + ": after all\n");
  EXPECT_EQ(outer.size(), 2u);
}

}  // namespace
