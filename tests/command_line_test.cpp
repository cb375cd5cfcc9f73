// What every quorvane-* command does with its command line alike: --help,
// --version, unknown options named as given, values missing or empty,
// options given twice, "-o -" as standard output; and outputs whose names
// are as long as a file name can be.  Run on the built commands, and by
// tools/installed_test.sh on the installed ones (QUORVANE_INSTALLED_BIN).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"

namespace {

using test_support::ReadFile;
using test_support::RunIn;
using test_support::Snapshot;
using test_support::TempDir;
using test_support::WriteFile;

// A command, with an option of its own that takes a value and one that may
// not be given twice.
struct Command {
  const char* name;
  const char* path;
  std::string value_option, value;  // "-o", and what "needs" names ("a file")
  std::string twice, twice_name;    // "-o a -o b", and the option as named ("-o")
};

const Command kCommands[] = {
    {"quorvane-import", IMPORT_COMMAND, "-o", "a file", "knmi -o a.csv -o b.csv", "-o"},
    {"quorvane-series", SERIES_COMMAND, "--beta", "a number", "--shape 1 --shape=2", "--shape"},
    {"quorvane-fit", FIT_COMMAND, "--by", "month or season", "--plot p --plot q", "--plot"},
#ifdef CUBE_COMMAND  // quorvane-cube is built where the NetCDF library is
    {"quorvane-cube", CUBE_COMMAND, "--days", "FIRST-LAST", "-j 2 -j1", "-j"},
#endif
    {"quorvane-batch", BATCH_COMMAND, "-S", "a host list", "--programs both --programs both",
     "--programs"},
    {"quorvane-plot", PLOT_COMMAND, "", "", "--svg --svg", "--svg"},
    {"quorvane-csv", CSV_COMMAND, "", "", "", ""},
};

struct Case {
  std::string what, args;
  int status;
  std::string output, error;  // the whole of standard output and standard error
};

// The cases every command answers alike; `c` fills in its name and options.
std::vector<Case> CasesOf(const Command& c) {
  const std::string name = c.name, try_help = "\nTry '" + name + " --help'.\n";
  const std::string version = name + " " + QUORVANE_VERSION + "\n";
  std::vector<Case> cases = {
      {"--version", "--version", 0, version, ""},
      {"--version, shortened", "--vers", 0, version, ""},
      {"an unknown option", "--frobnicate", 2, "",
       name + ": unknown option --frobnicate" + try_help},
      {"an unknown option with a value", "--frobnicate=1 x", 2, "",
       name + ": unknown option --frobnicate" + try_help},
      {"an unknown short option, named as given", "-ab", 2, "",
       name + ": unknown option -ab" + try_help},
      {"a name that looks like an option", "-in.csv", 2, "",
       name + ": unknown option -in.csv" + try_help},
      {"a control character, shown", "\"$(printf -- '--\\001')\"", 2, "",
       name + ": unknown option --\\x01" + try_help},
      {"a value for an option that takes none", "--help=yes", 2, "",
       name + ": --help takes no value" + try_help},
  };
  if (!c.value_option.empty()) {
    const std::string needs = name + ": " + c.value_option + " needs " + c.value + try_help;
    cases.push_back({"a value missing", c.value_option, 2, "", needs});
    cases.push_back({"a value empty", c.value_option + " ''", 2, "", needs});
  }
  if (!c.twice.empty())
    cases.push_back({"an option given twice", c.twice, 2, "",
                     name + ": " + c.twice_name + " is given twice" + try_help});
  return cases;
}

TEST(CommandLine, EveryCommandReadsItsOptionsOneWay) {
  for (const Command& c : kCommands) {
    for (const Case& k : CasesOf(c)) {
      SCOPED_TRACE(std::string(c.name) + ": " + k.what);
      TempDir dir;
      WriteFile(dir / "in.csv", "date,cloud_cover\n");
      const auto before = Snapshot(dir.path());
      const test_support::Run run = RunIn(dir.path(), c.path, k.args);
      EXPECT_EQ(run.status, k.status);
      EXPECT_EQ(run.output, k.output);
      EXPECT_EQ(run.error, k.error);
      EXPECT_EQ(Snapshot(dir.path()), before) << "nothing is created or changed";
    }
    for (const char* help : {"-h", "--help"}) {
      SCOPED_TRACE(std::string(c.name) + " " + help);
      TempDir dir;
      const test_support::Run run = RunIn(dir.path(), c.path, help);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.error, "");
      EXPECT_EQ(run.output.rfind(std::string("usage: ") + c.name + " ", 0), 0u) << run.output;
      EXPECT_NE(run.output.find("--version"), std::string::npos) << "--help names --version";
    }
    // The man page names --version too.
    const std::string man = ReadFile(std::string(MAN_DIR) + "/" + c.name + ".1");
    EXPECT_NE(man.find("\\-\\-version"), std::string::npos) << c.name;
  }
}

// "-o -" writes to standard output, as "-" reads standard input: the same
// bytes as without -o, and no file named "-".
TEST(CommandLine, DashAsTheOutputIsStandardOutput) {
  TempDir dir;
  WriteFile(dir / "etmgeg_260.txt", "# STN,YYYYMMDD,   SQ,   NG\n  260,20140621,  153,    5\n");
  WriteFile(dir / "in.csv", "date,cloud_oktas,sunshine_hours\n2014-06-21,4,7.5\n2015-06-21,2,11\n");
  const struct {
    const char* path;
    std::string args;
  } commands[] = {
      {IMPORT_COMMAND, "knmi etmgeg_260.txt"},
      {SERIES_COMMAND, "--site '46 3 0 14 30 0' --beta 0.5 --shape 1 in.csv"},
      {FIT_COMMAND, "--site '46 3 0 14 30 0' in.csv"},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.path);
    const auto before = Snapshot(dir.path());
    const test_support::Run plain = RunIn(dir.path(), c.path, c.args);
    ASSERT_EQ(plain.status, 0) << plain.error;
    ASSERT_NE(plain.output, "");
    for (const char* dash : {"-o -", "--output=-", "-o-"}) {
      const test_support::Run run = RunIn(dir.path(), c.path, std::string(dash) + " " + c.args);
      EXPECT_EQ(run.status, 0) << run.error;
      EXPECT_EQ(run.output, plain.output) << dash;
      EXPECT_EQ(Snapshot(dir.path()), before) << dash << ": no file named -";
    }
  }
}

// Outputs named with as many bytes as a file name may have (the temporary
// name beside them is cut short to fit): written whole, nothing else left.
TEST(CommandLine, OutputNamesAsLongAsAFileNameCanBe) {
  // 255 bytes: ASCII; two-byte characters, so that a cut might split one.
  std::string two_byte;
  while (two_byte.size() < 250) two_byte += "\xC3\xA9";  // e with an acute accent
  const std::vector<std::string> names = {std::string(251, 'n') + ".csv", two_byte + "e.csv",
                                          std::string(230, 'm') + ".csv"};
  TempDir dir;
  WriteFile(dir / "etmgeg_260.txt", "# STN,YYYYMMDD,   SQ,   NG\n  260,20140621,  153,    5\n");
  WriteFile(dir / "in.csv", "date,cloud_oktas,sunshine_hours\n2014-06-21,4,7.5\n2015-06-21,2,11\n");
  const std::string site = "--site '46 3 0 14 30 0' ";
  const struct {
    const char* path;
    std::string args, option;  // the output is given as `option` NAME after `args`
  } commands[] = {
      {IMPORT_COMMAND, "knmi etmgeg_260.txt", "-o"},
      {IMPORT_COMMAND, "knmi etmgeg_260.txt " + site + "-o series.csv", "--stations-out"},
      {SERIES_COMMAND, site + "--beta 0.5 --shape 1 in.csv", "-o"},
      {FIT_COMMAND, site + "in.csv", "-o"},
  };
  for (const auto& c : commands) {
    for (const std::string& name : names) {
      SCOPED_TRACE(std::string(c.path) + " " + c.option + " " + std::to_string(name.size()));
      ASSERT_EQ(name.size() == 255 || name.size() == 234, true);
      const auto before = Snapshot(dir.path());
      const test_support::Run run =
          RunIn(dir.path(), c.path, c.args + " " + c.option + " '" + name + "'");
      ASSERT_EQ(run.status, 0) << run.error;
      auto after = Snapshot(dir.path());
      ASSERT_EQ(after.count(name), 1u);
      const std::string written = after[name];
      after.erase(name);
      after.erase("series.csv");
      EXPECT_EQ(after, before) << "no temporary file left";
      if (c.option == "-o") {
        EXPECT_EQ(written, RunIn(dir.path(), c.path, c.args).output);
      } else {
        EXPECT_EQ(written, "260 46 3 0 14 30 0\n");
      }
      unlink((dir / name).c_str());
      unlink((dir / "series.csv").c_str());
    }
  }
#ifdef CUBE_COMMAND
  WriteFile(dir / "stations.txt", "lj 46 3 0 14 30 0\n");
  WriteFile(dir / "template.txt", "46 3 0 14 30 0 21 6 0 1 0.5 0 1 0.5 0 100 50 2014 1\n");
  for (const std::string& name : names) {
    SCOPED_TRACE("quorvane-cube " + std::to_string(name.size()));
    const auto before = Snapshot(dir.path());
    const test_support::Run run =
        RunIn(dir.path(), CUBE_COMMAND, "--dates 21.06 stations.txt template.txt '" + name + "'");
    ASSERT_EQ(run.status, 0) << run.error;
    auto after = Snapshot(dir.path());
    ASSERT_EQ(after.count(name), 1u);
    EXPECT_EQ(after[name].compare(1, 3, "HDF"), 0) << "a NetCDF-4 (HDF5) file";
    after.erase(name);
    EXPECT_EQ(after, before) << "no temporary file left";
    unlink((dir / name).c_str());
  }
#endif
}

}  // namespace
