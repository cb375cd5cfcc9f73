// The station list and the day selection shared by the user commands.
#include "support/station_list.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "model/calendar.hpp"
#include "support.hpp"
#include "unit_support.hpp"

namespace {

using test_support::StandardErrorOf;
using test_support::TempDir;
using test_support::WriteFile;

struct Read {
  bool ok;
  std::vector<support::stations::Station> list;
  std::string error;
};

Read ReadList(const std::string& path, std::size_t max_name = 64) {
  Read r;
  r.error =
      StandardErrorOf([&] { r.ok = support::stations::ReadStationList(path, max_name, r.list); });
  return r;
}

TEST(StationList, ReadsNamesAndSitesAsTheProgramsReadThem) {
  TempDir dir;
  WriteFile(dir / "st.txt",
            "\xEF\xBB\xBF# name lat_deg ...\r\n"
            "ljubljana 46 3 0 14 30 0\r\n"
            "\r\n"
            "   # indented note\n"
            "south\t-0\t30\t0.5\t-151\t12\t1e1\n"
            // A negative second only with degrees 0 (the site rule):
            // -2E-1 is the longitude's.
            "a.b-c_9 +1. .5 2E-1 0 -2E-1 0");  // no final line end
  const Read r = ReadList(dir / "st.txt");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.list.size(), 3u);
  EXPECT_EQ(r.list[0].name, "ljubljana");
  EXPECT_EQ(r.list[0].line, 2);
  EXPECT_EQ(r.list[0].site[0], 46.0);
  EXPECT_EQ(r.list[0].site[4], 30.0);
  EXPECT_EQ(r.list[1].line, 5);
  EXPECT_TRUE(std::signbit(r.list[1].site[0])) << "-0 keeps its sign, as the programs read it";
  EXPECT_EQ(r.list[1].text[0], "-0");
  EXPECT_EQ(r.list[1].site[5], 10.0);
  EXPECT_EQ(r.list[2].name, "a.b-c_9");
  EXPECT_EQ(r.list[2].site[0], 1.0);
  EXPECT_EQ(r.list[2].site[1], 0.5);
  EXPECT_EQ(r.list[2].site[2], 0.2);
  EXPECT_EQ(r.list[2].site[4], -0.2);
}

TEST(StationList, RefusesWithFileLineFieldAndValue) {
  struct Case {
    const char* text;
    const char* message;  // after "<path>: "
  };
  const Case cases[] = {
      {"a 46 3 0 14 30\n", "line 1: field 7 (lon_sec) is missing"},
      {"a\n", "line 1: field 2 (lat_deg) is missing"},
      {"# x\na 46 3 0 14 30 0 9\n", "line 2: field 8: \"9\" is one field too many"},
      {"a 46 3 0 14,5 30 0\n", "line 1: field 5 (lon_deg): \"14,5\" is no number"},
      {"a 46 3 0 14 30 0\r5\n", "line 1: field 7 (lon_sec): \"0\\r5\" is no number"},
      {"a 46 3 0 inf 30 0\n", "line 1: field 5 (lon_deg): \"inf\" is no number"},
      {"a 0x10 3 0 1 30 0\n", "line 1: field 2 (lat_deg): \"0x10\" is no number"},
      {"a 1e999 3 0 1 30 0\n", "line 1: field 2 (lat_deg): \"1e999\" is not a finite number"},
      {"a 1e 3 0 1 30 0\n", "line 1: field 2 (lat_deg): \"1e\" is no number"},
      {"../x 46 3 0 14 30 0\n", "line 1: field 1 (name): \"../x\" is not a name"},
      {".. 46 3 0 14 30 0\n", "line 1: field 1 (name): \"..\" is not a name"},
      {"caf\xC3\xA9 46 3 0 14 30 0\n", "line 1: field 1 (name): \"caf\\xC3\\xA9\" is not a name"},
      {"a 1 0 0 1 0 0\nb 1 0 0 1 0 0\na 2 0 0 1 0 0\n",
       "line 3: field 1 (name): \"a\" is the name of line 1 too"},
      {"", "no station"},
      {"# only a note\n\n", "no station"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    WriteFile(dir / "st.txt", c.text);
    const Read r = ReadList(dir / "st.txt");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(dir / "st.txt: " + c.message), std::string::npos) << r.error;
    EXPECT_EQ(std::count(r.error.begin(), r.error.end(), '\n'), 1) << "one line";
  }
  // A name longer than the caller allows.
  TempDir dir;
  WriteFile(dir / "st.txt", std::string(9, 'n') + " 1 0 0 1 0 0\n");
  EXPECT_FALSE(ReadList(dir / "st.txt", 8).ok);
  EXPECT_TRUE(ReadList(dir / "st.txt", 9).ok);
}

TEST(StationList, RefusesWhatIsNoRegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // would block a reader
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  const struct {
    std::string path, message;
  } cases[] = {
      {dir / "fifo", ": cannot read: not a regular file"},
      {"/dev/zero", ": cannot read: not a regular file"},  // would never end
      {dir / "folder", ": cannot read: Is a directory"},
      {dir / "none", ": cannot open: No such file or directory"},
  };
  for (const auto& c : cases) {
    const Read r = ReadList(c.path);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.path + c.message), std::string::npos) << r.error;
  }
  // The path itself is shown with its control characters made visible.
  WriteFile(dir / "tab\tcr\r.txt", "# none\n");
  const Read r = ReadList(dir / "tab\tcr\r.txt");
  EXPECT_NE(r.error.find("tab\\tcr\\r.txt: no station"), std::string::npos) << r.error;
  const Read missing = ReadList(dir / "x\x01");
  EXPECT_NE(missing.error.find("x\\x01: cannot open"), std::string::npos) << missing.error;
}

TEST(StationList, WrittenLinesReadBackToTheSameDoubles) {
  const double site[support::stations::kSiteFields] = {-33.86785, 0,         -0.0,
                                                       151.20732, 0.1 + 0.2, 1e-300};
  TempDir dir;
  WriteFile(dir / "st.txt", support::stations::StationLine("USW00094728", site));
  EXPECT_EQ(support::stations::StationLine("x", {1, 2, 3, -4, 5, 6}), "x 1 2 3 -4 5 6\n");
  const Read r = ReadList(dir / "st.txt");
  ASSERT_TRUE(r.ok) << r.error;
  for (int i = 0; i < support::stations::kSiteFields; ++i) {
    EXPECT_EQ(r.list[0].site[i], site[i]) << i;
    EXPECT_EQ(std::signbit(r.list[0].site[i]), std::signbit(site[i])) << i;
  }
}

TEST(Days, TheCommonYearAsTheCalendarOf2014Has) {
  // 2014 is a common year: the C library's calendar gives each day's date.
  for (int n = 1; n <= model::calendar::kDaysOfYear; ++n) {
    std::tm t{};
    t.tm_year = 2014 - 1900;
    t.tm_mon = 0;
    t.tm_mday = n;
    t.tm_hour = 12;
    std::mktime(&t);
    const model::calendar::Date d = model::calendar::DateOfDay(n);
    EXPECT_EQ(d.day, t.tm_mday) << n;
    EXPECT_EQ(d.month, t.tm_mon + 1) << n;
    EXPECT_EQ(model::calendar::DayOfYear(d), n);
  }
}

TEST(Days, CalendarMonthsAsTheCLibraryCountsThem) {
  // The day after the month's last is the first of the next month.
  for (int year : {1900, 1999, 2000, 2023, 2024, 2100})
    for (int month = 1; month <= 12; ++month) {
      std::tm t{};
      t.tm_year = year - 1900;
      t.tm_mon = month - 1;
      t.tm_mday = model::calendar::DaysInCalendarMonth(year, month) + 1;
      t.tm_hour = 12;
      std::mktime(&t);
      EXPECT_EQ(t.tm_mday, 1) << year << "-" << month;
      EXPECT_EQ(t.tm_mon, month % 12) << year << "-" << month;
    }
  EXPECT_EQ(model::calendar::DaysInCalendarMonth(2024, 0), 0);
  EXPECT_EQ(model::calendar::DaysInCalendarMonth(2024, 13), 0);
}

TEST(Days, SelectionsAndRefusals) {
  std::vector<model::calendar::Date> dates;
  ASSERT_TRUE(model::calendar::ParseDays("59-60", dates));
  ASSERT_EQ(dates.size(), 2u);
  EXPECT_EQ(dates[0].day, 28);
  EXPECT_EQ(dates[1].month, 3);
  ASSERT_TRUE(model::calendar::ParseDates("21.06,1.1,31.12", dates));
  ASSERT_EQ(dates.size(), 3u);
  EXPECT_EQ(dates[1].day, 1);
  EXPECT_EQ(dates[2].month, 12);
  const struct {
    bool days;
    const char* text;
    const char* message;
  } cases[] = {
      {true, "0-3", "--days: day 0 is outside 1 to 365"},
      {true, "360-366", "--days: day 366 is outside 1 to 365"},
      {true, "5-4", "--days: 5 is after 4"},
      {true, "99999999999999999999-1", "--days: \"99999999999999999999-1\" is not FIRST-LAST"},
      {true, "", "--days: \"\" is not FIRST-LAST"},
      {true, "1-3\r", "--days: \"1-3\\r\" is not FIRST-LAST"},
      {true, "-1-3", "is not FIRST-LAST"},
      {false, "", "--dates: no date"},
      {false, "21.06,21.06", "--dates: \"21.06\" is given twice"},
      {false, "21.06,", "--dates: \"\" is not DD.MM"},
      {false, "29.02", "--dates: \"29.02\" is not a day of the common year"},
      {false, "31.04", "--dates: \"31.04\" is not a day"},
      {false, "1.13", "--dates: \"1.13\" is not a day"},
      {false, "21-06", "--dates: \"21-06\" is not DD.MM"},
      {false, "0000000021.06", "is not DD.MM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dates = {{9, 9}};
    bool ok = true;
    const std::string error = StandardErrorOf([&] {
      ok = c.days ? model::calendar::ParseDays(c.text, dates)
                  : model::calendar::ParseDates(c.text, dates);
    });
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(dates.size(), 1u) << "left as it was";
  }
}

}  // namespace
