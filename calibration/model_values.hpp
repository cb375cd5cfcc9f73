// The model's values for the search of beta: the shape factor of a day and
// a beta, and the sunshine a cover leaves, in percent of the day length,
// both approximately (for the search over many betas) and exactly (the very
// double quorvane-series and cover2sd give, for the reported beta).
//
// The model: X_per = 100 - ((DAY - X) 100) / DAY with X Simpson's integral
// of (1 - N)^E over the day, which is 100 (1 - N)^E up to the rounding of
// Simpson's sum (a relative 4e-13 at most).  The search takes the shape
// factor E from the model itself and only replaces the integral by its
// value: 100 exp(E log(1 - N)).
#pragma once

#include "model/per_row.hpp"

namespace calibration {

// The model's shape factor E of a day, shape and beta (it does not depend
// on the cover): the model's own, model::ShapeFactor (per_row.hpp).
using model::ShapeFactor;

// log(1 - N) for the cover N (fraction 0 to 1, as the model forms 1 - N):
// 0 for N = 0, -inf for N = 1.
double LogClear(double N);

// 100 exp(E log_clear), the model's X_per for a cover whose LogClear is
// `log_clear` and shape factor E, up to the rounding of the integral; at
// cover 1 (log_clear -inf) what the model gives there: 0 for E > 0, 100 for
// E = 0 and +inf for E < 0.
double ApproxPercent(double log_clear, double E);

// The model's X_per (percent of the day length) for the day, shape, beta
// and cover N (fraction): the double quorvane-series writes as
// model_sunshine_percent, the cell of model::CellOf.  Prints nothing.
inline double ExactPercent(const model::RowDay& day, int shape, double beta, double N) {
  return model::CellOf(day, shape, beta, N).X_per;
}

}  // namespace calibration
