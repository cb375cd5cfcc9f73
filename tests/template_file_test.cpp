// The template and the programs of a batch: each run's input.txt gives the
// programs exactly the doubles of the station list and the template.
#include "model/template_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support.hpp"
#include "support/bits.hpp"
#include "support/files.hpp"
#include "unit_support.hpp"

namespace {

using test_support::StandardErrorOf;
using test_support::TempDir;
using test_support::WriteFile;

// The 19 values the programs read from `text`, as the core reads them.
bool ReadBack(const std::string& text, model::Parameters& P) {
  std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  const bool ok = model::ReadParametersFrom(in, "input.txt", P);
  std::fclose(in);
  return ok;
}

using support::SameBits;

struct Read {
  bool ok;
  model::Parameters P;
  std::string error;
};

Read ReadTemplateText(const std::string& text,
                      model::run_template::Programs programs = {true, true}) {
  TempDir dir;
  WriteFile(dir / "template.txt", text);
  Read r{};
  r.error = StandardErrorOf([&] {
    r.ok = model::run_template::ReadTemplate("quorvane-batch", dir / "template.txt", programs, r.P);
  });
  return r;
}

TEST(BatchInput, RunInputReadsBackAsTheTemplateToTheBit) {
  // Texts whose doubles are not their decimal digits, or that the shortest
  // text writes otherwise: hexadecimal, a subnormal, -0, long digit strings,
  // an infinite year, a NaN shape (the programs take both).
  const std::string text =
      "-33 52 0.5 151 12 1e1 1 1 "
      "0x1p-3 0.99999999999999999 1e-320 -0 1.00000000000000011102230246251565 "
      "0.1000000000000000055511151231257827 0 100.0 10 inf nan trailing notes\r\n";
  const Read r = ReadTemplateText(text, {false, false});
  ASSERT_TRUE(r.ok) << r.error;
  support::stations::Station station;
  station.name = "s";
  const char* site[] = {"-33", "52", "0.5", "151", "12", "1e1"};
  for (int i = 0; i < support::stations::kSiteFields; ++i) station.text[i] = site[i];
  const std::string input = model::run_template::RunInput(station, {21, 12}, r.P);
  model::Parameters back;
  ASSERT_TRUE(ReadBack(input, back));
  EXPECT_EQ(back.lat_deg, -33);
  EXPECT_EQ(back.lon_sec, 10);
  EXPECT_EQ(back.day, 21);
  EXPECT_EQ(back.month, 12);
  for (int i = model::run_template::kFirstTemplatePosition; i < model::kParameterCount; ++i)
    EXPECT_TRUE(SameBits(model::ParameterAt(back, i), model::ParameterAt(r.P, i)) ||
                (std::isnan(model::ParameterAt(back, i)) && std::isnan(model::ParameterAt(r.P, i))))
        << model::ParameterName(i) << ": " << input;
  EXPECT_TRUE(std::signbit(back.N_min)) << "-0 stays -0";
  // One value a line, nothing after the 19th.
  EXPECT_EQ(std::count(input.begin(), input.end(), '\n'), model::kParameterCount);
  EXPECT_EQ(input.substr(0, 22), "-33\n52\n0.5\n151\n12\n1e1\n");
}

TEST(BatchInput, GridsAreCheckedForTheProgramsThatRun) {
  // N grid that never ends: only cover2sd refuses it.
  const std::string endless_N = "46 3 0 14 30 0 21 6 0 1 0.1 0 1 0 0 100 10 2014 1\n";
  EXPECT_TRUE(ReadTemplateText(endless_N, {false, true}).ok);
  const Read r = ReadTemplateText(endless_N, {true, true});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("template.txt: cover2sd: input.txt: N grid (position 11 N_min 0, "
                         "position 12 N_max 1, position 13 N_step 0): the step is not above zero"),
            std::string::npos)
      << r.error;
  // SD grid that never ends: only sd2cover refuses it.
  const std::string endless_SD = "46 3 0 14 30 0 21 6 0 1 0.1 0 1 0.1 0 100 -1 2014 1\n";
  EXPECT_TRUE(ReadTemplateText(endless_SD, {true, false}).ok);
  const Read sd = ReadTemplateText(endless_SD, {true, true});
  EXPECT_FALSE(sd.ok);
  EXPECT_NE(sd.error.find("template.txt: sd2cover: input.txt: SD grid"), std::string::npos)
      << sd.error;
  // Messages after the check go out under the command's own name again.
  EXPECT_EQ(StandardErrorOf([] { support::Fail("after"); }), "quorvane-batch: after\n");
}

TEST(BatchInput, RefusesWhatIsNoTemplate) {
  TempDir dir;
  model::run_template::Programs both{true, true};
  model::Parameters P;
  struct Case {
    std::string path, message;
  };
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const Case cases[] = {
      {dir.path(), ": cannot read: Is a directory"},
      {dir / "fifo", "fifo: cannot read: not a regular file"},
      {dir / "missing\x01", "missing\\x01: cannot open: No such file or directory"},
  };
  for (const Case& c : cases) {
    bool ok = true;
    const std::string error = StandardErrorOf(
        [&] { ok = model::run_template::ReadTemplate("quorvane-batch", c.path, both, P); });
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(BatchInput, ProgramsOption) {
  support::Programs p{};
  ASSERT_TRUE(support::ParseProgramsOption("both", p));
  EXPECT_TRUE(p.cover2sd && p.sd2cover);
  ASSERT_TRUE(support::ParseProgramsOption("sd2cover", p));
  EXPECT_TRUE(!p.cover2sd && p.sd2cover);
  ASSERT_TRUE(support::ParseProgramsOption("cover2sd", p));
  EXPECT_TRUE(p.cover2sd && !p.sd2cover);
  for (const char* wrong : {"", "Both", "both ", "cover2sd,sd2cover"}) {
    bool ok = true;
    const std::string error = StandardErrorOf([&] { ok = support::ParseProgramsOption(wrong, p); });
    EXPECT_FALSE(ok) << wrong;
    EXPECT_NE(error.find("--programs: \"" + std::string(wrong) +
                         "\" is none of cover2sd, sd2cover, both"),
              std::string::npos)
        << error;
  }
}

}  // namespace
