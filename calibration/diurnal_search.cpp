#include "calibration/diurnal_search.hpp"

#include <algorithm>
#include <cmath>
#include <queue>


namespace calibration {
namespace {

// The polynomial through points (x_i, y_i) in Newton's form.
class Interpolant {
 public:
  static constexpr int kMost = 7;
  Interpolant(const double* x, const double* y, int count) : count_(count) {
    for (int i = 0; i < count; ++i) x_[i] = x[i], c_[i] = y[i];
    for (int order = 1; order < count; ++order)
      for (int i = count - 1; i >= order; --i)
        c_[i] = (c_[i] - c_[i - 1]) / (x_[i] - x_[i - order]);
  }
  double operator()(double x) const {
    double value = c_[count_ - 1];
    for (int i = count_ - 2; i >= 0; --i) value = value * (x - x_[i]) + c_[i];
    return value;
  }

 private:
  int count_;
  double x_[kMost], c_[kMost];
};

}  // namespace

DiurnalSearch::DiurnalSearch(const PeriodData& data, const DiurnalDays& days, int shape,
                             double lo, double hi)
    : data_(data),
      days_(days),
      lo_(lo),
      hi_(hi),
      years_(static_cast<int>(data.years.size())),
      point_of_(kSteps + 1, -1) {
  const std::size_t groups = data.groups.size();
  convex_ = shape != 3;
  bend_.resize(groups);
  capped_.resize(groups);
  for (std::size_t g = 0; g < groups; ++g) {
    const Group& group = data.groups[g];
    rows_ += group.n;
    const std::size_t day = static_cast<std::size_t>(group.day);
    // |d2m/dbeta2| <= bend m (see Bound), with a margin for the rounding of
    // these factors.
    const double L = std::fabs(std::log1p(-group.N)), T = days.TermMax(day);
    const double slope = shape == 2 ? model::kFourOverPi : 1;
    bend_[g] = 1.01 * (shape == 3 ? (L * L + 2 * L) * T : (L * slope * T) * (L * slope * T));
    // Shapes 1 and 2 with the sun below the horizon at a node: the
    // percentage need not be largest at an end; it is at most 100.
    capped_[g] = shape != 3 && !days.SunUp(day);
  }
  n_.resize(groups);
  mean_.resize(groups);
  for (std::size_t g = 0; g < groups; ++g) n_[g] = data.groups[g].n, mean_[g] = data.groups[g].mean;
  has_zero_ = lo <= 0 && 0 <= hi;
  if (has_zero_) PercentsAt(0, zero_);
  for (int k = 0; k <= kSteps; k += kStride) Evaluate(k);
}

double DiurnalSearch::GridBetaOf(int k) const { return GridBeta(lo_, hi_, k, kSteps); }

void DiurnalSearch::PercentsAt(double beta, std::vector<double>& m) {
  m.resize(data_.groups.size());
  for (std::size_t g = 0; g < data_.groups.size(); ++g) {
    const Group& group = data_.groups[g];
    m[g] = days_.Percent(static_cast<std::size_t>(group.day), beta, group.N);
  }
  ++evaluations_;
}

DiurnalSearch::Point& DiurnalSearch::Evaluate(int k) {
  int& at = point_of_[static_cast<std::size_t>(k)];
  if (at < 0) {
    at = static_cast<int>(points_.size());
    points_.emplace_back();
    PercentsAt(GridBetaOf(k), points_.back().m);
    points_.back().sums.assign(static_cast<std::size_t>(years_) + 1, NAN);
  }
  return points_[static_cast<std::size_t>(at)];
}

double DiurnalSearch::SumOf(const std::vector<double>& m) const {
  double sum = 0;
  for (std::size_t g = 0; g < data_.groups.size(); ++g) {
    if (n_[g] == 0) continue;
    if (!std::isfinite(m[g])) return INFINITY;
    const double t = m[g] - mean_[g];
    sum += n_[g] * t * t;
  }
  return std::isnan(sum) ? INFINITY : sum;  // observations so large that sums overflow
}

double DiurnalSearch::SumAt(int k) {
  Point& point = Evaluate(k);
  double& sum = point.sums[static_cast<std::size_t>(variant_ + 1)];
  if (std::isnan(sum)) sum = SumOf(point.m);
  return sum;
}

double DiurnalSearch::Value(double beta, int variant) {
  UseVariant(variant);
  // Beta 0, which every variant tries, from the percentages kept.
  if (beta == 0 && has_zero_) return SumOf(zero_);
  PercentsAt(beta, scratch_);
  return SumOf(scratch_);
}

// The bound.  Between the ends a and b of the interval (width w = b - a,
// s = (beta - a) / w), a group's percentage m lies within its straight
// line l(s) from m(a) to m(b) less or more than the line's error,
// |m''| w^2 / 8.  Of the rule's sum m = 100 / W sum w_i exp(L E_i) with L
// = log(1 - N):
//   shapes 1, 2: E_i = 1 - c t_i beta (c = 1 or 4/pi, t_i = tan(z_i)), so
//     m'' = 100 / W sum w_i (L c t_i)^2 exp(L E_i), which lies in 0 to (L c
//     t_max)^2 m: m is convex (at or below its line) and m'' is at most
//     (L c t_max)^2 times the largest m of the interval (at an end, where
//     the sun is up at every node and m moves one way; else 100);
//   shape 3: E = (sqrt(4 T beta^2 + 1) + 1) / 2 with T = tan(tan(z) z),
//     |E'| < sqrt(T), 0 < E'' <= 2 T, so |m''| <= (L^2 + 2 |L|) T_max
//     times the largest m (at the end nearer 0, or at 0).
// Each group adds its rows times its squared distance from that band,
// plus a relative 4e-12 for the rounding of the percentages and the step
// of the rule at beta 0 (shapes 1 and 2 take one rule for each sign).  The
// sum F(s) of such terms is convex in s and lies below the sum of squares
// at every beta of the interval; F is at least the larger of its tangents
// at s = 0 and s = 1, whose least value over 0 to 1 is the bound.  The
// band is of the second order in w, so that the bound nears the sum as the
// intervals shrink.
double DiurnalSearch::Bound(int ka, int kb) {
  const std::vector<double>& a = Evaluate(ka).m;
  const std::vector<double>& b = Evaluate(kb).m;
  const double beta_a = GridBetaOf(ka), beta_b = GridBetaOf(kb), w = beta_b - beta_a;
  const bool straddles = beta_a < 0 && beta_b > 0;
  double F0 = 0, F1 = 0, slope0 = 0, slope1 = 0;  // F and dF/ds at s = 0 and 1
  for (std::size_t g = 0; g < data_.groups.size(); ++g) {
    if (n_[g] == 0) continue;
    const double ma = a[g], mb = b[g], delta = mb - ma, o = mean_[g];
    if (!(std::fabs(ma) < INFINITY && std::fabs(mb) < INFINITY)) return 0;
    double largest = capped_[g] ? 100 : std::max(ma, mb);
    if (straddles && !convex_) largest = std::max(largest, zero_[g]);
    double below = 4e-12 * largest, above = below;
    if (largest > 0) {
      const double bend = bend_[g] * largest * w * w / 8;
      below += bend;
      if (!convex_) above += bend;
    }
    // Distance from the band at each end, and its slope in s.
    const auto add = [&](double m, double& F, double& slope) {
      const double over = m - below - o, under = o - m - above;
      if (over > 0) F += n_[g] * over * over, slope += 2 * n_[g] * over * delta;
      if (under > 0) F += n_[g] * under * under, slope -= 2 * n_[g] * under * delta;
    };
    add(ma, F0, slope0);
    add(mb, F1, slope1);
  }
  double bound;
  if (slope0 >= 0)
    bound = F0;  // F rises from s = 0
  else if (slope1 <= 0)
    bound = F1;  // F falls to s = 1
  else
    bound = std::max(0.0, F0 + slope0 * ((F1 - slope1 - F0) / (slope0 - slope1)));
  return std::isnan(bound) ? 0 : bound;
}

double DiurnalSearch::Bisect(double best, double fixed) {
  struct Interval {
    double bound;
    int ka, kb;
  };
  const auto later = [](const Interval& x, const Interval& y) { return x.bound > y.bound; };
  std::priority_queue<Interval, std::vector<Interval>, decltype(later)> queue(later);
  const auto threshold = [&] { return std::isnan(fixed) ? best + SumSlack(best, rows_) : fixed; };
  // The intervals between the betas evaluated; then the best first.
  std::vector<int> evaluated;
  for (int k = 0; k <= kSteps; ++k)
    if (Evaluated(k)) {
      evaluated.push_back(k);
      best = std::min(best, SumAt(k));
    }
  for (std::size_t i = 1; i < evaluated.size(); ++i) {
    const int ka = evaluated[i - 1], kb = evaluated[i];
    if (kb - ka < 2) continue;
    const double bound = Bound(ka, kb);
    if (bound <= threshold()) queue.push({bound, ka, kb});
  }
  while (!queue.empty()) {
    const Interval interval = queue.top();
    queue.pop();
    if (!(interval.bound <= threshold())) continue;
    const int middle = interval.ka + (interval.kb - interval.ka) / 2;
    best = std::min(best, SumAt(middle));
    for (const Interval half : {Interval{0, interval.ka, middle}, Interval{0, middle, interval.kb}}) {
      if (half.kb - half.ka < 2) continue;
      const double bound = Bound(half.ka, half.kb);
      if (bound <= threshold()) queue.push({bound, half.ka, half.kb});
    }
  }
  return best;
}

Candidate DiurnalSearch::RefineOnGrid(int k) {
  constexpr int kPoints = Interpolant::kMost;  // a polynomial of degree 6
  const Candidate grid = {GridBetaOf(k), SumAt(k)};
  const int first = std::min(std::max(k - kPoints / 2, 0), kSteps - (kPoints - 1));
  double x[kPoints], y[kPoints];
  for (int i = 0; i < kPoints; ++i) {
    x[i] = GridBetaOf(first + i);
    y[i] = SumAt(first + i);
    if (!(y[i] < INFINITY)) return grid;
  }
  const Interpolant sum(x, y, kPoints);
  return BrentMinimum(GridBetaOf(std::max(k - 1, 0)), GridBetaOf(std::min(k + 1, kSteps)), grid,
                      1e-14 * (hi_ - lo_), sum);
}

std::vector<Candidate> DiurnalSearch::Minimise(int variant) {
  UseVariant(variant);
  const double best = Bisect(INFINITY, NAN);
  if (!(best < INFINITY)) return {{lo_, INFINITY}};
  std::vector<Candidate> found;
  // Beta 0 gives the shape factor 1 at every hour for every shape, and
  // shape 3 its smallest (it grows with |beta|): where the minimum lies
  // there, beta 0 is found first and wins the tie with the betas around it.
  if (has_zero_) found.push_back({0, Value(0, variant)});
  // The local minima of the grid betas evaluated, smallest first.
  std::vector<int> evaluated;
  for (int k = 0; k <= kSteps; ++k)
    if (Evaluated(k)) evaluated.push_back(k);
  struct Minimum {
    int at;  // index into evaluated
    double value;
  };
  std::vector<Minimum> minima;
  const std::size_t last = evaluated.size() - 1;
  for (std::size_t i = 0; i <= last; ++i) {
    const double v = SumAt(evaluated[i]);
    if (!(v < INFINITY)) continue;
    if ((i == 0 || v < SumAt(evaluated[i - 1])) && (i == last || v <= SumAt(evaluated[i + 1])))
      minima.push_back({static_cast<int>(i), v});
  }
  std::stable_sort(minima.begin(), minima.end(),
                   [](const Minimum& x, const Minimum& y) { return x.value < y.value; });
  constexpr int kMaxRefinements = 16;
  int refined = 0;
  double least = best;
  for (const Minimum& minimum : minima) {
    const std::size_t i = static_cast<std::size_t>(minimum.at);
    const int k = evaluated[i];
    const Candidate grid = {GridBetaOf(k), minimum.value};
    found.push_back(grid);
    if (refined == kMaxRefinements) continue;
    // Between its evaluated neighbours no sum below the least may lie, where
    // it is above it and both intervals' bounds are too.
    const double threshold = least + SumSlack(least, rows_);
    if (minimum.value > threshold && (i == 0 || Bound(evaluated[i - 1], k) > threshold) &&
        (i == last || Bound(k, evaluated[i + 1]) > threshold))
      continue;
    Candidate c{};
    if (variant_ == kAllYears)
      c = BrentMinimum(GridBetaOf(std::max(k - 1, 0)), GridBetaOf(std::min(k + 1, kSteps)), grid,
                       1e-14 * (hi_ - lo_), [&](double beta) { return Value(beta, variant_); });
    else
      c = RefineOnGrid(k);
    ++refined;
    found.push_back(c);
    least = std::min(least, c.value);
  }
  return Nearest(found);
}

std::vector<Candidate> DiurnalSearch::Nearest(std::vector<Candidate> found) const {
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& x, const Candidate& y) { return x.value < y.value; });
  std::vector<Candidate> result;
  for (const Candidate& c : found) {
    if (c.value > found.front().value + SumSlack(found.front().value, rows_)) break;
    bool seen = false;
    for (const Candidate& r : result) seen = seen || r.beta == c.beta;
    if (!seen) result.push_back(c);
    if (static_cast<int>(result.size()) == kMaxCandidates) break;
  }
  return result;
}

void DiurnalSearch::Curve(std::vector<double>& betas, std::vector<double>& values) {
  UseVariant(kAllYears);
  betas.clear();
  values.clear();
  for (int k = 0; k <= kSteps; ++k)
    if (Evaluated(k)) {
      betas.push_back(GridBetaOf(k));
      values.push_back(SumAt(k));
    }
}

int DiurnalSearch::GridCountWithin(double sum) {
  UseVariant(kAllYears);
  Bisect(INFINITY, sum);
  int count = 0;
  // A grid beta not evaluated lies in an interval whose bound exceeds the sum.
  for (int k = 0; k <= kSteps; ++k)
    if (Evaluated(k) && SumAt(k) <= sum) ++count;
  return count;
}

void DiurnalSearch::UseVariant(int variant) { UseYearVariant(data_, variant, variant_, n_, mean_); }

}  // namespace calibration
