// The model through the day (model/diurnal.hpp) for the fits of one period:
// the day of each of its days for one shape, the betas every day accepts,
// and a row's percentage (the exact one: SunshineOf's X_per, the double the
// series writes for the model through the day).
//
// A day of the model through the day holds its integration rule (about 15
// kB, about 40 microseconds to form): it is formed once per distinct solar
// day of the period (latitude and date; sites of one latitude share it),
// and a percentage is then one SunshineOf, about 1 microsecond.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "calibration/period.hpp"
#include "model/diurnal.hpp"

namespace calibration {

// Where a beta of the model through the day stops having values on some
// day of a period: the shape factor reaches 0 at noon (the largest beta)
// or at the day's lowest sun (the least, only where the sun stays up all
// day and goes below the horizon); or neither (shape 3, whose E is at
// least 1).
struct DiurnalLimits {
  double lowest = -INFINITY, highest = INFINITY;  // the betas every day accepts
  int lowest_day = -1, highest_day = -1;          // the day (PeriodData::days) that sets each
};

class DiurnalDays {
 public:
  // Forms the day of every day of `data` (PeriodData::days) for `shape`
  // (1, 2 or 3): one per distinct solar day, the days sharing it pointing to
  // it.  Prints nothing.
  DiurnalDays(const PeriodData& data, int shape);
  DiurnalDays(const DiurnalDays&) = delete;
  DiurnalDays& operator=(const DiurnalDays&) = delete;

  // The day of day index `day` of the period's data.
  const model::diurnal::Day& Of(std::size_t day) const { return formed_[index_[day]]; }
  // The intersection of AdmissibleBetas over the days with rows.
  const DiurnalLimits& limits() const { return limits_; }
  // SunshineOf(Of(day), beta, N).X_per: percent of the day length; NaN
  // where it refuses (beta outside the day's admissible betas).
  double Percent(std::size_t day, double beta, double N) const {
    return model::diurnal::SunshineOf(Of(day), beta, N).X_per;
  }
  // Whether every node of both rules of the day has the sun at or above
  // the horizon (tan(z) >= 0): then, for shapes 1 and 2, E at every node
  // moves one way with beta and the percentage with it.
  bool SunUp(std::size_t day) const { return sun_up_[index_[day]]; }
  // The largest |term| of the day's rules: |tan(z)| for shapes 1 and 2,
  // tan(tan(z) z) for shape 3, over every node.
  double TermMax(std::size_t day) const { return term_max_[index_[day]]; }

 private:
  std::vector<model::diurnal::Day> formed_;
  std::vector<std::size_t> index_;  // per day of the data, into formed_
  std::vector<bool> sun_up_;        // per formed day
  std::vector<double> term_max_;    // per formed day
  DiurnalLimits limits_;
};

}  // namespace calibration
