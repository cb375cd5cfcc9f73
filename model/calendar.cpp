// The model's calendar (calendar.hpp).
#include "model/calendar.hpp"

#include <set>

#include "model/model.hpp"
#include "support/files.hpp"
#include "support/station_list.hpp"

namespace model::calendar {

// Each month's length is the gap between consecutive DaysBeforeMonth entries, with kDaysOfYear
// standing in for the start of a thirteenth month, so December ends at day 365.
int DaysInMonth(int month) {
  // From the model's month table, once: commands ask for every row.
  static const struct Lengths {
    int days[13];
    Lengths() : days() {
      for (int m = 1; m <= 12; ++m)
        days[m] =
            (m == 12 ? kDaysOfYear : model::DaysBeforeMonth(m + 1)) - model::DaysBeforeMonth(m);
    }
  } lengths;
  // Out-of-range months read 0 instead of indexing past the table, and days[0] stays 0.
  return month >= 1 && month <= 12 ? lengths.days[month] : 0;
}

int DaysInCalendarMonth(int year, int month) {
  // Gregorian rule: 2000 is leap, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return DaysInMonth(month) + (month == 2 && leap ? 1 : 0);
}

namespace {

using support::Fail;

// A whole number of at most 9 digits from text[i..]; false when there is none.
bool TakeNumber(const std::string& text, std::size_t& i, int& value) {
  const std::size_t start = i;
  value = 0;
  // At most 9 digits are read, so the value always fits in an int, and leading zeros count towards
  // the 9.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 9)
    value = value * 10 + (text[i++] - '0');
  // Fails when no digit was read or a tenth digit follows, so an over-long number is refused
  // rather than split.
  return i > start && !(i < text.size() && text[i] >= '0' && text[i] <= '9');
}

}  // namespace

// Walks down from December to the first month whose preceding days are fewer than n. For example,
// n = 60 lands on March, day 60 - DaysBeforeMonth(3).
Date DateOfDay(int n) {
  int month = 12;
  while (model::DaysBeforeMonth(month) >= n) --month;
  return {n - model::DaysBeforeMonth(month), month};
}

int DayOfYear(Date date) { return model::DaysBeforeMonth(date.month) + date.day; }

bool ParseDays(const std::string& text, std::vector<Date>& dates) {
  const std::string shown = support::stations::Visible(text);
  std::size_t i = 0;
  int first = 0, last = 0;
  // The whole text must be FIRST-LAST, with no sign, space or trailing text.
  if (!TakeNumber(text, i, first) || i >= text.size() || text[i++] != '-' ||
      !TakeNumber(text, i, last) || i != text.size())
    return Fail("--days: \"%s\" is not FIRST-LAST (days 1 to %d)", shown.c_str(), kDaysOfYear);
  for (int n : {first, last})
    if (n < 1 || n > kDaysOfYear) return Fail("--days: day %d is outside 1 to %d", n, kDaysOfYear);
  if (first > last) return Fail("--days: %d is after %d", first, last);
  // `dates` is cleared only after every check passes, so a failed parse leaves it untouched.
  dates.clear();
  for (int n = first; n <= last; ++n) dates.push_back(DateOfDay(n));
  return true;
}

bool ParseDates(const std::string& text, std::vector<Date>& dates) {
  if (text.empty()) return Fail("--dates: no date");
  std::vector<Date> parsed;
  std::set<int> seen;
  // Using <= lets a trailing comma yield an empty item, which then fails as "not DD.MM".
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    const std::string shown = support::stations::Visible(item);
    std::size_t i = 0;
    Date date{};
    if (item.size() > 5 || !TakeNumber(item, i, date.day) || i >= item.size() || item[i++] != '.' ||
        !TakeNumber(item, i, date.month) || i != item.size())
      return Fail("--dates: \"%s\" is not DD.MM", shown.c_str());
    // 29.02 is refused here because February has 28 days in this table.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > DaysInMonth(date.month))
      return Fail("--dates: \"%s\" is not a day of the common year (no 29.02, months 1 to 12)",
                  shown.c_str());
    if (!seen.insert(DayOfYear(date)).second)
      return Fail("--dates: \"%s\" is given twice", shown.c_str());
    parsed.push_back(date);
  }
  dates = std::move(parsed);
  return true;
}

}  // namespace model::calendar
