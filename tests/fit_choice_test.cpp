// The beta and shape a table of fits chooses for a row (the best line of
// the model asked for, of its station and period), the table read from its
// file, and the rows' model values with them against the model's entry on
// requests made here.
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
using model::Evaluation;

// A line of a table: station, period, model, best, shape, beta.
struct Line {
  // One line of a table of fits as handed to BestLines::Add, in that call's argument order; a
  // station of "" in every line makes a table without stations, whose lines serve rows of any
  // station.
  const char* station;
  const char* period;
  const char* model;
  bool best;
  double shape, beta;
};

// Feeds each line to BestLines::Add in order and returns what was kept; a refused line fails the
// test without stopping it, with the refusal's reason, and the lines after it are still added.
BestLines LinesOf(const std::vector<Line>& table) {
  BestLines lines;
  std::string why;
  for (const Line& l : table)
    EXPECT_TRUE(lines.Add(l.station, l.period, l.model, l.best, l.shape, l.beta, why)) << why;
  return lines;
}

// Months map to their seasons (12, 1 and 2 to DJF, and so on), and only a line marked best of the
// evaluation's own model is chosen: north in month 12 daily gives DJF's best cloud_shape line,
// shape 2 and beta 0.8, not the losing shape 1 or the diurnal_shape line; month 4 diurnal finds no
// diurnal_shape line in MAM and so no choice.
TEST(BestLines, ChoosesTheBestShapeOfTheRowsStationAndSeason) {
  // Two stations by season; the shapes that lose and the baselines are
  // passed over, and "south" has no fit in SON (a season without rows).
  // Beside them the best lines of the model through the day, which only
  // the diurnal evaluation takes.
  const BestLines lines = LinesOf({{"north", "DJF", "cloud_shape", false, 1, 0.2},
                                   {"north", "DJF", "cloud_shape", true, 2, 0.8},
                                   {"north", "DJF", "diurnal_shape", false, 2, -0.2},
                                   {"north", "DJF", "diurnal_shape", true, 3, -0.4},
                                   {"north", "DJF", "one_minus_n", false, 0, 0},
                                   {"north", "JJA", "diurnal_shape", true, 1, -0.6},
                                   {"north", "MAM", "cloud_shape", true, 3, 0.1},
                                   {"north", "JJA", "cloud_shape", true, 1, -0.5},
                                   {"north", "SON", "cloud_shape", true, 1, 0.4},
                                   {"south", "DJF", "cloud_shape", true, 3, 1.5},
                                   {"south", "SON", "cloud_shape", false, 3, 1}});
  // The periods are all seasons, so the table is read by season.
  EXPECT_EQ(lines.by(), calibration::By::kSeason);
  // Each model counts as present because at least one of its lines is marked best.
  EXPECT_TRUE(lines.HasModel(Evaluation::kDaily));
  EXPECT_TRUE(lines.HasModel(Evaluation::kDiurnal));
  const Evaluation daily = Evaluation::kDaily, diurnal = Evaluation::kDiurnal;
  // Each case is one request: station, month, evaluation, whether a choice is expected, and the
  // shape and beta it should carry.
  const struct {
    const char* station;
    int month;
    Evaluation evaluation;
    bool chosen;
    double shape, beta;
  } cases[] = {{"north", 12, daily, true, 2, 0.8},   {"north", 1, daily, true, 2, 0.8},
               {"north", 2, daily, true, 2, 0.8},    {"north", 3, daily, true, 3, 0.1},
               {"north", 5, daily, true, 3, 0.1},    {"north", 6, daily, true, 1, -0.5},
               {"north", 8, daily, true, 1, -0.5},   {"north", 9, daily, true, 1, 0.4},
               {"north", 11, daily, true, 1, 0.4},   {"south", 1, daily, true, 3, 1.5},
               {"south", 10, daily, false, 0, 0},    {"east", 1, daily, false, 0, 0},
               {"north", 0, daily, false, 0, 0},     {"north", 13, daily, false, 0, 0},
               {"north", 1, diurnal, true, 3, -0.4}, {"north", 12, diurnal, true, 3, -0.4},
               {"north", 7, diurnal, true, 1, -0.6}, {"north", 4, diurnal, false, 0, 0},
               {"south", 1, diurnal, false, 0, 0}};
  // A mismatch in the verdict ends the test at that case; shape and beta are compared only when a
  // choice is expected.
  for (const auto& c : cases) {
    ShapeChoice choice;
    // Names the case in failure messages, for example "north month 12 daily".
    const std::string what = std::string(c.station) + " month " + std::to_string(c.month) +
                             (c.evaluation == diurnal ? " diurnal" : " daily");
    ASSERT_EQ(lines.ChoiceOf(c.station, c.month, c.evaluation, choice), c.chosen) << what;
    if (!c.chosen) continue;
    EXPECT_EQ(choice.shape, c.shape) << what;
    EXPECT_EQ(choice.beta, c.beta) << what;
  }
}

// The period "all" serves every month; a table whose only station is "" also serves named
// stations, while a table with named stations serves only those.
TEST(BestLines, TakesTheWholeRecordAndMonthsOfATableWithoutStations) {
  // A table of a series without stations holds the lines of every row,
  // whatever station it names; a table of named stations those of its own.
  const BestLines all = LinesOf({{"", "all", "cloud_shape", true, 3, 0.25}});
  const Evaluation daily = Evaluation::kDaily;
  ShapeChoice choice;
  // Months 1 to 12 all fall in the single period "all".
  for (int month = 1; month <= 12; ++month) {
    ASSERT_TRUE(all.ChoiceOf("", month, daily, choice));
    EXPECT_EQ(choice.beta, 0.25);
  }
  ASSERT_TRUE(all.ChoiceOf("north", 1, daily, choice));
  EXPECT_EQ(choice.shape, 3);
  // The table holds no diurnal_shape line, so the diurnal evaluation finds nothing.
  EXPECT_FALSE(all.ChoiceOf("", 1, Evaluation::kDiurnal, choice));
  EXPECT_FALSE(all.HasModel(Evaluation::kDiurnal));
  // Periods written as month numbers make the table one read by month.
  const BestLines by_month = LinesOf({{"a", "1", "cloud_shape", true, 1, 0.1},
                                      {"a", "7", "cloud_shape", true, 2, 0.7},
                                      {"a", "12", "cloud_shape", true, 3, 1.2}});
  EXPECT_EQ(by_month.by(), calibration::By::kMonth);
  ASSERT_TRUE(by_month.ChoiceOf("a", 7, daily, choice));
  EXPECT_EQ(choice.shape, 2);
  EXPECT_EQ(choice.beta, 0.7);
  ASSERT_TRUE(by_month.ChoiceOf("a", 12, daily, choice));
  EXPECT_EQ(choice.beta, 1.2);
  // Month 2 has no line of its own, and months are not borrowed from neighbours.
  EXPECT_FALSE(by_month.ChoiceOf("a", 2, daily, choice));
  // Station "" finds nothing in a table of named stations.
  EXPECT_FALSE(by_month.ChoiceOf("", 7, daily, choice));
}

// Each table is refused at its last line, and the reason must begin with the given words.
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
       "a second best cloud_shape line of station \"a\", period all"},
      {{{"a", "all", "diurnal_shape", true, 1, 0},
        {"a", "all", "cloud_shape", true, 2, 0},
        {"a", "all", "diurnal_shape", true, 3, 0}},
       "a second best diurnal_shape line of station \"a\", period all"},
  };
  // A fresh BestLines per case; the && stops adding after the first refusal, so `why` holds that
  // refusal's reason.
  for (const auto& c : cases) {
    BestLines lines;
    std::string why;
    bool added = true;
    for (const Line& l : c.table)
      added = added && lines.Add(l.station, l.period, l.model, l.best, l.shape, l.beta, why);
    EXPECT_FALSE(added) << c.why;
    // rfind at position 0 checks that the reason starts with the expected words, leaving the rest
    // of it free.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
  }
}

// The request quorvane-series makes of a row with latitude and longitude
// columns, cover in oktas and sunshine in hours, written out here.
model::RowRequest RequestOf(double latitude, double longitude, int day, int month, double oktas,
                            double hours, double beta, double shape) {
  // Value-initialised, so every field not set below keeps its zero or default value.
  model::RowRequest r{};
  r.site = records::SiteOfDegrees(latitude, longitude);
  r.day = day, r.month = month;
  r.beta = beta, r.shape = shape;
  // Oktas become a fraction of the sky: 6 oktas give 0.75.
  r.has_cover = true, r.cover = oktas / 8;
  r.has_sunshine = true, r.sunshine = hours;
  r.sunshine_unit = model::SunshineUnit::kHours;
  return r;
}

// The file's beta column holds 99 in every row, yet the expected requests carry the table's beta
// and shape, so the values must come from the table's choice for each row.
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
  // The January row takes DJF's line (shape 2, beta 0.8), the July rows JJA's line of their own
  // station.
  const model::RowRequest expected[] = {RequestOf(54, 9, 15, 1, 6, 1.5, 0.8, 2),
                                        RequestOf(54, 9, 15, 7, 3, 9, 0.3, 1),
                                        RequestOf(-33.5, 151, 15, 7, 4, 5, 1.5, 3)};
  // The quantities asked for, as a bit mask; `has` in each result reports which were produced.
  const unsigned wanted = model::kSunshineHours | model::kSunshinePercent | model::kNearestCover;
  std::vector<model::RowValues> got;
  std::vector<bool> chosen;
  // The callback runs once per data row in file order, with the request, its values and whether
  // the table chose a line for it.
  ASSERT_TRUE(calibration::ModelledRows(
      dir / "rows.csv", records::InputOptions{}, lines, Evaluation::kDaily, wanted,
      [&](const model::RowRequest&, const model::RowValues& values, bool c) {
        got.push_back(values);
        chosen.push_back(c);
      }));
  // Four rows reach the callback, the unchosen "west" row among them.
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    model::RowMemo memo;
    model::RowValues values;
    // Reference values from the model's entry on the request built here, each with a fresh memo.
    model::RowValuesOf(expected[i], wanted, memo, values);
    EXPECT_TRUE(chosen[static_cast<std::size_t>(i)]);
    EXPECT_EQ(got[static_cast<std::size_t>(i)].has, values.has) << i;
    // SameBits compares bit patterns, so results that are NaN on both sides still match.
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
  // The series has sunshine but no cover column, which the sunshine quantities need.
  test_support::WriteFile(dir / "rows.csv",
                          "date,latitude,longitude,sunshine_hours\n2014-01-15,54,9,2\n");
  const BestLines lines = LinesOf({{"", "all", "cloud_shape", true, 1, 0.5}});
  std::vector<support::Refusal> caught;
  {
    // Refusals are collected while the catcher lives; the block ends it before they are checked.
    support::RefusalsCaught catcher(caught);
    EXPECT_FALSE(calibration::ModelledRows(
        dir / "rows.csv", records::InputOptions{}, lines, Evaluation::kDaily, model::kSunshineHours,
        [](const model::RowRequest&, const model::RowValues&, bool) { ADD_FAILURE() << "a row"; }));
  }
  ASSERT_EQ(caught.size(), 1u);
  EXPECT_EQ(caught[0].rule, support::Rule::kNoCloudColumn);
  EXPECT_EQ(caught[0].line, 1);
  // The inverse quantities read the sunshine, which the series has.
  int rows = 0;
  // The same file is accepted when only a quantity that reads sunshine is asked for.
  EXPECT_TRUE(calibration::ModelledRows(
      dir / "rows.csv", records::InputOptions{}, lines, Evaluation::kDaily, model::kContinuousCover,
      [&](const model::RowRequest& request, const model::RowValues& values, bool chosen) {
        ++rows;
        EXPECT_TRUE(chosen);
        // The row has no station, and the table's single station "" line supplies its shape and
        // beta.
        EXPECT_EQ(request.shape, 1);
        EXPECT_EQ(request.beta, 0.5);
        EXPECT_NE(values.has & model::kContinuousCover, 0u);
      }));
  EXPECT_EQ(rows, 1);
}

TEST(ModelledRows, TakeTheDiurnalLinesForTheModelThroughTheDay) {
  test_support::TempDir dir;
  test_support::WriteFile(dir / "rows.csv",
                          "date,latitude,longitude,cloud_oktas,sunshine_hours\n"
                          "2014-01-15,54,9,6,1.5\n2014-07-15,54,9,3,9\n");
  // DJF has lines of both models; JJA only a cloud_shape line.
  const BestLines lines = LinesOf({{"", "DJF", "cloud_shape", true, 2, 0.8},
                                   {"", "DJF", "diurnal_shape", true, 3, -0.3},
                                   {"", "JJA", "cloud_shape", true, 1, 0.3}});
  // The January row must take the diurnal_shape line (shape 3, beta -0.3), not DJF's cloud_shape
  // line.
  model::RowRequest expected = RequestOf(54, 9, 15, 1, 6, 1.5, -0.3, 3);
  expected.evaluation = Evaluation::kDiurnal;
  const unsigned wanted = model::kSunshineHours | model::kShapeFactor;
  model::RowMemo memo;
  model::RowValues want;
  model::RowValuesOf(expected, wanted, memo, want);
  std::vector<bool> chosen;
  ASSERT_TRUE(calibration::ModelledRows(
      dir / "rows.csv", records::InputOptions{}, lines, Evaluation::kDiurnal, wanted,
      [&](const model::RowRequest& request, const model::RowValues& values, bool c) {
        chosen.push_back(c);
        // Comparisons are made only for the row that got a choice.
        if (!c) return;
        EXPECT_EQ(request.evaluation, Evaluation::kDiurnal);
        EXPECT_EQ(values.has, want.has);
        EXPECT_TRUE(test_support::SameBits(values.sunshine_hours, want.sunshine_hours));
        EXPECT_TRUE(test_support::SameBits(values.shape_factor, want.shape_factor));
      }));
  // July: the table has no diurnal line of JJA, though a cloud_shape one.
  EXPECT_EQ(chosen, (std::vector<bool>{true, false}));
}

// ---------------------------------------------------------------- the file

TEST(ReadBestLines, FindsTheColumnsByTheirNames) {
  // Columns in another order, others between them, a quoted station, the
  // baselines' empty shape and beta, an empty best.
  test_support::TempDir dir;
  // Columns are found by header name, in any order and among others; the quoted station keeps its
  // comma; the one_minus_n line has an empty best, shape and beta.
  test_support::WriteFile(dir / "fits.csv",
                          "best,rmse_percent,beta,model,period,station,shape\n"
                          "no,3,0.1,cloud_shape,DJF,\"De Bilt, NL\",1\n"
                          "yes,2,0.625,cloud_shape,DJF,\"De Bilt, NL\",2\n"
                          "yes,2.5,-0.25,diurnal_shape,DJF,\"De Bilt, NL\",3\n"
                          ",4,,one_minus_n,DJF,\"De Bilt, NL\",\n"
                          "yes,1,1.5,cloud_shape,MAM,other,3\n");
  BestLines lines;
  ASSERT_TRUE(calibration::ReadBestLines(dir / "fits.csv", lines));
  EXPECT_EQ(lines.by(), calibration::By::kSeason);
  ShapeChoice choice;
  // Month 1 falls in DJF, where the line marked yes (shape 2, beta 0.625) wins over the one marked
  // no.
  ASSERT_TRUE(lines.ChoiceOf("De Bilt, NL", 1, Evaluation::kDaily, choice));
  EXPECT_EQ(choice.shape, 2);
  EXPECT_EQ(choice.beta, 0.625);
  ASSERT_TRUE(lines.ChoiceOf("De Bilt, NL", 2, Evaluation::kDiurnal, choice));
  EXPECT_EQ(choice.shape, 3);
  EXPECT_EQ(choice.beta, -0.25);
  ASSERT_TRUE(lines.ChoiceOf("other", 4, Evaluation::kDaily, choice));
  EXPECT_EQ(choice.beta, 1.5);
  // MAM has a line only for "other", so this station gets nothing in month 4.
  EXPECT_FALSE(lines.ChoiceOf("De Bilt, NL", 4, Evaluation::kDaily, choice));
  // Without a station column every line is of the station "".
  test_support::WriteFile(dir / "plain.csv",
                          "period,model,shape,beta,best\nall,cloud_shape,1,2,yes\n");
  BestLines plain;
  ASSERT_TRUE(calibration::ReadBestLines(dir / "plain.csv", plain));
  // The file without a station column gives its lines the station "", which serve any station.
  ASSERT_TRUE(plain.ChoiceOf("any", 5, Evaluation::kDaily, choice));
  EXPECT_EQ(choice.beta, 2);
}

// Each text must yield exactly one refusal, with its rule, file, line, column, value and the start
// of its reason.
TEST(ReadBestLines, RefusesNamingTheLineColumnAndValue) {
  const std::string header = "station,period,model,shape,beta,best\n";
  const struct {
    std::string text;
    support::Rule rule;
    long line;
    long column;  // 0 for none
    const char* value;
    const char* words;  // the start of the reason
  } cases[] = {
      {"", support::Rule::kNoHeader, 0, 0, "", "no header line"},
      {"station,model,shape,beta,best\n", support::Rule::kNoColumn, 1, 0, "",
       "no column \"period\""},
      {"period,model,shape,beta,best,best\n", support::Rule::kColumnTwice, 1, 6, "",
       "a second column \"best\""},
      {header + "a,all,cloud_shape,1,0.5,yes\na,all,cloud_shape,2,0.5,maybe\n",
       support::Rule::kLayout, 3, 6, "maybe", "\"maybe\" is none of"},
      {header + "a,all,cloud_shape,4,0.5,yes\n", support::Rule::kNoCloudShape, 2, 4, "4",
       "\"4\" is no cloud shape"},
      {header + "a,all,diurnal_shape,1,inf,yes\n", support::Rule::kNoNumber, 2, 5, "inf",
       "\"inf\" is no number"},
      {header + "a,all,cloud_shape,1,,yes\n", support::Rule::kNoNumber, 2, 5, "",
       "\"\" is no number"},
      {header + "a,all,cloud_shape\n", support::Rule::kLayout, 2, 4, "",
       "the line ends after 3 fields"},
      {header + "a,spring,cloud_shape,1,0.5,yes\n", support::Rule::kLayout, 2, 2, "spring",
       "\"spring\" is no period"},
      {header + "a,1,cloud_shape,1,0.5,yes\na,all,cloud_shape,1,0.5,no\n", support::Rule::kLayout,
       3, 2, "all", "period \"all\" beside periods \"1\""},
      {header + "a,1,cloud_shape,1,0.5,yes\n\na,1,cloud_shape,2,0.5,yes\n",
       support::Rule::kDuplicate, 4, 2, "1", "a second best cloud_shape line"},
      {header + "\"a,1,cloud_shape,1,0.5,yes\n", support::Rule::kNotCsv, 2, 1, "", ""},
  };
  test_support::TempDir dir;
  // The same file name is rewritten for each case.
  for (const auto& c : cases) {
    test_support::WriteFile(dir / "fits.csv", c.text);
    std::vector<support::Refusal> caught;
    {
      support::RefusalsCaught catcher(caught);
      BestLines lines;
      EXPECT_FALSE(calibration::ReadBestLines(dir / "fits.csv", lines)) << c.text;
    }
    ASSERT_EQ(caught.size(), 1u) << c.text;
    const support::Refusal& r = caught[0];
    EXPECT_EQ(r.rule, c.rule) << c.text;
    EXPECT_EQ(r.file, dir / "fits.csv");
    EXPECT_EQ(r.line, c.line) << c.text;
    EXPECT_EQ(r.column, c.column) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
    // Only the start of the reason is fixed; the last case's empty words accept any reason.
    EXPECT_EQ(r.reason.rfind(c.words, 0), 0u) << r.reason;
  }
}

// The check passes only when the table holds a best line of the model the evaluation uses;
// otherwise one kNoBestLine refusal names the file.
TEST(CheckModelFitted, RefusesATableWithoutTheModelAskedFor) {
  const struct {
    std::vector<Line> table;
    Evaluation evaluation;
    const char* reason;  // "" when the table holds the model
  } cases[] = {
      {{{"", "all", "cloud_shape", true, 1, 0.5}}, Evaluation::kDaily, ""},
      {{{"", "all", "cloud_shape", true, 1, 0.5}},
       Evaluation::kDiurnal,
       "holds no best diurnal_shape line (the model through the day): fit that model "
       "(quorvane-fit), or take its best cloud_shape lines without --diurnal"},
      {{{"", "all", "diurnal_shape", true, 1, -0.5}, {"", "all", "cloud_shape", false, 1, 0.5}},
       Evaluation::kDaily,
       "holds no best cloud_shape line (the daily model): fit that model (quorvane-fit), or take "
       "its best diurnal_shape lines with --diurnal"},
      {{{"", "all", "one_minus_n", false, 0, 0}},
       Evaluation::kDaily,
       "holds no best cloud_shape line (the daily model): fit that model (quorvane-fit)"},
  };
  for (const auto& c : cases) {
    const BestLines lines = LinesOf(c.table);
    std::vector<support::Refusal> caught;
    bool fitted;
    {
      support::RefusalsCaught catcher(caught);
      // The option name is placed in the message: when the table holds the other model's best
      // lines, the reason suggests taking them with or without that option.
      fitted = calibration::CheckModelFitted(lines, c.evaluation, "fits.csv", "--diurnal");
    }
    // An empty expected reason marks the case that must pass.
    EXPECT_EQ(fitted, *c.reason == '\0') << c.reason;
    if (fitted) continue;
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0].rule, support::Rule::kNoBestLine);
    EXPECT_EQ(caught[0].file, "fits.csv");
    EXPECT_EQ(caught[0].reason, c.reason);
  }
}

}  // namespace
