// The progress line: drawn on a terminal within its quiet start whatever
// the rate of the updates.
#include "support/progress.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "unit_support.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Case {
  const char* what;
  long total;              // -1: not known
  long per_burst;          // updates one after another
  milliseconds pause;      // between bursts
  const char* line_start;  // of every line drawn
};

// Updates for `run` in bursts of `per_burst` with `pause` between them;
// the terminal's bytes.
std::string Drawn(const Case& c, milliseconds run) {
  return test_support::TerminalErrorOf([&] {
    support::Progress progress("quorvane-test", "steps", c.total, true);
    long done = 0;
    for (const Clock::time_point end = Clock::now() + run; Clock::now() < end;) {
      for (long k = 0; k < c.per_burst; ++k) progress.Update(++done);
      std::this_thread::sleep_for(c.pause);
    }
  });
}

TEST(Progress, ALineWithinTheQuietStartWhateverTheRateOfUpdates) {
  setenv("QUORVANE_PROGRESS_AFTER", "0.1", 1);
  const Case cases[] = {
      // A cube of few, slow blocks: a total far above the updates made.
      {"few slow updates of a large total", 10000000, 1, milliseconds(20),
       "\rquorvane-test: 0 % ("},
      {"few slow updates of a total not known", -1, 1, milliseconds(20), "\rquorvane-test: "},
      // Rows read: many cheap updates between two looks at the clock.
      {"many quick updates", -1, 100000, milliseconds(1), "\rquorvane-test: "},
      {"bursts of quick updates with pauses", -1, 5000, milliseconds(30), "\rquorvane-test: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string drawn = Drawn(c, milliseconds(400));
    EXPECT_NE(drawn.find(c.line_start), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(" steps"), std::string::npos) << drawn;
    // Cleared at the end: carriage return and the line erased.
    const std::string end = drawn.size() >= 4 ? drawn.substr(drawn.size() - 4) : drawn;
    EXPECT_EQ(end, "\r\033[K") << drawn;
  }
  unsetenv("QUORVANE_PROGRESS_AFTER");
}

TEST(Progress, NothingBeforeTheQuietStart) {
  setenv("QUORVANE_PROGRESS_AFTER", "5", 1);
  const Case slow = {"slow", 10000000, 1, milliseconds(20), ""};
  EXPECT_EQ(Drawn(slow, milliseconds(200)), "");
  unsetenv("QUORVANE_PROGRESS_AFTER");
}

}  // namespace
