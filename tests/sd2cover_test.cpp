// sd2cover run end to end in scratch folders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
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

// The three files a run leaves behind, read back as text: the output table, the fine table of
// calculations, and the column count written to ncol.
struct Result {
  std::string output, calculations, ncol;
};

// The contents come back in the order the file names are listed, so index 0 is the output, 1 the
// calculations and 2 ncol.
Result RunSd2cover(const std::string& input, const std::string& args = "") {
  const auto files = test_support::RunQuietly(
      SD2COVER, input, {"Quorvane_output.txt", "calculations.txt", "ncol"}, args);
  return {files[0], files[1], files[2]};
}

// Builds the hundred cover labels 0.00 to 0.99 as k/100 and k%100 with two digits. For example, k
// = 7 gives "0.07". Since k stays below 100 the integer part is always 0, so eight bytes hold any
// label and its terminator.
std::set<std::string> CoverLabels() {
  std::set<std::string> labels;
  char text[8];
  for (int k = 0; k < 100; ++k) {
    std::snprintf(text, sizeof text, "%d.%02d", k / 100, k % 100);
    labels.insert(text);
  }
  return labels;
}

TEST(Sd2cover, ExampleHeaderAndHeadingByteForByte) {
  const Result r = RunSd2cover(InputText());
  const std::string expected =
      "Quorvane v1.0 output file\n"
      "Calculation mode: Sunshine duration -> Cloud cover\n"
      "(first row corresponds to beta, first column to SD)\n\n"
      "Geographical latitude: 46.0500\n"
      "Geographical longitude: 14.5000\n"
      "Date: 21.6. 2014\n"
      "Sunrise: 4.22\n"
      "Sunset: 19.78\n"
      "Daytime: 15.56 h\n"
      "---------------------------------------------------\n\n"
      "Calculated data for cloud shape: cuboidal\n\n\n"
      "beta/SD    0.00 \t0.10 \t0.20 \t0.30 \t0.40 \t0.50 \t0.60 \t0.70 \t0.80 \t0.90 \t1.00 \t\n"
      "\n"
      "0.00\t    ";
  // Only the opening is compared byte for byte, up to the first row label, because the cells after
  // it depend on the model.
  EXPECT_EQ(r.output.substr(0, expected.size()), expected);
  EXPECT_EQ(r.output.back(), '\n');
  EXPECT_EQ(r.ncol, "11");
  // Beta 0: the factor is 1 and the percentage 100 (1 - N), so each SD of the
  // grid is met exactly by the cover 1 - SD/100 (0.99 for SD 0).
  const auto lines = TableLines(r.output);
  // Thirteen lines: the heading, the blank line after it, then eleven SD rows from 0 to 100 by 10,
  // so the rows start at index 2.
  ASSERT_EQ(lines.size(), 13u);
  const char* beta0[] = {"0.99", "0.90", "0.80", "0.70", "0.60", "0.50",
                         "0.40", "0.30", "0.20", "0.10", "0.00"};
  for (size_t i = 0; i < 11; ++i) {
    char label[16];
    // Each row starts with its SD and a tab and four spaces. For example, i = 3 gives "30.00\t
    // ".
    std::snprintf(label, sizeof label, "%1.2f\t    ", 10.0 * static_cast<double>(i));
    EXPECT_EQ(lines[i + 2].rfind(label, 0), 0u) << lines[i + 2];
    // Cell 1 is the first beta column, beta 0.
    EXPECT_EQ(Cells(lines[i + 2])[1], beta0[i]);
  }
}

// For each case, cells is the number of betas expected on each line of the fine table, and ncol is
// the number of columns in the output heading. These need not agree: 0 to 1 by 0.6 gives 2 cells
// but 3 columns, and a reversed range gives 1 cell and no columns.
TEST(Sd2cover, FineTableHasOneHundredLinesOfOneCellPerBeta) {
  const struct {
    double first, last, step;
    size_t cells, ncol;
  } cases[] = {
      {0, 1, 0.1, 11, 11}, {0, 0.3, 0.1, 4, 4}, {0, 1, 0.005, 202, 201},
      {0, 1, 0.6, 2, 3},   {1, 0, 0.1, 1, 0},   {0.5, 0.5, 0.2, 1, 1},
  };
  const auto labels = CoverLabels();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " to " << c.last << " by " << c.step);
    // Items 8, 9 and 10 of the input are set to the first, last and step of the beta grid.
    const Result r = RunSd2cover(InputText({{8, c.first}, {9, c.last}, {10, c.step}}));
    const auto lines = Lines(r.calculations);
    ASSERT_EQ(lines.size(), 100u);
    for (size_t i = 0; i < lines.size(); ++i) {
      char label[16];
      std::snprintf(label, sizeof label, "%d.%02d\t", static_cast<int>(i) / 100,
                    static_cast<int>(i) % 100);
      ASSERT_EQ(lines[i].rfind(label, 0), 0u) << lines[i];
      // Each line holds the cover label, then one cell per beta, and ends with a tab.
      ASSERT_EQ(Cells(lines[i]).size(), c.cells + 1) << lines[i];
      ASSERT_EQ(lines[i].back(), '\t');
    }
    // The line of cover 0.00 holds only 100.0 or 0.00.
    for (const auto& cell : Cells(lines[0])) EXPECT_TRUE(cell == "100.0" || cell == "0.00");
    // The inverse table has as many cells per line as the heading has columns,
    // each one of the cover labels, whatever the width of the fine table.
    const auto table = TableLines(r.output);
    ASSERT_EQ(table.size(), 13u);
    for (const auto& line : table) {
      if (line.empty()) continue;
      // The heading's columns are counted after its 11-character prefix "beta/SD    ".
      if (line.rfind("beta/SD    ", 0) == 0) {
        EXPECT_EQ(Cells(line.substr(11)).size(), c.ncol) << line;
        continue;
      }
      const auto cells = Cells(line);
      // Each row holds its SD label plus one cover per heading column.
      ASSERT_EQ(cells.size(), c.ncol + 1) << line;
      for (size_t j = 1; j < cells.size(); ++j) EXPECT_EQ(labels.count(cells[j]), 1u) << line;
    }
  }
}

// Items 14 to 16 set the first, last and step of the SD rows. An equal first and last gives one
// row, and a reversed range gives only the first.
TEST(Sd2cover, LinesPerSunshineDuration) {
  const struct {
    double first, last, step;
    std::vector<std::string> labels;
  } cases[] = {
      {0, 0.3, 0.1, {"0.00", "0.10", "0.20"}},
      {50, 50, 10, {"50.00"}},
      {60, 20, 10, {"60.00"}},
      {-5, 105, 55, {"-5.00", "50.00", "105.00"}},
  };
  for (const auto& c : cases) {
    const auto table =
        TableLines(RunSd2cover(InputText({{14, c.first}, {15, c.last}, {16, c.step}})).output);
    // The two extra lines are the heading and the blank line.
    ASSERT_EQ(table.size(), c.labels.size() + 2);
    for (size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(Cells(table[i + 2])[0], c.labels[i]);
  }
  // Above every percentage: cover 0.00; below every one: 0.99.
  const auto table = TableLines(RunSd2cover(InputText({{14, -5}, {15, 105}, {16, 55}})).output);
  // With -5 to 105 by 55, row 2 is SD -5 and row 4 is SD 105.
  const auto below = Cells(table[2]), above = Cells(table[4]);
  for (size_t j = 1; j < below.size(); ++j) EXPECT_EQ(below[j], "0.99");
  for (size_t j = 1; j < above.size(); ++j) EXPECT_EQ(above[j], "0.00");
}

// The percentage 100 (1 - c)^E of a cover, with the cuboidal factor written
// out from the model's formulas for the example site and date.
double Percentage(double cover, double beta) {
  const double pi = 3.141592653589793;
  // J = 172 is the day of year of 21 June 2014 (31+28+31+30+31+21), and theta is the latitude
  // 46.05 written as 46 degrees 3 minutes, in radians.
  const double J = 172, theta = (46 + 3 / 60.0) * pi / 180;
  const double delta = std::sin((J - 81) * 360 / 365.245 * pi / 180) * 23.44 * pi / 180;
  const double C2 =
      std::sin((J - 80) * 4 * pi / 373) * 0.17 - std::sin((J - 8) * 2 * pi / 355) * 0.129;
  const double z =
      std::sin(delta) * std::sin(theta) - std::cos(C2) * std::cos(delta) * std::cos(theta);
  // At beta 0 the exponent is 1, giving 100 (1 - cover), the same as the byte-for-byte test's beta
  // 0 row.
  return 100 * std::pow(1 - cover, 1 - std::tan(z) * beta);
}

TEST(Sd2cover, EachCoverFoundIsANearestOneOfTheFineTable) {
  const Result r = RunSd2cover(InputText({{14, 0}, {15, 100}, {16, 2.5}}));
  const auto table = TableLines(r.output);
  // Two lines before the rows, then SD 0 to 100 by 2.5, which is 41 rows.
  ASSERT_EQ(table.size(), 43u);
  for (size_t i = 2; i < table.size(); ++i) {
    const auto cells = Cells(table[i]);
    const double SD = std::atof(cells[0].c_str());
    for (size_t j = 1; j < cells.size(); ++j) {
      // Column j is taken as beta 0.1 (j - 1), the default grid of 0 to 1 by 0.1.
      const double beta = 0.1 * static_cast<double>(j - 1);
      const double found = std::fabs(SD - Percentage(std::atof(cells[j].c_str()), beta));
      for (int k = 0; k < 100; ++k) {
        // Within the table's resolution: its percentages carry one decimal.
        EXPECT_LE(found, std::fabs(SD - Percentage(k / 100.0, beta)) + 0.1)
            << "SD " << SD << " beta " << beta << ": " << cells[j] << " vs " << k;
      }
    }
  }
}

TEST(Sd2cover, PolarNightGivesCoverZeroEverywhere) {
  // Items 0, 1, 6 and 7 move the site and the date to a day in polar night.
  const Result r = RunSd2cover(InputText({{0, 78}, {1, 0}, {6, 21}, {7, 12}}));
  volatile double zero = 0;
  char nan_text[16];
  // The volatile zero keeps 0/0 from being evaluated before run time, so the NaN is printed by
  // this platform's printf with whatever sign and spelling it gives, as the program's cells are.
  std::snprintf(nan_text, sizeof nan_text, "%1.1f", 100 - ((zero - zero) * 100) / zero);
  const auto fine = Lines(r.calculations);
  ASSERT_EQ(fine.size(), 100u);
  for (const auto& line : fine)
    for (size_t j = 1; j < Cells(line).size(); ++j) EXPECT_EQ(Cells(line)[j], nan_text);
  const auto table = TableLines(r.output);
  for (size_t i = 2; i < table.size(); ++i) {
    const auto cells = Cells(table[i]);
    // The SD label plus the eleven default beta columns.
    ASSERT_EQ(cells.size(), 12u);
    for (size_t j = 1; j < cells.size(); ++j) EXPECT_EQ(cells[j], "0.00");
  }
}

TEST(Sd2cover, ArgumentsAndTheCoverGridChangeNothing) {
  const Result plain = RunSd2cover(InputText());
  // Extra arguments, and items 11 to 13 (the cover grid) set even to NaN, infinity or a negative
  // step, must leave both files unchanged.
  for (const auto& [input, args] : std::vector<std::pair<std::string, std::string>>{
           {InputText(), "-x 1 2"},
           {InputText({{11, NAN}, {12, INFINITY}, {13, 0}}), ""},
           {InputText({{11, 0}, {12, 1e30}, {13, -1}}), ""}}) {
    const Result r = RunSd2cover(input, args);
    EXPECT_EQ(r.output, plain.output);
    EXPECT_EQ(r.calculations, plain.calculations);
  }
}

}  // namespace
