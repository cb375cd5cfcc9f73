// The pieces of the model for one row of a series, a cell of a cube or an
// element of an array: the very doubles the programs compute for an
// "input.txt" holding the row's site, day, month, beta and shape and a
// one-value grid.  A row's values as the series and the packages give them
// are row_values.hpp's, built on these; the fit takes its days and cells
// from here.
//
// Every operation here reads only its arguments and writes only its result:
// no working value, no memo of its own, no file, no message.  A caller that
// meets the same day again keeps its RowDay (the solar day and the day's
// shape terms) and passes it in, so that rows on several threads share
// nothing they write.
#pragma once

#include <cstddef>

#include "model/inversion.hpp"
#include "model/model.hpp"

namespace model {

// A site as positions 0 to 5 of "input.txt": latitude and longitude in
// degrees, arc minutes and arc seconds, the sign of the degrees being the
// hemisphere's.
struct Site {
  double lat_deg, lat_min, lat_sec;
  double lon_deg, lon_min, lon_sec;
};

// SolarDayOf: the solar day the programs compute for a site and date.
//   Given:    site   Site    degrees, arc minutes, arc seconds
//             day    double  day of the month
//             month  double  1 to 12 (the model's common year, so 29
//                            February is day 29 of month 2; any other value
//                            counts days from 1 January, as in "input.txt")
//   Returned: SolarDay  J, T_sr and T_ss after the polar rule (hours), DAY1
//             (hours) and the integration terms (radians)
SolarDay SolarDayOf(const Site& site, double day, double month);

// The day of a row: its solar day and the day's terms of the shape factors,
// formed once and shared by every cell of that day.
struct RowDay {
  SolarDay solar;
  ShapeTerms terms;
};

// RowDayOf: SolarDayOf with ShapeTermsOf of that day.
//   Given:    site, day, month  as SolarDayOf
//   Returned: RowDay
RowDay RowDayOf(const Site& site, double day, double month);

// One cell of cover2sd's tables.
struct Cell {
  double E;      // shape factor
  double X_per;  // sunshine duration, percent of the day length (NaN without a day)
  double X2;     // sunshine duration, hours
};

// CellOf: the cell cover2sd computes with CF = cover in the column of
// beta = cloud_beta.
//   Given:    day    RowDay  RowDayOf of the site and date
//             shape  double  1, 2 or 3 (compared exactly; any other keeps E 0)
//             cloud_beta  double  the cloud parameter beta
//             cover  double  cloud cover, fraction 0 to 1
//   Returned: Cell   E, X_per (percent), X2 (hours)
Cell CellOf(const RowDay& day, double shape, double cloud_beta, double cover);

// ShapeFactor: the shape factor E of a day for `shape` and `cloud_beta`,
// the factor CellOf gives every cover of that day.
//   Given:    day    RowDay  RowDayOf of the site and date
//             shape  double  1, 2 or 3 (compared exactly; any other gives 0)
//             cloud_beta  double  the cloud parameter beta
//   Returned: E (EvaluateShapeFactors, without the integral of a cell)
double ShapeFactor(const RowDay& day, double shape, double cloud_beta);

// sd2cover's fine table for one beta column as its inversion reads it
// back: M[2 i] the cover label of line i written with two decimals and read
// again (the double of "0.53", not the accumulated cover), M[2 i + 1] its
// percentage written with one decimal and read again.
struct FineColumn {
  static constexpr int kWidth = 2;
  double M[kWidth * model::inversion::kFineRows];
};

// BuildFineColumn: the column sd2cover writes into "calculations.txt" and
// reads back, for one beta.
//   Given:    day, shape, cloud_beta  as CellOf
//   Returned: fine  FineColumn  covers 0.00 to 0.99 and their percentages
void BuildFineColumn(const RowDay& day, double shape, double cloud_beta, FineColumn& fine);

// NearestCover: the fine-table line whose percentage lies nearest to SD, by
// sd2cover's rule and ties.
//   Given:    fine  FineColumn  as BuildFineColumn leaves it
//             SD    double      sunshine duration, percent of the day length
//   Returned: the line, 0 to 99
int NearestCover(const FineColumn& fine, double SD);

// Room for a cover label's text.
constexpr std::size_t kCoverTextSize = 8;

// CoverText: the label of fine-table line `row` as sd2cover writes it
// ("0.53"), NUL-terminated, into `text`.
//   Returned: its length
std::size_t CoverText(const FineColumn& fine, int row, char (&text)[kCoverTextSize]);

// ContinuousCover: the exact inverse of the forward cell (100 (1 - N)^E up
// to the rounding of Simpson's sum).
//   Given:    p  double  sunshine duration, percent of the day length
//             factor  double  the shape factor E (not 0)
//   Returned: 1 - pow(p / 100, 1 / E), a fraction (outside 0 to 1 where p
//             is outside 0 to 100)
double ContinuousCover(double p, double factor);

}  // namespace model
