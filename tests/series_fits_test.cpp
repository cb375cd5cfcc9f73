// quorvane-series --fits end to end: the rows of a series of two stations
// and several months, each modelled with the best line of its station and
// period in a table of fits, give byte for byte what runs with --beta and
// --shape of that line give the rows of each station and month alone
// (with --diurnal the best lines of the model through the day); a row
// without a line gets empty values and a note; and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"

namespace {

using test_support::ReadFile;
using test_support::RunIn;
using test_support::TempDir;
using test_support::WriteFile;

const std::string kHeader = "station,date,latitude,longitude,cloud_oktas,sunshine_hours,remark\n";

// Two stations, sorted by station and date, over January, February and
// April (and, for "south", July); a missing cover, a cover of 9 oktas and a
// sunshine above the day length among them.
const std::vector<std::string> kRows = {
    "north,2014-01-03,52.1,5.18,6,1.2,a", "north,2014-01-20,52.1,5.18,8,0,",
    "north,2014-02-11,52.1,5.18,,3.5,b",  "north,2014-02-12,52.1,5.18,2,6.1,",
    "north,2014-04-01,52.1,5.18,9,4,",    "north,2014-04-30,52.1,5.18,4,7.25,c",
    "north,2015-01-03,52.1,5.18,3,4.4,",  "south,2014-01-05,-33.9,18.6,1,12.5,",
    "south,2014-02-27,-33.9,18.6,5,16,d", "south,2014-04-10,-33.9,18.6,7,2,",
    "south,2014-07-01,-33.9,18.6,0,9.9,"};

const std::string kFitsHeader =
    "station,period,model,shape,beta,exponent,k,a,b,n,rmse_percent,mbe_percent,mae_percent,r2,"
    "loyo_rmse_percent,skill_percent,best,flags\n";

// A line of a table of fits with figures that play no part.
std::string FitLine(const std::string& station, const std::string& period, const std::string& model,
                    const std::string& shape, const std::string& beta, const std::string& best) {
  return station + "," + period + "," + model + "," + shape + "," + beta +
         ",,,,,3,10.5,0.25,8,0.5,,12," + best + ",\n";
}

// The best lines of the table below, by model, station and month.
struct Best {
  std::string shape, beta;
};
using Bests = std::map<std::pair<std::string, int>, Best>;

// By month: "north" has best lines in January, February and April of both
// models; "south" in January and April of cloud_shape, in January alone of
// diurnal_shape, and none in February (its line without rows) or July.
std::string MonthFits() {
  std::string t = kFitsHeader;
  t += FitLine("north", "1", "cloud_shape", "1", "0.25", "no");
  t += FitLine("north", "1", "cloud_shape", "2", "0.75", "yes");
  t += FitLine("north", "1", "one_minus_n", "", "", "");
  t += FitLine("north", "1", "diurnal_shape", "3", "-0.3", "yes");
  t += FitLine("north", "2", "cloud_shape", "3", "1.5", "yes");
  t += FitLine("north", "2", "diurnal_shape", "1", "-0.125", "yes");
  t += FitLine("north", "4", "cloud_shape", "1", "-0.5", "yes");
  t += FitLine("north", "4", "diurnal_shape", "2", "0.2", "yes");
  t += FitLine("south", "1", "cloud_shape", "3", "0.4", "yes");
  t += FitLine("south", "1", "diurnal_shape", "3", "-0.6", "yes");
  t += FitLine("south", "2", "cloud_shape", "", "", "");
  t += FitLine("south", "4", "cloud_shape", "2", "2.25", "yes");
  return t;
}

const Bests kDaily = {{{"north", 1}, {"2", "0.75"}},
                      {{"north", 2}, {"3", "1.5"}},
                      {{"north", 4}, {"1", "-0.5"}},
                      {{"south", 1}, {"3", "0.4"}},
                      {{"south", 4}, {"2", "2.25"}}};
const Bests kDiurnal = {{{"north", 1}, {"3", "-0.3"}},
                        {{"north", 2}, {"1", "-0.125"}},
                        {{"north", 4}, {"2", "0.2"}},
                        {{"south", 1}, {"3", "-0.6"}}};

int MonthOf(const std::string& row) {
  const std::size_t date = row.find(',') + 1;
  return std::stoi(row.substr(date + 5, 2));
}
std::string StationOf(const std::string& row) { return row.substr(0, row.find(',')); }

// What --fits should give: the header, then for each station and month
// (in the rows' order) the rows a run with that month's best beta and
// shape gives them alone, or the rows with empty values and the note.
std::string PerMonthRuns(const Bests& bests, const std::string& extra,
                         const std::vector<std::string>& rows = kRows) {
  TempDir dir;
  std::string expected;
  for (std::size_t first = 0; first < rows.size();) {
    std::size_t end = first;
    std::string part = kHeader;
    while (end < rows.size() && StationOf(rows[end]) == StationOf(rows[first]) &&
           MonthOf(rows[end]) == MonthOf(rows[first]))
      part += rows[end++] + "\n";
    WriteFile(dir / "part.csv", part);
    const auto best = bests.find({StationOf(rows[first]), MonthOf(rows[first])});
    if (best == bests.end()) {
      // Five day columns, two forward and three inverse ones, the note.
      for (std::size_t i = first; i < end; ++i)
        expected += rows[i] + ",,,,,,,,,,,no fit for the station and period\n";
    } else {
      const test_support::Run run = RunIn(dir.path(), SERIES_COMMAND,
                                          "-q --beta " + best->second.beta + " --shape " +
                                              best->second.shape + extra + " part.csv");
      EXPECT_EQ(run.status, 0) << run.error;
      const std::size_t body = run.output.find('\n') + 1;
      if (expected.empty()) expected = run.output.substr(0, body);
      expected += run.output.substr(body);
    }
    first = end;
  }
  return expected;
}

std::string Series() {
  std::string text = kHeader;
  for (const std::string& row : kRows) text += row + "\n";
  return text;
}

TEST(SeriesFits, GivesWhatTheRunsOfEachStationAndMonthWithItsBestLineGive) {
  const struct {
    const char* what;
    std::string extra;
    const Bests* bests;
  } cases[] = {{"daily", "", &kDaily}, {"through the day", " --diurnal", &kDiurnal}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "in.csv", Series());
    WriteFile(dir / "fits.csv", MonthFits());
    const test_support::Run run =
        RunIn(dir.path(), SERIES_COMMAND, "-q --fits fits.csv" + c.extra + " in.csv");
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.error, "");
    const std::string expected = PerMonthRuns(*c.bests, c.extra);
    // The first row's header is the one of a run with values.
    ASSERT_EQ(expected.rfind(kHeader.substr(0, kHeader.size() - 1) + ",day_of_year,", 0), 0u);
    EXPECT_EQ(run.output, expected);
  }
}

TEST(SeriesFits, ATableWithoutStationsOrBySeasonHoldsEveryRowsLine) {
  // A fit of a series without stations holds the lines of every row; by
  // season, January and February are DJF, April MAM, July JJA.
  const std::string all = kFitsHeader + FitLine("", "all", "cloud_shape", "2", "0.5", "yes");
  std::string seasons = kFitsHeader;
  for (const char* station : {"north", "south"}) {
    seasons += FitLine(station, "DJF", "cloud_shape", "1", "0.125", "yes");
    seasons += FitLine(station, "MAM", "cloud_shape", "3", "1.75", "yes");
    seasons += FitLine(station, "JJA", "cloud_shape", "2", "-0.25", "yes");
  }
  Bests every, by_season;
  for (const std::string& row : kRows) {
    const int month = MonthOf(row);
    every[{StationOf(row), month}] = {"2", "0.5"};
    by_season[{StationOf(row), month}] = month <= 2   ? Best{"1", "0.125"}
                                         : month <= 5 ? Best{"3", "1.75"}
                                                      : Best{"2", "-0.25"};
  }
  const struct {
    const char* what;
    std::string fits;
    const Bests* bests;
  } cases[] = {{"no stations", all, &every}, {"seasons", seasons, &by_season}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "in.csv", Series());
    WriteFile(dir / "fits.csv", c.fits);
    const test_support::Run run = RunIn(dir.path(), SERIES_COMMAND, "-q --fits fits.csv in.csv");
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.output, PerMonthRuns(*c.bests, ""));
  }
}

// The best lines of `model` in a table quorvane-fit wrote by month (no
// quoted fields), by station and month.
Bests BestsOf(const std::string& table, const std::string& model) {
  Bests bests;
  const std::vector<std::string> lines = test_support::Lines(table);
  std::map<std::string, std::size_t> at;
  std::vector<std::string> names;
  std::string field;
  std::istringstream header(lines.at(0));
  while (std::getline(header, field, ',')) at[field] = names.size(), names.push_back(field);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::istringstream in(lines[i]);
    while (std::getline(in, field, ',')) fields.push_back(field);
    fields.resize(names.size());
    if (fields[at["model"]] != model || fields[at["best"]] != "yes") continue;
    bests[{fields[at["station"]], std::stoi(fields[at["period"]])}] = {fields[at["shape"]],
                                                                       fields[at["beta"]]};
  }
  return bests;
}

TEST(SeriesFits, TakesQuorvaneFitsOwnTable) {
  // Two years of January, April and July at two stations; the sunshine
  // falls with the cover.  quorvane-fit's table by month, fed to --fits,
  // gives what the runs of each station and month with its best line give;
  // the model through the day where the table holds its lines.
  std::vector<std::string> rows;
  for (const char* station : {"north,", "south,"})
    for (int month : {1, 4, 7})
      for (int year : {2014, 2015})
        for (int day = 1; day <= 28; day += 3) {
          const int oktas = (day * 3 + month + year) % 9;
          char row[128];
          std::snprintf(row, sizeof row, "%s%d-%02d-%02d,%s,%d,%.1f,", station, year, month, day,
                        *station == 'n' ? "52.1,5.18" : "-33.9,18.6", oktas,
                        (8 - oktas) * (month == 4 ? 1.25 : 0.75));
          rows.push_back(row);
        }
  // Sorted by station and date, as quorvane-import writes a series.
  std::sort(rows.begin(), rows.end());
  std::string series = kHeader;
  for (const std::string& row : rows) series += row + "\n";
  TempDir dir;
  WriteFile(dir / "in.csv", series);
  const test_support::Run fit = RunIn(dir.path(), FIT_COMMAND, "-q --by month -o fits.csv in.csv");
  ASSERT_EQ(fit.status, 0) << fit.error;
  const std::string table = ReadFile(dir / "fits.csv");
  const struct {
    const char* model;
    std::string extra;
  } cases[] = {{"cloud_shape", ""}, {"diurnal_shape", " --diurnal"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const Bests bests = BestsOf(table, c.model);
    const test_support::Run run =
        RunIn(dir.path(), SERIES_COMMAND, "-q --fits fits.csv" + c.extra + " in.csv");
    if (bests.empty()) {
      // A quorvane-fit without the model through the day.
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.error.find("holds no best diurnal_shape line"), std::string::npos);
      continue;
    }
    EXPECT_EQ(bests.size(), 6u);
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.output, PerMonthRuns(bests, c.extra, rows));
  }
  EXPECT_FALSE(BestsOf(table, "cloud_shape").empty());
}

const std::string kP = "quorvane-series: ";

const test_support::Refusal kRefusals[] = {
    {"no best line of the model through the day", "--fits cloud.csv --diurnal", "", 1,
     kP + "cloud.csv: holds no best diurnal_shape line (the model through the day): fit that "
          "model (quorvane-fit), or take its best cloud_shape lines without --diurnal\n"},
    {"no best line of the daily model", "--fits diurnal.csv", "", 1,
     kP + "diurnal.csv: holds no best cloud_shape line (the daily model): fit that model "
          "(quorvane-fit), or take its best diurnal_shape lines with --diurnal\n"},
    {"a best line's beta no number", "--fits bad.csv", "", 1,
     kP + "bad.csv: line 3: column 5 (beta): \"x\" is no number: a best line has a finite "
          "beta\n"},
    {"a table of fits without a best column", "--fits nobest.csv", "", 1,
     kP + "nobest.csv: line 1: no column \"best\": a table of fits (quorvane-fit's) has the "
          "columns station, period, model, best, shape and beta\n"},
    {"no table of fits", "--fits none.csv", "", 1,
     kP + "none.csv: cannot open: No such file or directory\n"},
    {"--fits and --beta", "--fits cloud.csv --beta 0.5", "", 2,
     kP + "--fits and --beta: the table of fits gives each row its beta and shape: give one or "
          "the other\nTry 'quorvane-series --help'.\n"},
    {"--fits and --shape", "--shape 1 --fits cloud.csv", "", 2,
     kP + "--fits and --shape: the table of fits gives each row its beta and shape: give one or "
          "the other\nTry 'quorvane-series --help'.\n"},
    {"--fits and a shape column", "--fits cloud.csv", "", 1,
     kP + "in.csv: line 1: column 3 (shape): beside --fits, which gives each row its beta and "
          "shape: drop the column or read it under another name (--rename)\n"},
    {"the table of fits as the output", "--fits out.csv", "", 2,
     kP + "out.csv: is the table of fits (--fits) out.csv; give -o another file\nTry "
          "'quorvane-series --help'.\n"},
};

TEST(SeriesFits, RefusesWithOneLineAndWritesNothing) {
  const std::map<std::string, std::string> files = {
      {"cloud.csv", kFitsHeader + FitLine("", "all", "cloud_shape", "1", "0.5", "yes")},
      {"diurnal.csv", kFitsHeader + FitLine("", "all", "cloud_shape", "1", "0.5", "no") +
                          FitLine("", "all", "diurnal_shape", "1", "-0.5", "yes")},
      {"bad.csv", kFitsHeader + FitLine("", "all", "cloud_shape", "1", "0.5", "no") +
                      FitLine("", "all", "cloud_shape", "2", "x", "yes")},
      {"nobest.csv", "station,period,model,shape,beta\n,all,cloud_shape,1,0.5\n"}};
  for (test_support::Refusal r : kRefusals) {
    r.csv = std::string(r.what) == "--fits and a shape column"
                ? "date,cloud_cover,shape,latitude,longitude\n2014-06-21,0.5,1,46,14\n"
                : "date,cloud_cover,latitude,longitude\n2014-06-21,0.5,46,14\n";
    test_support::ExpectRefused(SERIES_COMMAND, "-o out.csv in.csv " + r.args, r, files);
  }
}

}  // namespace
