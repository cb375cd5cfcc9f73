#include "calibration/fitting.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "calibration/diurnal_search.hpp"
#include "calibration/diurnal_values.hpp"
#include "calibration/model_values.hpp"
#include "calibration/search.hpp"

namespace calibration {
namespace {

// The exact model value of every group at beta.
void ShapeValues(const PeriodData& data, int shape, double beta, std::vector<double>& m) {
  m.resize(data.groups.size());
  for (std::size_t g = 0; g < data.groups.size(); ++g) {
    const Group& group = data.groups[g];
    m[g] = ExactPercent(data.days[static_cast<std::size_t>(group.day)], shape, beta, group.N);
  }
}

double PowerPercent(double N, double k) { return 100 * std::pow(1 - N, k); }
double LinearPercent(double N, double a, double b) { return a + b * N; }

// 100 (1 - N)^k for every group.
void PowerValues(const PeriodData& data, double k, std::vector<double>& m) {
  m.resize(data.groups.size());
  for (std::size_t g = 0; g < data.groups.size(); ++g) m[g] = PowerPercent(data.groups[g].N, k);
}

// The rows' sum of squares from their groups' values, in date order.
double RowSumOfSquares(const PeriodData& data, const std::vector<double>& group_m) {
  double sse = 0;
  data.ForEachRow([&](double observed, std::uint32_t cell) {
    const double d = group_m[static_cast<std::size_t>(data.cells[cell].group)] - observed;
    sse += d * d;
  });
  return sse;
}

// sqrt(sum of squares / n) of the rows, each predicted by its cell's value
// (the fit without its year), in date order.
double LoyoRmse(const PeriodData& data, const std::vector<double>& predicted) {
  double sse = 0;
  data.ForEachRow([&](double observed, std::uint32_t cell) {
    const double d = predicted[cell] - observed;
    sse += d * d;
  });
  return std::sqrt(sse / static_cast<double>(data.size()));
}

// Calls f(cell) for the cells of year index y.
template <typename F>
void ForEachCellOfYear(const PeriodData& data, std::size_t y, F&& f) {
  for (int i = data.year_begin[y]; i < data.year_begin[y + 1]; ++i)
    f(data.cells[static_cast<std::size_t>(data.year_cells[static_cast<std::size_t>(i)])],
      static_cast<std::size_t>(data.year_cells[static_cast<std::size_t>(i)]));
}

// Of the search's candidates, the one whose exact sum of squares is the
// smallest (the first of equals).
double ExactBestShape(const PeriodData& data, int shape, const std::vector<Candidate>& candidates) {
  double beta = candidates.front().beta, best = INFINITY;
  std::vector<double> m;
  for (const Candidate& c : candidates) {
    ShapeValues(data, shape, c.beta, m);
    const double sse = RowSumOfSquares(data, m);
    if (sse < best) best = sse, beta = c.beta;
  }
  return beta;
}

// The median over the rows of a value of their day, factor(d) for day
// index d (the mean of the two middle values for an even count).
template <typename Factor>
double MedianOverRows(const PeriodData& data, Factor&& factor) {
  std::vector<double> rows_of_day(data.days.size(), 0);
  for (const Group& g : data.groups) rows_of_day[static_cast<std::size_t>(g.day)] += g.n;
  std::vector<std::pair<double, double>> factors;  // E, rows
  for (std::size_t d = 0; d < data.days.size(); ++d)
    if (rows_of_day[d] > 0) factors.push_back({factor(d), rows_of_day[d]});
  std::sort(factors.begin(), factors.end());
  const double n = static_cast<double>(data.size());
  // The values at the 0-based positions floor((n - 1) / 2) and floor(n / 2).
  const double low_at = std::floor((n - 1) / 2), high_at = std::floor(n / 2);
  double low = NAN, high = NAN, before = 0;
  for (const auto& f : factors) {
    const double after = before + f.second;  // positions before to after - 1
    if (std::isnan(low) && low_at < after) low = f.first;
    if (high_at < after) {
      high = f.first;
      break;
    }
    before = after;
  }
  return low == high ? low : (low + high) / 2;
}

// The median over the rows of the shape factor E of their day at beta.
double MedianExponent(const PeriodData& data, int shape, double beta) {
  return MedianOverRows(data,
                        [&](std::size_t d) { return ShapeFactor(data.days[d], shape, beta); });
}

void LeaveYearsOutShape(const PeriodData& data, int shape, BetaSearch& search, ModelFit& fit,
                        support::Cancel* cancel) {
  std::vector<double> predicted(data.cells.size());
  for (std::size_t y = 0; y < data.years.size(); ++y) {
    if (support::Stopped(cancel)) return;
    const double beta = search.Minimise(static_cast<int>(y)).front().beta;
    ForEachCellOfYear(data, y, [&](const YearCell& cell, std::size_t c) {
      const Group& group = data.groups[static_cast<std::size_t>(cell.group)];
      predicted[c] =
          ExactPercent(data.days[static_cast<std::size_t>(group.day)], shape, beta, group.N);
    });
  }
  fit.has_loyo = true;
  fit.loyo_rmse = LoyoRmse(data, predicted);
}

// ---------------------------------------------------------------- power

// The rows and mean observation of each group, of all years (y = -1) or
// without year index y.
void VariantWeights(const PeriodData& data, int y, std::vector<double>& n,
                    std::vector<double>& mean) {
  n.resize(data.groups.size());
  mean.resize(data.groups.size());
  for (std::size_t g = 0; g < data.groups.size(); ++g)
    n[g] = data.groups[g].n, mean[g] = data.groups[g].mean;
  if (y < 0) return;
  ForEachCellOfYear(data, static_cast<std::size_t>(y), [&](const YearCell& cell, std::size_t) {
    n[static_cast<std::size_t>(cell.group)] = cell.n_rest;
    mean[static_cast<std::size_t>(cell.group)] = cell.mean_rest;
  });
}

// Half the derivative in k of the sum of squares of 100 (1 - N)^k against
// the groups' means: sum n (m - mean) m log(1 - N).  A cover of 0 or 1
// adds nothing (its m does not change with k > 0).
double PowerSlope(const PeriodData& data, const std::vector<double>& n,
                  const std::vector<double>& mean, double k) {
  double slope = 0;
  for (std::size_t g = 0; g < data.groups.size(); ++g) {
    const Group& group = data.groups[g];
    if (n[g] == 0 || group.log_clear == 0 || group.log_clear == -INFINITY) continue;
    const double m = PowerPercent(group.N, k);
    slope += n[g] * (m - mean[g]) * m * group.log_clear;
  }
  return slope;
}

// The search's k (log k = p0) made exact: the root of the slope between two
// grid steps either side, by bisection, where the slope changes its sign
// there from falling to rising; else k = exp(p0).  The sum's rounding
// makes it flat near its minimum, its slope is not.
double PolishPower(const PeriodData& data, const std::vector<double>& n,
                   const std::vector<double>& mean, double p0, double lo, double hi) {
  const double step = 2 * (hi - lo) / kGridSteps;
  double a = std::exp(std::max(lo, p0 - step)), b = std::exp(std::min(hi, p0 + step));
  if (!(PowerSlope(data, n, mean, a) < 0 && PowerSlope(data, n, mean, b) > 0)) return std::exp(p0);
  for (int i = 0; i < 200 && b - a > 1e-14 * b; ++i) {
    const double middle = a + (b - a) / 2;
    if (middle <= a || middle >= b) break;
    if (PowerSlope(data, n, mean, middle) < 0)
      a = middle;
    else
      b = middle;
  }
  return a + (b - a) / 2;
}

// The k of the global minimum for all years (y = -1) or without year y.
double PowerMinimum(const PeriodData& data, BetaSearch& search, int y, double lo, double hi) {
  const std::vector<Candidate> candidates = search.Minimise(y < 0 ? BetaSearch::kAllYears : y);
  double p0 = candidates.front().beta;
  if (y < 0) {
    // The candidates the approximate sums cannot tell apart, by the exact ones.
    double best = INFINITY;
    std::vector<double> m;
    for (const Candidate& c : candidates) {
      PowerValues(data, std::exp(c.beta), m);
      const double sse = RowSumOfSquares(data, m);
      if (sse < best) best = sse, p0 = c.beta;
    }
  }
  std::vector<double> n, mean;
  VariantWeights(data, y, n, mean);
  return PolishPower(data, n, mean, p0, lo, hi);
}

// ---------------------------------------------------------------- linear

// Sums of rows in coordinates shifted by the rows' mean cover c and mean
// observation d (x = N - c, y = o - d), which keeps the closed form clear
// of cancellation.
struct LinearSums {
  double n = 0, x = 0, xx = 0, y = 0, xy = 0;
  LinearSums& operator+=(const LinearSums& s) {
    n += s.n, x += s.x, xx += s.xx, y += s.y, xy += s.xy;
    return *this;
  }
};

// a + b N by least squares from the shifted sums; with fewer than two
// covers, b = 0 and a the mean.
void LinearFrom(const LinearSums& s, double c, double d, int covers, double& a, double& b) {
  const double D = s.n * s.xx - s.x * s.x;
  if (covers < 2 || !(D > 0)) {
    b = 0;
    a = d + s.y / s.n;
    return;
  }
  b = (s.n * s.xy - s.x * s.y) / D;
  a = (s.y - b * s.x) / s.n + d - b * c;
}

}  // namespace

// ---------------------------------------------------------------- figures

namespace {

// The figures of the pairs of model value m and observation o that
// `for_each_pair(f)` gives as f(m, o), in its order (it is called twice).
template <typename ForEachPair>
Figures FiguresOfPairs(std::size_t count, ForEachPair&& for_each_pair) {
  Figures f;
  f.n = count;
  const double n = static_cast<double>(f.n);
  double sse = 0, sum = 0, sum_abs = 0, sum_o = 0, first = 0;
  bool varies = false, any = false;
  for_each_pair([&](double m, double o) {
    const double d = m - o;
    sse += d * d;
    sum += d;
    sum_abs += std::fabs(d);
    sum_o += o;
    if (!any) first = o, any = true;
    varies = varies || o != first;
  });
  const double mean = sum_o / n;
  double sst = 0;
  for_each_pair([&](double, double o) {
    const double t = o - mean;
    sst += t * t;
  });
  f.mse = sse / n;
  f.rmse = std::sqrt(f.mse);
  f.mbe = sum / n;
  f.mae = sum_abs / n;
  // Equal observations have no variance to explain; their sum of squares
  // about the rounded mean is rounding, not 0.
  f.has_r2 = varies && sst > 0;
  if (f.has_r2) f.r2 = 1 - sse / sst;
  return f;
}

}  // namespace

Figures FiguresOf(const std::vector<double>& model, const std::vector<double>& observed) {
  return FiguresOfPairs(observed.size(), [&](auto&& f) {
    for (std::size_t i = 0; i < observed.size(); ++i) f(model[i], observed[i]);
  });
}

Figures FiguresOfGroups(const PeriodData& data, const std::vector<double>& values) {
  return FiguresOfPairs(data.size(), [&](auto&& f) {
    data.ForEachRow([&](double observed, std::uint32_t cell) {
      f(values[static_cast<std::size_t>(data.cells[cell].group)], observed);
    });
  });
}

const char* ModelName(Model model) {
  switch (model) {
    case Model::kCloudShape:
      return "cloud_shape";
    case Model::kOneMinusN:
      return "one_minus_n";
    case Model::kPower:
      return "power";
    case Model::kLinear:
      return "linear";
    case Model::kDiurnalShape:
      break;
  }
  return "diurnal_shape";
}

const char* ShapeName(int shape) {
  static const char* const kNames[] = {"cuboidal", "cylindrical", "semi-ellipsoidal"};
  return shape >= 1 && shape <= 3 ? kNames[shape - 1] : "";
}

const char* ModelFormula(Model model) {
  static const char* const kFormulas[] = {"", "100 (1 - N)", "100 (1 - N)^k", "a + b N", ""};
  return kFormulas[static_cast<int>(model)];
}

double BaselineValue(const ModelFit& fit, double N) {
  switch (fit.model) {
    case Model::kPower:
      return PowerPercent(N, fit.k);
    case Model::kLinear:
      return LinearPercent(N, fit.a, fit.b);
    case Model::kOneMinusN:
    case Model::kCloudShape:
    case Model::kDiurnalShape:
      break;
  }
  return 100 * (1 - N);
}

// ---------------------------------------------------------------- the fits

ModelFit FitShape(const PeriodData& data, int shape, double lo, double hi, bool leave_years_out,
                  bool keep_curve, support::Cancel* cancel) {
  ModelFit fit;
  fit.shape = shape;
  if (data.size() == 0) return fit;
  fit.fitted = true;
  BetaSearch search(data, shape, lo, hi);
  double beta = ExactBestShape(data, shape, search.Minimise(BetaSearch::kAllYears));
  // Shape 3 sees beta only through beta^2 ((beta 4) beta, the same double
  // for -beta): a negative beta is reported as its positive twin where the
  // range holds it.
  if (shape == 3 && beta < 0 && -beta <= hi) beta = -beta;
  fit.beta = beta;
  fit.at_edge = beta == lo || beta == hi;
  if (fit.at_edge) fit.edge = Edge::kRange;
  fit.grid_betas = kGridSteps + 1;
  ShapeValues(data, shape, beta, fit.values);
  fit.figures = FiguresOfGroups(data, fit.values);
  fit.exponent = MedianExponent(data, shape, beta);
  const double n = static_cast<double>(data.size());
  if (std::isfinite(fit.figures.rmse)) {
    // The grid betas whose RMSE (by the approximate model) is within a
    // relative 1e-9 of the fit's.
    const double within = fit.figures.rmse * (1 + 1e-9);
    fit.flat_betas = search.GridCountWithin(n * within * within - data.within);
  }
  if (leave_years_out && data.years.size() >= 2)
    LeaveYearsOutShape(data, shape, search, fit, cancel);
  if (keep_curve) {
    search.Curve(fit.curve_beta, fit.curve_rmse);
    for (double& value : fit.curve_rmse) value = std::sqrt((value + data.within) / n);
  }
  return fit;
}

// ---------------------------------------------------------------- the model through the day

namespace {

// The exact percentage of every group at beta: SunshineOf's X_per.
void DiurnalValues(const PeriodData& data, const DiurnalDays& days, double beta,
                   std::vector<double>& m) {
  m.resize(data.groups.size());
  for (std::size_t g = 0; g < data.groups.size(); ++g)
    m[g] = days.Percent(static_cast<std::size_t>(data.groups[g].day), beta, data.groups[g].N);
}

// Of the search's candidates, the one whose sum of squares over the rows
// (in date order, as the figures) is the smallest (the first of equals).
// Shape 3's E is 1 at beta 0 and grows with beta^2, so where the data ask
// for less its sum is flat there to the order of beta^2 and Brent's method
// may end a few 1e-7 away, below beta 0 by rounding alone: beta 0 is kept
// where its sum is within a relative 1e-12 of the least.
double ExactBestDiurnal(const PeriodData& data, const DiurnalDays& days, int shape,
                        const std::vector<Candidate>& candidates) {
  double beta = candidates.front().beta, best = INFINITY, at_zero = INFINITY;
  std::vector<double> m;
  for (const Candidate& c : candidates) {
    DiurnalValues(data, days, c.beta, m);
    const double sse = RowSumOfSquares(data, m);
    if (c.beta == 0) at_zero = sse;
    if (sse < best) best = sse, beta = c.beta;
  }
  if (shape == 3 && at_zero <= best + 1e-12 * best) return 0;
  return beta;
}

// Each year's rows predicted by the beta the search finds on the other
// years (its grid's sums), exactly.
void LeaveYearsOutDiurnal(const PeriodData& data, const DiurnalDays& days, DiurnalSearch* search,
                          ModelFit& fit, support::Cancel* cancel) {
  std::vector<double> predicted(data.cells.size());
  for (std::size_t y = 0; y < data.years.size(); ++y) {
    if (support::Stopped(cancel)) return;
    const double beta =
        search != nullptr ? search->Minimise(static_cast<int>(y)).front().beta : fit.beta;
    ForEachCellOfYear(data, y, [&](const YearCell& cell, std::size_t c) {
      const Group& group = data.groups[static_cast<std::size_t>(cell.group)];
      predicted[c] = days.Percent(static_cast<std::size_t>(group.day), beta, group.N);
    });
  }
  fit.has_loyo = true;
  fit.loyo_rmse = LoyoRmse(data, predicted);
}

// Which end of [from, to] beta is, the betas of lo, hi that every day
// accepts: an end of the admissible betas counts as the limit (widening
// the range does not move it).
void SetEdge(double beta, double from, double to, const DiurnalLimits& limits, ModelFit& fit) {
  fit.at_edge = beta == from || beta == to;
  if (beta == to && to == limits.highest) {
    fit.edge = Edge::kNoon;
    fit.limit_day = limits.highest_day;
  } else if (beta == from && from == limits.lowest) {
    fit.edge = Edge::kLowestSun;
    fit.limit_day = limits.lowest_day;
  } else if (fit.at_edge) {
    fit.edge = Edge::kRange;
  }
}

}  // namespace

ModelFit FitDiurnalShape(const PeriodData& data, int shape, double lo, double hi,
                         bool leave_years_out, bool keep_curve, support::Cancel* cancel) {
  ModelFit fit;
  fit.model = Model::kDiurnalShape;
  fit.shape = shape;
  if (data.size() == 0) return fit;
  fit.fitted = true;
  const DiurnalDays days(data, shape);
  const DiurnalLimits& limits = days.limits();
  const double from = std::max(lo, limits.lowest), to = std::min(hi, limits.highest);
  if (!(from <= to)) {
    fit.no_beta = true;
    fit.figures.n = data.size();
    return fit;
  }
  fit.grid_betas = DiurnalSearch::kSteps + 1;
  // A range of one beta (the admissible betas touch the range given) has
  // nothing to search.
  std::unique_ptr<DiurnalSearch> search;
  double beta = from;
  if (from < to) {
    // Shape 3 sees beta only through beta^2 ((beta 4) beta, the same double
    // for -beta), as the model of the programs: around 0 the search takes
    // the betas of one sign, and a beta is reported as its positive twin
    // where the range holds it.
    const bool folded = shape == 3 && from < 0 && to > 0;
    search = std::make_unique<DiurnalSearch>(data, days, shape, folded ? 0 : from,
                                             folded ? std::max(to, -from) : to);
    beta = ExactBestDiurnal(data, days, shape, search->Minimise(DiurnalSearch::kAllYears));
    if (folded && beta > to) beta = -beta;
    if (support::Stopped(cancel)) return fit;
  }
  fit.beta = beta;
  SetEdge(beta, from, to, limits, fit);
  DiurnalValues(data, days, beta, fit.values);
  fit.figures = FiguresOfGroups(data, fit.values);
  fit.exponent = MedianOverRows(
      data, [&](std::size_t d) { return model::diurnal::NoonFactor(days.Of(d), beta); });
  const double n = static_cast<double>(data.size());
  if (search != nullptr && std::isfinite(fit.figures.rmse)) {
    const double within = fit.figures.rmse * (1 + 1e-9);
    fit.flat_betas = search->GridCountWithin(n * within * within - data.within);
  }
  if (leave_years_out && data.years.size() >= 2)
    LeaveYearsOutDiurnal(data, days, search.get(), fit, cancel);
  if (keep_curve && search != nullptr) {
    search->Curve(fit.curve_beta, fit.curve_rmse);
    for (double& value : fit.curve_rmse) value = std::sqrt((value + data.within) / n);
  }
  return fit;
}

ModelFit FitOneMinusN(const PeriodData& data) {
  ModelFit fit;
  fit.model = Model::kOneMinusN;
  if (data.size() == 0) return fit;
  fit.fitted = true;
  fit.values.resize(data.groups.size());
  for (std::size_t g = 0; g < data.groups.size(); ++g)
    fit.values[g] = BaselineValue(fit, data.groups[g].N);
  fit.figures = FiguresOfGroups(data, fit.values);
  // Nothing is fitted: every year is out of sample already.
  fit.has_loyo = data.years.size() >= 2;
  fit.loyo_rmse = fit.figures.rmse;
  return fit;
}

ModelFit FitPower(const PeriodData& data, bool leave_years_out, support::Cancel* cancel) {
  ModelFit fit;
  fit.model = Model::kPower;
  if (data.size() == 0) return fit;
  fit.fitted = true;
  const double lo = std::log(kPowerMin), hi = std::log(kPowerMax);
  BetaSearch search(data, kPowerLaw, lo, hi);
  fit.k = PowerMinimum(data, search, -1, lo, hi);
  PowerValues(data, fit.k, fit.values);
  fit.figures = FiguresOfGroups(data, fit.values);
  if (!leave_years_out || data.years.size() < 2) return fit;
  std::vector<double> predicted(data.cells.size());
  for (std::size_t y = 0; y < data.years.size(); ++y) {
    if (support::Stopped(cancel)) return fit;
    const double k = PowerMinimum(data, search, static_cast<int>(y), lo, hi);
    ForEachCellOfYear(data, y, [&](const YearCell& cell, std::size_t c) {
      predicted[c] = PowerPercent(data.groups[static_cast<std::size_t>(cell.group)].N, k);
    });
  }
  fit.has_loyo = true;
  fit.loyo_rmse = LoyoRmse(data, predicted);
  return fit;
}

ModelFit FitLinear(const PeriodData& data, bool leave_years_out) {
  ModelFit fit;
  fit.model = Model::kLinear;
  if (data.size() == 0) return fit;
  fit.fitted = true;
  // The shift: the rows' mean cover and mean observation.
  double n = 0, sum_N = 0, sum_o = 0;
  for (const Group& g : data.groups) n += g.n, sum_N += g.n * g.N, sum_o += g.n * g.mean;
  const double c = sum_N / n, d = sum_o / n;
  // Each year's sums, from its cells.
  const std::size_t years = data.years.size();
  std::vector<LinearSums> year(years);
  for (const YearCell& cell : data.cells) {
    const double x = data.groups[static_cast<std::size_t>(cell.group)].N - c;
    const double y = cell.sum - cell.n * d;
    LinearSums& s = year[static_cast<std::size_t>(cell.year)];
    s += {cell.n, cell.n * x, cell.n * x * x, y, x * y};
  }
  // Sums of the years before and after each: a year left out is the two
  // joined, with no subtraction.
  std::vector<LinearSums> before(years + 1), after(years + 1);
  for (std::size_t y = 0; y < years; ++y) (before[y + 1] = before[y]) += year[y];
  for (std::size_t y = years; y-- > 0;) (after[y] = after[y + 1]) += year[y];
  const int covers = static_cast<int>(data.groups.size());
  LinearFrom(before[years], c, d, covers, fit.a, fit.b);
  fit.values.resize(data.groups.size());
  for (std::size_t g = 0; g < data.groups.size(); ++g)
    fit.values[g] = LinearPercent(data.groups[g].N, fit.a, fit.b);
  fit.figures = FiguresOfGroups(data, fit.values);
  if (!leave_years_out || years < 2) return fit;
  std::vector<double> predicted(data.cells.size());
  for (std::size_t y = 0; y < years; ++y) {
    // The covers left without this year: those with rows in other years.
    int left = covers;
    ForEachCellOfYear(data, y, [&](const YearCell& cell, std::size_t) {
      if (cell.n_rest == 0) --left;
    });
    LinearSums rest = before[y];
    rest += after[y + 1];
    double a, b;
    LinearFrom(rest, c, d, left, a, b);
    ForEachCellOfYear(data, y, [&](const YearCell& cell, std::size_t cell_index) {
      predicted[cell_index] =
          LinearPercent(data.groups[static_cast<std::size_t>(cell.group)].N, a, b);
    });
  }
  fit.has_loyo = true;
  fit.loyo_rmse = LoyoRmse(data, predicted);
  return fit;
}

}  // namespace calibration
