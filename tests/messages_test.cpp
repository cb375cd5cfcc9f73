// Messages caught for a library's caller: Fail's lines go into the caller's
// text on that thread only, and standard error again when the catcher ends.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/files.hpp"
#include "unit_support.hpp"

namespace {

TEST(MessagesCaught, TakesThisThreadsMessagesAndNestsAndEnds) {
  std::string outer, inner, elsewhere_printed, printed;
  printed = test_support::StandardErrorOf([&] {
    support::MessagesCaught catcher(outer);
    EXPECT_FALSE(support::Fail("%s: line %d: %s", "a.csv", 3, "no date"));
    {
      support::MessagesCaught nested(inner);
      support::Fail("inner %d", 1);
    }
    support::Fail("outer again");
    // Another thread's messages are its own: they still reach standard error.
    std::thread other([] { support::Fail("from another thread"); });
    other.join();
  });
  EXPECT_EQ(outer, "a.csv: line 3: no date\nouter again\n");
  EXPECT_EQ(inner, "inner 1\n");
  EXPECT_NE(printed.find("from another thread\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("no date"), std::string::npos) << printed;
  // Ended: standard error again.
  printed = test_support::StandardErrorOf([] { support::Fail("after"); });
  EXPECT_NE(printed.find(": after\n"), std::string::npos) << printed;
  EXPECT_EQ(outer, "a.csv: line 3: no date\nouter again\n");
}

}  // namespace
