// The model through the day (model/diurnal.hpp): one cell with the day's
// terms formed beforehand, the day's terms themselves, the continuous
// inverse and the fine column, for the worst shape (3, semi-ellipsoidal) on
// a day with the sun at the zenith at noon and on an ordinary day, and for
// shape 1.
#include <benchmark/benchmark.h>

#include "model/diurnal.hpp"

namespace {

namespace diurnal = model::diurnal;

struct Case {
  double latitude, day, month, shape, beta;
};

// 23.44 N on 21 June: the declination, so the sun stands at the zenith at
// noon, where tan(tan(z) z) nears its pole; 46.05 N on 21 June: an ordinary
// long day.
constexpr Case kZenith3 = {23.44, 21, 6, 3, 0.5};
constexpr Case kOrdinary3 = {46.05, 21, 6, 3, 0.5};
constexpr Case kOrdinary1 = {46.05, 21, 6, 1, 0.5};
constexpr Case kOrdinary1Negative = {46.05, 21, 6, 1, -0.5};

model::SolarDay SolarDayOf(const Case& c) {
  return model::SolarDayOf({c.latitude, 0, 0, 0, 0, 0}, c.day, c.month);
}

// Covers that change from cell to cell, as a series' rows do.
double CoverAt(int i) { return 0.01 * (i % 100); }

void Cell(benchmark::State& state, Case c) {
  static diurnal::Day day;
  diurnal::DayOf(SolarDayOf(c), c.shape, day);
  int i = 0;
  for (auto _ : state) {
    const diurnal::Sunshine cell = diurnal::SunshineOf(day, c.beta, CoverAt(i++));
    benchmark::DoNotOptimize(cell.X_per);
  }
  state.counters["nodes"] = (c.beta < 0 || c.shape == 3 ? day.at_ends : day.at_noon).nodes;
}

void Setup(benchmark::State& state, Case c) {
  const model::SolarDay solar = SolarDayOf(c);
  static diurnal::Day day;
  for (auto _ : state) {
    diurnal::DayOf(solar, c.shape, day);
    benchmark::DoNotOptimize(day.at_ends.weight_sum);
  }
}

void Inverse(benchmark::State& state, Case c) {
  static diurnal::Day day;
  diurnal::DayOf(SolarDayOf(c), c.shape, day);
  int i = 0;
  for (auto _ : state) {
    const diurnal::Cover cover = diurnal::CoverOf(day, c.beta, 0.5 + (i++ % 100));
    benchmark::DoNotOptimize(cover.cover);
  }
}

void FineColumn(benchmark::State& state, Case c) {
  static diurnal::Day day;
  diurnal::DayOf(SolarDayOf(c), c.shape, day);
  model::FineColumn fine;
  for (auto _ : state) {
    diurnal::FillFineColumn(day, c.beta, fine);
    benchmark::DoNotOptimize(fine.M[1]);
  }
}

}  // namespace

BENCHMARK_CAPTURE(Cell, shape3_zenith, kZenith3)->Name("diurnal/cell/shape3_zenith");
BENCHMARK_CAPTURE(Cell, shape3_ordinary, kOrdinary3)->Name("diurnal/cell/shape3_ordinary");
BENCHMARK_CAPTURE(Cell, shape1_ordinary, kOrdinary1)->Name("diurnal/cell/shape1_ordinary");
BENCHMARK_CAPTURE(Cell, shape1_negative, kOrdinary1Negative)
    ->Name("diurnal/cell/shape1_ordinary_negative_beta");
BENCHMARK_CAPTURE(Setup, shape3_zenith, kZenith3)->Name("diurnal/day/shape3_zenith");
BENCHMARK_CAPTURE(Setup, shape3_ordinary, kOrdinary3)->Name("diurnal/day/shape3_ordinary");
BENCHMARK_CAPTURE(Setup, shape1_ordinary, kOrdinary1)->Name("diurnal/day/shape1_ordinary");
BENCHMARK_CAPTURE(Inverse, shape3_zenith, kZenith3)->Name("diurnal/inverse/shape3_zenith");
BENCHMARK_CAPTURE(Inverse, shape3_ordinary, kOrdinary3)->Name("diurnal/inverse/shape3_ordinary");
BENCHMARK_CAPTURE(FineColumn, shape3_ordinary, kOrdinary3)
    ->Name("diurnal/fine_column/shape3_ordinary");
BENCHMARK_MAIN();
