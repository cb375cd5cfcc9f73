// The model's entry for a row's values and a fit from several threads at
// once: each thread computes interleaved rows of several sites, days, shapes,
// betas and both evaluations (rows i, i + 4, ... on thread i) through a memo
// of its own, and
// every double must be the one a single thread computes.  Built with
// ThreadSanitizer in the test command, which reports any write that two
// threads could make to shared memory.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "calibration/fit_rows.hpp"
#include "calibration/fitting.hpp"
#include "calibration/period.hpp"
#include "model/per_row.hpp"
#include "model/row_values.hpp"
#include "support/bits.hpp"

namespace {

constexpr int kThreads = 4;

using support::SameBits;

struct Row {
  model::Site site;
  double day, month, shape, beta, cover, SD;
  model::Evaluation evaluation;
};

// Everything the row gives, as the series and the packages take it.
struct RowResult {
  unsigned has, notes;
  double J, T_sr, T_ss, DAY1;
  double E, X_per, X2;
  double relative, nearest, continuous;
  std::string cover_text;
};

std::vector<Row> Rows() {
  const model::Site sites[] = {{46, 3, 0, 14, 30, 0},    // Ljubljana
                               {-46, -3, 0, -70, 0, 0},  // the south and west
                               {78, 13, 0, 15, 38, 0},   // Svalbard: polar day and night
                               {0, -30, 0, 0, 0, 0},     // just south of the equator
                               {-89, 0, 0, 120, 0, 0}};  // near the south pole
  const double dates[][2] = {{21, 6}, {29, 2}, {1, 3}, {21, 12}, {15, 10}};
  std::vector<Row> rows;
  int k = 0;
  for (model::Evaluation evaluation : {model::Evaluation::kDaily, model::Evaluation::kDiurnal})
    for (const model::Site& site : sites)
      for (const auto& date : dates)
        for (double shape : {1.0, 2.0, 3.0})
          for (double beta : {-2.0, 0.0, 0.7, 10.0})
            for (double cover : {0.0, 0.37, 1.0}) {
              const double SD = (k++ * 37) % 101;
              rows.push_back({site, date[0], date[1], shape, beta, cover, SD, evaluation});
            }
  return rows;
}

RowResult Evaluate(const Row& row, model::RowMemo& memo) {
  model::RowRequest request;
  request.site = row.site;
  request.day = row.day, request.month = row.month;
  request.beta = row.beta, request.shape = row.shape;
  request.evaluation = row.evaluation;
  request.has_cover = true, request.cover = row.cover;
  request.has_sunshine = true, request.sunshine = row.SD;
  request.sunshine_unit = model::SunshineUnit::kPercentOfDay;
  model::RowValues v;
  model::RowValuesOf(request,
                     model::kDayQuantities | model::kForwardQuantities | model::kInverseQuantities,
                     memo, v);
  RowResult r{};
  r.has = v.has, r.notes = v.notes;
  r.J = v.day_of_year, r.T_sr = v.sunrise, r.T_ss = v.sunset, r.DAY1 = v.day_length;
  if (v.has & model::kShapeFactor) r.E = v.shape_factor;
  if (v.has & model::kSunshinePercent) r.X_per = v.sunshine_percent;
  if (v.has & model::kSunshineHours) r.X2 = v.sunshine_hours;
  if (v.has & model::kRelativeSunshine) r.relative = v.relative_sunshine;
  if (v.has & model::kNearestCover) {
    r.nearest = v.nearest_cover;
    r.cover_text.assign(v.nearest_cover_text, v.nearest_cover_size);
  }
  if (v.has & model::kContinuousCover) r.continuous = v.continuous_cover;
  return r;
}

void ExpectSame(const RowResult& a, const RowResult& b, std::size_t i) {
  const double pairs[][2] = {{a.J, b.J},
                             {a.T_sr, b.T_sr},
                             {a.T_ss, b.T_ss},
                             {a.DAY1, b.DAY1},
                             {a.E, b.E},
                             {a.X_per, b.X_per},
                             {a.X2, b.X2},
                             {a.relative, b.relative},
                             {a.nearest, b.nearest},
                             {a.continuous, b.continuous}};
  for (const auto& p : pairs) EXPECT_TRUE(SameBits(p[0], p[1])) << "row " << i;
  EXPECT_EQ(a.has, b.has) << "row " << i;
  EXPECT_EQ(a.notes, b.notes) << "row " << i;
  EXPECT_EQ(a.cover_text, b.cover_text) << "row " << i;
}

TEST(Threads, PerRowModelGivesTheSameDoublesOnFourThreads) {
  const std::vector<Row> rows = Rows();
  std::vector<RowResult> one(rows.size()), four(rows.size());
  model::RowMemo memo;
  for (std::size_t i = 0; i < rows.size(); ++i) one[i] = Evaluate(rows[i], memo);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      model::RowMemo own;
      for (std::size_t i = static_cast<std::size_t>(t); i < rows.size(); i += kThreads)
        four[i] = Evaluate(rows[i], own);
    });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < rows.size(); ++i) ExpectSame(one[i], four[i], i);
  // The table covers what it means to: a polar night (no day length) and a
  // polar day (24 h) are among the rows.
  bool night = false, day = false, refused = false;
  for (const RowResult& r : one) {
    night = night || r.DAY1 == 0, day = day || r.DAY1 == 24;
    refused = refused || (r.notes & model::kFactorBelowZero) != 0;
  }
  EXPECT_TRUE(night && day);
  // And days refused through the day for a factor below 0.
  EXPECT_TRUE(refused);
}

// A period of observations at one site made by the model with a beta of
// its own per record, fitted by shape (and by the power law and the line,
// shape 0) on several threads at once.
calibration::ModelFit FitRecord(int record, int shape) {
  const model::Site site = {50.0 + record, 0, 0, 10, 0, 0};
  calibration::Records records;
  records.stations = {""};
  calibration::PeriodRows rows;
  for (int year = 2000; year < 2003; ++year)
    for (int day = 1; day <= 28; day += 3) {
      const double N = ((day * 7 + year) % 9) / 8.0;
      if (records.days.size() < 10) records.days.push_back(model::RowDayOf(site, day, 6));
      const int d = (day - 1) / 3;
      const double observed = model::CellOf(records.days[static_cast<std::size_t>(d)],
                                            shape == 0 ? 1 : shape, 0.5 * record, N)
                                  .X_per;
      calibration::KeepRow(records, rows, d, N, calibration::DateCode(year, 6, day), 0,
                           observed + (year - 2001) * 0.5);
    }
  calibration::PeriodData data, cover;
  calibration::BuildPeriod(records, rows, data);
  if (shape != 0) return calibration::FitShape(data, shape, -2, 10, true, false);
  calibration::BuildCoverPeriod(data, cover);
  calibration::ModelFit power = calibration::FitPower(cover, true);
  const calibration::ModelFit line = calibration::FitLinear(cover, true);
  power.a = line.a, power.b = line.b, power.beta = line.loyo_rmse;  // compared below too
  return power;
}

TEST(Threads, FitsGiveTheSameBetasAndFiguresOnFourThreads) {
  constexpr int kFits = kThreads * 4;  // shapes 1 to 3 and the baselines of each record
  std::vector<calibration::ModelFit> one, four(kFits);
  for (int k = 0; k < kFits; ++k) one.push_back(FitRecord(k / 4, k % 4));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int k = t; k < kFits; k += kThreads)
        four[static_cast<std::size_t>(k)] = FitRecord(k / 4, k % 4);
    });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t k = 0; k < one.size(); ++k) {
    EXPECT_TRUE(one[k].fitted);
    EXPECT_TRUE(SameBits(one[k].beta, four[k].beta)) << k;
    EXPECT_TRUE(SameBits(one[k].k, four[k].k)) << k;
    EXPECT_TRUE(SameBits(one[k].a, four[k].a)) << k;
    EXPECT_TRUE(SameBits(one[k].b, four[k].b)) << k;
    EXPECT_TRUE(SameBits(one[k].figures.rmse, four[k].figures.rmse)) << k;
    EXPECT_TRUE(SameBits(one[k].loyo_rmse, four[k].loyo_rmse)) << k;
  }
}

}  // namespace
