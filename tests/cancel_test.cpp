// The stop a caller asks of a long run (support::Cancel): when the test is
// called, that a stop stays, and that the fit and the import end where it
// holds, with no refusal, keeping what they had done before it.
#include "support/cancel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calibration/fit_table.hpp"
#include "records/importer.hpp"
#include "support.hpp"
#include "support/refusal.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::TempDir;
using test_support::WriteFile;

// A test that says "stop" from its `stop_at`-th call on (counted from 1),
// and counts its calls.
struct CountingTest {
  int stop_at;
  int calls = 0;
  support::Cancel::Test Test() {
    return [this] { return ++calls >= stop_at; };
  }
};

TEST(Cancel, StopsByStopOrByTheTestAndStaysStopped) {
  support::Cancel none;
  EXPECT_FALSE(none.Stopped());
  none.Stop();
  EXPECT_TRUE(none.Stopped());
  EXPECT_TRUE(none.stopped());

  // Interval 0: the test at every look, until it says stop; then never again.
  CountingTest counting{3};
  support::Cancel tested(counting.Test(), 0ms);
  EXPECT_FALSE(tested.Stopped());
  EXPECT_FALSE(tested.Stopped());
  EXPECT_TRUE(tested.Stopped());
  EXPECT_TRUE(tested.Stopped());
  EXPECT_EQ(counting.calls, 3);

  // StoppedAt looks at every kCheapSteps-th step only.
  CountingTest every{1};
  support::Cancel cheap(every.Test(), 0ms);
  for (std::uint64_t step = 1; step < support::Cancel::kCheapSteps; ++step)
    EXPECT_FALSE(cheap.StoppedAt(step));
  EXPECT_EQ(every.calls, 0);
  EXPECT_TRUE(cheap.StoppedAt(support::Cancel::kCheapSteps));
  EXPECT_EQ(every.calls, 1);

  // No caller: never stopped.
  EXPECT_FALSE(support::Stopped(nullptr));
  EXPECT_FALSE(support::StoppedAt(nullptr, 0));
}

TEST(Cancel, TheTestWaitsForItsInterval) {
  CountingTest counting{1};
  support::Cancel cancel(counting.Test(), 20ms);
  std::this_thread::sleep_for(25ms);
  EXPECT_TRUE(cancel.Stopped());
  EXPECT_EQ(counting.calls, 1);
}

TEST(Cancel, AStopFromAnotherThreadIsSeen) {
  support::Cancel cancel;
  std::thread([&] { cancel.Stop(); }).join();
  EXPECT_TRUE(cancel.Stopped());
}

// A series of `stations` stations of 40 days each, at one site.
std::string Series(int stations) {
  std::string csv = "station,date,cloud_cover,sunshine_hours\n";
  for (int s = 0; s < stations; ++s)
    for (int d = 1; d <= 40; ++d) {
      const int month = 1 + (d - 1) / 28, day = 1 + (d - 1) % 28;
      csv += "S" + std::to_string(s) + ",2001-0" + std::to_string(month) + "-" +
             (day < 10 ? "0" : "") + std::to_string(day) + "," + std::to_string((d % 9) / 8.0) +
             "," + std::to_string(8 - d % 9) + "\n";
    }
  return csv;
}

struct FitRun {
  bool ok;
  std::string table;
  std::vector<support::Refusal> caught;
  int stations_done = 0;
};

// The fit of `csv` at one site; `after_station` called after each station.
template <typename F>
FitRun Fit(const std::string& csv, support::Cancel& cancel, F&& after_station) {
  TempDir dir;
  WriteFile(dir / "series.csv", csv);
  calibration::FitRequest request;
  request.input.need_beta = request.input.need_shape = false;
  request.input.has_site = true;
  request.input.site = {52, 6, 0, 5, 11, 0};
  request.cancel = &cancel;
  FitRun run{};
  support::RefusalsCaught catcher(run.caught);
  run.ok = calibration::FitTable(dir / "series.csv", request, run.table,
                                 [&](const calibration::Records&, std::size_t,
                                     const std::vector<calibration::PeriodFits>&) {
                                   ++run.stations_done;
                                   after_station(run.stations_done);
                                   return true;
                                 });
  return run;
}

// Lines of the table of station `name`.
int LinesOf(const std::string& table, const std::string& name) {
  int lines = 0;
  for (std::size_t at = 0; (at = table.find("\n" + name + ",", at)) != std::string::npos; ++at)
    ++lines;
  return lines;
}

TEST(Cancel, TheFitEndsAtTheStopWithoutARefusal) {
  const std::string csv = Series(3);
  {
    support::Cancel cancel;
    const FitRun whole = Fit(csv, cancel, [](int) {});
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.stations_done, 3);
    // Three shapes of each model and three baselines.
    EXPECT_EQ(LinesOf(whole.table, "S1"), 9);
  }
  {
    // Stopped after the first station: the second is never fitted.
    support::Cancel cancel;
    const FitRun stopped = Fit(csv, cancel, [&](int done) {
      if (done == 1) cancel.Stop();
    });
    EXPECT_FALSE(stopped.ok);
    for (const support::Refusal& r : stopped.caught) EXPECT_TRUE(r.note) << r.reason;
    EXPECT_EQ(stopped.stations_done, 1);
    EXPECT_EQ(LinesOf(stopped.table, "S0"), 9);
    EXPECT_EQ(LinesOf(stopped.table, "S1"), 0);
  }
  {
    // Stopped before the run: not a row is read, nothing is refused.
    support::Cancel cancel;
    cancel.Stop();
    const FitRun stopped = Fit(csv, cancel, [](int) {});
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.caught.empty());
    EXPECT_EQ(stopped.stations_done, 0);
  }
}

TEST(Cancel, TheFitStopsAmongTheYearsLeftOut) {
  // One station of 60 years: each shape's fit leaves each year out in
  // turn, 60 fits, which take long on a record of centuries.
  std::string csv = "date,cloud_cover,sunshine_hours\n";
  for (int year = 1901; year <= 1960; ++year)
    for (int month = 1; month <= 12; ++month)
      csv += std::to_string(year) + "-" + (month < 10 ? "0" : "") + std::to_string(month) +
             "-15," + std::to_string((year + month) % 9 / 8.0) + "," +
             std::to_string(8 - (year + month) % 9) + "\n";
  // Without the looks among the years, the run would look only once for
  // the rows and once after each model: fewer than 10 looks.
  CountingTest counting{10};
  support::Cancel cancel(counting.Test(), 0ms);
  const FitRun stopped = Fit(csv, cancel, [](int) {});
  EXPECT_FALSE(stopped.ok);
  for (const support::Refusal& r : stopped.caught) EXPECT_TRUE(r.note) << r.reason;
  EXPECT_EQ(stopped.stations_done, 0);
  EXPECT_EQ(counting.calls, 10);
}

TEST(Cancel, TheImportEndsAtTheStopWithoutARefusal) {
  TempDir dir;
  // KNMI daily files: 10,000 lines of sunshine and cloud each.
  std::vector<std::string> files;
  for (int f = 0; f < 2; ++f) {
    std::string text = "# STN,YYYYMMDD,   SQ,   NG\n\n";
    for (int d = 0; d < 10000; ++d)
      text += "  " + std::to_string(260 + f) + "," + std::to_string(19000101 + d % 28 +
                                                                    100 * (d / 28 % 12) +
                                                                    10000 * (d / 336)) +
              ",   53,    5\n";
    files.push_back(dir / ("etmgeg_" + std::to_string(f) + ".txt"));
    WriteFile(files.back(), text);
  }
  const auto Read = [&](support::Cancel* cancel, std::vector<support::Refusal>& caught) {
    records::importer::Options options;
    options.cancel = cancel;
    records::importer::Records records;
    support::RefusalsCaught catcher(caught);
    const bool ok = records::importer::ReadFiles(records::importer::Format::kKnmi, files, options,
                                                 records);
    return std::make_pair(ok, records.values.size());
  };
  std::vector<support::Refusal> caught;
  const auto whole = Read(nullptr, caught);
  ASSERT_TRUE(whole.first);
  ASSERT_EQ(whole.second, 40000u);
  // The test says stop at its third look: before the first file, at its
  // first line, then some thousand lines into it.
  CountingTest counting{3};
  support::Cancel cancel(counting.Test(), 0ms);
  const auto stopped = Read(&cancel, caught);
  EXPECT_FALSE(stopped.first);
  EXPECT_TRUE(caught.empty());
  EXPECT_GT(stopped.second, 0u);
  EXPECT_LT(stopped.second, 20000u);  // within the first file
  // Stopped before: nothing read.
  support::Cancel before;
  before.Stop();
  const auto none = Read(&before, caught);
  EXPECT_FALSE(none.first);
  EXPECT_TRUE(caught.empty());
  EXPECT_EQ(none.second, 0u);
}

}  // namespace
