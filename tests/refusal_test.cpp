// Refusals as values: what each reader and rule on the packages' paths
// names (file, line, row, column, field, value, rule), the command's words
// and the words of a caller that names its temporary files, its frame's
// rows and its arguments (the R package); and the site rule of every
// surface that takes a site as six numbers.
#include "support/refusal.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "calibration/fit_table.hpp"
#include "records/importer.hpp"
#include "records/series_input.hpp"
#include "support.hpp"
#include "support/station_list.hpp"
#include "unit_support.hpp"

namespace {

using support::Refusal;
using test_support::TempDir;
using test_support::WriteFile;

// `text` with "{frame}" and "{stations}" replaced by the paths.
std::string Placed(std::string text, const std::string& frame, const std::string& stations) {
  for (const auto& [mark, path] : {std::pair<std::string, std::string>{"{frame}", frame},
                                   std::pair<std::string, std::string>{"{stations}", stations}}) {
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
      text.replace(at, mark.size(), path);
  }
  return text;
}

// What the R package's naming makes of a refusal: the frame and station
// list by name and rows, the options as arguments.
support::Naming RNaming(const std::string& frame, const std::string& stations) {
  support::Naming naming;
  naming.arguments = true;
  naming.files = {{frame, "frame", true}, {stations, "stations", true}};
  return naming;
}

// The fit of `csv` as the packages run it (beta searched, every shape),
// with the refusals and notes caught.
struct Fitted {
  bool ok;
  std::vector<Refusal> caught;
};
Fitted Fit(const std::string& frame, const std::string& site, const std::string& stations,
           double lo = -2, double hi = 10) {
  calibration::FitRequest request;
  request.input.need_beta = request.input.need_shape = false;
  request.input.stations = stations;
  request.lo = lo, request.hi = hi;
  Fitted f{true, {}};
  support::RefusalsCaught catcher(f.caught);
  if (!site.empty())
    f.ok = request.input.has_site = records::ParseSiteOption(site, request.input.site);
  std::string table;
  if (f.ok) f.ok = calibration::FitTable(frame, request, table, nullptr);
  return f;
}

struct Case {
  const char* what;
  std::string csv, site, list;  // the frame, --site, the station list ("" for none)
  const char* rule;
  long line, row, column;
  const char* field;
  const char* value;
  const char* command;  // the command's words, {frame} and {stations} the paths
  const char* r;        // the R package's
};

const std::string kHead = "date,cloud_cover,sunshine_hours\n";
const std::string kSite = "46 3 0 14 30 0";
const std::string kStationHead = "station,date,cloud_cover,sunshine_hours\n";

const Case kCases[] = {
    {"a cover that is no number", kHead + "2014-06-21,0.5,5\n2014-06-22,half,5\n", kSite, "",
     "no_number", 3, 2, 2, "cloud_cover", "half",
     "{frame}: line 3: column 2 (cloud_cover): \"half\" is no number (missing values: empty, NA, "
     "nan)",
     "frame: row 2: column 2 (cloud_cover): \"half\" is no number (missing values: empty, NA, "
     "nan)"},
    // A quoted field over two lines: the row is the record's, not line - 1.
    {"a day of no calendar after a field of two lines",
     "date,cloud_cover,sunshine_hours,note\n2014-06-21,0.5,5,\"two\nlines\"\n2014-02-30,0.5,5,x\n",
     kSite, "", "no_calendar_day", 4, 2, 1, "date", "2014-02-30",
     "{frame}: line 4: column 1 (date): \"2014-02-30\" is no day of the calendar",
     "frame: row 2: column 1 (date): \"2014-02-30\" is no day of the calendar"},
    {"a latitude column out of range",
     "date,latitude,longitude,cloud_cover,sunshine_hours\n2014-06-21,95,9,0.5,5\n", "", "",
     "out_of_range", 2, 1, 2, "latitude", "95",
     "{frame}: line 2: column 2 (latitude): \"95\" is no latitude (-90 to 90 degrees)",
     "frame: row 1: column 2 (latitude): \"95\" is no latitude (-90 to 90 degrees)"},
    {"no date column", "day,cloud_cover,sunshine_hours\n", kSite, "", "no_column", 1, 0, 0, "", "",
     "{frame}: line 1: no \"date\" column", "frame: no \"date\" column"},
    {"no site", kHead + "2014-06-21,0.5,5\n", "", "", "no_site", 1, 0, 0, "", "",
     "{frame}: line 1: no site: give --site, or --stations with a \"station\" column, or "
     "latitude and longitude columns",
     "frame: no site: give site, or stations with a \"station\" column, or latitude and "
     "longitude columns"},
    {"the site twice", "latitude,longitude," + kHead + "46,14,2014-06-21,0.5,5\n", kSite, "",
     "site_twice", 1, 0, 0, "", "",
     "{frame}: line 1: the site is given twice: by the latitude and longitude columns and by "
     "--site",
     "frame: the site is given twice: by the latitude and longitude columns and by site"},
    {"a station list without a station column", kHead, "", "lj 46 3 0 14 30 0\n",
     "no_station_column", 1, 0, 0, "", "", "{frame}: line 1: --stations needs a \"station\" column",
     "frame: stations needs a \"station\" column"},
    {"no cloud column", "date,sunshine_hours\n", kSite, "", "no_cloud_column", 1, 0, 0, "", "",
     "{frame}: line 1: no cloud column: give cloud_cover, cloud_oktas or cloud_percent (--rename "
     "OLD=NEW renames one)",
     "frame: no cloud column: give cloud_cover, cloud_oktas or cloud_percent"},
    {"a station not in the list", kStationHead + "lj,2014-06-21,0.5,5\nkoper,2014-06-21,0.5,5\n",
     "", "lj 46 3 0 14 30 0\n", "not_in_station_list", 3, 2, 1, "station", "koper",
     "{frame}: line 3: column 1 (station): \"koper\" is not in the station list {stations}",
     "frame: row 2: column 1 (station): \"koper\" is not in the station list stations"},
    // The station list's row is its station's: comments and blank lines
    // are no rows.
    {"a station list's latitude out of range", kStationHead, "",
     "# sites\n\nlj 46 3 0 14 30 0\nnorth 90 30 0 9 0 0\n", "out_of_range", 4, 2, 2,
     "lat_deg lat_min lat_sec", "90 30 0",
     "{stations}: line 4: fields 2-4 (lat_deg lat_min lat_sec): \"90 30 0\" is no latitude (-90 "
     "to 90 degrees)",
     "stations: row 2: fields 2-4 (lat_deg lat_min lat_sec): \"90 30 0\" is no latitude (-90 to "
     "90 degrees)"},
    {"a station list's field that is no number", kStationHead, "", "lj 46 3 x 14 30 0\n",
     "no_number", 1, 1, 4, "lat_sec", "x",
     "{stations}: line 1: field 4 (lat_sec): \"x\" is no number",
     "stations: row 1: field 4 (lat_sec): \"x\" is no number"},
    {"a site's minute out of range", kHead, "46 70 0 14 30 0", "", "out_of_range", 0, 0, 2,
     "lat_min", "70",
     "--site: number 2 (lat_min): \"70\" is no arc minute (0 to below 60, or above -60 with "
     "degrees 0)",
     "site: number 2 (lat_min): \"70\" is no arc minute (0 to below 60, or above -60 with degrees "
     "0)"},
    {"a site text of five numbers", kHead, "46 3 0 14 30", "", "not_six_numbers", 0, 0, 0, "",
     "46 3 0 14 30",
     "--site: \"46 3 0 14 30\" is not six numbers (LAT_DEG LAT_MIN LAT_SEC LON_DEG LON_MIN "
     "LON_SEC)",
     "site: \"46 3 0 14 30\" is not six numbers (LAT_DEG LAT_MIN LAT_SEC LON_DEG LON_MIN "
     "LON_SEC)"},
};

TEST(Refusals, NameTheirPlaceAsValuesAndInEachCallersWords) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string frame = dir / "frame.csv", stations = dir / "stations.txt";
    WriteFile(frame, c.csv);
    if (!c.list.empty()) WriteFile(stations, c.list);
    const Fitted f = Fit(frame, c.site, c.list.empty() ? "" : stations);
    EXPECT_FALSE(f.ok);
    ASSERT_EQ(f.caught.size(), 1u);
    const Refusal& r = f.caught[0];
    EXPECT_FALSE(r.note);
    EXPECT_STREQ(support::RuleName(r.rule), c.rule);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.row, c.row);
    EXPECT_EQ(r.column, c.column);
    EXPECT_EQ(r.field, c.field);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(support::Words(r), Placed(c.command, frame, stations));
    EXPECT_EQ(support::Words(r, RNaming(frame, stations)), c.r);
    // Named without rows or arguments (the Python package): the command's
    // words with the files' names.
    support::Naming names;
    names.files = {{frame, "frame", false}, {stations, "stations", false}};
    EXPECT_EQ(support::Words(r, names), Placed(c.command, "frame", "stations"));
  }
}

TEST(Refusals, TheFitsNotesAreValuesToo) {
  TempDir dir;
  const std::string frame = dir / "frame.csv";
  // One day without a cover (left out), then 20 days with one.
  std::string csv = kHead + "2014-06-09,,5\n";
  for (int day = 10; day < 30; ++day) csv += "2014-06-" + std::to_string(day) + ",0.5,6\n";
  WriteFile(frame, csv);
  // Betas from 5 to 6: far above the rows' own, so the best is at the edge.
  const Fitted f = Fit(frame, kSite, "", 5, 6);
  ASSERT_TRUE(f.ok);
  ASSERT_GE(f.caught.size(), 2u);
  for (const Refusal& r : f.caught) EXPECT_TRUE(r.note);
  EXPECT_EQ(f.caught[0].rule, support::Rule::kRowsLeftOut);
  EXPECT_EQ(support::Words(f.caught[0], RNaming(frame, "")),
            "frame: 1 of 21 rows left out: 1 with a missing observation");
  const Refusal& edge = f.caught[1];
  EXPECT_EQ(edge.rule, support::Rule::kBetaAtEdge);
  EXPECT_EQ(support::Words(edge), frame + ": period all, shape 1: beta " + edge.value +
                                      " at the edge of the range: widen --beta-range");
  EXPECT_EQ(support::Words(edge, RNaming(frame, "")),
            "frame: period all, shape 1: beta " + edge.value +
                " at the edge of the range: widen beta_range");
}

TEST(Refusals, AProvidersFieldNamesItsColumnAndValue) {
  records::importer::Records records;
  std::vector<Refusal> caught;
  {
    support::RefusalsCaught catcher(caught);
    EXPECT_FALSE(records::importer::ReadRecords(
        records::importer::Format::kKnmi, "etmgeg_260.txt",
        "# STN,YYYYMMDD,   SQ,   NG\n  260,20140621,  1x3,    5\n", {}, records));
  }
  ASSERT_EQ(caught.size(), 1u);
  const Refusal& r = caught[0];
  EXPECT_EQ(r.rule, support::Rule::kNoNumber);
  EXPECT_EQ(r.file, "etmgeg_260.txt");
  EXPECT_EQ(r.line, 2);
  EXPECT_EQ(r.row, 0);
  EXPECT_EQ(r.column, 3);
  EXPECT_EQ(r.field, "SQ");
  EXPECT_EQ(r.value, "1x3");
  EXPECT_EQ(support::Words(r),
            "etmgeg_260.txt: line 2: field 3 (SQ): \"1x3\" is no whole number or blank");
}

// ---------------------------------------------------------------- the site rule

// The six numbers of a site text, as the station list takes them (a name
// before them).
struct Site {
  const char* text;
  int first, last;     // the numbers refused (from 1); 0 for a site
  const char* reason;  // the words after the place
};

const char* const kArcMinute = " (0 to below 60, or above -60 with degrees 0)";

const Site kSites[] = {
    {"46 3 0 14 30 0", 0, 0, ""},
    {"-46 3 0 -14 30 0", 0, 0, ""},
    {"0 -30 0 0 -30 -15", 0, 0, ""},  // within a degree south and west
    {"-0 30 0 -0 0 15", 0, 0, ""},    // the same by the sign of -0
    {"90 0 0 360 0 0", 0, 0, ""},     // the columns' limits, reached
    {"-89 59 59.99 -359 59 59.99", 0, 0, ""},
    {"95 0 0 9 0 0", 1, 3, "\"95 0 0\" is no latitude (-90 to 90 degrees)"},
    {"90 0 1 9 0 0", 1, 3, "\"90 0 1\" is no latitude (-90 to 90 degrees)"},
    {"-90 30 0 9 0 0", 1, 3, "\"-90 30 0\" is no latitude (-90 to 90 degrees)"},
    {"46 0 0 400 0 0", 4, 6, "\"400 0 0\" is no longitude (-360 to 360 degrees)"},
    {"46 0 0 -360 0 1e-3", 4, 6, "\"-360 0 1e-3\" is no longitude (-360 to 360 degrees)"},
    {"46 70 0 9 0 0", 2, 2, "\"70\" is no arc minute"},
    {"46 60 0 9 0 0", 2, 2, "\"60\" is no arc minute"},
    {"46 0 60 9 0 0", 3, 3, "\"60\" is no arc second"},
    {"46 -30 0 9 0 0", 2, 2, "\"-30\" is no arc minute"},
    {"-0 -30 0 9 0 0", 2, 2, "\"-30\" is no arc minute"},  // -0 is south already
    {"0 -60 0 9 0 0", 2, 2, "\"-60\" is no arc minute"},
    {"46 0 0 9 75 0", 5, 5, "\"75\" is no arc minute"},
    {"46 0 0 9 0 -1", 6, 6, "\"-1\" is no arc second"},
};

std::string Part(const char* noun, int first, int last, int shift) {
  static const char* const kNames[] = {"lat_deg", "lat_min", "lat_sec",
                                       "lon_deg", "lon_min", "lon_sec"};
  std::string names = kNames[first - 1];
  for (int i = first + 1; i <= last; ++i) names += std::string(" ") + kNames[i - 1];
  return support::PartAt(noun, first + shift, last > first ? last + shift : 0, names);
}

// The words of a site's refusal: the reason, and for a minute or a second
// the range they take.
std::string Reason(const Site& s) {
  const std::string reason = s.reason;
  return reason.find("arc") != std::string::npos ? reason + kArcMinute : reason;
}

TEST(SiteRule, EverySurfaceOfSixNumbersTakesAndRefusesAlike) {
  for (const Site& s : kSites) {
    SCOPED_TRACE(s.text);
    TempDir dir;
    WriteFile(dir / "st.txt", std::string("lj ") + s.text + "\n");
    std::vector<Refusal> caught;
    model::Site option{}, numbers{};
    records::importer::Site imported;
    std::vector<support::stations::Station> list;
    bool by_option, by_import, by_list, by_numbers;
    {
      support::RefusalsCaught catcher(caught);
      by_option = records::ParseSiteOption(s.text, option);
      by_import = records::importer::ParseSite(s.text, imported);
      by_list = support::stations::ReadStationList(dir / "st.txt", 64, list);
      // The packages' six numbers (R's numeric site), shown as the user
      // wrote them.
      double six[6];
      std::string texts[6];
      for (int i = 0; i < 6; ++i) texts[i] = list.empty() ? "" : list[0].text[i];
      if (!by_list) {
        std::istringstream in(s.text);
        for (int i = 0; i < 6; ++i) in >> texts[i];
      }
      for (int i = 0; i < 6; ++i) six[i] = std::stod(texts[i]);
      by_numbers = records::CheckSiteNumbers(six, texts, numbers);
    }
    if (s.first == 0) {
      EXPECT_TRUE(by_option && by_import && by_list && by_numbers);
      EXPECT_TRUE(caught.empty());
      const double by_text[6] = {option.lat_deg, option.lat_min, option.lat_sec,
                                 option.lon_deg, option.lon_min, option.lon_sec};
      const double by_six[6] = {numbers.lat_deg, numbers.lat_min, numbers.lat_sec,
                                numbers.lon_deg, numbers.lon_min, numbers.lon_sec};
      for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(test_support::SameBits(list[0].site[i], imported.six[i])) << i;
        EXPECT_TRUE(test_support::SameBits(list[0].site[i], by_text[i])) << i;
        EXPECT_TRUE(test_support::SameBits(list[0].site[i], by_six[i])) << i;
      }
      continue;
    }
    EXPECT_FALSE(by_option || by_import || by_list || by_numbers);
    ASSERT_EQ(caught.size(), 4u);
    const std::string place = Part("number", s.first, s.last, 0);
    EXPECT_EQ(support::Words(caught[0]), "--site: " + place + ": " + Reason(s));
    EXPECT_EQ(support::Words(caught[1]), "--site: " + place + ": " + Reason(s));
    EXPECT_EQ(support::Words(caught[2]),
              dir / "st.txt" + ": line 1: " + Part("field", s.first, s.last, 1) + ": " + Reason(s));
    EXPECT_EQ(support::Words(caught[3]), "--site: " + place + ": " + Reason(s));
    support::Naming r;
    r.arguments = true;
    EXPECT_EQ(support::Words(caught[3], r), "site: " + place + ": " + Reason(s));
    for (const Refusal& refusal : caught) {
      EXPECT_EQ(refusal.rule, support::Rule::kOutOfRange);
      EXPECT_EQ(refusal.row, refusal.file.empty() ? 0 : 1);
    }
    EXPECT_EQ(caught[0].column, s.first);
    EXPECT_EQ(caught[2].column, s.first + 1);
  }
}

}  // namespace
