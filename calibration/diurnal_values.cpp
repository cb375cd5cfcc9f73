/*
 * Builds the per-period table of model days for one shape. Days are grouped by the exact bits of
 * six solar fields, and one model::diurnal::Day is formed for each group. For each formed day it
 * also keeps whether every rule node has a non-negative term, and the largest |term|. Finally it
 * intersects every day's admissible betas, noting which day sets each bound. The constructor does
 * all the work; the header's accessors read the per-formed-day vectors through index_.
 */
#include "calibration/diurnal_values.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

namespace calibration {
namespace {

// The fields of a solar day that model::diurnal::DayOf reads, as bits: days
// with equal keys have equal days.
struct SolarKey {
  std::uint64_t bits[6];
  bool operator<(const SolarKey& other) const {
    // A bytewise comparison, not a numeric one: 0.0 and -0.0 make different keys, and it only has
    // to be a strict, consistent order for std::map.
    return std::memcmp(bits, other.bits, sizeof bits) < 0;
  }
};

SolarKey KeyOf(const model::SolarDay& solar) {
  const double fields[6] = {solar.A, solar.B, solar.T1, solar.T2, solar.DAY, solar.DAY1};
  SolarKey key;
  std::memcpy(key.bits, fields, sizeof key.bits);
  return key;
}

// Written as !(term >= 0) so that a NaN term also counts as the sun not being up.
bool RuleSunUp(const model::diurnal::Rule& rule) {
  for (int i = 0; i < rule.nodes; ++i)
    if (!(rule.term[i] >= 0)) return false;
  return true;
}

double RuleTermMax(const model::diurnal::Rule& rule) {
  double most = 0;
  for (int i = 0; i < rule.nodes; ++i) most = std::max(most, std::fabs(rule.term[i]));
  return most;
}

}  // namespace

DiurnalDays::DiurnalDays(const PeriodData& data, int shape) {
  std::map<SolarKey, std::size_t> met;
  index_.resize(data.days.size());
  for (std::size_t d = 0; d < data.days.size(); ++d) {
    // The new index is the map's size before insertion, and emplace keeps an existing entry. So
    // days with keys A, B, A get indices 0, 1, 0.
    const auto found = met.emplace(KeyOf(data.days[d].solar), met.size());
    index_[d] = found.first->second;
  }
  formed_.resize(met.size());
  sun_up_.resize(met.size());
  term_max_.resize(met.size());
  std::vector<bool> done(met.size(), false);
  for (std::size_t d = 0; d < data.days.size(); ++d) {
    const std::size_t at = index_[d];
    // Each formed day is built once, from the first data day that maps to it.
    if (done[at]) continue;
    done[at] = true;
    model::diurnal::DayOf(data.days[d].solar, static_cast<double>(shape), formed_[at]);
    sun_up_[at] = RuleSunUp(formed_[at].at_noon) && RuleSunUp(formed_[at].at_ends);
    term_max_[at] = std::max(RuleTermMax(formed_[at].at_noon), RuleTermMax(formed_[at].at_ends));
  }
  // Every day of the data has rows (BuildPeriod keeps the days met).
  for (std::size_t d = 0; d < data.days.size(); ++d) {
    const model::diurnal::BetaRange range = model::diurnal::AdmissibleBetas(Of(d));
    // The strict comparisons keep the earliest day that reaches the tightest bound. With no days,
    // the limits stay at -INFINITY/INFINITY and their days at -1.
    if (range.lowest > limits_.lowest)
      limits_.lowest = range.lowest, limits_.lowest_day = static_cast<int>(d);
    if (range.highest < limits_.highest)
      limits_.highest = range.highest, limits_.highest_day = static_cast<int>(d);
  }
}

}  // namespace calibration
