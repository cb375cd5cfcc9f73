// The site rule end to end: every command that takes a site as six
// numbers (--site, a station list) refuses one out of range with the
// value named, and the sign of the degrees is the hemisphere's, -0
// included, wherever a site is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

const std::string kSeries = "date,cloud_cover,sunshine_hours\n2014-06-21,0.5,5\n";
const std::string kStationSeries = "station,date,cloud_cover,sunshine_hours\ns,2014-06-21,0.5,5\n";
const std::string kKnmi = "# STN,YYYYMMDD,   SQ,   NG\n  260,20140621,  153,    5\n";

TEST(SiteRule, EveryCommandRefusesASiteOutOfRangeNamingIt) {
  const struct {
    const char* site;
    const char* place;       // of --site
    const char* list_place;  // of a station list, whose fields start with the name
    const char* words;
  } sites[] = {
      {"95 0 0 9 0 0", "numbers 1-3 (lat_deg lat_min lat_sec)",
       "fields 2-4 (lat_deg lat_min lat_sec)", "\"95 0 0\" is no latitude (-90 to 90 degrees)"},
      {"46 0 0 400 0 0", "numbers 4-6 (lon_deg lon_min lon_sec)",
       "fields 5-7 (lon_deg lon_min lon_sec)", "\"400 0 0\" is no longitude (-360 to 360 degrees)"},
      {"46 70 0 9 0 0", "number 2 (lat_min)", "field 3 (lat_min)",
       "\"70\" is no arc minute (0 to below 60, or above -60 with degrees 0)"},
      {"46 0 0 9 0 -30", "number 6 (lon_sec)", "field 7 (lon_sec)",
       "\"-30\" is no arc second (0 to below 60, or above -60 with degrees 0)"},
  };
  for (const auto& s : sites) {
    SCOPED_TRACE(s.site);
    TempDir dir;
    WriteFile(dir / "in.csv", kSeries);
    WriteFile(dir / "sin.csv", kStationSeries);
    WriteFile(dir / "etmgeg_260.txt", kKnmi);
    WriteFile(dir / "input.txt", test_support::InputText());
    WriteFile(dir / "st.txt", std::string("s ") + s.site + "\n");
    const std::string by_option = std::string("--site: ") + s.place + ": " + s.words + "\n";
    const std::string by_list =
        std::string("st.txt: line 1: ") + s.list_place + ": " + s.words + "\n";
    const struct {
      const char* program;
      std::string name, args;
      int status;
      std::string error;
    } runs[] = {
        {SERIES_COMMAND, "quorvane-series",
         "--beta 1 --shape 1 --site '" + std::string(s.site) + "' in.csv", 2, by_option},
        {FIT_COMMAND, "quorvane-fit", "--site '" + std::string(s.site) + "' in.csv", 2, by_option},
        {IMPORT_COMMAND, "quorvane-import",
         "knmi --stations-out out.txt --site '" + std::string(s.site) + "' etmgeg_260.txt", 1,
         by_option},
        {SERIES_COMMAND, "quorvane-series", "--beta 1 --shape 1 --stations st.txt sin.csv", 1,
         by_list},
        {FIT_COMMAND, "quorvane-fit", "--stations st.txt sin.csv", 1, by_list},
        {BATCH_COMMAND, "quorvane-batch", "st.txt input.txt out", 1, by_list},
    };
    for (const auto& run : runs) {
      SCOPED_TRACE(run.name + " " + run.args);
      const test_support::Run r = test_support::RunIn(dir.path(), run.program, run.args);
      EXPECT_EQ(r.status, run.status);
      EXPECT_EQ(r.error, run.name + ": " + run.error);
      EXPECT_EQ(r.output, "");
    }
    EXPECT_FALSE(test_support::Exists(dir / "out.txt"));
    EXPECT_FALSE(test_support::Exists(dir / "out"));
  }
}

// The model's columns of quorvane-series' one row: its fields after the
// input's `columns`.
std::string ModelOf(const std::string& output, int columns) {
  const std::string row = output.substr(output.find('\n') + 1);
  std::size_t at = 0;
  for (int comma = 0; comma < columns; ++comma) at = row.find(',', at) + 1;
  return row.substr(at);
}

// Half a degree south and west, in each form a site takes: -0 30 0 is
// south as 0 -30 0 is, in --site and a station list, and as the latitude
// and longitude columns -0.5 are; 0 30 0 is north.
TEST(SiteRule, MinusZeroDegreesAreSouthAndWestEverywhere) {
  TempDir dir;
  WriteFile(dir / "in.csv", kSeries);
  WriteFile(dir / "sin.csv", kStationSeries);
  WriteFile(dir / "st.txt", "s -0 30 0 -0 30 0\n");
  WriteFile(dir / "cols.csv",
            "latitude,longitude,date,cloud_cover,sunshine_hours\n-0.5,-0.5,2014-06-21,0.5,5\n");
  const auto model = [&](const std::string& args, int columns) {
    const test_support::Run r =
        test_support::RunIn(dir.path(), SERIES_COMMAND, "--beta 1 --shape 1 " + args);
    EXPECT_EQ(r.status, 0) << r.error;
    return ModelOf(r.output, columns);
  };
  const std::string south = model("--site '0 -30 0 0 -30 0' in.csv", 3);
  EXPECT_EQ(model("--site '-0 30 0 -0 30 0' in.csv", 3), south);
  EXPECT_EQ(model("--stations st.txt sin.csv", 4), south);
  EXPECT_EQ(model("cols.csv", 5), south);
  EXPECT_NE(model("--site '0 30 0 0 30 0' in.csv", 3), south);
}

}  // namespace
