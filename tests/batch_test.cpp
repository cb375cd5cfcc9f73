// quorvane-batch run end to end: folders byte for byte as the programs
// leave them when run by hand, refusals that create nothing, interruption
// and resumption, and a failing run among good ones.
#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support.hpp"

namespace {

using test_support::ReadFile;
using test_support::Snapshot;
using test_support::TempDir;
using test_support::WriteFile;

// The folder of this build's cover2sd, everything before its last '/': "/b/bin/cover2sd" gives
// "/b/bin". It is put first on the batch's PATH so that the programs of this build are found
// before any others.
const std::string kBinDir = std::string(COVER2SD).substr(0, std::string(COVER2SD).rfind('/'));

// The exit status as a shell reports it (128 plus the signal's number when a signal ended the
// batch), then standard error and standard output as captured.
struct BatchRun {
  int status;
  std::string error, output;
};

// The batch with the programs of this build on the PATH (or with the PATH
// given).
BatchRun Batch(const TempDir& dir, const std::string& args,
               const std::string& path = "'" + kBinDir + "':\"$PATH\"") {
  // A folder apart from `dir`, so that the captured output never lies among the files the tests
  // take snapshots of.
  TempDir io;
  // Run in `dir`, so relative names in `args` resolve there. `path` is pasted after "PATH="
  // unquoted: a caller may append a further assignment, as "/usr/bin:/bin TMPDIR=/nonexistent"
  // does below. Standard input is /dev/null, so nothing can wait for a terminal.
  const std::string command = "cd '" + dir.path() + "' && PATH=" + path + " '" + BATCH_COMMAND +
                              "' " + args + " >'" + (io / "out") + "' 2>'" + (io / "err") +
                              "' </dev/null";
  // std::system gives a wait status; it is decoded as a shell does: the exit code, or 128 + signal
  // (SIGINT gives 130, SIGTERM 143).
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), ReadFile(io / "err"),
          ReadFile(io / "out")};
}

// Looked up through the shell, as the batch's own lookup goes; "command -v" succeeds only when
// parallel is found.
bool HaveParallel() { return std::system("command -v parallel >/dev/null 2>&1") == 0; }

// Three stations in three hemispheres, with a note line, a blank line and a tab-separated line:
// the reader must skip the first two and split on tabs as on spaces.
const std::string kStations =
    "# name lat_deg lat_min lat_sec lon_deg lon_min lon_sec\n"
    "ljubljana 46 3 0 14 30 0\n"
    "\n"
    "sydney -33 52 0 151 12 0\n"
    "ny-alesund\t78 55 0\t11 56 0\n";

// Positions 8 to 18 of the example: the grids, year and shape.
const std::string kGrids = "0\n1\n0.1\n0\n1\n0.1\n0\n100\n10\n2014\n1\n";
// 19 numbers: the example's coordinates, day 21 and month 6 before kGrids. The batch writes each
// station's coordinates and each date in their place, so every run folder must equal the folder
// ByHand makes.
const std::string kTemplate = "46\n3\n0\n14\n30\n0\n21\n6\n" + kGrids;

// A station as kStations names it, and its six coordinate numbers in the form ByHand writes them
// into input.txt.
struct Site {
  const char* name;
  const char* fields;  // positions 0 to 5, one a line
};
const Site kSites[] = {{"ljubljana", "46\n3\n0\n14\n30\n0\n"},
                       {"sydney", "-33\n52\n0\n151\n12\n0\n"},
                       {"ny-alesund", "78\n55\n0\n11\n56\n0\n"}};

// What the programs leave in a folder holding an input.txt for the site
// and date, written here by hand.
std::map<std::string, std::string> ByHand(const Site& site, int day, int month) {
  // A fresh folder holding only the input.txt written here. EXPECT rather than ASSERT, since
  // gtest's ASSERT macros only work in functions returning void; a failing program still shows up
  // in the comparison.
  TempDir dir;
  WriteFile(dir / "input.txt", std::string(site.fields) + std::to_string(day) + "\n" +
                                   std::to_string(month) + "\n" + kGrids);
  // cover2sd first, then sd2cover, as "--programs both" runs them; the snapshot after both is what
  // each batch folder must equal byte for byte.
  EXPECT_EQ(test_support::RunIn(dir.path(), COVER2SD).status, 0);
  EXPECT_EQ(test_support::RunIn(dir.path(), SD2COVER).status, 0);
  return Snapshot(dir.path());
}

// "NAME/MM-DD" with month and day in two digits: ljubljana, day 21, month 3 gives
// "ljubljana/03-21". snprintf cuts rather than overflows `date`.
std::string Folder(const Site& site, int day, int month) {
  char date[8];
  std::snprintf(date, sizeof date, "%02d-%02d", month, day);
  return std::string(site.name) + "/" + date;
}

// Three stations times three dates: 9 runs, each folder compared with one made by hand.
TEST(Batch, EveryFolderAsTheProgramsLeaveItByHand) {
  if (!HaveParallel()) FAIL() << "GNU parallel (Debian package parallel) is not installed";
  TempDir dir;
  WriteFile(dir / "stations.txt", kStations);
  WriteFile(dir / "template.txt", kTemplate);
  const BatchRun run = Batch(dir, "--dates 21.03,21.06,21.12 stations.txt template.txt out");
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output, "quorvane-batch: 9 runs done, 0 failed, 0 skipped as done before (of 9)\n");
  for (const Site& site : kSites)
    for (int month : {3, 6, 12})
      EXPECT_EQ(Snapshot(dir / ("out/" + Folder(site, 21, month))), ByHand(site, 21, month))
          << Folder(site, 21, month);
  // Days of the year map to the month table's dates: 59 is 28 February.
  const BatchRun days =
      Batch(dir, "--days 59-60 --programs cover2sd stations.txt template.txt out");
  // 2014 is no leap year: day 59 is 31 + 28, the last of February, and day 60 is 1 March. With
  // cover2sd alone, sd2cover's Quorvane_output.txt must not appear.
  ASSERT_EQ(days.status, 0) << days.error;
  EXPECT_TRUE(test_support::Exists(dir / "out/sydney/02-28/Quorvane_output_percentage.txt"));
  EXPECT_TRUE(test_support::Exists(dir / "out/sydney/03-01/input.txt"));
  EXPECT_FALSE(test_support::Exists(dir / "out/sydney/03-01/Quorvane_output.txt"));
}

// One input the batch must refuse: `message` is a part of its standard error, `status` 1 for a bad
// file and 2 for a bad command line.
struct Refusal {
  const char* what;
  std::string stations, template_text, args;
  std::string message;
  int status;
};

TEST(Batch, BadInputIsRefusedBeforeAnythingIsCreated) {
  if (!HaveParallel()) FAIL() << "GNU parallel (Debian package parallel) is not installed";
  const std::string ok = "a 46 3 0 14 30 0\n";
  // Covers the station list (field counts, numbers, names, duplicates, control bytes), the
  // template (too few numbers, a grid whose step is zero), days and dates out of range or doubled,
  // and bad options. Messages show control bytes escaped, as "\\r" and "\\xEF".
  const Refusal cases[] = {
      {"a missing field", "a 46 3 0 14 30\n", kTemplate, "",
       "stations.txt: line 1: field 7 (lon_sec) is missing", 1},
      {"an extra field", "# x\na 46 3 0 14 30 0 9\n", kTemplate, "",
       "stations.txt: line 2: field 8: \"9\" is one field too many", 1},
      {"a field that is no number", "a 46 3 0 14,5 30 0\n", kTemplate, "",
       "stations.txt: line 1: field 5 (lon_deg): \"14,5\" is no number", 1},
      {"an unsafe name", "../x 46 3 0 14 30 0\n", kTemplate, "",
       "stations.txt: line 1: field 1 (name): \"../x\" is not a name", 1},
      {"a duplicate name", ok + ok, kTemplate, "",
       "stations.txt: line 2: field 1 (name): \"a\" is the name of line 1 too", 1},
      {"a day outside the year", ok, kTemplate, "--days 0-3", "--days: day 0 is outside 1 to 365",
       2},
      {"a day past the year", ok, kTemplate, "--days 360-366", "--days: day 366 is outside", 2},
      {"no such date", ok, kTemplate, "--dates 21.06,29.02", "--dates: \"29.02\" is not a day", 2},
      {"a template of 18 numbers", ok, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n", "",
       "template.txt: position 18 (shape): no number (end of file)", 1},
      {"a template whose grid never ends", ok,
       "46\n3\n0\n14\n30\n0\n21\n6\n0\n1\n0\n0\n1\n0.1\n0\n100\n10\n2014\n1\n", "",
       "template.txt: cover2sd: input.txt: beta grid (position 8 beta_min 0, position 9 beta_max "
       "1, position 10 beta_step 0): the step is not above zero",
       1},
      {"an unknown program", ok, kTemplate, "--programs both2", "--programs: \"both2\" is none", 2},
      {"an unknown option", ok, kTemplate, "--frobnicate", "unknown option --frobnicate", 2},
      // Days and dates the shared day parser refuses.
      {"no date at all", ok, kTemplate, "--dates ''", "--dates needs DD.MM,...", 2},
      {"a date twice", ok, kTemplate, "--dates 21.06,21.06", "--dates: \"21.06\" is given twice",
       2},
      {"a day number past every integer", ok, kTemplate, "--days 99999999999999999999-1",
       "--days: \"99999999999999999999-1\" is not FIRST-LAST", 2},
      {"days and dates", ok, kTemplate, "--days 1-2 --dates 1.01",
       "--days and --dates exclude each other", 2},
      {"no run at a time", ok, kTemplate, "-j 0", "-j: \"0\" is no number of runs at a time", 2},
      // Messages show control characters, and name the real cause.
      {"a template with a control character", ok,
       "46 3 0 14 30 0 21 6 0 1 0.1 0 1 0.1 0 1\x01 10 2014 1\n", "",
       "template.txt: position 16 (SD_step): no number (found \"?\")", 1},
      {"a CR LF template with a letter", ok, "46\r\n3\r\nx\r\n", "",
       "template.txt: position 2 (lat_sec): no number (found \"x\")", 1},
      {"a CR inside a station line", "a 46 3 0 14 3\r0 0\n", kTemplate, "",
       "stations.txt: line 1: field 6 (lon_min): \"3\\r0\" is no number", 1},
      {"a byte-order mark on line 2", ok + "\xEF\xBB\xBF" + ok, kTemplate, "",
       "stations.txt: line 2: field 1 (name): \"\\xEF\\xBB\\xBFa\" is not a name", 1},
      {"the batch's own folder as a name", "quorvane-batch 46 3 0 14 30 0\n", kTemplate, "",
       "stations.txt: line 1: field 1 (name): \"quorvane-batch\" is the name of the batch's own "
       "folder",
       1},
      // A name longer than a file name: refused before any folder is made.
      {"a name of 256 bytes", std::string(256, 'n') + " 46 3 0 14 30 0\n", kTemplate, "",
       "...\" is not a name of letters, digits, '.', '-' and '_' of at most 255 bytes", 1},
  };
  // Each case in a folder of its own, so an "out" left by one case cannot hide the refusal of the
  // next.
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "stations.txt", c.stations);
    WriteFile(dir / "template.txt", c.template_text);
    const BatchRun run = Batch(dir, c.args + " stations.txt template.txt out");
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
    EXPECT_FALSE(test_support::Exists(dir / "out")) << "nothing is created";
    // Every byte of the error is a line end or at least 0x20, so a control byte of the input has
    // to appear escaped; bytes from 0x80 up pass this check.
    for (char ch : run.error)
      EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20)
          << "shown raw: " << run.error;
  }
  // Another station list or template for an existing batch is refused too.
  TempDir dir;
  // A batch that succeeds first, so that "out" exists and holds the station list it was made with.
  WriteFile(dir / "stations.txt", ok);
  WriteFile(dir / "template.txt", kTemplate);
  ASSERT_EQ(Batch(dir, "--dates 1.01 stations.txt template.txt out").status, 0);
  // One station more: the same command on the same OUTDIR must now be refused.
  WriteFile(dir / "stations.txt", ok + "b 1 0 0 1 0 0\n");
  const auto before = Snapshot(dir / "out");
  const BatchRun other = Batch(dir, "--dates 1.01 stations.txt template.txt out");
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.error.find("was made with another station list"), std::string::npos)
      << other.error;
  // The refused batch left every file of "out" as it was.
  EXPECT_EQ(Snapshot(dir / "out"), before);
}

// 0 when stat fails. An equal inode before and after a rerun shows the name still refers to the
// same file; a file written anew and renamed over it would carry another.
ino_t Inode(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Steps of 0.002 (501 beta values) make each run slow. Two stations times days 100 to 110 give 22
// runs; day 100 of 2014 is 10 April (31 + 28 + 31 = 90 before it), so folders 04-10 to 04-20.
TEST(Batch, InterruptedAndResumed) {
  if (!HaveParallel()) FAIL() << "GNU parallel (Debian package parallel) is not installed";
  TempDir dir, io;
  WriteFile(dir / "stations.txt", "a 46 3 0 14 30 0\nb -20 0 0 0 0 0\n");
  // A grid that makes each run take a moment.
  WriteFile(dir / "template.txt", "46 3 0 14 30 0 21 6 0 1 0.002 0 1 0.002 0 100 0.5 2014 1\n");
  // "-j 1" runs one at a time, so the interrupt comes with some runs done and others not begun.
  const std::string args = "-j 1 --days 100-110 stations.txt template.txt out";
  // exec replaces the shell by the batch, so `pid` is the batch itself and its wait status is the
  // batch's.
  const std::string command = "cd '" + dir.path() + "' && PATH='" + kBinDir + "':\"$PATH\" exec '" +
                              BATCH_COMMAND + "' " + args + " >'" + (io / "out") + "' 2>'" +
                              (io / "err") + "' </dev/null";
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // its own group, which the interrupt reaches as a whole
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Set in the parent as well, so the group exists before kill(-pid) whichever of the two
  // processes runs first.
  setpgid(pid, pid);
  // Each program's mark of a run: quorvane-batch/done/NAME/MM-DD.PROGRAM.
  const std::string done = dir / "out/quorvane-batch/done";
  // Waits at most 3000 x 10 ms = 30 s for the first run of station a to be marked done by
  // sd2cover.
  for (int i = 0; i < 3000 && !test_support::Exists(done + "/a/04-10.sd2cover"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(test_support::Exists(done + "/a/04-10.sd2cover")) << ReadFile(io / "err");
  kill(-pid, SIGINT);  // Ctrl-C
  int raw = 0;
  waitpid(pid, &raw, 0);
  // 130 is 128 + SIGINT (2), the status of a batch stopped by Ctrl-C.
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), 130) << ReadFile(io / "err");
  // The runs completed before keep their files: the rerun leaves them alone.
  std::vector<std::pair<std::string, ino_t>> completed;
  // A run counts as completed only when both programs left their mark: "04-12.sd2cover" gives the
  // date "04-12", then the matching "04-12.cover2sd" must exist.
  for (const char* station : {"a", "b"})
    for (const auto& entry : Snapshot(done + "/" + station)) {
      const std::string mark = entry.first, date = mark.substr(0, mark.find('.'));
      if (mark != date + ".sd2cover" ||
          !test_support::Exists(done + "/" + station + "/" + date + ".cover2sd"))
        continue;
      const std::string folder = dir / ("out/" + std::string(station) + "/" + date);
      completed.push_back({folder, Inode(folder + "/Quorvane_output.txt")});
    }
  ASSERT_FALSE(completed.empty());
  // Fewer than 22 runs completed: the interrupt came before the end, so the rerun has work left.
  ASSERT_LT(completed.size(), 22u) << "interrupted before the end";
  const BatchRun rerun = Batch(dir, args);
  ASSERT_EQ(rerun.status, 0) << rerun.error;
  // The rerun must skip exactly the runs found completed, no more and no fewer.
  EXPECT_NE(rerun.output.find(std::to_string(completed.size()) + " skipped as done before (of 22)"),
            std::string::npos)
      << rerun.output;
  for (const auto& c : completed) EXPECT_EQ(Inode(c.first + "/Quorvane_output.txt"), c.second);
  // Every folder complete and correct: as a batch that was never interrupted.
  TempDir fresh;
  WriteFile(fresh / "stations.txt", ReadFile(dir / "stations.txt"));
  WriteFile(fresh / "template.txt", ReadFile(dir / "template.txt"));
  ASSERT_EQ(Batch(fresh, args).status, 0);
  for (const char* station : {"a", "b"})
    for (int day = 10; day <= 20; ++day) {
      const std::string folder = std::string(station) + "/04-" + std::to_string(day);
      EXPECT_EQ(Snapshot(dir / ("out/" + folder)), Snapshot(fresh / ("out/" + folder))) << folder;
    }
}

// One of six runs made to fail: the batch must finish the others, report the failure and end with
// status 1.
TEST(Batch, AFailingRunDoesNotStopTheOthers) {
  if (!HaveParallel()) FAIL() << "GNU parallel (Debian package parallel) is not installed";
  TempDir dir;
  WriteFile(dir / "stations.txt", kStations);
  WriteFile(dir / "template.txt", kTemplate);
  // The 21.06 runs, done here so that the second batch skips all three of them.
  ASSERT_EQ(Batch(dir, "--dates 21.06 stations.txt template.txt out").status, 0);
  // A folder in the place of an output: that run cannot be written.
  ASSERT_EQ(mkdir((dir / "out/sydney/12-21").c_str(), 0755), 0);
  // A folder named "ncol" where cover2sd writes that file, so the sydney run of 21.12 cannot open
  // it for writing.
  ASSERT_EQ(mkdir((dir / "out/sydney/12-21/ncol").c_str(), 0755), 0);
  const BatchRun run = Batch(dir, "--dates 21.06,21.12 stations.txt template.txt out");
  EXPECT_EQ(run.status, 1);
  // Six runs: three skipped from the first batch, ljubljana's and ny-alesund's 21.12 done,
  // sydney's failed.
  EXPECT_EQ(run.output, "quorvane-batch: 2 runs done, 1 failed, 3 skipped as done before (of 6)\n");
  EXPECT_NE(
      run.error.find("out/sydney/12-21: cover2sd: ncol: cannot open for writing: Is a directory"),
      std::string::npos)
      << run.error;
  // The two good 21.12 folders are as if made by hand, despite the failure beside them.
  for (const Site& site : {kSites[0], kSites[2]})
    EXPECT_EQ(Snapshot(dir / ("out/" + Folder(site, 21, 12))), ByHand(site, 21, 12)) << site.name;
}

TEST(Batch, AWrongCommandLineEndsWithStatus2) {
  if (!HaveParallel()) GTEST_SKIP() << "GNU parallel (Debian package parallel) is not installed";
  struct Case {
    const char* args;
    const char* message;
  };
  // The last case builds, through the shell's command substitution, an argument of "--" and byte
  // 0x01; the message must show that byte as \x01.
  const Case cases[] = {
      {"stations.txt template.txt out -j", "-j needs a number"},
      {"-j 0 stations.txt template.txt out", "-j: \"0\" is no number of runs at a time"},
      {"-jx stations.txt template.txt out", "-j: \"x\" is no number of runs at a time"},
      {"--programs foo stations.txt template.txt out", "--programs: \"foo\" is none of"},
      {"stations.txt template.txt out --days", "--days needs FIRST-LAST"},
      {"stations.txt template.txt out -S", "-S needs a host list"},
      {"stations.txt template.txt",
       "three names are needed (STATIONS TEMPLATE OUTDIR), 2 given\nTry 'quorvane-batch --help'."},
      {"stations.txt template.txt out more", "three names are needed"},
      {"-x stations.txt template.txt out", "unknown option -x"},
      {"\"$(printf -- '--\\001')\" stations.txt template.txt out", "unknown option --\\x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TempDir dir;
    WriteFile(dir / "stations.txt", "a 46 3 0 14 30 0\n");
    WriteFile(dir / "template.txt", kTemplate);
    const BatchRun run = Batch(dir, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
    EXPECT_FALSE(test_support::Exists(dir / "out"));
  }
  TempDir dir;
  // Help needs no input files: status 0, the usage line at the very start of the output (rfind at
  // 0 tests a prefix), nothing on standard error.
  for (const char* help : {"-h", "--help"}) {
    const BatchRun run = Batch(dir, help);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.output.rfind("usage: quorvane-batch [options] [--] STATIONS TEMPLATE OUTDIR\n", 0), 0u)
        << run.output;
    EXPECT_EQ(run.error, "");
  }
}

// Templates that differ from the example only in what the programs' reader
// skips: each run's input.txt holds the example's values, one a line.
TEST(Batch, TheTemplateIsReadAsTheProgramsReadIt) {
  if (!HaveParallel()) GTEST_SKIP() << "GNU parallel (Debian package parallel) is not installed";
  struct Case {
    const char* what;
    std::string text;
  };
  // Each text holds the same 19 values as kTemplate; anything after the 19th number, a note or
  // words, is to be ignored.
  const Case cases[] = {
      {"CR LF line ends",
       "46\r\n3\r\n0\r\n14\r\n30\r\n0\r\n21\r\n6\r\n0\r\n1\r\n0.1\r\n0\r\n1\r\n"
       "0.1\r\n0\r\n100\r\n10\r\n2014\r\n1\r\n"},
      {"a note right after the 19th number",
       "46 3 0 14 30 0 21 6 0 1 0.1 0 1 0.1 0 100 10 2014 1#note\n"},
      {"tabs, one line, no line end",
       "46\t3\t0\t14\t30\t0\t21\t6\t0\t1\t0.1\t0\t1\t0.1\t0\t100\t10\t2014\t1"},
      {"other texts of the same numbers",
       "46 3 0 14 30 0 21 6 0.0 1e0 .1 0e1 1. 0.10 +0 1e2 10.000 2014 1 20th and notes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "stations.txt", "ljubljana 46 3 0 14 30 0\n");
    WriteFile(dir / "template.txt", c.text);
    const BatchRun run = Batch(dir, "--dates 21.12 stations.txt template.txt out");
    ASSERT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(Snapshot(dir / "out/ljubljana/12-21"), ByHand(kSites[0], 21, 12));
  }
}

// A run done by cover2sd alone, then asked for both programs: only sd2cover may run, and the run
// is counted as done once.
TEST(Batch, ARerunWithMoreProgramsRunsTheMissingOnes) {
  if (!HaveParallel()) GTEST_SKIP() << "GNU parallel (Debian package parallel) is not installed";
  TempDir dir;
  WriteFile(dir / "stations.txt", "ljubljana 46 3 0 14 30 0\n");
  WriteFile(dir / "template.txt", kTemplate);
  const std::string args = " --dates 21.03 stations.txt template.txt out";
  const BatchRun first = Batch(dir, "--programs cover2sd" + args);
  ASSERT_EQ(first.status, 0) << first.error;
  const std::string folder = dir / "out/ljubljana/03-21";
  EXPECT_FALSE(test_support::Exists(folder + "/Quorvane_output.txt"));
  // Taken before the second batch, to show that cover2sd's output is not rewritten.
  const ino_t percentage = Inode(folder + "/Quorvane_output_percentage.txt");
  const BatchRun both = Batch(dir, "--programs both" + args);
  ASSERT_EQ(both.status, 0) << both.error;
  EXPECT_EQ(both.output,
            "quorvane-batch: 1 runs done, 0 failed, 0 skipped as done before (of 1)\n");
  EXPECT_EQ(Snapshot(folder), ByHand(kSites[0], 21, 3));
  EXPECT_EQ(Inode(folder + "/Quorvane_output_percentage.txt"), percentage)
      << "cover2sd, done before, is not run again";
  // With both marks in place, every program set finds the run done before.
  for (const char* programs : {"both", "sd2cover", "cover2sd"}) {
    const BatchRun again = Batch(dir, std::string("--programs ") + programs + args);
    EXPECT_EQ(again.output,
              "quorvane-batch: 0 runs done, 0 failed, 1 skipped as done before (of 1)\n")
        << programs;
  }
}

// Paths and names that start with '-', after "--"; names as long as a file
// name can be.
TEST(Batch, LeadingDashesAndLongNames) {
  if (!HaveParallel()) GTEST_SKIP() << "GNU parallel (Debian package parallel) is not installed";
  TempDir dir;
  // 255 bytes, the longest name a file name can be.
  const std::string longest(255, 'n');
  WriteFile(dir / "-st.txt", "-x 46 3 0 14 30 0\n" + longest + " 46 3 0 14 30 0\n");
  WriteFile(dir / "-t.txt", kTemplate);
  // Without "--", the first operand beginning with '-' is read as an option.
  const BatchRun dashes = Batch(dir, "--dates 21.06 -st.txt -t.txt -outdir");
  EXPECT_EQ(dashes.status, 2) << "no \"--\": -st.txt is an unknown option";
  EXPECT_FALSE(test_support::Exists(dir / "-outdir"));
  const BatchRun run = Batch(dir, "--dates 21.06 -- -st.txt -t.txt -outdir");
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output, "quorvane-batch: 2 runs done, 0 failed, 0 skipped as done before (of 2)\n");
  // Both stations have Ljubljana's coordinates, so both folders equal ljubljana's by hand.
  for (const std::string& name : {std::string("-x"), longest})
    EXPECT_EQ(Snapshot(dir / ("-outdir/" + name + "/06-21")), ByHand(kSites[0], 21, 6));
  const BatchRun rerun = Batch(dir, "--dates 21.06 -- -st.txt -t.txt -outdir");
  EXPECT_EQ(rerun.output,
            "quorvane-batch: 0 runs done, 0 failed, 2 skipped as done before (of 2)\n");
}

TEST(Batch, OutdirPathsTooLongAreRefusedBeforeAnythingIsCreated) {
  if (!HaveParallel()) GTEST_SKIP() << "GNU parallel (Debian package parallel) is not installed";
  TempDir dir;
  WriteFile(dir / "stations.txt", "a 46 3 0 14 30 0\n");
  WriteFile(dir / "template.txt", kTemplate);
  // Each component of 200 bytes passes the test of a single name; 3 + 21 x 201 = 4224 bytes end
  // the loop, past the 4200 it aims at.
  std::string deep = "out";
  while (deep.size() < 4200) deep += "/" + std::string(200, 'd');
  struct Case {
    std::string outdir, message;
  };
  // A name one byte too long, and a path of short names that is too long in all.
  const Case cases[] = {
      {"out/" + std::string(256, 'o'), "is longer than the file system's 255 bytes"},
      {deep, "the path is too long for the batch's files"},
  };
  for (const Case& c : cases) {
    const BatchRun run = Batch(dir, "--dates 1.01 stations.txt template.txt " + c.outdir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.error.find(c.message), std::string::npos) << run.error;
    // Both OUTDIRs begin with "out", so nothing at all may have been made there.
    EXPECT_FALSE(test_support::Exists(dir / "out"));
  }
}

// The batch called by its full path, with neither the programs nor its
// helper on the PATH, and a temporary folder it cannot write: it runs the
// programs beside it and needs no scratch space.
TEST(Batch, RunsTheProgramsBesideItWithoutThePath) {
  // With cover2sd on /usr/bin:/bin, a run could not show that the batch used the programs beside
  // it.
  if (!HaveParallel()) GTEST_SKIP() << "GNU parallel (Debian package parallel) is not installed";
  if (std::system("PATH=/usr/bin:/bin command -v cover2sd >/dev/null") == 0)
    GTEST_SKIP() << "cover2sd is installed on /usr/bin:/bin";
  TempDir dir;
  WriteFile(dir / "stations.txt", "ljubljana 46 3 0 14 30 0\n");
  WriteFile(dir / "template.txt", kTemplate);
  // Two assignments at once: PATH without this build's folder, and TMPDIR on a folder that does
  // not exist.
  const BatchRun run = Batch(dir, "--dates 21.06 stations.txt template.txt out",
                             "/usr/bin:/bin TMPDIR=/nonexistent");
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(Snapshot(dir / "out/ljubljana/06-21"), ByHand(kSites[0], 21, 6));
}

// A batch started in its own process group with its output in `io`.
pid_t StartBatch(const TempDir& dir, const TempDir& io, const std::string& args) {
  const std::string command = "cd '" + dir.path() + "' && PATH='" + kBinDir + "':\"$PATH\" exec '" +
                              BATCH_COMMAND + "' " + args + " >'" + (io / "out") + "' 2>'" +
                              (io / "err") + "' </dev/null";
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Set in both processes, so kill(-pid) reaches the group whichever of the two ran first.
  setpgid(pid, pid);
  return pid;
}

// The same decoding as Batch: exit code, or 128 + signal.
int Wait(pid_t pid) {
  int raw = 0;
  waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Polls every 10 ms for at most 60 s; true once `path` exists.
bool WaitFor(const std::string& path) {
  for (int i = 0; i < 6000 && !test_support::Exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return test_support::Exists(path);
}

// Live processes (zombies aside) whose working folder lies in `dir`.
std::vector<std::string> ProcessesIn(const std::string& dir) {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  // Only numeric entries of /proc are processes. readlink fails for processes that ended or whose
  // folder cannot be read; those are passed over.
  while (const dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    char cwd[4096];
    const ssize_t n = readlink(("/proc/" + pid + "/cwd").c_str(), cwd, sizeof cwd);
    // readlink does not end the text with a zero byte, hence the length `n`. A process counts when
    // its working folder begins with `dir`.
    if (n <= 0 || std::string(cwd, n).rfind(dir, 0) != 0) continue;
    const std::string stat = ReadFile("/proc/" + pid + "/stat");
    // The state field follows the last ')': the command name within the parentheses may itself
    // hold ')' or spaces. 'Z' marks a zombie, passed over.
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') continue;
    // The pid and "pid (name)" from the stat line, enough to tell in a failure which process was
    // left.
    found.push_back(pid + " " + stat.substr(0, close + 1));
  }
  closedir(proc);
  return found;
}

// nftw's callback takes no pointer of the caller's, so the files found are gathered here;
// UnfinishedFiles empties it before each walk.
std::vector<std::string> unfinished_files;
int NoteUnfinished(const char* path, const struct stat*, int, struct FTW*) {
  if (std::string(path).find(".unfinished") != std::string::npos) unfinished_files.push_back(path);
  return 0;
}

// Files of unfinished outputs anywhere below `dir`.
std::vector<std::string> UnfinishedFiles(const std::string& dir) {
  unfinished_files.clear();
  // FTW_PHYS: symbolic links are not followed; at most 16 folders open at once during the walk.
  nftw(dir.c_str(), NoteUnfinished, 16, FTW_PHYS);
  return unfinished_files;
}

struct Counts {
  // -1 throughout until a summary is parsed, so a summary of another form fails every expectation
  // below.
  int done = -1, failed = -1, interrupted = -1, not_started = -1, skipped = -1, total = -1;
};

// The summary of a batch that was stopped, with counts of runs interrupted and not started;
// anything else gives all -1.
Counts ParseSummary(const std::string& output) {
  Counts c;
  if (std::sscanf(output.c_str(),
                  "quorvane-batch: %d runs done, %d failed, %d interrupted, %d not started, %d "
                  "skipped as done before (of %d)",
                  &c.done, &c.failed, &c.interrupted, &c.not_started, &c.skipped, &c.total) != 6)
    return Counts();
  return c;
}

// SIGTERM to the batch's process alone stops it soon, as Ctrl-C does: the
// runs in progress are ended, the runs never started are counted as such,
// and no process or unfinished file is left.
TEST(Batch, SigtermStopsTheBatchAndCountsTheRunsNotStarted) {
  if (!HaveParallel()) GTEST_SKIP() << "GNU parallel (Debian package parallel) is not installed";
  TempDir dir, io;
  WriteFile(dir / "stations.txt", "a 46 3 0 14 30 0\nb -20 0 0 0 0 0\n");
  WriteFile(dir / "template.txt", "46 3 0 14 30 0 21 6 0 1 0.002 0 1 0.002 0 100 0.5 2014 1\n");
  const std::string args = "-j 1 --days 100-110 stations.txt template.txt out";
  const pid_t pid = StartBatch(dir, io, args);
  ASSERT_TRUE(WaitFor(dir / "out/a/04-10/Quorvane_output.txt")) << ReadFile(io / "err");
  // To the batch's process alone, not its group: the batch itself must end the programs it
  // started.
  kill(pid, SIGTERM);
  // 143 is 128 + SIGTERM (15).
  EXPECT_EQ(Wait(pid), 143) << ReadFile(io / "err");
  kill(-pid, SIGKILL);  // nothing should be left in the group
  const std::string output = ReadFile(io / "out"), error = ReadFile(io / "err");
  const Counts c = ParseSummary(output);
  EXPECT_EQ(c.total, 22) << output;
  // Skipped runs are left out: the outdir was new, so each of the 22 runs was done, failed,
  // interrupted or not started.
  EXPECT_EQ(c.done + c.failed + c.interrupted + c.not_started, 22) << output;
  EXPECT_EQ(c.failed, 0) << output;
  EXPECT_GE(c.not_started, 1) << "parallel starts no job after the signal: " << output;
  EXPECT_EQ(error.find("did not complete"), std::string::npos) << error;
  EXPECT_NE(error.find("quorvane-batch: interrupted; run the same command again"),
            std::string::npos)
      << error;
  EXPECT_EQ(ProcessesIn(dir.path()), std::vector<std::string>());
  EXPECT_EQ(UnfinishedFiles(dir / "out"), std::vector<std::string>());
  // The rerun does the rest.
  const BatchRun rerun = Batch(dir, args);
  ASSERT_EQ(rerun.status, 0) << rerun.error;
  // The runs done before are skipped and all others done: an interrupted run must have left no
  // mark of being done.
  EXPECT_EQ(rerun.output, "quorvane-batch: " + std::to_string(22 - c.done) +
                              " runs done, 0 failed, " + std::to_string(c.done) +
                              " skipped as done before (of 22)\n");
}

TEST(Batch, ASecondBatchOnTheSameOutdirIsRefused) {
  if (!HaveParallel()) GTEST_SKIP() << "GNU parallel (Debian package parallel) is not installed";
  TempDir dir, io;
  WriteFile(dir / "stations.txt", "a 46 3 0 14 30 0\nb -20 0 0 0 0 0\n");
  WriteFile(dir / "template.txt", "46 3 0 14 30 0 21 6 0 1 0.002 0 1 0.002 0 100 0.5 2014 1\n");
  const std::string args = "-j 1 --days 100-110 stations.txt template.txt out";
  const pid_t pid = StartBatch(dir, io, args);
  // The first batch is under way when the second starts on the same outdir.
  ASSERT_TRUE(WaitFor(dir / "out/a/04-10/Quorvane_output.txt")) << ReadFile(io / "err");
  const BatchRun second = Batch(dir, args);
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.error.find("quorvane-batch: out: another quorvane-batch is running on it"),
            std::string::npos)
      << second.error;
  EXPECT_EQ(second.output, "");
  EXPECT_EQ(Wait(pid), 0) << ReadFile(io / "err");
  // The refused batch did not disturb the first, which did all 22 runs.
  EXPECT_EQ(ReadFile(io / "out"),
            "quorvane-batch: 22 runs done, 0 failed, 0 skipped as done before (of 22)\n");
  // One job log entry a run: the second batch started none.
  int entries = 0;
  // GNU parallel's job log begins with a header line starting "Seq"; every other line is one run.
  for (const std::string& line : test_support::Lines(ReadFile(dir / "out/quorvane-batch/joblog")))
    entries += line.rfind("Seq", 0) != 0;
  EXPECT_EQ(entries, 22);
}

}  // namespace
