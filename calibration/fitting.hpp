// One shape fitted to one period's rows: the beta of the global minimum,
// the model's exact values there, and the error figures.
#pragma once

#include <cstddef>
#include <vector>

#include "period.hpp"

namespace fit {

// Error figures of model values m against observations o (percent of the
// day length), the sums formed in double precision, one addition per row
// in the order given (the rows' order in the file):
//   rmse = sqrt(sum (m - o)^2 / n), mbe = sum (m - o) / n,
//   mae = sum |m - o| / n, r2 = 1 - sum (m - o)^2 / sum (o - mean)^2,
// the mean being sum o / n (r2 only where the observations vary).
struct Figures {
  std::size_t n = 0;
  double rmse = 0, mbe = 0, mae = 0;
  bool has_r2 = false;
  double r2 = 0;
};
Figures FiguresOf(const std::vector<double>& model, const std::vector<double>& observed);

struct ShapeFit {
  int shape = 0;
  bool fitted = false;  // the period has rows
  double beta = 0;
  bool at_edge = false;  // beta is an end of the range
  Figures figures;
  // Leave one year out: each year's rows predicted with the beta fitted on
  // the other years; sqrt(sum of squares / n), rows in file order.  Only
  // with two years or more.
  bool has_loyo = false;
  double loyo_rmse = 0;
  std::vector<double> model;  // the exact model value of each row at beta
  // RMSE at the scan's betas (the approximate model), for pictures.
  std::vector<double> curve_beta, curve_rmse;
};

// Fits shape 1, 2 or 3 over beta lo < hi to the period's rows; with
// `leave_years_out` also the fits without each year.  Prints nothing.
ShapeFit FitShape(const PeriodData& data, int shape, double lo, double hi, bool leave_years_out,
                  bool keep_curve);

}  // namespace fit
