// The daytime cover of local days from hourly covers in UTC: a year of
// hourly values per cell, per cell and day,
//   - along a row of longitudes at one latitude (a grid's row: the daylight
//     of the latitude formed once, as the Python package forms it), and
//   - with the daylight formed for every cell (a latitude of its own each),
// and the daylight of one latitude and date alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "records/daytime_cover.hpp"

namespace {

constexpr std::int64_t kFirstDay = 18628;  // 2021-01-01
constexpr int kDays = 365;
constexpr int kCells = 64;

struct Field {
  std::vector<std::int64_t> seconds;
  std::vector<double> cover;  // a row of a year's values per cell
  Field() {
    std::mt19937 random(34);
    std::uniform_real_distribution<double> uniform(0, 1);
    for (int h = -24; h < (kDays + 1) * 24; ++h)
      seconds.push_back(kFirstDay * records::kSecondsPerDay + h * 3600);
    for (int c = 0; c < kCells; ++c)
      for (std::size_t t = 0; t < seconds.size(); ++t) cover.push_back(uniform(random));
  }
  records::SubDailyRecord Record(int cell) const {
    return {seconds.data(), cover.data() + cell * seconds.size(), 1, seconds.size(),
            3600,           records::StampPlace::kCentre};
  }
};

const Field& TheField() {
  static const Field field;
  return field;
}

void CoversOfCells(benchmark::State& state, bool daylight_per_cell) {
  const Field& field = TheField();
  std::vector<records::Daylight> daylight(kDays);
  double sum = 0;
  for (auto _ : state) {
    for (int cell = 0; cell < kCells; ++cell) {
      const double latitude = daylight_per_cell ? -60 + cell * 1.9 : 46.05;
      if (daylight_per_cell || cell == 0)
        for (int k = 0; k < kDays; ++k) daylight[k] = records::DaylightOf(latitude, kFirstDay + k);
      const double offset = records::SolarTimeOffset(cell * 5.625);
      std::size_t first = 0;
      for (int k = 0; k < kDays; ++k)
        sum +=
            records::DaytimeCoverOf(field.Record(cell), offset, kFirstDay + k, daylight[k], first);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kCells * kDays);
  state.counters["ns_per_cell_day"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCells * kDays,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RowOfLongitudes(benchmark::State& state) { CoversOfCells(state, false); }
void BM_DaylightPerCell(benchmark::State& state) { CoversOfCells(state, true); }

void BM_DaylightAlone(benchmark::State& state) {
  double sum = 0;
  for (auto _ : state)
    for (int k = 0; k < kDays; ++k) sum += records::DaylightOf(46.05, kFirstDay + k).sunrise;
  benchmark::DoNotOptimize(sum);
  state.counters["ns_per_day"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kDays,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RowOfLongitudes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaylightPerCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaylightAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
