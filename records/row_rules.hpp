// The rules by which a row of a series gets the model's values or leaves
// them empty.  quorvane-series writes the values (an empty field where a
// rule says none); the language packages return them (NaN where none).
// Both take the rules from here, so that they give the same doubles and
// leave the same ones out.  The tests of one value are inline: the package
// makes them for every element of an array.
#pragma once

#include "model/per_row.hpp"

namespace records {

// CoverInRange: whether an observed cover has forward values.
//   Given:    N  double  cloud cover, fraction
//   Returned: 0 <= N <= 1 (false for NaN); outside, the row's forward
//             values are empty (note "cover outside 0 to 1")
inline bool CoverInRange(double N) { return N >= 0 && N <= 1; }

// HasDayLength: whether the day has a length for percentages of it.
//   Given:    day  RowDay  as model::RowDayOf leaves it
//   Returned: false in a polar night (day length 0): no sunshine
//             percentage and no inverse values; the sunshine hours are the
//             model's 0
inline bool HasDayLength(const model::RowDay& day) { return day.solar.DAY != 0; }

// IsNegativeSunshine: an observed sunshine duration below 0 (in any unit)
// has no inverse values.
inline bool IsNegativeSunshine(double value) { return value < 0; }

// ShapeFactorOf: the shape factor E of the day for `shape` and `beta`.
//   Given:    day    RowDay  as model::RowDayOf leaves it
//             shape  double  1, 2 or 3 (any other keeps E 0)
//             cloud_beta  double  beta
//   Returned: E, the factor model::CellOf gives every cover of that day
double ShapeFactorOf(const model::RowDay& day, double shape, double cloud_beta);

// HasContinuousCover: whether a shape factor gives a continuous cover
// (1 - (p / 100)^(1 / E) needs E other than 0).
inline bool HasContinuousCover(double E) { return E != 0; }

// CoverValue: the cover of fine-table line `row` as the double of the text
// sd2cover writes for it ("0.53" read back), not the table's accumulated
// label (0.07 is written for 0.07000000000000001).
//   Given:    fine  FineColumn  as model::BuildFineColumn leaves it
//             row   int         0 to 99, as model::NearestCover returns it
//   Returned: the cover, fraction
double CoverValue(const model::FineColumn& fine, int row);

}  // namespace records
