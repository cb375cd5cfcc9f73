// The model for one row (per_row.hpp): the solar day, the cell for given
// arguments (EvaluateCell, which touches no working value) and sd2cover's
// fine column as read back (model::inversion::FineColumnFast, the same doubles as
// FineColumn).
#include "model/per_row.hpp"

#include <cmath>
#include <cstring>

#include "support/number_text.hpp"

namespace model {

// Fills only the site and date of an otherwise zeroed Parameters, so ComputeSolarDay sees the same
// inputs as for an "input.txt" holding them.
SolarDay SolarDayOf(const Site& site, double day, double month) {
  Parameters input{};
  input.lat_deg = site.lat_deg, input.lat_min = site.lat_min, input.lat_sec = site.lat_sec;
  input.lon_deg = site.lon_deg, input.lon_min = site.lon_min, input.lon_sec = site.lon_sec;
  input.day = day, input.month = month;
  SolarDay solar{};
  ComputeSolarDay(input, solar);
  return solar;
}

RowDay RowDayOf(const Site& site, double day, double month) {
  RowDay row_day;
  row_day.solar = SolarDayOf(site, day, month);
  row_day.terms = ShapeTermsOf(row_day.solar);
  return row_day;
}

// EvaluateCell takes cover before cloud_beta, the reverse of this function's order; a fresh
// CellValues keeps each call independent of the others.
Cell CellOf(const RowDay& day, double shape, double cloud_beta, double cover) {
  CellValues cell{};
  EvaluateCell(day.solar, day.terms, shape, cover, cloud_beta, cell);
  return {cell.E, cell.X_per, cell.X2};
}

double ShapeFactor(const RowDay& day, double shape, double cloud_beta) {
  CellValues cell{};
  EvaluateShapeFactors(day.solar, day.terms, shape, cloud_beta, cell);
  return cell.E;
}

void BuildFineColumn(const RowDay& day, double shape, double cloud_beta, FineColumn& fine) {
  CellValues cell{};
  model::inversion::FineColumnFast(day.solar, day.terms, shape, cloud_beta, cell, fine.M);
}

// Stride kWidth with offset 1 searches only the percentages M[2 i + 1].
int NearestCover(const FineColumn& fine, double SD) {
  return model::inversion::NearestRow(fine.M, FineColumn::kWidth, 1, SD);
}

// The label is M[2 row]; FixedText returns the end of its text, so the difference is the length,
// cut to kCoverTextSize - 1 to leave room for the NUL.
std::size_t CoverText(const FineColumn& fine, int row, char (&text)[kCoverTextSize]) {
  char fixed[support::kFixedTextSize];
  const std::size_t size = static_cast<std::size_t>(
      support::FixedText(fixed, fine.M[FineColumn::kWidth * row], 2) - fixed);
  const std::size_t kept = size < kCoverTextSize ? size : kCoverTextSize - 1;
  std::memcpy(text, fixed, kept);
  text[kept] = '\0';
  return kept;
}

// Solves p = 100 (1 - N)^E for N: p = 25 and E = 2 give 1 - 0.25^0.5 = 0.5.
double ContinuousCover(double p, double factor) { return 1 - std::pow(p / 100, 1 / factor); }

}  // namespace model
