// The search for the beta of the model through the day (diurnal_values.hpp)
// that fits a period's rows best: the global minimum of the sum of squared
// differences between the model's sunshine and the observed one, over the
// betas of a range that every day of the period accepts.
//
// Each of the model's percentages is exact (one SunshineOf per group of day
// and cover, about a microsecond), so the search evaluates few betas and
// keeps what it evaluates.  On a grid of kSteps + 1 betas over the range
// (GridBeta with kSteps), it
//   1. evaluates every kStride-th grid beta (33), keeping each group's
//      percentage there;
//   2. bounds the sum from below on each interval between two evaluated
//      betas: a group's percentage moves monotonically with beta on either
//      side of 0 (E is linear in beta for shapes 1 and 2 at every hour, and
//      the sun is up at every node of the rule; for shape 3 E grows with
//      |beta| at every hour, and an interval around 0 takes in beta 0), so
//      no beta of the interval gets a group nearer its observations than
//      the nearer of its values at the ends; a group whose day has the sun
//      below the horizon at some node (a polar day, shapes 1 and 2) is
//      bounded by 0 to 100;
//   3. bisects, lowest bound first, every interval whose bound does not
//      exceed the smallest sum found, down to neighbouring grid betas (the
//      others cannot hold a smaller sum at any beta);
//   4. refines each local minimum of the grid where a smaller sum may lie
//      between its grid neighbours, by Brent's method on the exact sums.
// So no grid beta has a smaller sum than the result, and the minimiser is
// found wherever the sum is smooth within a grid step of it, as for the
// model of the two programs (search.hpp), from about 50 to 70 evaluations.
//
// The fits without one year (the variants) take the same kept percentages
// with that year's rows left out, bisect where their own bounds ask, and
// refine their minimum on the polynomial of degree 6 through their sums
// at seven neighbouring grid betas (evaluating any of them not yet
// evaluated, for every variant): so leaving each year out costs a few
// evaluations in all, not a search each.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "calibration/diurnal_values.hpp"
#include "calibration/period.hpp"
#include "calibration/search.hpp"

namespace calibration {

class DiurnalSearch {
 public:
  // The fit on all years, or leaving the year of this index out.
  static constexpr int kAllYears = -1;
  static constexpr int kSteps = 512;  // grid intervals: 513 betas
  static constexpr int kStride = 16;  // evaluated first: every 16th, 33 betas
  static constexpr int kMaxCandidates = 8;

  // Reads the period's groups, their days for the shape (1, 2 or 3; which
  // must outlive the search) and evaluates the first betas of the range lo
  // < hi, every beta of which every day accepts.  Prints nothing.
  DiurnalSearch(const PeriodData& data, const DiurnalDays& days, int shape, double lo, double hi);

  // The minimum for `variant` (kAllYears or a year index of data.years):
  // first the beta with the smallest sum found, then any other beta found
  // (a grid beta, beta 0, or a refined minimum) whose sum is within a
  // relative 1e-9 of it (or rows x 1e-18 near a sum of 0), for the caller
  // to decide by the rows' own sum; at most kMaxCandidates.  Where every
  // beta gives an infinite sum (observations near 1e300), lo.
  std::vector<Candidate> Minimise(int variant);

  // The sum for `variant` at `beta`: over the groups with rows in it, the
  // rows times (model percentage - mean observation)^2.  The rows' sum of
  // squares is this plus what no beta changes (PeriodData::within for all
  // years).
  double Value(double beta, int variant);

  // The sums of all years at every grid beta evaluated so far, ascending
  // in beta: the curve around the minimum in fine steps, elsewhere coarser.
  void Curve(std::vector<double>& betas, std::vector<double>& values);

  // How many of the grid's kSteps + 1 betas give a sum of all years not
  // above `sum` (evaluating the intervals whose bound does not exceed it).
  int GridCountWithin(double sum);

  // The betas evaluated so far (for the benchmarks and tests).
  int evaluations() const { return evaluations_; }

 private:
  // A grid beta evaluated: each group's percentage, and the sums of the
  // variants computed from them (NaN until asked; index variant + 1).
  struct Point {
    std::vector<double> m;
    std::vector<double> sums;
  };

  double GridBetaOf(int k) const;
  // The percentage of every group at beta.
  void PercentsAt(double beta, std::vector<double>& m);
  // The point of grid beta k, evaluated where it is not yet.
  Point& Evaluate(int k);
  bool Evaluated(int k) const { return point_of_[static_cast<std::size_t>(k)] >= 0; }
  // The current variant's sum of percentages m, and at grid beta k.
  double SumOf(const std::vector<double>& m) const;
  double SumAt(int k);
  // A lower bound of the current variant's sum over [beta_ka, beta_kb],
  // both evaluated.
  double Bound(int ka, int kb);
  // Evaluates the grid betas of every interval between evaluated betas
  // whose bound does not exceed the threshold: best + slack, as `best` (the
  // smallest sum, returned) falls, or `fixed` where not NaN.
  double Bisect(double best, double fixed);
  // The minimum of the current variant's sum between the grid neighbours
  // of grid beta k, on the polynomial through its sums at seven
  // neighbouring grid betas.
  Candidate RefineOnGrid(int k);
  void UseVariant(int variant);
  std::vector<Candidate> Nearest(std::vector<Candidate> found) const;

  const PeriodData& data_;
  const DiurnalDays& days_;
  double lo_, hi_;
  int years_;
  double rows_ = 0;
  bool convex_ = true;          // shapes 1 and 2: each group's percentage is convex in beta
  std::vector<double> bend_;    // per group: |d2m/dbeta2| <= bend_ times the largest m
  std::vector<bool> capped_;    // per group: the largest m of an interval is only known to be <= 100
  bool has_zero_ = false;       // lo <= 0 <= hi: the percentages at beta 0 are kept
  std::vector<double> zero_;
  std::vector<int> point_of_;  // per grid beta: index into points_, or -1
  std::deque<Point> points_;  // stable: a Point stays where it is as more come
  int evaluations_ = 0;
  // The current variant: each group's rows and mean observation.
  int variant_ = kAllYears;
  std::vector<double> n_, mean_;
  std::vector<double> scratch_;
};

}  // namespace calibration
