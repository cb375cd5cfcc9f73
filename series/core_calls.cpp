// The one place where the series library calls the core: the solar day,
// the cell for given arguments (EvaluateCell, which touches no working
// value) and sd2cover's fine column as read back (inversion::FineColumnFast,
// the same doubles as FineColumn).
#include "core_calls.hpp"

#include <cstring>

#include "number_text.hpp"

namespace series {

model::SolarDay SolarDayOf(const Site& site, double day, double month) {
  model::Parameters P{};
  P.lat_deg = site.lat_deg, P.lat_min = site.lat_min, P.lat_sec = site.lat_sec;
  P.lon_deg = site.lon_deg, P.lon_min = site.lon_min, P.lon_sec = site.lon_sec;
  P.day = day, P.month = month;
  model::SolarDay S{};
  model::ComputeSolarDay(P, S);
  return S;
}

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The day's terms of the shape factors, formed again only when the day
// changes in any bit (rows of one day follow each other, and the fine
// columns of a day are built together).
const model::ShapeTerms& TermsOf(const model::SolarDay& day) {
  static model::SolarDay last{};
  static model::ShapeTerms terms = model::ShapeTermsOf(last);
  if (!SameBits(last.A, day.A) || !SameBits(last.B, day.B) || !SameBits(last.C2, day.C2)) {
    last = day;
    terms = model::ShapeTermsOf(day);
  }
  return terms;
}

}  // namespace

Cell CellOf(const model::SolarDay& day, double shape, double beta, double cover) {
  model::CellValues cell{};
  model::EvaluateCell(day, TermsOf(day), shape, cover, beta, cell);
  return {cell.E, cell.X_per, cell.X2};
}

void BuildFineColumn(const model::SolarDay& day, double shape, double beta, FineColumn& fine) {
  model::CellValues cell{};
  inversion::FineColumnFast(day, TermsOf(day), shape, beta, cell, fine.M);
}

int NearestCover(const FineColumn& fine, double SD) {
  return inversion::NearestRow(fine.M, FineColumn::kWidth, 1, SD);
}

std::size_t CoverText(const FineColumn& fine, int row, char (&text)[kCoverTextSize]) {
  char fixed[model::kFixedTextSize];
  const std::size_t size = static_cast<std::size_t>(
      model::FixedText(fixed, fine.M[FineColumn::kWidth * row], 2) - fixed);
  const std::size_t kept = size < kCoverTextSize ? size : kCoverTextSize - 1;
  std::memcpy(text, fixed, kept);
  text[kept] = '\0';
  return kept;
}

bool ReadNumber(const char* text, std::size_t size, double& value) {
  return size > 0 && model::ScanNumber(text, size, value) == size;
}

const char* ShortestText(double value, NumberText text) { return model::ShortestText(value, text); }

}  // namespace series
