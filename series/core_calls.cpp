// The one place where the series library calls the core.  To be switched
// to the core's per-cell operations when it has them: a cell for given
// arguments instead of the working values CF, beta, P and S, and the
// fine-table cover walk instead of the loop written here.
#include "core_calls.hpp"

#include <cstring>

#include "number_text.hpp"
#include "station_list.hpp"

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

Cell CellOf(const model::SolarDay& day, double shape, double beta, double cover) {
  // ComputeCell reads the run's working values: the solar day, the shape
  // of the parameters, CF and beta.
  model::S = day;
  model::P.shape = shape;
  model::CF = cover;
  model::beta = beta;
  model::ComputeCell();
  return {model::E, model::X_per, model::X2};
}

void BuildFineColumn(const model::SolarDay& day, double shape, double beta, FineColumn& fine) {
  // sd2cover's cover walk: from 0 by accumulated additions of 0.01 while
  // the sum is <= 1, which gives the kFineRows lines 0.00 to 0.99.  Each
  // label and percentage goes through its text, as the file holds it; the
  // labels are the same for every table and are read back once.
  static double labels[inversion::kFineRows];
  static bool have_labels = false;
  char text[model::kFixedTextSize];
  double cover = 0;
  int i = 0;
  do {
    const Cell cell = CellOf(day, shape, beta, cover);
    if (i < inversion::kFineRows) {
      double* row = fine.M + FineColumn::kWidth * i;
      if (!have_labels)
        model::ScanNumber(text, static_cast<std::size_t>(model::FixedText(text, cover, 2) - text),
                          labels[i]);
      row[0] = labels[i];
      model::ScanNumber(
          text, static_cast<std::size_t>(model::FixedText(text, cell.X_per, 1) - text), row[1]);
    }
    ++i;
    cover = cover + 0.01;
  } while (cover <= 1);
  have_labels = true;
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

int DaysInCommonMonth(int month) {
  // From the month table, once.
  static const struct Lengths {
    int days[13];
    Lengths() : days() {
      for (int m = 1; m <= 12; ++m)
        days[m] = days::DayOfYear({0, m % 12 + 1}) + (m == 12 ? days::kDaysOfYear : 0) -
                  days::DayOfYear({0, m});
    }
  } lengths;
  return lengths.days[month];
}

}  // namespace series
