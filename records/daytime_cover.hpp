// The cover of the daylight hours of each local solar day, formed from a
// record of sub-daily covers stamped in UTC (hourly or 3-hourly model and
// reanalysis fields, synoptic observations): the daily cover the model
// takes, the cover of the day's daylight.
//
// Each value stands for one time step around its time stamp: the interval
// centred on the stamp, or beginning or ending at it.  Local solar time is
// UTC plus longitude / 15 hours, the longitude taken into -180 to 180
// degrees (180 itself counts as -180, so that 0 to 360 and -180 to 180 give
// the same days).  A local day's daytime cover is the mean of the values
// weighted by the hours their intervals share with the model's sunrise to
// sunset of that day (T_sr to T_ss of the solar day, local solar time); a
// polar day's daylight is the whole 24 h.  A day has no daytime cover (NaN)
// where its daylight is not wholly covered by intervals of covers 0 to 1
// (the record's edges, gaps between stamps, missing or out-of-range
// values), and where it has no daylight (a polar night).
//
// This is where a site's longitude matters: it turns UTC into local solar
// time.  The model's sunrise and sunset depend on the latitude and the date
// alone.
//
// Every operation reads only its arguments and writes only its result.
#pragma once

#include <cstddef>
#include <cstdint>

namespace records {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr double kSecondsPerHour = 3600;

// Where a value's time stamp lies in the interval the value stands for.
enum class StampPlace { kCentre, kStart, kEnd };

// StampLead: the seconds from the start of a value's interval to its stamp.
//   Given:    place  StampPlace
//             step   int64   the time step, seconds (> 0)
//   Returned: step / 2 (centre), 0 (start) or step (end), seconds
double StampLead(StampPlace place, std::int64_t step);

// IntervalMiddleDay: the UTC date of the middle of a value's interval, the
// date a record's first and last local days are counted from.
//   Given:    seconds  int64  the value's stamp, UTC seconds since 1970-01-01
//             step     int64  the time step, seconds (> 0)
//             place    StampPlace
//   Returned: days since 1970-01-01 (rounded down): floor((2 seconds - 2
//             lead + step) / 2 86400), lead being StampLead, in integers
std::int64_t IntervalMiddleDay(std::int64_t seconds, std::int64_t step, StampPlace place);

// SolarTimeOffset: the hours by which local solar time is ahead of UTC.
//   Given:    longitude  double  degrees east, -360 to 360
//   Returned: longitude / 15 after taking the longitude into [-180, 180)
//             by adding or subtracting 360 (exact); NaN for NaN
double SolarTimeOffset(double longitude);

// A date of the proleptic Gregorian calendar.
struct CalendarDate {
  std::int64_t year;
  int month;  // 1 to 12
  int day;    // of the month, 1 to 31
};

// CalendarDateOf: the date of a day counted from 1970-01-01 (day 0).
//   Given:    day  int64  days since 1970-01-01, negative before
//   Returned: its calendar date
CalendarDate CalendarDateOf(std::int64_t day);

// The model's daylight of a local date, hours of local solar time.
struct Daylight {
  double sunrise;  // T_sr after the polar rule
  double sunset;   // T_ss after the polar rule
};

// DaylightOf: sunrise and sunset of the solar day (model::SolarDayOf) at a
// latitude on a date: the values quorvane-series and the packages give as
// sunrise and sunset for that latitude and the date's day and month (29
// February is the model's day 60, as 1 March).
//   Given:    latitude  double  decimal degrees, -90 to 90
//             day       int64   the local date, days since 1970-01-01
//   Returned: Daylight  0 to 24 h in a polar day, 0 to 0 h in a polar night
//   Notes: the solar day's sunrise and sunset do not depend on the
//   longitude (it is the site's label in the model), so that the daylight
//   of one latitude and date serves every longitude.
Daylight DaylightOf(double latitude, std::int64_t day);

// HasDaylight: whether the sun is up for some time of the day (false in a
// polar night).
inline bool HasDaylight(const Daylight& daylight) { return daylight.sunset > daylight.sunrise; }

// A record of sub-daily covers at one site.
struct SubDailyRecord {
  const std::int64_t* seconds;  // UTC time stamps, seconds since 1970-01-01
                                // 00:00, strictly increasing
  const double* cover;          // the cover of each stamp, fraction 0 to 1;
                                // NaN (or any value outside) where missing
  std::ptrdiff_t stride;        // the cover of stamp i is cover[i * stride]
  std::size_t count;            // stamps
  std::int64_t step;            // the time step each value stands for,
                                // seconds (> 0, no longer than the shortest
                                // difference between stamps)
  StampPlace place;             // where each stamp lies in its interval
};

// DaytimeCoverOf: the daytime cover of one local day of a record.
//   Given:    record    SubDailyRecord
//             offset    double  SolarTimeOffset of the site's longitude, hours
//             day       int64   the local date, days since 1970-01-01
//             daylight  Daylight  DaylightOf the site's latitude and `day`
//             first     size_t  (read and written) the first stamp that can
//                               meet this day or a later one: 0 for the
//                               first day asked, then left as this call
//                               leaves it for later days
//   Returned: the mean of the covers weighted by the hours of daylight their
//             intervals cover, fraction 0 to 1; NaN where the daylight is
//             not wholly covered by contiguous intervals (stamps one step
//             apart) of covers 0 to 1, or where there is none
//   Notes: a value's interval in hours of the local day is
//   (seconds - day 86400 - lead) / 3600 + offset to that plus step / 3600,
//   lead being StampLead; its weight is the length of its overlap with
//   sunrise to sunset; the weights and the weighted covers are summed in
//   the order of the stamps.  Days are asked in increasing order.
double DaytimeCoverOf(const SubDailyRecord& record, double offset, std::int64_t day,
                      const Daylight& daylight, std::size_t& first);

}  // namespace records
