// quorvane-fit's search and figures on records made by the model itself,
// checked against values computed here from the model's cells (the series
// library's CellOf, one per row): the grid of 10,001 betas, a golden-section
// refinement of its best point, the figures summed in row order, and the
// fits that leave one year out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "calibration/fit_rows.hpp"
#include "calibration/fitting.hpp"
#include "calibration/period.hpp"
#include "calibration/search.hpp"
#include "fit_reference.hpp"
#include "model/per_row.hpp"

namespace {

const double kLo = -2, kHi = 10;

struct Observed {
  int year, month, day;
  double N;
  double observed;
};

// The test's own grid: lo + (hi - lo) k / 10000, hi at the end.
double GridPoint(double lo, double hi, int k) {
  return k == 10000 ? hi : lo + ((hi - lo) * k) / 10000;
}

// A record of one site, every row's model day computed here.  Build()
// groups its rows as the command does; the record must stay where it is
// afterwards (its data refer to its rows).
struct Record {
  model::Site site;
  std::vector<Observed> rows;
  calibration::Records records;
  calibration::PeriodRows period;
  calibration::PeriodData data, cover;

  Record() = default;
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  void Build() {
    records = calibration::Records();
    records.stations = {""};
    period = calibration::PeriodRows();
    std::map<int, int> days;
    for (const Observed& r : rows) {
      const auto d = days.emplace(r.month * 100 + r.day, static_cast<int>(records.days.size()));
      if (d.second) records.days.push_back(model::RowDayOf(site, r.day, r.month));
      calibration::KeepRow(records, period, d.first->second, r.N,
                           calibration::DateCode(r.year, r.month, r.day), 0, r.observed);
    }
    calibration::BuildPeriod(records, period, data);
    calibration::BuildCoverPeriod(data, cover);
  }

  // The model's percentage for row i, straight from the cell.
  double Model(std::size_t i, int shape, double beta) const {
    const Observed& r = rows[i];
    return model::CellOf(model::RowDayOf(site, r.day, r.month), shape, beta, r.N).X_per;
  }
  // The value a fit gives row i: its group's.
  static double ValueOf(const calibration::PeriodData& data, const calibration::ModelFit& f,
                        std::size_t i) {
    return f.values[static_cast<std::size_t>(data.cells[data.row_cell[i]].group)];
  }
};

// The sum of squares of the rows (all, or without `skip_year`), in order,
// with the cells of each day and cover computed once per beta.
class Squares {
 public:
  Squares(const Record& record, int shape) : record_(record), shape_(shape) {
    for (const Observed& r : record.rows) {
      const auto key = std::make_pair(r.month * 100 + r.day, r.N);
      if (index_.emplace(key, static_cast<int>(days_.size())).second) {
        days_.push_back(model::RowDayOf(record.site, r.day, r.month));
        covers_.push_back(r.N);
      }
      row_key_.push_back(index_[key]);
    }
  }
  double Sum(double beta, int skip_year = -1) const {
    std::vector<double> m(days_.size());
    for (std::size_t k = 0; k < days_.size(); ++k)
      m[k] = model::CellOf(days_[k], shape_, beta, covers_[k]).X_per;
    double sse = 0;
    for (std::size_t i = 0; i < record_.rows.size(); ++i) {
      if (record_.rows[i].year == skip_year) continue;
      const double d = m[static_cast<std::size_t>(row_key_[i])] - record_.rows[i].observed;
      sse += d * d;
    }
    return sse;
  }
  // The sums at the grid's betas.
  std::vector<double> Grid(double lo, double hi, int skip_year = -1) const {
    std::vector<double> sums;
    for (int k = 0; k <= 10000; ++k) sums.push_back(Sum(GridPoint(lo, hi, k), skip_year));
    return sums;
  }
  // The minimiser on [lo, hi]: the best grid beta, then golden sections
  // between its neighbours.
  double Minimiser(double lo, double hi, const std::vector<double>& grid,
                   int skip_year = -1) const {
    int best = 0;
    double best_sum = INFINITY;
    for (int k = 0; k <= 10000; ++k)
      if (grid[static_cast<std::size_t>(k)] < best_sum)
        best_sum = grid[static_cast<std::size_t>(k)], best = k;
    double a = GridPoint(lo, hi, std::max(best - 1, 0));
    double b = GridPoint(lo, hi, std::min(best + 1, 10000));
    const double r = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < 120; ++i) {
      const double c = b - r * (b - a), d = a + r * (b - a);
      if (Sum(c, skip_year) < Sum(d, skip_year))
        b = d;
      else
        a = c;
    }
    const double x = (a + b) / 2;
    return Sum(x, skip_year) < best_sum ? x : GridPoint(lo, hi, best);
  }

 private:
  const Record& record_;
  int shape_;
  std::map<std::pair<int, double>, int> index_;
  std::vector<model::RowDay> days_;
  std::vector<double> covers_;
  std::vector<int> row_key_;
};

// Rows on the 8th and 22nd of each month of 2001 and the 8th of 2002,
// covers in eighths
// from a seeded generator; observations from the model at (shape, beta),
// plus Gaussian noise of `noise` percent.
void MakeRecord(Record& record, const model::Site& site, int shape, double beta, double noise,
                unsigned seed) {
  record.site = site;
  std::mt19937 random(seed);
  std::normal_distribution<double> error(0, noise);
  for (int year = 2001; year <= 2002; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day : {8, 22}) {
        if (year == 2002 && day == 22) continue;
        const double N = static_cast<double>(random() % 9) / 8;
        record.rows.push_back({year, month, day, N, 0});
      }
  for (std::size_t i = 0; i < record.rows.size(); ++i) {
    record.rows[i].observed = record.Model(i, shape, beta);
    if (noise > 0) record.rows[i].observed += error(random);
  }
  record.Build();
}

// The figures of the rows at beta, computed here in row order.
calibration::Figures ExpectedFigures(const Record& record, int shape, double beta) {
  calibration::Figures f;
  const std::size_t n = record.rows.size();
  f.n = n;
  double sse = 0, sum = 0, sum_abs = 0, sum_o = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double o = record.rows[i].observed, d = record.Model(i, shape, beta) - o;
    sse += d * d, sum += d, sum_abs += std::fabs(d), sum_o += o;
  }
  double sst = 0;
  for (const Observed& r : record.rows) {
    const double t = r.observed - sum_o / static_cast<double>(n);
    sst += t * t;
  }
  f.rmse = std::sqrt(sse / static_cast<double>(n));
  f.mbe = sum / static_cast<double>(n);
  f.mae = sum_abs / static_cast<double>(n);
  f.has_r2 = sst > 0;
  if (f.has_r2) f.r2 = 1 - sse / sst;
  return f;
}

// What every fit must show: no grid beta with a smaller RMSE, the
// minimiser found (where it is no end of the range), the figures as
// computed here.
void CheckFit(const Record& record, const calibration::ModelFit& f) {
  SCOPED_TRACE("shape " + std::to_string(f.shape));
  ASSERT_TRUE(f.fitted);
  const Squares squares(record, f.shape);
  const double n = static_cast<double>(record.rows.size());
  const std::vector<double> grid = squares.Grid(kLo, kHi);
  for (int k = 0; k <= 10000; ++k)
    ASSERT_LE(f.figures.rmse, std::sqrt(grid[static_cast<std::size_t>(k)] / n))
        << "grid beta " << k;
  // Shape 3's model sees beta^2 only: -beta fits as well as beta.
  const double truth = squares.Minimiser(kLo, kHi, grid);
  const double beta = f.shape == 3 ? std::fabs(f.beta) : f.beta;
  const double expected = f.shape == 3 ? std::fabs(truth) : truth;
  EXPECT_NEAR(beta, expected, 1e-6 * (kHi - kLo));
  const calibration::Figures e = ExpectedFigures(record, f.shape, f.beta);
  EXPECT_EQ(f.figures.n, e.n);
  EXPECT_EQ(f.figures.rmse, e.rmse);
  EXPECT_EQ(f.figures.mbe, e.mbe);
  EXPECT_EQ(f.figures.mae, e.mae);
  EXPECT_EQ(f.figures.has_r2, e.has_r2);
  EXPECT_EQ(f.figures.r2, e.r2);
  for (std::size_t i = 0; i < record.rows.size(); ++i)
    ASSERT_EQ(Record::ValueOf(record.data, f, i), record.Model(i, f.shape, f.beta)) << "row " << i;
}

const model::Site kDeBilt{52, 6, 0, 5, 11, 0};
const model::Site kSydney{-33, 52, 0, 151, 12, 0};

struct SyntheticCase {
  const char* what;
  model::Site site;
  int shape;
  double beta, noise;
  std::vector<int> best;  // the shapes that may come out best
};

const SyntheticCase kCases[] = {
    {"cuboidal, exact", kDeBilt, 1, 0.8, 0, {1, 2}},  // shape 2 at 0.8 pi / 4 is the same model
    {"cylindrical beyond the cuboidal's range", kDeBilt, 2, 9.5, 0, {2}},
    {"semi-ellipsoidal, exact", kDeBilt, 3, 1.7, 0, {3}},
    {"south, cylindrical, negative beta", kSydney, 2, -0.4, 0, {1, 2}},
    {"cuboidal with noise of 3 %", kDeBilt, 1, -0.6, 3, {1, 2}},
    {"semi-ellipsoidal with noise of 2 %", kSydney, 3, 2.5, 2, {3}},
};

TEST(FitSearch, SyntheticRecordsFitBackToTheirShapeAndBeta) {
  unsigned seed = 1;
  for (const SyntheticCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Record record;
    MakeRecord(record, c.site, c.shape, c.beta, c.noise, seed++);
    std::vector<calibration::ModelFit> fits;
    for (int shape = 1; shape <= 3; ++shape) {
      fits.push_back(calibration::FitShape(record.data, shape, kLo, kHi, false, false));
      CheckFit(record, fits.back());
    }
    const calibration::ModelFit& own = fits[static_cast<std::size_t>(c.shape - 1)];
    if (c.noise == 0) {
      EXPECT_NEAR(own.beta, c.beta, 1e-6 * (kHi - kLo));
      EXPECT_LT(own.figures.rmse, 1e-9);
    } else {
      // No more than the noise itself (the RMSE at the beta that made the
      // data), and not much less.
      const double noise =
          std::sqrt(Squares(record, c.shape).Sum(c.beta) / static_cast<double>(record.rows.size()));
      EXPECT_LE(own.figures.rmse, noise);
      EXPECT_GT(own.figures.rmse, 0.9 * noise);
      EXPECT_NEAR(own.beta, c.beta, 0.3);
    }
    int best = 0;
    for (int s = 1; s < 3; ++s)
      if (fits[static_cast<std::size_t>(s)].figures.rmse <
          fits[static_cast<std::size_t>(best)].figures.rmse)
        best = s;
    EXPECT_NE(std::find(c.best.begin(), c.best.end(), best + 1), c.best.end())
        << "best " << best + 1;
  }
}

// One day (21 June at 52 N): one row of cover 0.3 that beta 5 explains and
// eight of cover 0.97 that beta -1.5 explains.  Near beta 0 the sum falls
// towards -0.98, a local minimum; the global one lies at 4.81.
TEST(FitSearch, TheGlobalOfTwoMinimaIsFound) {
  Record record;
  record.site = {52, 0, 0, 5, 0, 0};
  const auto day = model::RowDayOf(record.site, 21, 6);
  record.rows.push_back({2000, 6, 21, 0.3, model::CellOf(day, 1, 5, 0.3).X_per});
  for (int year = 2001; year <= 2008; ++year)
    record.rows.push_back({year, 6, 21, 0.97, model::CellOf(day, 1, -1.5, 0.97).X_per});
  record.Build();
  // The grid has exactly two local minima, inside the range.
  const std::vector<double> sums = Squares(record, 1).Grid(kLo, kHi);
  std::vector<int> minima;
  for (int k = 1; k < 10000; ++k)
    if (sums[k] < sums[k - 1] && sums[k] <= sums[k + 1]) minima.push_back(k);
  ASSERT_EQ(minima.size(), 2U);
  const double local = GridPoint(kLo, kHi, minima[0]), global = GridPoint(kLo, kHi, minima[1]);
  EXPECT_NEAR(local, -0.98, 0.01);
  EXPECT_NEAR(global, 4.81, 0.01);
  EXPECT_GT(sums[minima[0]], sums[minima[1]] * 1.1);
  EXPECT_GT(sums[0], sums[minima[0]]);  // the range's ends are no minima
  const calibration::ModelFit f = calibration::FitShape(record.data, 1, kLo, kHi, false, false);
  CheckFit(record, f);
  EXPECT_NEAR(f.beta, 4.81, 0.01);
  EXPECT_FALSE(f.at_edge);
}

TEST(FitSearch, AMinimumBeyondTheRangeEndsAtItsEdge) {
  // Shape 1 at beta 12: within -2 to 10 the sum falls all the way to 10.
  Record record;
  MakeRecord(record, kDeBilt, 1, 12, 0, 7);
  const calibration::ModelFit f = calibration::FitShape(record.data, 1, kLo, kHi, false, false);
  EXPECT_EQ(f.beta, kHi);
  EXPECT_TRUE(f.at_edge);
  CheckFit(record, f);
  const calibration::ModelFit inside = calibration::FitShape(record.data, 1, kLo, 20, false, false);
  EXPECT_NEAR(inside.beta, 12, 1e-6 * 22);
  EXPECT_FALSE(inside.at_edge);
}

TEST(FitSearch, LeavingEachYearOutRefitsOnTheOthers) {
  // Three years, the third with its own beta: its prediction is poor.
  Record record;
  record.site = kDeBilt;
  std::mt19937 random(11);
  for (int year = 2001; year <= 2003; ++year)
    for (int month = 1; month <= 12; ++month) {
      const double N = static_cast<double>(random() % 9) / 8;
      record.rows.push_back({year, month, 15, N, 0});
      record.rows.back().observed = record.Model(record.rows.size() - 1, 1, year == 2003 ? 2 : 0.5);
    }
  record.Build();
  const calibration::ModelFit f = calibration::FitShape(record.data, 1, kLo, kHi, true, false);
  ASSERT_TRUE(f.has_loyo);
  // Here: each year's rows at the minimiser of the other years' sum.
  const Squares squares(record, 1);
  double sse = 0;
  for (int year = 2001; year <= 2003; ++year) {
    const double beta = squares.Minimiser(kLo, kHi, squares.Grid(kLo, kHi, year), year);
    for (std::size_t i = 0; i < record.rows.size(); ++i)
      if (record.rows[i].year == year) {
        const double d = record.Model(i, 1, beta) - record.rows[i].observed;
        sse += d * d;
      }
  }
  const double expected = std::sqrt(sse / static_cast<double>(record.rows.size()));
  EXPECT_NEAR(f.loyo_rmse, expected, 1e-6 * expected);
  EXPECT_GT(f.loyo_rmse, f.figures.rmse);
  // One year: no figure.
  Record one;
  MakeRecord(one, kDeBilt, 1, 0.5, 1, 3);
  one.rows.resize(24);  // 2001 only
  one.Build();
  EXPECT_FALSE(calibration::FitShape(one.data, 1, kLo, kHi, true, false).has_loyo);
}

TEST(FitSearch, FiguresOfAWorkedExample) {
  // Differences 1, 0, -1 around observations 1, 3, 5 (mean 3, SST 8).
  const calibration::Figures f = calibration::FiguresOf({2, 3, 4}, {1, 3, 5});
  EXPECT_EQ(f.n, 3U);
  EXPECT_EQ(f.rmse, std::sqrt(2.0 / 3));
  EXPECT_EQ(f.mbe, 0);
  EXPECT_EQ(f.mae, 2.0 / 3);
  EXPECT_TRUE(f.has_r2);
  EXPECT_EQ(f.r2, 0.75);
  // Observations that do not vary have no r2, also where their sum of
  // squares about the rounded mean is not 0.
  const calibration::Figures flat = calibration::FiguresOf({1, 2}, {2, 2});
  EXPECT_FALSE(flat.has_r2);
  EXPECT_EQ(flat.mbe, -0.5);
  int rounded = 0;
  for (int i = 0; i < 200; ++i) {
    // 5 hours of sunshine on five days of one length: 15 to 17 hours.
    const double x = 100 * 5 / (15 + i * 0.01);
    const std::vector<double> five(5, x);
    double sum = 0, sst = 0;
    for (double v : five) sum += v;
    for (double v : five) sst += (v - sum / 5) * (v - sum / 5);
    rounded += sst > 0;
    EXPECT_FALSE(calibration::FiguresOf({1, 2, 3, 4, 5}, five).has_r2) << x;
  }
  EXPECT_GT(rounded, 0);  // the case of the fault is among them
}

TEST(FitSearch, TheGridHasBothEndsAndEqualSteps) {
  EXPECT_EQ(calibration::GridBeta(-2, 10, 0), -2);
  EXPECT_EQ(calibration::GridBeta(-2, 10, 10000), 10);
  EXPECT_EQ(calibration::GridBeta(-2, 10, 5000), 4);
  EXPECT_EQ(calibration::GridBeta(0.1, 0.3, 10000), 0.3);
  for (int k = 0; k <= 10000; k += 97)
    EXPECT_EQ(calibration::GridBeta(-2, 10, k), GridPoint(-2, 10, k));
}

// ---------------------------------------------------------------- the baselines

// The record's rows as the reference computations take them.
std::vector<reference::Row> RowsOf(const Record& record) {
  std::vector<reference::Row> rows;
  for (const Observed& r : record.rows) rows.push_back({r.year, r.N, r.observed});
  return rows;
}

void ExpectSameFigures(const calibration::Figures& got, const reference::Figures& expected) {
  EXPECT_EQ(got.n, expected.n);
  EXPECT_EQ(got.rmse, expected.rmse);
  EXPECT_EQ(got.mse, expected.mse);
  EXPECT_EQ(got.mbe, expected.mbe);
  EXPECT_EQ(got.mae, expected.mae);
  EXPECT_EQ(got.has_r2, expected.has_r2);
  if (expected.has_r2) {
    EXPECT_EQ(got.r2, expected.r2);
  }
}

// Records for the baselines: the model's, with and without noise, a power
// law in the cover, and one of a single cover.
void BaselineRecords(std::vector<std::unique_ptr<Record>>& records) {
  unsigned seed = 21;
  for (const SyntheticCase& c : kCases) {
    records.push_back(std::make_unique<Record>());
    MakeRecord(*records.back(), c.site, c.shape, c.beta, c.noise, seed++);
  }
  records.push_back(std::make_unique<Record>());
  Record& power = *records.back();
  MakeRecord(power, kDeBilt, 1, 0, 0, 31);
  for (Observed& r : power.rows) r.observed = 100 * std::pow(1 - r.N, 0.7);
  power.Build();
  records.push_back(std::make_unique<Record>());
  Record& one_cover = *records.back();
  MakeRecord(one_cover, kDeBilt, 1, 0.5, 5, 41);
  for (Observed& r : one_cover.rows) r.N = 0.375;
  one_cover.Build();
}

TEST(FitBaselines, EachBaselineAndItsRefitsWithoutEachYearAsComputedHere) {
  std::vector<std::unique_ptr<Record>> records;
  BaselineRecords(records);
  for (std::size_t c = 0; c < records.size(); ++c) {
    SCOPED_TRACE(c);
    const Record& record = *records[c];
    const std::vector<reference::Row> rows = RowsOf(record);
    const bool one_cover = c + 1 == records.size();  // k is free there: no power
    const reference::Baselines expected = reference::BaselinesOf(rows);
    const calibration::ModelFit none = calibration::FitOneMinusN(record.cover);
    ExpectSameFigures(none.figures, expected.one_minus_n);
    EXPECT_TRUE(none.has_loyo);
    EXPECT_EQ(none.loyo_rmse, none.figures.rmse);
    const calibration::ModelFit line = calibration::FitLinear(record.cover, true);
    EXPECT_NEAR(line.a, expected.a, 1e-9 * std::fmax(1, std::fabs(expected.a)));
    EXPECT_NEAR(line.b, expected.b, 1e-9 * std::fmax(1, std::fabs(expected.b)));
    // The figures of the line found, here.
    ExpectSameFigures(line.figures, reference::FiguresOf(rows, [&](std::size_t i) {
                        return line.a + line.b * rows[i].N;
                      }));
    ASSERT_TRUE(line.has_loyo);
    EXPECT_NEAR(line.loyo_rmse, expected.linear_loyo, 1e-9 * expected.linear_loyo);
    if (one_cover) {
      EXPECT_EQ(line.b, 0);
      continue;
    }
    const calibration::ModelFit power = calibration::FitPower(record.cover, true);
    EXPECT_NEAR(power.k, expected.k, 1e-9 * expected.k);
    ExpectSameFigures(power.figures, reference::FiguresOf(rows, [&](std::size_t i) {
                        return 100 * std::pow(1 - rows[i].N, power.k);
                      }));
    ASSERT_TRUE(power.has_loyo);
    EXPECT_NEAR(power.loyo_rmse, expected.power_loyo, 1e-9 * expected.power_loyo + 1e-12);
  }
  // The power law itself fits back to its k.
  EXPECT_NEAR(calibration::FitPower(records[records.size() - 2]->cover, false).k, 0.7, 1e-12);
}

TEST(FitShapes, TheExponentIsTheMedianOfTheRowsShapeFactors) {
  for (const std::size_t count : {std::size_t{47}, std::size_t{46}, std::size_t{1}}) {
    SCOPED_TRACE(count);
    Record record;
    MakeRecord(record, kDeBilt, 1, 0.8, 2, 51);
    record.rows.resize(count);
    record.Build();
    for (int shape = 1; shape <= 3; ++shape) {
      const calibration::ModelFit f =
          calibration::FitShape(record.data, shape, kLo, kHi, false, false);
      std::vector<double> E;
      for (const Observed& r : record.rows)
        E.push_back(
            model::CellOf(model::RowDayOf(record.site, r.day, r.month), shape, f.beta, r.N).E);
      std::sort(E.begin(), E.end());
      const std::size_t n = E.size();
      const double median = n % 2 == 1 ? E[n / 2] : (E[n / 2 - 1] + E[n / 2]) / 2;
      EXPECT_EQ(f.exponent, median) << "shape " << shape;
    }
  }
}

}  // namespace

TEST(FitRows, LineRunsGiveBackEveryLineInTheOrderAdded) {
  std::mt19937 random(3);
  std::vector<std::uint32_t> shuffled(200);
  for (std::uint32_t i = 0; i < shuffled.size(); ++i) shuffled[i] = 2 + i;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  const std::vector<std::vector<std::uint32_t>> cases = {
      {},
      {7},
      {2, 3, 4, 5, 9, 10, 11, 40},        // a station's rows one after the other, gaps between
      {3, 6, 9, 12, 15, 17, 19, 21, 50},  // every third line, then every second
      {0, 0, 0, 5, 5},                    // one line again (a step of 0)
      {10, 4, 11, 5, 12},                 // lines falling
      {4294967294u, 4294967295u, 4294967295u},
      shuffled,
  };
  for (const std::vector<std::uint32_t>& lines : cases) {
    calibration::LineRuns runs;
    for (std::uint32_t line : lines) runs.push_back(line);
    std::vector<std::uint32_t> back;
    runs.ForEach([&](std::uint32_t line) { back.push_back(line); });
    EXPECT_EQ(back, lines);
  }
  EXPECT_EQ(calibration::LineOf(-1), 0u);
  EXPECT_EQ(calibration::LineOf(5000000000L), 4294967295u);
}
