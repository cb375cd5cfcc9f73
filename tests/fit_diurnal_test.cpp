// quorvane-fit's model through the day (calibration::FitDiurnalShape)
// against what is computed here from the model's cells alone: each row's
// percentage model::diurnal::SunshineOf of its own day, the admissible
// betas found by bisection on SunshineOf's refusal, the sum of squares in
// row order scanned over 2,001 betas of the admissible range and refined
// by golden sections, and each year predicted by the minimiser of the other
// years' sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "calibration/fit_rows.hpp"
#include "calibration/fitting.hpp"
#include "calibration/period.hpp"
#include "fit_reference.hpp"
#include "model/diurnal.hpp"
#include "model/per_row.hpp"
#include "support/cancel.hpp"

namespace {

namespace diurnal = model::diurnal;

using Observed = reference::DiurnalRow;

// A record of one site and shape: its rows (in date order), and the
// computations of reference::Diurnal on them; Build() groups its rows as
// the command does (the record must then stay where it is: its data refer
// to its rows).
struct Record {
  model::Site site;
  int shape = 1;
  std::vector<Observed> rows;
  calibration::Records records;
  calibration::PeriodRows period;
  calibration::PeriodData data;
  std::unique_ptr<reference::Diurnal> here;

  Record() = default;
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  reference::Diurnal& Here() {
    if (!here) here = std::make_unique<reference::Diurnal>(site, shape, rows);
    return *here;
  }
  void Build() {
    here.reset();
    records = calibration::Records();
    records.stations = {""};
    period = calibration::PeriodRows();
    std::map<int, int> index;
    for (const Observed& r : rows) {
      const auto d = index.emplace(r.month * 100 + r.day, static_cast<int>(records.days.size()));
      if (d.second) records.days.push_back(model::RowDayOf(site, r.day, r.month));
      calibration::KeepRow(records, period, d.first->second, r.N,
                           calibration::DateCode(r.year, r.month, r.day), 0, r.observed);
    }
    calibration::BuildPeriod(records, period, data);
  }
};

std::vector<double> Percents(Record& record, double beta) { return record.Here().Percents(beta); }
double Sum(Record& record, double beta, int skip_year = -1) {
  return record.Here().Sum(beta, skip_year);
}
double Limit(Record& record, double sign) { return record.Here().Limit(sign); }
double Minimiser(Record& record, double lo, double hi, int skip_year = -1) {
  return record.Here().Minimiser(lo, hi, skip_year);
}

struct Expected {
  double lowest, highest;  // the admissible betas
  double from, to;         // and within the range
  double beta;             // the minimiser here
};

Expected ExpectedOf(Record& record, double lo, double hi) {
  Expected e;
  e.lowest = record.shape == 3 ? -INFINITY : Limit(record, -1);
  e.highest = record.shape == 3 ? INFINITY : Limit(record, 1);
  e.from = std::max(lo, e.lowest);
  e.to = std::min(hi, e.highest);
  e.beta = Minimiser(record, e.from, e.to);
  return e;
}

// What every fit must show: its beta where the minimiser here is (shape 3:
// either sign), no beta of the scan with a smaller RMSE, the figures of
// its beta as computed here from the rows, and the exponent the median of
// the rows' E at noon.
void CheckFit(Record& record, const calibration::ModelFit& f, const Expected& e) {
  SCOPED_TRACE("shape " + std::to_string(record.shape));
  ASSERT_TRUE(f.fitted);
  ASSERT_FALSE(f.no_beta);
  EXPECT_EQ(f.model, calibration::Model::kDiurnalShape);
  const double width = e.to - e.from;
  const double beta = record.shape == 3 ? std::fabs(f.beta) : f.beta;
  EXPECT_NEAR(beta, record.shape == 3 ? std::fabs(e.beta) : e.beta, 1e-6 * width);
  EXPECT_GE(f.beta, e.from);
  EXPECT_LE(f.beta, e.to);
  const double n = static_cast<double>(record.rows.size());
  // (Near an RMSE of 0 the rounding of the percentages, 1e-13 points,
  // decides.)
  for (int k = 0; k <= 400; ++k) {
    const double b = k == 400 ? e.to : e.from + width * k / 400;
    ASSERT_LE(f.figures.rmse, std::sqrt(Sum(record, b) / n) * (1 + 1e-12) + 1e-12) << b;
  }
  // The figures, summed here in row order.
  const std::vector<double> m = Percents(record, f.beta);
  double sse = 0, sum = 0, sum_abs = 0;
  for (std::size_t i = 0; i < m.size(); ++i) {
    const double d = m[i] - record.rows[i].observed;
    sse += d * d, sum += d, sum_abs += std::fabs(d);
  }
  EXPECT_EQ(f.figures.n, record.rows.size());
  EXPECT_EQ(f.figures.rmse, std::sqrt(sse / n));
  EXPECT_EQ(f.figures.mbe, sum / n);
  EXPECT_EQ(f.figures.mae, sum_abs / n);
  EXPECT_EQ(f.exponent, record.Here().MedianNoonFactor(f.beta));
}

// Rows on the 5th and 20th of each month of `months` in `years`, covers in
// eighths (or tenths of an eighth) from a seeded generator, observations
// of the model through the day at (shape, beta) plus Gaussian noise.
void MakeRecord(Record& record, const model::Site& site, int shape, double beta, double noise,
                unsigned seed, const std::vector<int>& months, const std::vector<int>& years,
                bool tenths = false) {
  record.site = site;
  record.shape = shape;
  std::mt19937 random(seed);
  std::normal_distribution<double> error(0, noise);
  for (int year : years)
    for (int month : months)
      for (int day : {5, 20}) {
        const double N = tenths ? static_cast<double>(random() % 81) / 80
                                : static_cast<double>(random() % 9) / 8;
        record.rows.push_back({year, month, day, N, 0});
      }
  const std::vector<double> m = Percents(record, beta);  // observations not read
  for (std::size_t i = 0; i < m.size(); ++i) {
    record.rows[i].observed = m[i];
    if (noise > 0) record.rows[i].observed = std::max(0.0, m[i] + error(random));
  }
  record.Build();
}

const model::Site kDeBilt{52, 6, 0, 5, 11, 0};
const model::Site kQuito{0, -13, 0, -78, 31, 0};  // the sun at the zenith at the equinoxes
const model::Site kSydney{-33, 52, 0, 151, 12, 0};
const model::Site kNyAlesund{78, 55, 0, 11, 56, 0};  // polar days

const std::vector<int> kAllMonths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

struct Case {
  const char* what;
  model::Site site;
  int shape;
  double beta, noise;
  std::vector<int> months;
  bool tenths;
};

const Case kCases[] = {
    {"cuboidal, exact", kDeBilt, 1, 0.5, 0, kAllMonths, false},
    {"cylindrical, noise, tenths", kDeBilt, 2, 0.3, 4, kAllMonths, true},
    {"semi-ellipsoidal, exact", kDeBilt, 3, 1.3, 0, kAllMonths, false},
    {"semi-ellipsoidal at the zenith, noise", kQuito, 3, 0.8, 3, {3, 9}, false},
    {"cuboidal, negative beta, south", kSydney, 1, -0.9, 2, kAllMonths, false},
    {"polar days, cylindrical", kNyAlesund, 2, 0.2, 3, {5, 6, 7}, false},
};

TEST(FitDiurnal, EachShapeFitsWhereTheSumScannedHereIsLeast) {
  unsigned seed = 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Record record;
    MakeRecord(record, c.site, c.shape, c.beta, c.noise, seed++, c.months, {2001, 2002},
               c.tenths);
    const Expected e = ExpectedOf(record, -2, 10);
    const calibration::ModelFit f =
        calibration::FitDiurnalShape(record.data, c.shape, -2, 10, false, false);
    CheckFit(record, f, e);
    if (c.noise == 0) {
      EXPECT_NEAR(f.beta, c.beta, 1e-6 * (e.to - e.from));
      EXPECT_LT(f.figures.rmse, 1e-9);
    }
    EXPECT_FALSE(f.at_edge);
    EXPECT_EQ(f.edge, calibration::Edge::kNone);
  }
}

TEST(FitDiurnal, TheLimitOfEAtNoonIsTheEdgeOfTheDaysOfTheHighestSun) {
  // December and June at De Bilt, the data of a beta above June's limit
  // (E < 0 at noon there): the betas searched end at June's limit, below
  // December's, and the best sits on it.
  Record record;
  record.site = kDeBilt;
  record.shape = 1;
  std::mt19937 random(7);
  for (int year : {2001, 2002, 2003})
    for (int month : {6, 12})
      for (int day = 1; day <= 28; day += 3) {
        const double N = static_cast<double>(random() % 9) / 8;
        // Clear days give all their sunshine, overcast ones hardly less.
        record.rows.push_back({year, month, day, N, 100 * std::pow(1 - N, 0.2)});
      }
  record.Build();
  const double june = [&] {
    Record only;
    only.site = kDeBilt;
    only.shape = 1;
    only.rows = {{2001, 6, 22, 0.5, 50}};  // the highest sun of the rows
    return Limit(only, 1);
  }();
  const Expected e = ExpectedOf(record, -2, 10);
  EXPECT_EQ(e.highest, june);
  EXPECT_GT(Limit(record, 1), 0.8);
  const calibration::ModelFit f = calibration::FitDiurnalShape(record.data, 1, -2, 10, true, false);
  EXPECT_EQ(f.beta, e.highest);
  EXPECT_TRUE(f.at_edge);
  EXPECT_EQ(f.edge, calibration::Edge::kNoon);
  // The day whose limit it is: 22 June.
  ASSERT_GE(f.limit_day, 0);
  EXPECT_EQ(record.data.days[static_cast<std::size_t>(f.limit_day)].solar.J, 173);
  CheckFit(record, f, e);
  // Each year left out ends there too.
  ASSERT_TRUE(f.has_loyo);
  double sse = 0;
  const std::vector<double> m = Percents(record, e.highest);
  for (std::size_t i = 0; i < m.size(); ++i) sse += (m[i] - record.rows[i].observed) *
                                                    (m[i] - record.rows[i].observed);
  EXPECT_EQ(f.loyo_rmse, std::sqrt(sse / static_cast<double>(m.size())));
  // A range that ends below the limit ends the search there instead.
  const calibration::ModelFit within =
      calibration::FitDiurnalShape(record.data, 1, -2, 0.5, false, false);
  EXPECT_EQ(within.beta, 0.5);
  EXPECT_EQ(within.edge, calibration::Edge::kRange);
  // A range beyond the limit has no beta.
  const calibration::ModelFit beyond =
      calibration::FitDiurnalShape(record.data, 1, 1.5, 4, false, false);
  EXPECT_TRUE(beyond.fitted);
  EXPECT_TRUE(beyond.no_beta);
  EXPECT_EQ(beyond.figures.n, record.rows.size());
  // Shape 3 has no limit.
  const calibration::ModelFit semi = calibration::FitDiurnalShape(record.data, 3, -2, 10, false, false);
  EXPECT_EQ(semi.edge, calibration::Edge::kNone);
  EXPECT_EQ(semi.beta, 0);  // E3 >= 1 is its least at beta 0: less sunshine than asked
}

TEST(FitDiurnal, EachYearLeftOutIsPredictedByTheOtherYearsMinimum) {
  // Three years, the third with its own beta.
  Record record;
  record.site = kDeBilt;
  record.shape = 1;
  std::mt19937 random(11);
  for (int year = 2001; year <= 2003; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day : {10, 25}) {
        const double N = static_cast<double>(random() % 9) / 8;
        record.rows.push_back({year, month, day, N, 0});
      }
  const std::vector<double> early = Percents(record, 0.6), late = Percents(record, 0.1);
  for (std::size_t i = 0; i < record.rows.size(); ++i)
    record.rows[i].observed = (record.rows[i].year == 2003 ? late : early)[i] +
                              static_cast<double>(random() % 100) / 50 - 1;
  record.Build();
  const Expected e = ExpectedOf(record, -2, 10);
  const calibration::ModelFit f = calibration::FitDiurnalShape(record.data, 1, -2, 10, true, false);
  CheckFit(record, f, e);
  ASSERT_TRUE(f.has_loyo);
  // Each minimiser is known to the rounding of the sums near it, a relative
  // 1e-8 or so of beta, here and in the fit alike.
  const double expected = record.Here().Loyo(e.from, e.to);
  EXPECT_NEAR(f.loyo_rmse, expected, 1e-6 * expected);
  EXPECT_GT(f.loyo_rmse, f.figures.rmse);
}

TEST(FitDiurnal, ShapeThreeIsReportedAsItsPositiveTwinAndShapesOneAndTwoAreOneModel) {
  Record record;
  MakeRecord(record, kDeBilt, 3, -1.1, 0, 31, kAllMonths, {2001});
  const calibration::ModelFit semi =
      calibration::FitDiurnalShape(record.data, 3, -2, 10, false, false);
  EXPECT_NEAR(semi.beta, 1.1, 1e-6 * 12);
  // Where the range holds only the negative twin, it stays negative.
  const calibration::ModelFit negative =
      calibration::FitDiurnalShape(record.data, 3, -2, 0.5, false, false);
  EXPECT_NEAR(negative.beta, -1.1, 1e-6 * 2.5);
  // E2 at beta is E1 at 4 beta / pi: the same sums, the same RMSE.
  Record cuboidal;
  MakeRecord(cuboidal, kDeBilt, 1, 0.4, 2, 32, kAllMonths, {2001, 2002});
  const calibration::ModelFit one =
      calibration::FitDiurnalShape(cuboidal.data, 1, -2, 10, false, false);
  const calibration::ModelFit two =
      calibration::FitDiurnalShape(cuboidal.data, 2, -2, 10, false, false);
  EXPECT_NEAR(two.beta * 4 / M_PI, one.beta, 1e-6);
  EXPECT_NEAR(two.figures.rmse, one.figures.rmse, 1e-9 * one.figures.rmse);
}

TEST(FitDiurnal, ShapeThreeOnDataThatAskForLessThanOneSitsAtBetaZero) {
  // Rows of shape 1 with beta > 0 (E below 1 under a high sun): shape 3's E
  // is at least 1, the least at beta 0, where its sum is flat to the order
  // of beta^2; the betas around 0 that rounding alone puts below it give
  // way to 0 itself, flagged exponent_floor by the table.
  unsigned seed = 40;
  for (const model::Site& site : {kDeBilt, kSydney, kQuito})
    for (const std::vector<int>& months :
         {std::vector<int>{12, 1, 2}, std::vector<int>{6, 7, 8}, kAllMonths}) {
      Record record;
      MakeRecord(record, site, 1, 0.5, 6, seed++, months, {2001, 2002, 2003});
      record.shape = 3;
      record.here.reset();
      const calibration::ModelFit f =
          calibration::FitDiurnalShape(record.data, 3, -2, 10, false, false);
      SCOPED_TRACE(seed);
      EXPECT_EQ(f.beta, 0);
      EXPECT_EQ(f.exponent, 1);
      // Beta 0 is the minimum here too: the sum grows away from it.
      EXPECT_LE(Sum(record, 0), Sum(record, 1e-3));
    }
}

TEST(FitDiurnal, ACallersStopIsAskedBeforeEachYearLeftOut) {
  // 60 years: a fit without each year in turn.  The stop is asked once
  // after the search and before each year; the stop on the 10th look ends
  // the fit there (the caller drops it).
  std::vector<int> years;
  for (int year = 1901; year <= 1960; ++year) years.push_back(year);
  Record record;
  MakeRecord(record, kDeBilt, 1, 0.4, 3, 50, {1, 4, 7, 10}, years);
  for (int stop_at : {10, 1000}) {
    int calls = 0;
    support::Cancel cancel([&] { return ++calls >= stop_at; }, std::chrono::milliseconds(0));
    calibration::FitDiurnalShape(record.data, 1, -2, 10, true, false, &cancel);
    EXPECT_EQ(calls, stop_at == 10 ? 10 : 61) << stop_at;
  }
}

TEST(FitDiurnal, CloudlessRowsFitEveryBetaAlike) {
  // Cover 0 gives 100 % at every beta: every beta of the grid is within
  // 1e-9 of the RMSE, so the fit is flat.
  Record record;
  record.site = kDeBilt;
  record.shape = 1;
  for (int year : {2001, 2002})
    for (int month : {3, 4}) record.rows.push_back({year, month, 10, 0, 95});
  record.Build();
  const calibration::ModelFit f = calibration::FitDiurnalShape(record.data, 1, -2, 10, false, false);
  EXPECT_EQ(f.grid_betas, 513);
  EXPECT_EQ(f.flat_betas, 513);
  EXPECT_EQ(f.figures.rmse, 5);
}

}  // namespace
