// quorvane-batch-helper: the part of quorvane-batch that goes over every
// station and day, in one process.  Internal: run by the script only and
// installed beside it in libexec; not a user command.
//
//   quorvane-batch-helper options [ARGUMENT...]
//   quorvane-batch-helper start   PROGRAMS WHICH SPEC STATIONS TEMPLATE OUTDIR
//   quorvane-batch-helper prepare PROGRAMS WHICH SPEC STATIONS TEMPLATE OUTDIR
//   quorvane-batch-helper summary PROGRAMS INTERRUPTED TOTAL SKIPPED OUTDIR
//
// options reads quorvane-batch's own command line as every quorvane-*
//         command reads its own (support/options.hpp): --help and
//         --version are printed; a wrong command line gets its message
//         and status 2; otherwise one line "run NAME=VALUE ..." gives the
//         script its values as shell words (programs, which, spec, jobs,
//         hosts, and args, an array of STATIONS TEMPLATE OUTDIR).
//
// The arguments of the other modes are fixed in number and order and are
// never options, so a path may start with '-'.  PROGRAMS is the value of
// --programs, WHICH is "days" or "dates" and SPEC the value of that option.
//
// start   checks the values of the command line (status 2 and one message
//         when one is wrong), the station list, the template and OUTDIR
//         (status 1), with every name checked against the longest path the
//         batch will make, before anything is created; then creates OUTDIR
//         and its folder quorvane-batch/, in which the script takes its
//         lock, and writes the absolute OUTDIR followed by "/\n".
// prepare (under the lock) checks again, keeps copies of the station list
//         and the template, makes every run's folder and input.txt that is
//         not done for every program, and writes the job list, one run
//         "NAME/MM-DD" a line, to quorvane-batch/jobs; writes "TOTAL
//         SKIPPED\n" (runs of the batch; runs done before for every
//         program).
// summary counts the runs of the job list as done (every program marked),
//         failed (each listed with the first line of its messages),
//         interrupted or not started, and writes the summary line; status
//         0 when every run of the batch is done.
//
// The records in OUTDIR/quorvane-batch/: "stations" and "template.txt",
// the copies; "lock"; "jobs"; "joblog", GNU parallel's; "done/NAME/MM-DD.P"
// for each program P that completed in the run's folder; and
// "messages/NAME/MM-DD", what the programs of a started run wrote to
// standard error.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/calendar.hpp"
#include "model/model.hpp"
#include "model/template_file.hpp"
#include "support/files.hpp"
#include "support/options.hpp"
#include "support/station_list.hpp"

namespace {

using support::Fail;

constexpr const char* kCommand = "quorvane-batch";
constexpr const char* kStateFolder = "quorvane-batch";
constexpr const char* kDoneFolder = "done";
constexpr const char* kMessagesFolder = "messages";
constexpr const char* kStationsCopy = "stations";
constexpr const char* kTemplateCopy = "template.txt";
constexpr const char* kJobList = "jobs";

// The longest path below OUTDIR that the batch makes with a station's name
// in it, less the name: "quorvane-batch/done/NAME/MM-DD.cover2sd".
constexpr std::size_t kLongestBesideName =
    sizeof "quorvane-batch/done/" - 1 + sizeof "/MM-DD.cover2sd" - 1;

constexpr int kBadInput = 1;
constexpr int kBadCommandLine = 2;

std::string Shown(const std::string& path) {
  return support::stations::Visible(path, std::string::npos);
}

// "MM-DD", the folder of a date.
std::string DateFolder(model::calendar::Date date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d", date.month, date.day);
  return text;
}

std::vector<const char*> ProgramNames(const model::run_template::Programs& programs) {
  std::vector<const char*> names;
  if (programs.cover2sd) names.push_back("cover2sd");
  if (programs.sd2cover) names.push_back("sd2cover");
  return names;
}

// ---------------------------------------------------------------- OUTDIR

// OUTDIR as an absolute path: the real path where it exists, else the
// working folder and OUTDIR as written.
bool AbsolutePath(const std::string& outdir, std::string& absolute) {
  if (char* real = realpath(outdir.c_str(), nullptr)) {
    absolute = real;
    std::free(real);
    return true;
  }
  if (!outdir.empty() && outdir[0] == '/') {
    absolute = outdir;
    return true;
  }
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return Fail("cannot find the working folder: %s", std::strerror(errno));
  absolute = std::string(cwd) + "/" + outdir;
  std::free(cwd);
  return true;
}

// The longest file name the file system takes at `absolute` (its nearest
// existing folder).
std::size_t NameMax(const std::string& absolute) {
  std::string folder = absolute;
  while (true) {
    errno = 0;
    const long max = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (max > 0) return static_cast<std::size_t>(max);
    if (errno != ENOENT && errno != ENOTDIR) return NAME_MAX;
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return NAME_MAX;
    folder.erase(slash);
  }
}

// The longest station name the batch can make every file of a run for,
// below the absolute OUTDIR; 0 after a message when OUTDIR itself is too
// long.
std::size_t MaxStationName(const std::string& outdir, const std::string& absolute) {
  const std::size_t name_max = NameMax(absolute);
  for (std::size_t start = 0; start < absolute.size();) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    if (end - start > name_max) {
      Fail("%s: the name \"%s\" is longer than the file system's %zu bytes", Shown(outdir).c_str(),
           Shown(absolute.substr(start, end - start)).c_str(), name_max);
      return 0;
    }
    start = end + 1;
  }
  const std::size_t used = absolute.size() + 1 + kLongestBesideName;
  if (used + 1 >= PATH_MAX) {
    Fail("%s: the path is too long for the batch's files (%zu bytes and more, of %d)",
         Shown(outdir).c_str(), used + 1, PATH_MAX - 1);
    return 0;
  }
  const std::size_t by_path = PATH_MAX - 1 - used;
  return by_path < name_max ? by_path : name_max;
}

// Whether two files hold the same bytes; false when either cannot be read.
bool SameContents(const std::string& a, const std::string& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = fa ? std::fopen(b.c_str(), "rb") : nullptr;
  bool same = fa != nullptr && fb != nullptr;
  while (same) {
    char x[1 << 15], y[1 << 15];
    const std::size_t n = std::fread(x, 1, sizeof x, fa), m = std::fread(y, 1, sizeof y, fb);
    same = n == m && std::memcmp(x, y, n) == 0;
    if (n < sizeof x) break;
  }
  same = same && !std::ferror(fa) && !std::ferror(fb);
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// OUTDIR is new, an empty folder, or a batch made with the same station
// list and template (a batch stopped before it kept them is taken as new).
bool CheckOutdir(const std::string& outdir, const std::string& station_list,
                 const std::string& template_path) {
  const std::string shown = Shown(outdir);
  struct stat info;
  if (stat(outdir.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    return Fail("%s: cannot use: %s", shown.c_str(), std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode))
    return Fail("%s: exists and is not a folder; give a new or empty OUTDIR", shown.c_str());
  const std::string state = outdir + "/" + kStateFolder;
  if (IsFolder(state)) {
    struct Copy {
      const char* name;
      const std::string& original;
      const char* what;
    };
    for (const Copy& copy : {Copy{kStationsCopy, station_list, "station list"},
                             Copy{kTemplateCopy, template_path, "template"}}) {
      const std::string kept = state + "/" + copy.name;
      if (access(kept.c_str(), F_OK) == 0 && !SameContents(copy.original, kept))
        return Fail("%s was made with another %s (%s); give a new OUTDIR", shown.c_str(), copy.what,
                    Shown(kept).c_str());
    }
    return true;
  }
  DIR* folder = opendir(outdir.c_str());
  if (folder == nullptr) return Fail("%s: cannot read: %s", shown.c_str(), std::strerror(errno));
  bool empty = true;
  while (const dirent* entry = readdir(folder))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      empty = false;
  closedir(folder);
  if (!empty)
    return Fail("%s: exists and holds no batch of this command; give a new or empty OUTDIR",
                shown.c_str());
  return true;
}

// mkdir -p.
bool MakeFolders(const std::string& path) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      return Fail("%s: cannot create: %s", Shown(part).c_str(), std::strerror(errno));
    if (end == std::string::npos) break;
  }
  if (!IsFolder(path)) return Fail("%s: cannot create: %s", Shown(path).c_str(), "not a folder");
  return true;
}

// ---------------------------------------------------------------- checks

struct Batch {
  model::run_template::Programs programs;
  std::vector<model::calendar::Date> dates;
  std::vector<support::stations::Station> stations;
  model::Parameters P;
  std::string outdir;    // as given
  std::string absolute;  // absolute
};

// The arguments of start and prepare.
struct Arguments {
  std::string programs, which, spec, stations, template_path, outdir;
};

// Every check of the command line and the input files; the status to end
// with, 0 when all pass.
int Check(const Arguments& a, Batch& b) {
  if (!support::ParseProgramsOption(a.programs, b.programs)) return kBadCommandLine;
  if (!(a.which == "dates" ? model::calendar::ParseDates(a.spec, b.dates)
                           : model::calendar::ParseDays(a.spec, b.dates)))
    return kBadCommandLine;
  const std::string& station_list = a.stations;
  const std::string& template_path = a.template_path;
  b.outdir = a.outdir;
  if (b.outdir.empty()) return Fail("OUTDIR is empty"), kBadCommandLine;
  if (!AbsolutePath(b.outdir, b.absolute)) return kBadInput;
  const std::size_t max_name = MaxStationName(b.outdir, b.absolute);
  if (max_name == 0 || !support::stations::ReadStationList(station_list, max_name, b.stations) ||
      !model::run_template::ReadTemplate(kCommand, template_path, b.programs, b.P))
    return kBadInput;
  for (const support::stations::Station& s : b.stations)
    if (s.name == kStateFolder)
      return Fail("%s: line %ld: field 1 (name): \"%s\" is the name of the batch's own folder",
                  Shown(station_list).c_str(), s.line, kStateFolder),
             kBadInput;
  return CheckOutdir(b.outdir, station_list, template_path) ? 0 : kBadInput;
}

// ---------------------------------------------------------------- prepare

// Writes `text` to `path` whole, as the commands write their outputs
// (support::OpenOutputs): under a temporary name, then renamed.
bool WriteWhole(const std::string& path, const std::string& text) {
  support::Output output = {path.c_str(), nullptr, -1};
  if (!support::OpenOutputs(&output, 1)) return false;
  if (std::fwrite(text.data(), 1, text.size(), output.file) != text.size()) {
    Fail("%s: cannot write: %s", Shown(path).c_str(), std::strerror(errno));
    support::DiscardOutputs(&output, 1);
    return false;
  }
  return support::CommitOutputs(&output, 1);
}

bool ReadAll(const std::string& path, std::string& text) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return Fail("%s: cannot read: %s", Shown(path).c_str(), std::strerror(errno));
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  const bool ok = !std::ferror(in);
  std::fclose(in);
  return ok || Fail("%s: cannot read: %s", Shown(path).c_str(), std::strerror(EIO));
}

// Keeps a copy of `original` as `kept` unless the batch has one.
bool KeepCopy(const std::string& original, const std::string& kept) {
  if (access(kept.c_str(), F_OK) == 0) return true;
  std::string text;
  return ReadAll(original, text) && WriteWhole(kept, text);
}

// A folder below `parent` (an open folder), made if missing; its
// descriptor, or -1 after a message naming `path`.
int OpenFolder(int parent, const std::string& name, const std::string& path) {
  if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
    Fail("%s: cannot create: %s", Shown(path).c_str(), std::strerror(errno));
    return -1;
  }
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("%s: cannot open: %s", Shown(path).c_str(), std::strerror(errno));
  return fd;
}

// Writes the run's input.txt in the folder `run` (open) unless it holds
// that text already; a FIFO there is refused, not waited on.
bool WriteInput(int run, const std::string& text, const std::string& path) {
  int fd = openat(run, model::kInputFile, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    std::string old(text.size() + 1, '\0');
    const ssize_t n = read(fd, &old[0], old.size());
    close(fd);
    if (n == static_cast<ssize_t>(text.size()) && old.compare(0, text.size(), text) == 0)
      return true;
  }
  fd = openat(run, model::kInputFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return Fail("%s: cannot write: %s", Shown(path).c_str(), std::strerror(errno));
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int error = errno;
  if (close(fd) != 0 || !written)
    return Fail("%s: cannot write: %s", Shown(path).c_str(),
                std::strerror(written      ? errno
                              : error != 0 ? error
                                           : ENOSPC));
  return true;
}

// True when every program of the batch has its mark for the run.
bool Done(int done_station, const std::string& date_folder,
          const std::vector<const char*>& programs) {
  for (const char* program : programs) {
    const std::string mark = date_folder + "." + program;
    if (faccessat(done_station, mark.c_str(), F_OK, 0) != 0) return false;
  }
  return true;
}

struct Folders {
  int out = -1, done = -1, messages = -1;
};

void Close(Folders& f) {
  for (int fd : {f.out, f.done, f.messages})
    if (fd >= 0) close(fd);
  f = Folders();
}

int Prepare(const Batch& b, const std::string& station_list, const std::string& template_path) {
  const std::string state = b.absolute + "/" + kStateFolder;
  if (!KeepCopy(station_list, state + "/" + kStationsCopy) ||
      !KeepCopy(template_path, state + "/" + kTemplateCopy))
    return kBadInput;
  const std::vector<const char*> programs = ProgramNames(b.programs);
  Folders top;
  const int state_fd = open(state.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  top.out = open(b.absolute.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (state_fd < 0 || top.out < 0)
    return Fail("%s: cannot open: %s", Shown(b.outdir).c_str(), std::strerror(errno)), kBadInput;
  top.done = OpenFolder(state_fd, kDoneFolder, state + "/" + kDoneFolder);
  top.messages = OpenFolder(state_fd, kMessagesFolder, state + "/" + kMessagesFolder);
  close(state_fd);
  if (top.done < 0 || top.messages < 0) return Close(top), kBadInput;

  std::string jobs;
  long total = 0, skipped = 0;
  for (const support::stations::Station& s : b.stations) {
    const std::string folder = b.absolute + "/" + s.name;
    Folders station;
    station.out = OpenFolder(top.out, s.name, folder);
    station.done = station.out < 0 ? -1 : OpenFolder(top.done, s.name, state + "/done/" + s.name);
    station.messages =
        station.done < 0 ? -1 : OpenFolder(top.messages, s.name, state + "/messages/" + s.name);
    if (station.messages < 0) return Close(station), Close(top), kBadInput;
    for (const model::calendar::Date& date : b.dates) {
      ++total;
      const std::string run = DateFolder(date);
      if (Done(station.done, run, programs)) {
        ++skipped;
        continue;
      }
      const int run_fd = OpenFolder(station.out, run, folder + "/" + run);
      const bool ok = run_fd >= 0 && WriteInput(run_fd, model::run_template::RunInput(s, date, b.P),
                                                folder + "/" + run + "/" + model::kInputFile);
      if (run_fd >= 0) close(run_fd);
      if (!ok) return Close(station), Close(top), kBadInput;
      // Messages of an earlier try: the summary takes a run with messages
      // for one this batch started.
      unlinkat(station.messages, run.c_str(), 0);
      jobs += s.name + "/" + run + "\n";
    }
    Close(station);
  }
  Close(top);
  if (!WriteWhole(state + "/" + kJobList, jobs)) return kBadInput;
  std::printf("%ld %ld\n", total, skipped);
  return 0;
}

// ---------------------------------------------------------------- summary

// A program's own message starts with its name.
bool IsProgramMessage(const std::string& line) {
  return line.rfind("cover2sd: ", 0) == 0 || line.rfind("sd2cover: ", 0) == 0;
}

int Summary(char** argv) {
  model::run_template::Programs chosen;
  if (!support::ParseProgramsOption(argv[0], chosen)) return kBadCommandLine;
  const std::vector<const char*> programs = ProgramNames(chosen);
  const bool interrupted = std::strcmp(argv[1], "yes") == 0;
  const long total = std::atol(argv[2]), skipped = std::atol(argv[3]);
  const std::string outdir = argv[4], state = outdir + "/" + kStateFolder;
  std::string jobs;
  if (!ReadAll(state + "/" + kJobList, jobs)) return kBadInput;
  long done = 0, failed = 0, stopped = 0, not_started = 0;
  for (std::size_t start = 0; start < jobs.size();) {
    const std::size_t end = jobs.find('\n', start);
    const std::string run = jobs.substr(start, end - start);
    start = end == std::string::npos ? jobs.size() : end + 1;
    const std::string messages = state + "/messages/" + run;
    bool complete = true;
    for (const char* program : programs)
      complete = complete && access((state + "/done/" + run + "." + program).c_str(), F_OK) == 0;
    if (complete) {
      ++done;
      unlink(messages.c_str());
      continue;
    }
    std::FILE* text = std::fopen(messages.c_str(), "r");
    if (text == nullptr) {
      ++not_started;
      continue;
    }
    std::string line;
    for (int c; (c = std::getc(text)) != EOF && c != '\n';) line += static_cast<char>(c);
    std::fclose(text);
    if (interrupted && !IsProgramMessage(line)) {
      ++stopped;
      continue;
    }
    ++failed;
    std::fprintf(stderr, "%s: %s: %s\n", kCommand, Shown(outdir + "/" + run).c_str(),
                 line.empty() ? "did not complete" : Shown(line).c_str());
  }
  std::printf("%s: %ld runs done, %ld failed, ", kCommand, done, failed);
  if (interrupted || stopped > 0 || not_started > 0)
    std::printf("%ld interrupted, %ld not started, ", stopped, not_started);
  std::printf("%ld skipped as done before (of %ld)\n", skipped, total);
  return done + skipped == total ? 0 : kBadInput;
}

// ---------------------------------------------------------------- options

constexpr const char* kBatchUsage =
    "usage: quorvane-batch [options] [--] STATIONS TEMPLATE OUTDIR\n"
    "Runs cover2sd and sd2cover for every station of STATIONS and every day, each\n"
    "in OUTDIR/NAME/MM-DD/ with an input.txt made from TEMPLATE.\n"
    "  --days FIRST-LAST     days of the common year, 1 to 365 (default 1-365)\n"
    "  --dates DD.MM,...     these dates instead\n"
    "  --programs P          cover2sd, sd2cover or both (default both)\n"
    "  -j N                  N runs at a time (default: all cores)\n"
    "  -S HOSTS              GNU parallel's --sshlogin list: hosts that have the\n"
    "                        programs installed and share OUTDIR\n"
    "  -h, --help            this text\n"
    "  --version             the command's name and version\n"
    "  --                    ends the options (for paths starting with '-')\n"
    "A rerun of the same command skips the runs completed before.\n";

// `word` as one word of the shell, in single quotes.
std::string ShellWord(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// -j: 1 to 999999, no leading zero, as quorvane-cube takes it.
bool IsJobCount(const std::string& text) {
  bool digits = !text.empty() && text.size() <= 6 && text[0] != '0';
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  return digits;
}

int Options(int argc, char** argv) {
  const support::OptionSpec specs[] = {{'d', "--days", 0, "FIRST-LAST", false},
                                       {'D', "--dates", 0, "DD.MM,...", false},
                                       {'p', "--programs", 0, "cover2sd, sd2cover or both", false},
                                       {'j', nullptr, 'j', "a number", false},
                                       {'S', nullptr, 'S', "a host list", false}};
  support::CommandLine line;
  const int status = support::ReadCommandLine(argc, argv, kBatchUsage, specs,
                                              sizeof specs / sizeof specs[0], line);
  if (status >= 0) return status;
  std::string which, spec, programs = "both", jobs, hosts;
  for (const support::GivenOption& o : line.options) {
    if (o.code == 'd' || o.code == 'D') {
      if (!which.empty()) return Fail("--days and --dates exclude each other"), kBadCommandLine;
      which = o.code == 'd' ? "days" : "dates";
      spec = o.value;
    } else if (o.code == 'p') {
      programs = o.value;
    } else if (o.code == 'j') {
      if (!IsJobCount(o.value))
        return Fail("-j: \"%s\" is no number of runs at a time (1 to 999999)",
                    Shown(o.value).c_str()),
               kBadCommandLine;
      jobs = o.value;
    } else {
      hosts = o.value;
    }
  }
  if (line.operands.size() != 3)
    return support::WrongCommandLine("three names are needed (STATIONS TEMPLATE OUTDIR), %zu given",
                                     line.operands.size());
  if (which.empty()) which = "days", spec = "1-365";
  std::string words = "run programs=" + ShellWord(programs) + " which=" + which +
                      " spec=" + ShellWord(spec) + " jobs=" + ShellWord(jobs) +
                      " hosts=" + ShellWord(hosts) + " args=(";
  for (const std::string& operand : line.operands) words += " " + ShellWord(operand);
  std::printf("%s )\n", words.c_str());
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: quorvane-batch-helper options [ARGUMENT...]\n"
               "       quorvane-batch-helper start|prepare PROGRAMS days|dates SPEC STATIONS "
               "TEMPLATE OUTDIR\n"
               "       quorvane-batch-helper summary PROGRAMS INTERRUPTED TOTAL SKIPPED OUTDIR\n"
               "(run by quorvane-batch; see quorvane-batch(1))\n");
  return kBadCommandLine;
}

}  // namespace

int main(int argc, char** argv) {
  support::SetProgramName(kCommand);
  if (argc >= 2 && std::strcmp(argv[1], "options") == 0) return Options(argc - 1, argv + 1);
  if (argc != 8 && !(argc == 7 && std::strcmp(argv[1], "summary") == 0)) return Usage();
  const std::string mode = argv[1];
  if (mode == "summary") return Summary(argv + 2);
  if (mode != "start" && mode != "prepare") return Usage();
  const Arguments a = {argv[2], argv[3], argv[4], argv[5], argv[6], argv[7]};
  if (a.which != "days" && a.which != "dates") return Usage();
  Batch b;
  if (const int status = Check(a, b)) return status;
  if (mode == "prepare") return Prepare(b, a.stations, a.template_path);
  if (!MakeFolders(b.absolute + "/" + kStateFolder)) return kBadInput;
  if (!AbsolutePath(b.outdir, b.absolute)) return kBadInput;
  std::printf("%s/\n", b.absolute.c_str());
  return 0;
}
