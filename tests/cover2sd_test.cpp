// cover2sd run end to end in scratch folders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support.hpp"

namespace {

using test_support::Cells;
using test_support::InputText;
using test_support::Lines;
using test_support::ReadFile;
using test_support::RunIn;
using test_support::TableLines;
using test_support::TempDir;
using test_support::WriteFile;

// The two tables cover2sd writes into its working folder; RunCover2sd asks for them with "ncol" in
// this order, so the order here fixes which index holds which file.
const std::string kPercentage = "Quorvane_output_percentage.txt";
const std::string kHours = "Quorvane_output_absolute.txt";

// Formats one double the way the expected cells are built; text longer than 63 characters is cut
// by snprintf.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The whole text of each file, so tests can compare byte for byte or split it into lines.
struct Tables {
  std::string percentage, hours, ncol;
};

// RunQuietly hands the files back in the order of the name list, so files[0], files[1] and
// files[2] are the percentage table, the hours table and "ncol"; `args` goes on the command line.
Tables RunCover2sd(const std::string& input, const std::string& args = "") {
  const auto files = test_support::RunQuietly(COVER2SD, input, {kPercentage, kHours, "ncol"}, args);
  return {files[0], files[1], files[2]};
}

// The percentage file's opening for the default InputText, up to the heading's 10-character
// "beta/N    " prefix; it is checked as a prefix, since the heading cells follow.
const char* kExampleHeader =
    "Quorvane v1.0 output file\n"
    "Calculation mode: Cloud cover -> Sunshine duration in % of daytime\n"
    "(first row corresponds to beta, first column to N)\n"
    "\n"
    "Geographical latitude: 46.0500\n"
    "Geographical longitude: 14.5000\n"
    "Date: 21.6. 2014\n"
    "Sunrise: 4.22 h\n"
    "Sunset: 19.78 h\n"
    "Daytime: 15.56 h\n"
    "---------------------------------------------------\n"
    "\n"
    "Calculated data for cloud shape: cuboidal\n"
    "\n"
    "\n"
    "beta/N    ";

TEST(Cover2sd, ExampleHeadersDifferInTheModeLineAlone) {
  const Tables t = RunCover2sd(InputText());
  ASSERT_EQ(t.percentage.rfind(kExampleHeader, 0), 0u) << t.percentage.substr(0, 600);
  std::string hours = t.percentage;
  const std::string mode_percent = "Sunshine duration in % of daytime\n";
  hours.replace(hours.find(mode_percent), mode_percent.size(), "Sunshine duration in hours\n");
  // Same header, heading and labels; only the cells differ.
  const auto p = Lines(t.percentage), h = Lines(t.hours), e = Lines(hours);
  ASSERT_EQ(p.size(), h.size());
  for (size_t i = 0; i < 17; ++i) EXPECT_EQ(h[i], e[i]) << "line " << i;
  for (size_t i = 17; i < h.size(); ++i) EXPECT_EQ(h[i].substr(0, 9), p[i].substr(0, 9));
  EXPECT_EQ(t.ncol, "11");
}

TEST(Cover2sd, EquatorAtTheEquinoxByteForByte) {
  // 0 0 0, 0 0 0, 21 March 2014, beta 0 to 0.2 by 0.1, N 0 to 0.1 by 0.1.
  const std::string input = "0 0 0 0 0 0 21 3 0 0.2 0.1 0 0.1 0.1 0 100 10 2014 1\n";
  // The cuboidal factor 1 - tan(z) beta at the equator, from the model's
  // formulas: J = 80, theta = 0, so z = -cos(C2) cos(delta).
  const double pi = 3.141592653589793;
  // Day 80 stands for 21 March; delta and C2 follow the model's formulas, so tan(z) is known
  // without running the program.
  const double delta = std::sin((80.0 - 81) * 360 / 365.245 * pi / 180) * 23.44 * pi / 180;
  const double C2 = std::sin(0.0) * 0.17 - std::sin(72 * 2 * pi / 355) * 0.129;
  const double tz = std::tan(-std::cos(C2) * std::cos(delta));
  // The N = 0.10 row starts with beta 0, where the exponent is 1: 100 * 0.9 = 90.0 percent and 12
  // * 0.9 = 10.8 hours of a 12-hour day; the beta 0.1 and 0.2 cells follow as 100 (1 - N)^(1 -
  // tan(z) beta).
  std::string percent_row = "0.10     90.0 \t ", hours_row = "0.10     10.8 \t ";
  for (double b : {0.1, 0.2}) {
    percent_row += Format("%1.1f \t ", 100 * std::pow(0.9, 1 - tz * b));
    hours_row += Format("%1.1f \t ", 12 * std::pow(0.9, 1 - tz * b));
  }
  const std::string header =
      "Quorvane v1.0 output file\n"
      "Calculation mode: Cloud cover -> Sunshine duration in %s\n"
      "(first row corresponds to beta, first column to N)\n\n"
      "Geographical latitude: 0.0000\n"
      "Geographical longitude: 0.0000\n"
      "Date: 21.3. 2014\n"
      "Sunrise: 6.00 h\n"
      "Sunset: 18.00 h\n"
      "Daytime: 12.00 h\n"
      "---------------------------------------------------\n\n"
      "Calculated data for cloud shape: cuboidal\n\n\n"
      "beta/N    0.00 \t 0.10 \t 0.20 \t \n"
      "\n";
  // "%s" is only a marker in the header text, replaced by the mode's wording, not a printf format.
  auto with_mode = [&](const std::string& mode) {
    std::string text = header;
    return text.replace(text.find("%s"), 2, mode);
  };
  const Tables t = RunCover2sd(input);
  EXPECT_EQ(t.percentage, with_mode("% of daytime") + "0.00     100.0 \t 100.0 \t 100.0 \t \n" +
                              percent_row + "\n");
  EXPECT_EQ(t.hours, with_mode("hours") + "0.00     12.0 \t 12.0 \t 12.0 \t \n" + hours_row + "\n");
  EXPECT_EQ(t.ncol, "3");
}

// Counts for one grid used as the N grid, as the beta grid, and for the
// heading, with the text left in "ncol".
TEST(Cover2sd, RowCellAndHeadingCounts) {
  // Grids where the row count, a row's cell count and the heading's count differ: 0 to 0.3 by 0.1
  // gives 3 rows but 4 cells and 4 heading cells, and "ncol" holds the text the program left, "-9"
  // for the reversed grid.
  const struct {
    double first, last, step;
    size_t rows, cells, heading;
    const char* ncol;
    const char* last_label;
  } cases[] = {
      {0, 1, 0.1, 11, 11, 11, "11", "1.00"},
      {0, 0.3, 0.1, 3, 4, 4, "4", "0.20"},
      {0, 1, 0.05, 20, 21, 21, "21", "0.95"},
      {0, 1, 0.01, 100, 101, 101, "101", "0.99"},
      {0, 1, 0.25, 5, 5, 5, "5", "1.00"},
      {0, 1, 0.35, 3, 3, 4, "4", "0.70"},
      {0, 0.05, 0.005, 11, 13, 11, "11", "0.05"},
      {0, 1, 0.3, 4, 4, 4, "4", "0.90"},
      {0, 0.03, 0.01, 4, 4, 4, "4", "0.03"},  // the extended-precision bound
      {0, 0.1, 0.01, 11, 12, 11, "11", "0.10"},
      {0, 0.8, 0.5, 2, 2, 3, "3", "0.50"},
      {0, 0.02, 0.004, 6, 8, 6, "6", "0.02"},
      {1, 0, 0.1, 1, 1, 0, "-9", "1.00"},
      {0.5, 0.5, 0.1, 1, 1, 1, "1", "0.50"},
      {0, 0.75, 0.5, 2, 2, 2, "2", "0.50"},  // 2.5 columns: "%1.0f" rounds half to even
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " to " << c.last << " by " << c.step);
    const Tables t = RunCover2sd(InputText(
        {{8, c.first}, {9, c.last}, {10, c.step}, {11, c.first}, {12, c.last}, {13, c.step}}));
    EXPECT_EQ(t.ncol, c.ncol);
    for (const std::string* file : {&t.percentage, &t.hours}) {
      const auto lines = TableLines(*file);
      ASSERT_GE(lines.size(), 3u);
      // Heading cells start after the 10-character "beta/N    "; row cells start after the
      // 9-character label.
      EXPECT_EQ(Cells(lines[0].substr(10)).size(), c.heading);
      EXPECT_EQ(lines[1], "");
      // TableLines begins with the heading and a blank line, so the rows are all lines but two.
      EXPECT_EQ(lines.size() - 2, c.rows);
      for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ(Cells(lines[i].substr(9)).size(), c.cells) << lines[i];
      EXPECT_EQ(lines.back().substr(0, 9), std::string(c.last_label) + "     ");
    }
  }
}

TEST(Cover2sd, HeadingCellsComeFromTheCounter) {
  // Six heading cells for 0 to 0.02 by 0.004, printed to two decimals: 0.004 shows as 0.00, 0.008
  // and 0.012 as 0.01, 0.016 and 0.020 as 0.02.
  const Tables t = RunCover2sd(InputText({{8, 0}, {9, 0.02}, {10, 0.004}}));
  EXPECT_EQ(TableLines(t.percentage)[0],
            "beta/N    0.00 \t 0.00 \t 0.01 \t 0.01 \t 0.02 \t 0.02 \t ");
  const Tables reversed = RunCover2sd(InputText({{8, 1}, {9, 0}, {10, 0.1}}));
  // A grid from 1 down to 0 leaves the heading with no cells.
  EXPECT_EQ(TableLines(reversed.hours)[0], "beta/N    ");
}

TEST(Cover2sd, PolarNightGivesNotANumberAndZeroHours) {
  // Latitude 78 on 21 December: no sunrise, so the daytime is 0 h.
  const Tables t = RunCover2sd(InputText({{0, 78}, {1, 0}, {6, 21}, {7, 12}}));
  EXPECT_NE(t.percentage.find("Sunrise: 0.00 h\nSunset: 0.00 h\nDaytime: 0.00 h\n"),
            std::string::npos);
  // volatile keeps the expression from being worked out at compile time, so its NaN text, sign
  // included, is whatever this platform's printf gives, as in the percentage cells.
  volatile double zero = 0;
  const std::string nan_text = Format("%1.1f", 100 - ((zero - zero) * 100) / zero);
  const auto p = TableLines(t.percentage), h = TableLines(t.hours);
  // 13 lines: the heading, its blank line and 11 rows.
  ASSERT_EQ(p.size(), 13u);
  for (size_t i = 2; i < p.size(); ++i) {
    for (const auto& cell : Cells(p[i].substr(9))) EXPECT_EQ(cell, nan_text);
    for (const auto& cell : Cells(h[i].substr(9))) EXPECT_EQ(cell, "0.0");
  }
}

TEST(Cover2sd, UnknownShapeWritesNoShapeLineAndFullSunshine) {
  // Field 18 is the shape; 4 is none of the three named ones.
  const Tables t = RunCover2sd(InputText({{18, 4}}));
  EXPECT_NE(t.percentage.find("Daytime: 15.56 h\n"
                              "---------------------------------------------------\n\n"
                              "beta/N    0.00 \t "),
            std::string::npos);
  EXPECT_EQ(t.hours.find("cloud shape"), std::string::npos);
  const auto p = TableLines(t.percentage), h = TableLines(t.hours);
  for (size_t i = 2; i < p.size(); ++i) {
    for (const auto& cell : Cells(p[i].substr(9))) EXPECT_EQ(cell, "100.0");
    // 15.6 is the 15.56-hour daytime to one decimal: the whole day, with no cloud reduction.
    for (const auto& cell : Cells(h[i].substr(9))) EXPECT_EQ(cell, "15.6");
  }
}

TEST(Cover2sd, SiteAndDateLinesAsRead) {
  const struct {
    std::initializer_list<std::pair<int, double>> changes;
    const char* text;
  } cases[] = {
      {{{0, 0}, {1, -30}}, "Geographical latitude: -0.5000\n"},
      // The sign of the degrees is the hemisphere's, -0 included (its sign
      // bit): -0 30 0 is half a degree south, as 0 -30 0 is.  (The site rule
      // once compared -0 < 0, which is false, and put this site in the north.)
      {{{0, -0.0}, {1, 30}}, "Geographical latitude: -0.5000\n"},
      {{{3, -0.0}, {4, 30}}, "Geographical longitude: -0.5000\n"},
      {{{3, -14}}, "Geographical longitude: -14.5000\n"},
      {{{7, 13}}, "Date: 21.13. 2014\n"},
      {{{6, 2.5}, {7, 3.5}, {17, 2014.5}}, "Date: 2.4. 2014\n"},  // halves to even
      {{{18, 2}}, "Calculated data for cloud shape: cylindrical\n\n\nbeta/N"},
      {{{18, 3}}, "Calculated data for cloud shape: semi-ellipsoidal\n\n\nbeta/N"},
  };
  for (const auto& c : cases) {
    const Tables t = RunCover2sd(InputText(c.changes));
    EXPECT_NE(t.percentage.find(c.text), std::string::npos) << c.text;
    EXPECT_NE(t.hours.find(c.text), std::string::npos) << c.text;
  }
}

TEST(Cover2sd, ArgumentsAndTheSunshineGridChangeNothing) {
  const Tables plain = RunCover2sd(InputText());
  // Command-line arguments and fields 14 to 16 (the sunshine grid), even NaN, infinite or
  // negative, leave both tables as the default run writes them.
  for (const auto& [input, args] : std::vector<std::pair<std::string, std::string>>{
           {InputText(), "--help extra 42"},
           {InputText({{14, NAN}, {15, INFINITY}, {16, 0}}), ""},
           {InputText({{14, 50}, {15, -1}, {16, -3}}), ""}}) {
    const Tables t = RunCover2sd(input, args);
    EXPECT_EQ(t.percentage, plain.percentage);
    EXPECT_EQ(t.hours, plain.hours);
  }
}

TEST(Cover2sd, ReplacesEarlierTablesOfAnotherSize) {
  TempDir dir;
  WriteFile(dir / "input.txt", InputText());
  ASSERT_EQ(RunIn(dir.path(), COVER2SD).status, 0);
  // A second run in the same folder with grids ending at 0.1 must leave only its own table: the
  // heading, the blank line and 2 rows, with "ncol" rewritten as "2".
  WriteFile(dir / "input.txt", InputText({{9, 0.1}, {12, 0.1}}));
  ASSERT_EQ(RunIn(dir.path(), COVER2SD).status, 0);
  for (const auto& name : {kPercentage, kHours}) {
    const auto lines = TableLines(ReadFile(dir / name));
    EXPECT_EQ(lines.size(), 4u) << name;
  }
  EXPECT_EQ(ReadFile(dir / "ncol"), "2");
}

}  // namespace
