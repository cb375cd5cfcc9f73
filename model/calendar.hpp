// The model's calendar: the common year of 365 days (no 29 February) by
// the month table of the solar day (DaysBeforeMonth), the Gregorian months
// a record's dates follow, and the day selections of --days and --dates.
#pragma once

#include <string>
#include <vector>

namespace model::calendar {

// A date of the model's common year (no 29 February).
struct Date {
  int day;    // of the month, 1 to 31
  int month;  // 1 to 12
};

// Days of the model's common year.
constexpr int kDaysOfYear = 365;

// The date of day `n` (1 to 365) of the common year, by the model's month
// table (day 59 is 28 February, day 60 is 1 March).
Date DateOfDay(int n);
// Day of the common year of `date`, 1 to 365.
int DayOfYear(Date date);
// Days of `month` (1 to 12) in the common year, from the model's month table
// (28 for February); 0 for any other month.
int DaysInMonth(int month);
// Days of `month` (1 to 12) of `year` in the Gregorian calendar, which the
// dates of a record follow: DaysInMonth, and 29 for February of a leap year;
// 0 for any other month.
int DaysInCalendarMonth(int year, int month);

// "FIRST-LAST", days of the common year, 1 <= FIRST <= LAST <= 365, into
// `dates` in order.  False after one message starting "--days: ".
bool ParseDays(const std::string& text, std::vector<Date>& dates);
// "DD.MM,DD.MM,...", each a day of the common year, none twice, into
// `dates` in the order given.  False after one message starting "--dates: ".
bool ParseDates(const std::string& text, std::vector<Date>& dates);

}  // namespace model::calendar
