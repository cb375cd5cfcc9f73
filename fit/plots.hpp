// The pictures of one station's fits, drawn by gnuplot, a panel per period
// named as people name it (January ... December; DJF, MAM, JJA, SON; whole
// record), its title holding n and the best shape's beta, median exponent E
// and RMSE, and the flags of the period and of its best shape on it.  The
// best shape is cloud_shape's where it is fitted, else diurnal_shape's;
// the other model's best shape (diurnal_shape beside cloud_shape) stands
// beside it as class means:
//   observed.png   the observed relative sunshine against the best shape's,
//                  the 1:1 line, the mean of each cover class (the nearest
//                  okta), the baselines' and the other model's class means
//                  beside them;
//   residuals.png  observed minus modelled against the cover, with the
//                  class means, and the other model's;
//   rmse.png       the RMSE against beta of each shape of each model on a
//                  linear axis around the minimum, the fitted betas, the
//                  baselines' RMSEs as lines, each shape's flags in its key;
//   beta.png       with periods, the fitted beta of each shape of each
//                  model per period, the best of each marked.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "calibration/fit_table.hpp"
#include "calibration/fitting.hpp"
#include "calibration/period.hpp"
#include "plotting/gnuplot_run.hpp"

namespace fit {

using calibration::By;
using calibration::PeriodFits;

// A picture's file name suffix and its bytes.
struct Picture {
  std::string suffix;  // "observed.png", "residuals.png", "rmse.png", "beta.png"
  std::string bytes;
};

// What gnuplot is given for one station: the pictures it is to write, and
// its files (data, and the script "plot.gp" last) by name.
struct Drawing {
  std::vector<std::string> pictures;
  std::vector<std::pair<std::string, std::string>> files;
};

// DrawingOf: the script and data of the station named `station` (shown in
// the titles; empty without a station column).  Reads the fits and their
// rows; prints nothing.
Drawing DrawingOf(const std::string& station, const std::vector<PeriodFits>& periods, By by,
                  double lo, double hi);

// DrawStation: draws DrawingOf into `folder` and reads the pictures back
// into `pictures`.  False after a message.
bool DrawStation(plotting::GnuplotFolder& folder, const std::string& station,
                 const std::vector<PeriodFits>& periods, By by, double lo, double hi,
                 std::vector<Picture>& pictures);

}  // namespace fit
