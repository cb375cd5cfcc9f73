// quorvane-csv and quorvane-plot as a hostile or careless user runs them:
// names that gnuplot would expand, tables from another input.txt,
// interrupts, long paths, tables without cells, special files and memory
// limits, leading dashes, and the messages that name each cause.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

using test_support::InputText;
using test_support::Lines;
using test_support::PngSize;
using test_support::ReadFile;
using test_support::Snapshot;
using test_support::TempDir;
using test_support::WriteFile;

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ and Clang reports the same through __has_feature, so either
// compiler sets this flag for an AddressSanitizer build; the memory-limit test reads it to skip
// itself.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The shell's `command -v` prints nothing here because its output is discarded; std::system
// returns 0 only when the shell exited with status 0, meaning gnuplot was found on PATH. Tests
// that draw pictures skip when this is false.
bool HaveGnuplot() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

// How a command is run: its folder, its arguments (no shell in between),
// the environment changed, limits.
struct Command {
  std::string dir;
  std::vector<std::string> args;  // args[0] is the program
  std::vector<std::pair<std::string, std::string>> env = {};
  // Both the soft and the hard limit are set, in the child only, so the test process keeps its own
  // limit and the program cannot raise its own.
  long data_limit = -1;   // RLIMIT_DATA in bytes, or -1
  // The alarm is armed just before execv, and a pending alarm stays armed across exec, so SIGALRM
  // reaches the program itself.
  unsigned timeout = 60;  // seconds; the command is then ended by SIGALRM
};

// Forks and returns the child's pid at once without waiting, so a test can act on the running
// program before FinishCommand collects it. The child writes standard output and error into the
// files "out" and "err" in io, which must therefore live until the run is finished.
pid_t StartCommand(const Command& c, const TempDir& io) {
  const std::string out = io / "out", err = io / "err";
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // With standard input on /dev/null, a program that reads it gets end of file at once rather than
  // waiting on the test's terminal.
  dup2(open("/dev/null", O_RDONLY), 0);
  dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
  dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
  // setenv after fork changes only the child's environment, which execv passes on; variables not
  // listed are inherited unchanged.
  for (const auto& e : c.env) setenv(e.first.c_str(), e.second.c_str(), 1);
  if (c.data_limit >= 0) {
    const rlimit limit = {static_cast<rlim_t>(c.data_limit), static_cast<rlim_t>(c.data_limit)};
    setrlimit(RLIMIT_DATA, &limit);
  }
  // Exit status 126 marks a folder that could not be entered, and 127 below marks a program that
  // could not be executed, so neither is mistaken for the program's own status 0, 1 or 2.
  if (chdir(c.dir.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  // execv takes non-const pointers, but it does not write through them; the strings stay alive in
  // c until exec replaces the process.
  for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  alarm(c.timeout);  // a command that blocks fails the test instead of hanging it
  // execv does not search PATH, so args[0] is taken as a path, resolved against dir when relative.
  execv(argv[0], argv.data());
  _exit(127);
}

// Hands the pid to test_support::Finish together with the same io folder that StartCommand
// redirected output into.
test_support::Run FinishCommand(pid_t pid, const TempDir& io) {
  return test_support::Finish(pid, io);
}

// io lives only for this call; the returned Run carries the status and the two outputs.
test_support::Run RunCommand(const Command& c) {
  TempDir io;
  return FinishCommand(StartCommand(c, io), io);
}

// Runs a program in `dir` without a shell, so that any name can be its
// folder; expects it to succeed silently.
void RunProgram(const std::string& dir, const char* program) {
  const auto run = RunCommand({dir, {program}});
  // A failed ASSERT here returns only from this helper; gtest records the failure and the calling
  // test goes on.
  ASSERT_EQ(run.status, 0) << program << ": " << run.error;
}

// Leaves dir with input.txt and whatever the two programs write, run in this order; most tests
// start from this state.
void RunBoth(const std::string& dir, const std::string& input) {
  WriteFile(dir + "/input.txt", input);
  RunProgram(dir, COVER2SD);
  RunProgram(dir, SD2COVER);
}

// The three tables that get a picture each; quorvane-plot names them in this order when a folder
// has none of them.
const char* const kResultTables[] = {"Quorvane_output_percentage", "Quorvane_output_absolute",
                                     "Quorvane_output"};

// The files the programs leave, with a picture beside each result table.
std::vector<std::string> TablesAndPictures(bool svg) {
  // These three files get no picture. With svg the list has 3 + 3 × 3 = 12 names, without it 9. It
  // is sorted because tests compare it with Names for equality, order included.
  std::vector<std::string> names = {"input.txt", "ncol", "calculations.txt"};
  for (const char* table : kResultTables) {
    names.push_back(std::string(table) + ".txt");
    names.push_back(std::string(table) + ".png");
    if (svg) names.push_back(std::string(table) + ".svg");
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps only the entry names of Snapshot(dir), in Snapshot's order; subfolders appear too, as the
// check on parent below relies on.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : Snapshot(dir)) names.push_back(entry.first);
  return names;
}

// ---------------------------------------------------------------- names

TEST(PlotNames, NoNameReachesGnuplotsCommandLanguage) {
  if (!HaveGnuplot()) GTEST_SKIP() << "gnuplot (Debian package gnuplot-nox) is not installed";
  std::string every_byte;  // every byte a file name may hold, in one name
  for (int c = 1; c < 256; ++c)
    if (c != '/') every_byte.push_back(static_cast<char>(c));
  // The other names hold backquotes, $(...), quotes, a backslash and a newline; if any part of a
  // name were run as a command, a file INJECTED would appear in the folder or beside it, and the
  // Names checks would fail.
  const std::string names[] = {
      every_byte,          "run`id>INJECTED`", "run`touch INJECTED`x",
      "$(touch INJECTED)", "q'u\"o\\te`",      "line\nbreak`touch INJECTED`",
  };
  for (const std::string& name : names) {
    // Only the first 40 bytes are traced, printed escaped, so a failure stays readable.
    SCOPED_TRACE(testing::PrintToString(name.substr(0, 40)));
    // Fresh folders for each name, so files left by one name cannot hide or cause a failure for
    // another.
    TempDir parent, tmp;
    const std::string folder = parent / name;
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << std::strerror(errno);
    RunBoth(folder, InputText());
    const auto run =
        RunCommand({parent.path(), {PLOT_COMMAND, "--svg", folder}, {{"TMPDIR", tmp.path()}}});
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output, "");
    // parent must hold only the folder: no picture, temporary file or INJECTED beside it.
    EXPECT_EQ(Names(parent.path()), std::vector<std::string>{name}) << "a file beside the folder";
    EXPECT_EQ(Names(folder), TablesAndPictures(true));
    EXPECT_TRUE(Names(tmp.path()).empty()) << "left in $TMPDIR";
    for (const char* table : kResultTables) {
      const auto size = PngSize(ReadFile(folder + "/" + table + ".png"));
      EXPECT_EQ(size.first, 1200u) << table;
      EXPECT_EQ(size.second, 800u) << table;
    }
    // The same folder as a relative path, from inside, and the CSV.
    const auto relative = RunCommand({parent.path(), {PLOT_COMMAND, "--", name}});
    EXPECT_EQ(relative.status, 0) << relative.error;
    const auto csv =
        RunCommand({parent.path(), {CSV_COMMAND, "--", name + "/Quorvane_output.txt"}});
    EXPECT_EQ(csv.status, 0) << csv.error;
    // A header line plus one CSV line per cell of the example's Quorvane_output table: 11 rows of
    // 11 cells give 1 + 121 = 122 lines.
    EXPECT_EQ(Lines(csv.output).size(), 1 + 11 * 11u);
  }
}

// ---------------------------------------------------------------- checked against the core

struct Mismatch {
  const char* what;
  std::string run_input;  // the input.txt the programs ran on
  std::string input;      // the input.txt put beside their tables afterwards
  // The table handed to quorvane-csv; it was written from run_input but is checked against input.
  const char* table;
  std::string message;  // "" when the table is what `input` gives
};

// The programs run on run_input, and then input.txt is replaced by input. quorvane-csv must refuse
// each table that differs from what the new input gives, with one line naming the cell, and accept
// a table that is byte-identical.
TEST(CsvCheck, TablesMustBeWhatTheirInputGives) {
  const std::string example = InputText();
  const std::string polar_night = InputText({{0, 78}, {1, 0}, {6, 21}, {7, 12}});
  TempDir night;
  RunBoth(night.path(), polar_night);
  // A polar night's fine table: every percentage is NaN, where the
  // example's cover 0 gives 100.0 in every column.
  const std::string nan_text =
      test_support::Cells(Lines(ReadFile(night / "calculations.txt"))[0])[1];
  // The C library may print the NaN with a sign, so both spellings are allowed, and the expected
  // message is built from whichever one was written.
  ASSERT_TRUE(nan_text == "nan" || nan_text == "-nan") << nan_text;
  const Mismatch cases[] = {
      {"a polar night's fine table beside a mid-latitude input.txt", polar_night, example,
       "calculations.txt",
       "quorvane-csv: calculations.txt: line 1: cell 1 \"" + nan_text +
           "\" is not \"100.0\", what ./input.txt gives for cloud cover 0, beta 0\n"},
      // N from 0.001 to 1.001 labels its rows 0.00 to 1.00 as the example
      // does, but at N = 0.001 and beta 0 (shape factor 1) the sunshine is
      // 99.9 % of the day, not 100.0.
      {"another N grid with the same row labels", example, InputText({{11, 0.001}, {12, 1.001}}),
       "Quorvane_output_percentage.txt",
       "quorvane-csv: Quorvane_output_percentage.txt: line 18: cell 1 \"100.0\" is not \"99.9\", "
       "what ./input.txt gives for N 0.001, beta 0\n"},
      {"the same in hours", example, InputText({{11, 0.001}, {12, 1.001}}),
       "Quorvane_output_absolute.txt", "line 18: cell 1 \"15.6\" is not \"15.5\""},
      // Beta from 0.004 by 0.1 prints the heading 0.00, 0.10, ... as the
      // example does; the covers found differ.
      {"another beta grid with the same heading", example, InputText({{8, 0.004}, {9, 1.004}}),
       "Quorvane_output.txt", "\" is not \""},
      {"another site (the fine table has no header)", example, InputText({{0, 30}}),
       "calculations.txt", "quorvane-csv: calculations.txt: line 2: cell 2 "},
      // A step of 0.1000001 changes no byte of any table of this grid: such
      // a table is what this input.txt gives, and is accepted.
      {"a step that changes no byte", example, InputText({{10, 0.1000001}}), "Quorvane_output.txt",
       ""},
  };
  for (const Mismatch& m : cases) {
    SCOPED_TRACE(m.what);
    TempDir dir;
    // Here the tables are written from run_input; the next line then replaces input.txt.
    RunBoth(dir.path(), m.run_input);
    WriteFile(dir / "input.txt", m.input);
    const auto run = RunCommand({dir.path(), {CSV_COMMAND, m.table}});
    if (m.message.empty()) {
      EXPECT_EQ(run.status, 0) << run.error;
      // By the rule the table is accepted: it is, byte for byte, what the
      // programs write for this input.txt.
      TempDir again;
      // The tables are made again from m.input to confirm that the accepted table really is
      // byte-identical, so acceptance is never of a table that differs.
      RunBoth(again.path(), m.input);
      EXPECT_EQ(ReadFile(again / m.table), ReadFile(dir / m.table));
      continue;
    }
    // Refusal means status 1, nothing on standard output, and exactly one newline in standard
    // error, so the message is a single line.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.empty()) << "no partial CSV";
    EXPECT_NE(run.error.find(m.message), std::string::npos) << run.error;
    EXPECT_EQ(std::count(run.error.begin(), run.error.end(), '\n'), 1) << run.error;
  }
}

TEST(CsvCheck, AnEditedCellIsRefused) {
  TempDir dir;
  RunBoth(dir.path(), InputText());
  for (const char* table : {"Quorvane_output_percentage.txt", "Quorvane_output.txt"}) {
    SCOPED_TRACE(table);
    const std::string original = ReadFile(dir / table);
    // The last cell of the table, one unit higher in its last decimal.
    std::string edited = original;
    const size_t end = edited.find_last_of("0123456789");
    // A digit is raised by one, but 9 becomes 8 so that the byte stays a digit and the cell keeps
    // its width; for example "99.9" becomes "99.8" and "87.5" becomes "87.6".
    edited[end] = edited[end] == '9' ? '8' : static_cast<char>(edited[end] + 1);
    WriteFile(dir / table, edited);
    const auto run = RunCommand({dir.path(), {CSV_COMMAND, table}});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.error.find("line 28: cell 11 "), std::string::npos) << run.error;
    EXPECT_NE(run.error.find("\" is not \""), std::string::npos) << run.error;
    // Restores the table so the folder is again as RunBoth left it before the next table is
    // edited.
    WriteFile(dir / table, original);
  }
}

// ---------------------------------------------------------------- interrupts

// The processes whose environment holds TMPDIR=`tmp`: the command and its
// gnuplot.
std::vector<pid_t> ProcessesWith(const std::string& tmp) {
  // Scans every /proc entry; names that are not numbers, such as "self", make atoi return 0 and
  // are skipped. Each TempDir path is unique, so only the plot command and the gnuplot that
  // inherited its environment match.
  std::vector<pid_t> found;
  const std::string wanted = "TMPDIR=" + tmp;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string environ = ReadFile("/proc/" + std::string(entry->d_name) + "/environ");
    for (size_t start = 0; start < environ.size();) {
      const size_t end = environ.find('\0', start);
      // An environ file holds entries separated by NUL. Each entry is compared whole, so
      // "TMPDIR=/a/b" does not match "TMPDIR=/a/bc". When end is npos the compare runs to the end
      // of the string, so a last entry with no trailing NUL still matches.
      if (environ.compare(start, end - start, wanted) == 0) {
        found.push_back(pid);
        break;
      }
      // Setting start to npos ends the loop, because npos is never below size().
      start = end == std::string::npos ? end : end + 1;
    }
  }
  closedir(proc);
  return found;
}

TEST(PlotInterrupt, EndsGnuplotAndLeavesNoFile) {
  if (!HaveGnuplot()) GTEST_SKIP() << "gnuplot (Debian package gnuplot-nox) is not installed";
  // Two forward tables of 1000 x 2251 cells: heat maps of 1000 x 1000
  // points, which gnuplot draws for seconds.
  TempDir dir;
  WriteFile(dir / "input.txt", InputText({{10, 0.0004}, {13, 0.001}}));
  // Only the forward tables are written, and these are the ones whose drawing takes seconds.
  RunProgram(dir.path(), COVER2SD);
  // Taken once, so that each interrupted run can be shown to leave the folder exactly as it was.
  const auto before = Snapshot(dir.path());
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir tmp, io;
    const pid_t plot =
        StartCommand({dir.path(), {PLOT_COMMAND, "--svg"}, {{"TMPDIR", tmp.path()}}, -1, 600}, io);
    // Wait for gnuplot, the second process with this TMPDIR.
    bool drawing = false;
    // Polls until a second process with this TMPDIR appears or the command exits. If the command
    // exits first, waitpid reaps it, drawing stays false, and the assert below stops the test.
    while (!drawing && waitpid(plot, nullptr, WNOHANG) == 0) {
      for (pid_t pid : ProcessesWith(tmp.path())) drawing = drawing || pid != plot;
      // Waits 10 ms between scans of /proc.
      if (!drawing) usleep(10000);
    }
    ASSERT_TRUE(drawing) << "gnuplot finished before it could be interrupted";
    ASSERT_EQ(kill(plot, signal_number), 0);
    const auto run = FinishCommand(plot, io);
    // The command must end with status 128 plus the signal number: 129 for SIGHUP (1), 130 for
    // SIGINT (2) and 143 for SIGTERM (15).
    EXPECT_EQ(run.status, 128 + signal_number) << run.error;
    EXPECT_TRUE(ProcessesWith(tmp.path()).empty()) << "gnuplot still runs";
    EXPECT_TRUE(Names(tmp.path()).empty()) << "left in $TMPDIR";
    EXPECT_EQ(Snapshot(dir.path()), before) << "left beside the tables";
  }
}

// ---------------------------------------------------------------- long paths, no cells

TEST(PlotPaths, AFolderPathOfAnyLengthTheSystemTakes) {
  if (!HaveGnuplot()) GTEST_SKIP() << "gnuplot (Debian package gnuplot-nox) is not installed";
  TempDir parent;
  // About 3900 characters, in folders of 200: with the longest picture
  // name and its temporary suffix the path stays below PATH_MAX (4096).
  std::string relative;
  // 19 folders of 200 letters, 'a' through 's', joined by 18 slashes, give 19 × 200 + 18 = 3818
  // characters; the deepest folder is 200 letters 's'.
  for (int i = 0; i < 19; ++i) {
    relative += (i ? "/" : "") + std::string(200, static_cast<char>('a' + i));
    ASSERT_EQ(mkdir((parent / relative).c_str(), 0755), 0) << std::strerror(errno);
  }
  ASSERT_GT(relative.size(), 3800u);
  // The programs run inside it, reached from the parent folder.
  WriteFile(parent / relative + "/input.txt", InputText());
  // Enters parent first and then the relative path, so that neither chdir argument has to hold the
  // full absolute path.
  for (const char* program : {COVER2SD, SD2COVER}) {
    TempDir io;
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(parent.path().c_str()) != 0 || chdir(relative.c_str()) != 0) _exit(126);
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_EQ(FinishCommand(pid, io).status, 0) << program;
  }
  // The plot and the CSV both get the long path relative to parent.
  const auto plot = RunCommand({parent.path(), {PLOT_COMMAND, "--svg", relative}});
  EXPECT_EQ(plot.status, 0) << plot.error;
  EXPECT_EQ(plot.error, "");
  const auto csv = RunCommand({parent.path(), {CSV_COMMAND, relative + "/calculations.txt"}});
  EXPECT_EQ(csv.status, 0) << csv.error;
  std::vector<std::string> names;
  for (const auto& entry : Snapshot(parent / relative))
    if (entry.first != std::string(200, 's')) names.push_back(entry.first);
  // All 12 names must be in the deepest folder: every table and every PNG and SVG picture.
  EXPECT_EQ(names, TablesAndPictures(true));
}

TEST(PlotPictures, ATableWithoutCellsSaysSo) {
  if (!HaveGnuplot()) GTEST_SKIP() << "gnuplot (Debian package gnuplot-nox) is not installed";
  // Beta from 1 to 0: the heading and the inverse table's rows have no
  // cell, the forward rows one each.
  TempDir dir;
  RunBoth(dir.path(), InputText({{8, 1}, {9, 0}, {10, 0.1}}));
  // The last line is a row label followed by a tab and spaces, with no cell.
  ASSERT_EQ(Lines(ReadFile(dir / "Quorvane_output.txt")).back(), "100.00\t    ");
  const auto run = RunCommand({dir.path(), {PLOT_COMMAND, "--svg"}});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(Names(dir.path()), TablesAndPictures(true));
  // The cell-less table still gets a picture, which says why it is empty, while the other pictures
  // keep their normal 1200-pixel width.
  EXPECT_NE(ReadFile(dir / "Quorvane_output.svg").find("This table has no cells"),
            std::string::npos);
  EXPECT_EQ(PngSize(ReadFile(dir / "Quorvane_output_percentage.png")).first, 1200u);
  const auto csv = RunCommand({dir.path(), {CSV_COMMAND, "Quorvane_output.txt"}});
  EXPECT_EQ(csv.status, 0) << csv.error;
  // Only the CSV header, with no data lines.
  EXPECT_EQ(csv.output, "SD_percent,beta,cloud_cover\n");
}

TEST(PlotPictures, GnuplotsFirstMessageLine) {
  // No HaveGnuplot check, because a fake gnuplot put first on PATH takes the real one's place.
  TempDir dir, bin, tmp;
  RunBoth(dir.path(), InputText());
  // A gnuplot that fails the way the real one does: its messages begin
  // with an empty line.
  WriteFile(bin / "gnuplot",
            "#!/bin/sh\nprintf '\\n  \\n\"script.gp\" line 7: all points y value undefined!\\n"
            "more\\n' >&2\nexit 1\n");
  // The script must be executable for the PATH lookup to run it.
  chmod((bin / "gnuplot").c_str(), 0755);
  const std::string path = bin.path() + ":" + std::getenv("PATH");
  const auto run =
      RunCommand({dir.path(), {PLOT_COMMAND}, {{"PATH", path}, {"TMPDIR", tmp.path()}}});
  EXPECT_EQ(run.status, 1);
  // The message carries the first line of gnuplot's standard error that is not blank: the empty
  // line and the line of two spaces are skipped, "more" is dropped, and the picture named is the
  // percentage PNG.
  EXPECT_EQ(run.error,
            "quorvane-plot: ./Quorvane_output_percentage.png: gnuplot failed: \"script.gp\" line "
            "7: all points y value undefined!\n");
  // Six entries are input.txt, ncol, calculations.txt and the three result tables, so no picture
  // of any table remains after the failure.
  EXPECT_EQ(Names(dir.path()).size(), 6u) << "a picture left";
  EXPECT_TRUE(Names(tmp.path()).empty()) << "left in $TMPDIR";
}

TEST(PlotPictures, CurvesInViridisWithTheLegendInBetaOrder) {
  if (!HaveGnuplot()) GTEST_SKIP() << "gnuplot (Debian package gnuplot-nox) is not installed";
  TempDir dir;
  RunBoth(dir.path(), InputText());
  ASSERT_EQ(RunCommand({dir.path(), {PLOT_COMMAND, "--svg"}}).status, 0);
  const std::string svg = ReadFile(dir / "Quorvane_output_percentage.svg");
  // Each curve is a group "gnuplot_plot_K" holding its legend text and the
  // colour of its line.
  std::vector<std::string> titles;
  std::vector<std::array<int, 3>> colours;
  // Searching again from at + 1 moves past the current id to the next curve's group.
  for (size_t at = svg.find("id=\"gnuplot_plot_"); at != std::string::npos;
       at = svg.find("id=\"gnuplot_plot_", at + 1)) {
    // The 6 is the length of "<text>"; the first <text> after a group's id is its legend.
    const size_t text = svg.find("<text>", at) + 6;
    titles.push_back(svg.substr(text, svg.find("</text>", text) - text));
    std::array<int, 3> rgb{};
    const size_t stroke = svg.find("stroke='rgb(", at);
    // The first stroke colour after the id is read as three decimal components.
    ASSERT_EQ(std::sscanf(svg.c_str() + stroke, "stroke='rgb(%d,%d,%d)", &rgb[0], &rgb[1], &rgb[2]),
              3);
    colours.push_back(rgb);
  }
  // 11 curves, with the legend in ascending beta from 0 to 1 in steps of 0.1.
  EXPECT_EQ(titles, (std::vector<std::string>{"0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7",
                                              "0.8", "0.9", "1"}));
  ASSERT_EQ(colours.size(), 11u);
  // Viridis begins at #440154; its lightness rises all along the map, so
  // every curve is lighter than the one of the beta before.
  EXPECT_EQ(colours[0], (std::array<int, 3>{0x44, 0x01, 0x54}));
  // Weighted luma of the raw 0–255 components; for #440154 it is 0.2126 × 68 + 0.7152 × 1 + 0.0722
  // × 84 ≈ 21.24.
  const auto lightness = [](const std::array<int, 3>& c) {
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  };
  for (size_t i = 1; i < colours.size(); ++i)
    EXPECT_GT(lightness(colours[i]), lightness(colours[i - 1]) + 5) << titles[i];
}

// ---------------------------------------------------------------- special files and memory

TEST(TableFiles, SpecialFilesAreRefusedAtOnce) {
  TempDir dir;
  RunBoth(dir.path(), InputText());
  struct Case {
    const char* what;
    std::string table;
    std::function<void(const std::string&)> make;
    const char* message;
  };
  // Each case replaces one table with a special file, and both commands must refuse it with status
  // 1 and one exact line.
  const Case cases[] = {
      {"a FIFO", "Quorvane_output_percentage.txt",
       [](const std::string& p) { mkfifo(p.c_str(), 0644); }, "is a FIFO, not a regular file"},
      {"a link to /dev/zero", "Quorvane_output_absolute.txt",
       [](const std::string& p) {
         if (symlink("/dev/zero", p.c_str()) != 0) ADD_FAILURE() << "symlink";
       },
       "is a character device, not a regular file"},
      {"a folder", "Quorvane_output.txt", [](const std::string& p) { mkdir(p.c_str(), 0755); },
       "is a directory, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / c.table;
    // The table's content is kept so it can be written back once its case is done.
    const std::string saved = ReadFile(path);
    std::remove(path.c_str());
    c.make(path);
    for (const char* command : {CSV_COMMAND, PLOT_COMMAND}) {
      const bool csv = std::strcmp(command, CSV_COMMAND) == 0;
      const auto run =
          RunCommand({dir.path(), {command, csv ? c.table : std::string(".")}, {}, -1, 20});
      EXPECT_EQ(run.status, 1) << command;
      EXPECT_EQ(run.error, std::string(csv ? "quorvane-csv" : "quorvane-plot") + ": " +
                               (csv ? "" : "./") + c.table + ": " + c.message + "\n");
    }
    // rmdir clears the folder case, and remove deletes the FIFO or the link itself rather than
    // /dev/zero; whichever call does not apply fails and is ignored.
    rmdir(path.c_str());
    std::remove(path.c_str());
    WriteFile(path, saved);
  }
}

TEST(TableFiles, LargeTablesUnderAMemoryLimit) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space";
  // 100001 rows of 11 cells, about 9.7 MB: read as a stream within 64 MB.
  TempDir dir;
  WriteFile(dir / "input.txt", InputText({{13, 0.00001}}));
  RunProgram(dir.path(), COVER2SD);
  // 64 × 2^20 = 67108864 bytes.
  const long limit = 64L << 20;
  const auto csv =
      RunCommand({dir.path(), {CSV_COMMAND, "Quorvane_output_percentage.txt"}, {}, limit});
  EXPECT_EQ(csv.status, 0) << csv.error;
  // A header line plus 100001 × 11 = 1100011 cell lines, 1100012 lines in all.
  EXPECT_EQ(Lines(csv.output).size(), 1 + 100001 * 11u);
  if (HaveGnuplot()) {
    // The plot runs under the same limit, on the forward tables written above.
    const auto plot = RunCommand({dir.path(), {PLOT_COMMAND}, {}, limit});
    EXPECT_EQ(plot.status, 0) << plot.error;
    EXPECT_EQ(PngSize(ReadFile(dir / "Quorvane_output_absolute.png")).first, 1200u);
  }
  // The inverse table of 25001 columns is checked against the fine table
  // of 100 x 25002 numbers, which does not fit in 16 MB: one line, no CSV.
  TempDir wide;
  WriteFile(wide / "input.txt", InputText({{10, 0.00004}, {15, 0}}));
  RunProgram(wide.path(), SD2COVER);
  const auto refused =
      RunCommand({wide.path(), {CSV_COMMAND, "Quorvane_output.txt"}, {}, 16L << 20});
  EXPECT_EQ(refused.status, 1);
  // The whole of standard error is this one line, with no partial CSV on standard output.
  EXPECT_EQ(refused.error, "quorvane-csv: out of memory\n");
  EXPECT_EQ(refused.output, "");
}

// ---------------------------------------------------------------- command lines

struct Line {
  const char* what;
  std::vector<std::string> args;
  // The expected exit status: 2 for a usage error, 0 otherwise in these cases.
  int status;
  std::string error;  // expected start of standard error; "" for none
};

TEST(CommandLines, DashesHelpAndUnknownOptions) {
  if (!HaveGnuplot()) GTEST_SKIP() << "gnuplot (Debian package gnuplot-nox) is not installed";
  TempDir dir;
  // A real folder named "-d", so a path beginning with a dash names something that exists, and
  // only "--" lets the commands take it as a path.
  ASSERT_EQ(mkdir((dir / "-d").c_str(), 0755), 0);
  RunBoth(dir / "-d", InputText());
  const Line lines[] = {
      {"csv: an unknown option",
       {CSV_COMMAND, "-x"},
       2,
       "quorvane-csv: unknown option -x\nTry 'quorvane-csv --help'.\n"},
      {"csv: a leading dash",
       {CSV_COMMAND, "-d/Quorvane_output.txt"},
       2,
       "quorvane-csv: unknown option -d/Quorvane_output.txt\n"},
      {"csv: after --", {CSV_COMMAND, "--", "-d/Quorvane_output.txt"}, 0, ""},
      {"csv: -h", {CSV_COMMAND, "-h"}, 0, ""},
      {"csv: --help", {CSV_COMMAND, "--help"}, 0, ""},
      {"csv: two tables",
       {CSV_COMMAND, "a", "b"},
       2,
       "quorvane-csv: one TABLE is needed, 2 given\nTry 'quorvane-csv --help'.\n"},
      {"plot: a leading dash",
       {PLOT_COMMAND, "-d"},
       2,
       "quorvane-plot: unknown option -d\nTry 'quorvane-plot --help'.\n"},
      {"plot: after --", {PLOT_COMMAND, "--", "-d"}, 0, ""},
      {"plot: --svg before --", {PLOT_COMMAND, "--svg", "--", "-d"}, 0, ""},
      {"plot: --help", {PLOT_COMMAND, "--help"}, 0, ""},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.what);
    const auto run = RunCommand({dir.path(), l.args});
    EXPECT_EQ(run.status, l.status) << run.error;
    // Compares only the start of standard error; for an expected "" this check always passes, and
    // the status-0 check below then requires it to be empty.
    EXPECT_EQ(run.error.substr(0, l.error.size()), l.error);
    if (l.status == 0) {
      EXPECT_EQ(run.error, "");
    }
    if (l.args.back() == "-h" || l.args.back() == "--help") {
      // rfind("usage: ", 0) == 0 tests that standard output starts with the usage line.
      EXPECT_EQ(run.output.rfind("usage: ", 0), 0u) << run.output;
    }
  }
  // Left by the "--svg -- -d" run, which drew its SVG pictures inside the dash-named folder.
  EXPECT_TRUE(test_support::Exists(dir / "-d/Quorvane_output.svg"));
  // Both man pages say so.
  for (const char* page : {"quorvane-csv.1", "quorvane-plot.1"}) {
    const std::string man = ReadFile(std::string(MAN_DIR) + "/" + page);
    // In roff source "\-" is a dash, so these checks find --help, -h listed together with --help,
    // and "--" on a .B line of its own.
    EXPECT_NE(man.find("\\-\\-help"), std::string::npos) << page;
    EXPECT_NE(man.find(".BR \\-h \", \" \\-\\-help"), std::string::npos) << page;
    EXPECT_NE(man.find(".B \\-\\-\n"), std::string::npos) << page;
  }
}

// ---------------------------------------------------------------- messages

struct Message {
  const char* what;
  std::function<void(const TempDir&)> make;  // changes the example folder
  std::vector<std::string> args;
  std::string error;        // the whole of standard error
  // "" leaves TMPDIR as the test inherited it.
  std::string tmpdir = "";  // TMPDIR, where it matters
};

// Each case starts from a fresh example folder, changes it, and runs one command. It expects
// status 1, exactly the given standard error, nothing on standard output, and the folder
// unchanged.
TEST(Messages, EachNamesTheRealCause) {
  const Message messages[] = {
      {"a CR at a line's end",
       [](const TempDir& d) {
         std::string t = ReadFile(d / "Quorvane_output_absolute.txt"), crlf;
         // Every LF becomes CR LF, so the first line ends in a CR, which the message shows escaped
         // as \r.
         for (char c : t) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         WriteFile(d / "Quorvane_output_absolute.txt", crlf);
       },
       {CSV_COMMAND, "Quorvane_output_absolute.txt"},
       "quorvane-csv: Quorvane_output_absolute.txt: line 1: not a Quorvane_output_absolute.txt "
       "table of this system (found \"Quorvane v1.0 output file\\r\")\n"},
      {"a byte-order mark",
       [](const TempDir& d) {
         // The message shows the prepended mark as <U+FEFF> and reports the row label as missing
         // from the line's start.
         WriteFile(d / "calculations.txt", "\xEF\xBB\xBF" + ReadFile(d / "calculations.txt"));
       },
       {CSV_COMMAND, "calculations.txt"},
       "quorvane-csv: calculations.txt: line 1: \"<U+FEFF>0.00\\t100.0\\t100.0\\t100.0\\t100.0\\t"
       "100.0\\t100.0\\t100.0\\t100.0\\t100.0\\t100.0\\t100.0\\t\" does not start with the row "
       "label \"0.00\\t\" of ./input.txt\n"},
      {"a tab in a cell",
       [](const TempDir& d) {
         std::string t = ReadFile(d / "calculations.txt");
         // Replaces the first "\t99.0\t" with a cell holding a control byte, which the message
         // prints escaped.
         WriteFile(d / "calculations.txt", t.replace(t.find("\t99.0\t"), 6, "\t9\x01.0\t"));
       },
       {CSV_COMMAND, "calculations.txt"},
       "quorvane-csv: calculations.txt: line 2: cell 1 \"9\\x01.0\" is not a number of this "
       "table\n"},
      {"a trailing blank line",
       [](const TempDir& d) {
         WriteFile(d / "Quorvane_output.txt", ReadFile(d / "Quorvane_output.txt") + "\n");
       },
       {CSV_COMMAND, "Quorvane_output.txt"},
       "quorvane-csv: Quorvane_output.txt: line 29: a blank line after the last row of the grid "
       "of ./input.txt\n"},
      {"a folder named like a table",
       [](const TempDir& d) {
         mkdir((d / "sub").c_str(), 0755);
         mkdir((d / "sub/Quorvane_output.txt").c_str(), 0755);
       },
       {CSV_COMMAND, "sub/Quorvane_output.txt"},
       "quorvane-csv: sub/Quorvane_output.txt: is a directory, not a regular file\n"},
      {"a grid error of sub/input.txt",
       [](const TempDir& d) {
         mkdir((d / "sub").c_str(), 0755);
         // A zero step at position 10; the message names sub/input.txt, the input beside the
         // table, not ./input.txt.
         WriteFile(d / "sub/input.txt", InputText({{10, 0}}));
         WriteFile(d / "sub/Quorvane_output.txt", ReadFile(d / "Quorvane_output.txt"));
       },
       {CSV_COMMAND, "sub/Quorvane_output.txt"},
       "quorvane-csv: sub/input.txt: beta grid (position 8 beta_min 0, position 9 beta_max 1, "
       "position 10 beta_step 0): the step is not above zero, so the grid never ends\n"},
      {"control characters in a path",
       [](const TempDir&) {},
       {CSV_COMMAND, "a\tb\r/Quorvane_output.txt"},
       "quorvane-csv: a\\tb\\r/Quorvane_output.txt: cannot open: No such file or directory\n"},
      {"no such folder",
       [](const TempDir&) {},
       {PLOT_COMMAND, "nonexist"},
       "quorvane-plot: nonexist: no such folder\n"},
      {"a file where a folder should be",
       [](const TempDir&) {},
       {PLOT_COMMAND, "input.txt"},
       "quorvane-plot: input.txt: not a folder\n"},
      {"no tables",
       [](const TempDir& d) { mkdir((d / "empty").c_str(), 0755); },
       {PLOT_COMMAND, "empty"},
       "quorvane-plot: empty: no result tables (Quorvane_output_percentage.txt, "
       "Quorvane_output_absolute.txt, Quorvane_output.txt)\n"},
      {"no temporary folder",
       [](const TempDir&) {},
       {PLOT_COMMAND},
       "quorvane-plot: /nonexistent/tmp: cannot create a temporary folder: No such file or "
       "directory\n",
       "/nonexistent/tmp"},
  };
  for (const Message& m : messages) {
    SCOPED_TRACE(m.what);
    TempDir dir;
    RunBoth(dir.path(), InputText());
    m.make(dir);
    std::vector<std::pair<std::string, std::string>> env;
    if (!m.tmpdir.empty()) env.push_back({"TMPDIR", m.tmpdir});
    const auto before = Snapshot(dir.path());
    // The command's TMPDIR is changed only when the case sets one.
    const auto run = RunCommand({dir.path(), m.args, env});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, m.error);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(Snapshot(dir.path()), before) << "a file left";
  }
}

TEST(Messages, AFullTemporaryFolderIsNamed) {
  if (!HaveGnuplot()) GTEST_SKIP() << "gnuplot (Debian package gnuplot-nox) is not installed";
  TempDir dir, tmp;
  RunBoth(dir.path(), InputText());
  // A small file system of its own, filled up.
  if (geteuid() != 0 || mount("quorvane-test", tmp.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  std::FILE* fill = std::fopen((tmp / "fill").c_str(), "w");
  // Writes one byte at a time and flushes each, until a write or flush fails because the 64k file
  // system is full.
  while (fill != nullptr && std::fputc('x', fill) != EOF && std::fflush(fill) == 0) {
  }
  if (fill != nullptr) std::fclose(fill);
  const auto run = RunCommand({dir.path(), {PLOT_COMMAND}, {{"TMPDIR", tmp.path()}}});
  // Read before umount, since afterwards tmp shows the directory underneath, not the tmpfs.
  const std::vector<std::string> left = Names(tmp.path());
  umount(tmp.path().c_str());
  EXPECT_EQ(run.status, 1);
  // The message begins with the path of the plot's temporary folder inside tmp, "quorvane-plot-"
  // followed by a suffix.
  const std::string prefix = "quorvane-plot: " + tmp.path() + "/quorvane-plot-";
  EXPECT_EQ(run.error.substr(0, prefix.size()), prefix) << run.error;
  EXPECT_NE(run.error.find(": cannot write: No space left on device\n"), std::string::npos)
      << run.error;
  // Only "fill" is left, so the plot removed its temporary folder even though writing failed.
  EXPECT_EQ(left, std::vector<std::string>{"fill"});
  EXPECT_EQ(Names(dir.path()).size(), 6u) << "a picture left";
}

}  // namespace
