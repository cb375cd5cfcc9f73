// quorvane-cube: what cover2sd and sd2cover compute for every station of a
// station list and every day, or the model through the day on the same
// grids (--diurnal), in one NetCDF-4 file.  See quorvane-cube(1).
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cube/cube_file.hpp"
#include "cube/station_day.hpp"
#include "model/calendar.hpp"
#include "model/template_file.hpp"
#include "records/series_input.hpp"
#include "support/files.hpp"
#include "support/number_text.hpp"
#include "support/options.hpp"
#include "support/progress.hpp"
#include "support/station_list.hpp"

namespace {

using support::Fail;

constexpr const char* kCommand = "quorvane-cube";
constexpr const char* kUsage =
    "usage: quorvane-cube [options] [--] STATIONS TEMPLATE OUT.nc\n"
    "Computes what cover2sd and sd2cover compute for every station of STATIONS\n"
    "and every day, each with an input.txt made from TEMPLATE, and writes it all\n"
    "into the NetCDF-4 file OUT.nc, replaced only when complete.\n"
    "  --days FIRST-LAST     days of the common year, 1 to 365 (default 1-365)\n"
    "  --dates DD.MM,...     these dates instead\n"
    "  --programs P          cover2sd, sd2cover or both (default both)\n"
    "  --diurnal             the model with the shape factor at every hour of the day\n"
    "                        on the template's grids (its beta has the opposite sign)\n"
    "  -j N                  N threads (default: all cores)\n"
    "  -q, --quiet           no progress line on the terminal\n"
    "  -h, --help            this text\n"
    "  --version             the command's name and version\n"
    "  --                    ends the options (for paths starting with '-')\n";

// -j as quorvane-batch takes it: 1 to 999999, no leading zero; more
// threads than kMaxThreads (or than blocks of work) are not started.
constexpr std::size_t kMostJobDigits = 6;
constexpr int kMaxThreads = 4096;

// Exit statuses.
constexpr int kBadInput = 1;
constexpr int kBadCommandLine = 2;

struct Options {
  std::string days, dates, programs = "both", jobs;
  bool have_days = false, have_dates = false, have_jobs = false;
  bool quiet = false;    // -q: no progress line
  bool diurnal = false;  // --diurnal: the model through the day
  std::vector<std::string> args;
};

// The options quorvane-batch takes too, with the same names and values.
const support::OptionSpec kOptions[] = {{'d', "--days", 0, "FIRST-LAST", false},
                                        {'D', "--dates", 0, "DD.MM,...", false},
                                        {'p', "--programs", 0, "cover2sd, sd2cover or both", false},
                                        {'u', "--diurnal", 0, nullptr, false},
                                        {'j', nullptr, 'j', "a number", false},
                                        {'q', "--quiet", 'q', nullptr, false}};

// Reads the command line into `o`; -1 to go on, else the exit status (0
// after --help or --version, 2 after a message).
int ParseCommandLine(int argc, char** argv, Options& o) {
  support::CommandLine line;
  const int status = support::ReadCommandLine(argc, argv, kUsage, kOptions,
                                              sizeof kOptions / sizeof kOptions[0], line);
  if (status >= 0) return status;
  for (const support::GivenOption& given : line.options) {
    switch (given.code) {
      case 'd':
        o.days = given.value, o.have_days = true;
        break;
      case 'D':
        o.dates = given.value, o.have_dates = true;
        break;
      case 'p':
        o.programs = given.value;
        break;
      case 'q':
        o.quiet = true;
        break;
      case 'u':
        o.diurnal = true;
        break;
      default:  // 'j'
        o.jobs = given.value, o.have_jobs = true;
    }
  }
  o.args = line.operands;
  if (o.args.size() != 3)
    return support::WrongCommandLine("three names are needed (STATIONS TEMPLATE OUT.nc), %zu given",
                                     o.args.size());
  return -1;
}

int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

bool ParseJobs(const Options& o, int& jobs) {
  jobs = AvailableCores();
  if (!o.have_jobs) return true;
  const std::string& t = o.jobs;
  bool digits = !t.empty() && t.size() <= kMostJobDigits && t[0] != '0';
  for (char c : t) digits = digits && c >= '0' && c <= '9';
  if (!digits)
    return Fail("-j: \"%s\" is no number of threads (1 to 999999)",
                support::stations::Visible(t).c_str());
  const long n = std::stol(t);
  jobs = n > kMaxThreads ? kMaxThreads : static_cast<int>(n);
  return true;
}

// Refuses an output that is one of the inputs (the same file by any name),
// which the finished cube would replace, before anything is read.
bool DistinctOutput(const std::string& out, const std::string& station_list,
                    const std::string& template_path) {
  return support::DistinctFiles({{station_list, "the station list", "", false},
                                 {template_path, "the template", "", false},
                                 {out, "the cube (OUT.nc)", "OUT.nc", false}});
}

// A word of the command line as a shell would take it back.
std::string Quoted(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word)
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::strchr("._/=:,+-@%", c) != nullptr);
  if (plain) return word;
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// CF's history: when, and the command line.
std::string History(int argc, char** argv) {
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm utc;
  if (gmtime_r(&now, &utc) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string line = std::string(when) + " quorvane-cube";
  for (int i = 1; i < argc; ++i) line += " " + Quoted(argv[i]);
  return line;
}

// ---------------------------------------------------------------- threads

// A queue of blocks between threads.
class Queue {
 public:
  void Put(cube::Block* block) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      blocks_.push_back(block);
    }
    ready_.notify_one();
  }
  cube::Block* Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !blocks_.empty(); });
    return Front();
  }
  // Take, giving up after `wait`: false with nothing taken.
  bool TakeWithin(std::chrono::milliseconds wait, cube::Block*& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ready_.wait_for(lock, wait, [this] { return !blocks_.empty(); })) return false;
    block = Front();
    return true;
  }

 private:
  cube::Block* Front() {
    cube::Block* block = blocks_.front();
    blocks_.pop_front();
    return block;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<cube::Block*> blocks_;
};

// A station and a run of days: the work of one block.
struct Unit {
  int station, first_day, days;
};

struct Work {
  const cube::Layout* layout;
  std::vector<Unit> units;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  Queue free, done;  // empty blocks; computed blocks, and one null per thread that ends
};

void ComputeBlock(const cube::Layout& layout, const Unit& unit, cube::Block& b) {
  const cube::Grids& g = layout.grids;
  const std::size_t forward = g.N.size() * g.beta.size(), inverse = g.SD.size() * g.beta.size();
  b.station = unit.station;
  b.first_day = unit.first_day;
  b.days = unit.days;
  for (int k = 0; k < unit.days; ++k) {
    const model::Parameters input = cube::StationDayParameters(
        layout.templ, layout.stations[static_cast<std::size_t>(unit.station)],
        layout.dates[static_cast<std::size_t>(unit.first_day + k)]);
    const std::size_t d = static_cast<std::size_t>(k);
    const cube::Day day = cube::ComputeStationDay(
        input, g, layout.programs, layout.evaluation, b.percent.data() + d * forward,
        b.hours.data() + d * forward, b.cover.data() + d * inverse);
    b.sunrise[d] = day.sunrise;
    b.sunset[d] = day.sunset;
    b.day_length[d] = day.day_length;
  }
}

// A computing thread: its own values throughout (ComputeStationDay reads
// and writes only its arguments); blocks come from and go to the queues.
void Worker(Work& work) {
  for (;;) {
    if (work.stop) break;
    const std::size_t i = work.next++;
    if (i >= work.units.size()) break;
    cube::Block* block = work.free.Take();
    ComputeBlock(*work.layout, work.units[i], *block);
    work.done.Put(block);
  }
  work.done.Put(nullptr);
}

// How long the writing thread waits for a block before it updates the
// progress line anyway.
constexpr std::chrono::milliseconds kProgressWait{100};

// Computes every block on `jobs` threads while this one writes them.
bool ComputeAndWrite(const cube::Layout& layout, int jobs, bool quiet,
                     std::vector<cube::Block>& blocks, const cube::CubeFile& file) {
  Work work;
  work.layout = &layout;
  const int per_block = cube::DaysPerChunk(layout);
  const int days = static_cast<int>(layout.dates.size());
  for (int s = 0; s < static_cast<int>(layout.stations.size()); ++s)
    for (int d = 0; d < days; d += per_block)
      work.units.push_back({s, d, per_block < days - d ? per_block : days - d});
  for (auto& block : blocks) work.free.Put(&block);
  std::vector<std::thread> threads;
  bool ok = true;
  try {
    for (int t = 0; t < jobs; ++t) threads.emplace_back(Worker, std::ref(work));
  } catch (const std::system_error& e) {
    ok = Fail("cannot start a thread: %s", e.what());
    work.stop = true;
  }
  // Station-days written, counted by this thread alone.
  support::Progress progress(kCommand, "station-days",
                             static_cast<long>(layout.stations.size()) * days, !quiet);
  long written = 0;
  for (std::size_t ended = 0; ended < threads.size();) {
    progress.Update(written);
    // The line's clock goes on while a block takes long.
    cube::Block* block = nullptr;
    if (!work.done.TakeWithin(kProgressWait, block)) continue;
    if (block == nullptr) {
      ++ended;
      continue;
    }
    if (ok && !cube::WriteBlock(file, layout, *block)) {
      ok = false;
      work.stop = true;
    }
    written += block->days;
    work.free.Put(block);
  }
  for (auto& t : threads) t.join();
  return ok;
}

// The memory the computation will take, against the machine's, so that a
// grid too large is refused before anything is created.
bool AllocateBlocks(const cube::Layout& layout, int jobs, std::vector<cube::Block>& blocks) {
  const int days = cube::DaysPerChunk(layout);
  const std::size_t count = 2 * static_cast<std::size_t>(jobs);
  const double bytes = count * cube::BlockBytes(layout, days);
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  bool fits = !(pages > 0 && page_size > 0 && bytes > static_cast<double>(pages) * page_size);
  if (fits) {
    try {
      blocks.resize(count);
      for (auto& b : blocks) cube::SizeBlock(layout, days, b);
    } catch (const std::bad_alloc&) {
      fits = false;
    }
  }
  if (!fits)
    return Fail("no memory for %d threads' blocks of %d days (%.0f bytes)", jobs, days, bytes);
  return true;
}

// Ends a run whose file could not be written: removes it and exits at
// once.  After a file that failed to close (a full disk), the HDF5 library
// under NetCDF crashes in its own exit handler; none of them is needed.
[[noreturn]] void EndFailed(support::Output& output) {
  support::DiscardOutputs(&output, 1);
  std::fflush(nullptr);
  _exit(kBadInput);
}

int Run(int argc, char** argv) {
  support::SetProgramName(kCommand);
  Options o;
  const int status = ParseCommandLine(argc, argv, o);
  if (status >= 0) return status;
  cube::Layout layout;
  int jobs;
  if (!support::ParseProgramsOption(o.programs, layout.programs) || !ParseJobs(o, jobs))
    return kBadCommandLine;
  if (o.have_days && o.have_dates) {
    Fail("--days and --dates exclude each other");
    return kBadCommandLine;
  }
  if (o.have_dates ? !model::calendar::ParseDates(o.dates, layout.dates)
                   : !model::calendar::ParseDays(o.have_days ? o.days : "1-365", layout.dates))
    return kBadCommandLine;
  const std::string &station_path = o.args[0], &template_path = o.args[1], &out = o.args[2];
  if (out.empty()) {
    Fail("OUT.nc is empty");
    return kBadCommandLine;
  }
  if (support::IsStandardStream(out)) {
    Fail(
        "OUT.nc: a NetCDF file cannot go to standard output (-); name a file (./- for one "
        "named -)");
    return kBadCommandLine;
  }
  if (!DistinctOutput(out, station_path, template_path)) return kBadCommandLine;
  if (!support::stations::ReadStationList(station_path, support::stations::kLongestStationName,
                                          layout.stations) ||
      !model::run_template::ReadTemplate(kCommand, template_path, layout.programs, layout.templ))
    return kBadInput;
  if (o.diurnal) {
    // The model through the day knows the three shapes alone; the programs
    // compute any other with the shape factor 0.
    if (!records::IsCloudShape(layout.templ.shape)) {
      support::NumberText shape;
      Fail("%s: shape %s: the model through the day (--diurnal) takes shapes 1, 2 and 3",
           support::stations::Visible(template_path).c_str(),
           support::ShortestText(layout.templ.shape, shape));
      return kBadInput;
    }
    layout.evaluation = cube::Evaluation::kDiurnal;
  }
  layout.grids = cube::WalkGrids(layout.templ, layout.programs);
  layout.history = History(argc, argv);

  const std::size_t blocks_of_work =
      layout.stations.size() *
      ((layout.dates.size() + cube::DaysPerChunk(layout) - 1) / cube::DaysPerChunk(layout));
  if (static_cast<std::size_t>(jobs) > blocks_of_work) jobs = static_cast<int>(blocks_of_work);
  std::vector<cube::Block> blocks;
  if (!AllocateBlocks(layout, jobs, blocks)) return kBadInput;

  // NetCDF writes the file by its name: a file of its own where OUT.nc is
  // a device or a FIFO, copied into it at the end.
  support::Output output = {out.c_str(), nullptr, -1, true};
  if (!support::OpenOutputs(&output, 1)) return kBadInput;
  cube::CubeFile file;
  if (!cube::CreateCube(support::TempName(output), out, layout, file)) EndFailed(output);
  if (!ComputeAndWrite(layout, jobs, o.quiet, blocks, file)) {
    cube::AbandonCube(file);
    EndFailed(output);
  }
  if (!cube::CloseCube(file)) EndFailed(output);
  return support::CommitOutputs(&output, 1) ? 0 : kBadInput;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
