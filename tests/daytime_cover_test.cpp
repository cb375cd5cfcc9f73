// The daytime cover of local solar days from sub-daily covers in UTC:
// worked examples of the overlap weights on hand-made days, the local solar
// time's offset across the date line, and the calendar of the day counts.
#include "records/daytime_cover.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/calendar.hpp"
#include "model/per_row.hpp"
#include "records/series_input.hpp"

namespace {

constexpr std::int64_t kMarch20 = 16149;  // 2014-03-20, days since 1970-01-01
constexpr std::int64_t kHour = 3600;

// Hourly stamps from 2014-03-20 00:00 UTC; the cover of stamp h is h / 100.
struct Hourly {
  std::vector<std::int64_t> seconds;
  std::vector<double> cover;
  explicit Hourly(int hours) {
    for (int h = 0; h < hours; ++h) {
      seconds.push_back(kMarch20 * records::kSecondsPerDay + h * kHour);
      cover.push_back(h / 100.0);
    }
  }
  records::SubDailyRecord Record(records::StampPlace place = records::StampPlace::kCentre,
                                 std::int64_t step = kHour) const {
    return {seconds.data(), cover.data(), 1, seconds.size(), step, place};
  }
};

double CoverOf(const records::SubDailyRecord& record, double longitude, std::int64_t day,
               records::Daylight daylight) {
  std::size_t first = 0;
  return records::DaytimeCoverOf(record, records::SolarTimeOffset(longitude), day, daylight, first);
}

// The mean of h / 100 for whole hours h = from .. to, and for a centred
// record (half hours at either end) over from .. to.
double MeanOfHours(int from, int to) {
  double sum = 0;
  for (int h = from; h <= to; ++h) sum += h / 100.0;
  return sum / (to - from + 1);
}

TEST(DaytimeCover, WeightsAreTheHoursOfDaylightEachIntervalCovers) {
  const Hourly hourly(48);
  const records::Daylight equinox{6, 18};
  const double centred = (0.5 * 0.06 + MeanOfHours(7, 17) * 11 + 0.5 * 0.18) / 12;
  struct Case {
    const char* what;
    records::StampPlace place;
    double longitude;
    double expected;
  } cases[] = {
      // Stamps 6 and 18 cover half an hour of daylight each, 7 to 17 a whole one.
      {"centred, Greenwich", records::StampPlace::kCentre, 0, centred},
      // Local time 30 minutes ahead: the intervals are the local hours 6 to 17.
      {"centred, 7.5 E", records::StampPlace::kCentre, 7.5, MeanOfHours(6, 17)},
      {"start-stamped, Greenwich", records::StampPlace::kStart, 0, MeanOfHours(6, 17)},
      {"end-stamped, Greenwich", records::StampPlace::kEnd, 0, MeanOfHours(7, 18)},
      // 187.5 E is 172.5 W, 11.5 h behind UTC: local 6 to 18 is UTC 17:30 to 5:30.
      {"centred, 187.5 E", records::StampPlace::kCentre, 187.5, MeanOfHours(18, 29)},
      {"centred, 172.5 W", records::StampPlace::kCentre, -172.5, MeanOfHours(18, 29)},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(CoverOf(hourly.Record(c.place), c.longitude, kMarch20, equinox), c.expected, 1e-15)
        << c.what;
}

TEST(DaytimeCover, PolarDayIsTheWholeDayPolarNightHasNone) {
  const Hourly hourly(48);
  // Stamps 0 and 24 (midnights) cover half an hour each.
  EXPECT_NEAR(CoverOf(hourly.Record(), 0, kMarch20, {0, 24}),
              (0.5 * 0 + MeanOfHours(1, 23) * 23 + 0.5 * 0.24) / 24, 1e-15);
  EXPECT_TRUE(std::isnan(CoverOf(hourly.Record(), 0, kMarch20, {0, 0})));
  EXPECT_FALSE(records::HasDaylight({0, 0}));
  EXPECT_TRUE(records::HasDaylight({0, 24}));
}

TEST(DaytimeCover, DaylightNotWhollyCoveredHasNoCover) {
  const records::Daylight equinox{6, 18};
  struct Case {
    const char* what;
    int drop;  // a stamp left out (-1: none)
    int set;   // a stamp whose cover is `value` (-1: none)
    double value;
    double longitude;
    std::int64_t day;
    bool has_cover;
  } cases[] = {
      {"a gap in the daylight", 10, -1, 0, 0, kMarch20, false},
      {"a gap at night", 2, -1, 0, 0, kMarch20, true},
      {"a NaN in the daylight", -1, 12, NAN, 0, kMarch20, false},
      {"a NaN at night", -1, 2, NAN, 0, kMarch20, true},
      {"a cover above 1", -1, 12, 1.5, 0, kMarch20, false},
      {"a cover below 0", -1, 12, -0.01, 0, kMarch20, false},
      {"a cover of 1", -1, 12, 1, 0, kMarch20, true},
      // The record ends at 2014-03-21 23:30 UTC, local 12:00 at 172.5 W.
      {"after the record's end", -1, -1, 0, -172.5, kMarch20 + 1, false},
      {"before the record's start", -1, -1, 0, 172.5, kMarch20, false},
      {"a day after the record", -1, -1, 0, 0, kMarch20 + 2, false},
  };
  for (const Case& c : cases) {
    Hourly hourly(48);
    if (c.set >= 0) hourly.cover[static_cast<std::size_t>(c.set)] = c.value;
    if (c.drop >= 0) {
      hourly.cover.erase(hourly.cover.begin() + c.drop);
      hourly.seconds.erase(hourly.seconds.begin() + c.drop);
    }
    const double cover = CoverOf(hourly.Record(), c.longitude, c.day, equinox);
    EXPECT_EQ(!std::isnan(cover), c.has_cover) << c.what << ": " << cover;
  }
}

TEST(DaytimeCover, SuccessiveDaysShareTheFirstStamp) {
  const Hourly hourly(24 * 5);
  const records::SubDailyRecord record = hourly.Record(records::StampPlace::kCentre, kHour);
  const records::Daylight days[] = {{5.5, 18.5}, {0, 0}, {0, 24}, {7.25, 16.75}, {6, 18}};
  std::size_t first = 0;
  for (int k = 0; k < 5; ++k) {
    const double offset = records::SolarTimeOffset(-30);
    const double running = records::DaytimeCoverOf(record, offset, kMarch20 + k, days[k], first);
    std::size_t fresh = 0;
    const double alone = records::DaytimeCoverOf(record, offset, kMarch20 + k, days[k], fresh);
    EXPECT_TRUE(running == alone || (std::isnan(running) && std::isnan(alone))) << k;
  }
}

TEST(DaytimeCover, StepsLongerThanAnHour) {
  // 3-hourly from 00:00, centred: stamp 6 covers 4:30 to 7:30, 18 covers
  // 16:30 to 19:30; the covers are those of their hour.
  Hourly hourly(48);
  std::vector<std::int64_t> seconds;
  std::vector<double> cover;
  for (std::size_t h = 0; h < 48; h += 3) {
    seconds.push_back(hourly.seconds[h]);
    cover.push_back(hourly.cover[h]);
  }
  const records::SubDailyRecord record{seconds.data(), cover.data(), 1,
                                       seconds.size(), 3 * kHour,    records::StampPlace::kCentre};
  const double expected = (1.5 * 0.06 + 3 * (0.09 + 0.12 + 0.15) + 1.5 * 0.18) / 12;
  EXPECT_NEAR(CoverOf(record, 0, kMarch20, {6, 18}), expected, 1e-15);
}

TEST(DaytimeCover, LocalSolarTimeTakesTheLongitudeIntoMinus180To180) {
  const struct {
    double longitude, hours;
  } cases[] = {{0, 0},
               {15, 1},
               {-15, -1},
               {179.75, 179.75 / 15},
               {180, -12},
               {-180, -12},
               {359.75, -0.25 / 15},
               {360, 0},
               {-360, 0},
               {190, -170.0 / 15},
               {-190, 170.0 / 15}};
  for (const auto& c : cases)
    EXPECT_EQ(records::SolarTimeOffset(c.longitude), c.hours) << c.longitude;
  EXPECT_TRUE(std::isnan(records::SolarTimeOffset(NAN)));
}

// The middle of an interval: half a step after a start stamp, half a step
// before an end stamp, the stamp itself when centred; days round down,
// before 1970 too.
TEST(DaytimeCover, IntervalMiddleDayIsTheUtcDateOfTheMiddle) {
  using records::StampPlace;
  const struct {
    std::int64_t seconds, step;
    StampPlace place;
    std::int64_t day;
  } cases[] = {{0, 3600, StampPlace::kCentre, 0},
               {-1, 3600, StampPlace::kCentre, -1},
               {86399, 3600, StampPlace::kCentre, 0},
               {86400, 3600, StampPlace::kCentre, 1},
               {84599, 3600, StampPlace::kStart, 0},
               {84600, 3600, StampPlace::kStart, 1},
               {88199, 3600, StampPlace::kEnd, 0},
               {88200, 3600, StampPlace::kEnd, 1},
               {0, 1, StampPlace::kStart, 0},
               {0, 1, StampPlace::kEnd, -1},
               {-86400, 10800, StampPlace::kEnd, -2},
               {-86401, 1, StampPlace::kCentre, -2},
               {1719792000, 3600, StampPlace::kCentre, 19905}};
  for (const auto& c : cases)
    EXPECT_EQ(records::IntervalMiddleDay(c.seconds, c.step, c.place), c.day)
        << c.seconds << " step " << c.step << " place " << static_cast<int>(c.place);
}

// The day counts against a calendar walked a day at a time by the month
// lengths of the Gregorian calendar, 300 years either side of 1970.
TEST(DaytimeCover, CalendarDateOfADayCount) {
  struct Walk {
    std::int64_t year = 1970;
    int month = 1, day = 1;
    void Forward() {
      if (++day > model::calendar::DaysInCalendarMonth(static_cast<int>(year), month)) {
        day = 1;
        if (++month > 12) month = 1, ++year;
      }
    }
    void Back() {
      if (--day < 1) {
        if (--month < 1) month = 12, --year;
        day = model::calendar::DaysInCalendarMonth(static_cast<int>(year), month);
      }
    }
  };
  for (int direction : {1, -1}) {
    Walk walk;
    for (std::int64_t n = 0; n != direction * 110000; n += direction) {
      const records::CalendarDate date = records::CalendarDateOf(n);
      ASSERT_TRUE(date.year == walk.year && date.month == walk.month && date.day == walk.day)
          << n << ": " << date.year << "-" << date.month << "-" << date.day;
      direction > 0 ? walk.Forward() : walk.Back();
    }
  }
}

TEST(DaytimeCover, DaylightIsTheSolarDaysSunriseAndSunset) {
  const struct {
    double latitude;
    std::int64_t day;  // days since 1970-01-01
    int dom, month;
  } cases[] = {{46.05, 16242, 21, 6}, {-33.87, 16425, 21, 12}, {78, 16425, 21, 12},
               {78, 16242, 21, 6},    {10, 16860, 29, 2},      {10, 16861, 1, 3}};
  for (const auto& c : cases) {
    const model::SolarDay solar =
        model::SolarDayOf(records::SiteOfDegrees(c.latitude, 14.5), c.dom, c.month);
    const records::Daylight daylight = records::DaylightOf(c.latitude, c.day);
    EXPECT_EQ(daylight.sunrise, solar.T_sr) << c.latitude << " " << c.day;
    EXPECT_EQ(daylight.sunset, solar.T_ss) << c.latitude << " " << c.day;
  }
  // 2016-02-29 is the model's day 60, as 1 March.
  EXPECT_EQ(records::DaylightOf(10, 16860).sunrise, records::DaylightOf(10, 16861).sunrise);
}

}  // namespace
