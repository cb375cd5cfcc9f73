// The beta and shape a table of fits chooses for a row (the best cloud
// shape's line of its station and period), and the rows' model values
// with them against the model's entry on requests made here.
#include "calibration/fit_choice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/series_input.hpp"
#include "support.hpp"
#include "support/refusal.hpp"
#include "unit_support.hpp"

namespace {

using calibration::BestLines;
using calibration::ShapeChoice;

// A line of a table: station, period, model, best, shape, beta.
struct Line {
  const char* station;
  const char* period;
  const char* model;
  bool best;
  double shape, beta;
};

BestLines LinesOf(const std::vector<Line>& table) {
  BestLines lines;
  std::string why;
  for (const Line& l : table)
    EXPECT_TRUE(lines.Add(l.station, l.period, l.model, l.best, l.shape, l.beta, why)) << why;
  return lines;
}

TEST(BestLines, ChoosesTheBestShapeOfTheRowsStationAndSeason) {
  // Two stations by season; the shapes that lose and the baselines are
  // passed over, and "south" has no fit in SON (a season without rows).
  const BestLines lines = LinesOf({{"north", "DJF", "cloud_shape", false, 1, 0.2},
                                   {"north", "DJF", "cloud_shape", true, 2, 0.8},
                                   {"north", "DJF", "one_minus_n", false, 0, 0},
                                   {"north", "MAM", "cloud_shape", true, 3, 0.1},
                                   {"north", "JJA", "cloud_shape", true, 1, -0.5},
                                   {"north", "SON", "cloud_shape", true, 1, 0.4},
                                   {"south", "DJF", "cloud_shape", true, 3, 1.5},
                                   {"south", "SON", "cloud_shape", false, 3, 1}});
  EXPECT_EQ(lines.by(), calibration::By::kSeason);
  const struct {
    const char* station;
    int month;
    bool chosen;
    double shape, beta;
  } cases[] = {{"north", 12, true, 2, 0.8}, {"north", 1, true, 2, 0.8}, {"north", 2, true, 2, 0.8},
               {"north", 3, true, 3, 0.1},  {"north", 5, true, 3, 0.1}, {"north", 6, true, 1, -0.5},
               {"north", 8, true, 1, -0.5}, {"north", 9, true, 1, 0.4}, {"north", 11, true, 1, 0.4},
               {"south", 1, true, 3, 1.5},  {"south", 10, false, 0, 0}, {"east", 1, false, 0, 0},
               {"north", 0, false, 0, 0},   {"north", 13, false, 0, 0}};
  for (const auto& c : cases) {
    ShapeChoice choice;
    const std::string what = std::string(c.station) + " month " + std::to_string(c.month);
    ASSERT_EQ(lines.ChoiceOf(c.station, c.month, choice), c.chosen) << what;
    if (!c.chosen) continue;
    EXPECT_EQ(choice.shape, c.shape) << what;
    EXPECT_EQ(choice.beta, c.beta) << what;
  }
}

TEST(BestLines, TakesTheWholeRecordAndMonthsOfATableWithoutStations) {
  const BestLines all = LinesOf({{"", "all", "cloud_shape", true, 3, 0.25}});
  ShapeChoice choice;
  for (int month = 1; month <= 12; ++month) {
    ASSERT_TRUE(all.ChoiceOf("", month, choice));
    EXPECT_EQ(choice.beta, 0.25);
  }
  EXPECT_FALSE(all.ChoiceOf("north", 1, choice));
  const BestLines by_month = LinesOf({{"a", "1", "cloud_shape", true, 1, 0.1},
                                      {"a", "7", "cloud_shape", true, 2, 0.7},
                                      {"a", "12", "cloud_shape", true, 3, 1.2}});
  EXPECT_EQ(by_month.by(), calibration::By::kMonth);
  ASSERT_TRUE(by_month.ChoiceOf("a", 7, choice));
  EXPECT_EQ(choice.shape, 2);
  EXPECT_EQ(choice.beta, 0.7);
  ASSERT_TRUE(by_month.ChoiceOf("a", 12, choice));
  EXPECT_EQ(choice.beta, 1.2);
  EXPECT_FALSE(by_month.ChoiceOf("a", 2, choice));
}

TEST(BestLines, RefusesWhatNoTableOfFitsHolds) {
  const struct {
    std::vector<Line> table;
    const char* why;
  } cases[] = {
      {{{"a", "summer", "cloud_shape", true, 1, 0}},
       "\"summer\" is no period of a table of fits (all, 1 to 12, DJF to SON)"},
      {{{"a", "13", "cloud_shape", true, 1, 0}}, "\"13\" is no period of a table of fits"},
      {{{"a", "DJF", "cloud_shape", true, 1, 0}, {"a", "1", "cloud_shape", true, 1, 0}},
       "period \"1\" beside periods \"DJF\" ...: the table mixes the whole record, months and "
       "seasons"},
      {{{"a", "all", "cloud_shape", true, 1, 0}, {"a", "all", "cloud_shape", true, 2, 0}},
       "a second best line of station \"a\", period all"},
  };
  for (const auto& c : cases) {
    BestLines lines;
    std::string why;
    bool added = true;
    for (const Line& l : c.table)
      added = added && lines.Add(l.station, l.period, l.model, l.best, l.shape, l.beta, why);
    EXPECT_FALSE(added) << c.why;
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
  }
}

// The request quorvane-series makes of a row with latitude and longitude
// columns, cover in oktas and sunshine in hours, written out here.
model::RowRequest RequestOf(double latitude, double longitude, int day, int month, double oktas,
                            double hours, double beta, double shape) {
  model::RowRequest r{};
  r.site = records::SiteOfDegrees(latitude, longitude);
  r.day = day, r.month = month;
  r.beta = beta, r.shape = shape;
  r.has_cover = true, r.cover = oktas / 8;
  r.has_sunshine = true, r.sunshine = hours;
  r.sunshine_unit = model::SunshineUnit::kHours;
  return r;
}

TEST(ModelledRows, AreTheModelsValuesWithEachRowsChoice) {
  test_support::TempDir dir;
  test_support::WriteFile(dir / "rows.csv",
                          "station,date,latitude,longitude,cloud_oktas,sunshine_hours,beta\n"
                          "north,2014-01-15,54,9,6,1.5,99\n"
                          "north,2014-07-15,54,9,3,9,99\n"
                          "south,2014-07-15,-33.5,151,4,5,99\n"
                          "west,2014-07-15,40,-100,4,5,99\n");
  const BestLines lines = LinesOf({{"north", "DJF", "cloud_shape", true, 2, 0.8},
                                   {"north", "JJA", "cloud_shape", true, 1, 0.3},
                                   {"south", "JJA", "cloud_shape", true, 3, 1.5}});
  const model::RowRequest expected[] = {RequestOf(54, 9, 15, 1, 6, 1.5, 0.8, 2),
                                        RequestOf(54, 9, 15, 7, 3, 9, 0.3, 1),
                                        RequestOf(-33.5, 151, 15, 7, 4, 5, 1.5, 3)};
  const unsigned wanted = model::kSunshineHours | model::kSunshinePercent | model::kNearestCover;
  std::vector<model::RowValues> got;
  std::vector<bool> chosen;
  ASSERT_TRUE(calibration::ModelledRows(
      dir / "rows.csv", records::InputOptions{}, lines, wanted,
      [&](const model::RowRequest&, const model::RowValues& values, bool c) {
        got.push_back(values);
        chosen.push_back(c);
      }));
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    model::RowMemo memo;
    model::RowValues values;
    model::RowValuesOf(expected[i], wanted, memo, values);
    EXPECT_TRUE(chosen[static_cast<std::size_t>(i)]);
    EXPECT_EQ(got[static_cast<std::size_t>(i)].has, values.has) << i;
    EXPECT_TRUE(test_support::SameBits(got[static_cast<std::size_t>(i)].sunshine_hours,
                                       values.sunshine_hours))
        << i;
    EXPECT_TRUE(test_support::SameBits(got[static_cast<std::size_t>(i)].sunshine_percent,
                                       values.sunshine_percent))
        << i;
    EXPECT_TRUE(test_support::SameBits(got[static_cast<std::size_t>(i)].nearest_cover,
                                       values.nearest_cover))
        << i;
  }
  // The table has no line of "west": nothing for its row.
  EXPECT_FALSE(chosen[3]);
  EXPECT_EQ(got[3].has, 0u);
}

TEST(ModelledRows, RefusesASeriesWithoutTheColumnAQuantityReads) {
  test_support::TempDir dir;
  test_support::WriteFile(dir / "rows.csv",
                          "date,latitude,longitude,sunshine_hours\n2014-01-15,54,9,2\n");
  const BestLines lines = LinesOf({{"", "all", "cloud_shape", true, 1, 0.5}});
  std::vector<support::Refusal> caught;
  {
    support::RefusalsCaught catcher(caught);
    EXPECT_FALSE(calibration::ModelledRows(
        dir / "rows.csv", records::InputOptions{}, lines, model::kSunshineHours,
        [](const model::RowRequest&, const model::RowValues&, bool) { ADD_FAILURE() << "a row"; }));
  }
  ASSERT_EQ(caught.size(), 1u);
  EXPECT_EQ(caught[0].rule, support::Rule::kNoCloudColumn);
  EXPECT_EQ(caught[0].line, 1);
  // The inverse quantities read the sunshine, which the series has.
  int rows = 0;
  EXPECT_TRUE(calibration::ModelledRows(
      dir / "rows.csv", records::InputOptions{}, lines, model::kContinuousCover,
      [&](const model::RowRequest& request, const model::RowValues& values, bool chosen) {
        ++rows;
        EXPECT_TRUE(chosen);
        EXPECT_EQ(request.shape, 1);
        EXPECT_EQ(request.beta, 0.5);
        EXPECT_NE(values.has & model::kContinuousCover, 0u);
      }));
  EXPECT_EQ(rows, 1);
}

}  // namespace
