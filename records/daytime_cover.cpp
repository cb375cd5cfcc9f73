// The daytime cover of local solar days from sub-daily covers in UTC
// (daytime_cover.hpp).
#include "records/daytime_cover.hpp"

#include <algorithm>
#include <limits>

#include "model/per_row.hpp"
#include "model/row_values.hpp"
#include "records/series_input.hpp"

namespace records {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kHalfTurnDegrees = 180;
constexpr double kTurnDegrees = 360;
constexpr double kDegreesPerHour = 15;

// Days from 0000-03-01 to 1970-01-01, and the days of 400 Gregorian years.
constexpr std::int64_t kEpochFromMarchZero = 719468;
constexpr std::int64_t kDaysPerEra = 146097;

// The hours of the local day from its midnight to an instant `seconds`
// after that midnight (UTC seconds) less the stamp's lead.
double LocalHours(std::int64_t seconds, double lead, double offset) {
  return (static_cast<double>(seconds) - lead) / kSecondsPerHour + offset;
}

}  // namespace

double StampLead(StampPlace place, std::int64_t step) {
  switch (place) {
    case StampPlace::kStart:
      return 0;
    case StampPlace::kEnd:
      return static_cast<double>(step);
    case StampPlace::kCentre:
      break;
  }
  return static_cast<double>(step) / 2;
}

std::int64_t IntervalMiddleDay(std::int64_t seconds, std::int64_t step, StampPlace place) {
  const std::int64_t twice_lead = place == StampPlace::kStart ? 0
                                  : place == StampPlace::kEnd ? 2 * step
                                                              : step;
  const std::int64_t doubled = 2 * seconds - twice_lead + step;
  const std::int64_t whole = 2 * kSecondsPerDay;
  return doubled >= 0 ? doubled / whole : -((-doubled + whole - 1) / whole);
}

double SolarTimeOffset(double longitude) {
  double wrapped = longitude;
  if (wrapped >= kHalfTurnDegrees) wrapped = wrapped - kTurnDegrees;
  if (wrapped < -kHalfTurnDegrees) wrapped = wrapped + kTurnDegrees;
  return wrapped / kDegreesPerHour;
}

// The civil date of a day count by eras of 400 years counted from 1 March,
// so that the leap day ends its year.
CalendarDate CalendarDateOf(std::int64_t day) {
  const std::int64_t z = day + kEpochFromMarchZero;
  const std::int64_t era = (z >= 0 ? z : z - (kDaysPerEra - 1)) / kDaysPerEra;
  const std::int64_t day_of_era = z - era * kDaysPerEra;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
  CalendarDate date;
  date.day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  date.month =
      static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  date.year = year_of_era + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

Daylight DaylightOf(double latitude, std::int64_t day) {
  const CalendarDate date = CalendarDateOf(day);
  const model::SolarDay solar = model::SolarDayOf(SiteOfDegrees(latitude, 0), date.day, date.month);
  return {solar.T_sr, solar.T_ss};
}

// The values whose intervals end at or before sunrise are passed over for
// good (a later day's sunrise comes later); from `first` on, the values
// that begin before sunset each add their overlap with the daylight.
double DaytimeCoverOf(const SubDailyRecord& record, double offset, std::int64_t day,
                      const Daylight& daylight, std::size_t& first) {
  if (!HasDaylight(daylight)) return kNaN;
  const std::int64_t midnight = day * kSecondsPerDay;
  const double lead = StampLead(record.place, record.step);
  auto start = [&](std::size_t i) {
    return LocalHours(record.seconds[i] - midnight, lead, offset);
  };
  auto end = [&](std::size_t i) {
    return LocalHours(record.seconds[i] + record.step - midnight, lead, offset);
  };
  while (first < record.count && end(first) <= daylight.sunrise) ++first;
  double weights = 0, weighted = 0;
  std::size_t i = first;
  for (; i < record.count && start(i) < daylight.sunset; ++i) {
    const bool gap = i == first ? start(i) > daylight.sunrise
                                : record.seconds[i] - record.seconds[i - 1] != record.step;
    const double N = record.cover[static_cast<std::ptrdiff_t>(i) * record.stride];
    if (gap || !model::CoverInRange(N)) return kNaN;
    const double weight = std::min(end(i), daylight.sunset) - std::max(start(i), daylight.sunrise);
    weights = weights + weight;
    weighted = weighted + weight * N;
  }
  if (i == first || end(i - 1) < daylight.sunset) return kNaN;
  return weighted / weights;
}

}  // namespace records
