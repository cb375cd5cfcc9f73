// quorvane-import: the readers of the four archives, code by code, the
// coordinates as the model reads them, and the command run end to end.
// Every fixture is written here in the archive's layout; expected values
// are the archive's number put through the stated conversion in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "records/importer.hpp"
#include "support.hpp"
#include "support/number_text.hpp"
#include "support/station_list.hpp"
#include "unit_support.hpp"

namespace {

using records::importer::Format;
using test_support::ReadFile;
using test_support::StandardErrorOf;
using test_support::TempDir;
using test_support::WriteFile;

// The shortest text of a value computed here.
std::string S(double value) {
  // Holds the digits ShortestText writes for the value.
  support::NumberText text;
  // Expected fields are built by putting the archive's number through the same division here and
  // printing it with this routine. A line then matches only if the importer's conversion gives the
  // same double: S(17.0 / 10) is "1.7", as TheConversionsGiveTheirPlainDecimals pins.
  return support::ShortestText(value, text);
}

// Turns a fixture with LF line ends into CR LF line ends, so each reader is also run on files
// saved with CR LF.
std::string Crlf(const std::string& text) {
  std::string out;
  // Each LF becomes CR LF and every other byte stays, so "a\nb\n" gives "a\r\nb\r\n". A CR already
  // in the text is kept, so a fixture passed through twice would end its lines in CR CR LF.
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// ---------------------------------------------------------------- fixtures

// An ECA&D series file of SS or CC with its free-text header.
std::string EcadFile(const std::string& element, const std::string& lines,
                     const std::string& heading = "") {
  return "ECA&D style series written for these tests\n"
         "(free text: terms, reference, layout)\n\n"
         "MISSING VALUE CODE = -9999\n\n"
         "STAID: the station; DATE: YYYYMMDD\n"
         "Q: 0 valid, 1 suspect, 9 missing\n\n"
         "Series of station TESTVILLE (STAID: 123)\n\n" +
         (heading.empty() ? " STAID,    SOUID,    DATE,   " + element + ", Q_" + element
                          : heading) +
         "\n" + lines;
}

// One .dly line: `days` holds "DAY:VALUE:FLAGS" entries (FLAGS the three
// flag characters); the other days of the month are -9999 with blank flags.
std::string DlyLine(const std::string& id, int year, int month, const std::string& element,
                    const std::vector<std::pair<int, std::string>>& days) {
  // Room for the 21 characters ahead of the values, plus the terminating NUL: 11 of the identifier
  // (every caller gives 11), 4 of the year, 2 of the month and 4 of the element.
  char head[32];
  std::snprintf(head, sizeof head, "%s%04d%02d%s", id.c_str(), year, month, element.c_str());
  std::string line = head;
  // The 31 day fields are written in order, 8 characters each (5 of value, 3 of flags), so a line
  // of default fields is 21 + 31 × 8 = 269 characters before its LF. Day d's value sits in columns
  // 22 + 8(d - 1) to 26 + 8(d - 1): day 2 in 30-34, day 31 in 262-266.
  for (int d = 1; d <= 31; ++d) {
    std::string field = "-9999   ";
    // A day listed twice takes its last entry, since the loop does not stop at the first match. An
    // entry shorter than 8 characters shortens the line: Dly(-9999, "") for day 31 gives 266
    // characters, the shortest line the reader takes.
    for (const auto& [day, text] : days)
      if (day == d) field = text;
    line += field;
  }
  // The LF is added only here, so a caller cutting the line with substr measures it without its
  // end.
  return line + "\n";
}

// A value field of a .dly line: the value in 5 columns, then the flags.
std::string Dly(int value, const char* flags = "   ") {
  // %5d right-aligns the value in five columns as the archive pads it, so Dly(210) gives "  210
  // ". The flags follow in the order measurement, quality, source. In " GX" the quality flag is G,
  // which the reader drops unless keep_flagged is set.
  char text[16];
  std::snprintf(text, sizeof text, "%5d%s", value, flags);
  return text;
}

// Nineteen columns counting the closing eor, the count the refusal "4 fields where the heading has
// 19" names. SDK is field 9 and NM field 11, the two columns the reader converts.
const std::string kDwdHeading =
    "STATIONS_ID;MESS_DATUM;QN_3;  FX;  FM;QN_4; RSK;RSKF; SDK;SHK_TAG;  NM; VPM;  PM; TMK; UPM; "
    "TXK; TNK; TGK;eor\n";
// A padded DWD line with SDK and NM as given.
std::string DwdLine(const std::string& id, const std::string& date, const std::string& sdk,
                    const std::string& nm) {
  // Only SDK and NM vary: they go into fields 9 and 11, between fixed values of the other columns.
  // The eight blanks before the identifier are the padding the "dwd padded" case means. The date
  // text goes in unchecked, which lets a refusal case pass "2000-01-01".
  return "        " + id + ";" + date + ";   10;   4.1;   1.9;   10;   0.7;   6;" + sdk + ";   0;" +
         nm + ";   7.0; 1001.20;    3.3;   88.00;    5.1;    1.2;   -0.5;eor\n";
}

const std::string kKnmiHeader =
    "SOURCE: KNMI style daily file written for these tests\n"
    "YYYYMMDD  = date\n"
    "SQ        = sunshine duration in 0.1 hour (-1 for under 0.05 hour)\n"
    "NG        = mean cloud cover in octants (9 = sky invisible)\n"
    "\n"
    "# STN,YYYYMMDD,DDVEC,   SQ,   SP,   NG,   UG\n"
    "\n";
std::string KnmiLine(const std::string& date, const std::string& sq, const std::string& ng) {
  // Station 260 is fixed. sq becomes field 4 and ng field 6 exactly as given, so padding or blank
  // text from the caller reaches the reader unchanged.
  return "  260," + date + ",  250," + sq + ",   34," + ng + ",   82\n";
}

// ---------------------------------------------------------------- in-process runs

struct Imported {
  // Import sets this true before its first step and false at the first refusal.
  bool ok = false;
  // csv is the whole series text AppendCsv writes; error is whatever the steps print on standard
  // error.
  std::string csv, error;
  std::vector<records::importer::Tally> tallies;
  // Records of every file read, held together so that a value given in two files is seen as given
  // twice.
  records::importer::Records records;
};

// Runs the in-process steps: every file is read into one Records, the days are collected, and the
// CSV is appended, each step only if every earlier one succeeded. Files are named f1.txt, f2.txt,
// ... by their place in the list, the names the refusal messages print.
Imported Import(Format format, const records::importer::Options& options,
                const std::vector<std::string>& files) {
  Imported r;
  r.ok = true;
  r.error = StandardErrorOf([&] {
    // Stops at the first file refused; the files after it are not read.
    for (std::size_t i = 0; r.ok && i < files.size(); ++i)
      r.ok = records::importer::ReadRecords(format, "f" + std::to_string(i + 1) + ".txt", files[i],
                                            options, r.records);
    std::vector<records::importer::Day> days;
    if (r.ok) r.ok = records::importer::CollectDays(r.records, days, r.tallies);
    if (r.ok)
      records::importer::AppendCsv(r.records, days, records::importer::CloudWindow(format, options),
                                   r.csv);
  });
  return r;
}

// The line of the series for a station and date, or "".
std::string LineOf(const std::string& csv, const std::string& station, const std::string& date) {
  // rfind(prefix, 0) == 0 tests that the line starts with station, date and a comma. The comma
  // after the station keeps station 12 from matching a line of 123. The first such line is
  // returned.
  for (const std::string& line : test_support::Lines(csv))
    if (line.rfind(station + "," + date + ",", 0) == 0) return line;
  return "";
}

// ---------------------------------------------------------------- codes

struct CodeCase {
  const char* what;
  Format format;
  records::importer::Options options;
  std::string file;
  std::string expected;  // the series line of 2000-01-01 (or the date in it)
  // The quantity and reason that the single Value of the expected date must carry. A dropped value
  // still has its Value, recording the reason it was dropped.
  records::importer::Quantity quantity;
  records::importer::Reason reason;
};

// Each helper changes one field of default Options. keep_suspect keeps ECA&D values of Q 1,
// keep_flagged keeps GHCN values with a quality flag, and cloud chooses the GHCN cloudiness
// element in place of the default, which the cases show to be ACSH.
records::importer::Options Suspect() {
  records::importer::Options o;
  o.keep_suspect = true;
  return o;
}
records::importer::Options Flagged() {
  records::importer::Options o;
  o.keep_flagged = true;
  return o;
}
records::importer::Options Cloud(const char* element) {
  records::importer::Options o;
  o.cloud = element;
  return o;
}

TEST(ImportCodes, EveryCodeOfEveryArchiveGivesItsLine) {
  using records::importer::kCloud;
  using records::importer::kSunshine;
  // Default options: suspect and flagged values are dropped, and ACSH is the GHCN cloud element.
  const records::importer::Options plain;
  // The ECA&D, DWD and KNMI cases put their value on 2000-01-01. The GHCN cases put it on day 15
  // of January, hence the second prefix.
  const std::string ss = "123,2000-01-01,";
  const std::string tsun = "USW00012345,2000-01-15,";
  // Each expected line is station, date, sunshine hours, cloud cover as a fraction 0 to 1, and
  // window; an empty field is a value not kept. Conversions: ECA&D 17 tenths of an hour give 1.7
  // and 6 oktas 0.75; GHCN 210 minutes give 3.5 hours and ACSH 60 percent 0.6; DWD 7.7 eighths
  // give 0.9625; KNMI NG 8 gives 1.
  const CodeCase cases[] = {
      // ECA&D: 0.1 h / 10, oktas / 8; Q 0 kept, 1 suspect, 9 missing; -9999 missing.
      {"ecad SS valid, padded", Format::kEcad, plain,
       EcadFile("SS", "   123,   456,20000101,   17,    0\n"), ss + S(17.0 / 10) + ",,24h",
       kSunshine, records::importer::kKept},
      {"ecad SS valid, unpadded", Format::kEcad, plain, EcadFile("SS", "123,456,20000101,17,0\n"),
       ss + "1.7,,24h", kSunshine, records::importer::kKept},
      {"ecad SS CRLF", Format::kEcad, plain,
       Crlf(EcadFile("SS", "   123,   456,20000101,  143,    0\n")), ss + S(143.0 / 10) + ",,24h",
       kSunshine, records::importer::kKept},
      {"ecad SS suspect", Format::kEcad, plain, EcadFile("SS", "123,456,20000101,17,1\n"),
       ss + ",,24h", kSunshine, records::importer::kSuspect},
      {"ecad SS suspect kept", Format::kEcad, Suspect(), EcadFile("SS", "123,456,20000101,17,1\n"),
       ss + "1.7,,24h", kSunshine, records::importer::kKept},
      {"ecad SS missing", Format::kEcad, plain, EcadFile("SS", "123,456,20000101,-9999,9\n"),
       ss + ",,24h", kSunshine, records::importer::kMissing},
      {"ecad SS -9999 with Q 0", Format::kEcad, plain, EcadFile("SS", "123,456,20000101,-9999,0\n"),
       ss + ",,24h", kSunshine, records::importer::kMissing},
      {"ecad SS Q 9 with a value", Format::kEcad, plain, EcadFile("SS", "123,456,20000101,17,9\n"),
       ss + ",,24h", kSunshine, records::importer::kMissing},
      {"ecad SS negative", Format::kEcad, plain, EcadFile("SS", "123,456,20000101,-3,0\n"),
       ss + ",,24h", kSunshine, records::importer::kNegativeSunshine},
      {"ecad CC valid", Format::kEcad, plain,
       EcadFile("CC", "   123,   457,20000101,    6,    0\n"), ss + "," + S(6.0 / 8) + ",24h",
       kCloud, records::importer::kKept},
      {"ecad CC 0", Format::kEcad, plain, EcadFile("CC", "123,457,20000101,0,0\n"), ss + ",0,24h",
       kCloud, records::importer::kKept},
      {"ecad CC 9 oktas", Format::kEcad, plain, EcadFile("CC", "123,457,20000101,9,0\n"),
       ss + ",,24h", kCloud, records::importer::kCoverOutside},
      {"ecad CC without SOUID, columns by name", Format::kEcad, plain,
       EcadFile("CC", "20000101,  3,  0,123\n", "DATE,   CC, Q_CC,STAID"),
       ss + "," + S(3.0 / 8) + ",24h", kCloud, records::importer::kKept},
      // GHCN-Daily: minutes / 60, percent / 100; -9999 missing; QFLAG drops.
      {"ghcn TSUN valid", Format::kGhcn, plain,
       DlyLine("USW00012345", 2000, 1, "TSUN", {{15, Dly(210)}}),
       tsun + S(210.0 / 60) + ",,daytime", kSunshine, records::importer::kKept},
      {"ghcn TSUN a third of an hour", Format::kGhcn, plain,
       DlyLine("USW00012345", 2000, 1, "TSUN", {{15, Dly(100, "  X")}}),
       tsun + S(100.0 / 60) + ",,daytime", kSunshine, records::importer::kKept},
      {"ghcn TSUN missing", Format::kGhcn, plain,
       DlyLine("USW00012345", 2000, 1, "TSUN", {{15, Dly(-9999)}}), tsun + ",,daytime", kSunshine,
       records::importer::kMissing},
      {"ghcn TSUN quality flag", Format::kGhcn, plain,
       DlyLine("USW00012345", 2000, 1, "TSUN", {{15, Dly(210, " GX")}}), tsun + ",,daytime",
       kSunshine, records::importer::kFlagged},
      {"ghcn TSUN quality flag kept", Format::kGhcn, Flagged(),
       DlyLine("USW00012345", 2000, 1, "TSUN", {{15, Dly(210, " GX")}}), tsun + "3.5,,daytime",
       kSunshine, records::importer::kKept},
      {"ghcn ACSH valid, CRLF", Format::kGhcn, plain,
       Crlf(DlyLine("USW00012345", 2000, 1, "ACSH", {{15, Dly(60, "  X")}})),
       tsun + "," + S(60.0 / 100) + ",daytime", kCloud, records::importer::kKept},
      {"ghcn ACSH above 100", Format::kGhcn, plain,
       DlyLine("USW00012345", 2000, 1, "ACSH", {{15, Dly(110)}}), tsun + ",,daytime", kCloud,
       records::importer::kCoverOutside},
      {"ghcn ACMH midnight to midnight", Format::kGhcn, Cloud("ACMH"),
       DlyLine("USW00012345", 2000, 1, "ACMH", {{15, Dly(30)}}),
       tsun + "," + S(30.0 / 100) + ",24h", kCloud, records::importer::kKept},
      {"ghcn ACSC ceilometer", Format::kGhcn, Cloud("ACSC"),
       DlyLine("USW00012345", 2000, 1, "ACSC", {{15, Dly(100)}}), tsun + ",1,daytime", kCloud,
       records::importer::kKept},
      {"ghcn trailing blanks cut", Format::kGhcn, plain,
       DlyLine("USW00012345", 2000, 1, "TSUN", {{15, Dly(30)}, {31, Dly(-9999, "")}}),
       tsun + S(30.0 / 60) + ",,daytime", kSunshine, records::importer::kKept},
      // DWD: SDK hours as they stand, NM eighths / 8; -999 missing.
      {"dwd padded", Format::kDwd, plain,
       kDwdHeading + DwdLine("433", "20000101", "    5.300", "   7.7"),
       "433,2000-01-01,5.3," + S(7.7 / 8) + ",24h", kCloud, records::importer::kKept},
      {"dwd unpadded, CRLF", Format::kDwd, plain,
       Crlf(kDwdHeading + "433;20000101;10;3.9;1.1;10;0.0;0;0.000;0;8.0;5.5;1012.30;2.0;91.00;3.1;-"
                          "1.0;-2.2;eor\n"),
       "433,2000-01-01,0,1,24h", kSunshine, records::importer::kKept},
      {"dwd SDK missing", Format::kDwd, plain,
       kDwdHeading + DwdLine("433", "20000101", "     -999", "   3.0"),
       "433,2000-01-01,," + S(3.0 / 8) + ",24h", kSunshine, records::importer::kMissing},
      {"dwd NM missing", Format::kDwd, plain,
       kDwdHeading + DwdLine("433", "20000101", "    0.100", "  -999"), "433,2000-01-01,0.1,,24h",
       kCloud, records::importer::kMissing},
      {"dwd NM above 8", Format::kDwd, plain,
       kDwdHeading + DwdLine("433", "20000101", "    0.100", "   8.3"), "433,2000-01-01,0.1,,24h",
       kCloud, records::importer::kCoverOutside},
      {"dwd SDK negative", Format::kDwd, plain,
       kDwdHeading + DwdLine("433", "20000101", "   -0.100", "   2.0"), "433,2000-01-01,,0.25,24h",
       kSunshine, records::importer::kNegativeSunshine},
      // KNMI: 0.1 h / 10 (-1 under 0.05 h: 0), octants / 8 (9 sky invisible), blank missing.
      {"knmi valid", Format::kKnmi, plain, kKnmiHeader + KnmiLine("20000101", "  153", "    5"),
       "260,2000-01-01," + S(153.0 / 10) + "," + S(5.0 / 8) + ",24h", kSunshine,
       records::importer::kKept},
      {"knmi unpadded, CRLF", Format::kKnmi, plain,
       Crlf(kKnmiHeader + "260,20000101,250,7,34,8,82\n"), "260,2000-01-01,0.7,1,24h", kCloud,
       records::importer::kKept},
      {"knmi SQ -1", Format::kKnmi, plain, kKnmiHeader + KnmiLine("20000101", "   -1", "    8"),
       "260,2000-01-01,0,1,24h", kSunshine, records::importer::kKept},
      {"knmi SQ blank", Format::kKnmi, plain, kKnmiHeader + KnmiLine("20000101", "     ", "    2"),
       "260,2000-01-01,,0.25,24h", kSunshine, records::importer::kMissing},
      {"knmi SQ below -1", Format::kKnmi, plain,
       kKnmiHeader + KnmiLine("20000101", "   -2", "    2"), "260,2000-01-01,,0.25,24h", kSunshine,
       records::importer::kNegativeSunshine},
      {"knmi NG 9", Format::kKnmi, plain, kKnmiHeader + KnmiLine("20000101", "   12", "    9"),
       "260,2000-01-01,1.2,,24h", kCloud, records::importer::kSkyInvisible},
      {"knmi NG blank", Format::kKnmi, plain, kKnmiHeader + KnmiLine("20000101", "   12", "     "),
       "260,2000-01-01,1.2,,24h", kCloud, records::importer::kMissing},
      {"knmi NG 0", Format::kKnmi, plain, kKnmiHeader + KnmiLine("20000101", "    0", "    0"),
       "260,2000-01-01,0,0,24h", kCloud, records::importer::kKept},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Imported r = Import(c.format, c.options, {c.file});
    ASSERT_TRUE(r.ok) << r.error;
    // The station is the text before the first comma and the date the ten characters after it:
    // "433,2000-01-01,..." gives 433 and 2000-01-01.
    const std::string station = c.expected.substr(0, c.expected.find(','));
    const std::string date = c.expected.substr(station.size() + 1, 10);
    EXPECT_EQ(LineOf(r.csv, station, date), c.expected) << r.csv;
    // Each fixture holds one station, so there is one tally.
    ASSERT_EQ(r.tallies.size(), 1u);
    // Values carry their date as the integer YYYYMMDD, so 2000-01-15 becomes 20000115.
    const std::int32_t yyyymmdd = std::stoi(date.substr(0, 4) + date.substr(5, 2) + date.substr(8));
    // Exactly one Value must match the date and quantity, even where the CSV field is empty: a
    // missing, suspect or out-of-range value stays in the records with its reason. A GHCN line
    // yields values for the days of its month, so the date test is what narrows the match to day
    // 15.
    int found = 0;
    for (const records::importer::Value& v : r.records.values)
      if (v.date == yyyymmdd && v.quantity == c.quantity) {
        ++found;
        EXPECT_EQ(v.reason, c.reason);
      }
    EXPECT_EQ(found, 1);
  }
}

// The CSV prints the shortest text that reads back as the same double.
TEST(ImportCodes, TheConversionsGiveTheirPlainDecimals) {
  // The values above as a reader of the CSV sees them.
  EXPECT_EQ(S(17.0 / 10), "1.7");
  EXPECT_EQ(S(6.0 / 8), "0.75");
  EXPECT_EQ(S(210.0 / 60), "3.5");
  // 100.0 / 60 has no short decimal that reads back as the same double, so it needs 17 digits.
  EXPECT_EQ(S(100.0 / 60), "1.6666666666666667");
  EXPECT_EQ(S(60.0 / 100), "0.6");
  EXPECT_EQ(S(7.7 / 8), "0.9625");
  EXPECT_EQ(S(153.0 / 10), "15.3");
}

TEST(ImportDays, EveryDayOfAMonthLineAndNoneBeyondIt) {
  // February 2000 has 29 days, 1900 has 28; days beyond are -9999.
  const Imported r = Import(Format::kGhcn, {},
                            {DlyLine("USW00012345", 2000, 2, "TSUN", {{29, Dly(60)}}) +
                             DlyLine("USW00012345", 1900, 2, "ACSH", {{28, Dly(50)}}) +
                             DlyLine("USW00012345", 2000, 2, "PRCP", {{1, Dly(5)}})});
  ASSERT_TRUE(r.ok) << r.error;
  const auto lines = test_support::Lines(r.csv);
  // One heading line, 28 days of February 1900 (not a leap year: divisible by 100 but not by 400)
  // and 29 of February 2000 (a leap year: divisible by 400). The PRCP line adds no row, being
  // neither sunshine nor cloud, and the -9999 fields beyond the month's end add no days.
  ASSERT_EQ(lines.size(), 1u + 28 + 29);
  EXPECT_EQ(lines[1], "USW00012345,1900-02-01,,,daytime");
  // ACSH 50 percent on 1900-02-28 gives 0.5. There is no 1900 sunshine line, so the sunshine
  // fields of that month stay empty.
  EXPECT_EQ(lines[28], "USW00012345,1900-02-28,,0.5,daytime");
  EXPECT_EQ(lines[29], "USW00012345,2000-02-01,,,daytime");
  // 60 minutes of sunshine is 1 hour.
  EXPECT_EQ(lines.back(), "USW00012345,2000-02-29,1,,daytime");
  // Only the 28 remaining days of the 2000 TSUN line count as missing sunshine. Days 30 and 31 are
  // beyond February, and the 1900 month has no TSUN line at all.
  EXPECT_EQ(r.tallies[0].count[records::importer::kSunshine][records::importer::kMissing], 28);
}

TEST(ImportDays, SortedByStationNumberAndDateAcrossFiles) {
  const Imported r = Import(
      Format::kDwd, {},
      {kDwdHeading + DwdLine("433", "20000102", "1", "8") + DwdLine("433", "20000101", "2", "8"),
       kDwdHeading + DwdLine("44", "19991231", "3", "8")});
  ASSERT_TRUE(r.ok) << r.error;
  // SDK is taken as hours as it stands, and NM 8 eighths is cover 1. Stations sort by number, so
  // 44 comes before 433, where text order would put "433" first. The dates of 433 sort even though
  // the file gives 2000-01-02 first.
  EXPECT_EQ(r.csv,
            "station,date,sunshine_hours,cloud_cover,cloud_window\n"
            "44,1999-12-31,3,1,24h\n"
            "433,2000-01-01,2,1,24h\n"
            "433,2000-01-02,1,1,24h\n");
}

TEST(ImportDays, SunshineAndCloudFilesJoinOnStationAndDate) {
  const Imported r =
      Import(Format::kEcad, {},
             {EcadFile("CC", "123,1,20000102,4,0\n123,1,20000103,2,0\n"),
              EcadFile("SS", "123,2,20000101,50,0\n123,2,20000102,0,0\n0123,2,20000104,5,9\n")});
  ASSERT_TRUE(r.ok) << r.error;
  // SS 50 tenths give 5 hours and 0 gives 0; CC 4 and 2 oktas give 0.5 and 0.25. The SS line of
  // 0123 has Q 9 and lands under station 123, so identifiers compare by number. That day still
  // gets a row, with both fields empty.
  EXPECT_EQ(r.csv,
            "station,date,sunshine_hours,cloud_cover,cloud_window\n"
            "123,2000-01-01,5,,24h\n"
            "123,2000-01-02,0,0.5,24h\n"
            "123,2000-01-03,,0.25,24h\n"
            "123,2000-01-04,,,24h\n");
  // The days are the union of both files' dates: 01 to 03, plus 04 from the missing SS value.
  EXPECT_EQ(r.tallies[0].days, 4);
}

// ---------------------------------------------------------------- refusals in-process

TEST(ImportRefusals, NameTheFileTheLineAndTheField) {
  struct Case {
    Format format;
    std::string file;
    const char* message;  // after "quorvane: f1.txt: " (or f2.txt)
  };
  // April 2000 with every day -9999. Because April has 30 days, the VALUE31 case can test a value
  // beyond the month's end.
  const std::string dly = DlyLine("USW00012345", 2000, 4, "TSUN", {});
  // The GHCN cases cut or splice the 269-character line by its columns. substr(0, 29) ends after
  // day 1's flags, leaving VALUE2 (30-34) empty. substr(0, 261) plus "   12   " puts 12 in VALUE31
  // (262-266). Characters 16-17 hold the month. substr(0, 268) plus two blanks makes 270. The
  // ECA&D field "\t5\x01" is quoted as "5\x01", without the leading tab. In the KNMI CR case, the
  // two blanks of the NG field put the CR at byte 35.
  const Case cases[] = {
      {Format::kEcad, "STAID,DATE,SS\n", "line 1: the column heading has no Q_SS"},
      {Format::kEcad, "free text only\n\n", "line 2: the file ends without the column heading"},
      {Format::kEcad, EcadFile("TG", "123,1,20000101,5,0\n"),
       "line 11: the column heading names neither SS (sunshine) nor CC"},
      {Format::kEcad, EcadFile("SS", "123,1,20000101,5,5\n"),
       "line 12: field 5 (Q_SS): \"5\" is not a quality code 0 (valid), 1 (suspect) or 9"},
      {Format::kEcad, EcadFile("SS", "123,1,20000230,5,0\n"),
       "line 12: field 3 (DATE): \"20000230\" is not a date YYYYMMDD"},
      {Format::kEcad, EcadFile("SS", "123,1,20000101,5.5,0\n"),
       "line 12: field 4 (SS): \"5.5\" is no whole number"},
      {Format::kEcad, EcadFile("SS", "123,1,20000101,5\n"),
       "line 12: 4 fields where the column heading has 5"},
      {Format::kEcad, EcadFile("SS", "12/3,1,20000101,5,0\n"),
       "line 12: field 1 (STAID): \"12/3\" is not a station identifier"},
      {Format::kEcad, EcadFile("SS", "123,1,20000101,\t5\x01,0\n"),
       "line 12: field 4 (SS): \"5\\x01\" is no whole number"},
      {Format::kGhcn, dly.substr(0, 29) + "\n",
       "line 1: columns 30-34 (VALUE2): \"     \" is no whole number"},
      {Format::kGhcn, dly.substr(0, 261) + "   12   \n",
       "line 1: columns 262-266 (VALUE31): \"   12\" is a value for day 31 of a month of 30 days"},
      {Format::kGhcn, dly.substr(0, 15) + "13" + dly.substr(17),
       "line 1: columns 16-17 (MONTH): \"13\" is not a month"},
      {Format::kGhcn, "USW 0012345" + dly.substr(11),
       "line 1: columns 1-11 (ID): \"USW 0012345\" is not a station identifier"},
      {Format::kGhcn, dly.substr(0, 21) + "  x12" + dly.substr(26),
       "line 1: columns 22-26 (VALUE1): \"  x12\" is no whole number"},
      {Format::kGhcn, dly.substr(0, 268) + "  \n", "line 1: is 270 characters long"},
      {Format::kGhcn, kKnmiHeader, "line 1: columns 1-11 (ID): \"SOURCE: KNM\" is not"},
      {Format::kDwd, kKnmiHeader, "line 1: \"SOURCE: KNMI style"},
      {Format::kDwd, "STATIONS_ID;MESS_DATUM;SDK;eor\n", "line 1: the heading has no column NM"},
      {Format::kDwd, kDwdHeading + "433;20000101;1;2\n",
       "line 2: 4 fields where the heading has 19"},
      {Format::kDwd, kDwdHeading + DwdLine("433", "20000101", "   1,5", "1"),
       "line 2: field 9 (SDK): \"1,5\" is no number"},
      {Format::kDwd, kDwdHeading + DwdLine("433", "20000101", "nan", "1"),
       "line 2: field 9 (SDK): \"nan\" is no number"},
      {Format::kDwd, kDwdHeading + DwdLine("433", "2000-01-01", "1", "1"),
       "line 2: field 2 (MESS_DATUM): \"2000-01-01\" is not a date"},
      {Format::kKnmi, "# STN,YYYYMMDD,SQ\n", "line 1: the heading has no column NG"},
      {Format::kKnmi, kKnmiHeader + KnmiLine("20000101", "   1.5", "    2"),
       "line 8: field 4 (SQ): \"1.5\" is no whole number or blank"},
      // A CR inside a line: "  260,20000101,  250,   1,   34," is 32 bytes.
      {Format::kKnmi, kKnmiHeader + KnmiLine("20000101", "   1", "  \r2"),
       "line 8: byte 35: a carriage return (\\r) without a line feed: lines end in LF or CR LF, "
       "not in CR alone"},
      {Format::kKnmi, kKnmiHeader + "  260,20000101\n", "line 8: 2 fields where the heading has 7"},
      {Format::kKnmi, EcadFile("SS", ""), "line 11: the file ends without the heading line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Imported r = Import(c.format, {}, {c.file});
    EXPECT_FALSE(r.ok);
    // rfind(..., 0) == 0 is a prefix test: each message starts with the file name and the text
    // given, and may go on after it.
    EXPECT_EQ(r.error.rfind(std::string("quorvane: f1.txt: ") + c.message, 0), 0u) << r.error;
    // A refusal prints exactly one line to standard error, with nothing before or after it.
    EXPECT_EQ(std::count(r.error.begin(), r.error.end(), '\n'), 1);
  }
}

// A file whose lines end in CR alone (as old Mac editors save them) is one
// line to a reader of LF or CR LF lines: refused at its first CR, where its
// first line ends, in every format and in the station files; and so is a
// file that holds a NUL byte.
TEST(ImportRefusals, CarriageReturnsAloneAndNulBytes) {
  const std::string dly = DlyLine("USW00012345", 2000, 4, "TSUN", {});
  // Each file needs a second line to hold the NUL. The GHCN one repeats the month with ACSH at
  // characters 18-21, after the 17 of identifier, year and month, so the two lines do not give the
  // same values twice.
  const struct {
    Format format;
    std::string file;
  } files[] = {
      {Format::kEcad, EcadFile("SS", "123,1,20000101,5,0\n123,1,20000102,6,0\n")},
      {Format::kGhcn, dly + dly.substr(0, 17) + "ACSH" + dly.substr(21)},
      {Format::kDwd, kDwdHeading + DwdLine("433", "20000101", "1", "2")},
      {Format::kKnmi, kKnmiHeader + KnmiLine("20000101", "   1", "    2")},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(records::importer::FormatName(f.format));
    // Each file is first read as written, so the refusals below come from the line ends and the
    // NUL alone.
    ASSERT_TRUE(Import(f.format, {}, {f.file}).ok) << "with LF line ends";
    std::string cr = f.file;
    // With every LF turned into a CR, the whole file is one line to the reader.
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    // The first CR sits where the first LF was. find gives a 0-based index, so the 1-based byte is
    // one more: a first line of 10 characters puts the CR at byte 11.
    const std::string first_end = std::to_string(f.file.find('\n') + 1);
    Imported r = Import(f.format, {}, {cr});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "quorvane: f1.txt: line 1: byte " + first_end +
                           ": a carriage return (\\r) without a line feed: lines end in LF or CR "
                           "LF, not in CR alone\n");
    std::string nul = f.file;
    nul[nul.find('\n') + 3] = '\0';  // the third byte of line 2
    r = Import(f.format, {}, {nul});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "quorvane: f1.txt: line 2: byte 3: a NUL byte (\\x00): not a text file\n");
  }
}

// Every .dly line is 266 (the blank flags of day 31 cut off with the
// trailing blanks) to 269 columns long: a line cut short anywhere in the
// file, of an element read or not, is refused with its length, and so is
// the last line of a file cut mid-line.
TEST(ImportRefusals, GhcnLinesCutShortAnywhere) {
  // 123 minutes on day 31 give 2.05 hours, the value checked in every accepted file.
  const std::string tsun = DlyLine("USW00012345", 2000, 1, "TSUN", {{31, Dly(123)}});
  // No quantity is taken from PRCP, yet its line length is checked all the same.
  const std::string prcp = DlyLine("USW00012345", 2000, 1, "PRCP", {{3, Dly(52)}});
  // February ACMH, which is not the chosen cloudiness element under default options.
  const std::string acmh = DlyLine("USW00012345", 2000, 2, "ACMH", {});
  const auto cut = [](const std::string& line, std::size_t length) {
    return line.substr(0, length) + "\n";
  };
  const std::string kCut =
      " characters long, where a line of a GHCN-Daily .dly file has 266 to 269: the line is cut "
      "short\n";
  // 266 is the shortest length taken, so cut(prcp, 266) passes; 21 characters are the identifier,
  // year, month and element alone. cut(tsun, 100) ends inside day 10's flags (VALUE10 is columns
  // 94-98), so reading TSUN meets the blank VALUE11 at 102-106.
  const struct {
    const char* what;
    std::string file;
    std::string error;  // "" where the file is read
  } cases[] = {
      {"whole lines", tsun + prcp + acmh, ""},
      {"a line not read without the blank flags of day 31", tsun + cut(prcp, 266) + acmh, ""},
      {"a line not read of 90 columns between others", tsun + cut(prcp, 90) + acmh,
       "quorvane: f1.txt: line 2: is 90" + kCut},
      {"a line not read of the least a line holds", tsun + cut(prcp, 21) + acmh,
       "quorvane: f1.txt: line 2: is 21" + kCut},
      {"a file cut mid-line in an element not read", tsun + prcp + acmh.substr(0, 150),
       "quorvane: f1.txt: line 3: is 150" + kCut},
      {"a cloudiness element not chosen, cut", tsun + cut(acmh, 265),
       "quorvane: f1.txt: line 2: is 265" + kCut},
      // Cut inside VALUE31, "  123" would read as 1.
      {"a line read, cut inside its last value", prcp + cut(tsun, 264),
       "quorvane: f1.txt: line 2: is 264" + kCut},
      // Cut before, a line read is refused by its first blank value.
      {"a line read, cut earlier", cut(tsun, 100),
       "quorvane: f1.txt: line 1: columns 102-106 (VALUE11): \"     \" is no whole number\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Imported r = Import(Format::kGhcn, {}, {c.file});
    // A file is accepted exactly when no error is expected, and an accepted file prints nothing to
    // standard error.
    EXPECT_EQ(r.ok, c.error.empty());
    EXPECT_EQ(r.error, c.error);
    if (r.ok) {
      EXPECT_EQ(LineOf(r.csv, "USW00012345", "2000-01-31"), "USW00012345,2000-01-31,2.05,,daytime");
    }
  }
}

TEST(ImportRefusals, AValueGivenTwiceNamesBothPlaces) {
  const Imported r = Import(Format::kEcad, {},
                            {EcadFile("SS", "123,1,20000101,5,0\n"),
                             EcadFile("SS", "123,1,20000102,5,0\n123,1,20000101,6,0\n")});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error,
            "quorvane: f2.txt: line 13: the sunshine of station 123 on 2000-01-01 is given already "
            "in f1.txt line 12\n");
}

// ---------------------------------------------------------------- coordinates

// The model's latitude and longitude (degrees) of six numbers.
void ModelSite(const double six[6], double& lat, double& lon) {
  // Zeroed Parameters with only the six site numbers set, so ConvertSite sees nothing else.
  model::Parameters P{};
  P.lat_deg = six[0], P.lat_min = six[1], P.lat_sec = six[2];
  P.lon_deg = six[3], P.lon_min = six[4], P.lon_sec = six[5];
  model::SolarDay day{};
  model::ConvertSite(P, day);
  // theta is turned from radians into degrees here; lambda is compared in degrees as it stands.
  lat = day.theta * 180 / 3.141592653589793;
  lon = day.lambda;
}

TEST(ImportSites, SignedDegreesMinutesSecondsFollowTheModelsSignRule) {
  struct Case {
    const char* text;
    double three[3];
    double degrees;  // the provider's angle, computed here
  };
  // With degrees not zero, the sign goes on the degrees alone: "-33:55:10" gives -33, 55, 10. With
  // zero degrees it goes on both minutes and seconds: "-00:30:15" gives 0, -30, -15. A text
  // without a sign is positive.
  const Case cases[] = {
      {"+49:45:47", {49, 45, 47}, 49 + 45 / 60.0 + 47 / 3600.0},
      {"-33:55:00", {-33, 55, 0}, -(33 + 55 / 60.0)},
      {"-00:30:00", {0, -30, 0}, -0.5},
      {"-00:00:30", {0, 0, -30}, -30 / 3600.0},
      {"-00:30:15", {0, -30, -15}, -(30 / 60.0 + 15 / 3600.0)},
      {"-33:55:10", {-33, 55, 10}, -(33 + 55 / 60.0 + 10 / 3600.0)},
      {"-000:00:00", {0, 0, 0}, 0},
      {"+007:03:20", {7, 3, 20}, 7 + 3 / 60.0 + 20 / 3600.0},
      {"-151:12:09", {-151, 12, 9}, -(151 + 12 / 60.0 + 9 / 3600.0)},
      {"12:00:01", {12, 0, 1}, 12 + 1 / 3600.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double three[3];
    std::string what;
    // The second argument is the bound in degrees: 180 here, while the refusals below pass 90 so
    // that "+91:00:00" fails.
    ASSERT_TRUE(records::importer::SignedDms(c.text, 180, three, what)) << what;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(three[i], c.three[i]);
      // A zero under a minus, as in "-000:00:00", must come out as +0. A -0 compares equal to 0
      // but carries a sign that signbit sees.
      EXPECT_FALSE(std::signbit(three[i]) && three[i] == 0) << "no -0 in the list";
    }
    // The same three numbers serve as latitude and longitude, so one run checks both of the
    // model's conversions against the provider's degrees.
    const double six[6] = {three[0], three[1], three[2], three[0], three[1], three[2]};
    double lat, lon;
    ModelSite(six, lat, lon);
    EXPECT_NEAR(lat, c.degrees, 1e-12);
    EXPECT_NEAR(lon, c.degrees, 1e-12);
  }
  // Refused texts: only two fields, minutes or seconds of 60, 91 degrees against the bound 90, a
  // decimal, a letter, four fields, empty text and a doubled sign.
  for (const char* bad : {"+49:45", "+49:60:00", "+49:00:60", "+91:00:00", "49.5", "+4a:00:00",
                          "+49:45:47:1", "", "--1:00:00"}) {
    SCOPED_TRACE(bad);
    double three[3];
    std::string what;
    EXPECT_FALSE(records::importer::SignedDms(bad, 90, three, what));
  }
}

struct SitesRun {
  bool ok;
  std::vector<records::importer::Site> sites;
  std::string error;
};

// Reads `metadata` with the reader of `format` for the stations of `data`.
SitesRun Sites(Format format, const std::string& data, const std::string& metadata) {
  // The data is read first because the site readers match list lines to its stations.
  Imported r = Import(format, {}, {data});
  EXPECT_TRUE(r.ok) << r.error;
  // Only the DWD reader is given the days, since it picks the period holding a station's last day.
  std::vector<records::importer::Day> days;
  records::importer::CollectDays(r.records, days, r.tallies);
  SitesRun s;
  // One Site per station, in the order of records.stations, each starting as a default Site; a
  // reader fills those it finds.
  s.sites.assign(r.records.stations.size(), records::importer::Site{});
  s.error = StandardErrorOf([&] {
    switch (format) {
      case Format::kEcad:
        s.ok = records::importer::ReadEcadSites("meta.txt", metadata, r.records, s.sites);
        break;
      case Format::kGhcn:
        s.ok = records::importer::ReadGhcnSites("meta.txt", metadata, r.records, s.sites);
        break;
      // Any other format, KNMI included, goes to the DWD reader; the cases pass only ECA&D, GHCN
      // and DWD.
      default:
        s.ok = records::importer::ReadDwdSites("meta.txt", metadata, r.records, days, s.sites);
    }
  });
  return s;
}

TEST(ImportSites, ProvidersListsGiveTheSixNumbersAndTheModelsLatitude) {
  struct Case {
    const char* what;
    Format format;
    std::string data, metadata;
    double six[6];
    double lat, lon;  // the provider's degrees
  };
  const std::string ecad = EcadFile("SS", "123,456,20000101,5,0\n");
  const std::string dly = DlyLine("USW00012345", 2000, 1, "TSUN", {});
  const std::string dwd = kDwdHeading + DwdLine("433", "20081231", "1", "1");
  // ECA&D lists give signed D:MM:SS, split by the sign rule. The source list without a heading is
  // matched on STAID and SOUID, so the series' source 456 is taken over 455. GHCN and DWD give
  // decimal degrees, kept whole in the first number with minutes and seconds zero. The DWD
  // description matches 00433 as 433 and holds a byte above 127 in another station's name. Of the
  // three Metadaten_Geographie periods, the open one from 2005-06-01 holds the last day,
  // 2008-12-31.
  const Case cases[] = {
      {"ecad station list with its header",
       Format::kEcad,
       ecad,
       "EUROPEAN CLIMATE ASSESSMENT & DATASET (ECA&D)\n\n01-05 STAID  : Station identifier\n\n"
       "STAID,STANAME                                 ,CN,      LAT,       LON,HGHT\r\n"
       "    1,ELSEWHERE                               ,SE,+56:52:00,+014:48:00, 166\r\n"
       "  123,TESTVILLE                               ,XX,-00:30:15,-000:00:40, 481\r\n",
       {0, -30, -15, 0, 0, -40},
       -(30 / 60.0 + 15 / 3600.0),
       -40 / 3600.0},
      {"ecad source list line without header: the series' source",
       Format::kEcad,
       ecad,
       "  123,455,TESTVILLE A                             ,XX,+10:00:00,+020:00:00, 481, SS3,"
       "19610101,19671231,   11,Somebody\n"
       "  123,456,TESTVILLE B                             ,XX,-33:55:00,+018:25:30, 481, SS3,"
       "19610101,19671231,   11,Somebody\n",
       {-33, 55, 0, 18, 25, 30},
       -(33 + 55 / 60.0),
       18 + 25 / 60.0 + 30 / 3600.0},
      {"ghcnd-stations.txt",
       Format::kGhcn,
       dly,
       "XXW00000001  17.5000  -61.5000   10.1    SOMEWHERE ELSE                              \n"
       "USW00012345 -40.1234  -73.5678   39.6 NY SOMEWHERE                   HCN 99999\n",
       {-40.1234, 0, 0, -73.5678, 0, 0},
       -40.1234,
       -73.5678},
      {"dwd station description, ISO-8859-1, 00433",
       Format::kDwd,
       dwd,
       "Stations_id von_datum bis_datum Stationshoehe geoBreite geoLaenge Stationsname "
       "Bundesland\r\n"
       "----------- --------- --------- ------------- --------- --------- -------------------- "
       "----------\r\n"
       "00044 19500101 20201231             12     50.0000    8.0000 Gro\xDF"
       "dorf                                 Niedersachsen\r\n"
       "00433 19500101 20201231             34     51.1234   12.3456 Teststadt (Flugplatz) "
       "Sachsen\r\n",
       {51.1234, 0, 0, 12.3456, 0, 0},
       51.1234,
       12.3456},
      {"dwd Metadaten_Geographie: the period of the last day",
       Format::kDwd,
       dwd,
       "Stations_id;Stationshoehe;Geogr.Breite;Geogr.Laenge;von_datum;bis_datum;Stationsname\n"
       "   433;   20.00; 51.1000; 12.1000;19900101;20011231;Teststadt\n"
       "   433;   25.00; 51.3000; 12.3000;20050601;        ;Teststadt\n"
       "   433;   22.00; 51.2000; 12.2000;20020101;20050531;Teststadt\n",
       {51.3, 0, 0, 12.3, 0, 0},
       51.3,
       12.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SitesRun s = Sites(c.format, c.data, c.metadata);
    ASSERT_TRUE(s.ok) << s.error;
    // known marks a station the list gave coordinates for.
    ASSERT_TRUE(s.sites[0].known);
    // The six numbers must equal those of the list exactly, with no rounding through degrees.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.sites[0].six[i], c.six[i]) << i;
    double lat, lon;
    ModelSite(s.sites[0].six, lat, lon);
    EXPECT_NEAR(lat, c.lat, 1e-12);
    EXPECT_NEAR(lon, c.lon, 1e-12);
  }
}

TEST(ImportSites, BrokenListsAreRefusedWithLineAndField) {
  struct Case {
    Format format;
    std::string metadata;
    const char* message;  // after "quorvane: meta.txt: "
  };
  const Case cases[] = {
      {Format::kEcad, "STAID,STANAME,CN,LAT,LON,HGHT\n123,X,XX,+49:75:00,+001:00:00,1\n",
       "line 2: field 4 (LAT): \"+49:75:00\" has minutes or seconds of 60 or more"},
      {Format::kEcad, "STAID,STANAME,CN,LAT,LON,HGHT\n123,X,XX,+49:00:00,+181:00:00,1\n",
       "line 2: field 5 (LON): \"+181:00:00\" is beyond 180 degrees"},
      {Format::kEcad, "123,X,XX,+49:00:00\n", "line 1: \"123,X,XX,+49:00:00\" is no line of"},
      {Format::kEcad, "STAID,STANAME,CN,LAT,LON,HGHT\n", "line 1: the file ends without a station"},
      {Format::kGhcn, "USW00012345  91.0000  -73.9692\n",
       "line 1: columns 13-20 (LATITUDE): \" 91.0000\" is not a latitude"},
      {Format::kGhcn, "USW00012345,40.7,-73.9\n", "line 1: \"USW00012345,40.7,-73.9\" is no line"},
      {Format::kDwd, "Stations_id von_datum bis_datum\n00433 1 2 3 52,4 13.4 X\n",
       "line 2: field 5 (geoBreite): \"52,4\" is not a latitude"},
      {Format::kDwd, "Stationen\n", "line 1: \"Stationen\" is not the heading of DWD's"},
      // Lines that end in CR alone: the first line's 29, 30, 71 bytes, then a CR.
      {Format::kEcad, "STAID,STANAME,CN,LAT,LON,HGHT\r123,X,XX,+49:00:00,+001:00:00,1\r",
       "line 1: byte 30: a carriage return (\\r) without a line feed"},
      {Format::kGhcn, "USW00012345  40.7789  -73.9692\rUSW00012346  40.7789  -73.9692\r",
       "line 1: byte 31: a carriage return (\\r) without a line feed"},
      {Format::kDwd,
       "Stations_id;Stationshoehe;Geogr.Breite;Geogr.Laenge;von_datum;bis_datum\r"
       "433;48;52.4;13.4;20000101;\r",
       "line 1: byte 72: a carriage return (\\r) without a line feed"},
  };
  // The data the previous test reads, one file per format, so the refusals come from the lists
  // alone.
  const std::string ecad = EcadFile("SS", "123,456,20000101,5,0\n");
  const std::string dly = DlyLine("USW00012345", 2000, 1, "TSUN", {});
  const std::string dwd = kDwdHeading + DwdLine("433", "20081231", "1", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const SitesRun s = Sites(c.format,
                             c.format == Format::kEcad   ? ecad
                             : c.format == Format::kGhcn ? dly
                                                         : dwd,
                             c.metadata);
    EXPECT_FALSE(s.ok);
    // A prefix test: each message starts with the list's name and the text given.
    EXPECT_EQ(s.error.rfind(std::string("quorvane: meta.txt: ") + c.message, 0), 0u) << s.error;
  }
}

// ---------------------------------------------------------------- the command

struct Command {
  int status;
  std::string output, error;
};

Command Importing(const TempDir& dir, const std::string& args) {
  // IMPORT_COMMAND names the built program. The run's exit status, standard output and standard
  // error come back separately.
  const test_support::Run r = test_support::RunIn(dir.path(), IMPORT_COMMAND, args);
  return {r.status, r.output, r.error};
}

TEST(ImportCommand, EcadSeriesAndStationListEndToEnd) {
  TempDir dir;
  WriteFile(dir / "SS_1.txt", EcadFile("SS",
                                       "   123,   456,20000101,   17,    0\n"
                                       "   123,   456,20000102,    0,    0\n"
                                       "   123,   456,20000103,-9999,    9\n"));
  WriteFile(dir / "CC_1.txt", Crlf(EcadFile("CC",
                                            "   123,   457,20000101,    6,    0\n"
                                            "   123,   457,20000102,    9,    0\n"
                                            "   123,   457,20000104,    3,    1\n")));
  // The source list line has no line end at all, and the reader still takes it.
  WriteFile(dir / "src.txt",
            "  123,456,TESTVILLE                               ,XX,-00:30:00,+014:30:00,  10, SS1,"
            "20000101,20001231,   11,Somebody");
  const Command c =
      Importing(dir, "ecad --ecad-stations src.txt --stations-out st.txt SS_1.txt CC_1.txt");
  EXPECT_EQ(c.status, 0) << c.error;
  // Day 1 has 17 tenths and 6 oktas. Day 2 has 0 hours and 9 oktas, which is outside 0 to 8 and so
  // empty. Day 3 is -9999 with Q 9. Day 4 is only in CC, with Q 1 (suspect).
  EXPECT_EQ(c.output,
            "station,date,sunshine_hours,cloud_cover,cloud_window\n"
            "123,2000-01-01," +
                S(17.0 / 10) + "," + S(6.0 / 8) +
                ",24h\n"
                "123,2000-01-02,0,,24h\n"
                "123,2000-01-03,,,24h\n"
                "123,2000-01-04,,,24h\n");
  // -00:30:00 splits as 0 -30 0 by the sign rule, and +014:30:00 as 14 30 0.
  EXPECT_EQ(ReadFile(dir / "st.txt"), "123 0 -30 0 14 30 0\n");
  // Sunshine is kept on days 1 and 2 and cloud on day 1 only; each dropped value is counted under
  // its reason.
  EXPECT_EQ(c.error,
            "quorvane-import: station 123: 4 days; sunshine 2 values, not kept: 1 missing; "
            "cloud 1 value, not kept: 1 suspect, 1 cover outside 0 to 1\n");
  // The list reads back as quorvane-series and quorvane-batch read it.
  std::vector<support::stations::Station> list;
  // The list written must read back with the same name and numbers, here the minutes -30 as
  // site[1].
  ASSERT_TRUE(support::stations::ReadStationList(dir / "st.txt", 64, list));
  EXPECT_EQ(list[0].name, "123");
  EXPECT_EQ(list[0].site[1], -30.0);
  // -o writes the same bytes into a file and nothing to standard output.
  const Command o = Importing(dir, "ecad -o out.csv --keep-suspect SS_1.txt CC_1.txt");
  EXPECT_EQ(o.status, 0) << o.error;
  EXPECT_EQ(o.output, "");
  EXPECT_EQ(ReadFile(dir / "out.csv"), c.output.substr(0, c.output.rfind("123,2000-01-04")) +
                                           "123,2000-01-04,," + S(3.0 / 8) + ",24h\n");
}

TEST(ImportCommand, EachSourceOfCoordinatesFeedsTheStationList) {
  TempDir dir;
  WriteFile(dir / "a.txt", kKnmiHeader + KnmiLine("20000101", "   10", "    2"));
  WriteFile(dir / "b.txt", kKnmiHeader + "  370,20000101,  250,   10,   34,    2,   82\n");
  // The list holds station 260 as 0260, plus an entry for a station not in the data. b.txt holds
  // station 370, which the list lacks.
  WriteFile(dir / "list.txt", "# name and six numbers\n0260 52 6 0 5 10 48\nelse 1 2 3 4 5 6\n");
  struct Case {
    const char* args;
    const char* list;
    const char* error_start;  // of the first line on standard error
  };
  // --site copies its six numbers into the list as written, -0 included. With --stations, 0260
  // matches 260 by number. Station 370 has no line; the run still ends in status 0 and lists 260
  // alone.
  const Case cases[] = {
      {"knmi --site '-0 30 1.5 5 10 48' --stations-out st.txt a.txt", "260 -0 30 1.5 5 10 48\n",
       "quorvane-import: station 260:"},
      {"knmi --stations list.txt --stations-out st.txt a.txt b.txt", "260 52 6 0 5 10 48\n",
       "quorvane-import: st.txt: station 370 is missing: list.txt gives no coordinates for it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Command r = Importing(dir, c.args);
    EXPECT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(ReadFile(dir / "st.txt"), c.list);
    EXPECT_EQ(r.error.rfind(c.error_start, 0), 0u) << r.error;
  }
}

TEST(ImportCommand, RefusalsLeaveEveryFileAsItWas) {
  TempDir dir;
  WriteFile(dir / "good.txt", kKnmiHeader + KnmiLine("20000101", "   10", "    2"));
  WriteFile(dir / "other.txt", kKnmiHeader + "  370,20000101,  250,   10,   34,    2,   82\n");
  WriteFile(dir / "bad.txt", kKnmiHeader + KnmiLine("20000101", "   x", "    2"));
  WriteFile(dir / "out.csv", "earlier\n");
  WriteFile(dir / "st.txt", "earlier 1 2 3 4 5 6\n");
  // cr.txt is good.txt with every LF turned into a CR, one line long.
  std::string cr = ReadFile(dir / "good.txt");
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  WriteFile(dir / "cr.txt", cr);
  // 1 MiB of NUL bytes, refused at its first byte.
  WriteFile(dir / "nul.txt", std::string(1 << 20, '\0'));
  // good.txt begins with the KNMI header, so its first CR lies one past the index of the header's
  // first LF.
  const std::string first_end = std::to_string(kKnmiHeader.find('\n') + 1);
  struct Case {
    std::string args;
    int status;
    std::string message;  // the first line on standard error starts so
  };
  // Status 1 is a refusal of a file or of its contents. Status 2 is a refusal of the arguments,
  // and its message also points to --help.
  const Case cases[] = {
      {"knmi good.txt cr.txt", 1,
       "quorvane-import: cr.txt: line 1: byte " + first_end +
           ": a carriage return (\\r) without a line feed: lines end in LF or CR LF, not in CR "
           "alone\n"},
      {"knmi good.txt nul.txt", 1,
       "quorvane-import: nul.txt: line 1: byte 1: a NUL byte (\\x00): not a text file\n"},
      {"knmi good.txt bad.txt", 1,
       "quorvane-import: bad.txt: line 8: field 4 (SQ): \"x\" is no whole number or blank"},
      {"knmi good.txt missing.txt", 1,
       "quorvane-import: missing.txt: cannot open: No such file or directory"},
      {"knmi good.txt .", 1, "quorvane-import: .: cannot read: Is a directory"},
      {"knmi good.txt ./good.txt", 1,
       "quorvane-import: ./good.txt: the file is given twice (as good.txt too)"},
      {"knmi --site '1 2 3 4 5 6' --stations-out st.txt good.txt other.txt", 1,
       "quorvane-import: --site gives the coordinates of one station, and the files hold 2"},
      {"knmi --site '1 2 3 4 5' --stations-out st.txt good.txt", 1,
       "quorvane-import: --site: \"1 2 3 4 5\" is not six numbers"},
      {"knmi --stations nolist.txt --stations-out st.txt good.txt", 1,
       "quorvane-import: nolist.txt: cannot open"},
      {"", 2, "quorvane-import: no FORMAT"},
      {"csv good.txt", 2, "quorvane-import: \"csv\" is no FORMAT"},
      {"knmi", 2, "quorvane-import: no FILE given"},
      {"knmi --frobnicate good.txt", 2, "quorvane-import: unknown option --frobnicate"},
      {"knmi -ab good.txt", 2, "quorvane-import: unknown option -ab"},
      {"knmi --keep-suspect good.txt", 2,
       "quorvane-import: --keep-suspect is an option of the format ecad, not of knmi"},
      {"ghcn --cloud PSUN good.txt", 2, "quorvane-import: --cloud: \"PSUN\" is not ACSH"},
      {"knmi --site '1 2 3 4 5 6' --stations x --stations-out st.txt good.txt", 2,
       "quorvane-import: --site and --stations both give coordinates"},
      {"knmi --site '1 2 3 4 5 6' good.txt", 2,
       "quorvane-import: --site gives coordinates for --stations-out, which is not given"},
      {"knmi --stations-out st.txt good.txt", 2,
       "quorvane-import: --stations-out needs the coordinates"},
      // An output that is an input or the other output, by any name.
      {"knmi -o st.txt --stations-out ./st.txt --site '1 2 3 4 5 6' good.txt", 2,
       "quorvane-import: ./st.txt: is the series (-o) st.txt; give --stations-out another file\n"},
      {"knmi -o good.txt good.txt", 2,
       "quorvane-import: good.txt: is the data file good.txt; give -o another file\n"},
      {"knmi -o ./good.txt other.txt good.txt", 2,
       "quorvane-import: ./good.txt: is the data file good.txt; give -o another file\n"},
      {"knmi --stations st.txt --stations-out st.txt good.txt", 2,
       "quorvane-import: st.txt: is the station file (--stations) st.txt; give --stations-out "
       "another file\n"},
      {"knmi --site '1 2 3 4 5 6' --stations-out good.txt good.txt", 2,
       "quorvane-import: good.txt: is the data file good.txt; give --stations-out another file\n"},
      {"knmi good.txt -o", 2, "quorvane-import: -o needs a file"},
      {"knmi -o x.csv -o y.csv good.txt", 2, "quorvane-import: -o is given twice"},
  };
  // A picture of the directory before any run. Every run must leave it unchanged, with out.csv and
  // st.txt still holding "earlier".
  const auto before = test_support::Snapshot(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    for (const char* output : {"", " -o out.csv"}) {
      // Status-1 cases run both without and with -o out.csv, so the existing output file must
      // survive a refused read. Status-2 cases run twice with the same words.
      const std::string args = c.args + (c.status == 1 ? output : "");
      const Command r = Importing(dir, args);
      EXPECT_EQ(r.status, c.status);
      // Nothing reaches standard output on a refusal, not even the CSV heading.
      EXPECT_EQ(r.output, "");
      EXPECT_EQ(r.error.rfind(c.message, 0), 0u) << r.error;
      if (c.status == 2) {
        EXPECT_NE(r.error.find("Try 'quorvane-import --help'."), std::string::npos);
      }
      EXPECT_EQ(test_support::Snapshot(dir.path()), before);
    }
  }
}

// The command reads its files as streams, a station at a time: stations
// interleaved within and across files and dates out of order give the
// series sorted by station and date, as the whole-text reading gives it;
// a value given twice is refused before anything is written.
TEST(ImportCommand, StationsAndDatesInAnyOrderAcrossFiles) {
  // %5s right-aligns the station, and %5d the SQ and NG values, padded as KnmiLine's fixtures are.
  const auto knmi = [](const char* station, const char* date, int sq, int ng) {
    char line[80];
    std::snprintf(line, sizeof line, "%5s,%s,  250,%5d,   34,%5d,   82\n", station, date, sq, ng);
    return std::string(line);
  };
  TempDir dir;
  WriteFile(dir / "f1.txt", kKnmiHeader + knmi("370", "20000102", 20, 4) +
                                knmi("260", "20000101", 15, 2) + knmi("370", "20000101", 0, 8));
  WriteFile(dir / "f2.txt", kKnmiHeader + knmi("260", "20000103", -1, 6) +
                                knmi("1000", "20000101", 100, 0) + knmi("260", "20000102", 5, 9));
  const Command c = Importing(dir, "knmi f1.txt f2.txt");
  EXPECT_EQ(c.status, 0) << c.error;
  // Stations sort as numbers: 260, 370, then 1000. Station 260 has NG 9 (sky invisible) on
  // 2000-01-02, so that cloud field is empty; its SQ -1 on 2000-01-03 gives 0.
  EXPECT_EQ(c.output,
            "station,date,sunshine_hours,cloud_cover,cloud_window\n"
            "260,2000-01-01,1.5,0.25,24h\n"
            "260,2000-01-02,0.5,,24h\n"
            "260,2000-01-03,0,0.75,24h\n"
            "370,2000-01-01,0,1,24h\n"
            "370,2000-01-02,2,0.5,24h\n"
            "1000,2000-01-01,10,0,24h\n");
  // A larger mix: the same series and summary as the whole-text reading.
  std::string files[3] = {kKnmiHeader, kKnmiHeader, kKnmiHeader};
  unsigned state = 7;  // a fixed pseudo-random sequence
  const auto next = [&](unsigned n) {
    // A linear congruential step; each value is taken from the bits above the lowest 8.
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % n);
  };
  // Dates run backwards from the 28th, and each station's line goes to a randomly picked file, so
  // stations interleave within and across files. Each station and date is written exactly once, so
  // nothing is given twice. SQ ranges over -1 to 254 and NG over 0 to 9, which takes in the -1 and
  // 9 codes.
  for (int day = 28; day >= 1; --day)
    for (const char* station : {"7", "260", "370", "1000", "12"}) {
      char date[16];
      std::snprintf(date, sizeof date, "200002%02d", day);
      files[next(3)] += knmi(station, date, next(256) - 1, next(10));
    }
  for (int i = 0; i < 3; ++i) WriteFile(dir / ("f" + std::to_string(i + 1) + ".txt"), files[i]);
  // The in-process reading of the same texts gives the series and tallies the streamed command
  // must match.
  const Imported whole = Import(Format::kKnmi, {}, {files[0], files[1], files[2]});
  ASSERT_TRUE(whole.ok) << whole.error;
  const Command streamed = Importing(dir, "knmi f1.txt f2.txt f3.txt");
  EXPECT_EQ(streamed.status, 0) << streamed.error;
  EXPECT_EQ(streamed.output, whole.csv);
  // On success, standard error holds the summary, with stations in StationOrder and the command's
  // prefix.
  EXPECT_EQ(streamed.error, records::importer::Summary(
                                whole.records, records::importer::StationOrder(whole.records),
                                whole.tallies, "quorvane-import: "));
  // The same day of a station in two files: refused, nothing on standard
  // output, as the whole-text reading refuses it.
  WriteFile(dir / "f4.txt", kKnmiHeader + knmi("370", "20000214", 1, 1));
  const Imported twice =
      Import(Format::kKnmi, {}, {files[0], files[1], files[2], ReadFile(dir / "f4.txt")});
  ASSERT_FALSE(twice.ok);
  const Command refused = Importing(dir, "knmi f1.txt f2.txt f3.txt f4.txt");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.output, "");
  // The same message, with only the in-process prefix replaced by the command's.
  EXPECT_EQ(refused.error,
            "quorvane-import: " + twice.error.substr(std::string("quorvane: ").size()));
}

TEST(ImportCommand, HelpAndTheEndOfOptions) {
  TempDir dir;
  // A data file whose name starts with two hyphens, read as a file only after -- ends the options.
  WriteFile(dir / "--odd.txt", kKnmiHeader + KnmiLine("20000101", "   -1", "    9"));
  const Command help = Importing(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("usage: quorvane-import FORMAT [options] FILE...\n", 0), 0u);
  EXPECT_EQ(Importing(dir, "knmi -h").status, 0);
  const Command odd = Importing(dir, "knmi -- --odd.txt");
  EXPECT_EQ(odd.status, 0) << odd.error;
  EXPECT_EQ(odd.output,
            "station,date,sunshine_hours,cloud_cover,cloud_window\n260,2000-01-01,0,,24h\n");
  // SQ -1 counts as a sunshine value of 0. NG 9 is dropped as sky invisible, leaving 0 cloud
  // values.
  EXPECT_EQ(odd.error,
            "quorvane-import: station 260: 1 day; sunshine 1 value; cloud 0 values, not kept: 1 "
            "sky invisible\n");
}

// The command reads a .dly file as a stream, a station's stretches twice:
// a file cut mid-line is refused all the same, and nothing is written.
TEST(ImportCommand, AGhcnFileCutMidLineIsRefused) {
  TempDir dir;
  const std::string dly = DlyLine("USW00012345", 2000, 1, "TSUN", {{15, Dly(210)}}) +
                          DlyLine("USW00012345", 2000, 1, "PRCP", {});
  WriteFile(dir / "x.dly", dly.substr(0, dly.size() - 120));
  const Command r = Importing(dir, "ghcn -o out.csv x.dly");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.error,
            "quorvane-import: x.dly: line 2: is 150 characters long, where a line of a GHCN-Daily "
            ".dly file has 266 to 269: the line is cut short\n");
  // The refusal comes before -o creates its file.
  EXPECT_FALSE(test_support::Exists(dir / "out.csv"));
}

TEST(ImportCommand, GhcnNamesTheCloudinessTheFilesHold) {
  TempDir dir;
  // The only cloudiness line is ACMH, so the default ACSH finds none.
  WriteFile(dir / "x.dly", DlyLine("USW00012345", 2000, 1, "ACMH", {{1, Dly(50)}}) +
                               DlyLine("USW00012345", 2000, 1, "TSUN", {{1, Dly(50)}}));
  const Command r = Importing(dir, "ghcn x.dly");
  EXPECT_EQ(r.status, 0);
  // Standard error starts with a note counting the lines of the element not chosen.
  EXPECT_EQ(r.error.rfind("quorvane-import: note: the files hold no ACSH line but 1 ACMH lines "
                          "(--cloud ACMH takes them)\n",
                          0),
            0u)
      << r.error;
  // With ACMH chosen, 50 percent gives 0.5 cover with the 24h window, beside 50 minutes of
  // sunshine.
  EXPECT_EQ(LineOf(Importing(dir, "ghcn --cloud=ACMH x.dly").output, "USW00012345", "2000-01-01"),
            "USW00012345,2000-01-01," + S(50.0 / 60) + "," + S(50.0 / 100) + ",24h");
}

}  // namespace

namespace {

// The route from a download to the model's values in one pipe: the station
// list that quorvane-import writes is in place before the first line of its
// series, and quorvane-series reads the list only once that line arrives.
// The import starts late on purpose, so that a reader looking for the list
// at its own start would not find it.
TEST(ImportCommand, FeedsQuorvaneSeriesThroughAPipe) {
  TempDir dir;
  // Two days: SQ 153 with NG 5, and SQ -1 with NG 9, which give 0 hours and no cloud.
  WriteFile(dir / "a.txt", kKnmiHeader + KnmiLine("20140621", "  153", "    5") +
                               KnmiLine("20141221", "   -1", "    9"));
  // Both runs get the same model options, so only the route by which the site arrives differs.
  const std::string model = " --beta 0.5 --shape 1 ";
  // exec replaces the subshell, so the writer on the pipe is the import itself. Its standard error
  // goes to /dev/null, leaving only the series program's output to compare.
  const test_support::Run piped = test_support::RunIn(
      dir.path(), "/bin/sh",
      "-c \"(sleep 0.3; exec '" IMPORT_COMMAND
      "' knmi --site '52 6 0 5 11 0' --stations-out st.txt a.txt) 2>/dev/null | '" SERIES_COMMAND
      "' --stations st.txt" +
          model + "\"");
  ASSERT_EQ(piped.status, 0) << piped.error;
  // The same values as from the series saved first and the site given directly.
  ASSERT_EQ(test_support::RunIn(dir.path(), IMPORT_COMMAND, "knmi -o s.csv a.txt").status, 0);
  const test_support::Run direct =
      test_support::RunIn(dir.path(), SERIES_COMMAND, "--site '52 6 0 5 11 0'" + model + "s.csv");
  ASSERT_EQ(direct.status, 0) << direct.error;
  // The piped run must print exactly what the run from the saved series with --site prints.
  EXPECT_EQ(piped.output, direct.output);
  // One line more than a.txt has days.
  EXPECT_EQ(test_support::Lines(piped.output).size(), 3u) << piped.output;
}

}  // namespace
