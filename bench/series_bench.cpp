// quorvane-series from file to file: 10 stations x 100 years of daily rows
// (365,250 rows) with a cloud cover and a sunshine duration each, forward
// and inverse, the way quorvane-import writes them, with the daily model
// and with --diurnal (the model through the day).  Two figures: the
// command's work in this process (one core), and the installed command as
// its own process, with its peak memory, on the whole series and on one
// station-year (memory does not grow with the rows).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "series/series_command.hpp"

extern char** environ;

namespace {

const char* const kStations[10] = {"4970 49 45 47 7 3 20", "433 52 28 3 13 24 6",
                                   "260 52 6 0 5 11 0",    "94728 40 46 44 -73 58 11",
                                   "44 52 56 0 8 14 0",    "syd -33 52 0 151 12 0",
                                   "ny 78 55 0 11 56 0",   "quito 0 -13 0 -78 31 0",
                                   "reyk 64 8 0 -21 56 0", "cape -33 55 0 18 25 0"};

struct Files {
  std::string dir, stations, series, year, out;
  long rows = 0;
};

// Writes the station list and two series: 10 stations x 100 years, and one
// station-year.  Sunshine in hours with one decimal, cover in eighths, a
// few missing values, as the archives hold them.
const Files& MakeFiles() {
  static Files f;
  if (!f.dir.empty()) return f;
  char pattern[] = "/tmp/quorvane-series-bench-XXXXXX";
  f.dir = mkdtemp(pattern);
  f.stations = f.dir + "/stations.txt";
  f.series = f.dir + "/series.csv";
  f.year = f.dir + "/year.csv";
  f.out = f.dir + "/out.csv";
  std::FILE* st = std::fopen(f.stations.c_str(), "w");
  for (const char* s : kStations) std::fprintf(st, "%s\n", s);
  std::fclose(st);
  std::mt19937 random(2026);
  std::FILE* series = std::fopen(f.series.c_str(), "w");
  std::FILE* year = std::fopen(f.year.c_str(), "w");
  const char* header = "station,date,sunshine_hours,cloud_cover,cloud_window\n";
  std::fputs(header, series);
  std::fputs(header, year);
  static const int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (const char* s : kStations) {
    const std::string name(s, std::string(s).find(' '));
    for (int y = 1921; y <= 2020; ++y)
      for (int m = 1; m <= 12; ++m) {
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        for (int d = 1; d <= kLength[m - 1] + (m == 2 && leap); ++d) {
          const int oktas = static_cast<int>(random() % 9);
          const int tenths = static_cast<int>(random() % 120);
          char line[96];
          if (random() % 50 == 0)
            std::snprintf(line, sizeof line, "%s,%04d-%02d-%02d,,%g,24h\n", name.c_str(), y, m, d,
                          oktas / 8.0);
          else
            std::snprintf(line, sizeof line, "%s,%04d-%02d-%02d,%d.%d,%g,24h\n", name.c_str(), y, m,
                          d, tenths / 10, tenths % 10, oktas / 8.0);
          std::fputs(line, series);
          if (y == 2020 && s == kStations[0]) std::fputs(line, year);
          ++f.rows;
        }
      }
  }
  std::fclose(series);
  std::fclose(year);
  return f;
}

int RunInProcess(const Files& f, bool diurnal) {
  std::vector<std::string> args = {"quorvane-series", "--stations", f.stations, "--beta", "0.5",
                                   "--shape",         "2",          "-o",       f.out,    f.series};
  if (diurnal) args.insert(args.begin() + 1, "--diurnal");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return series::RunSeriesCommand(static_cast<int>(args.size()), argv.data());
}

void SeriesInProcess(benchmark::State& state, bool diurnal) {
  const Files& f = MakeFiles();
  for (auto _ : state)
    if (RunInProcess(f, diurnal) != 0) state.SkipWithError("quorvane-series failed");
  state.SetItemsProcessed(state.iterations() * f.rows);
}
BENCHMARK_CAPTURE(SeriesInProcess, daily, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SeriesInProcess, diurnal, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The command as its own process: wall time, and its peak memory as GNU
// time reports it (a child's own figure from wait4 would include the
// memory of this process, which it shares until it runs the command).
void SeriesProcess(benchmark::State& state, bool whole, bool diurnal) {
  const Files& f = MakeFiles();
  const std::string& input = whole ? f.series : f.year;
  const long rows = whole ? f.rows : 366;
  const bool timed = access("/usr/bin/time", X_OK) == 0;
  const std::string peak_file = f.dir + "/peak";
  for (auto _ : state) {
    std::vector<std::string> args = {QUORVANE_SERIES, "--stations", f.stations, "--beta", "0.5",
                                     "--shape",       "2",          "-o",       f.out,    input};
    if (diurnal) args.insert(args.begin() + 1, "--diurnal");
    if (timed) args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", peak_file});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start quorvane-series");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("quorvane-series failed");
  }
  state.SetItemsProcessed(state.iterations() * rows);
  if (timed) {
    std::FILE* peak = std::fopen(peak_file.c_str(), "r");
    double kib = 0;
    if (peak != nullptr && std::fscanf(peak, "%lf", &kib) == 1) state.counters["peak_KiB"] = kib;
    if (peak != nullptr) std::fclose(peak);
  }
}
BENCHMARK_CAPTURE(SeriesProcess, ten_stations_100_years, true, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SeriesProcess, one_station_year, false, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SeriesProcess, ten_stations_100_years_diurnal, true, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SeriesProcess, one_station_year_diurnal, false, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
