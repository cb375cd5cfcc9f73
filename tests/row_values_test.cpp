// The one entry for a row's values (model/row_values.hpp): each value
// against what the programs compute for an "input.txt" of the row (the
// solar day, EvaluateCell, sd2cover's fine column and nearest-cover rule,
// and cover2sd and sd2cover run on it), the notes of every rule that leaves
// a value out, and the memo: rows that interleave sites, dates, betas and
// shapes through one memo give the very doubles each gets from a fresh one.
// The evaluation through the day against model::diurnal called directly.
#include "model/row_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/diurnal.hpp"
#include "model/inversion.hpp"
#include "model/model.hpp"
#include "support.hpp"
#include "support/number_text.hpp"
#include "unit_support.hpp"

namespace {

using test_support::SameBits;

constexpr unsigned kEverything =
    model::kDayQuantities | model::kForwardQuantities | model::kInverseQuantities;

std::string Fixed(double value, int precision) {
  char text[support::kFixedTextSize];
  return std::string(text, support::FixedText(text, value, precision));
}

model::RowRequest Request(const model::Site& site, double day, double month, double beta,
                          double shape) {
  model::RowRequest r;
  r.site = site;
  r.day = day, r.month = month, r.beta = beta, r.shape = shape;
  return r;
}

model::RowValues ValuesOf(const model::RowRequest& r, unsigned wanted = kEverything) {
  model::RowMemo memo;
  model::RowValues v;
  model::RowValuesOf(r, wanted, memo, v);
  return v;
}

// The 19 numbers of "input.txt" for a row: its site, date, beta and shape,
// the cover as the one N of cover2sd's grid and the relative sunshine as
// the one SD of sd2cover's.
std::vector<double> InputOf(const model::RowRequest& r, double cover, double SD) {
  const model::Site& s = r.site;
  return {s.lat_deg, s.lat_min, s.lat_sec, s.lon_deg, s.lon_min, s.lon_sec, r.day,
          r.month,   r.beta,    r.beta,    1,         cover,     cover,     1,
          SD,        SD,        1,         2014,      r.shape};
}

model::Parameters ParametersOf(const std::vector<double>& values) {
  model::Parameters input{};
  double* fields = &input.lat_deg;  // 19 doubles in file order
  for (int i = 0; i < model::kParameterCount; ++i) fields[i] = values[static_cast<std::size_t>(i)];
  return input;
}

struct Row {
  const char* what;
  model::RowRequest request;  // sunshine in hours
};

// Sites north and south, the equator, a polar day; every shape; betas that
// make factors above and below 1 and below 0; sunshine from none to all of
// the day.
std::vector<Row> Rows() {
  const model::Site ljubljana{46, 3, 0, 14, 30, 0}, south{-33, -52, 0, 151, 12, 0},
      equator{0, 0, 0, -78, -31, 0}, svalbard{78, 13, 0, 15, 38, 0};
  std::vector<Row> rows = {
      {"Ljubljana, June, cuboidal", Request(ljubljana, 21, 6, 0.5, 1)},
      {"Ljubljana, January, cylindrical", Request(ljubljana, 15, 1, 1.3, 2)},
      {"south, 29 February, semi-ellipsoidal", Request(south, 29, 2, 0.7, 3)},
      {"equator, equinox, beta 0", Request(equator, 21, 3, 0, 1)},
      {"polar day, cylindrical", Request(svalbard, 21, 6, 0.4, 2)},
      {"large beta, negative factor", Request(ljubljana, 10, 4, 9.5, 1)},
  };
  const double covers[] = {0.375, 0, 1, 0.5, 0.25, 0.875};
  const double hours[] = {7.3, 0, 4.25, 12.1, 23.9, 3};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    model::RowRequest& r = rows[i].request;
    r.has_cover = true, r.cover = covers[i];
    r.has_sunshine = true, r.sunshine = hours[i];
  }
  return rows;
}

TEST(RowValues, EveryValueIsWhatTheProgramsComputeForTheRow) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    const model::RowRequest& r = row.request;
    const model::RowValues v = ValuesOf(r);
    ASSERT_EQ(v.has, kEverything);
    // The solar day and the cell, as the programs compute them.
    const model::Parameters input = ParametersOf(InputOf(r, r.cover, 0));
    model::SolarDay solar{};
    model::ComputeSolarDay(input, solar);
    model::CellValues cell{};
    model::EvaluateCell(solar, model::ShapeTermsOf(solar), r.shape, r.cover, r.beta, cell);
    EXPECT_TRUE(SameBits(v.day_of_year, solar.J));
    EXPECT_TRUE(SameBits(v.sunrise, solar.T_sr));
    EXPECT_TRUE(SameBits(v.sunset, solar.T_ss));
    EXPECT_TRUE(SameBits(v.day_length, solar.DAY1));
    EXPECT_TRUE(SameBits(v.shape_factor, cell.E));
    EXPECT_TRUE(SameBits(v.sunshine_percent, cell.X_per));
    EXPECT_TRUE(SameBits(v.sunshine_hours, cell.X2));
    // The observed sunshine in percent of that day, and sd2cover's cover
    // for it: the fine column computed whole and its nearest line.
    const double p = v.relative_sunshine;
    EXPECT_NEAR(p, 100 * r.sunshine / solar.DAY1, 1e-12 * (1 + p));
    std::vector<double> M(2 * model::inversion::kFineRows);
    model::CellValues fine_cell{};
    model::inversion::FineColumn(solar, model::ShapeTermsOf(solar), r.shape, r.beta, fine_cell,
                                 M.data());
    const int line = model::inversion::NearestRow(M.data(), 2, 1, p);
    EXPECT_TRUE(SameBits(v.nearest_cover, M[2 * static_cast<std::size_t>(line)]));
    EXPECT_EQ(std::string(v.nearest_cover_text, v.nearest_cover_size),
              Fixed(M[2 * static_cast<std::size_t>(line)], 2));
    // The continuous cover inverts the forward cell: 100 (1 - N)^E = p.
    EXPECT_NEAR(100 * std::pow(1 - v.continuous_cover, cell.E), p, 1e-9 * (1 + p));
    // cover2sd and sd2cover on the row's "input.txt" print the same
    // ("0.38     41.2 \t": the row's label and its one cell share a piece).
    const std::string text = test_support::InputText({}, InputOf(r, r.cover, p));
    const auto forward = test_support::RunQuietly(
        COVER2SD, text, {"Quorvane_output_percentage.txt", "Quorvane_output_absolute.txt"});
    const auto percent = test_support::TableLines(forward[0]);
    const auto hours = test_support::TableLines(forward[1]);
    ASSERT_GE(percent.size(), 3u);
    ASSERT_GE(hours.size(), 3u);
    EXPECT_EQ(test_support::Cells(percent[2]),
              std::vector<std::string>{Fixed(r.cover, 2) + "     " + Fixed(v.sunshine_percent, 1)});
    EXPECT_EQ(test_support::Cells(hours[2]),
              std::vector<std::string>{Fixed(r.cover, 2) + "     " + Fixed(v.sunshine_hours, 1)});
    EXPECT_NE(forward[0].find("Sunrise: " + Fixed(v.sunrise, 2) + " h\n"), std::string::npos);
    EXPECT_NE(forward[0].find("Daytime: " + Fixed(v.day_length, 2) + " h\n"), std::string::npos);
    const auto inverse = test_support::RunQuietly(SD2COVER, text, {"Quorvane_output.txt"});
    const auto lines = test_support::TableLines(inverse[0]);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(test_support::Cells(lines[2]),
              (std::vector<std::string>{Fixed(p, 2),
                                        std::string(v.nearest_cover_text, v.nearest_cover_size)}));
  }
}

TEST(RowValues, SunshineInEveryUnitIsItsPercentOfTheDay) {
  model::RowRequest r = Rows()[0].request;
  const double DAY1 = ValuesOf(r).day_length;
  r.sunshine = 3, r.sunshine_unit = model::SunshineUnit::kHours;
  const model::RowValues hours = ValuesOf(r);
  r.sunshine = 180, r.sunshine_unit = model::SunshineUnit::kMinutes;
  const model::RowValues minutes = ValuesOf(r);
  r.sunshine = hours.relative_sunshine, r.sunshine_unit = model::SunshineUnit::kPercentOfDay;
  const model::RowValues percent = ValuesOf(r);
  // 180 / 60 is 3 exactly, and a percentage is taken as it stands.
  EXPECT_TRUE(SameBits(hours.relative_sunshine, minutes.relative_sunshine));
  EXPECT_TRUE(SameBits(percent.relative_sunshine, hours.relative_sunshine));
  EXPECT_NEAR(hours.relative_sunshine, 300 / DAY1, 1e-12);
  for (const model::RowValues* v : {&minutes, &percent}) {
    EXPECT_EQ(std::string(v->nearest_cover_text, v->nearest_cover_size),
              std::string(hours.nearest_cover_text, hours.nearest_cover_size));
    EXPECT_TRUE(SameBits(v->continuous_cover, hours.continuous_cover));
  }
  // No sunshine written as -0 is +0 percent, not a negative sunshine.
  r.sunshine = -0.0, r.sunshine_unit = model::SunshineUnit::kHours;
  const model::RowValues zero = ValuesOf(r);
  EXPECT_EQ(zero.notes, 0u);
  EXPECT_TRUE(SameBits(zero.relative_sunshine, 0.0));
}

// Which values a row has and which notes it takes, rule by rule.
TEST(RowValues, EachRuleLeavesItsValuesOutWithItsNote) {
  const model::Site ljubljana{46, 3, 0, 14, 30, 0}, svalbard{78, 13, 0, 15, 38, 0};
  const auto observed = [](model::RowRequest r, bool has_cover, double cover, bool has_sunshine,
                           double sunshine) {
    r.has_cover = has_cover, r.cover = cover;
    r.has_sunshine = has_sunshine, r.sunshine = sunshine;
    return r;
  };
  const model::RowRequest day = Request(ljubljana, 21, 6, 0.5, 1);
  const model::RowRequest night = Request(svalbard, 21, 12, 0.5, 1);
  const unsigned kDay = model::kDayQuantities;
  const unsigned kForward = model::kForwardQuantities, kInverse = model::kInverseQuantities;
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    model::RowRequest request;
    unsigned wanted, has, notes;
  } cases[] = {
      {"everything given", observed(day, true, 0.5, true, 6), kEverything, kEverything, 0},
      {"no cover", observed(day, false, 0, true, 6), kEverything, kDay | kInverse,
       model::kCloudMissing},
      {"cover above 1", observed(day, true, 1.1, true, 6), kEverything, kDay | kInverse,
       model::kCoverOutside},
      {"cover below 0", observed(day, true, -0.125, true, 6), kEverything, kDay | kInverse,
       model::kCoverOutside},
      {"cover NaN", observed(day, true, kNaN, true, 6), kEverything, kDay | kInverse,
       model::kCoverOutside},
      {"no sunshine", observed(day, true, 0.5, false, 0), kEverything, kDay | kForward,
       model::kSunshineMissing},
      {"negative sunshine", observed(day, true, 0.5, true, -0.1), kEverything, kDay | kForward,
       model::kNegativeSunshine},
      {"sunshine above the day", observed(day, true, 0.5, true, 20), kEverything, kEverything,
       model::kAboveDayLength},
      {"polar night", observed(night, true, 0.5, true, 0), kEverything,
       kDay | model::kSunshineHours, model::kPolarNight},
      {"polar night, nothing observed", observed(night, false, 0, false, 0), kEverything, kDay,
       model::kPolarNight | model::kCloudMissing | model::kSunshineMissing},
      {"a shape of no code: E 0", observed(Request(ljubljana, 21, 6, 0.5, 4), true, 0.5, true, 6),
       kEverything, kEverything & ~model::kContinuousCover, model::kShapeFactorZero},
      {"observations not wanted are not read", observed(day, false, 0, true, -1), kDay, kDay, 0},
      {"only what is wanted", observed(day, true, 0.5, true, 6),
       model::kSunset | model::kNearestCover, model::kSunset | model::kNearestCover, 0},
      {"the continuous cover alone", observed(day, true, 0.5, true, 6), model::kContinuousCover,
       model::kContinuousCover, 0},
  };
  for (const Case& c : cases) {
    const model::RowValues v = ValuesOf(c.request, c.wanted);
    EXPECT_EQ(v.has, c.has) << c.what;
    EXPECT_EQ(v.notes, c.notes) << c.what;
  }
  // Above the day length the nearest cover is the fine table's first line,
  // and a polar night's hours are the model's 0.
  const model::RowValues above = ValuesOf(observed(day, true, 0.5, true, 20));
  EXPECT_EQ(std::string(above.nearest_cover_text, above.nearest_cover_size), "0.00");
  EXPECT_GT(above.relative_sunshine, 100);
  EXPECT_EQ(ValuesOf(observed(night, true, 0.5, true, 0)).sunshine_hours, 0);
}

// Every field a row gives, for comparing bit by bit.
std::vector<double> Fields(const model::RowValues& v) {
  return {static_cast<double>(v.has),
          static_cast<double>(v.notes),
          v.has & model::kDayOfYear ? v.day_of_year : 0,
          v.has & model::kSunrise ? v.sunrise : 0,
          v.has & model::kSunset ? v.sunset : 0,
          v.has & model::kDayLength ? v.day_length : 0,
          v.has & model::kShapeFactor ? v.shape_factor : 0,
          v.has & model::kSunshinePercent ? v.sunshine_percent : 0,
          v.has & model::kSunshineHours ? v.sunshine_hours : 0,
          v.has & model::kRelativeSunshine ? v.relative_sunshine : 0,
          v.has & model::kNearestCover ? v.nearest_cover : 0,
          v.has & model::kNearestCover ? static_cast<double>(v.nearest_cover_size) : 0,
          v.has & model::kContinuousCover ? v.continuous_cover : 0};
}

void ExpectSameFields(const model::RowValues& a, const model::RowValues& b, std::size_t i) {
  const std::vector<double> fa = Fields(a), fb = Fields(b);
  for (std::size_t k = 0; k < fa.size(); ++k)
    EXPECT_TRUE(SameBits(fa[k], fb[k])) << "row " << i << " field " << k;
  if (a.has & model::kNearestCover) {
    EXPECT_EQ(std::string(a.nearest_cover_text, a.nearest_cover_size),
              std::string(b.nearest_cover_text, b.nearest_cover_size))
        << "row " << i;
  }
}

// Rows in a random order over a few days (sites, some sharing a latitude,
// dates, betas, shapes) and many observed values, so that the days and the
// values each memo slot holds change from row to row, asking for varying
// quantities.
std::vector<std::pair<model::RowRequest, unsigned>> MixedRows(std::size_t count, unsigned seed,
                                                              bool both_evaluations = false) {
  const model::Site sites[] = {{46, 3, 0, 14, 30, 0},
                               {46, 3, 0, -120, 0, 0},
                               {-46, -3, 0, 14, 30, 0},
                               {78, 13, 0, 15, 38, 0}};
  const double dates[][2] = {{21, 6}, {29, 2}, {21, 12}};
  const unsigned wanted[] = {kEverything,
                             model::kNearestCover,
                             model::kContinuousCover,
                             model::kSunshinePercent | model::kShapeFactor,
                             model::kInverseQuantities,
                             model::kDayOfYear};
  std::mt19937 random(seed);
  std::vector<std::pair<model::RowRequest, unsigned>> rows;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& date = dates[random() % 3];
    model::RowRequest r = Request(sites[random() % 4], date[0], date[1],
                                  random() % 2 == 0 ? 0.5 : 2, 1 + random() % 3);
    r.has_cover = random() % 20 != 0, r.cover = (random() % 101) / 100.0;
    r.has_sunshine = random() % 20 != 0, r.sunshine = (random() % 160) / 10.0 - 0.5;
    if (both_evaluations && random() % 2 == 0) r.evaluation = model::Evaluation::kDiurnal;
    rows.push_back({r, wanted[random() % 6]});
  }
  return rows;
}

TEST(RowValues, OneMemoForInterleavedRowsGivesTheDoublesOfAFreshOne) {
  const auto rows = MixedRows(3000, 2026);
  model::RowMemo memo;
  model::RowValues kept;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    model::RowValuesOf(rows[i].first, rows[i].second, memo, kept);
    ExpectSameFields(kept, ValuesOf(rows[i].first, rows[i].second), i);
  }
}

// The same with both evaluations through one memo: a day of each is kept
// apart (the evaluation is part of its key).
TEST(RowValues, OneMemoForBothEvaluationsGivesTheDoublesOfAFreshOne) {
  const auto rows = MixedRows(1500, 2027, true);
  model::RowMemo memo;
  model::RowValues kept;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    model::RowValuesOf(rows[i].first, rows[i].second, memo, kept);
    ExpectSameFields(kept, ValuesOf(rows[i].first, rows[i].second), i);
  }
}

TEST(RowValues, SitesOfOneLatitudeShareTheirDay) {
  for (model::Evaluation evaluation : {model::Evaluation::kDaily, model::Evaluation::kDiurnal}) {
    model::RowMemo memo;
    model::RowRequest east = Rows()[0].request;
    east.evaluation = evaluation;
    model::RowRequest west = east;
    west.site.lon_deg = -120, west.site.lon_min = 17;
    model::RowValues a, b;
    model::RowValuesOf(east, kEverything, memo, a);
    model::RowValuesOf(west, kEverything, memo, b);
    EXPECT_EQ(a.day_slot, b.day_slot);
    ExpectSameFields(a, b, 0);
    // Computed apart, the longitude changes nothing either.
    ExpectSameFields(ValuesOf(west), a, 1);
  }
}

TEST(RowValues, AMemoThatDropsItsDaysGivesTheSameDoubles) {
  // More days than the memo keeps: each row a day of its own, then the
  // first rows again after the memo has dropped them.
  model::RowMemo memo;
  const std::uint64_t first = memo.generation();
  std::vector<model::RowValues> values;
  const std::size_t days = model::RowMemo::kMaxDays + 10;
  for (std::size_t i = 0; i < days; ++i) {
    const model::RowRequest r =
        Request({-60 + 0.01 * static_cast<double>(i), 0, 0, 0, 0, 0}, 15, 1 + i % 12, 0.5, 2);
    model::RowValues v;
    model::RowValuesOf(r, model::kDayQuantities, memo, v);
    EXPECT_LT(v.day_slot, model::RowMemo::kMaxDays);
    values.push_back(v);
  }
  EXPECT_NE(memo.generation(), first);
  for (std::size_t i = 0; i < 20; ++i) {
    const model::RowRequest r =
        Request({-60 + 0.01 * static_cast<double>(i), 0, 0, 0, 0, 0}, 15, 1 + i % 12, 0.5, 2);
    model::RowValues v;
    model::RowValuesOf(r, model::kDayQuantities, memo, v);
    ExpectSameFields(v, values[i], i);
  }
}

TEST(RowValues, AMemoThatDropsItsDiurnalDaysGivesTheSameDoubles) {
  // More days through the day than the memo keeps rules for (fewer than it
  // keeps days): the memo drops them all, and the first give the same
  // doubles again.
  model::RowMemo memo;
  const std::uint64_t first = memo.generation();
  const auto request = [](std::size_t i) {
    model::RowRequest r =
        Request({-60 + 0.05 * static_cast<double>(i), 0, 0, 0, 0, 0}, 15, 1 + i % 12, 0.5, 2);
    r.evaluation = model::Evaluation::kDiurnal;
    r.has_cover = true, r.cover = 0.375;
    return r;
  };
  const unsigned wanted = model::kDayQuantities | model::kForwardQuantities;
  std::vector<model::RowValues> values;
  for (std::size_t i = 0; i < model::RowMemo::kMaxDiurnalDays + 10; ++i) {
    model::RowValues v;
    model::RowValuesOf(request(i), wanted, memo, v);
    EXPECT_LT(v.day_slot, model::RowMemo::kMaxDiurnalDays);
    values.push_back(v);
  }
  EXPECT_NE(memo.generation(), first);
  for (std::size_t i = 0; i < 20; ++i) {
    model::RowValues v;
    model::RowValuesOf(request(i), wanted, memo, v);
    ExpectSameFields(v, values[i], i);
  }
}

// ---------------------------------------------------------------- through the day

model::RowRequest Diurnal(model::RowRequest r) {
  r.evaluation = model::Evaluation::kDiurnal;
  return r;
}

// Each value of a row through the day against model::diurnal on the row's
// solar day: the same doubles, and the continuous cover giving back the
// observed percentage.
TEST(RowValues, ThroughTheDayEveryValueIsModelDiurnals) {
  std::vector<Row> rows = Rows();
  rows.pop_back();  // the large beta: refused through the day (below)
  const model::Site zenith{23, 26, 24, 0, 0, 0}, ljubljana{46, 3, 0, 14, 30, 0};
  model::diurnal::Day june;
  model::diurnal::DayOf(model::SolarDayOf(ljubljana, 21, 6), 2, june);
  rows.push_back({"the sun near the zenith, semi-ellipsoidal", Request(zenith, 21, 6, 2.5, 3)});
  rows.push_back({"negative beta, cuboidal", Request(zenith, 15, 10, -1.5, 1)});
  rows.push_back({"the largest beta the day takes (E 0 at noon), cylindrical",
                  Request(ljubljana, 21, 6, model::diurnal::AdmissibleBetas(june).highest, 2)});
  for (std::size_t i = rows.size() - 3; i < rows.size(); ++i) {
    model::RowRequest& r = rows[i].request;
    r.has_cover = true, r.cover = 0.6875;
    r.has_sunshine = true, r.sunshine = 5.5;
  }
  for (Row& row : rows) {
    SCOPED_TRACE(row.what);
    const model::RowRequest r = Diurnal(row.request);
    const model::SolarDay solar = model::SolarDayOf(r.site, r.day, r.month);
    model::diurnal::Day day;
    model::diurnal::DayOf(solar, r.shape, day);
    const model::RowValues v = ValuesOf(r);
    EXPECT_EQ(v.has, kEverything);
    EXPECT_EQ(v.notes & ~model::kAboveDayLength, 0u);
    // The day's values are the daily evaluation's.
    const model::RowValues daily = ValuesOf(row.request);
    for (double model::RowValues::*field :
         {&model::RowValues::day_of_year, &model::RowValues::sunrise, &model::RowValues::sunset,
          &model::RowValues::day_length})
      EXPECT_TRUE(SameBits(v.*field, daily.*field));
    const model::diurnal::Sunshine cell = model::diurnal::SunshineOf(day, r.beta, r.cover);
    ASSERT_EQ(cell.refusal, model::diurnal::Refusal::kNone);
    EXPECT_TRUE(SameBits(v.shape_factor, model::diurnal::NoonFactor(day, r.beta)));
    EXPECT_TRUE(SameBits(v.sunshine_percent, cell.X_per));
    EXPECT_TRUE(SameBits(v.sunshine_hours, cell.X2));
    const double p = v.relative_sunshine;
    EXPECT_NEAR(p, 100 * r.sunshine / solar.DAY1, 1e-12 * (1 + p));
    const model::diurnal::Cover cover = model::diurnal::CoverOf(day, r.beta, p);
    ASSERT_EQ(cover.refusal, model::diurnal::Refusal::kNone);
    EXPECT_TRUE(SameBits(v.continuous_cover, cover.cover));
    // The cover's sunshine is the observed one to 1e-8 points (a cover
    // below 0 has none: p is above the day).
    if (p <= 100) {
      const double back = model::diurnal::SunshineOf(day, r.beta, v.continuous_cover).X_per;
      EXPECT_NEAR(back, p, 1e-8);
    }
    // The nearest cover: the fine table's rule on the diurnal percentages.
    model::FineColumn fine;
    ASSERT_EQ(model::diurnal::FillFineColumn(day, r.beta, fine), model::diurnal::Refusal::kNone);
    const int line = model::NearestCover(fine, p);
    EXPECT_TRUE(SameBits(v.nearest_cover, fine.M[2 * line]));
    EXPECT_EQ(std::string(v.nearest_cover_text, v.nearest_cover_size), Fixed(fine.M[2 * line], 2));
    // Within the fine table's 0.1 points the nearest cover is the
    // continuous one to its step (the percentages fall with the cover).
    if (p > 0.5 && p < 99.5) {
      EXPECT_NEAR(v.nearest_cover, v.continuous_cover, 0.011);
    }
  }
}

// Where the evaluation through the day has no value, and its notes.
TEST(RowValues, ThroughTheDayNoValueAUserCannotUse) {
  const model::Site ljubljana{46, 3, 0, 14, 30, 0}, svalbard{78, 13, 0, 15, 38, 0},
      pole{90, 0, 0, 0, 0, 0};
  const auto observed = [](model::RowRequest r, double cover, double sunshine) {
    r.evaluation = model::Evaluation::kDiurnal;
    r.has_cover = true, r.cover = cover;
    r.has_sunshine = true, r.sunshine = sunshine;
    return r;
  };
  // 90 N on day 80: a polar day by the polar rule with the sun just below
  // the horizon at every hour, so that a large negative beta makes E < 0.
  model::diurnal::Day pole_day;
  model::diurnal::DayOf(model::SolarDayOf(pole, 80, 1), 1, pole_day);
  const double below = model::diurnal::AdmissibleBetas(pole_day).lowest;
  ASSERT_TRUE(std::isfinite(below));
  const unsigned kDay = model::kDayQuantities;
  const unsigned kRefused = kDay | model::kRelativeSunshine;
  struct Case {
    const char* what;
    model::RowRequest request;
    unsigned has, notes;
  } cases[] = {
      {"E below 0 at noon", observed(Request(ljubljana, 10, 4, 9.5, 1), 0.5, 6), kRefused,
       model::kFactorBelowZero},
      {"E below 0 at noon, cover 1", observed(Request(ljubljana, 21, 6, 4, 2), 1, 6), kRefused,
       model::kFactorBelowZero},
      {"E below 0 with the sun below the horizon",
       observed(Request(pole, 80, 1, below * 2, 1), 0.5, 6), kRefused, model::kFactorBelowZero},
      {"polar night: the hours 0 whatever beta", observed(Request(svalbard, 21, 12, 50, 1), 0.5, 0),
       kDay | model::kSunshineHours, model::kPolarNight},
      {"a shape of no code", observed(Request(ljubljana, 21, 6, 0.5, 4), 0.5, 6),
       kRefused & ~model::kShapeFactor, model::kOutsideDiurnal},
      {"an infinite beta",
       observed(Request(ljubljana, 21, 6, std::numeric_limits<double>::infinity(), 3), 0.5, 6),
       kRefused & ~model::kShapeFactor, model::kOutsideDiurnal},
      {"a latitude beyond the pole", observed(Request({95, 0, 0, 0, 0, 0}, 21, 6, 0.5, 3), 0.5, 6),
       kRefused & ~model::kShapeFactor, model::kOutsideDiurnal},
      // At the pole z barely changes through the day: at the largest beta
      // E is 0 at a third of the nodes, whose share no cover reduces.
      {"E 0 at some hours: no cover gives less", observed(Request(pole, 21, 6, 0, 1), 0.5, 0.01),
       kEverything & ~model::kContinuousCover, model::kShapeFactorZero},
  };
  model::diurnal::Day pole_summer;
  model::diurnal::DayOf(model::SolarDayOf(pole, 21, 6), 1, pole_summer);
  cases[7].request.beta = model::diurnal::AdmissibleBetas(pole_summer).highest;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const model::RowValues v = ValuesOf(c.request);
    EXPECT_EQ(v.has, c.has);
    EXPECT_EQ(v.notes, c.notes);
    // A value given is no percentage above 100 and no infinity.
    if (v.has & model::kSunshinePercent) {
      EXPECT_LE(v.sunshine_percent, 100);
    }
    for (double x : Fields(v)) EXPECT_FALSE(std::isinf(x));
  }
  // The daily evaluation gives what the programs give: above 100 percent,
  // infinite at cover 1, for a beta of the opposite sign (E at the hour
  // angle C2, near midnight, where tan z < 0).
  model::RowRequest daily = cases[1].request;
  daily.evaluation = model::Evaluation::kDaily, daily.beta = -daily.beta;
  EXPECT_TRUE(std::isinf(ValuesOf(daily).sunshine_percent));
  daily.cover = 0.5;
  EXPECT_GT(ValuesOf(daily).sunshine_percent, 100);
  // The shape factor of a refused beta is given: E at noon, below 0.
  EXPECT_LT(ValuesOf(cases[0].request).shape_factor, 0);
  // The notes come with the values that read the day, and only then.
  EXPECT_EQ(ValuesOf(cases[0].request, model::kSunrise).notes, 0u);
  EXPECT_EQ(ValuesOf(cases[0].request, model::kShapeFactor).notes, model::kFactorBelowZero);
}

}  // namespace
