// The core's operations for commands with variables of their own
// (ComputeSolarDay, ShapeTermsOf, EvaluateCell, the grid rules, FineColumn
// and NearestRow) against the programs run on the same "input.txt": the
// same header values, row labels, cells and covers, as the programs print
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/inversion.hpp"
#include "model/model.hpp"
#include "support.hpp"
#include "support/number_text.hpp"
#include "unit_support.hpp"

namespace {

using test_support::Cells;
using test_support::InputText;
using test_support::Lines;
using test_support::TableLines;

struct Case {
  const char* what;
  std::vector<double> values;  // the 19 numbers of input.txt
};

// Sites north and south, a polar day and night, every shape and an unknown
// one, beta grids whose rows are as long as the heading, longer or shorter.
std::vector<Case> Cases() {
  const auto with = [](std::initializer_list<std::pair<int, double>> changes) {
    std::vector<double> values = test_support::ExampleValues();
    for (const auto& change : changes) values[change.first] = change.second;
    return values;
  };
  return {
      {"example, N by 0.05, SD -5 to 130 by 2.5",
       with({{13, 0.05}, {14, -5}, {15, 130}, {16, 2.5}})},
      {"south, cylindrical, beta 0 to 3 by 0.35", with({{0, -33},
                                                        {1, 52},
                                                        {3, 151},
                                                        {4, 12},
                                                        {5, 36},
                                                        {6, 5},
                                                        {7, 2},
                                                        {9, 3},
                                                        {10, 0.35},
                                                        {16, 0.7},
                                                        {18, 2}})},
      {"polar day, semi-ellipsoidal, beta 0 to 0.05 by 0.005",
       with({{0, 78}, {9, 0.05}, {10, 0.005}, {16, 3.3}, {18, 3}})},
      {"polar night", with({{0, 78}, {6, 21}, {7, 12}})},
      {"unknown shape, beta 0 to 1 by 0.6", with({{10, 0.6}, {18, 4}})},
      {"large beta, negative factors", with({{8, 2}, {9, 40}, {10, 7.5}, {13, 0.125}})},
  };
}

model::Parameters ParametersOf(const std::vector<double>& values) {
  model::Parameters input{};
  double* fields = &input.lat_deg;  // 19 doubles in file order
  for (int i = 0; i < model::kParameterCount; ++i) fields[i] = values[i];
  return input;
}

std::string Fixed(double value, int precision) {
  char text[support::kFixedTextSize];
  return std::string(text, support::FixedText(text, value, precision));
}

// The line of `file` that starts with `start`, without it.
std::string HeaderValue(const std::string& file, const std::string& start) {
  for (const std::string& line : Lines(file))
    if (line.rfind(start, 0) == 0) return line.substr(start.size());
  return "<no line " + start + ">";
}

TEST(PerCell, ForwardCellsAndHeaderAsCover2sdWritesThem) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const auto files = test_support::RunQuietly(
        COVER2SD, InputText({}, c.values),
        {"Quorvane_output_percentage.txt", "Quorvane_output_absolute.txt"});
    const model::Parameters input = ParametersOf(c.values);
    model::SolarDay solar{};
    model::ComputeSolarDay(input, solar);
    EXPECT_EQ(HeaderValue(files[0], "Sunrise: "), Fixed(solar.T_sr, 2) + " h");
    EXPECT_EQ(HeaderValue(files[0], "Sunset: "), Fixed(solar.T_ss, 2) + " h");
    EXPECT_EQ(HeaderValue(files[0], "Daytime: "), Fixed(solar.DAY1, 2) + " h");
    const model::ShapeTerms terms = model::ShapeTermsOf(solar);
    model::CellValues cell{};  // E 0, as a program starts
    const auto percent = TableLines(files[0]), hours = TableLines(files[1]);
    ASSERT_EQ(percent.size(), hours.size());
    std::size_t line = 2;  // after the heading and its blank line
    double N = input.N_min;
    do {
      ASSERT_LT(line, percent.size()) << "fewer rows than the N grid";
      const auto percent_cells = Cells(percent[line]), hours_cells = Cells(hours[line]);
      ++line;
      // "0.00     100.0 \t ...": the label and the first cell share a piece.
      const std::string label = Fixed(N, 2) + "     ";
      ASSERT_EQ(percent[line - 1].rfind(label, 0), 0u) << percent[line - 1];
      std::vector<std::string> expected_percent, expected_hours;
      double beta = input.beta_min;
      do {
        model::EvaluateCell(solar, terms, input.shape, N, beta, cell);
        expected_percent.push_back(Fixed(cell.X_per, 1));
        expected_hours.push_back(Fixed(cell.X2, 1));
      } while (model::NextBeta(beta, input));
      expected_percent[0] = label.substr(0, label.find(' ')) + "     " + expected_percent[0];
      expected_hours[0] = label.substr(0, label.find(' ')) + "     " + expected_hours[0];
      EXPECT_EQ(percent_cells, expected_percent) << "N " << N;
      EXPECT_EQ(hours_cells, expected_hours) << "N " << N;
    } while (model::NextN(N, input));
    EXPECT_EQ(line, percent.size()) << "more rows than the N grid";
  }
}

// calculations.txt: line i's label and cells as numbers.
std::vector<std::vector<double>> FineTable(const std::string& text) {
  std::vector<std::vector<double>> rows;
  for (const std::string& line : Lines(text)) {
    std::vector<double> row;
    for (const std::string& cell : Cells(line)) row.push_back(std::strtod(cell.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

bool SameNumber(double a, double b) {
  return std::isnan(a) ? std::isnan(b) : test_support::SameBits(a, b);
}

TEST(PerCell, FineColumnsAndCoversAsSd2coverWritesThem) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const auto files = test_support::RunQuietly(
        SD2COVER, InputText({}, c.values), {"Quorvane_output.txt", "calculations.txt", "ncol"});
    const model::Parameters input = ParametersOf(c.values);
    model::SolarDay solar{};
    model::ComputeSolarDay(input, solar);
    const model::ShapeTerms terms = model::ShapeTermsOf(solar);
    model::CellValues cell{};
    // The fine table, column by column, with the betas of its lines.
    const auto fine = FineTable(files[1]);
    ASSERT_EQ(fine.size(), static_cast<std::size_t>(model::inversion::kFineRows));
    std::vector<std::vector<double>> columns;
    double beta = input.beta_min;
    do {
      std::vector<double> M(2 * model::inversion::kFineRows);
      model::inversion::FineColumn(solar, terms, input.shape, beta, cell, M.data());
      const std::size_t j = columns.size() + 1;
      for (int i = 0; i < model::inversion::kFineRows; ++i) {
        ASSERT_LT(j, fine[i].size()) << "line " << i + 1 << " has fewer cells";
        EXPECT_TRUE(SameNumber(M[2 * i], fine[i][0])) << "line " << i + 1 << ": " << M[2 * i];
        EXPECT_TRUE(SameNumber(M[2 * i + 1], fine[i][j]))
            << "line " << i + 1 << " cell " << j << ": " << M[2 * i + 1] << " vs " << fine[i][j];
      }
      columns.push_back(M);
    } while (model::NextBeta(beta, input));
    EXPECT_EQ(fine[0].size(), columns.size() + 1) << "more cells than the beta grid";
    // The inverse table: as many columns as the heading, each cover the label
    // of the nearest row of that column; a column beyond the fine table's
    // cells finds only NaN and keeps row 0.
    const std::size_t ncol = static_cast<std::size_t>(std::max(0.0, std::atof(files[2].c_str())));
    const auto lines = TableLines(files[0]);
    std::size_t line = 2;
    double SD = input.SD_min;
    do {
      ASSERT_LT(line, lines.size()) << "fewer lines than the SD grid";
      std::vector<std::string> expected = {Fixed(SD, 2)};
      for (std::size_t j = 0; j < ncol; ++j) {
        if (j >= columns.size()) {
          expected.push_back("0.00");
          continue;
        }
        const int best = model::inversion::NearestRow(columns[j].data(), 2, 1, SD);
        expected.push_back(Fixed(columns[j][2 * best], 2));
      }
      EXPECT_EQ(Cells(lines[line]), expected) << "SD " << SD;
      ++line;
    } while (model::NextSD(SD, input));
    EXPECT_EQ(line, lines.size()) << "more lines than the SD grid";
  }
}

}  // namespace
