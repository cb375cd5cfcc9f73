#include "fitting.hpp"

#include <cmath>

#include "model_values.hpp"
#include "search.hpp"

namespace fit {
namespace {

// The exact model value of every group at beta.
void GroupPercents(const PeriodData& data, int shape, double beta, std::vector<double>& m) {
  m.resize(data.groups.size());
  for (std::size_t g = 0; g < data.groups.size(); ++g) {
    const Group& group = data.groups[g];
    m[g] = ExactPercent(data.days[static_cast<std::size_t>(group.day)], shape, beta, group.N);
  }
}

// The rows' sum of squares from their groups' values, in file order.
double RowSumOfSquares(const PeriodData& data, const std::vector<double>& group_m) {
  double sse = 0;
  for (std::size_t i = 0; i < data.observed.size(); ++i) {
    const double d = group_m[static_cast<std::size_t>(data.row_group[i])] - data.observed[i];
    sse += d * d;
  }
  return sse;
}

// Of the search's candidates, the one whose exact sum of squares is the
// smallest (the first of equals).
double ExactBest(const PeriodData& data, int shape, const std::vector<Candidate>& candidates) {
  double beta = candidates.front().beta, best = INFINITY;
  std::vector<double> m;
  for (const Candidate& c : candidates) {
    GroupPercents(data, shape, c.beta, m);
    const double sse = RowSumOfSquares(data, m);
    if (sse < best) best = sse, beta = c.beta;
  }
  return beta;
}

double LeaveYearsOut(const PeriodData& data, int shape, BetaSearch& search) {
  std::vector<double> predicted(data.cells.size());
  for (int y = 0; y < static_cast<int>(data.years.size()); ++y) {
    const double beta = search.Minimise(y).front().beta;
    for (std::size_t c = 0; c < data.cells.size(); ++c) {
      const YearCell& cell = data.cells[c];
      if (cell.year != y) continue;
      const Group& group = data.groups[static_cast<std::size_t>(cell.group)];
      predicted[c] =
          ExactPercent(data.days[static_cast<std::size_t>(group.day)], shape, beta, group.N);
    }
  }
  double sse = 0;
  for (std::size_t i = 0; i < data.observed.size(); ++i) {
    const double d = predicted[static_cast<std::size_t>(data.row_cell[i])] - data.observed[i];
    sse += d * d;
  }
  return std::sqrt(sse / static_cast<double>(data.observed.size()));
}

}  // namespace

Figures FiguresOf(const std::vector<double>& model, const std::vector<double>& observed) {
  Figures f;
  f.n = observed.size();
  const double n = static_cast<double>(f.n);
  double sse = 0, sum = 0, sum_abs = 0, sum_o = 0;
  for (std::size_t i = 0; i < f.n; ++i) {
    const double d = model[i] - observed[i];
    sse += d * d;
    sum += d;
    sum_abs += std::fabs(d);
    sum_o += observed[i];
  }
  const double mean = sum_o / n;
  double sst = 0;
  for (std::size_t i = 0; i < f.n; ++i) {
    const double t = observed[i] - mean;
    sst += t * t;
  }
  f.rmse = std::sqrt(sse / n);
  f.mbe = sum / n;
  f.mae = sum_abs / n;
  f.has_r2 = sst > 0;
  if (f.has_r2) f.r2 = 1 - sse / sst;
  return f;
}

ShapeFit FitShape(const PeriodData& data, int shape, double lo, double hi, bool leave_years_out,
                  bool keep_curve) {
  ShapeFit fit;
  fit.shape = shape;
  if (data.observed.empty()) return fit;
  fit.fitted = true;
  BetaSearch search(data, shape, lo, hi);
  double beta = ExactBest(data, shape, search.Minimise(BetaSearch::kAllYears));
  // Shape 3 sees beta only through beta^2 ((beta 4) beta, the same double
  // for -beta): a negative beta is reported as its positive twin where the
  // range holds it.
  if (shape == 3 && beta < 0 && -beta <= hi) beta = -beta;
  fit.beta = beta;
  fit.at_edge = beta == lo || beta == hi;
  std::vector<double> group_m;
  GroupPercents(data, shape, beta, group_m);
  fit.model.resize(data.observed.size());
  for (std::size_t i = 0; i < data.observed.size(); ++i)
    fit.model[i] = group_m[static_cast<std::size_t>(data.row_group[i])];
  fit.figures = FiguresOf(fit.model, data.observed);
  if (leave_years_out && data.years.size() >= 2) {
    fit.has_loyo = true;
    fit.loyo_rmse = LeaveYearsOut(data, shape, search);
  }
  if (keep_curve) {
    const double n = static_cast<double>(data.observed.size());
    for (int j = 0; j <= BetaSearch::kCoarse; ++j) {
      fit.curve_beta.push_back(search.scan_beta(j));
      fit.curve_rmse.push_back(std::sqrt((search.scan_value(j) + data.within) / n));
    }
  }
  return fit;
}

}  // namespace fit
