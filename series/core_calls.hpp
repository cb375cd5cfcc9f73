// The model of cover2sd and sd2cover for one row of a series.
//
// Every call this library makes into the shared core (common/ and the
// inversion of sd2cover) stands in core_calls.cpp, so that the values of a
// row are the very doubles the programs compute for an "input.txt" holding
// the row's site, day, month, beta and shape and a one-value grid.
#pragma once

#include <cstddef>

#include "inversion.hpp"
#include "model.hpp"
#include "number_text.hpp"

namespace series {

// A site as positions 0 to 5 of "input.txt": latitude and longitude in
// degrees, arc minutes and arc seconds, the sign of the degrees being the
// hemisphere's.
struct Site {
  double lat_deg, lat_min, lat_sec;
  double lon_deg, lon_min, lon_sec;
};

// Reads `site`, `day` (of the month) and `month` (1 to 12; the model's
// common year, so 29 February is day 29 of month 2).  Returns the solar day
// the programs compute for them: J, sunrise T_sr and sunset T_ss after the
// polar rule (hours), day length DAY1 (hours) and the integration terms.
// Prints nothing.
model::SolarDay SolarDayOf(const Site& site, double day, double month);

// One cell of cover2sd's tables.
struct Cell {
  double E;      // shape factor
  double X_per;  // sunshine duration, percent of the day length (NaN without a day)
  double X2;     // sunshine duration, hours
};

// Reads the solar day `day`, the shape code `shape` (1, 2 or 3), `beta` and
// the cloud cover `cover` (fraction).  Returns the cell cover2sd computes
// with CF = cover in the column of `beta`.  Prints nothing.
Cell CellOf(const model::SolarDay& day, double shape, double beta, double cover);

// sd2cover's fine table for one beta column as its inversion reads it
// back: M[2 i] the cover label of line i, M[2 i + 1] its percentage written
// with one decimal and read again.
struct FineColumn {
  static constexpr int kWidth = 2;
  double M[kWidth * inversion::kFineRows];
};

// Reads the solar day, shape and beta; fills `fine` as sd2cover builds and
// reads back "calculations.txt" for them.  Prints nothing.
void BuildFineColumn(const model::SolarDay& day, double shape, double beta, FineColumn& fine);

// The fine-table line whose percentage lies nearest to SD (percent of the
// day length), by sd2cover's rule and ties.
int NearestCover(const FineColumn& fine, double SD);

// Room for a cover label's text.
constexpr std::size_t kCoverTextSize = 8;
// Writes the label of fine-table line `row` as sd2cover writes it ("0.53"),
// NUL-terminated, into `text`; returns its length.
std::size_t CoverText(const FineColumn& fine, int row, char (&text)[kCoverTextSize]);

// Reads a number from the whole of `text` (`size` characters, no white
// space) as "%lf" reads it in "input.txt"; false when the text is not one
// number as a whole.
bool ReadNumber(const char* text, std::size_t size, double& value);

// The shortest text that reads back as `value` ("0.1", "inf", "-nan").
using NumberText = model::NumberText;
const char* ShortestText(double value, NumberText text);

}  // namespace series
