// The models fitted to one period's rows, and their error figures: each
// cloud shape at the beta of the global minimum (the model's exact values
// there), the model of the two programs (cloud_shape) and the model through
// the day (diurnal_shape, model/diurnal.hpp); and three baselines in the
// cover alone that tell what the model's fit is worth: 100 (1 - N) with no
// parameter, a power law 100 (1 - N)^k, and a straight line a + b N.
#pragma once

#include <cstddef>
#include <vector>

#include "calibration/period.hpp"
#include "support/cancel.hpp"

namespace calibration {

// Error figures of model values m against observations o (percent of the
// day length), the sums formed in double precision, one addition per row
// in the order given (the rows in date order, OrderRecords):
//   mse = sum (m - o)^2 / n, rmse = sqrt(mse), mbe = sum (m - o) / n,
//   mae = sum |m - o| / n, r2 = 1 - sum (m - o)^2 / sum (o - mean)^2,
// the mean being sum o / n (r2 only where the observations are not all the
// same value).
struct Figures {
  std::size_t n = 0;
  double mse = 0, rmse = 0, mbe = 0, mae = 0;
  bool has_r2 = false;
  double r2 = 0;
};
Figures FiguresOf(const std::vector<double>& model, const std::vector<double>& observed);

// FiguresOfGroups: the figures of the period's rows (date order) against
// the value of each row's group.
//   Given:    data    the rows and their groups
//             values  one per group of `data`, percent of the day length
//   Returned: Figures
Figures FiguresOfGroups(const PeriodData& data, const std::vector<double>& values);

enum class Model { kCloudShape, kOneMinusN, kPower, kLinear, kDiurnalShape };
// "cloud_shape", "one_minus_n", "power", "linear", "diurnal_shape"
const char* ModelName(Model model);
// The cloud shapes' names: "cuboidal", "cylindrical", "semi-ellipsoidal"
// for 1, 2, 3; "" for any other code.
const char* ShapeName(int shape);
// The baselines' formulas in the cover N: "100 (1 - N)", "100 (1 - N)^k",
// "a + b N"; "" for the cloud shapes.
const char* ModelFormula(Model model);
// The baselines in the cover alone (one_minus_n, power, linear), beside
// which the model's lines are judged.
inline bool IsBaseline(Model model) {
  return model == Model::kOneMinusN || model == Model::kPower || model == Model::kLinear;
}
// The model's lines, with a cloud shape and a beta: cloud_shape (the
// programs' model, E once a day) and diurnal_shape (E at every hour).
inline bool IsShapeModel(Model model) {
  return model == Model::kCloudShape || model == Model::kDiurnalShape;
}

// The power law's k is searched over this range (log k on a grid of
// 10,001 steps, as beta), and a minimum at an end stays there.
constexpr double kPowerMin = 1e-4, kPowerMax = 1e4;

// Which end of the betas searched a beta is.
enum class Edge {
  kNone,
  kRange,      // an end of the range given (--beta-range): widening it may help
  kNoon,       // diurnal_shape: the largest beta with E >= 0 at noon on every day
  kLowestSun,  // diurnal_shape: the least beta with E >= 0 at every day's lowest sun
};

struct ModelFit {
  Model model = Model::kCloudShape;
  int shape = 0;         // cloud shapes: 1, 2 or 3
  bool fitted = false;   // the period has rows
  // diurnal_shape: no beta of the range keeps E >= 0 at every hour of every
  // day of the period: no beta, no values and no figures but n.
  bool no_beta = false;
  double beta = 0;       // cloud shapes: the beta found
  bool at_edge = false;  // beta is an end of the range searched
  Edge edge = Edge::kNone;  // which end (kNone where not at_edge)
  // cloud_shape: the median of the rows' shape factors E at beta;
  // diurnal_shape: the median of the rows' E at noon.
  double exponent = 0;
  int flat_betas = 0;    // cloud shapes: grid betas whose RMSE is within 1e-9 of the fit's
  int grid_betas = 0;    // cloud shapes: the betas of the search's grid (10,001; 513)
  double k = 0;          // power: 100 (1 - N)^k
  double a = 0, b = 0;   // linear: a + b N, percent
  Figures figures;
  // Leave one year out: each year's rows predicted with the parameters
  // fitted on the other years; sqrt(sum of squares / n), rows in date
  // order.  Only with two years or more, on every line alike: one_minus_n,
  // which fits nothing, has its RMSE there, and none in one year (where no
  // other line can have one, so that no line stands out).
  bool has_loyo = false;
  double loyo_rmse = 0;
  // diurnal_shape at the edge kNoon or kLowestSun: the day (index into
  // PeriodData::days) whose limit it is; else -1.
  int limit_day = -1;
  // The model's value of each group of the data fitted (by day and cover
  // for the cloud shapes, by cover for the baselines), percent.
  std::vector<double> values;
  // Cloud shapes with keep_curve: the RMSE at the betas the search
  // evaluated (cloud_shape: by the approximate model), ascending in beta.
  std::vector<double> curve_beta, curve_rmse;
};

// BaselineValue: a baseline's value at cover N (fraction), percent:
// 100 (1 - N), 100 (1 - N)^k or a + b N, as `fit` was fitted.
double BaselineValue(const ModelFit& fit, double N);

// FitShape: shape 1, 2 or 3 over beta lo < hi fitted to the rows grouped by
// day and cover (BuildPeriod); with `leave_years_out` also the fits without
// each year; with `keep_curve` the RMSE curve.  Prints nothing.  `cancel`
// is asked before each year's fit: once it stops the run, the fit returned
// is incomplete, for the caller to drop.
ModelFit FitShape(const PeriodData& data, int shape, double lo, double hi, bool leave_years_out,
                  bool keep_curve, support::Cancel* cancel = nullptr);

// FitDiurnalShape: the model through the day (model::diurnal) with shape
// 1, 2 or 3, fitted as FitShape fits the model of the programs, over the
// betas of lo < hi that every day of the period accepts (E >= 0 at every
// hour: model::diurnal::AdmissibleBetas); the figures from its exact
// percentages (SunshineOf's X_per), searched by DiurnalSearch
// (diurnal_search.hpp): the fits without each year from the grid's sums
// of the other years, their predictions again exact.  at_edge and edge where beta is
// an end: of lo, hi (kRange) or of the admissible betas (kNoon,
// kLowestSun); no_beta where no beta of lo, hi is admissible.  Prints
// nothing.  `cancel` is asked after the search and before each year's fit,
// as FitShape asks it.
ModelFit FitDiurnalShape(const PeriodData& data, int shape, double lo, double hi,
                         bool leave_years_out, bool keep_curve, support::Cancel* cancel = nullptr);

// The baselines, on the rows grouped by cover (BuildCoverPeriod); each
// prints nothing.  FitPower asks `cancel` as FitShape does.
//   FitOneMinusN: 100 (1 - N).
//   FitPower:     100 (1 - N)^k, k in kPowerMin to kPowerMax at the global
//                 minimum of the sum of squares, to a relative 1e-9 or better where
//                 the minimum is inside the range.
//   FitLinear:    a + b N by least squares in closed form; with one cover
//                 only among the rows, b = 0 and a their mean.
ModelFit FitOneMinusN(const PeriodData& data);
ModelFit FitPower(const PeriodData& data, bool leave_years_out, support::Cancel* cancel = nullptr);
ModelFit FitLinear(const PeriodData& data, bool leave_years_out);

}  // namespace calibration
