/*
 * Evaluates the approximate sum of squares over a beta range in three layers that share one
 * layout. The constructor fills scan_ at every 20th grid beta and bound_ with a lower bound for
 * each coarse interval, while FineOf fills an interval's 19 inner grid betas only when first asked
 * and caches them in fine_. Each Sums keeps all-years totals plus per-year parts, so a fit that
 * leaves a year out is read by subtraction instead of a new scan. Minimise chains BestScanned,
 * EvaluateOpenIntervals, GridMinima, RefineMinima and Nearest. Its first call, UseVariant, sets
 * variant_, n_ and mean_, which Value, Bound and Refine then read.
 */
#include "calibration/search.hpp"

#include <algorithm>
#include <cmath>

#include "calibration/model_values.hpp"

namespace calibration {
namespace {

double Slack(double value, double rows) { return SumSlack(value, rows); }
double Distance(double mean, double lo, double hi) { return DistanceOutside(mean, lo, hi); }

}  // namespace

// Index `steps` returns hi itself, so the last grid beta is exactly hi. Otherwise the product is
// formed first: with lo -1, hi 1 and k 5000 this gives -1 + 10000 / 10000 = 0 exactly.
double GridBeta(double lo, double hi, int k, int steps) {
  if (k == steps) return hi;
  return lo + ((hi - lo) * k) / steps;
}

// ---------------------------------------------------------------- sums

void BetaSearch::Sums::Reset(int count, int years) {
  // Year parts are stored at year × count + i, the layout Of reads back.
  points = count;
  sum.assign(static_cast<std::size_t>(count), 0);
  infinite.assign(static_cast<std::size_t>(count), 0);
  year_sum.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(years), 0);
  year_infinite.assign(year_sum.size(), 0);
}

double BetaSearch::Sums::Of(int i, int variant) const {
  const std::size_t at = static_cast<std::size_t>(i);
  double s = sum[at];
  int count = infinite[at];
  // Leaving year `variant` out subtracts that year's part from the total and its infinite terms
  // from the count, so the sum stays infinite while an infinite term of a group with rows left
  // remains.
  if (variant != kAllYears) {
    const std::size_t y = static_cast<std::size_t>(variant) * static_cast<std::size_t>(points) + at;
    s -= year_sum[y];
    count -= year_infinite[y];
  }
  return count > 0 ? INFINITY : s;
}

void BetaSearch::AddGroup(int g, const double* lo, const double* hi, Sums& sums) const {
  const Group& group = data_.groups[static_cast<std::size_t>(g)];
  const int count = sums.points;
  for (int i = 0; i < count; ++i) {
    // Infinite where the whole range is: cover 1 under a negative shape factor.
    if (!(lo[i] < INFINITY)) {
      ++sums.infinite[static_cast<std::size_t>(i)];
      continue;
    }
    const double t = Distance(group.mean, lo[i], hi[i]);
    sums.sum[static_cast<std::size_t>(i)] += group.n * t * t;
  }
  for (int c = cell_begin_[static_cast<std::size_t>(g)];
       c < cell_begin_[static_cast<std::size_t>(g) + 1]; ++c) {
    const YearCell& cell = data_.cells[static_cast<std::size_t>(c)];
    const std::size_t base = static_cast<std::size_t>(cell.year) * static_cast<std::size_t>(count);
    for (int i = 0; i < count; ++i) {
      const std::size_t at = base + static_cast<std::size_t>(i);
      if (!(lo[i] < INFINITY)) {
        // Without this year the group has no rows left: its term goes.
        if (cell.n_rest == 0) ++sums.year_infinite[at];
        continue;
      }
      const double t = Distance(group.mean, lo[i], hi[i]);
      // The year part is the term with all rows minus the term of the rows that remain, so Of's
      // subtraction leaves n_rest × dist(mean_rest)^2. Example: 10 rows at distance 2 give 40;
      // with 6 rows left at distance 1, the part is 34 and the variant keeps 6.
      double taken = group.n * t * t;
      if (cell.n_rest > 0) {
        const double r = Distance(cell.mean_rest, lo[i], hi[i]);
        taken -= cell.n_rest * r * r;
      }
      sums.year_sum[at] += taken;
    }
  }
}

// ---------------------------------------------------------------- scan

BetaSearch::BetaSearch(const PeriodData& data, int shape, double lo, double hi)
    : data_(data), shape_(shape), lo_(lo), hi_(hi), years_(static_cast<int>(data.years.size())) {
  const std::size_t groups = data.groups.size(), days = data.days.size();
  cell_begin_.assign(groups + 1, 0);
  // Counts each group's cells at g + 1, then takes running sums: counts 2, 0, 3 give offsets 0, 2,
  // 2, 5. AddGroup walks each group's range, so data.cells must list every group's cells together
  // and in group order.
  for (const YearCell& cell : data.cells) ++cell_begin_[static_cast<std::size_t>(cell.group) + 1];
  for (std::size_t g = 0; g < groups; ++g) cell_begin_[g + 1] += cell_begin_[g];
  // rows_, the total of all groups' rows, scales the absolute part of SumSlack wherever a sum is
  // compared against the best.
  for (const Group& group : data.groups) rows_ += group.n;
  const int points = kCoarse + 1;
  // Scanned beta j is grid index 20 j, so 501 scanned betas bound the 500 intervals.
  for (int j = 0; j < points; ++j) betas_.push_back(GridBeta(lo, hi, j * kStride));
  E0_.resize(days);
  // E0_ is kept for the interval that straddles 0, both here and in Bound.
  for (std::size_t d = 0; d < days; ++d) E0_[d] = FactorAt(d, 0);
  // Shape factors day by day (the core keeps the terms of the last day).
  std::vector<double> E(days * static_cast<std::size_t>(points));
  for (std::size_t d = 0; d < days; ++d)
    for (int j = 0; j < points; ++j)
      E[d * points + static_cast<std::size_t>(j)] =
          FactorAt(d, betas_[static_cast<std::size_t>(j)]);
  scan_.Reset(points, years_);
  bound_.Reset(kCoarse, years_);
  std::vector<double> m(static_cast<std::size_t>(points)), lo_m(kCoarse), hi_m(kCoarse);
  for (std::size_t g = 0; g < groups; ++g) {
    const Group& group = data.groups[g];
    const double* day_E = &E[static_cast<std::size_t>(group.day) * points];
    for (int j = 0; j < points; ++j) {
      const double percent = ApproxPercent(group.log_clear, day_E[j]);
      // A not-a-number percentage becomes infinite so that AddGroup counts it among the infinite
      // terms.
      m[static_cast<std::size_t>(j)] = std::isnan(percent) ? INFINITY : percent;
    }
    AddGroup(static_cast<int>(g), m.data(), m.data(), scan_);
    const double m0 = ApproxPercent(group.log_clear, E0_[static_cast<std::size_t>(group.day)]);
    // The percentage moves monotonically between an interval's ends, so the smaller and larger end
    // values enclose every inner grid value.
    for (int j = 0; j < kCoarse; ++j) {
      const std::size_t at = static_cast<std::size_t>(j);
      lo_m[at] = std::min(m[at], m[at + 1]);
      hi_m[at] = std::max(m[at], m[at + 1]);
      if (betas_[at] < 0 && betas_[at + 1] > 0) {  // shape 3: the smallest E is at beta 0
        lo_m[at] = std::min(lo_m[at], m0);
        hi_m[at] = std::max(hi_m[at], m0);
      }
    }
    AddGroup(static_cast<int>(g), lo_m.data(), hi_m.data(), bound_);
  }
  fine_.resize(kCoarse);
  n_.resize(groups);
  mean_.resize(groups);
  // Starts with the all-years rows and means, matching variant_.
  for (std::size_t g = 0; g < groups; ++g) n_[g] = data.groups[g].n, mean_[g] = data.groups[g].mean;
  variant_ = kAllYears;
}

double BetaSearch::FactorAt(std::size_t day, double parameter) const {
  // For the power law the factor is the same for every day.
  if (shape_ == kPowerLaw) return std::exp(parameter);
  return ShapeFactor(data_.days[day], shape_, parameter);
}

double BetaSearch::scan_value(int j) const { return scan_.Of(j, kAllYears); }

// Only all-years values are used. Intervals whose fine sums are not computed yet contribute only
// their left scanned beta, so the output stays ascending in beta.
void BetaSearch::Curve(std::vector<double>& betas, std::vector<double>& values) const {
  betas.clear();
  values.clear();
  for (int j = 0; j <= kCoarse; ++j) {
    betas.push_back(betas_[static_cast<std::size_t>(j)]);
    values.push_back(scan_.Of(j, kAllYears));
    if (j == kCoarse || !fine_[static_cast<std::size_t>(j)].done) continue;
    const Sums& fine = fine_[static_cast<std::size_t>(j)].sums;
    for (int i = 0; i < kStride - 1; ++i) {
      betas.push_back(GridBeta(lo_, hi_, j * kStride + 1 + i));
      values.push_back(fine.Of(i, kAllYears));
    }
  }
}

// Counts at most 501 scanned betas plus 19 per interval, 501 + 500 × 19 = 10,001. As a side
// effect, it computes and caches the fine sums of every interval whose bound is within `sum`.
int BetaSearch::GridCountWithin(double sum) {
  int count = 0;
  for (int j = 0; j <= kCoarse; ++j)
    if (scan_.Of(j, kAllYears) <= sum) ++count;
  // An interval whose bound exceeds the sum holds no grid beta within it.
  for (int j = 0; j < kCoarse; ++j) {
    if (!(bound_.Of(j, kAllYears) <= sum)) continue;
    const Fine& fine = FineOf(j);
    for (int i = 0; i < kStride - 1; ++i)
      if (fine.sums.Of(i, kAllYears) <= sum) ++count;
  }
  return count;
}

// Factors are computed once per day and grid beta, then shared by all groups of that day; m holds
// `count` entries per group, at g × count + i.
void BetaSearch::PercentsAt(int k0, int count, std::vector<double>& m) const {
  const std::size_t days = data_.days.size(), n = static_cast<std::size_t>(count);
  std::vector<double> E(days * n);
  for (std::size_t d = 0; d < days; ++d)
    for (std::size_t i = 0; i < n; ++i)
      E[d * n + i] = FactorAt(d, GridBeta(lo_, hi_, k0 + static_cast<int>(i)));
  m.resize(data_.groups.size() * n);
  for (std::size_t g = 0; g < data_.groups.size(); ++g) {
    const Group& group = data_.groups[g];
    for (std::size_t i = 0; i < n; ++i) {
      const double percent =
          ApproxPercent(group.log_clear, E[static_cast<std::size_t>(group.day) * n + i]);
      m[g * n + i] = std::isnan(percent) ? INFINITY : percent;
    }
  }
}

// The cached sums carry per-year parts, so every variant reuses them once computed.
const BetaSearch::Fine& BetaSearch::FineOf(int j) {
  Fine& fine = fine_[static_cast<std::size_t>(j)];
  if (fine.done) return fine;
  const int count = kStride - 1;
  std::vector<double> m;
  PercentsAt(j * kStride + 1, count, m);
  fine.sums.Reset(count, years_);
  for (std::size_t g = 0; g < data_.groups.size(); ++g) {
    const double* at = &m[g * static_cast<std::size_t>(count)];
    AddGroup(static_cast<int>(g), at, at, fine.sums);
  }
  fine.done = true;
  return fine;
}

// ---------------------------------------------------------------- one variant

void BetaSearch::UseVariant(int variant) { UseYearVariant(data_, variant, variant_, n_, mean_); }

double BetaSearch::Value(double beta, int variant) {
  // E_ is reused scratch. Groups with no rows in the variant are skipped, and an infinite or
  // not-a-number percentage of any group with rows makes the whole sum infinite.
  UseVariant(variant);
  const std::size_t days = data_.days.size();
  E_.resize(days);
  for (std::size_t d = 0; d < days; ++d) E_[d] = FactorAt(d, beta);
  double sum = 0;
  for (std::size_t g = 0; g < data_.groups.size(); ++g) {
    if (n_[g] == 0) continue;
    const Group& group = data_.groups[g];
    const double m = ApproxPercent(group.log_clear, E_[static_cast<std::size_t>(group.day)]);
    if (!std::isfinite(m)) return INFINITY;
    const double t = m - mean_[g];
    sum += n_[g] * t * t;
  }
  return std::isnan(sum) ? INFINITY : sum;  // observations so large that sums overflow
}

// Does not call UseVariant: n_ and mean_ are used as last set, so the caller must select the
// variant first, as Minimise does. It is built the same way as bound_ but for any a < b.
double BetaSearch::Bound(double a, double b) {
  const std::size_t days = data_.days.size();
  std::vector<double> Ea(days), Eb(days);
  for (std::size_t d = 0; d < days; ++d) {
    Ea[d] = FactorAt(d, a);
    Eb[d] = FactorAt(d, b);
  }
  const bool straddles = a < 0 && b > 0;
  double sum = 0;
  for (std::size_t g = 0; g < data_.groups.size(); ++g) {
    if (n_[g] == 0) continue;
    const Group& group = data_.groups[g];
    const std::size_t d = static_cast<std::size_t>(group.day);
    const double ma = ApproxPercent(group.log_clear, Ea[d]);
    const double mb = ApproxPercent(group.log_clear, Eb[d]);
    double lo = std::min(ma, mb), hi = std::max(ma, mb);
    if (straddles) {
      const double m0 = ApproxPercent(group.log_clear, E0_[d]);
      lo = std::min(lo, m0);
      hi = std::max(hi, m0);
    }
    if (!(lo < INFINITY)) return INFINITY;
    const double t = Distance(mean_[g], lo, hi);
    sum += n_[g] * t * t;
  }
  return std::isnan(sum) ? INFINITY : sum;
}

// Brent's minimisation between the grid neighbours (BrentMinimum).
Candidate BetaSearch::Refine(double a, double b, Candidate start) {
  // Uses the absolute tolerance 1e-14 of the range width, and Value at variant_, the variant
  // Minimise selected.
  return BrentMinimum(a, b, start, 1e-14 * (hi_ - lo_),
                      [&](double beta) { return Value(beta, variant_); });
}

Candidate BetaSearch::BestScanned(int variant) const {
  // (A sum may be not-a-number where observations near 1e300 overflow its
  // terms: no comparison takes it.)
  Candidate best = {lo_, INFINITY};
  // The strict comparison keeps the lowest beta on ties; when every sum is infinite, {lo_,
  // infinity} is returned.
  for (int j = 0; j <= kCoarse; ++j)
    if (scan_.Of(j, variant) < best.value)
      best = {betas_[static_cast<std::size_t>(j)], scan_.Of(j, variant)};
  return best;
}

double BetaSearch::EvaluateOpenIntervals(int variant, double best, std::vector<bool>& open) {
  // The lowest bound first, so that the grid betas of the likeliest
  // intervals lower `best` before the others are looked at.
  std::vector<int> order;
  for (int j = 0; j < kCoarse; ++j)
    if (bound_.Of(j, variant) <= best + Slack(best, rows_)) order.push_back(j);
  std::sort(order.begin(), order.end(),
            [&](int i, int j) { return bound_.Of(i, variant) < bound_.Of(j, variant); });
  // order ascends in bound while best only falls, so the first interval above the threshold means
  // every later one is above it too.
  for (int j : order) {
    if (bound_.Of(j, variant) > best + Slack(best, rows_)) break;
    const Fine& fine = FineOf(j);
    for (int i = 0; i < kStride - 1; ++i) best = std::min(best, fine.sums.Of(i, variant));
  }
  // Intervals skipped by the break had bounds above a larger best, so none of them opens; every
  // open interval therefore has its fine sums computed.
  open.assign(kCoarse, false);
  for (int j : order)
    open[static_cast<std::size_t>(j)] = bound_.Of(j, variant) <= best + Slack(best, rows_);
  return best;
}

std::vector<BetaSearch::GridMinimum> BetaSearch::GridMinima(int variant,
                                                            const std::vector<bool>& open) {
  std::vector<GridMinimum> minima;
  for (int j = 0; j < kCoarse;) {
    if (!open[static_cast<std::size_t>(j)]) {
      ++j;
      continue;
    }
    // A run of open intervals: its grid betas, ends included.
    std::vector<GridMinimum> run;
    // A run of open intervals j0 to j1 covers grid indexes 20 j0 to 20 (j1 + 1), and shared
    // scanned ends appear once.
    for (; j < kCoarse && open[static_cast<std::size_t>(j)]; ++j) {
      run.push_back({j * kStride, scan_.Of(j, variant)});
      const Fine& fine = FineOf(j);
      for (int i = 0; i < kStride - 1; ++i)
        run.push_back({j * kStride + 1 + i, fine.sums.Of(i, variant)});
    }
    run.push_back({j * kStride, scan_.Of(j, variant)});
    const std::size_t last = run.size() - 1;
    for (std::size_t i = 0; i <= last; ++i) {
      const double v = run[i].value;
      if (!(v < INFINITY)) continue;
      // A point must lie strictly below its left neighbour and not above its right one, so a
      // plateau yields its leftmost point: values 5, 3, 3, 4 give only the first 3.
      if ((i == 0 || v < run[i - 1].value) && (i == last || v <= run[i + 1].value))
        minima.push_back(run[i]);
    }
  }
  // A stable sort keeps equal sums in ascending beta.
  std::stable_sort(minima.begin(), minima.end(),
                   [](const GridMinimum& x, const GridMinimum& y) { return x.value < y.value; });
  return minima;
}

void BetaSearch::RefineMinima(const std::vector<GridMinimum>& minima, double best,
                              std::vector<Candidate>& found) {
  constexpr int kMaxRefinements = 16;
  int refined = 0;
  for (const GridMinimum& minimum : minima) {
    const Candidate grid = {GridBeta(lo_, hi_, minimum.k), minimum.value};
    found.push_back(grid);
    // Only the 16 smallest minima are refined; the rest still enter as grid candidates.
    if (refined == kMaxRefinements) continue;
    // Neighbours are clamped to grid indexes 0 and 10000 at the ends of the range.
    const double a = GridBeta(lo_, hi_, std::max(minimum.k - 1, 0));
    const double b = GridBeta(lo_, hi_, std::min(minimum.k + 1, kGridSteps));
    // Between the neighbours no sum below `best` may lie: nothing to find.
    if (minimum.value > best + Slack(best, rows_) && Bound(a, b) > best + Slack(best, rows_))
      continue;
    const Candidate c = Refine(a, b, grid);
    ++refined;
    found.push_back(c);
    // Each refinement lowers best, which tightens the skip test for later minima.
    best = std::min(best, c.value);
  }
}

std::vector<Candidate> BetaSearch::Nearest(std::vector<Candidate> found) const {
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& x, const Candidate& y) { return x.value < y.value; });
  std::vector<Candidate> result;
  for (const Candidate& c : found) {
    // Because found is sorted, the first candidate beyond the slack of the smallest ends the scan.
    if (c.value > found.front().value + Slack(found.front().value, rows_)) break;
    bool seen = false;
    // Betas are deduplicated by exact equality, and the first copy kept has the smallest sum. Beta
    // 0, for example, may come both from Minimise and from the grid.
    for (const Candidate& r : result) seen = seen || r.beta == c.beta;
    if (!seen) result.push_back(c);
    if (static_cast<int>(result.size()) == kMaxCandidates) break;
  }
  return result;
}

std::vector<Candidate> BetaSearch::Minimise(int variant) {
  UseVariant(variant);
  // The smallest scanned sum bounds the minimum from above.
  const Candidate scanned = BestScanned(variant);
  // When every scanned sum is infinite, no interval is opened and {lo_, infinity} is returned
  // alone.
  if (!(scanned.value < INFINITY)) return {scanned};
  std::vector<bool> open;
  const double best = EvaluateOpenIntervals(variant, scanned.value, open);
  std::vector<Candidate> found;
  // Beta 0 gives the shape factor 1 for every shape, and shape 3 its
  // smallest (it grows with |beta|): where the minimum lies there, beta 0
  // is found first and wins the tie with the betas around it.
  if (lo_ <= 0 && 0 <= hi_) found.push_back({0, Value(0, variant)});
  found.push_back(scanned);
  RefineMinima(GridMinima(variant, open), best, found);
  // The best, and those too near it for the approximate sums to decide.
  return Nearest(found);
}

}  // namespace calibration
