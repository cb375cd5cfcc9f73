// quorvane-fit end to end, in fresh folders: records made by the model
// (quorvane-series writes their sunshine) fitted back; the figures of the
// reported beta recomputed here from quorvane-series's values for it (for
// the model through the day, from model::diurnal's cells of each row's
// day, formed here); the periods, stations and rows left out; the
// refusals; the staged output; the pictures in a folder whose name gnuplot
// must never see, and what an interrupted drawing leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fit_reference.hpp"
#include "model/diurnal.hpp"
#include "model/per_row.hpp"
#include "support.hpp"

namespace {

using test_support::PngSize;
using test_support::ReadFile;
using test_support::Refusal;
using test_support::Snapshot;
using test_support::TempDir;
using test_support::WriteFile;

// A CSV without quoted fields, as rows of named fields.
using CsvRow = std::map<std::string, std::string>;

std::vector<std::string> Split(const std::string& line, char separator = ',') {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!line.empty() && line.back() == separator) fields.push_back("");
  return fields;
}

std::vector<CsvRow> ParseCsv(const std::string& text) {
  const auto lines = test_support::Lines(text);
  std::vector<CsvRow> rows;
  if (lines.empty()) return rows;
  const auto names = Split(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = Split(lines[i]);
    EXPECT_EQ(fields.size(), names.size()) << lines[i];
    CsvRow row;
    for (std::size_t j = 0; j < fields.size() && j < names.size(); ++j) row[names[j]] = fields[j];
    rows.push_back(row);
  }
  return rows;
}

// Runs `program` in a fresh folder on `csv` (in.csv) with `args`.
test_support::Run RunOn(const char* program, const std::string& args, const std::string& csv) {
  TempDir dir;
  WriteFile(dir / "in.csv", csv);
  return test_support::RunIn(dir.path(), program, args + " in.csv");
}

std::vector<CsvRow> Fit(const std::string& args, const std::string& csv) {
  const test_support::Run run = RunOn(FIT_COMMAND, args, csv);
  EXPECT_EQ(run.status, 0) << run.error;
  return ParseCsv(run.output);
}

std::vector<CsvRow> Series(const std::string& args, const std::string& csv) {
  const test_support::Run run = RunOn(SERIES_COMMAND, args, csv);
  EXPECT_EQ(run.status, 0) << run.error;
  return ParseCsv(run.output);
}

std::string Exact(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The line of a cloud shape (model "cloud_shape").
const CsvRow* Line(const std::vector<CsvRow>& lines, const std::string& period, int shape,
                   const std::string& station = "") {
  for (const CsvRow& row : lines)
    if (row.at("station") == station && row.at("period") == period &&
        row.at("model") == "cloud_shape" && row.at("shape") == std::to_string(shape))
      return &row;
  return nullptr;
}

// The line of a shape of the model through the day (model "diurnal_shape").
const CsvRow* DiurnalLine(const std::vector<CsvRow>& lines, const std::string& period, int shape,
                          const std::string& station = "") {
  for (const CsvRow& row : lines)
    if (row.at("station") == station && row.at("period") == period &&
        row.at("model") == "diurnal_shape" && row.at("shape") == std::to_string(shape))
      return &row;
  return nullptr;
}

// The line of a baseline ("one_minus_n", "power", "linear").
const CsvRow* Baseline(const std::vector<CsvRow>& lines, const std::string& period,
                       const std::string& model, const std::string& station = "") {
  for (const CsvRow& row : lines)
    if (row.at("station") == station && row.at("period") == period && row.at("model") == model)
      return &row;
  return nullptr;
}

// The lines of the cloud shapes (of the model through the day).
std::vector<CsvRow> Shapes(const std::vector<CsvRow>& lines,
                           const std::string& model = "cloud_shape") {
  std::vector<CsvRow> shapes;
  for (const CsvRow& row : lines)
    if (row.at("model") == model) shapes.push_back(row);
  return shapes;
}

// Six numbers of a --site text.
model::Site SiteOf(const std::string& text) {
  model::Site site;
  std::istringstream in(text);
  in >> site.lat_deg >> site.lat_min >> site.lat_sec >> site.lon_deg >> site.lon_min >>
      site.lon_sec;
  return site;
}

// The percentage of the model through the day at (shape, beta) for cover
// N on `date` (YYYY-MM-DD) at `site`: SunshineOf of the day formed here.
double DiurnalPercent(const model::Site& site, const std::string& date, int shape, double beta,
                      double N) {
  model::diurnal::Day day;
  model::diurnal::DayOf(
      model::SolarDayOf(site, std::stoi(date.substr(8, 2)), std::stoi(date.substr(5, 2))), shape,
      day);
  return model::diurnal::SunshineOf(day, beta, N).X_per;
}

// Dates of the years, the days given of each month (the 8th and 22nd of
// 2001 and 2002 unless told), with covers in eighths from a seeded
// generator: "date,cloud_oktas" rows.
struct Dates {
  std::vector<int> years = {2001, 2002};
  std::vector<int> days = {8, 22};
};

std::string Covers(unsigned seed, const Dates& dates = {}) {
  std::mt19937 random(seed);
  std::string csv = "date,cloud_oktas\n";
  char line[64];
  for (int year : dates.years)
    for (int month = 1; month <= 12; ++month)
      for (int day : dates.days) {
        std::snprintf(line, sizeof line, "%d-%02d-%02d,%d\n", year, month, day,
                      static_cast<int>(random() % 9));
        csv += line;
      }
  return csv;
}

// The covers with the model's sunshine at (shape, beta) added, in percent
// (exactly the model's doubles) or hours, plus Gaussian noise of `noise`
// percent of the day length.
std::string ModelRecord(const std::string& site, int shape, const std::string& beta, bool hours,
                        double noise, unsigned seed, const Dates& dates = {}) {
  const std::string covers = Covers(seed, dates);
  const auto model =
      Series("--site '" + site + "' --beta " + beta + " --shape " + std::to_string(shape), covers);
  std::mt19937 random(seed + 100);
  std::normal_distribution<double> error(0, noise);
  std::string csv =
      hours ? "date,cloud_oktas,sunshine_hours\n" : "date,cloud_oktas,sunshine_percent\n";
  for (const CsvRow& row : model) {
    // At cover 1 the model's 100 - (DAY 100) / DAY may be -1.4e-14: no
    // observation is below 0.
    double percent = std::fmax(0, Number(row.at("model_sunshine_percent")));
    if (noise > 0) percent = std::fmax(0, percent + error(random));
    std::string value = row.at("model_sunshine_percent");
    if (hours)
      value = Exact(percent * Number(row.at("day_length_hours")) / 100);
    else if (noise > 0 || percent == 0)
      value = Exact(percent);
    csv += row.at("date") + "," + row.at("cloud_oktas") + "," + value + "\n";
  }
  return csv;
}

// The covers with the sunshine of the model through the day at (shape,
// beta) computed here (DiurnalPercent), in percent, plus Gaussian noise of
// `noise` percent of the day length (no value below 0).
std::string DiurnalRecord(const std::string& site, int shape, double beta, double noise,
                          unsigned seed, const Dates& dates = {}) {
  std::mt19937 random(seed + 100);
  std::normal_distribution<double> error(0, noise);
  std::string csv = "date,cloud_oktas,sunshine_percent\n";
  for (const std::string& line : test_support::Lines(Covers(seed, dates))) {
    if (line.rfind("date", 0) == 0) continue;
    const std::vector<std::string> fields = Split(line);
    double percent = DiurnalPercent(SiteOf(site), fields[0], shape, beta, Number(fields[1]) / 8);
    if (noise > 0) percent = std::fmax(0, percent + error(random));
    csv += line + "," + Exact(percent) + "\n";
  }
  return csv;
}

// The figures here, from quorvane-series's values at the reported beta:
// sums in row order over the rows with both values.
struct Figures {
  double n = 0, rmse, mbe, mae, r2;
};

Figures FiguresFromSeries(const std::string& args, const std::string& csv) {
  const auto rows = Series(args, csv);
  std::vector<double> m, o;
  for (const CsvRow& row : rows) {
    if (row.at("model_sunshine_percent").empty() || row.at("relative_sunshine_percent").empty())
      continue;
    m.push_back(Number(row.at("model_sunshine_percent")));
    o.push_back(Number(row.at("relative_sunshine_percent")));
  }
  Figures f;
  f.n = static_cast<double>(m.size());
  double sse = 0, sum = 0, sum_abs = 0, sum_o = 0, sst = 0;
  for (std::size_t i = 0; i < m.size(); ++i) {
    const double d = m[i] - o[i];
    sse += d * d, sum += d, sum_abs += std::fabs(d), sum_o += o[i];
  }
  for (double v : o) sst += (v - sum_o / f.n) * (v - sum_o / f.n);
  f.rmse = std::sqrt(sse / f.n), f.mbe = sum / f.n, f.mae = sum_abs / f.n, f.r2 = 1 - sse / sst;
  return f;
}

// The figures of the model through the day at (shape, beta) here: the
// relative sunshine and cover of each row as quorvane-series reads them
// (`args` names the site; a "date,cloud_oktas,..." record), the model's
// percentage from DiurnalPercent; sums in row order.
Figures DiurnalFigures(const std::string& site, int shape, double beta, const std::string& csv) {
  const auto rows = Series("--site '" + site + "' --beta 0 --shape 1", csv);
  std::vector<double> m, o;
  for (const CsvRow& row : rows) {
    if (row.at("relative_sunshine_percent").empty() || row.at("cloud_oktas").empty()) continue;
    m.push_back(
        DiurnalPercent(SiteOf(site), row.at("date"), shape, beta, Number(row.at("cloud_oktas")) / 8));
    o.push_back(Number(row.at("relative_sunshine_percent")));
  }
  Figures f;
  f.n = static_cast<double>(m.size());
  double sse = 0, sum = 0, sum_abs = 0, sum_o = 0, sst = 0;
  for (std::size_t i = 0; i < m.size(); ++i) {
    const double d = m[i] - o[i];
    sse += d * d, sum += d, sum_abs += std::fabs(d), sum_o += o[i];
  }
  for (double v : o) sst += (v - sum_o / f.n) * (v - sum_o / f.n);
  f.rmse = std::sqrt(sse / f.n), f.mbe = sum / f.n, f.mae = sum_abs / f.n, f.r2 = 1 - sse / sst;
  return f;
}

struct ModelCase {
  const char* what;
  const char* site;
  int shape;
  const char* beta;
  bool hours;
  double noise;
  // Shapes that may be best: 1 and 2 are one model (beta scaled by 4/pi),
  // whose tie goes to shape 1.
  std::vector<int> best;
};

const ModelCase kModelCases[] = {
    {"cuboidal, percent", "52 6 0 5 11 0", 1, "0.8", false, 0, {1}},
    {"cylindrical beyond the cuboidal's range, hours", "52 6 0 5 11 0", 2, "9.5", true, 0, {2}},
    {"semi-ellipsoidal, south", "-33 52 0 151 12 0", 3, "1.25", false, 0, {3}},
    {"cuboidal, noise", "46 3 0 14 30 0", 1, "-0.7", false, 4, {1}},
    {"semi-ellipsoidal, noise, hours", "46 3 0 14 30 0", 3, "4.5", true, 1.5, {3}},
};

TEST(Fit, RecordsOfTheModelFitBackAndTheFiguresAreTheSeriesValues) {
  unsigned seed = 5;
  for (const ModelCase& c : kModelCases) {
    SCOPED_TRACE(c.what);
    const std::string csv = ModelRecord(c.site, c.shape, c.beta, c.hours, c.noise, seed++);
    const std::string site = std::string("--site '") + c.site + "'";
    const auto all = Fit(site, csv);
    ASSERT_EQ(all.size(), 9U);  // three shapes of each model, three baselines
    const auto lines = Shapes(all);
    ASSERT_EQ(lines.size(), 3U);
    const CsvRow& own = *Line(lines, "all", c.shape);
    EXPECT_EQ(own.at("n"), "48");
    const double beta = Number(own.at("beta"));
    if (c.noise == 0) {
      EXPECT_NEAR(beta, Number(c.beta), 1e-6 * 12);
      EXPECT_LT(Number(own.at("rmse_percent")), 1e-9);
    } else {
      EXPECT_NEAR(beta, Number(c.beta), 0.3);
      EXPECT_GT(Number(own.at("rmse_percent")), 0.5 * c.noise);
    }
    std::string rmse;  // for a message
    for (const CsvRow& line : lines) rmse += " " + line.at("beta") + ":" + line.at("rmse_percent");
    int yes = 0;
    for (const CsvRow& line : lines)
      if (line.at("best") == "yes") {
        ++yes;
        EXPECT_NE(std::find(c.best.begin(), c.best.end(), std::stoi(line.at("shape"))),
                  c.best.end())
            << "best " << line.at("shape") << ", beta:rmse" << rmse;
      } else {
        EXPECT_EQ(line.at("best"), "no");
      }
    EXPECT_EQ(yes, 1);
    // Every shape's figures, from quorvane-series at its reported beta.
    for (const CsvRow& line : lines) {
      SCOPED_TRACE("shape " + line.at("shape"));
      const Figures f = FiguresFromSeries(
          site + " --beta " + line.at("beta") + " --shape " + line.at("shape"), csv);
      EXPECT_EQ(Number(line.at("n")), f.n);
      EXPECT_EQ(Number(line.at("rmse_percent")), f.rmse);
      EXPECT_EQ(Number(line.at("mbe_percent")), f.mbe);
      EXPECT_EQ(Number(line.at("mae_percent")), f.mae);
      EXPECT_EQ(Number(line.at("r2")), f.r2);
      EXPECT_FALSE(line.at("loyo_rmse_percent").empty());  // two years
    }
    // The model through the day's lines: one best, the figures of each
    // one's beta computed here.
    const auto diurnal = Shapes(all, "diurnal_shape");
    ASSERT_EQ(diurnal.size(), 3U);
    int diurnal_best = 0;
    for (const CsvRow& line : diurnal) {
      SCOPED_TRACE("diurnal shape " + line.at("shape"));
      diurnal_best += line.at("best") == "yes";
      const Figures f =
          DiurnalFigures(c.site, std::stoi(line.at("shape")), Number(line.at("beta")), csv);
      EXPECT_EQ(Number(line.at("n")), f.n);
      EXPECT_EQ(Number(line.at("rmse_percent")), f.rmse);
      EXPECT_EQ(Number(line.at("mbe_percent")), f.mbe);
      EXPECT_EQ(Number(line.at("mae_percent")), f.mae);
      EXPECT_EQ(Number(line.at("r2")), f.r2);
      EXPECT_FALSE(line.at("loyo_rmse_percent").empty());
    }
    EXPECT_EQ(diurnal_best, 1);
  }
}

TEST(Fit, PeriodsStationsAndRowsLeftOut) {
  TempDir dir;
  WriteFile(dir / "st.txt", "north 78 55 0 11 56 0\nmid 46 3 0 14 30 0\n");
  // Two stations, interleaved; one row of each reason to leave a row out.
  std::string csv = "station,date,cloud_oktas,sunshine_hours\n";
  csv += "mid,2001-01-10,4,3.1\n";
  csv += "north,2001-06-10,2,15\n";
  csv += "mid,2001-02-10,NA,4\n";    // missing cover
  csv += "north,2001-12-10,3,0\n";   // polar night
  csv += "mid,2001-03-10,9,1\n";     // sky obscured
  csv += "mid,2001-04-10,5,-0.1\n";  // negative sunshine
  csv += "mid,2001-12-31,6,1.5\n";   // December: season DJF
  csv += "mid,2002-07-10,1,12.5\n";
  WriteFile(dir / "in.csv", csv);
  const test_support::Run run = test_support::RunIn(
      dir.path(), FIT_COMMAND, "--stations st.txt --by season --shape 2 in.csv");
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.error,
            "quorvane-fit: in.csv: 4 of 8 rows left out: 1 with a missing observation, 1 in polar "
            "night, 1 with a cover outside 0 to 1, 1 with a negative sunshine\n");
  const auto all = ParseCsv(run.output);
  ASSERT_EQ(all.size(), 40U);  // 2 stations x 4 seasons x (1 shape of 2 models, 3 baselines)
  const auto lines = Shapes(all);
  ASSERT_EQ(lines.size(), 8U);  // the first station met first
  const auto diurnal = Shapes(all, "diurnal_shape");
  ASSERT_EQ(diurnal.size(), 8U);
  const char* order[][2] = {{"mid", "DJF"},   {"mid", "MAM"},   {"mid", "JJA"},   {"mid", "SON"},
                            {"north", "DJF"}, {"north", "MAM"}, {"north", "JJA"}, {"north", "SON"}};
  const char* n[] = {"2", "0", "1", "0", "0", "0", "1", "0"};
  for (const std::vector<CsvRow>* model : {&lines, &diurnal})
    for (std::size_t i = 0; i < model->size(); ++i) {
      const CsvRow& line = (*model)[i];
      SCOPED_TRACE(line.at("model") + " " + std::to_string(i));
      EXPECT_EQ(line.at("station"), order[i][0]);
      EXPECT_EQ(line.at("period"), order[i][1]);
      EXPECT_EQ(line.at("shape"), "2");
      EXPECT_EQ(line.at("n"), n[i]);
      if (line.at("n") == "0") {
        for (const char* empty :
             {"beta", "exponent", "k", "a", "b", "rmse_percent", "mbe_percent", "mae_percent",
              "r2", "loyo_rmse_percent", "skill_percent", "best", "flags"})
          EXPECT_EQ(line.at(empty), "") << empty;
      } else {
        EXPECT_EQ(line.at("best"), "yes");
      }
    }
  // Each period's diurnal shape and baselines follow its cloud shape, with
  // the same n.
  for (std::size_t i = 0; i < all.size(); i += 5) {
    EXPECT_EQ(all[i].at("model"), "cloud_shape");
    const char* models[] = {"diurnal_shape", "one_minus_n", "power", "linear"};
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(all[i + 1 + b].at("model"), models[b]);
      EXPECT_EQ(all[i + 1 + b].at("period"), all[i].at("period"));
      EXPECT_EQ(all[i + 1 + b].at("n"), all[i].at("n"));
      EXPECT_EQ(all[i + 1 + b].at("shape"), b == 0 ? "2" : "");
    }
  }
  EXPECT_EQ(lines[0].at("loyo_rmse_percent"), "");  // 2001-01-10 and 2001-12-31: one year
  // With --by month: twelve lines per station and shape, 1 to 12.
  const test_support::Run months =
      test_support::RunIn(dir.path(), FIT_COMMAND, "--stations st.txt --by month in.csv");
  ASSERT_EQ(months.status, 0) << months.error;
  const auto month_lines = Shapes(ParseCsv(months.output));
  ASSERT_EQ(month_lines.size(), 2U * 12 * 3);
  EXPECT_EQ(month_lines[0].at("period"), "1");
  EXPECT_EQ(month_lines[3].at("period"), "2");
  EXPECT_EQ(month_lines[35].at("period"), "12");
  EXPECT_EQ(month_lines[35].at("n"), "1");
}

TEST(Fit, LeaveOneYearOutNeedsTwoYears) {
  const std::string one =
      "date,cloud_cover,sunshine_percent\n2001-06-01,0.5,40\n2001-06-02,0.25,70\n";
  const auto lines = Fit("--site '46 3 0 14 30 0' --shape 1", one);
  ASSERT_EQ(lines.size(), 5U);
  // No line of one year has one, one_minus_n (which fits nothing) neither.
  for (const CsvRow& line : lines) EXPECT_EQ(line.at("loyo_rmse_percent"), "") << line.at("model");
  const auto two = Fit("--site '46 3 0 14 30 0' --shape 1", one + "2002-06-03,0.75,20\n");
  for (const CsvRow& line : two) EXPECT_NE(line.at("loyo_rmse_percent"), "") << line.at("model");
  // one_minus_n's is its RMSE: every year is out of sample already.
  EXPECT_EQ(Baseline(two, "all", "one_minus_n")->at("loyo_rmse_percent"),
            Baseline(two, "all", "one_minus_n")->at("rmse_percent"));
}

const std::string kHeadOktas = "date,cloud_oktas,sunshine_hours\n";
const std::string kStations = "tempelhof 52 28 0 13 24 0\ndebilt 52 6 0 5 11 0\n";

TEST(Fit, AMinimumAtTheEdgeIsNoted) {
  struct EdgeCase {
    const char* what;
    std::string args, csv, error, beta, flags;
  };
  const EdgeCase cases[] = {
      {"cloud_shape", "--models cloud_shape --shape 1 --beta-range -1:2",
       ModelRecord("52 6 0 5 11 0", 1, "3", false, 0, 9),
       "quorvane-fit: in.csv: period all, shape 1: beta 2 at the edge of the range: widen "
       "--beta-range\n",
       "2", "beta_at_edge"},
      // The model through the day at beta 0.5, searched up to 0.2.
      {"diurnal_shape", "--models diurnal_shape --shape 1 --beta-range -1:0.2",
       DiurnalRecord("52 6 0 5 11 0", 1, 0.5, 0, 9),
       "quorvane-fit: in.csv: period all, diurnal shape 1: beta 0.2 at the edge of the range: "
       "widen --beta-range\n",
       "0.2", "beta_at_edge"},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::Run run = RunOn(FIT_COMMAND, "--site '52 6 0 5 11 0' " + c.args, c.csv);
    ASSERT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.error, c.error);
    const auto lines = ParseCsv(run.output);
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0].at("beta"), c.beta);
    EXPECT_EQ(lines[0].at("flags"), c.flags);
  }
}

TEST(Fit, NoFiniteRmseIsNoted) {
  // Overcast winter days: shape 1 at beta below -1 has a negative shape
  // factor, and the model's sunshine of cover 1 is infinite.
  const std::string csv = kHeadOktas + "2001-01-08,8,0\n2001-01-09,4,2\n";
  const test_support::Run run = RunOn(
      FIT_COMMAND, "--site '52 6 0 5 11 0' --models cloud_shape --shape 1 --beta-range -5:-3", csv);
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(
      run.error,
      "quorvane-fit: in.csv: period all, shape 1: no beta of the range gives a finite RMSE\n");
  EXPECT_EQ(ParseCsv(run.output)[0].at("rmse_percent"), "inf");
  // The model through the day has no value beyond the betas that keep its
  // shape factor at or above 0 all day (about 0.84 for shape 1 at 52 N in
  // June): a range beyond them leaves the line its n and nothing more.
  const test_support::Run beyond = RunOn(
      FIT_COMMAND, "--site '52 6 0 5 11 0' --models diurnal_shape --shape 1 --beta-range 1:3",
      kHeadOktas + "2001-06-20,4,8\n2001-06-21,2,12\n");
  ASSERT_EQ(beyond.status, 0) << beyond.error;
  EXPECT_EQ(beyond.error,
            "quorvane-fit: in.csv: period all, diurnal shape 1: no beta of the range keeps the "
            "shape factor at or above 0 at every hour of every day\n");
  const auto lines = ParseCsv(beyond.output);
  const CsvRow& line = lines[0];
  EXPECT_EQ(line.at("model"), "diurnal_shape");
  EXPECT_EQ(line.at("n"), "2");
  for (const char* empty : {"beta", "exponent", "rmse_percent", "mbe_percent", "mae_percent", "r2",
                            "loyo_rmse_percent", "skill_percent"})
    EXPECT_EQ(line.at(empty), "") << empty;
  EXPECT_EQ(line.at("best"), "no");
  EXPECT_EQ(line.at("flags"), "few_rows;one_year");
}

const std::string kSite = "--site '46 3 0 14 30 0' ";
const std::string kHead = "date,cloud_oktas,sunshine_hours\n";
const std::string kStationHead = "station,latitude,longitude,date,cloud_oktas,sunshine_hours\n";
const std::string kP = "quorvane-fit: ";
const std::string kTry = "\nTry 'quorvane-fit --help'.\n";

const Refusal kRefusals[] = {
    {"no cloud column", kSite, "date,sunshine_hours\n2001-06-01,5\n", 1,
     kP + "in.csv: line 1: no cloud column: give cloud_cover, cloud_oktas or cloud_percent "
          "(--rename OLD=NEW renames one)\n"},
    {"no sunshine column", kSite, "date,cloud_cover\n2001-06-01,0.5\n", 1,
     kP + "in.csv: line 1: no sunshine column: give sunshine_hours, sunshine_minutes or "
          "sunshine_percent (--rename OLD=NEW renames one)\n"},
    {"an empty range", kSite + "--beta-range 1:1 ", kHead, 2,
     kP + "--beta-range: \"1:1\" is empty: MIN must be below MAX" + kTry},
    {"an inverted range", kSite + "--beta-range 10:-2 ", kHead, 2,
     kP + "--beta-range: \"10:-2\" is inverted: MIN must be below MAX" + kTry},
    {"a range that is no range", kSite + "--beta-range 0..1 ", kHead, 2,
     kP + "--beta-range: \"0..1\" is not MIN:MAX (two numbers)" + kTry},
    {"a range without end", kSite + "--beta-range 0:inf ", kHead, 2,
     kP + "--beta-range: \"0:inf\" is not MIN:MAX (two numbers)" + kTry},
    {"a range too wide", kSite + "--beta-range -1e308:1e308 ", kHead, 2,
     kP + "--beta-range: \"-1e308:1e308\" is too wide" + kTry},
    {"no such period", kSite + "--by week ", kHead, 2,
     kP + "--by: \"week\" is neither month nor season" + kTry},
    {"no such model", kSite + "--models cloud_shape,daily ", kHead, 2,
     kP + "--models: \"cloud_shape,daily\" is not a list of cloud_shape and diurnal_shape, each "
          "once" +
         kTry},
    {"a model twice", kSite + "--models diurnal_shape,diurnal_shape ", kHead, 2,
     kP + "--models: \"diurnal_shape,diurnal_shape\" is not a list of cloud_shape and "
          "diurnal_shape, each once" +
         kTry},
    {"no model", kSite + "--models , ", kHead, 2,
     kP + "--models: \",\" is not a list of cloud_shape and diurnal_shape, each once" + kTry},
    {"no such shape", kSite + "--shape 4 ", kHead, 2,
     kP + "--shape: \"4\" is no cloud shape: give 1 (cuboidal), 2 (cylindrical) or 3 "
          "(semi-ellipsoidal)\n"},
    {"beta is what is fitted (--beta abbreviates --beta-range)", kSite + "--beta 0.5 ", kHead, 2,
     kP + "--beta-range: \"0.5\" is not MIN:MAX (two numbers)" + kTry},
    {"an unknown option in a cluster, named as given", "--by month -ab ", kHead, 2,
     kP + "unknown option -ab" + kTry},
    {"the station list as the output", "--stations out.csv ", kHead, 2,
     kP + "out.csv: is the station list (--stations) out.csv; give -o another file" + kTry},
    {"lines that end in CR alone", kSite, "date,cloud_oktas,sunshine_hours\r2001-06-01,4,5\r", 1,
     kP + "in.csv: line 1: column 3: a carriage return (\\r) without a line feed: lines end in "
          "LF or CR LF, not in CR alone\n"},
    {"a bad date, as quorvane-series", kSite, kHead + "2014-02-30,4,5\n", 1,
     kP + "in.csv: line 2: column 1 (date): \"2014-02-30\" is no day of the calendar\n"},
    {"no site", "", kHead + "2001-06-01,4,5\n", 1,
     kP + "in.csv: line 1: no site: give --site, or --stations with a \"station\" column, or "
          "latitude and longitude columns\n"},
    {"a picture folder that is a file", kSite + "--plot in.csv ", kHead + "2001-06-01,4,5\n", 1,
     kP + "in.csv: is no folder\n"},
    {"a report folder that is a file", kSite + "--report in.csv ", kHead + "2001-06-01,4,5\n", 1,
     kP + "in.csv: is no folder\n"},
    {"a report folder given twice", kSite + "--report a --report b ", kHead, 2,
     kP + "--report is given twice" + kTry},
    {"a report folder without a name", kSite + "--report '' ", kHead, 2,
     kP + "--report needs a folder" + kTry},
    {"a picture folder in a folder that is not there", kSite + "--plot no/pics ",
     kHead + "2001-06-01,4,5\n", 1,
     kP + "no/pics: cannot make the folder: No such file or directory\n"},
    {"a sunshine that is no number", kSite, kHead + "2001-06-01,4,five\n", 1,
     kP + "in.csv: line 2: column 3 (sunshine_hours): \"five\" is no number (missing values: "
          "empty, NA, nan)\n"},
    // One row a station and day: a day given twice is refused, whether its
    // rows enter the fits or are left out.
    {"a day given twice", kSite, kHead + "2001-06-01,4,5\n2001-06-02,2,9\n2001-06-01,4,5\n", 1,
     kP + "in.csv: line 4: 2001-06-01 is given already in line 2\n"},
    {"a day of a station given twice, once without a cover", "",
     kStationHead + "x,46,14,2001-06-01,4,5\ny,46,14,2001-06-01,4,5\nx,46,14,2001-06-02,4,5\n" +
         "x,46,14,2001-06-01,NA,5\n",
     1, kP + "in.csv: line 5: station \"x\" on 2001-06-01 is given already in line 2\n"},
    {"a day of a station given twice, both rows left out", "",
     kStationHead + "x,46,14,2001-06-03,NA,5\nx,46,14,2001-06-02,4,5\nx,46,14,2001-06-03,9,5\n", 1,
     kP + "in.csv: line 4: station \"x\" on 2001-06-03 is given already in line 2\n"},
    {"a station at two sites on one day", "",
     kStationHead + "x,46,14,2001-06-01,4,5\nx,47,14,2001-06-01,4,5\n", 1,
     kP + "in.csv: line 3: station \"x\" on 2001-06-01 is given already in line 2\n"},
    {"of several days given twice, the one whose second line comes first", "",
     kStationHead + "b,46,14,2001-12-01,4,5\na,46,14,2001-06-01,4,5\nb,46,14,2001-06-01,4,5\n" +
         "a,46,14,2001-06-01,4,5\nb,46,14,2001-12-01,4,5\n",
     1, kP + "in.csv: line 5: station \"a\" on 2001-06-01 is given already in line 3\n"},
    {"a site's day given twice where the rows are of several sites", "",
     std::string("latitude,longitude,date,cloud_oktas,sunshine_hours\n46,14,2001-06-01,4,5\n") +
         "47,14,2001-06-01,4,5\n47,14,2001-06-01,4,5\n",
     1, kP + "in.csv: line 4: 2001-06-01 is given already in line 3\n"},
};

TEST(Fit, RefusalsLeaveTheOutputAlone) {
  for (const Refusal& r : kRefusals)
    test_support::ExpectRefused(FIT_COMMAND, r.args + "-o out.csv in.csv", r);
}

TEST(Fit, OutputReplacedWholeHelpAndTheEndOfOptions) {
  TempDir dir;
  const std::string csv = kHead + "2001-06-01,4,5\n2001-06-02,2,9.5\n";
  WriteFile(dir / "-in.csv", csv);
  WriteFile(dir / "out.csv", "earlier\n");
  const test_support::Run run =
      test_support::RunIn(dir.path(), FIT_COMMAND, kSite + "-o out.csv -- -in.csv");
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.output, "");
  const test_support::Run plain =
      test_support::RunIn(dir.path(), FIT_COMMAND, kSite + "-- -in.csv");
  EXPECT_EQ(ReadFile(dir / "out.csv"), plain.output);
  EXPECT_EQ(plain.output.substr(0, plain.output.find('\n')),
            "station,period,model,shape,beta,exponent,k,a,b,n,rmse_percent,mbe_percent,mae_"
            "percent,r2,loyo_rmse_percent,skill_percent,best,flags");
  EXPECT_EQ(Snapshot(dir.path()).size(), 2U);  // no temporary file left
  const test_support::Run help = test_support::RunIn(dir.path(), FIT_COMMAND, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("usage: quorvane-fit [options] [FILE]\n", 0), 0U);
}

// The lines of a CSV after its header in an order of a seeded generator.
std::string Shuffled(const std::string& csv, unsigned seed) {
  std::vector<std::string> lines = test_support::Lines(csv);
  std::mt19937 random(seed);
  std::shuffle(lines.begin() + 1, lines.end(), random);
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// A noisy record made by the model of three years, its rows prefixed by
// `prefix` ("station,latitude,longitude," values).
std::string NoisyRows(const std::string& prefix, unsigned seed) {
  std::string rows;
  const std::string record = ModelRecord("52 6 0 5 11 0", 1, "-0.6", false, 5, seed,
                                         Dates{{2001, 2002, 2003}, {2, 7, 12, 17, 22, 27}});
  for (const std::string& line : test_support::Lines(record))
    if (line.rfind("date", 0) != 0) rows += prefix + line + "\n";
  return rows;
}

TEST(Fit, TheTableIsTheSameForAnyOrderOfTheRows) {
  // Three stations one after the other, or three sites without a station
  // column (one fit of them all); sums in the file's order would give other
  // last bits of beta and the figures.
  const std::string stations = "station,latitude,longitude,date,cloud_oktas,sunshine_percent\n" +
                               NoisyRows("b,52.1,5.18,", 71) + NoisyRows("10,46.05,14.5,", 72) +
                               NoisyRows("9,46.05,14.5,", 73);
  const std::string sites = "latitude,longitude,date,cloud_oktas,sunshine_percent\n" +
                            NoisyRows("52.1,5.18,", 74) + NoisyRows("46.05,14.5,", 75) +
                            NoisyRows("46.05,14.5001,", 76);
  for (const std::string& csv : {stations, sites})
    for (const char* by : {"", "--by season "}) {
      SCOPED_TRACE(csv.substr(0, 8) + " " + by);
      const test_support::Run first = RunOn(FIT_COMMAND, by, csv);
      ASSERT_EQ(first.status, 0) << first.error;
      for (unsigned seed = 1; seed <= 3; ++seed) {
        const test_support::Run run = RunOn(FIT_COMMAND, by, Shuffled(csv, seed));
        ASSERT_EQ(run.status, 0) << run.error;
        EXPECT_EQ(run.output, first.output) << "seed " << seed;
      }
    }
  // The stations as quorvane-import orders them: numbers by their value,
  // before names.
  const auto lines = Fit("", stations);
  ASSERT_EQ(lines.size(), 3U * 9);
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].at("station"), i < 9 ? "9" : i < 18 ? "10" : "b") << i;
  // Rows of three sites on one day are three rows.
  EXPECT_EQ(Fit("", sites).front().at("n"), std::to_string(3 * 3 * 12 * 6));
}

bool HaveGnuplot() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

bool IsPng(const std::string& bytes) { return bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TEST(Fit, PicturesGoIntoAFolderGnuplotNeverSees) {
  ASSERT_TRUE(HaveGnuplot()) << "gnuplot (Debian package gnuplot-nox) is needed for the pictures";
  TempDir dir, tmp;
  // Station names that are no file names, one that gnuplot would run.
  std::string csv = "station,latitude,longitude,date,cloud_oktas,sunshine_hours\n";
  for (int m = 1; m <= 12; ++m)
    for (const char* s : {"a/b,46.05,14.5", "q'`touch STATION`',52.1,5.18"})
      csv += std::string(s) + ",2001-" + (m < 10 ? "0" : "") + std::to_string(m) + "-15," +
             std::to_string(m % 9) + "," + std::to_string(12 - m % 9) + ".5\n";
  WriteFile(dir / "in.csv", csv);
  // A folder whose name gnuplot would expand inside double quotes.
  const std::string folder = "pics `touch PLOTTED` $(touch SUBST) \"q\" 'a'";
  const test_support::Run run =
      test_support::RunIn(dir.path(), "env",
                          "TMPDIR=" + ShellQuoted(tmp.path()) + " " + FIT_COMMAND +
                              " --by season -o fits.csv --plot " + ShellQuoted(folder) + " in.csv");
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.error, "");
  EXPECT_FALSE(test_support::Exists(dir / "PLOTTED"));
  EXPECT_FALSE(test_support::Exists(dir / "SUBST"));
  EXPECT_FALSE(test_support::Exists(dir / "STATION"));
  const auto pictures = Snapshot(dir / folder);
  ASSERT_EQ(pictures.size(), 8U);
  for (const char* name : {"a_b_observed.png", "a_b_residuals.png", "a_b_rmse.png", "a_b_beta.png",
                           "q__touch_STATION___observed.png", "q__touch_STATION___residuals.png",
                           "q__touch_STATION___rmse.png", "q__touch_STATION___beta.png"}) {
    ASSERT_EQ(pictures.count(name), 1U) << name;
    EXPECT_TRUE(IsPng(pictures.at(name))) << name;
  }
  EXPECT_TRUE(Snapshot(tmp.path()).empty());  // gnuplot's folder is gone
  // The same fits as without pictures.
  const test_support::Run plain =
      test_support::RunIn(dir.path(), FIT_COMMAND, "--by season in.csv");
  EXPECT_EQ(ReadFile(dir / "fits.csv"), plain.output);
}

// A stand-in for gnuplot that notes its pid and working folder and waits.
void WriteSlowGnuplot(const TempDir& bin, const std::string& mark) {
  WriteFile(bin / "gnuplot", "#!/bin/sh\npwd > '" + mark + ".dir'\necho $$ > '" + mark +
                                 ".tmp'\nmv '" + mark + ".tmp' '" + mark + "'\nexec sleep 60\n");
  chmod((bin / "gnuplot").c_str(), 0755);
}

bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

TEST(Fit, AnInterruptedDrawingEndsGnuplotAndLeavesNothing) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TempDir dir, tmp, bin, marks;
    const std::string mark = marks / "gnuplot";
    WriteSlowGnuplot(bin, mark);
    WriteFile(dir / "in.csv", kHead + "2001-06-01,4,5\n2001-06-02,2,9.5\n");
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      setenv("PATH", (bin.path() + ":" + std::getenv("PATH")).c_str(), 1);
      setenv("TMPDIR", tmp.path().c_str(), 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(FIT_COMMAND, FIT_COMMAND, "--site", "46 3 0 14 30 0", "--plot", "pics", "-o", "out.csv",
            "in.csv", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 2000 && !test_support::Exists(mark); ++i) usleep(5000);
    ASSERT_TRUE(test_support::Exists(mark)) << "gnuplot was not started";
    const pid_t gnuplot = static_cast<pid_t>(std::stol(ReadFile(mark)));
    const std::string folder = ReadFile(mark + ".dir");
    EXPECT_EQ(folder.rfind(tmp.path() + "/quorvane-fit-", 0), 0U) << folder;
    kill(pid, signal_number);
    int raw = 0;
    waitpid(pid, &raw, 0);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal_number);
    EXPECT_FALSE(Alive(gnuplot));
    EXPECT_TRUE(Snapshot(tmp.path()).empty());
    EXPECT_EQ(Snapshot(dir.path()).size(), 1U);  // in.csv alone
  }
}

// ---------------------------------------------------------------- baselines, skill and flags

double Field(const CsvRow& row, const char* name) { return Number(row.at(name)); }

// The season of a month as the table names it.
std::string SeasonOf(int month) {
  static const char* const kSeasons[] = {"DJF", "MAM", "JJA", "SON"};
  return kSeasons[month % 12 / 3];
}

// A record in quorvane-import's layout (station,date,sunshine_hours,
// cloud_cover,cloud_window) of two stations over three years, five days a
// month: a relation like the field's, (1 - N)^0.8 of a day length near the
// season's plus noise, so that some winter days exceed the model's day.
std::string ImportLayoutRecord() {
  std::mt19937 random(77);
  std::normal_distribution<double> noise(0, 1.2);
  std::string csv = "station,date,sunshine_hours,cloud_cover,cloud_window\n";
  char line[128];
  for (const char* station : {"tempelhof", "debilt"})
    for (int year = 2001; year <= 2003; ++year)
      for (int month = 1; month <= 12; ++month)
        for (int day : {4, 10, 16, 22, 28}) {
          const int oktas = static_cast<int>(random() % 9);
          const double length = 12 + 4.2 * std::cos((month - 6.5) * 3.141592653589793 / 6);
          const double hours =
              std::fmax(0, length * std::pow(1 - oktas / 8.0, 0.8) + noise(random));
          std::snprintf(line, sizeof line, "%s,%d-%02d-%02d,%.1f,%.3f,%s\n", station, year, month,
                        day, hours, oktas / 8.0,
                        std::string(station) == "debilt" ? "24h" : "daytime");
          csv += line;
        }
  return csv;
}

// The rows of each station and season as quorvane-series reads them: its
// relative sunshine, the cover, the year, in file order.
std::map<std::pair<std::string, std::string>, std::vector<reference::Row>> RowsBySeason(
    const std::string& args, const std::string& csv) {
  std::map<std::pair<std::string, std::string>, std::vector<reference::Row>> rows;
  TempDir dir;
  WriteFile(dir / "in.csv", csv);
  WriteFile(dir / "st.txt", kStations);
  const test_support::Run run = test_support::RunIn(dir.path(), SERIES_COMMAND, args + " in.csv");
  EXPECT_EQ(run.status, 0) << run.error;
  for (const CsvRow& row : ParseCsv(run.output)) {
    if (row.at("relative_sunshine_percent").empty()) continue;
    const std::string date = row.at("date");
    rows[{row.at("station"), SeasonOf(std::stoi(date.substr(5, 2)))}].push_back(
        {std::stoi(date.substr(0, 4)), Number(row.at("cloud_cover")),
         Number(row.at("relative_sunshine_percent"))});
  }
  return rows;
}

void ExpectFigures(const CsvRow& line, const reference::Figures& f) {
  EXPECT_EQ(Field(line, "n"), static_cast<double>(f.n));
  EXPECT_EQ(Field(line, "rmse_percent"), f.rmse);
  EXPECT_EQ(Field(line, "mbe_percent"), f.mbe);
  EXPECT_EQ(Field(line, "mae_percent"), f.mae);
  EXPECT_EQ(line.at("r2").empty(), !f.has_r2);
  if (f.has_r2) {
    EXPECT_EQ(Field(line, "r2"), f.r2);
  }
}

TEST(Fit, BaselinesSkillAndPeriodFlagsOfARealLayoutRecordAsComputedHere) {
  const std::string csv = ImportLayoutRecord();
  TempDir dir;
  WriteFile(dir / "in.csv", csv);
  WriteFile(dir / "st.txt", kStations);
  const test_support::Run run =
      test_support::RunIn(dir.path(), FIT_COMMAND, "--stations st.txt --by season in.csv");
  ASSERT_EQ(run.status, 0) << run.error;
  const auto lines = ParseCsv(run.output);
  ASSERT_EQ(lines.size(), 2U * 4 * 9);
  const auto seasons = RowsBySeason("--stations st.txt --beta 0 --shape 1", csv);
  ASSERT_EQ(seasons.size(), 8U);
  int above_seen = 0;
  for (const auto& season : seasons) {
    const std::string& station = season.first.first;
    const std::string& period = season.first.second;
    SCOPED_TRACE(station + " " + period);
    const std::vector<reference::Row>& rows = season.second;
    const reference::Baselines expected = reference::BaselinesOf(rows);
    const CsvRow& none = *Baseline(lines, period, "one_minus_n", station);
    const CsvRow& power = *Baseline(lines, period, "power", station);
    const CsvRow& line = *Baseline(lines, period, "linear", station);
    ExpectFigures(none, expected.one_minus_n);
    EXPECT_EQ(none.at("loyo_rmse_percent"), none.at("rmse_percent"));
    const double k = Field(power, "k");
    EXPECT_NEAR(k, expected.k, 1e-9 * expected.k);
    ExpectFigures(power, reference::FiguresOf(rows, [&](std::size_t i) {
                    return 100 * std::pow(1 - rows[i].N, k);
                  }));
    EXPECT_NEAR(Field(power, "loyo_rmse_percent"), expected.power_loyo, 1e-9 * expected.power_loyo);
    const double a = Field(line, "a"), b = Field(line, "b");
    EXPECT_NEAR(a, expected.a, 1e-9 * std::fabs(expected.a));
    EXPECT_NEAR(b, expected.b, 1e-9 * std::fabs(expected.b));
    ExpectFigures(line,
                  reference::FiguresOf(rows, [&](std::size_t i) { return a + b * rows[i].N; }));
    EXPECT_NEAR(Field(line, "loyo_rmse_percent"), expected.linear_loyo,
                1e-9 * expected.linear_loyo);
    // Only the parameters of its own model on each line.
    for (const char* empty : {"shape", "beta", "exponent", "a", "b", "best"})
      EXPECT_EQ(power.at(empty), "") << empty;
    for (const char* empty : {"shape", "beta", "exponent", "k", "best"})
      EXPECT_EQ(line.at(empty), "") << empty;
    // The skill of every line against one_minus_n's mean square.
    const double reference_mse = expected.one_minus_n.mse;
    for (const CsvRow& l : lines) {
      if (l.at("station") != station || l.at("period") != period) continue;
      const double rmse = Field(l, "rmse_percent");
      const double skill = 100 * (1 - rmse * rmse / reference_mse);
      EXPECT_NEAR(Field(l, "skill_percent"), skill, 1e-9 * std::fmax(1, std::fabs(skill)))
          << l.at("model") << " " << l.at("shape");
    }
    // The period's flags on every line: the 24-hour cover of De Bilt, the
    // rows above the model's day, counted here.
    long above = 0;
    for (const reference::Row& r : rows) above += r.observed > 100;
    above_seen += above > 0;
    std::string flags = station == "debilt" ? "cover_24h" : "";
    if (above > 0)
      flags +=
          (flags.empty() ? "" : ";") + std::string("above_day_length:") + std::to_string(above);
    for (const char* model : {"one_minus_n", "power", "linear"})
      EXPECT_EQ(Baseline(lines, period, model, station)->at("flags"), flags) << model;
    // On the shapes' lines of both models after their own flags.
    for (int shape = 1; shape <= 3; ++shape)
      for (const CsvRow* shape_line :
           {Line(lines, period, shape, station), DiurnalLine(lines, period, shape, station)}) {
        std::string own;
        for (const std::string& flag : Split(shape_line->at("flags"), ';'))
          if (flag.find("twin") != 0 && flag.find("beta_at") != 0 && flag.find("flat") != 0 &&
              flag.find("exponent") != 0 && !flag.empty())
            own += (own.empty() ? "" : ";") + flag;
        EXPECT_EQ(own, flags) << shape_line->at("model") << " " << shape;
      }
  }
  EXPECT_GT(above_seen, 0);  // the case is among them
}

// The rows of a "date,cloud_oktas,sunshine_percent" record above 100 % by
// more than rounding.
int AboveDayLength(const std::string& csv) {
  int count = 0;
  for (const std::string& line : test_support::Lines(csv))
    if (line.rfind("date", 0) != 0) count += Number(Split(line)[2]) > 100 * (1 + 1e-9);
  return count;
}

// What a line's flags should be, from its model and shape.
using FlagRule = std::function<std::string(const std::string& model, const std::string& shape)>;

struct FlagCase {
  std::string what, args, csv;
  FlagRule expected;
};

// Every line as the rule says: each flag where it belongs, none elsewhere.
void CheckFlags(const FlagCase& c) {
  SCOPED_TRACE(c.what);
  const auto lines = Fit(c.args, c.csv);
  ASSERT_FALSE(lines.empty());
  for (const CsvRow& line : lines)
    EXPECT_EQ(line.at("flags"), c.expected(line.at("model"), line.at("shape")))
        << line.at("model") << " " << line.at("shape") << " beta " << line.at("beta") << " rmse "
        << line.at("rmse_percent");
}

// The lines of a record's rows, first `count` of them.
std::string FirstRows(const std::string& csv, std::size_t count) {
  std::string out;
  std::size_t lines = 0, at = 0;
  while (at < csv.size() && lines <= count) {
    const std::size_t end = csv.find('\n', at);
    out += csv.substr(at, end - at + 1);
    at = end + 1, ++lines;
  }
  return out;
}

// A column appended to every row of a CSV, its name in the header.
std::string WithColumn(const std::string& csv, const std::string& name, const std::string& value) {
  std::string out;
  bool header = true;
  for (const std::string& line : test_support::Lines(csv)) {
    out += line + "," + (header ? name : value) + "\n";
    header = false;
  }
  return out;
}

TEST(Fit, EachFlagIsRaisedWhereItShouldBeAndNowhereElse) {
  const std::string debilt = "52 6 0 5 11 0";
  const std::string site = "--site '" + debilt + "' --models cloud_shape ";
  const std::string diurnal_site = "--site '" + debilt + "' --models diurnal_shape ";
  const std::string semi = ModelRecord(debilt, 3, "1.25", false, 0, 61);  // 48 rows, 2 years
  const std::string noisy = ModelRecord(debilt, 1, "-0.7", false, 3, 65);
  ASSERT_GT(AboveDayLength(noisy), 0);
  const auto only = [](const std::string& shape_flags, const std::string& period_flags) {
    return [=](const std::string& model, const std::string&) {
      if (model != "cloud_shape") return period_flags;
      if (shape_flags.empty() || period_flags.empty()) return shape_flags + period_flags;
      return shape_flags + ";" + period_flags;
    };
  };
  std::string above = "date,cloud_oktas,sunshine_percent\n";
  for (const std::string& line : test_support::Lines(ModelRecord(debilt, 3, "1.25", false, 0, 62)))
    if (line.rfind("date", 0) != 0) above += line + "\n";
  // Three rows at or above the day length: 100 % is not above it.
  above += "2002-06-30,0,100\n2002-07-01,0,100.5\n2002-07-02,1,130\n";
  // June and December of three years, more sunshine under cloud than the
  // model through the day gives at any beta on the June days, 100 (1 -
  // N)^0.2: its betas end where E at noon of the highest sun reaches 0.
  std::string wanting = "date,cloud_oktas,sunshine_percent\n";
  {
    std::mt19937 random(67);
    char line[64];
    for (int year = 2001; year <= 2003; ++year)
      for (int month : {6, 12})
        for (int day = 1; day <= 28; day += 3) {
          const int oktas = static_cast<int>(random() % 9);
          std::snprintf(line, sizeof line, "%d-%02d-%02d,%d,%.17g\n", year, month, day, oktas,
                        100 * std::pow(1 - oktas / 8.0, 0.2));
          wanting += line;
        }
  }
  const auto diurnal = [](const std::string& one_two, const std::string& three) {
    return [=](const std::string& model, const std::string& shape) {
      if (model != "diurnal_shape") return std::string();
      return shape == "3" ? three : one_two;
    };
  };
  const FlagCase cases[] = {
      {"shapes 1 and 2 are one model within both ranges", site,
       ModelRecord(debilt, 1, "0.8", false, 0, 63),
       [](const std::string& model, const std::string& shape) {
         return model == "cloud_shape" && shape != "3" ? "twin_1_2" : "";
       }},
      // The exponent of shape 2 at 9.5 is beyond what shapes 1 and 3 reach
      // within -2 to 10: they stop at 10.
      {"beyond the others' range, at its edge", site, ModelRecord(debilt, 2, "9.5", true, 0, 64),
       [](const std::string& model, const std::string& shape) {
         return model == "cloud_shape" && shape != "2" ? "beta_at_edge" : "";
       }},
      // Noise of 3 % lifts three clear days above 100 %.
      {"the data ask for an exponent below 1", site, noisy,
       [=](const std::string& model, const std::string& shape) {
         const std::string days = "above_day_length:" + std::to_string(AboveDayLength(noisy));
         if (model != "cloud_shape") return days;
         return (shape == "3" ? "exponent_floor;" : "twin_1_2;") + days;
       }},
      {"overcast days without sunshine: every beta fits", site,
       kHeadOktas + "2023-02-03,8,0\n2023-02-17,8,0\n",
       [](const std::string& model, const std::string& shape) {
         if (model != "cloud_shape") return "few_rows;one_year";
         // Beta 0 of a flat sum says nothing of the exponent: no exponent_floor.
         return shape == "3" ? "flat;few_rows;one_year" : "twin_1_2;flat;few_rows;one_year";
       }},
      {"30 rows are enough", site + "--shape 3 ", FirstRows(semi, 30), only("", "")},
      {"29 rows are few", site + "--shape 3 ", FirstRows(semi, 29), only("", "few_rows")},
      {"one year, enough rows", site + "--shape 3 ",
       ModelRecord(debilt, 3, "1.25", false, 0, 66, Dates{{2001}, {5, 15, 25}}),
       only("", "one_year")},
      {"a 24-hour cover", site + "--shape 3 ", WithColumn(semi, "cloud_window", "24h"),
       only("", "cover_24h")},
      {"a daytime cover", site + "--shape 3 ", WithColumn(semi, "cloud_window", "daytime"),
       only("", "")},
      {"sunshine above the day length", site + "--shape 3 ", above, only("", "above_day_length:2")},
      // The model through the day: shapes 1 and 2 are one model there too;
      // shape 3's E is at least 1 at every hour, so it gives no more
      // sunshine than 100 (1 - N), its least at beta 0.
      {"the model through the day, its shapes 1 and 2 one model", diurnal_site,
       DiurnalRecord(debilt, 1, 0.5, 0, 63), diurnal("twin_1_2", "exponent_floor")},
      {"the model through the day at the limit of E >= 0 at noon", diurnal_site, wanting,
       diurnal("twin_1_2;beta_at_edge:noon", "exponent_floor")},
  };
  for (const FlagCase& c : cases) CheckFlags(c);
  // The limit is no end of the range given: no note asks to widen it.
  const test_support::Run limit = RunOn(FIT_COMMAND, diurnal_site, wanting);
  ASSERT_EQ(limit.status, 0) << limit.error;
  EXPECT_EQ(limit.error, "");
}

TEST(Fit, RTwoIsEmptyWhereTheObservationsDoNotVary) {
  // 5 hours at 4 oktas on 1 June of five and of ten years: one relative
  // sunshine, whose sum of squares about its rounded mean is not 0.
  for (int years : {5, 10}) {
    SCOPED_TRACE(years);
    std::string csv = kHeadOktas;
    for (int y = 0; y < years; ++y) csv += std::to_string(2001 + y) + "-06-01,4,5\n";
    const auto lines = Fit("--site '52 6 0 5 11 0'", csv);
    ASSERT_EQ(lines.size(), 9U);
    for (const CsvRow& line : lines) {
      EXPECT_EQ(line.at("r2"), "") << line.at("model") << " " << line.at("shape");
      EXPECT_NE(line.at("rmse_percent"), "");
    }
  }
}

// ---------------------------------------------------------------- the report page

// A record of two stations, one named with HTML's own characters.
std::string ReportRecord() {
  std::mt19937 random(91);
  std::string csv = "station,latitude,longitude,date,cloud_oktas,sunshine_hours\n";
  char line[128];
  for (const char* station : {"\"<b>A&\"\"x'\",52.1,5.18", "plain,46.05,14.5"})
    for (int year = 2001; year <= 2002; ++year)
      for (int month = 1; month <= 12; ++month)
        for (int day : {5, 15, 25}) {
          const int oktas = static_cast<int>(random() % 9);
          std::snprintf(line, sizeof line, "%s,%d-%02d-%02d,%d,%.1f\n", station, year, month, day,
                        oktas, 10 * (1 - oktas / 8.0) + static_cast<double>(random() % 20) / 10);
          csv += line;
        }
  return csv;
}

// The values of every `attribute="..."` of the page.
std::vector<std::string> Attributes(const std::string& html, const std::string& attribute) {
  std::vector<std::string> values;
  const std::string key = " " + attribute + "=\"";
  for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    values.push_back(html.substr(start, html.find('"', start) - start));
  }
  return values;
}

TEST(Fit, TheReportIsOnePageOfItsOwnThatChromiumRenders) {
  ASSERT_EQ(std::system("command -v chromium >/dev/null 2>&1"), 0)
      << "chromium (Debian package chromium) is needed to render the report";
  ASSERT_TRUE(HaveGnuplot()) << "gnuplot (Debian package gnuplot-nox) is needed for the pictures";
  TempDir dir, profile;
  WriteFile(dir / "in.csv", ReportRecord());
  const test_support::Run run = test_support::RunIn(
      dir.path(), FIT_COMMAND, "--by season --report report -o fits.csv in.csv");
  ASSERT_EQ(run.status, 0) << run.error;
  const auto files = Snapshot(dir / "report");
  ASSERT_EQ(files.count("index.html"), 1U);
  const std::string html = files.at("index.html");
  // No script, nothing from elsewhere: every picture a file beside the page.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0U);
  for (const char* absent : {"<script", "http:", "https:", "//", "url(", "@import", "<link"})
    EXPECT_EQ(html.find(absent), std::string::npos) << absent;
  const auto sources = Attributes(html, "src");
  ASSERT_EQ(sources.size(), 2U * 4);  // two stations, four pictures each
  for (const std::string& source : sources) {
    ASSERT_EQ(files.count(source), 1U) << source;
    EXPECT_TRUE(IsPng(files.at(source))) << source;
  }
  EXPECT_EQ(files.size(), sources.size() + 2);  // and index.html, summary.csv
  ASSERT_EQ(files.count("summary.csv"), 1U);
  // The station's name as text, never as markup.
  EXPECT_NE(html.find("<h2>Station &lt;b&gt;A&amp;&quot;x&#39;</h2>"), std::string::npos);
  EXPECT_EQ(html.find("<b>A&"), std::string::npos);
  // A table per period, and a sentence for each flag that occurs, and for
  // no other.
  std::size_t tables = 0;
  for (std::size_t at = html.find("<table>"); at != std::string::npos;
       at = html.find("<table>", at + 1))
    ++tables;
  EXPECT_EQ(tables, 2U * 4);
  const std::string csv = ReadFile(dir / "fits.csv");
  for (const char* flag : {"twin_1_2", "beta_at_edge", "flat", "exponent_floor", "few_rows",
                           "one_year", "cover_24h", "above_day_length"}) {
    const bool occurs = csv.find(flag) != std::string::npos;
    EXPECT_EQ(html.find(std::string("<dt>") + flag + "</dt>") != std::string::npos, occurs) << flag;
  }
  EXPECT_NE(csv.find("few_rows"), std::string::npos);  // 18 rows a season
  // The sentence of above_day_length gives the model's geometric day first.
  ASSERT_NE(csv.find("above_day_length"), std::string::npos);
  EXPECT_NE(html.find("geometric, from the sun&#39;s centre rising to its setting without "
                      "refraction"),
            std::string::npos);
  // Figures that are 0 up to rounding (the table holds them, e.g. the
  // linear fit's mean bias near 1e-15) are shown as 0: no cell of the page
  // holds a number below 1e-9.
  EXPECT_NE(csv.find("e-1"), std::string::npos);
  for (std::size_t at = html.find("<td class=\"n\">"); at != std::string::npos;
       at = html.find("<td class=\"n\">", at + 1)) {
    const std::string cell = html.substr(at + 15, html.find('<', at + 15) - at - 15);
    if (cell.empty() || cell == "nan" || cell == "inf" || cell == "-inf") continue;
    const double value = std::fabs(Number(cell));
    EXPECT_TRUE(value == 0 || value >= 1e-9) << cell;
  }
  // Rendered by a browser without a network, to a screenshot of the size asked.
  const std::string shot = dir / "shot.png";
  const std::string command =
      "cd '" + dir.path() + "' && HOME='" + profile.path() +
      "' timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir='" +
      profile.path() + "/profile' --screenshot='" + shot + "' --window-size=1200,2000 'file://" +
      dir.path() + "/report/index.html' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string png = ReadFile(shot);
  ASSERT_TRUE(IsPng(png));
  EXPECT_EQ(PngSize(png), std::make_pair(1200U, 2000U));
  // A page of tables and text, not a blank one (a white 1200 x 2000 PNG
  // takes a few kilobytes).
  EXPECT_GT(png.size(), 60000U);
}

// ---------------------------------------------------------------- periods without rows, the
// summary

// Station "a": two years of every month but April; station "b": four days
// of January and of July 2001 (every period one year, so no LOYO).
std::string GappedRecord() {
  std::string csv = kStationHead;
  std::mt19937 random(17);
  char line[96];
  for (int year = 2001; year <= 2002; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 3; day <= 27 && month != 4; day += 4) {
        const int oktas = static_cast<int>(random() % 9);
        std::snprintf(line, sizeof line, "a,49.76,7.06,%d-%02d-%02d,%d,%.1f\n", year, month, day,
                      oktas, (8 - oktas) * 1.4 + static_cast<double>(random() % 25) / 10);
        csv += line;
      }
  for (int month : {1, 7})
    for (int day = 5; day <= 20; day += 5) {
      const int oktas = static_cast<int>(random() % 9);
      std::snprintf(line, sizeof line, "b,52.1,5.18,2001-%02d-%02d,%d,%.1f\n", month, day, oktas,
                    (8 - oktas) * 1.2 + static_cast<double>(random() % 20) / 10);
      csv += line;
    }
  return csv;
}

// A station's line of the summary, pooled here from the fit table.
struct Pooled {
  int periods = 0, loyo_periods = 0, wins = 0;
  double n = 0, squares = 0, loyo_n = 0, loyo_squares = 0;
};

// The summary of every station, model and shape computed from the lines of
// the fit table: sqrt(sum n rmse^2 / sum n) over the periods with rows,
// the LOYO RMSE likewise over the periods that have one, and the periods
// whose lowest RMSE (of all lines, the first of equals; of the shapes of a
// model, the one marked best) is the line's.
std::map<std::string, Pooled> PoolHere(const std::vector<CsvRow>& lines) {
  std::map<std::string, Pooled> pooled;
  const auto key = [](const CsvRow& l) {
    return l.at("station") + "," + l.at("model") + "," + l.at("shape");
  };
  std::map<std::string, std::vector<const CsvRow*>> periods;
  for (const CsvRow& l : lines) {
    Pooled& p = pooled[key(l)];
    if (l.at("n") == "0") continue;
    const double n = Number(l.at("n")), rmse = Number(l.at("rmse_percent"));
    ++p.periods, p.n += n, p.squares += n * rmse * rmse;
    periods[l.at("station") + "," + l.at("period")].push_back(&l);
    if (l.at("loyo_rmse_percent").empty()) continue;
    const double loyo = Number(l.at("loyo_rmse_percent"));
    ++p.loyo_periods, p.loyo_n += n, p.loyo_squares += n * loyo * loyo;
  }
  for (const auto& period : periods) {
    const CsvRow* winner = nullptr;
    for (const CsvRow* l : period.second)
      if (winner == nullptr || Number(l->at("rmse_percent")) < Number(winner->at("rmse_percent")))
        winner = l;
    if (winner->at("model") == "cloud_shape" || winner->at("model") == "diurnal_shape")
      for (const CsvRow* l : period.second)
        if (l->at("model") == winner->at("model") && l->at("best") == "yes") winner = l;
    ++pooled[key(*winner)].wins;
  }
  return pooled;
}

void ExpectPooled(const std::string& summary_csv, const std::string& fits_csv) {
  const auto expected = PoolHere(ParseCsv(fits_csv));
  const auto summary = ParseCsv(summary_csv);
  EXPECT_EQ(summary_csv.substr(0, summary_csv.find('\n')),
            "station,model,shape,periods,n,rmse_percent,loyo_rmse_percent,wins");
  ASSERT_EQ(summary.size(), expected.size());
  for (const CsvRow& line : summary) {
    const std::string key = line.at("station") + "," + line.at("model") + "," + line.at("shape");
    SCOPED_TRACE(key);
    ASSERT_EQ(expected.count(key), 1U);
    const Pooled& p = expected.at(key);
    EXPECT_EQ(line.at("periods"), std::to_string(p.periods));
    EXPECT_EQ(Number(line.at("n")), p.n);
    EXPECT_EQ(line.at("wins"), std::to_string(p.wins));
    if (p.periods == 0) {
      EXPECT_EQ(line.at("rmse_percent"), "");
    } else {
      const double rmse = std::sqrt(p.squares / p.n);
      EXPECT_NEAR(Number(line.at("rmse_percent")), rmse, 1e-9 * rmse);
    }
    if (p.loyo_periods == 0) {
      EXPECT_EQ(line.at("loyo_rmse_percent"), "");
    } else {
      const double loyo = std::sqrt(p.loyo_squares / p.loyo_n);
      EXPECT_NEAR(Number(line.at("loyo_rmse_percent")), loyo, 1e-9 * loyo);
    }
  }
}

TEST(Fit, PeriodsWithoutRowsAreDrawnAndTheSummaryPoolsThePeriods) {
  ASSERT_TRUE(HaveGnuplot()) << "gnuplot (Debian package gnuplot-nox) is needed for the pictures";
  // By month station "a" has no April and "b" ten months without rows; by
  // season "b" has no MAM and SON.
  for (const char* by : {"month", "season"}) {
    SCOPED_TRACE(by);
    TempDir dir;
    WriteFile(dir / "in.csv", GappedRecord());
    const test_support::Run run = test_support::RunIn(
        dir.path(), FIT_COMMAND,
        std::string("--by ") + by + " --plot report --report report -o fits.csv in.csv");
    ASSERT_EQ(run.status, 0) << run.error;
    const auto files = Snapshot(dir / "report");
    for (const char* station : {"a", "b"})
      for (const char* picture : {"observed", "residuals", "rmse", "beta"}) {
        const std::string name = std::string(station) + "_" + picture + ".png";
        ASSERT_EQ(files.count(name), 1U) << name;
        EXPECT_TRUE(IsPng(files.at(name))) << name;
      }
    const std::string fits = ReadFile(dir / "fits.csv");
    const auto lines = ParseCsv(fits);
    int empty = 0;
    for (const CsvRow& line : lines) {
      empty += line.at("n") == "0";
      // Station "b" has one year in every period: no line has a LOYO.
      if (line.at("station") == "b") {
        EXPECT_EQ(line.at("loyo_rmse_percent"), "");
      }
    }
    EXPECT_EQ(empty, std::string(by) == "month" ? (1 + 10) * 9 : 2 * 9);
    ASSERT_EQ(files.count("summary.csv"), 1U);
    ExpectPooled(files.at("summary.csv"), fits);
    // Each station opens with its verdict and the summary, before the
    // first period's table.
    const std::string html = files.at("index.html");
    for (const char* station : {"<h2>Station a</h2>", "<h2>Station b</h2>"}) {
      const std::size_t at = html.find(station);
      ASSERT_NE(at, std::string::npos) << station;
      const std::size_t verdict = html.find("<p class=\"verdict\">", at);
      const std::size_t summary = html.find("<table class=\"summary\">", at);
      const std::size_t first = html.find("<table>", at);
      EXPECT_LT(verdict, summary);
      EXPECT_LT(summary, first);
      EXPECT_NE(html.find("explains this record best", verdict), std::string::npos);
    }
  }
}

// ---------------------------------------------------------------- the model through the day

// A tidy daily series like the sample at 54 N 9 E (its columns, sunshine in
// tenths of an hour, a daytime cover in octas with one decimal), every
// third day of 2005 and 2006, its sunshine that of the model through the
// day (cuboidal, beta 0.5) for the cover, with noise of 6 % of the day.
std::string TidySeries() {
  const model::Site site{54, 0, 0, 9, 0, 0};
  std::mt19937 random(54);
  std::normal_distribution<double> noise(0, 6);
  std::string csv =
      "date,sunshine_h,global_radiation_MJ_m2,tmin_C,tmax_C,cloud_daytime_total_octas,"
      "vapour_pressure_kPa,wind10_m_s\n";
  static const int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  char line[160];
  int count = 0;
  for (int year = 2005; year <= 2006; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= kLength[month - 1]; ++day) {
        if (count++ % 3 != 0) continue;
        const double octas = static_cast<double>(random() % 81) / 10;
        char date[32];
        std::snprintf(date, sizeof date, "%d-%02d-%02d", year, month, day);
        const double percent =
            std::fmin(100, std::fmax(0, DiurnalPercent(site, date, 1, 0.5, octas / 8) +
                                            noise(random)));
        const double hours = std::round(percent * model::SolarDayOf(site, day, month).DAY1) / 100;
        std::snprintf(line, sizeof line, "%s,%.1f,%.1f,%.1f,%.1f,%.1f,0.8,4.2\n", date, hours,
                      2.5 + hours, 1.0, 8.0, octas);
        csv += line;
      }
  return csv;
}

TEST(Fit, ATidySeriesOfTheModelThroughTheDayFitsAsComputedHereAndBeatsTheOtherModels) {
  ASSERT_TRUE(HaveGnuplot()) << "gnuplot (Debian package gnuplot-nox) is needed for the pictures";
  const std::string site = "54 0 0 9 0 0";
  const std::string renames =
      "--rename sunshine_h=sunshine_hours --rename cloud_daytime_total_octas=cloud_oktas ";
  const std::string csv = TidySeries();
  TempDir dir;
  WriteFile(dir / "in.csv", csv);
  const test_support::Run run = test_support::RunIn(
      dir.path(), FIT_COMMAND, "--site '" + site + "' " + renames + "--report report in.csv");
  ASSERT_EQ(run.status, 0) << run.error;
  const auto lines = ParseCsv(run.output);
  ASSERT_EQ(lines.size(), 9U);
  // The rows as quorvane-series reads them, for the computations here.
  std::vector<reference::DiurnalRow> rows;
  std::string renamed = "date,sunshine_hours,cloud_oktas\n";
  for (const CsvRow& row : Series("--site '" + site + "' --beta 0 --shape 1 " + renames, csv)) {
    const std::string date = row.at("date");
    rows.push_back({std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)),
                    std::stoi(date.substr(8, 2)), Number(row.at("cloud_oktas")) / 8,
                    Number(row.at("relative_sunshine_percent"))});
    renamed += date + "," + row.at("sunshine_hours") + "," + row.at("cloud_oktas") + "\n";
  }
  const double one_minus_n = Number(Baseline(lines, "all", "one_minus_n")->at("rmse_percent"));
  for (int shape = 1; shape <= 3; ++shape) {
    SCOPED_TRACE("diurnal shape " + std::to_string(shape));
    const CsvRow& line = *DiurnalLine(lines, "all", shape);
    reference::Diurnal here({54, 0, 0, 9, 0, 0}, shape, rows);
    const double from = std::max(-2.0, here.Limit(-1)), to = std::min(10.0, here.Limit(1));
    const double beta = Number(line.at("beta")), expected = here.Minimiser(from, to);
    EXPECT_NEAR(std::fabs(beta), std::fabs(expected), 1e-6 * (to - from));
    const Figures f = DiurnalFigures(site, shape, beta, renamed);
    EXPECT_EQ(Number(line.at("n")), f.n);
    EXPECT_EQ(Number(line.at("rmse_percent")), f.rmse);
    EXPECT_EQ(Number(line.at("mbe_percent")), f.mbe);
    EXPECT_EQ(Number(line.at("mae_percent")), f.mae);
    EXPECT_EQ(Number(line.at("r2")), f.r2);
    EXPECT_EQ(Number(line.at("exponent")), here.MedianNoonFactor(beta));
    const double loyo = here.Loyo(from, to);
    EXPECT_NEAR(Number(line.at("loyo_rmse_percent")), loyo, 1e-6 * loyo);
    const double skill = 100 * (1 - f.rmse * f.rmse / (one_minus_n * one_minus_n));
    EXPECT_NEAR(Number(line.at("skill_percent")), skill, 1e-9 * std::fmax(1, std::fabs(skill)));
    EXPECT_EQ(line.at("best"), shape == 1 ? "yes" : "no");
  }
  // One beta of the model through the day beats every other model of one
  // parameter (and of none) on this record.
  const double diurnal = Number(DiurnalLine(lines, "all", 1)->at("rmse_percent"));
  for (const CsvRow& line : lines) {
    if (line.at("model") == "diurnal_shape") continue;
    EXPECT_LT(diurnal, Number(line.at("rmse_percent"))) << line.at("model") << line.at("shape");
  }
  // The page says so first, naming it.
  const std::string html = ReadFile(dir / "report/index.html");
  EXPECT_NE(html.find("<p class=\"verdict\">The model through the day with diurnal shape 1 "
                      "(cuboidal) explains this record best: RMSE "),
            std::string::npos);
  const auto summary = ParseCsv(ReadFile(dir / "report/summary.csv"));
  ASSERT_EQ(summary.size(), 9U);
  EXPECT_EQ(summary[3].at("model"), "diurnal_shape");
  EXPECT_EQ(summary[3].at("shape"), "1");
  EXPECT_EQ(summary[3].at("wins"), "1");
}

TEST(Fit, TheModelsOptionChoosesTheLinesAndKeepsEachLineAsItIs) {
  const std::string csv = ModelRecord("46 3 0 14 30 0", 3, "1.25", false, 2, 81);
  const auto both = Fit(kSite, csv);
  ASSERT_EQ(both.size(), 9U);
  for (const char* models : {"cloud_shape", "diurnal_shape", "diurnal_shape,cloud_shape"}) {
    SCOPED_TRACE(models);
    const auto lines = Fit(kSite + "--models " + models, csv);
    const std::string chosen = models;
    std::vector<CsvRow> expected;
    for (const CsvRow& line : both)
      if ((line.at("model") != "cloud_shape" || chosen.find("cloud") != std::string::npos) &&
          (line.at("model") != "diurnal_shape" || chosen.find("diurnal") != std::string::npos))
        expected.push_back(line);
    EXPECT_EQ(lines, expected);
  }
}

// ---------------------------------------------------------------- failed runs leave the folders

// Runs quorvane-fit in `dir` with `args` (no shell): PATH with `bin` first
// where given, $TMPDIR `tmp`, a file-size limit where not -1.
test_support::Run RunFit(const std::string& dir, const std::vector<std::string>& args,
                         const std::string& bin, const std::string& tmp, long file_size_limit = -1,
                         bool ignore_sigxfsz = false) {
  TempDir io;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    if (!bin.empty()) setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    if (file_size_limit >= 0) {
      const rlimit limit = {static_cast<rlim_t>(file_size_limit),
                            static_cast<rlim_t>(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (ignore_sigxfsz) signal(SIGXFSZ, SIG_IGN);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv = {const_cast<char*>(FIT_COMMAND)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(FIT_COMMAND, argv.data());
    _exit(127);
  }
  return test_support::Finish(pid, io);
}

// Two stations, the second with many rows (larger pictures).
std::string TwoStations() {
  std::string csv = "station,latitude,longitude,date,cloud_oktas,sunshine_hours\n";
  for (int m = 1; m <= 12; ++m)
    csv += "a,46.05,14.5,2001-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-15," +
           std::to_string(m % 9) + "," + std::to_string(12 - m % 9) + ".5\n";
  std::mt19937 random(5);
  char line[96];
  for (int year = 2001; year <= 2010; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= 28; ++day) {
        const int oktas = static_cast<int>(random() % 9);
        std::snprintf(line, sizeof line, "b,52.1,5.18,%d-%02d-%02d,%d,%.1f\n", year, month, day,
                      oktas, (8 - oktas) * 1.5 + static_cast<double>(random() % 30) / 10);
        csv += line;
      }
  return csv;
}

struct FailedRun {
  const char* what;
  std::vector<std::string> extra;  // before the file
  int gnuplot_fails_at;            // the drawing that fails (a stand-in gnuplot), or 0
  long file_size_limit;
  bool ignore_sigxfsz;
};

TEST(Fit, AFailedRunPutsNoPictureAndNoPageInPlace) {
  ASSERT_TRUE(HaveGnuplot()) << "gnuplot (Debian package gnuplot-nox) is needed for the pictures";
  std::string gnuplot;
  {
    std::FILE* which = popen("command -v gnuplot", "r");
    char path[4096] = "";
    if (which != nullptr && std::fgets(path, sizeof path, which) != nullptr) gnuplot = path;
    if (which != nullptr) pclose(which);
    gnuplot.erase(gnuplot.find_last_not_of("\n") + 1);
  }
  const FailedRun runs[] = {
      {"gnuplot fails on the second station", {}, 2, -1, false},
      {"a file-size limit, SIGXFSZ ignored: a write fails", {}, 0, 120000, true},
      {"a file-size limit: the signal ends the run", {}, 0, 120000, false},
      {"the table cannot be written", {"-o", "missing/fits.csv"}, 0, -1, false},
  };
  for (const FailedRun& r : runs) {
    SCOPED_TRACE(r.what);
    TempDir dir, bin, tmp, marks;
    WriteFile(dir / "in.csv", TwoStations());
    // Folders with files of an earlier run (one of the same name), and one
    // that is not there yet.
    mkdir((dir / "pics").c_str(), 0755);
    WriteFile(dir / "pics/a_observed.png", "earlier");
    WriteFile(dir / "pics/notes.txt", "mine");
    mkdir((dir / "report").c_str(), 0755);
    WriteFile(dir / "report/index.html", "earlier page");
    const auto pictures = Snapshot(dir / "pics"), page = Snapshot(dir / "report");
    if (r.gnuplot_fails_at > 0) {
      WriteFile(bin / "gnuplot", "#!/bin/sh\nn=$(cat '" + marks.path() +
                                     "/count' 2>/dev/null || echo 0)\n"
                                     "n=$((n + 1)); echo $n > '" +
                                     marks.path() +
                                     "/count'\n"
                                     "[ $n -ge " +
                                     std::to_string(r.gnuplot_fails_at) +
                                     " ] && { echo 'stand-in failure' >&2; exit 1; }\nexec '" +
                                     gnuplot + "' \"$@\"\n");
      chmod((bin / "gnuplot").c_str(), 0755);
    }
    const auto arguments = [&](const std::string& plot) {
      std::vector<std::string> args = {"--plot", plot, "--report", "report", "--by", "season"};
      args.insert(args.end(), r.extra.begin(), r.extra.end());
      args.push_back("in.csv");
      return args;
    };
    std::vector<std::string> args = arguments("pics");
    const test_support::Run run = RunFit(dir.path(), args, r.gnuplot_fails_at > 0 ? bin.path() : "",
                                         tmp.path(), r.file_size_limit, r.ignore_sigxfsz);
    EXPECT_NE(run.status, 0) << run.error;
    EXPECT_EQ(Snapshot(dir / "pics"), pictures);
    EXPECT_EQ(Snapshot(dir / "report"), page);
    EXPECT_FALSE(test_support::Exists(dir / "fits.csv"));
    EXPECT_TRUE(Snapshot(tmp.path()).empty());
    // A folder the run made goes with it.
    args = arguments("made");
    if (r.gnuplot_fails_at > 0) WriteFile(marks / "count", "0");
    const test_support::Run again =
        RunFit(dir.path(), args, r.gnuplot_fails_at > 0 ? bin.path() : "", tmp.path(),
               r.file_size_limit, r.ignore_sigxfsz);
    EXPECT_NE(again.status, 0) << again.error;
    EXPECT_FALSE(test_support::Exists(dir / "made"));
    EXPECT_EQ(Snapshot(dir / "report"), page);
  }
}

TEST(Fit, LongStationNamesGivePictureNamesThatFit) {
  ASSERT_TRUE(HaveGnuplot()) << "gnuplot (Debian package gnuplot-nox) is needed for the pictures";
  // 200 and 240 bytes, and 255, which is cut to leave room for the suffix.
  const std::string a(200, 'a'), b(240, 'b'), c(255, 'c');
  std::string csv = "station,latitude,longitude,date,cloud_oktas,sunshine_hours\n";
  for (const std::string& name : {a, b, c})
    for (int d = 1; d <= 5; ++d)
      csv += name + ",52.1,5.18,2001-06-0" + std::to_string(d) + "," + std::to_string(d) + ",8.5\n";
  TempDir dir;
  WriteFile(dir / "in.csv", csv);
  const test_support::Run run =
      test_support::RunIn(dir.path(), FIT_COMMAND, "--plot pics --report pics -o fits.csv in.csv");
  ASSERT_EQ(run.status, 0) << run.error;
  const auto files = Snapshot(dir / "pics");
  EXPECT_EQ(files.size(), 3U * 3 + 2);  // and index.html, summary.csv
  for (const std::string& stem : {a, b, std::string(255 - 14, 'c')})
    for (const char* suffix : {"_observed.png", "_residuals.png", "_rmse.png"})
      EXPECT_EQ(files.count(stem + suffix), 1U) << stem.size() << suffix;
  const std::string html = files.at("index.html");
  for (const std::string& source : Attributes(html, "src")) EXPECT_EQ(files.count(source), 1U);
}

}  // namespace
