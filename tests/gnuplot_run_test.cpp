// The shared unit that runs gnuplot (plotting/gnuplot_run.hpp), each run
// in a child process of its own: the text it hands gnuplot, the folder and
// the names gnuplot sees, its messages, and a signal arriving while gnuplot
// runs, with staged outputs opened before, during or after the folder's
// life.  Most runs use a stand-in gnuplot (a shell script) that notes what
// it saw; the real one reads every text back where it is installed.
#include "plotting/gnuplot_run.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support.hpp"
#include "support/files.hpp"

namespace {

using plotting::GnuplotFolder;
using plotting::GnuplotText;
using test_support::ReadFile;
using test_support::Snapshot;
using test_support::TempDir;
using test_support::WriteFile;

// std::system runs the line through /bin/sh, where `command -v` exits 0 only when some gnuplot is
// found on the current PATH; its output is discarded so a skip prints nothing extra.
bool HaveGnuplot() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

// Keeps only the entry names from Snapshot, in the order Snapshot gives them; the tests use it
// mostly to check that a folder is empty.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : Snapshot(dir)) names.push_back(entry.first);
  return names;
}

// A stand-in gnuplot in `bin`: a shell script with `body`.
void WriteGnuplot(const TempDir& bin, const std::string& body) {
  WriteFile(bin / "gnuplot", "#!/bin/sh\n" + body);
  // The mode 0755 makes the script executable, so a PATH search finds it under the name gnuplot;
  // it must follow WriteFile, which creates the file.
  chmod((bin / "gnuplot").c_str(), 0755);
}

// Runs `body` in a child process in `dir` with TMPDIR `tmpdir` and PATH
// `path`, no core file; its status is what `body` returns, or 128 + the
// signal that ended it, and its error what it wrote to standard error.  A
// child that blocks is ended by SIGALRM after a minute, failing the test
// instead of hanging it.
test_support::Run InChild(const std::string& dir, const std::string& tmpdir,
                          const std::string& path, const std::function<int()>& body) {
  // `io` lives in the parent and holds the child's err and out files, which Finish reads back
  // after the child ends.
  TempDir io;
  // Flushes every stdio buffer before fork, so text the parent has buffered is not written a
  // second time by the child.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Standard error is redirected first, so every message the code under test prints lands in
    // io/err and becomes run.error.
    dup2(open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    dup2(open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    setenv("TMPDIR", tmpdir.c_str(), 1);
    setenv("PATH", path.c_str(), 1);
    // A zero core limit keeps signals whose default action dumps core, such as SIGXFSZ, from
    // leaving a core file in `dir`, which the tests check for leftovers.
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // 126 marks a failed chdir, a status that none of the bodies return.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // This name is the "quorvane-unit: " prefix at the start of every expected message.
    support::SetProgramName("quorvane-unit");
    // After sixty seconds SIGALRM ends a blocked child, and its status becomes 128 + SIGALRM.
    alarm(60);
    const int status = body();
    std::fflush(nullptr);
    // _exit skips destructors and atexit handlers, so the child's copies of the parent's TempDir
    // objects do not delete the parent's folders; stdio is flushed just before because _exit does
    // not flush it.
    _exit(status);
  }
  return test_support::Finish(pid, io);
}

// Putting `bin` first makes its script win over any installed gnuplot further down the PATH.
std::string PathWith(const TempDir& bin) { return bin.path() + ":" + std::getenv("PATH"); }

// kill with signal 0 only probes the pid: EPERM still means the process exists, so only ESRCH
// counts as gone.
bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// ---------------------------------------------------------------- the text

TEST(GnuplotText, NothingIsExpandedAndControlCharactersAreShown) {
  // Each pair is an input and its expected quoted form. For example, "it's" becomes 'it''s'; a
  // newline splits the text into quoted parts joined by ."\n".; tab, CR, 0x01, DEL and NUL each
  // become '?'; bytes from 0x80 up are kept as they are.
  const struct {
    std::string text, quoted;
  } cases[] = {
      {"", "''"},
      {"plain", "'plain'"},
      {"it's", "'it''s'"},
      {"`id` $(id) @macro \"d\" \\n", "'`id` $(id) @macro \"d\" \\n'"},
      {"two\nlines", "'two'.\"\\n\".'lines'"},
      {"tab\tcr\r\x01 del\x7f", "'tab?cr?? del?'"},
      {std::string("nul\0", 4), "'nul?'"},
      {"\xC3\x85ngstr\xC3\xB6m", "'\xC3\x85ngstr\xC3\xB6m'"},
  };
  // Printing the input on failure tells which case broke.
  for (const auto& c : cases) EXPECT_EQ(GnuplotText(c.text), c.quoted) << c.text;
}

TEST(GnuplotText, TheRealGnuplotReadsItBackInAFolderOfAnyName) {
  if (!HaveGnuplot()) GTEST_SKIP() << "gnuplot (Debian package gnuplot-nox) is not installed";
  TempDir dir, parent, marks;
  // $TMPDIR holds every byte a file name may: gnuplot never sees it.
  std::string every_byte;
  // Covers bytes 1 to 255 except '/', because NUL and '/' cannot appear in a file name; that
  // leaves 254 bytes, one name within the usual 255-byte limit.
  for (int c = 1; c < 256; ++c)
    if (c != '/') every_byte.push_back(static_cast<char>(c));
  const std::string tmp = parent / every_byte;
  ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0) << std::strerror(errno);
  // The mark sits outside any folder gnuplot sees, and it appears only if a shell ran the
  // backquote or $( ) text.
  const std::string injected = marks / "INJECTED";
  const std::string texts[] = {
      "run`touch " + injected + "`", "$(touch " + injected + ")", "q'u\"o\\te", "a\nb", "@macro",
      "\xC3\x85ngstr\xC3\xB6m\ttab"};
  // `set print` sends each print line to printed.txt inside the folder, and `expected` gathers
  // each text with its line end, for comparison.
  std::string script = "set print 'printed.txt'\n", expected;
  for (const std::string& text : texts) {
    script += "print " + GnuplotText(text) + "\n";
    expected += text + "\n";
  }
  // Only the last text holds a tab, and gnuplot prints it back as '?', since GnuplotText replaced
  // it.
  expected.replace(expected.find('\t'), 1, "?");
  // The title reuses the backquote text, so expansion is checked in a title as well as in print.
  script += "set terminal svg\nset output 'p.svg'\nset title " + GnuplotText(texts[0]) +
            "\nplot x\nunset output\n";
  const auto run = InChild(dir.path(), tmp, std::getenv("PATH"), [&] {
    GnuplotFolder folder;
    std::string printed, svg;
    // Both outputs are registered before Run so that ReadPicture may read them back afterwards; &&
    // stops at the first failing step.
    const bool ok = folder.Create("quorvane-unit") && folder.Register("p.svg") &&
                    folder.Register("printed.txt") && folder.Write("s.gp", script) &&
                    folder.Run("s.gp", "the picture") &&
                    folder.ReadPicture("printed.txt", printed, "printed") &&
                    folder.ReadPicture("p.svg", svg, "the picture");
    // Remove runs whether or not a step failed, so $TMPDIR must be left empty in either case.
    folder.Remove();
    // The printed text is copied into `dir`, the child's working folder, because the gnuplot
    // folder is gone once Remove returns.
    WriteFile(dir / "printed", printed);
    return ok ? 0 : 1;
  });
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(ReadFile(dir / "printed"), expected);
  EXPECT_FALSE(test_support::Exists(injected)) << "gnuplot ran a command";
  EXPECT_TRUE(Names(tmp).empty()) << "left in $TMPDIR";
}

// ---------------------------------------------------------------- the folder

TEST(GnuplotFolder, GnuplotRunsOnFixedNamesInAPrivateFolder) {
  // `marks` lies outside the gnuplot folder, so the script's records survive Clear and Remove.
  TempDir dir, tmp, bin, marks;
  // The script records its arguments one per line, its working folder, its standard input and a
  // copy of its second argument, which is a relative name resolved in that folder. It then writes
  // to standard output, writes p.png and writes other.txt, which is never registered.
  WriteGnuplot(bin, "printf '%s\\n' \"$@\" > '" + (marks / "args") + "'\npwd > '" +
                        (marks / "pwd") + "'\ncat > '" + (marks / "stdin") + "'\ncp \"$2\" '" +
                        (marks / "script") + "'\necho to standard output\n" +
                        "printf '0123456789IEND1234' > p.png\nprintf x > other.txt\n");
  const auto run = InChild(dir.path(), tmp.path(), PathWith(bin), [&] {
    GnuplotFolder folder;
    std::string picture;
    if (!folder.Create("quorvane-unit") || !folder.Register("p.png") ||
        !folder.Write("s.gp", "the script\n") || !folder.Run("s.gp", "the picture") ||
        !folder.ReadPicture("p.png", picture, "the picture"))
      return 1;
    WriteFile(dir / "picture", picture);
    // Clear removes the registered files; Remove every file and the folder.
    folder.Clear();
    std::string folder_path = ReadFile(marks / "pwd"), left;
    // pwd's output ends in a newline, which must go before the path can be listed.
    folder_path.pop_back();  // the line end
    for (const std::string& name : Names(folder_path)) left += name + "\n";
    WriteFile(dir / "cleared", left);
    folder.Remove();
    return 0;
  });
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.error, "");
  // An empty output shows that what gnuplot wrote to standard output did not reach the command's
  // own standard output.
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(ReadFile(marks / "args"), "-d\ns.gp\n");
  const std::string pwd = ReadFile(marks / "pwd");
  const std::string prefix = tmp.path() + "/quorvane-unit-";
  EXPECT_EQ(pwd.substr(0, prefix.size()), prefix);
  // For a tmp of "/t", the prefix "/t/quorvane-unit-" has 17 bytes, so pwd must hold 17 + 6 + 1 =
  // 24 bytes.
  EXPECT_EQ(pwd.size(), prefix.size() + 6 + 1) << pwd;  // XXXXXX and the line end
  EXPECT_EQ(ReadFile(marks / "stdin"), "");
  EXPECT_EQ(ReadFile(marks / "script"), "the script\n");
  EXPECT_EQ(ReadFile(dir / "picture"), "0123456789IEND1234");
  // Only other.txt remains, so Clear took away both p.png and the written s.gp.
  EXPECT_EQ(ReadFile(dir / "cleared"), "other.txt\n");  // not registered
  EXPECT_TRUE(Names(tmp.path()).empty()) << "left in $TMPDIR";
}

// What a case does with a fresh folder; true when all went well.
using Steps = std::function<bool(GnuplotFolder&)>;

bool RunScript(GnuplotFolder& f) {
  // The script is empty, so what the gnuplot script's body does decides the result.
  return f.Create("quorvane-unit") && f.Write("s.gp", "") && f.Run("s.gp", "the picture");
}

// Register comes before Create inside RunScript, so names can be registered on a folder that does
// not exist yet. The captured `name` is a string literal, so it outlives the lambda.
Steps ReadBack(const char* name) {
  return [name](GnuplotFolder& f) {
    std::string bytes;
    return f.Register(name) && RunScript(f) && f.ReadPicture(name, bytes, "the picture");
  };
}

TEST(GnuplotFolder, EachFailureNamesItsCause) {
  // The path is PATH_MAX + 1 bytes long, longer than any path the system accepts, so folder
  // creation fails with ENAMETOOLONG.
  const std::string long_tmpdir = "/" + std::string(PATH_MAX, 'l');
  const struct {
    const char* what;
    const char* gnuplot;  // the stand-in's body; null: no gnuplot on the PATH
    Steps steps;
    std::string error;  // "$TMP" stands for $TMPDIR
    std::string tmpdir = "";
  } cases[] = {
      {"gnuplot's first line that holds more than blanks",
       "printf '\\n \\t\\r\\n\"s.gp\" line 3: bad\\r\\001 x\\nnext\\n' >&2\nexit 1\n", RunScript,
       "quorvane-unit: the picture: gnuplot failed: \"s.gp\" line 3: bad\\r\\x01 x\n"},
      {"a long line of gnuplot's, cut", "printf '%0300d\\n' 0 >&2\nexit 1\n", RunScript,
       "quorvane-unit: the picture: gnuplot failed: " + std::string(200, '0') + "...\n"},
      {"no message", "exit 3\n", RunScript,
       "quorvane-unit: the picture: gnuplot failed: no message\n"},
      {"ended by a signal", "kill -KILL $$\n", RunScript,
       "quorvane-unit: the picture: gnuplot failed: ended by signal 9 (Killed)\n"},
      {"no gnuplot", nullptr, RunScript,
       "quorvane-unit: the picture: cannot run gnuplot (Debian package gnuplot-nox): No such file "
       "or directory\n"},
      {"no picture", "exit 0\n", ReadBack("p.png"),
       "quorvane-unit: the picture: gnuplot wrote no picture\n"},
      {"an empty picture", ": > p.png\n", ReadBack("p.png"),
       "quorvane-unit: the picture: gnuplot wrote an empty picture\n"},
      {"a PNG cut short", "printf '\\211PNG\\r\\n\\032\\n0000IHDR0000' > p.png\n",
       ReadBack("p.png"), "quorvane-unit: the picture: gnuplot wrote an incomplete picture\n"},
      {"an SVG cut short", "printf '<svg width=\"1\">' > p.svg\n", ReadBack("p.svg"),
       "quorvane-unit: the picture: gnuplot wrote an incomplete picture\n"},
      {"a name that is no plain name", "exit 0\n",
       [](GnuplotFolder& f) { return f.Create("quorvane-unit") && f.Register("../p.png"); },
       "quorvane-unit: \"../p.png\" is no name for a file of gnuplot's\n"},
      {"two folders at once", "exit 0\n",
       [](GnuplotFolder& f) {
         GnuplotFolder second;
         // A second folder in the same process is refused while the first exists, whatever its
         // name.
         return f.Create("quorvane-unit") && second.Create("quorvane-unit");
       },
       "quorvane-unit: a folder for gnuplot is already in use\n"},
      {"no $TMPDIR", "exit 0\n", RunScript,
       "quorvane-unit: /nonexistent/tmp: cannot create a temporary folder: No such file or "
       "directory\n",
       "/nonexistent/tmp"},
      {"a $TMPDIR too long for any path", "exit 0\n", RunScript,
       "quorvane-unit: " + long_tmpdir + ": cannot create a temporary folder: File name too long\n",
       long_tmpdir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, tmp, bin;
    // With no script written and the PATH set to the empty `bin` alone, the search for gnuplot
    // finds nothing, and the error is ENOENT.
    if (c.gnuplot != nullptr) WriteGnuplot(bin, c.gnuplot);
    const std::string path = c.gnuplot != nullptr ? PathWith(bin) : bin.path();
    // An empty case tmpdir means a fresh folder; the named ones are missing or too long, so `tmp`
    // should stay untouched.
    const auto run = InChild(dir.path(), c.tmpdir.empty() ? tmp.path() : c.tmpdir, path, [&] {
      GnuplotFolder folder;
      const bool ok = c.steps(folder);
      folder.Remove();
      return ok ? 0 : 1;
    });
    // Each case's steps must fail, so the body returns 1, not a signal status or 126.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, c.error);
    EXPECT_TRUE(Names(tmp.path()).empty()) << "left in $TMPDIR";
    // Checks that no case leaves files in the working folder either, not only in $TMPDIR.
    EXPECT_TRUE(Names(dir.path()).empty()) << "left in the working folder";
  }
}

TEST(GnuplotFolder, AFullTemporaryFolderIsNamed) {
  TempDir dir, tmp, bin;
  // Mounting needs root; the 64 KiB tmpfs is smaller than the 256 KiB (1 << 18 bytes) that Write
  // puts there, so Write must fail with ENOSPC.
  if (geteuid() != 0 || mount("quorvane-test", tmp.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  const auto run = InChild(dir.path(), tmp.path(), PathWith(bin), [] {
    GnuplotFolder folder;
    const bool ok =
        folder.Create("quorvane-unit") && folder.Write("data.txt", std::string(1 << 18, 'x'));
    folder.Remove();
    return ok ? 0 : 1;
  });
  // The listing is taken before umount; after it, the empty mount point underneath would be listed
  // instead.
  const std::vector<std::string> left = Names(tmp.path());
  // Unmounting before the checks keeps ASSERT_GE, which returns early on failure, from leaving the
  // tmpfs mounted.
  umount(tmp.path().c_str());
  EXPECT_EQ(run.status, 1);
  // The folder's random part is unknown, so the message is checked by its prefix and its suffix
  // separately.
  const std::string prefix = "quorvane-unit: " + tmp.path() + "/quorvane-unit-";
  const std::string suffix = "/data.txt: cannot write: No space left on device\n";
  EXPECT_EQ(run.error.substr(0, prefix.size()), prefix) << run.error;
  // Guards the substr below, which would throw if the message were shorter than the suffix.
  ASSERT_GE(run.error.size(), suffix.size());
  EXPECT_EQ(run.error.substr(run.error.size() - suffix.size()), suffix) << run.error;
  EXPECT_TRUE(left.empty());
}

// ---------------------------------------------------------------- signals

// When the staged outputs are opened, against the folder's life.
enum class Outputs { kNone, kBefore, kWhileTheFolderExists, kAfterItIsRemoved };

TEST(GnuplotFolder, ASignalEndsGnuplotAndLeavesNoFileWhateverTheOrder) {
  const struct {
    const char* what;
    Outputs outputs;
  } orders[] = {{"no staged outputs", Outputs::kNone},
                {"outputs opened before the folder", Outputs::kBefore},
                {"outputs opened while the folder exists", Outputs::kWhileTheFolderExists},
                {"outputs opened after the folder is removed", Outputs::kAfterItIsRemoved}};
  for (const auto& order : orders) {
    // Four orders by four signals make sixteen runs, each in a fresh child with its own folders.
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
      SCOPED_TRACE(std::string(order.what) + ", " + strsignal(signal_number));
      TempDir dir, tmp, bin, marks;
      // The script writes its pid to a .tmp file and renames it, so the parent never reads a
      // half-written pid; exec keeps that pid for sleep, the process that must be ended.
      const std::string mark = marks / "gnuplot";
      // gnuplot writes part of a picture, notes its pid, sends the signal
      // to the command and keeps running; or, when the outputs come after
      // the folder, draws and ends at once.
      if (order.outputs == Outputs::kAfterItIsRemoved)
        WriteGnuplot(bin, "printf 0123456789IEND1234 > p.png\n");
      else
        WriteGnuplot(bin, "printf partial > p.png\necho $$ > '" + mark + ".tmp'\nmv '" + mark +
                              ".tmp' '" + mark + "'\nkill -" + std::to_string(signal_number) +
                              " $PPID\nexec sleep 3600\n");
      // An earlier picture that the staged one would replace.
      WriteFile(dir / "a.png", "earlier picture");
      // The earlier a.png is included; the final snapshot must equal this one, so the staged
      // outputs neither replaced a.png nor left b.svg behind.
      const auto before = Snapshot(dir.path());
      const auto run = InChild(dir.path(), tmp.path(), PathWith(bin), [&] {
        support::Output outputs[] = {{"a.png", nullptr, -1}, {"b.svg", nullptr, -1}};
        // "unfinished" is written and flushed so that the staged a.png really holds data when the
        // signal arrives.
        const auto open_outputs = [&] {
          if (!support::OpenOutputs(outputs, 2)) return false;
          std::fputs("unfinished", outputs[0].file);
          return std::fflush(outputs[0].file) == 0;
        };
        // Each return code from 2 to 6 names the step reached; any of them means the signal did
        // not end the process, and the status check fails.
        if (order.outputs == Outputs::kBefore && !open_outputs()) return 2;
        GnuplotFolder folder;
        if (!folder.Create("quorvane-unit") || !folder.Register("p.png") ||
            !folder.Write("s.gp", "plot x\n"))
          return 3;
        if (order.outputs == Outputs::kWhileTheFolderExists && !open_outputs()) return 2;
        const bool drawn = folder.Run("s.gp", "the picture");
        // In the first three orders the signal arrives during Run, so Run must never return here.
        if (order.outputs != Outputs::kAfterItIsRemoved) return 4;  // the signal came before
        folder.Remove();
        // In the last order gnuplot ends normally and the folder is gone before the outputs are
        // opened; raise then checks cleanup of the outputs alone.
        if (!drawn || !open_outputs()) return 5;
        raise(signal_number);
        return 6;
      });
      EXPECT_EQ(run.status, 128 + signal_number) << run.error;
      EXPECT_EQ(run.error, "");
      if (order.outputs != Outputs::kAfterItIsRemoved) {
        ASSERT_TRUE(test_support::Exists(mark)) << "gnuplot was not started";
        const pid_t gnuplot = static_cast<pid_t>(std::stol(ReadFile(mark)));
        EXPECT_FALSE(Alive(gnuplot)) << "gnuplot still runs";
        // Kills a surviving sleep so it does not outlast the test for an hour.
        if (Alive(gnuplot)) kill(gnuplot, SIGKILL);
      }
      EXPECT_TRUE(Names(tmp.path()).empty()) << "left in $TMPDIR";
      EXPECT_EQ(Snapshot(dir.path()), before) << "an unfinished picture left";
    }
  }
}

TEST(GnuplotFolder, HandlersAreRestoredAndIgnoredSignalsStayIgnored) {
  TempDir dir, tmp, bin, marks;
  // In the script, $$ is the pid of the process started as gnuplot, so its SigIgn line shows the
  // signals that process ignores.
  WriteGnuplot(bin, "grep SigIgn /proc/$$/status > '" + (marks / "ignored") + "'\n");
  const auto run = InChild(dir.path(), tmp.path(), PathWith(bin), [] {
    // Started as nohup starts a command.
    signal(SIGHUP, SIG_IGN);
    // The handlers installed now, with SIGHUP still ignored, are what `earlier` records and what
    // Remove must bring back.
    support::InstallCleanupHandlers();
    struct sigaction earlier[support::kCleanupSignalCount], now;
    for (int i = 0; i < support::kCleanupSignalCount; ++i)
      sigaction(support::kCleanupSignals[i], nullptr, &earlier[i]);
    int wrong = 0;
    GnuplotFolder folder;
    if (!folder.Create("quorvane-unit") || !folder.Write("s.gp", "") || !folder.Run("s.gp", "it"))
      return 64;
    for (int i = 0; i < support::kCleanupSignalCount; ++i) {
      sigaction(support::kCleanupSignals[i], nullptr, &now);
      const bool ignored = support::kCleanupSignals[i] == SIGHUP;
      // Bit 1: while the folder exists, SIGHUP must still be ignored and no other cleanup signal
      // may be.
      if (ignored != (now.sa_handler == SIG_IGN)) wrong |= 1;               // ignored stays ignored
      if (!ignored && now.sa_handler == earlier[i].sa_handler) wrong |= 2;  // its own on top
    }
    folder.Remove();
    for (int i = 0; i < support::kCleanupSignalCount; ++i) {
      sigaction(support::kCleanupSignals[i], nullptr, &now);
      // Bit 4: after Remove, every handler must be the one recorded before the folder was created.
      if (now.sa_handler != earlier[i].sa_handler) wrong |= 4;  // the earlier ones back
    }
    // The bits 1, 2 and 4 combine into the exit status, so 0 means every check held and, for
    // example, 5 means bits 1 and 4 failed.
    return wrong;
  });
  EXPECT_EQ(run.status, 0) << run.error;
  // gnuplot ignores SIGHUP as the command does.
  unsigned long long ignored = 0;
  // SigIgn is a hexadecimal mask in which bit n-1 is set when signal n is ignored: SIGHUP (1) is
  // bit 0 and SIGTERM (15) is bit 14.
  ASSERT_EQ(std::sscanf(ReadFile(marks / "ignored").c_str(), "SigIgn: %llx", &ignored), 1);
  EXPECT_NE(ignored & (1ULL << (SIGHUP - 1)), 0U);
  // SIGTERM had a handler, not SIG_IGN, in the command; exec resets caught signals to their
  // default, so gnuplot must not ignore it.
  EXPECT_EQ(ignored & (1ULL << (SIGTERM - 1)), 0U);
  EXPECT_TRUE(Names(tmp.path()).empty()) << "left in $TMPDIR";
}

}  // namespace
