// quorvane-fit on a 30-year daily record of one station (1961 to 1990,
// 10,957 rows), a fit per calendar month for each of the three shapes with
// leave-one-year-out, from file to file.  Two records: cover in whole
// eighths (ECA&D, KNMI) and in tenths of an eighth (the daily means of DWD),
// which gives about one group of day and cover per row.  Figures: the
// command's work in this process (one core), and the command as its own
// process, with its CPU time and peak memory.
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

#include "per_row.hpp"
#include "fit_command.hpp"

extern char** environ;

namespace {

const char* const kSite = "52 6 0 5 11 0";  // De Bilt

struct Files {
  std::string dir, eighths, tenths, out;
  long rows = 0;
};

// Sunshine as the relation of the field has it, (1 - N)^E with E from 1.15
// in winter to 0.7 in summer, plus noise, in tenths of an hour; 1 % missing.
void WriteRecord(const std::string& path, bool tenths, long& rows) {
  static const int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const model::Site site = {52, 6, 0, 5, 11, 0};
  std::mt19937 random(1961);
  std::normal_distribution<double> noise(0, 8);
  std::FILE* out = std::fopen(path.c_str(), "w");
  std::fputs("date,cloud_oktas,sunshine_hours\n", out);
  rows = 0;
  for (int y = 1961; y <= 1990; ++y)
    for (int m = 1; m <= 12; ++m) {
      const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
      for (int d = 1; d <= kLength[m - 1] + (m == 2 && leap); ++d) {
        ++rows;
        const double oktas =
            tenths ? static_cast<double>(random() % 81) / 10 : static_cast<double>(random() % 9);
        const double E = 0.925 + 0.225 * std::cos((m - 1) * 3.141592653589793 / 6);
        const double DAY1 = model::SolarDayOf(site, d, m).DAY1;
        double percent = 100 * std::pow(1 - oktas / 8, E) + noise(random);
        percent = std::fmin(100, std::fmax(0, percent));
        if (random() % 100 == 0)
          std::fprintf(out, "%04d-%02d-%02d,%g,\n", y, m, d, oktas);
        else
          std::fprintf(out, "%04d-%02d-%02d,%g,%.1f\n", y, m, d, oktas, percent * DAY1 / 100);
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
  WriteRecord(f.eighths, false, f.rows);
  WriteRecord(f.tenths, true, f.rows);
  return f;
}

std::vector<std::string> Arguments(const char* program, const Files& f, bool tenths) {
  return {program, "--site", kSite, "--by", "month", "-o", f.out, tenths ? f.tenths : f.eighths};
}

void FitInProcess(benchmark::State& state, bool tenths) {
  const Files& f = MakeFiles();
  for (auto _ : state) {
    std::vector<std::string> args = Arguments("quorvane-fit", f, tenths);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (fit::RunFitCommand(static_cast<int>(args.size()), argv.data()) != 0)
      state.SkipWithError("quorvane-fit failed");
  }
  state.SetItemsProcessed(state.iterations() * f.rows);
}
BENCHMARK_CAPTURE(FitInProcess, eighths, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FitInProcess, tenths_of_eighths, true)->Unit(benchmark::kMillisecond);

// The command as its own process: wall time, its CPU time (wait4) and its
// peak memory as GNU time reports it.
void FitProcess(benchmark::State& state, bool tenths) {
  const Files& f = MakeFiles();
  const bool timed = access("/usr/bin/time", X_OK) == 0;
  const std::string peak_file = f.dir + "/peak";
  double cpu = 0;
  for (auto _ : state) {
    std::vector<std::string> args = Arguments(QUORVANE_FIT, f, tenths);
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
BENCHMARK_CAPTURE(FitProcess, eighths, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FitProcess, tenths_of_eighths, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
