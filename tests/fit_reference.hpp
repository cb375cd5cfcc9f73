// quorvane-fit's baselines and figures computed here, independently of the
// calibration library, from the rows themselves: the figures summed in row
// order, the least-squares line in closed form (long double), the power law
// by a search of its own (a grid of log k, then bisection of the slope,
// per row in long double), and each year predicted from the others.  The
// model through the day likewise (Diurnal): each row's percentage from
// model::diurnal's cell of its own day, the admissible betas by bisection
// on the cell's refusal, the minimiser by a scan and golden sections.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "model/diurnal.hpp"
#include "model/per_row.hpp"

namespace reference {

struct Row {
  int year;
  double N;         // cover, fraction
  double observed;  // percent of the day length
};

struct Figures {
  std::size_t n = 0;
  double mse = 0, rmse = 0, mbe = 0, mae = 0;
  bool has_r2 = false;
  double r2 = 0;
};

// The figures of m(i) against the rows' observations, summed in row order.
inline Figures FiguresOf(const std::vector<Row>& rows,
                         const std::function<double(std::size_t)>& m) {
  Figures f;
  f.n = rows.size();
  const double n = static_cast<double>(f.n);
  double sse = 0, sum = 0, sum_abs = 0, sum_o = 0, sst = 0;
  bool varies = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double d = m(i) - rows[i].observed;
    sse += d * d, sum += d, sum_abs += std::fabs(d), sum_o += rows[i].observed;
    varies = varies || rows[i].observed != rows[0].observed;
  }
  for (const Row& r : rows) sst += (r.observed - sum_o / n) * (r.observed - sum_o / n);
  f.mse = sse / n, f.rmse = std::sqrt(f.mse), f.mbe = sum / n, f.mae = sum_abs / n;
  f.has_r2 = varies && sst > 0;
  f.r2 = f.has_r2 ? 1 - sse / sst : 0;
  return f;
}

// sqrt(sum of squares / n) of the rows, each predicted by predict(i, year)
// with `year` the row's own, left out of the fit that predicts it.
inline double Loyo(const std::vector<Row>& rows,
                   const std::function<double(std::size_t, int)>& predict) {
  double sse = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double d = predict(i, rows[i].year) - rows[i].observed;
    sse += d * d;
  }
  return std::sqrt(sse / static_cast<double>(rows.size()));
}

// Least squares a + b N in closed form on the rows not of `skip_year`;
// with one cover, b = 0 and a the mean.
inline void Line(const std::vector<Row>& rows, int skip_year, double& a, double& b) {
  long double n = 0, x = 0, y = 0, xx = 0, xy = 0;
  std::vector<double> covers;
  for (const Row& r : rows) {
    if (r.year == skip_year) continue;
    n += 1, x += r.N, y += r.observed, xx += static_cast<long double>(r.N) * r.N;
    xy += static_cast<long double>(r.N) * r.observed;
    if (std::find(covers.begin(), covers.end(), r.N) == covers.end()) covers.push_back(r.N);
  }
  if (covers.size() < 2) {
    a = static_cast<double>(y / n), b = 0;
    return;
  }
  b = static_cast<double>((n * xy - x * y) / (n * xx - x * x));
  a = static_cast<double>((y - static_cast<long double>(b) * x) / n);
}

// The power law's sum of squares, and half its slope in k.
inline long double PowerSum(const std::vector<Row>& rows, long double k, int skip_year) {
  long double sum = 0;
  for (const Row& r : rows) {
    if (r.year == skip_year) continue;
    const long double d = 100 * std::pow(1 - static_cast<long double>(r.N), k) - r.observed;
    sum += d * d;
  }
  return sum;
}
inline long double PowerSlope(const std::vector<Row>& rows, long double k, int skip_year) {
  long double slope = 0;
  for (const Row& r : rows) {
    if (r.year == skip_year || r.N <= 0 || r.N >= 1) continue;
    const long double x = 1 - static_cast<long double>(r.N), m = 100 * std::pow(x, k);
    slope += (m - r.observed) * m * std::log(x);
  }
  return slope;
}

// The k of the least sum without `skip_year`: a grid of 2,001 values of
// log k from 1e-4 to 1e4, then bisection of the slope between the best
// one's neighbours.
inline double Power(const std::vector<Row>& rows, int skip_year) {
  const long double lo = std::log(1e-4L), hi = std::log(1e4L);
  const int steps = 2000;
  int best = 0;
  long double best_sum = INFINITY;
  for (int j = 0; j <= steps; ++j) {
    const long double sum = PowerSum(rows, std::exp(lo + (hi - lo) * j / steps), skip_year);
    if (sum < best_sum) best_sum = sum, best = j;
  }
  long double a = std::exp(lo + (hi - lo) * std::max(best - 1, 0) / steps);
  long double b = std::exp(lo + (hi - lo) * std::min(best + 1, steps) / steps);
  if (!(PowerSlope(rows, a, skip_year) < 0 && PowerSlope(rows, b, skip_year) > 0))
    return static_cast<double>(std::exp(lo + (hi - lo) * best / steps));
  for (int i = 0; i < 200; ++i) {
    const long double middle = (a + b) / 2;
    (PowerSlope(rows, middle, skip_year) < 0 ? a : b) = middle;
  }
  return static_cast<double>((a + b) / 2);
}

// The years of the rows.
inline std::vector<int> Years(const std::vector<Row>& rows) {
  std::vector<int> years;
  for (const Row& r : rows)
    if (std::find(years.begin(), years.end(), r.year) == years.end()) years.push_back(r.year);
  return years;
}

// The three baselines' figures and leave-one-year-out RMSEs, and their
// parameters.
struct Baselines {
  Figures one_minus_n, power, linear;
  double k = 0, a = 0, b = 0;
  double power_loyo = 0, linear_loyo = 0;
};
inline Baselines BaselinesOf(const std::vector<Row>& rows) {
  Baselines r;
  r.one_minus_n = FiguresOf(rows, [&](std::size_t i) { return 100 * (1 - rows[i].N); });
  r.k = Power(rows, -1);
  Line(rows, -1, r.a, r.b);
  std::map<int, double> k, a, b;
  for (int year : Years(rows)) {
    k[year] = Power(rows, year);
    Line(rows, year, a[year], b[year]);
  }
  r.power_loyo =
      Loyo(rows, [&](std::size_t i, int y) { return 100 * std::pow(1 - rows[i].N, k[y]); });
  r.linear_loyo = Loyo(rows, [&](std::size_t i, int y) { return a[y] + b[y] * rows[i].N; });
  return r;
}

// ---------------------------------------------------------------- the model through the day

struct DiurnalRow {
  int year, month, day;  // in date order
  double N;              // cover, fraction
  double observed;       // percent of the day length
};

class Diurnal {
 public:
  Diurnal(const model::Site& site, int shape, std::vector<DiurnalRow> rows)
      : site_(site), shape_(shape), rows_(std::move(rows)) {}

  const std::vector<DiurnalRow>& rows() const { return rows_; }
  const model::diurnal::Day& DayOf(const DiurnalRow& r) {
    std::unique_ptr<model::diurnal::Day>& day = days_[r.month * 100 + r.day];
    if (!day) {
      day = std::make_unique<model::diurnal::Day>();
      model::diurnal::DayOf(model::SolarDayOf(site_, r.day, r.month), shape_, *day);
    }
    return *day;
  }
  // Each row's percentage at beta (NaN where the cell refuses it).
  std::vector<double> Percents(double beta) {
    std::vector<double> m;
    for (const DiurnalRow& r : rows_)
      m.push_back(model::diurnal::SunshineOf(DayOf(r), beta, r.N).X_per);
    return m;
  }
  // The sum of squares in row order, without the rows of `skip_year`.
  double Sum(double beta, int skip_year = -1) {
    const std::vector<double> m = Percents(beta);
    double sse = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
      if (rows_[i].year == skip_year) continue;
      const double d = m[i] - rows_[i].observed;
      sse += d * d;
    }
    return sse;
  }
  // The largest (sign +1) or least (-1) beta every row's day accepts, by
  // bisection between an accepted and a refused one (infinite where 1e6 is
  // accepted).
  double Limit(double sign) {
    const auto accepted = [&](double beta) {
      for (const DiurnalRow& r : rows_)
        if (model::diurnal::SunshineOf(DayOf(r), beta, r.N).refusal !=
            model::diurnal::Refusal::kNone)
          return false;
      return true;
    };
    if (accepted(sign * 1e6)) return sign * INFINITY;
    double in = 0, out = 1e6;
    for (;;) {
      const double middle = in + (out - in) / 2;
      if (middle == in || middle == out) break;
      (accepted(sign * middle) ? in : out) = middle;
    }
    return sign * in;
  }
  // The minimiser of the sum over [lo, hi]: the best of 2,001 betas, then
  // golden sections between its neighbours.
  double Minimiser(double lo, double hi, int skip_year = -1) {
    const int steps = 2000;
    const auto at = [&](int k) { return k == steps ? hi : lo + (hi - lo) * k / steps; };
    int best = 0;
    double best_sum = INFINITY;
    for (int k = 0; k <= steps; ++k) {
      const double sum = Sum(at(k), skip_year);
      if (sum < best_sum) best_sum = sum, best = k;
    }
    double a = at(std::max(best - 1, 0)), b = at(std::min(best + 1, steps));
    const double r = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < 80; ++i) {
      const double c = b - r * (b - a), d = a + r * (b - a);
      if (Sum(c, skip_year) < Sum(d, skip_year))
        b = d;
      else
        a = c;
    }
    const double x = (a + b) / 2;
    return Sum(x, skip_year) < best_sum ? x : at(best);
  }
  // Leave one year out: each year's rows at the minimiser over [lo, hi] of
  // the other years' sum; sqrt(sum of squares / n).
  double Loyo(double lo, double hi) {
    double sse = 0;
    std::vector<int> years;
    for (const DiurnalRow& r : rows_)
      if (std::find(years.begin(), years.end(), r.year) == years.end()) years.push_back(r.year);
    for (int year : years) {
      const std::vector<double> m = Percents(Minimiser(lo, hi, year));
      for (std::size_t i = 0; i < m.size(); ++i)
        if (rows_[i].year == year) sse += (m[i] - rows_[i].observed) * (m[i] - rows_[i].observed);
    }
    return std::sqrt(sse / static_cast<double>(rows_.size()));
  }
  // The median over the rows of E at noon at beta.
  double MedianNoonFactor(double beta) {
    std::vector<double> E;
    for (const DiurnalRow& r : rows_) E.push_back(model::diurnal::NoonFactor(DayOf(r), beta));
    std::sort(E.begin(), E.end());
    const std::size_t n = E.size();
    return n % 2 ? E[n / 2] : (E[n / 2 - 1] + E[n / 2]) / 2;
  }

 private:
  model::Site site_;
  int shape_;
  std::vector<DiurnalRow> rows_;
  std::map<int, std::unique_ptr<model::diurnal::Day>> days_;
};

}  // namespace reference
