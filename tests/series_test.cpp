// quorvane-series end to end: every model value of a row against cover2sd
// and sd2cover run on the one-value "input.txt" of that row and against
// values computed here; the site forms, the CSV forms, the refusals and a
// round trip from covers to sunshine and back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/diurnal.hpp"
#include "model/per_row.hpp"
#include "support.hpp"
#include "support/bits.hpp"

namespace {

using test_support::ReadFile;
using test_support::Refusal;
using test_support::Snapshot;
using test_support::TempDir;
using test_support::WriteFile;

// The output as a table: names and rows of fields (the outputs here hold
// no quoted fields).
struct Table {
  std::vector<std::string> names;
  std::vector<std::map<std::string, std::string>> rows;
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.push_back("");
  return fields;
}

Table ParseTable(const std::string& text) {
  Table t;
  const auto lines = test_support::Lines(text);
  if (lines.empty()) return t;
  t.names = Split(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = Split(lines[i]);
    EXPECT_EQ(fields.size(), t.names.size()) << lines[i];
    std::map<std::string, std::string> row;
    for (std::size_t j = 0; j < fields.size() && j < t.names.size(); ++j)
      row[t.names[j]] = fields[j];
    t.rows.push_back(row);
  }
  return t;
}

// Runs quorvane-series in a fresh folder on `csv` (as in.csv) with `args`.
test_support::Run Series(const std::string& args, const std::string& csv) {
  TempDir dir;
  WriteFile(dir / "in.csv", csv);
  return test_support::RunIn(dir.path(), SERIES_COMMAND, args + " in.csv");
}

Table SeriesTable(const std::string& args, const std::string& csv) {
  const test_support::Run run = Series(args, csv);
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.error, "");
  return ParseTable(run.output);
}

double Number(const std::string& text) { return std::stod(text); }

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, decimals == 1 ? "%1.1f" : "%1.2f", value);
  return text;
}

std::string Exact(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Days of a common year before each month, written here from the calendar.
const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// What the programs write for one row: the header times, the forward cells
// for cover N and the inverse cell for SD.
struct Programs {
  std::string sunrise, sunset, daytime;  // header texts
  std::string percent, hours, cover;     // table cells
};

std::string HeaderValue(const std::string& file, const std::string& label) {
  for (const std::string& line : test_support::Lines(file))
    if (line.rfind(label, 0) == 0) {
      std::istringstream in(line.substr(label.size()));
      std::string value;
      in >> value;
      return value;
    }
  return "?";
}

// The last word of the first table row of a table.
std::string Cell(const std::string& file) {
  const auto lines = test_support::TableLines(file);
  std::istringstream in(lines.size() > 2 ? lines[2] : "");
  std::string word, last;
  while (in >> word) last = word;
  return last;
}

Programs RunPrograms(const std::string& site, int day, int month, const std::string& beta,
                     const std::string& shape, double N, double SD) {
  TempDir dir;
  std::istringstream six(site);
  std::string text, value;
  while (six >> value) text += value + "\n";
  text += std::to_string(day) + "\n" + std::to_string(month) + "\n";
  text += beta + "\n" + beta + "\n1\n";                          // one beta column
  text += Exact(N) + "\n" + Exact(N) + "\n1\n";                  // one cover row
  text += Exact(SD) + "\n" + Exact(SD) + "\n1\n2014\n" + shape;  // one SD row
  WriteFile(dir / "input.txt", text + "\n");
  EXPECT_EQ(test_support::RunIn(dir.path(), COVER2SD).status, 0);
  EXPECT_EQ(test_support::RunIn(dir.path(), SD2COVER).status, 0);
  const std::string percentage = ReadFile(dir / "Quorvane_output_percentage.txt");
  return {HeaderValue(percentage, "Sunrise: "),
          HeaderValue(percentage, "Sunset: "),
          HeaderValue(percentage, "Daytime: "),
          Cell(percentage),
          Cell(ReadFile(dir / "Quorvane_output_absolute.txt")),
          Cell(ReadFile(dir / "Quorvane_output.txt"))};
}

struct RowCase {
  const char* what;
  const char* site;  // --site
  const char* date;
  const char* beta;
  const char* shape;
  const char* cloud_column;
  const char* cloud;
  const char* sunshine_column;
  const char* sunshine;
  const char* note;
};

// Cover as a fraction and sunshine in hours, by the units' definitions.
double CoverOf(const std::string& column, double value) {
  if (column == "cloud_oktas") return value / 8;
  if (column == "cloud_percent") return value / 100;
  return value;
}

const RowCase kRows[] = {
    {"north, summer", "46 3 0 14 30 0", "2014-06-21", "0.5", "1", "cloud_cover", "0.37",
     "sunshine_hours", "7.5", ""},
    {"south, summer, oktas and minutes", "-33 52 0 151 12 0", "20141221", "0.8", "3", "cloud_oktas",
     "5", "sunshine_minutes", "420", ""},
    {"south, winter, percent", "-33 52 0 151 12 0", "1999-06-21", "0.25", "2", "cloud_percent",
     "62.5", "sunshine_percent", "45.5", ""},
    {"polar day", "78 55 0 11 56 0", "2014-06-21", "0.3", "2", "cloud_cover", "0.6",
     "sunshine_hours", "10.2", ""},
    {"polar night, north", "78 55 0 11 56 0", "2014-12-21", "0.3", "1", "cloud_cover", "0.5",
     "sunshine_hours", "0", "polar night"},
    {"polar night, south", "-78 0 0 -70 0 0", "2014-06-21", "0.3", "3", "cloud_oktas", "4",
     "sunshine_percent", "0", "polar night"},
    {"29 February", "46 3 0 14 30 0", "2012-02-29", "0.7", "2", "cloud_cover", "0.2",
     "sunshine_hours", "6.1", ""},
    {"equator, cover 0 and the whole day", "0 0 0 0 0 0", "2014-03-21", "1", "3", "cloud_cover",
     "0", "sunshine_hours", "12", ""},
    {"cover 1, no sunshine", "52 6 0 5 11 0", "1955-11-02", "0.4", "1", "cloud_oktas", "8",
     "sunshine_minutes", "0", ""},
    {"sunshine above the day length", "46 3 0 14 30 0", "2014-06-21", "0.5", "1", "cloud_cover",
     "0.1", "sunshine_hours", "16.5", "sunshine above the day length"},
    {"missing values", "46 3 0 14 30 0", "2014-06-21", "0.5", "1", "cloud_cover", "NA",
     "sunshine_hours", "", "cloud_cover missing; sunshine_hours missing"},
    {"a cover outside 0 to 1 and a negative sunshine", "46 3 0 14 30 0", "2014-01-10", "0.5", "2",
     "cloud_oktas", "9", "sunshine_hours", "-0.5", "cover outside 0 to 1; negative sunshine"},
    {"--missing", "46 3 0 14 30 0", "2014-01-10", "0.5", "2", "cloud_oktas", "-9999",
     "sunshine_minutes", "-9999", "cloud_oktas missing; sunshine_minutes missing"},
};

TEST(Series, EveryValueIsWhatTheProgramsComputeForTheRow) {
  for (const RowCase& c : kRows) {
    SCOPED_TRACE(c.what);
    const std::string csv = std::string("date,") + c.cloud_column + "," + c.sunshine_column + "\n" +
                            c.date + "," + c.cloud + "," + c.sunshine + "\n";
    const Table t = SeriesTable(std::string("--site '") + c.site + "' --beta " + c.beta +
                                    " --shape " + c.shape + " --missing -9999",
                                csv);
    ASSERT_EQ(t.rows.size(), 1U);
    auto row = t.rows[0];
    EXPECT_EQ(row["note"], c.note);
    const std::string date = c.date;
    const bool dashes = date.size() == 10;
    const int month = std::stoi(date.substr(dashes ? 5 : 4, 2));
    const int day = std::stoi(date.substr(dashes ? 8 : 6, 2));
    EXPECT_EQ(row["day_of_year"], std::to_string(kBefore[month - 1] + day));
    const double DAY1 = Number(row["day_length_hours"]), E = Number(row["shape_factor"]);
    const double T_sr = Number(row["sunrise_hours"]), T_ss = Number(row["sunset_hours"]);
    const bool polar_night = std::string(c.note).find("polar night") != std::string::npos;
    EXPECT_EQ(polar_night, DAY1 == 0);
    if (!polar_night && DAY1 < 24) {
      EXPECT_NEAR(T_ss - T_sr, DAY1, 1e-12);
    }

    // The forward values, where the cover is one.
    const std::string cloud = c.cloud;
    double N = -1;
    if (cloud != "NA" && cloud != "-9999") N = CoverOf(c.cloud_column, Number(cloud));
    const bool forward = N >= 0 && N <= 1;
    EXPECT_EQ(row["model_sunshine_hours"].empty(), !forward);
    EXPECT_EQ(row["model_sunshine_percent"].empty(), !forward || polar_night);
    // The inverse values, where the sunshine is one and the day has a length.
    const std::string sun = c.sunshine;
    double SD = NAN;
    if (!sun.empty() && sun != "-9999" && Number(sun) >= 0 && !polar_night) {
      const double value = Number(sun);
      const std::string unit = c.sunshine_column;
      SD = unit == "sunshine_hours"     ? 100 * value / DAY1
           : unit == "sunshine_minutes" ? 100 * (value / 60) / DAY1
                                        : value;
    }
    const bool inverse = !std::isnan(SD);
    EXPECT_EQ(row["relative_sunshine_percent"].empty(), !inverse);
    EXPECT_EQ(row["model_cloud_cover"].empty(), !inverse);
    EXPECT_EQ(row["model_cloud_cover_continuous"].empty(), !inverse);

    const Programs p =
        RunPrograms(c.site, day, month, c.beta, c.shape, forward ? N : 0, inverse ? SD : 0);
    EXPECT_EQ(Fixed(T_sr, 2), p.sunrise);
    EXPECT_EQ(Fixed(T_ss, 2), p.sunset);
    EXPECT_EQ(Fixed(DAY1, 2), p.daytime);
    if (forward) {
      const double X2 = Number(row["model_sunshine_hours"]);
      EXPECT_EQ(Fixed(X2, 1), p.hours);
      if (polar_night) {
        EXPECT_EQ(X2, 0);
      }
      if (!polar_night) {
        const double X_per = Number(row["model_sunshine_percent"]);
        EXPECT_EQ(Fixed(X_per, 1), p.percent);
        // Simpson's rule over a constant integrand: 100 (1 - N)^E up to
        // the rounding of its 10001 terms.
        EXPECT_NEAR(X_per, 100 * std::pow(1 - N, E), 1e-9);
        EXPECT_NEAR(X2, DAY1 * X_per / 100, 1e-9);
      }
    }
    if (inverse) {
      EXPECT_EQ(Number(row["relative_sunshine_percent"]), SD);
      EXPECT_EQ(row["model_cloud_cover"], p.cover);
      EXPECT_EQ(Number(row["model_cloud_cover_continuous"]), 1 - std::pow(SD / 100, 1 / E));
      if (SD > 100) {
        EXPECT_EQ(row["model_cloud_cover"], "0.00");
        EXPECT_LT(Number(row["model_cloud_cover_continuous"]), 0);
      }
    }
  }
}

// The model columns of a table's rows, for comparing runs.
std::vector<std::string> ModelColumns(const Table& t) {
  std::vector<std::string> values;
  for (const auto& row : t.rows)
    for (const char* name :
         {"day_of_year", "sunrise_hours", "sunset_hours", "day_length_hours", "shape_factor",
          "model_sunshine_percent", "model_sunshine_hours", "relative_sunshine_percent",
          "model_cloud_cover", "model_cloud_cover_continuous", "note"}) {
      const auto found = row.find(name);
      values.push_back(found == row.end() ? "<none>" : found->second);
    }
  return values;
}

TEST(Series, TheThreeSiteFormsAndBetaAndShapeColumnsGiveTheSameValues) {
  const std::string days = "2014-01-15,0.3,5.5\n2014-06-21,0.8,2\n2014-06-22,,14\n";
  const Table by_site = SeriesTable("--site '46.05 0 0 14.5 0 0' --beta 0.6 --shape 3",
                                    "date,cloud_cover,sunshine_hours\n" + days);
  ASSERT_EQ(by_site.rows.size(), 3U);
  std::string with_columns = "latitude,longitude,date,cloud_cover,sunshine_hours\n";
  std::string with_stations = "station,date,cloud_cover,sunshine_hours,beta,shape\n";
  for (const std::string& line : test_support::Lines(days)) {
    with_columns += "46.05,14.5," + line + "\n";
    with_stations += "lj," + line + ",0.6,3\n";
  }
  EXPECT_EQ(ModelColumns(SeriesTable("--beta 0.6 --shape 3", with_columns)), ModelColumns(by_site));
  TempDir dir;
  WriteFile(dir / "st.txt",
            "# the list of quorvane-batch\nsyd -33 52 0 151 12 0\nlj 46.05 0 0 14.5 0 0\n");
  WriteFile(dir / "in.csv", with_stations + "syd,2014-06-21,0.8,2,0.6,3\n");
  const test_support::Run run =
      test_support::RunIn(dir.path(), SERIES_COMMAND, "--stations st.txt in.csv");
  ASSERT_EQ(run.status, 0) << run.error;
  Table stations = ParseTable(run.output);
  ASSERT_EQ(stations.rows.size(), 4U);
  const Table sydney = SeriesTable("--site '-33 52 0 151 12 0' --beta 0.6 --shape 3",
                                   "date,cloud_cover,sunshine_hours\n2014-06-21,0.8,2\n");
  EXPECT_EQ(ModelColumns({stations.names, {stations.rows[3]}}), ModelColumns(sydney));
  stations.rows.pop_back();
  EXPECT_EQ(ModelColumns(stations), ModelColumns(by_site));
  // Each row takes its own station's site: Sydney's sunrise is not Ljubljana's.
  EXPECT_NE(ModelColumns(sydney)[1], ModelColumns(by_site)[11 + 1]);
}

TEST(Series, CarriesEveryOtherFieldAsWrittenAndReadsCsvForms) {
  // A byte-order mark, CR LF, quoted fields with commas, quotes and a line
  // end, blanks around numbers, an empty line: the rows come out as they
  // went in, each with its values appended, LF-terminated.
  const std::string csv =
      "\xEF\xBB\xBF"
      "id,\"date\",remark,sunshine_h\r\n"
      "1,2014-06-21,\"clear, \"\"calm\"\"\",\" 7.5 \"\r\n"
      "\r\n"
      "2,20140622,\"two\r\nlines\",NA\r\n";
  const test_support::Run run = Series(
      "--site '46 3 0 14 30 0' --beta 0.5 --shape 1 "
      "--rename sunshine_h=sunshine_hours",
      csv);
  ASSERT_EQ(run.status, 0) << run.error;
  const auto lines = test_support::Lines(run.output);
  ASSERT_EQ(lines.size(), 4U) << run.output;
  EXPECT_EQ(lines[0],
            "id,date,remark,sunshine_hours,day_of_year,sunrise_hours,sunset_hours,"
            "day_length_hours,shape_factor,relative_sunshine_percent,model_cloud_cover,"
            "model_cloud_cover_continuous,note");
  EXPECT_EQ(lines[1].rfind("1,2014-06-21,\"clear, \"\"calm\"\"\",\" 7.5 \",172,", 0), 0U);
  EXPECT_EQ(lines[2], "2,20140622,\"two\r");
  EXPECT_EQ(lines[3].rfind("lines\",NA,173,", 0), 0U);
  EXPECT_EQ(lines[3].substr(lines[3].size() - 26), ",,,,sunshine_hours missing");
  // Without a rename the header is the input's own, byte for byte.
  const test_support::Run plain = Series("--site '46 3 0 14 30 0' --beta 0.5 --shape 1",
                                         "\"date\",cloud_cover\n2014-06-21,0.5\n");
  EXPECT_EQ(test_support::Lines(plain.output)[0].rfind("\"date\",cloud_cover,day_of_year,", 0), 0U);
  // Standard input, with "-" or without FILE, and "--" before a FILE.
  TempDir dir;
  WriteFile(dir / "-in.csv", "date,cloud_cover\n2014-06-21,0.5\n");
  const std::string args = "--site '46 3 0 14 30 0' --beta 0.5 --shape 1";
  const test_support::Run named =
      test_support::RunIn(dir.path(), SERIES_COMMAND, args + " -- -in.csv");
  EXPECT_EQ(named.status, 0) << named.error;
  EXPECT_EQ(test_support::RunIn(dir.path(), "/bin/sh",
                                "-c \"'" SERIES_COMMAND "' " + args + " - <./-in.csv\"")
                .output,
            named.output);
  EXPECT_EQ(test_support::RunIn(dir.path(), "/bin/sh",
                                "-c \"'" SERIES_COMMAND "' " + args + " <./-in.csv\"")
                .output,
            named.output);
}

TEST(Series, WritesOutOnlyWhenTheRunSucceeds) {
  TempDir dir;
  WriteFile(dir / "in.csv", "date,cloud_cover\n2014-06-21,0.5\n");
  WriteFile(dir / "out.csv", "earlier\n");
  const std::string args = "--site '46 3 0 14 30 0' --beta 0.5 --shape 1 ";
  const test_support::Run run =
      test_support::RunIn(dir.path(), SERIES_COMMAND, args + "-o out.csv in.csv");
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(ReadFile(dir / "out.csv"),
            test_support::RunIn(dir.path(), SERIES_COMMAND, args + "in.csv").output);
  // The input itself as OUT: read whole before it is replaced.
  const std::string expected = ReadFile(dir / "out.csv");
  EXPECT_EQ(test_support::RunIn(dir.path(), SERIES_COMMAND, args + "-o in.csv in.csv").status, 0);
  EXPECT_EQ(ReadFile(dir / "in.csv"), expected);
  const test_support::Run help = test_support::RunIn(dir.path(), SERIES_COMMAND, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("usage: quorvane-series [options] [FILE]\n", 0), 0U);
}

const std::string kRun = "--site '46 3 0 14 30 0' --beta 0.5 --shape 1 ";
const std::string kHead = "date,cloud_cover\n";
const std::string kP = "quorvane-series: ";

const Refusal kRefusals[] = {
    {"no date column", kRun, "day,cloud_cover\n2014-06-21,0.5\n", 1,
     kP + "in.csv: line 1: no \"date\" column\n"},
    {"an impossible date", kRun, kHead + "2014-06-21,0.5\n2014-02-30,0.5\n", 1,
     kP + "in.csv: line 3: column 1 (date): \"2014-02-30\" is no day of the calendar\n"},
    {"29 February of a common year", kRun, kHead + "2013-02-29,0.5\n", 1,
     kP + "in.csv: line 2: column 1 (date): \"2013-02-29\" is no day of the calendar\n"},
    {"an unreadable date", kRun, kHead + "21.06.2014,0.5\n", 1,
     kP + "in.csv: line 2: column 1 (date): \"21.06.2014\" is no date: write YYYY-MM-DD or "
          "YYYYMMDD\n"},
    {"a field that is no number", kRun, kHead + "2014-06-21,0,5\n", 1,
     kP + "in.csv: line 2: 3 fields where the header has 2\n"},
    {"a cover that is no number", kRun, kHead + "2014-06-21,half\t\n", 1,
     kP + "in.csv: line 2: column 2 (cloud_cover): \"half\\t\" is no number (missing values: "
          "empty, NA, nan)\n"},
    {"a station not in the list", "--stations st.txt --beta 0.5 --shape 1 ",
     "station,date,cloud_cover\nlj,2014-06-21,0.5\nkoper,2014-06-21,0.5\n", 1,
     kP + "in.csv: line 3: column 1 (station): \"koper\" is not in the station list st.txt\n"},
    {"no site", "--beta 0.5 --shape 1 ", kHead + "2014-06-21,0.5\n", 1,
     kP + "in.csv: line 1: no site: give --site, or --stations with a \"station\" column, or "
          "latitude and longitude columns\n"},
    {"the site twice", kRun, "latitude,longitude,date,cloud_cover\n46,14,2014-06-21,0.5\n", 1,
     kP + "in.csv: line 1: the site is given twice: by the latitude and longitude columns and by "
          "--site\n"},
    {"the site twice on the command line", kRun + "--stations st.txt ", kHead, 2,
     kP + "the site is given twice: --site and --stations\nTry 'quorvane-series --help'.\n"},
    {"no observation", kRun, "date,cloud\n2014-06-21,0.5\n", 1,
     kP + "in.csv: line 1: no observation column: give cloud_cover, cloud_oktas or "
          "cloud_percent, or sunshine_hours, sunshine_minutes or sunshine_percent (--rename "
          "OLD=NEW renames one)\n"},
    {"two cloud columns", kRun, "date,cloud_oktas,cloud_cover\n2014-06-21,4,0.5\n", 1,
     kP + "in.csv: line 1: columns 2 (cloud_oktas) and 3 (cloud_cover) are two cloud covers: "
          "keep one\n"},
    {"two sunshine columns", kRun, "date,sunshine_hours,sunshine_percent\n2014-06-21,4,50\n", 1,
     kP + "in.csv: line 1: columns 2 (sunshine_hours) and 3 (sunshine_percent) are two sunshine "
          "durations: keep one\n"},
    {"a shape column value other than 1, 2, 3", "--site '46 3 0 14 30 0' --beta 0.5 ",
     "date,cloud_cover,shape\n2014-06-21,0.5,4\n", 1,
     kP + "in.csv: line 2: column 3 (shape): \"4\" is no cloud shape: give 1 (cuboidal), 2 "
          "(cylindrical) or 3 (semi-ellipsoidal)\n"},
    {"--shape other than 1, 2, 3", "--site '46 3 0 14 30 0' --beta 0.5 --shape 2.5 ", kHead, 2,
     kP + "--shape: \"2.5\" is no cloud shape: give 1 (cuboidal), 2 (cylindrical) or 3 "
          "(semi-ellipsoidal)\n"},
    {"a missing beta", "--site '46 3 0 14 30 0' --shape 1 ",
     "date,cloud_cover,beta\n2014-06-21,0.5,NA\n", 1,
     kP + "in.csv: line 2: column 3 (beta): \"NA\" is missing: every row needs this value\n"},
    {"beta twice", kRun, "date,cloud_cover,beta\n2014-06-21,0.5,1\n", 1,
     kP + "in.csv: line 1: beta is given twice: by a column and by --beta\n"},
    {"an unknown option", kRun + "--sight x ", kHead, 2,
     kP + "unknown option --sight\nTry 'quorvane-series --help'.\n"},
    {"an option without its value", "--beta", kHead, 2,
     kP + "--beta needs a number\nTry 'quorvane-series --help'.\n"},
    {"an unknown option in a cluster, named as given", kRun + "-ab ", kHead, 2,
     kP + "unknown option -ab\nTry 'quorvane-series --help'.\n"},
    {"a file name that looks like options", kRun + "-in.csv ", kHead, 2,
     kP + "unknown option -in.csv\nTry 'quorvane-series --help'.\n"},
    {"the station list as the output", "--stations out.csv --beta 0.5 --shape 1 ", kHead, 2,
     kP + "out.csv: is the station list (--stations) out.csv; give -o another file\nTry "
          "'quorvane-series --help'.\n"},
    {"lines that end in CR alone", kRun, "date,cloud_cover\r2014-06-21,0.5\r2014-06-22,0.5\r", 1,
     kP + "in.csv: line 1: column 2: a carriage return (\\r) without a line feed: lines end in "
          "LF or CR LF, not in CR alone\n"},
    {"a carriage return alone after a quoted field", kRun,
     kHead + "2014-06-21,\"0.5\"\r\n"
             "2014-06-22,\"0.5\"\r2014-06-23,0.5\n",
     1,
     kP + "in.csv: line 3: column 2 (cloud_cover): a carriage return (\\r) without a line feed: "
          "lines end in LF or CR LF, not in CR alone\n"},
    {"a quoted field not closed", kRun, kHead + "2014-06-21,\"0.5\n", 1,
     kP + "in.csv: line 2: column 2 (cloud_cover): the quoted field is not closed\n"},
    {"a column the command writes", kRun, "date,cloud_cover,note\n2014-06-21,0.5,x\n", 1,
     kP + "in.csv: line 1: column 3: \"note\" is a column this command writes: rename it "
          "(--rename)\n"},
    {"a rename of no column", kRun + "--rename sun=sunshine_hours ", kHead, 1,
     kP + "in.csv: line 1: --rename sun=sunshine_hours: no column is named \"sun\"\n"},
};

TEST(Series, RefusesBadInputWithOneLineAndWritesNothing) {
  for (const Refusal& r : kRefusals)
    test_support::ExpectRefused(SERIES_COMMAND, "-o out.csv in.csv " + r.args, r,
                                {{"st.txt", "lj 46 3 0 14 30 0\n"}});
}

// A day without length is noted on every row of it, whatever else the note
// says; a sunshine of -0 is 0 % of the day, never "-0".
TEST(Series, PolarNightOnEveryRowOfItsDayAndNoNegativeZero) {
  const Table t = SeriesTable("--site '80 0 0 14 30 0' --beta 0.5 --shape 1",
                              "date,cloud_oktas,sunshine_hours\n"
                              "2014-12-21,9,-0\n"
                              "2014-12-21,,1\n"
                              "2014-12-21,4,-2\n"
                              "2014-06-21,4,-0\n"
                              "2014-06-21,4,-0.0e0\n");
  ASSERT_EQ(t.rows.size(), 5u);
  EXPECT_EQ(t.rows[0].at("note"), "cover outside 0 to 1; polar night");
  EXPECT_EQ(t.rows[1].at("note"), "cloud_oktas missing; polar night");
  EXPECT_EQ(t.rows[2].at("note"), "polar night; negative sunshine");
  for (int i : {3, 4}) {
    EXPECT_EQ(t.rows[i].at("relative_sunshine_percent"), "0") << i;
    EXPECT_EQ(t.rows[i].at("note"), "") << i;
  }
  const Table percent = SeriesTable("--site '46 3 0 14 30 0' --beta 0.5 --shape 1",
                                    "date,sunshine_percent\n2014-06-21,-0\n");
  ASSERT_EQ(percent.rows.size(), 1u);
  EXPECT_EQ(percent.rows[0].at("relative_sunshine_percent"), "0");
}

// Covers to sunshine hours and back: the continuous cover of a cell's own
// hours is its cover again.  The hours carry the rounding of Simpson's sum
// (10001 terms, a relative error below 1e-12) and of a few conversions; the
// cover moves by (1 - N) / E times that relative error, so for shape
// factors of 0.5 and more it comes back within 1e-9.
TEST(Series, CoversComeBackFromTheirSunshine) {
  std::string covers = "date,cloud_cover\n";
  for (int day = 1; day <= 28; day += 9)
    for (int i = 0; i <= 20; ++i) {
      char line[40];
      std::snprintf(line, sizeof line, "2014-%02d-%02d,%g\n", 1 + day % 12, day, i * 0.05);
      covers += line;
    }
  for (const char* shape : {"1", "2", "3"}) {
    SCOPED_TRACE(shape);
    const std::string args = std::string("--site '46 3 0 14 30 0' --beta 0.4 --shape ") + shape;
    const Table forward = SeriesTable(args, covers);
    std::string sunshine = "date,cover,sunshine_hours\n";
    for (const auto& row : forward.rows) {
      ASSERT_GE(Number(row.at("shape_factor")), 0.5);
      sunshine += row.at("date") + "," + row.at("cloud_cover") + "," +
                  row.at("model_sunshine_hours") + "\n";
    }
    const Table back = SeriesTable(args, sunshine);
    ASSERT_EQ(back.rows.size(), forward.rows.size());
    for (const auto& row : back.rows)
      EXPECT_NEAR(Number(row.at("model_cloud_cover_continuous")), Number(row.at("cover")), 1e-9)
          << row.at("date");
  }
}

// ---------------------------------------------------------------- --diurnal

// Each row of --diurnal against model::diurnal computed here on the row's
// solar day (latitude and longitude columns in decimal degrees: the site of
// those degrees with minutes and seconds 0): the sunshine of the cover,
// E at noon, the continuous cover of the relative sunshine and the nearest
// cover of the fine table of the diurnal percentages, bit for bit; the
// day's columns as without the option.
TEST(Series, DiurnalGivesModelDiurnalsValues) {
  struct Case {
    double latitude, longitude;
    const char* date;
    double beta;
    int shape;
    const char* cover;
    const char* hours;
  } const cases[] = {
      {46.05, 14.5, "2014-06-21", 0.5, 1, "0.375", "7.5"},
      {46.05, 14.5, "2014-01-10", -0.8, 2, "0.875", "1.2"},
      {-33.87, 151.2, "2014-12-21", 2.5, 3, "0", "14.1"},
      {23.44, 0, "2014-06-21", 6, 3, "1", "0"},             // the sun at the zenith at noon
      {78.9, 11.9, "2014-06-21", 0.3, 2, "0.625", "10.2"},  // polar day
      {0, -78.5, "2014-03-21", 0.25, 1, "0.5", "12.5"},     // above the day length
      {52.1, 5.18, "1955-11-02", 0.9, 1, "0.125", "3.3"},
      {-12.5, 130.9, "2014-08-01", 0.4, 2, "0.999", "10.9"},
  };
  std::string csv = "latitude,longitude,date,beta,shape,cloud_cover,sunshine_hours\n";
  for (const Case& c : cases) {
    char line[160];
    std::snprintf(line, sizeof line, "%.17g,%.17g,%s,%.17g,%d,%s,%s\n", c.latitude, c.longitude,
                  c.date, c.beta, c.shape, c.cover, c.hours);
    csv += line;
  }
  const Table diurnal = SeriesTable("--diurnal", csv);
  const Table daily = SeriesTable("", csv);
  ASSERT_EQ(diurnal.rows.size(), std::size(cases));
  ASSERT_EQ(diurnal.names, daily.names);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.date + std::string(" at ") + std::to_string(c.latitude));
    auto row = diurnal.rows[i];
    for (const char* name : {"day_of_year", "sunrise_hours", "sunset_hours", "day_length_hours",
                             "relative_sunshine_percent"})
      EXPECT_EQ(row[name], daily.rows[i].at(name)) << name;
    EXPECT_NE(row["shape_factor"], daily.rows[i].at("shape_factor"));
    EXPECT_EQ(row["note"], daily.rows[i].at("note"));
    const std::string date = c.date;
    const model::SolarDay solar =
        model::SolarDayOf({c.latitude, 0, 0, c.longitude, 0, 0}, std::stod(date.substr(8, 2)),
                          std::stod(date.substr(5, 2)));
    model::diurnal::Day day;
    model::diurnal::DayOf(solar, c.shape, day);
    const model::diurnal::Sunshine cell =
        model::diurnal::SunshineOf(day, c.beta, std::stod(c.cover));
    ASSERT_EQ(cell.refusal, model::diurnal::Refusal::kNone);
    EXPECT_TRUE(support::SameBits(Number(row["shape_factor"]), cell.E_noon));
    EXPECT_TRUE(support::SameBits(Number(row["model_sunshine_percent"]), cell.X_per));
    EXPECT_TRUE(support::SameBits(Number(row["model_sunshine_hours"]), cell.X2));
    const double p = Number(row["relative_sunshine_percent"]);
    const model::diurnal::Cover cover = model::diurnal::CoverOf(day, c.beta, p);
    ASSERT_EQ(cover.refusal, model::diurnal::Refusal::kNone);
    EXPECT_TRUE(support::SameBits(Number(row["model_cloud_cover_continuous"]), cover.cover));
    model::FineColumn fine;
    model::diurnal::FillFineColumn(day, c.beta, fine);
    EXPECT_EQ(row["model_cloud_cover"], Fixed(fine.M[2 * model::NearestCover(fine, p)], 2));
    if (p > 100) {
      EXPECT_EQ(row["model_cloud_cover"], "0.00");
      EXPECT_LT(cover.cover, 0);
    }
  }
}

// Where the factor falls below 0 through the day the row has no model
// sunshine and no covers, and says why; never a value above 100 nor an
// infinity.  The daily model of the same rows gives both (with beta of the
// opposite sign, as the daily evaluation needs for the same effect).
TEST(Series, DiurnalLeavesOutWhatNoUserCanUse) {
  const std::string csv =
      "date,beta,shape,cloud_cover,sunshine_hours\n"
      "2014-06-21,4,1,1,5\n"
      "2014-06-21,1.5,2,0.5,5\n"
      "2014-06-21,0.5,1,1,5\n"
      "2014-12-21,1.5,2,0.5,0\n";
  const Table t = SeriesTable("--site '46 3 0 14 30 0' --diurnal", csv);
  ASSERT_EQ(t.rows.size(), 4u);
  for (int i : {0, 1}) {
    auto row = t.rows[static_cast<std::size_t>(i)];
    EXPECT_EQ(row["note"], "shape factor below 0 during the day") << i;
    for (const char* name : {"model_sunshine_percent", "model_sunshine_hours", "model_cloud_cover",
                             "model_cloud_cover_continuous"})
      EXPECT_EQ(row[name], "") << name;
    EXPECT_LT(Number(row["shape_factor"]), 0);
    EXPECT_NE(row["relative_sunshine_percent"], "");
  }
  // Cover 1 leaves no sunshine under an admissible beta.
  EXPECT_EQ(t.rows[2].at("model_sunshine_percent"), "0");
  EXPECT_EQ(t.rows[2].at("note"), "");
  // In December the noon sun is low enough for the beta of June's second row.
  EXPECT_EQ(t.rows[3].at("note"), "");
  EXPECT_EQ(t.rows[3].at("model_cloud_cover_continuous"), "1");
  for (const auto& row : t.rows)
    for (const auto& field : row) {
      if (field.first == "note" || field.first == "date" || field.second.empty()) continue;
      const double x = Number(field.second);
      EXPECT_TRUE(std::isfinite(x)) << field.first;
      if (field.first == "model_sunshine_percent") {
        EXPECT_LE(x, 100);
      }
    }
  const Table daily = SeriesTable("--site '46 3 0 14 30 0' --beta -4 --shape 1",
                                  "date,cloud_cover\n2014-06-21,1\n2014-06-21,0.5\n");
  ASSERT_EQ(daily.rows.size(), 2u);
  EXPECT_EQ(daily.rows[0].at("model_sunshine_percent"), "inf");
  EXPECT_GT(Number(daily.rows[1].at("model_sunshine_percent")), 100);
}

}  // namespace

namespace {

// Progress on a terminal: a series that arrives in two parts a second and
// more apart runs long enough for the progress line, which says how many
// rows were read, is drawn over itself with a carriage return and erased at
// the end.  It never reaches the output, and without a terminal, or with
// --quiet, nothing is drawn at all.
TEST(Series, ProgressOnATerminalOnlyAndNeverInTheOutput) {
  TempDir dir;
  std::string first = "date,cloud_cover,sunshine_hours\n", second;
  for (int i = 0; i < 20000; ++i) {
    first += "2014-06-21,0.5,7.5\n";
    second += "2014-12-21,0.25,3\n";
  }
  WriteFile(dir / "first.csv", first);
  WriteFile(dir / "second.csv", second);
  const std::string args = " --site '46 3 0 14 30 0' --beta 0.5 --shape 1 -o ";
  const std::string slow = "(cat first.csv; sleep 1.5; cat second.csv) | '" +
                           test_support::CommandPath(SERIES_COMMAND) + "'" + args;
  const test_support::Run shown = test_support::RunOnTerminal(dir.path(), slow + "shown.csv");
  ASSERT_EQ(shown.status, 0) << shown.output;
  EXPECT_NE(shown.output.find("\rquorvane-series: "), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find(" rows read, 0:0"), std::string::npos) << shown.output;
  EXPECT_EQ(shown.output.substr(shown.output.size() - 4), "\r\033[K") << shown.output;
  const test_support::Run quiet =
      test_support::RunOnTerminal(dir.path(), slow + "quiet.csv --quiet");
  ASSERT_EQ(quiet.status, 0) << quiet.output;
  EXPECT_EQ(quiet.output, "");
  // Without a terminal: standard error is a file, and stays empty.
  WriteFile(dir / "all.csv", first + second);
  const test_support::Run plain =
      test_support::RunIn(dir.path(), SERIES_COMMAND, args + "plain.csv all.csv");
  ASSERT_EQ(plain.status, 0) << plain.error;
  EXPECT_EQ(plain.error, "");
  EXPECT_EQ(ReadFile(dir / "shown.csv"), ReadFile(dir / "plain.csv"));
  EXPECT_EQ(ReadFile(dir / "quiet.csv"), ReadFile(dir / "plain.csv"));
}

}  // namespace
