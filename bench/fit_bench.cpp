// quorvane-fit on a 30-year daily record of one station (1961 to 1990,
// 10,957 rows), a fit per calendar month for each of the three shapes of
// both models (the programs' and the model through the day) and the three
// baselines with leave-one-year-out, from file to file; and the same with
// the programs' model alone (--models cloud_shape: the table before the
// model through the day).  Two records: cover in whole eighths (ECA&D,
// KNMI) and in tenths of an eighth (the daily means of DWD), which gives
// about one group of day and cover per row.  Figures: the command's work in
// this process (one core), and the command as its own process, with its
// CPU time and peak memory.
//
// Scale: records of 100 and 1,000 years (eighths, a fit per month), whose
// times should grow as the rows do; and, with QUORVANE_FIT_BENCH_LARGE=1,
// 400 stations of 68 years each (9.9 million rows, 290 MB of CSV), for the
// memory a network's record takes.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fit/fit_command.hpp"
#include "model/per_row.hpp"

extern char** environ;

namespace {

const char* const kSite = "52 6 0 5 11 0";  // De Bilt

// The records and outputs, in a folder of their own removed at the end.
struct Files {
  std::string dir, eighths, tenths, out;
  long rows = 0;
  ~Files() {
    if (dir.empty()) return;
    for (const std::string& file : {eighths, tenths, out, dir + "/peak"}) std::remove(file.c_str());
    rmdir(dir.c_str());
  }
};

// Sunshine as the relation of the field has it, (1 - N)^E with E from 1.15
// in winter to 0.7 in summer, plus noise, in tenths of an hour; 1 % missing;
// `stations` stations one after the other, each at its own latitude (a
// station column, with latitude and longitude, where there are several).
void WriteRecord(const std::string& path, bool tenths, int first, int years, int stations,
                 long& rows) {
  static const int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::mt19937 random(1961);
  std::normal_distribution<double> noise(0, 8);
  std::FILE* out = std::fopen(path.c_str(), "w");
  std::fputs(stations > 1 ? "station,latitude,longitude,date,cloud_oktas,sunshine_hours\n"
                          : "date,cloud_oktas,sunshine_hours\n",
             out);
  rows = 0;
  for (int s = 0; s < stations; ++s) {
    const double latitude = 52.1 - 0.05 * s;
    const model::Site site =
        stations > 1 ? model::Site{latitude, 0, 0, 5.18, 0, 0} : model::Site{52, 6, 0, 5, 11, 0};
    double DAY1[13][32];
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= 31; ++d) DAY1[m][d] = model::SolarDayOf(site, d, m).DAY1;
    char prefix[64] = "";
    if (stations > 1) std::snprintf(prefix, sizeof prefix, "S%03d,%.2f,5.18,", s, latitude);
    for (int y = first; y < first + years; ++y)
      for (int m = 1; m <= 12; ++m) {
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        for (int d = 1; d <= kLength[m - 1] + (m == 2 && leap); ++d) {
          ++rows;
          const double oktas =
              tenths ? static_cast<double>(random() % 81) / 10 : static_cast<double>(random() % 9);
          const double E = 0.925 + 0.225 * std::cos((m - 1) * 3.141592653589793 / 6);
          double percent = 100 * std::pow(1 - oktas / 8, E) + noise(random);
          percent = std::fmin(100, std::fmax(0, percent));
          if (random() % 100 == 0)
            std::fprintf(out, "%s%04d-%02d-%02d,%g,\n", prefix, y, m, d, oktas);
          else
            std::fprintf(out, "%s%04d-%02d-%02d,%g,%.1f\n", prefix, y, m, d, oktas,
                         percent * DAY1[m][d] / 100);
        }
      }
  }
  std::fclose(out);
}

const Files& MakeFiles() {
  static Files f;
  if (!f.dir.empty()) return f;
  char pattern[] = "/tmp/quorvane-fit-bench-XXXXXX";
  f.dir = mkdtemp(pattern);
  f.eighths = f.dir + "/eighths.csv";
  f.tenths = f.dir + "/tenths.csv";
  f.out = f.dir + "/fits.csv";
  WriteRecord(f.eighths, false, 1961, 30, 1, f.rows);
  WriteRecord(f.tenths, true, 1961, 30, 1, f.rows);
  return f;
}

std::vector<std::string> Arguments(const char* program, const Files& f, bool tenths,
                                   const char* models = "cloud_shape,diurnal_shape") {
  return {program, "--site", kSite, "--by",  "month", "--models",
          models,  "-o",     f.out, tenths ? f.tenths : f.eighths};
}

void FitInProcess(benchmark::State& state, bool tenths, const char* models) {
  const Files& f = MakeFiles();
  for (auto _ : state) {
    std::vector<std::string> args = Arguments("quorvane-fit", f, tenths, models);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (fit::RunFitCommand(static_cast<int>(args.size()), argv.data()) != 0)
      state.SkipWithError("quorvane-fit failed");
  }
  state.SetItemsProcessed(state.iterations() * f.rows);
}
BENCHMARK_CAPTURE(FitInProcess, eighths, false, "cloud_shape,diurnal_shape")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitInProcess, tenths_of_eighths, true, "cloud_shape,diurnal_shape")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitInProcess, eighths_cloud_shape_only, false, "cloud_shape")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitInProcess, tenths_of_eighths_cloud_shape_only, true, "cloud_shape")
    ->Unit(benchmark::kMillisecond);

// The command as its own process on `args`: wall time, its CPU time (wait4)
// and its peak memory as GNU time reports it.
void RunProcess(benchmark::State& state, const std::vector<std::string>& command,
                const std::string& dir) {
  const bool timed = access("/usr/bin/time", X_OK) == 0;
  const std::string peak_file = dir + "/peak";
  double cpu = 0;
  for (auto _ : state) {
    std::vector<std::string> args = command;
    if (timed) args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", peak_file});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start quorvane-fit");
      return;
    }
    int status = 0;
    rusage usage;
    wait4(pid, &status, 0, &usage);
    cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("quorvane-fit failed");
  }
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  if (timed) {
    std::FILE* peak = std::fopen(peak_file.c_str(), "r");
    double kib = 0;
    if (peak != nullptr && std::fscanf(peak, "%lf", &kib) == 1) state.counters["peak_KiB"] = kib;
    if (peak != nullptr) std::fclose(peak);
  }
}

void FitProcess(benchmark::State& state, bool tenths) {
  const Files& f = MakeFiles();
  RunProcess(state, Arguments(QUORVANE_FIT, f, tenths), f.dir);
  state.SetItemsProcessed(state.iterations() * f.rows);
}
BENCHMARK_CAPTURE(FitProcess, eighths, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FitProcess, tenths_of_eighths, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A record of `years` years (from 1001) by month, as its own process: the
// time of 1,000 years over that of 100 tells how the time grows.
void FitYears(benchmark::State& state) {
  const Files& f = MakeFiles();
  const int years = static_cast<int>(state.range(0));
  const std::string path = f.dir + "/years" + std::to_string(years) + ".csv";
  long rows = 0;
  WriteRecord(path, false, 1001, years, 1, rows);
  RunProcess(state, {QUORVANE_FIT, "--site", kSite, "--by", "month", "-o", f.out, path}, f.dir);
  state.SetItemsProcessed(state.iterations() * rows);
  std::remove(path.c_str());
}
BENCHMARK(FitYears)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 400 stations of 68 years: the memory of a network's record.
void FitStations(benchmark::State& state) {
  if (std::getenv("QUORVANE_FIT_BENCH_LARGE") == nullptr) {
    state.SkipWithError("set QUORVANE_FIT_BENCH_LARGE=1 for 400 stations of 68 years");
    for (auto _ : state) {
    }
    return;
  }
  const Files& f = MakeFiles();
  const std::string path = f.dir + "/stations.csv";
  long rows = 0;
  WriteRecord(path, false, 1951, 68, 400, rows);
  RunProcess(state, {QUORVANE_FIT, "-o", f.out, path}, f.dir);
  state.SetItemsProcessed(state.iterations() * rows);
  std::remove(path.c_str());
}
BENCHMARK(FitStations)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
