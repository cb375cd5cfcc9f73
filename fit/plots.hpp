// The pictures of one station's fits, drawn by gnuplot: the observed
// relative sunshine against the model's for the best shape of each period
// with the 1:1 line; the RMSE against beta for each shape over the range,
// one panel per period; and, with periods, the fitted beta per period.
#pragma once

#include <string>
#include <vector>

#include "fit_table.hpp"
#include "fitting.hpp"
#include "gnuplot_run.hpp"
#include "period.hpp"

namespace fit {

// A picture's file name suffix and its bytes.
struct Picture {
  std::string suffix;  // "observed.png", "rmse.png", "beta.png"
  std::string bytes;
};

// Draws the pictures of the station named `station` (shown in the titles;
// empty without a station column) into `folder` and reads them back into
// `pictures`: observed and rmse, and with `by` the betas.  False after a
// message.
bool DrawStation(plotting::GnuplotFolder& folder, const std::string& station,
                 const std::vector<PeriodFits>& periods, By by, double lo, double hi,
                 std::vector<Picture>& pictures);

}  // namespace fit
