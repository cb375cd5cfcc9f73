// Outputs whose names lead to a device, a FIFO or an open stream: every
// command writes into them and never replaces them (support::WrittenInPlace),
// where a regular file at the name is replaced whole.  /dev/null itself is
// checked once; elsewhere links lead to /dev/zero, which takes what is
// written as /dev/null does (a program of the machine's that replaced
// /dev/null would fail every test of this file otherwise).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support.hpp"

namespace {

using test_support::InputText;
using test_support::Snapshot;
using test_support::TempDir;
using test_support::WriteFile;

// ---------------------------------------------------------------- inputs

// Days of a KNMI file, 28 a month from January 2000.
std::string Knmi(int days) {
  std::string text =
      "SOURCE: KNMI style daily file written for these tests\n"
      "# STN,YYYYMMDD,DDVEC,   SQ,   SP,   NG,   UG\n";
  char line[96];
  for (int i = 0; i < days; ++i) {
    std::snprintf(line, sizeof line, "  260,%04d%02d%02d,  250,%5d,   34,%5d,   82\n",
                  2000 + i / 336, i / 28 % 12 + 1, i % 28 + 1, i * 7 % 120, i % 9);
    text += line;
  }
  return text;
}

// Two years of three days a month, the sunshine falling with the cover.
std::string FitRecord() {
  std::string text = "date,cloud_oktas,sunshine_hours\n";
  char line[64];
  for (int year = 2001; year <= 2002; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day : {5, 15, 25}) {
        const int oktas = (month * 3 + day) % 9;
        std::snprintf(line, sizeof line, "%d-%02d-%02d,%d,%.1f\n", year, month, day, oktas,
                      12 - oktas * 1.3);
        text += line;
      }
  return text;
}

// Every command's inputs, in `dir`.
void WriteInputs(const TempDir& dir) {
  WriteFile(dir / "series.csv", "date,cloud_cover\n2014-06-21,0.5\n2014-06-22,0.25\n");
  WriteFile(dir / "knmi.txt", Knmi(60));
  WriteFile(dir / "fit.csv", FitRecord());
  WriteFile(dir / "stations.txt", "ljubljana 46 3 0 14 30 0\n");
  // The cube's template: input.txt's values but the site's.
  WriteFile(dir / "template.txt", InputText());
}

// ---------------------------------------------------------------- runs

struct Command {
  const char* what;
  std::string program;
  std::string args;  // "OUT" stands for the output's name
  bool netcdf;       // its bytes differ run to run (the history in it)
};

std::vector<Command> Commands() {
  std::vector<Command> commands = {
      {"quorvane-series -o", SERIES_COMMAND,
       "--site '46 3 0 14 30 0' --beta 0.5 --shape 1 -o OUT series.csv", false},
      {"quorvane-import -o", IMPORT_COMMAND, "knmi -q -o OUT knmi.txt", false},
      {"quorvane-import --stations-out", IMPORT_COMMAND,
       "knmi -q --site '52 6 0 5 11 0' --stations-out OUT -o imported.csv knmi.txt", false},
      {"quorvane-fit -o", FIT_COMMAND, "--site '46 3 0 14 30 0' -q -o OUT fit.csv", false},
  };
#ifdef CUBE_COMMAND
  commands.push_back(
      {"quorvane-cube", CUBE_COMMAND, "-q --dates 21.06 stations.txt template.txt OUT", true});
#endif
  return commands;
}

// `args` with OUT made `out`.
std::string WithOutput(std::string args, const std::string& out) {
  return args.replace(args.find("OUT"), 3, "'" + out + "'");
}

// Runs `program` in `dir` with $TMPDIR `tmp`.
test_support::Run RunWithTemp(const TempDir& dir, const TempDir& tmp, const std::string& program,
                              const std::string& args) {
  return test_support::RunIn(
      dir.path(), "/usr/bin/env",
      "TMPDIR='" + tmp.path() + "' '" + test_support::CommandPath(program) + "' " + args);
}

// What a command writes to a regular output.
std::string RegularOutput(const Command& c) {
  TempDir dir, tmp;
  WriteInputs(dir);
  const test_support::Run run = RunWithTemp(dir, tmp, c.program, WithOutput(c.args, "out"));
  EXPECT_EQ(run.status, 0) << c.what << ": " << run.error;
  return test_support::ReadFile(dir / "out");
}

// Reads a FIFO to its end on a thread of its own, from before a writer
// opens it; Bytes waits for the end, and lets the reader go where no writer
// ever came.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) : path_(path) {
    thread_ = std::thread([this] {
      const int fd = open(path_.c_str(), O_RDONLY);
      if (fd < 0) return;
      char buffer[4096];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes_.append(buffer, static_cast<std::size_t>(n));
      close(fd);
    });
  }
  ~FifoReader() { Bytes(); }
  const std::string& Bytes() {
    if (thread_.joinable()) {
      const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);  // a reader still waiting
      if (fd >= 0) close(fd);
      thread_.join();
    }
    return bytes_;
  }

 private:
  std::string path_, bytes_;
  std::thread thread_;
};

// The kind, and a device's number, of what `path` leads to.
struct Node {
  mode_t type = 0;
  dev_t rdev = 0;
  bool operator==(const Node& o) const { return type == o.type && rdev == o.rdev; }
};
Node NodeOf(const std::string& path, bool follow = true) {
  struct stat info;
  if ((follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) return {};
  return {static_cast<mode_t>(info.st_mode & S_IFMT), info.st_rdev};
}
const Node kNullDevice = {S_IFCHR, makedev(1, 3)};

// No temporary file of an output anywhere in `dir`.
void ExpectNoTemporaryFile(const std::string& dir) {
  for (const auto& entry : Snapshot(dir))
    EXPECT_EQ(entry.first.find(".unfinished-"), std::string::npos) << entry.first;
}

// A NetCDF-4 file starts with HDF5's signature.
bool IsNetcdf4(const std::string& bytes) { return bytes.compare(0, 8, "\x89HDF\r\n\x1a\n") == 0; }

// ---------------------------------------------------------------- tests

TEST(InPlace, DevNullAFifoAndStandardOutputGetTheBytesAndStayWhatTheyWere) {
  ASSERT_EQ(NodeOf("/dev/null"), kNullDevice) << "/dev/null was no device before the runs";
  enum Kind { kDevNull, kFifo, kStandardOutput };
  // Standard output is a file the shell opened: /dev/stdout leads to it
  // through /proc, and the link there is not to be replaced.
  const struct {
    Kind kind;
    const char* out;
  } destinations[] = {{kDevNull, "/dev/null"}, {kFifo, "fifo"}, {kStandardOutput, "/dev/stdout"}};
  for (const Command& c : Commands()) {
    const std::string regular = RegularOutput(c);
    for (const auto& d : destinations) {
      SCOPED_TRACE(std::string(c.what) + " " + d.out);
      TempDir dir, tmp;
      WriteInputs(dir);
      if (d.kind == kFifo) {
        ASSERT_EQ(mkfifo((dir / d.out).c_str(), 0644), 0);
      }
      std::unique_ptr<FifoReader> reader(d.kind == kFifo ? new FifoReader(dir / d.out) : nullptr);
      const test_support::Run run = RunWithTemp(dir, tmp, c.program, WithOutput(c.args, d.out));
      EXPECT_EQ(run.status, 0) << run.error;
      if (d.kind != kDevNull) {
        const std::string& bytes = reader ? reader->Bytes() : run.output;
        if (c.netcdf)
          EXPECT_TRUE(IsNetcdf4(bytes)) << bytes.substr(0, 8);
        else
          EXPECT_EQ(bytes, regular);
      }
      EXPECT_EQ(NodeOf("/dev/null", false), kNullDevice) << "/dev/null was replaced";
      if (d.kind == kFifo) {
        EXPECT_EQ(NodeOf(dir / d.out, false).type, static_cast<mode_t>(S_IFIFO));
      }
      ExpectNoTemporaryFile(dir.path());
      EXPECT_TRUE(Snapshot(tmp.path()).empty()) << "left in $TMPDIR";
    }
  }
}

TEST(InPlace, ADeviceNodeOfOnesOwnStaysADevice) {
  if (geteuid() != 0)
    GTEST_SKIP() << "making a device node (mknod) needs root; the tests run as root in CI";
  for (const Command& c : Commands())
    for (const bool linked : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (linked ? " a link to a device" : " a device"));
      TempDir dir, tmp, devices;
      WriteInputs(dir);
      // A copy of /dev/null: what is written goes nowhere.
      ASSERT_EQ(mknod((devices / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
      std::string out = devices / "null";
      if (linked) {
        ASSERT_EQ(symlink(out.c_str(), (dir / "out").c_str()), 0);
        out = "out";
      }
      const auto before = Snapshot(dir.path());
      const test_support::Run run = RunWithTemp(dir, tmp, c.program, WithOutput(c.args, out));
      EXPECT_EQ(run.status, 0) << run.error;
      EXPECT_EQ(NodeOf(devices / "null", false), kNullDevice) << "the device was replaced";
      if (linked) {
        EXPECT_EQ(Snapshot(dir.path()).at("out"), before.at("out"));
      }
      ExpectNoTemporaryFile(dir.path());
      EXPECT_TRUE(Snapshot(tmp.path()).empty()) << "left in $TMPDIR";
    }
}

// cover2sd reads ncol back and sd2cover ncol and calculations.txt: in place,
// they are written whole in $TMPDIR first and copied into the device.
TEST(InPlace, TheProgramsFilesLinkedToADeviceOrAFifo) {
  TempDir plain;
  WriteFile(plain / "input.txt", InputText());
  ASSERT_EQ(test_support::RunIn(plain.path(), COVER2SD).status, 0);
  ASSERT_EQ(test_support::RunIn(plain.path(), SD2COVER).status, 0);
  const auto complete = Snapshot(plain.path());
  for (const char* name : {"ncol", "calculations.txt", "Quorvane_output_percentage.txt"}) {
    for (const bool fifo : {false, true}) {
      SCOPED_TRACE(std::string(name) + (fifo ? " a FIFO" : " a link to /dev/zero"));
      TempDir dir, tmp;
      WriteFile(dir / "input.txt", InputText());
      if (fifo)
        ASSERT_EQ(mkfifo((dir / name).c_str(), 0644), 0);
      else
        ASSERT_EQ(symlink("/dev/zero", (dir / name).c_str()), 0);
      const auto special = Snapshot(dir.path()).at(name);
      std::string through_fifo;
      for (const std::string& program : {std::string(COVER2SD), std::string(SD2COVER)}) {
        // ncol comes from both programs, each table from one.
        const bool writes = std::string(name) == "ncol" ||
                            (std::string(name) == "calculations.txt") == (program == SD2COVER);
        std::unique_ptr<FifoReader> reader(fifo && writes ? new FifoReader(dir / name) : nullptr);
        const test_support::Run run = RunWithTemp(dir, tmp, program, "");
        EXPECT_EQ(run.status, 0) << run.error;
        EXPECT_EQ(run.error, "");
        if (reader) through_fifo = reader->Bytes();
      }
      if (fifo) {
        EXPECT_EQ(through_fifo, complete.at(name));
      }
      auto after = Snapshot(dir.path());
      EXPECT_EQ(after.at(name), special) << "replaced";
      after.erase(name);
      auto expected = complete;
      expected.erase(name);
      EXPECT_EQ(after, expected);
      EXPECT_TRUE(Snapshot(tmp.path()).empty()) << "left in $TMPDIR";
    }
  }
}

// The pictures of quorvane-plot (staged outputs) and of quorvane-fit
// (a staged folder) whose names are links to a device.
TEST(InPlace, PicturesIntoADevice) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
    FAIL() << "gnuplot (Debian package gnuplot-nox) is not installed";
  {
    SCOPED_TRACE("quorvane-plot");
    TempDir dir, tmp;
    WriteFile(dir / "input.txt", InputText());
    ASSERT_EQ(test_support::RunIn(dir.path(), COVER2SD).status, 0);
    ASSERT_EQ(test_support::RunIn(dir.path(), SD2COVER).status, 0);
    ASSERT_EQ(symlink("/dev/zero", (dir / "Quorvane_output.png").c_str()), 0);
    const test_support::Run run = RunWithTemp(dir, tmp, PLOT_COMMAND, ".");
    EXPECT_EQ(run.status, 0) << run.error;
    const auto after = Snapshot(dir.path());
    EXPECT_EQ(after.at("Quorvane_output.png"), "<link to /dev/zero>");
    EXPECT_EQ(after.at("Quorvane_output_percentage.png").compare(1, 3, "PNG"), 0);
    ExpectNoTemporaryFile(dir.path());
    EXPECT_TRUE(Snapshot(tmp.path()).empty()) << "left in $TMPDIR";
  }
  {
    SCOPED_TRACE("quorvane-fit --plot");
    TempDir dir, tmp;
    WriteInputs(dir);
    ASSERT_EQ(mkdir((dir / "plots").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir / "plots/fit_observed.png").c_str()), 0);
    const test_support::Run run =
        RunWithTemp(dir, tmp, FIT_COMMAND, "--site '46 3 0 14 30 0' -q --plot plots fit.csv");
    EXPECT_EQ(run.status, 0) << run.error;
    const auto plots = Snapshot(dir / "plots");
    EXPECT_EQ(plots.at("fit_observed.png"), "<link to /dev/zero>");
    EXPECT_EQ(plots.at("fit_residuals.png").compare(1, 3, "PNG"), 0);
    EXPECT_EQ(plots.size(), 3U) << "the hidden folder left";  // observed, residuals, rmse
    EXPECT_TRUE(Snapshot(tmp.path()).empty()) << "left in $TMPDIR";
  }
}

// A device that takes no bytes: the write fails as on a full disk, and
// every staged output of the run stays as it was.
TEST(InPlace, AFullDeviceIsAFailedWrite) {
  for (const Command& c : Commands()) {
    SCOPED_TRACE(c.what);
    TempDir dir, tmp;
    WriteInputs(dir);
    const auto before = Snapshot(dir.path());
    const test_support::Run run = RunWithTemp(dir, tmp, c.program, WithOutput(c.args, "/dev/full"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.error.find(": /dev/full: cannot write: No space left on device\n"),
              std::string::npos)
        << run.error;
    EXPECT_EQ(Snapshot(dir.path()), before);
    EXPECT_TRUE(Snapshot(tmp.path()).empty()) << "left in $TMPDIR";
  }
  {
    // ncol is copied before the tables are renamed: the earlier tables stay.
    TempDir dir, tmp;
    WriteFile(dir / "input.txt", InputText());
    ASSERT_EQ(test_support::RunIn(dir.path(), COVER2SD).status, 0);
    std::remove((dir / "ncol").c_str());
    ASSERT_EQ(symlink("/dev/full", (dir / "ncol").c_str()), 0);
    const auto before = Snapshot(dir.path());
    WriteFile(dir / "input.txt", InputText({{6, 22}}));
    const test_support::Run run = RunWithTemp(dir, tmp, COVER2SD, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, "cover2sd: ncol: cannot write: No space left on device\n");
    auto after = Snapshot(dir.path());
    after["input.txt"] = before.at("input.txt");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(Snapshot(tmp.path()).empty()) << "left in $TMPDIR";
  }
}

// A device replaces nothing: two outputs may both be one device.
TEST(InPlace, TwoOutputsIntoOneDevice) {
  TempDir dir, tmp;
  WriteInputs(dir);
  const test_support::Run run =
      RunWithTemp(dir, tmp, IMPORT_COMMAND,
                  "knmi -q --site '52 6 0 5 11 0' -o /dev/zero --stations-out /dev/zero knmi.txt");
  EXPECT_EQ(run.status, 0) << run.error;
  // The same regular file twice is still refused.
  const test_support::Run twice =
      RunWithTemp(dir, tmp, IMPORT_COMMAND,
                  "knmi -q --site '52 6 0 5 11 0' -o a.csv --stations-out a.csv knmi.txt");
  EXPECT_EQ(twice.status, 2);
  EXPECT_NE(twice.error.find("a.csv: is the series (-o) a.csv; give --stations-out another file"),
            std::string::npos)
      << twice.error;
}

// A pipe whose reader has gone ends the run by SIGPIPE, as it ends any
// command of a pipe, and the run's other outputs leave nothing behind.
TEST(InPlace, AClosedPipeEndsTheRunAndLeavesNoTemporaryFile) {
  TempDir dir, tmp;
  WriteFile(dir / "knmi.txt", Knmi(9000));  // far more than a pipe holds
  const test_support::Run run = test_support::RunIn(
      dir.path(), "/bin/bash",
      "-c \"'" + test_support::CommandPath(IMPORT_COMMAND) +
          "' knmi -q --site '52 6 0 5 11 0' -o /dev/stdout --stations-out st.txt knmi.txt | "
          "head -c 10 >/dev/null; exit \\${PIPESTATUS[0]}\"");
  EXPECT_NE(run.status, 0);
  EXPECT_FALSE(test_support::Exists(dir / "st.txt"));
  ExpectNoTemporaryFile(dir.path());
}

}  // namespace
