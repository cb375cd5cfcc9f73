// The search for the beta that fits a period's rows best: the global
// minimum of the sum of squared differences between the model's sunshine
// and the observed one, over a range of beta.
//
// The sum need not have one minimum only.  The search
//   1. scans it at every 20th beta of the grid of 10,001 betas over the
//      range (GridBeta), and bounds it from below on every interval between
//      two scanned betas: the model's percentage of a group moves
//      monotonically between its values at the ends (the shape factor is
//      linear in beta for shapes 1 and 2, even in beta and growing with
//      |beta| for shape 3, whose interval around 0 takes in beta 0 too), so
//      no beta of an interval gets a group nearer its observations;
//   2. evaluates every grid beta inside the intervals whose bound does not
//      exceed the smallest sum found (the others cannot hold the minimum);
//   3. refines each local minimum of the grid there whose two grid
//      intervals may hold a smaller sum than the best so far, by Brent's
//      method between its grid neighbours.
// So no grid beta has a smaller sum than the result, and the minimiser is
// found wherever the sum is smooth within a grid step of it.
//
// The sums are formed with the approximate model of model_values.hpp; the
// caller decides between the candidates by the exact model.
//
// The same search fits a power law 100 (1 - N)^k in the cover alone: its
// parameter is log k, and the factor E = exp(parameter) is the same for
// every day (kPowerLaw in place of a shape code); E grows with the
// parameter, so a group's value moves monotonically over an interval, as
// the bound needs.
#pragma once

#include <cfloat>
#include <cmath>
#include <vector>

#include "calibration/period.hpp"

namespace calibration {

// The grid of the range: beta_k = lo + (hi - lo) k / 10000 (the product
// first, then the quotient) for k = 0 to 9999, and hi itself for k = 10000;
// or of `steps` steps.
constexpr int kGridSteps = 10000;
double GridBeta(double lo, double hi, int k, int steps = kGridSteps);

struct Candidate {
  double beta;
  double value;  // the sum the search minimises; +inf where a model value is
};

// Sums that differ by less than this are the same to a search: a relative
// 1e-9, and what the approximate model's error (below 1e-10 percent a row)
// may make of a sum near 0, as in data made by the model.
inline double SumSlack(double value, double rows) {
  return 1e-9 * std::fabs(value) + rows * 1e-18;
}

// How far `mean` lies outside [lo, hi].
inline double DistanceOutside(double mean, double lo, double hi) {
  return mean < lo ? lo - mean : mean > hi ? mean - hi : 0;
}

// BrentMinimum: Brent's minimisation without derivatives (golden sections,
// and parabolas through the last three points where they step well) of
// value(beta) on [a, b] from `start` (its beta inside, its value the sum
// there).  It stops when the bracket is within a few rounding units of
// beta (4 DBL_EPSILON |beta| + `absolute`), or when three points have sums
// within a relative 1e-13 of each other (the rounding of the sums
// themselves: no step can tell them apart any more); at most 100 steps.
//   Returned: the best point found
template <typename Sum>
Candidate BrentMinimum(double a, double b, Candidate start, double absolute, Sum&& value) {
  const double golden = 0.3819660112501051;  // (3 - sqrt(5)) / 2
  double x = start.beta, w = x, v = x;
  double fx = start.value, fw = fx, fv = fx;
  double d = 0, e = 0;
  const auto flat = [](double f0, double f1) {
    return std::fabs(f1 - f0) <= 1e-13 * std::fabs(f0);
  };
  for (int iteration = 0; iteration < 100; ++iteration) {
    const double middle = 0.5 * (a + b);
    const double tol1 = 4 * DBL_EPSILON * std::fabs(x) + absolute, tol2 = 2 * tol1;
    if (std::fabs(x - middle) <= tol2 - 0.5 * (b - a)) break;
    if (w != x && v != x && v != w && flat(fx, fw) && flat(fx, fv)) break;
    bool parabola = false;
    if (std::fabs(e) > tol1) {
      const double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2 * (q - r);
      if (q > 0)
        p = -p;
      else
        q = -q;
      const double previous = e;
      e = d;
      // Not-a-number (an infinite sum among the three) fails every test.
      if (std::fabs(p) < std::fabs(0.5 * q * previous) && p > q * (a - x) && p < q * (b - x)) {
        d = p / q;
        const double u = x + d;
        if (u - a < tol2 || b - u < tol2) d = x < middle ? tol1 : -tol1;
        parabola = true;
      }
    }
    if (!parabola) {
      e = x < middle ? b - x : a - x;
      d = golden * e;
    }
    const double u = std::fabs(d) >= tol1 ? x + d : x + (d > 0 ? tol1 : -tol1);
    const double fu = value(u);
    if (fu <= fx) {
      if (u < x)
        b = x;
      else
        a = x;
      v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
    } else {
      if (u < x)
        a = u;
      else
        b = u;
      if (fu <= fw || w == x) {
        v = w, fv = fw, w = u, fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u, fv = fu;
      }
    }
  }
  return {x, fx};
}

// In place of a shape code: the power law, parameter log k.
constexpr int kPowerLaw = 0;

class BetaSearch {
 public:
  // The fit on all years, or leaving the year of this index out.
  static constexpr int kAllYears = -1;
  static constexpr int kMaxCandidates = 8;

  // Reads the period's groups and the shape code (1, 2, 3, or kPowerLaw)
  // and scans the range lo < hi.  Prints nothing.
  BetaSearch(const PeriodData& data, int shape, double lo, double hi);

  // The minimum for `variant` (kAllYears or a year index of data.years):
  // first the beta with the smallest sum found, then any other beta found
  // (a grid beta, beta 0, or a minimum of a grid neighbourhood) whose sum
  // the approximate model cannot tell from it (within a relative 1e-9, or
  // rows x 1e-18 near a sum of 0), for the caller to decide by the exact
  // model; at most kMaxCandidates.  Where every beta gives an infinite
  // sum, lo.
  std::vector<Candidate> Minimise(int variant);

  // The sum for `variant` at `beta`: over the groups with rows in it, the
  // rows times (model percentage - mean observation)^2.  The rows' sum of
  // squares is this plus what no beta changes (PeriodData::within for all
  // years).
  double Value(double beta, int variant);

  // The scan of all years: betas of the grid's every 20th step, and sums.
  static constexpr int kStride = 20;
  static constexpr int kCoarse = kGridSteps / kStride;  // intervals
  double scan_beta(int j) const { return betas_[static_cast<std::size_t>(j)]; }
  double scan_value(int j) const;

  // The sums of all years at every grid beta evaluated so far (the scan's,
  // and those of the intervals the searches opened), ascending in beta: the
  // curve around the minimum in fine steps, elsewhere in the scan's.
  void Curve(std::vector<double>& betas, std::vector<double>& values) const;

  // How many of the grid's 10,001 betas give a sum of all years not above
  // `sum` (evaluating the intervals whose bound does not exceed it).
  int GridCountWithin(double sum);

 private:
  // Sums of non-negative terms at a few points, some terms infinite: the
  // finite part and the count of infinite terms; and, per year, what the
  // fit that leaves that year out takes off.
  struct Sums {
    int points = 0;
    std::vector<double> sum, year_sum;  // points, years x points
    std::vector<int> infinite, year_infinite;
    void Reset(int count, int years);
    double Of(int i, int variant) const;
  };
  // The grid betas inside one coarse interval, computed when first needed.
  struct Fine {
    bool done = false;
    Sums sums;
  };

  // Adds the terms of group g at the points whose model percentages (or
  // ranges) `lo`, `hi` hold: n dist(mean, [lo, hi])^2.
  void AddGroup(int g, const double* lo, const double* hi, Sums& sums) const;
  // Model percentages of every group at the grid betas k0 .. k0 + count - 1.
  void PercentsAt(int k0, int count, std::vector<double>& m) const;
  const Fine& FineOf(int j);
  double Bound(double a, double b);  // for the current variant, over [a, b]
  Candidate Refine(double a, double b, Candidate start);
  void UseVariant(int variant);
  // The shape factor of day `day` at the parameter: the model's, or
  // exp(parameter) for kPowerLaw.
  double FactorAt(std::size_t day, double parameter) const;
  // The steps of Minimise.
  struct GridMinimum {
    int k;  // grid index
    double value;
  };
  Candidate BestScanned(int variant) const;
  // Marks the intervals whose bound does not exceed the smallest sum found
  // (`best` at first), evaluating their grid betas; returns that sum.
  double EvaluateOpenIntervals(int variant, double best, std::vector<bool>& open);
  // The local minima of the grid in the runs of open intervals, smallest
  // first.
  std::vector<GridMinimum> GridMinima(int variant, const std::vector<bool>& open);
  // Adds each minimum and, where a smaller sum may lie between its grid
  // neighbours, Brent's minimum there.
  void RefineMinima(const std::vector<GridMinimum>& minima, double best,
                    std::vector<Candidate>& found);
  // The smallest of `found`, and those the search cannot tell from it.
  std::vector<Candidate> Nearest(std::vector<Candidate> found) const;

  const PeriodData& data_;
  int shape_;
  double lo_, hi_;
  int years_;
  double rows_ = 0;
  std::vector<int> cell_begin_;  // cells of group g: cell_begin_[g] to cell_begin_[g + 1]
  std::vector<double> betas_;    // scanned
  std::vector<double> E0_;       // shape factor of each day at beta 0
  Sums scan_, bound_;            // at the scanned betas; over the intervals
  std::vector<Fine> fine_;
  // The current variant: each group's rows and mean observation.
  int variant_ = kAllYears;
  std::vector<double> n_, mean_;
  std::vector<double> E_;  // scratch
};

}  // namespace calibration
