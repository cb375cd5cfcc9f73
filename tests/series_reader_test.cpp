// The CSV reader of quorvane-series: RFC 4180 fields, line ends, the
// byte-order mark, line numbers, and records across the reader's pieces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "records/series_input.hpp"
#include "support.hpp"
#include "support/csv_reader.hpp"

namespace {

using support::CsvReader;
using support::Record;

// What one pass of the reader yields: the decoded fields of each record, the line each record
// starts on, each record's bytes as written, and the first error.
struct Read {
  std::vector<std::vector<std::string>> fields;
  std::vector<long> lines;
  std::vector<std::string> raw;
  std::string error;  // "line L column C: what", or empty
};

// Writes the text to a scratch file and calls Next until kEnd or kError. An error is formatted and
// stops the pass, so the records read before it are kept in the result.
Read ReadAll(const std::string& text) {
  test_support::TempDir dir;
  test_support::WriteFile(dir / "in.csv", text);
  const int fd = open((dir / "in.csv").c_str(), O_RDONLY);
  CsvReader reader(fd);
  Read r;
  Record record;
  for (;;) {
    const CsvReader::Result result = reader.Next(record);
    if (result == CsvReader::kEnd) break;
    if (result == CsvReader::kError) {
      r.error = "line " + std::to_string(reader.error().line) + " column " +
                std::to_string(reader.error().column) + ": " + reader.error().what;
      break;
    }
    std::vector<std::string> fields;
    // text() gives a field's value, with surrounding quotes removed and doubled quotes made
    // single, as the cases below expect.
    for (const support::Field& f : record.fields) fields.push_back(f.text());
    r.fields.push_back(fields);
    r.lines.push_back(record.line);
    // raw and raw_size become a string of the record as written, without its line end.
    r.raw.emplace_back(record.raw, record.raw_size);
  }
  close(fd);
  return r;
}

using Fields = std::vector<std::vector<std::string>>;

TEST(CsvReader, ReadsFieldsAsRfc4180WritesThem) {
  const struct {
    const char* what;
    std::string text;
    Fields fields;
    std::vector<long> lines;
  } cases[] = {
      {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"no line end at the end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"CR LF and a byte-order mark",
       "\xEF\xBB\xBF"
       "a,b\r\n1,2\r\n",
       {{"a", "b"}, {"1", "2"}},
       {1, 2}},
      {"empty fields", ",\n,x,\n", {{"", ""}, {"", "x", ""}}, {1, 2}},
      {"quoted comma, quote and line end",
       "a,\"x, \"\"y\"\"\nz\",b\nc,d\n",
       {{"a", "x, \"y\"\nz", "b"}, {"c", "d"}},
       {1, 3}},
      {"quoted CR LF and last field",
       "\"p\r\nq\",\"r\"\r\ns,t\r\n",
       {{"p\r\nq", "r"}, {"s", "t"}},
       {1, 3}},
      {"a quote inside an unquoted field", "5\" of snow,1\n", {{"5\" of snow", "1"}}, {1}},
      {"empty lines are no records", "\na,b\n\r\n\n1,2\n\n", {{"a", "b"}, {"1", "2"}}, {2, 5}},
      {"a lone CR in a quoted field stays in it", "\"a\rb\",c\n", {{"a\rb", "c"}}, {1}},
      {"a CR at the very end ends the last line", "a,b\n1,2\r", {{"a", "b"}, {"1", "2"}}, {1, 2}},
  };
  for (const auto& c : cases) {
    const Read r = ReadAll(c.text);
    EXPECT_EQ(r.error, "") << c.what;
    EXPECT_EQ(r.fields, c.fields) << c.what;
    EXPECT_EQ(r.lines, c.lines) << c.what;
  }
}

// The raw text keeps the quotes and a quoted line feed but drops the byte-order mark and the
// closing line end.
TEST(CsvReader, KeepsEachRecordAsWrittenWithoutItsLineEnd) {
  const Read r = ReadAll(
      "\xEF\xBB\xBF"
      "a,\"b,c\"\r\n\"x\ny\",2\n3,4");
  EXPECT_EQ(r.raw, (std::vector<std::string>{"a,\"b,c\"", "\"x\ny\",2", "3,4"}));
}

// A file whose lines end in CR alone (as old Mac editors save them) would
// be one record of fields holding CRs: a CR without a line feed outside a
// quoted field is refused where it stands.
TEST(CsvReader, RefusesACarriageReturnWithoutALineFeed) {
  const std::string what =
      ": a carriage return (\\r) without a line feed: lines end in LF or CR LF, not in CR alone";
  EXPECT_EQ(ReadAll("date,cover\r2014-06-21,0.5\r").error, "line 1 column 2" + what);
  EXPECT_EQ(ReadAll("a\rb,c\n").error, "line 1 column 1" + what);
  EXPECT_EQ(ReadAll("a,b\n1,\"2\"\r3,4\n").error, "line 2 column 2" + what);
  EXPECT_EQ(ReadAll("a,b\n\r1,2\n").error, "line 2 column 1" + what);
}

TEST(CsvReader, RefusesBrokenQuotingWithLineAndColumn) {
  // An unclosed quote is reported at the line and field where the quote opens.
  EXPECT_EQ(ReadAll("a,b\n1,\"2\n3,4\n").error, "line 2 column 2: the quoted field is not closed");
  EXPECT_EQ(ReadAll("a,b\n1,\"2\"x\n").error, "line 2 column 2: text after the closing quote");
  EXPECT_EQ(ReadAll("a\n\"1\n2\"3\n").error, "line 3 column 1: text after the closing quote");
  // A quote never closed early in a long input: refused once the record
  // passes 64 MiB, without holding the rest of the input.
  EXPECT_EQ(ReadAll("a,b\n1,\"" + std::string((std::size_t{65} << 20), 'x') + "\n").error,
            "line 2 column 1: the record is longer than 64 MiB: is a quote not closed?");
}

// Records that straddle the reader's pieces of 1 MiB, quoted or not, with
// every line end kind, read as when they stand whole.
TEST(CsvReader, RecordsAcrossPiecesReadTheSame) {
  std::string text = "date,note,value\r\n";
  Fields expected = {{"date", "note", "value"}};
  // More than 5 MiB of text, so records cross several pieces. Notes cycle plain, with a comma, and
  // with quotes doubled inside, and odd i end in CR LF while even i end in LF.
  for (int i = 0; text.size() < (std::size_t{5} << 20); ++i) {
    const std::string note = i % 3 == 0 ? "plain" : i % 3 == 1 ? "with, comma" : "with \"quote\"";
    std::string quoted = "\"";
    for (char c : note) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    text += "2014-01-01," + (i % 3 == 0 ? note : quoted) + "," + std::to_string(i) +
            (i % 2 ? "\r\n" : "\n");
    expected.push_back({"2014-01-01", note, std::to_string(i)});
  }
  const Read r = ReadAll(text);
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(r.fields == expected);
  EXPECT_EQ(r.lines.back(), static_cast<long>(expected.size()));
}

// The conversions a row's date, decimal degrees and shape go through, which
// the language packages call on their own values: the forms and the
// calendar (29 February only in leap years, 1900 none, 2000 one), the
// ranges and the shape codes, NaN included.
TEST(SeriesConversions, DatesDegreesAndShapesAsTheSeriesTakesThem) {
  using records::DateText;
  const struct {
    const char* text;
    DateText kind;
    int year, month, day;  // with kDate
  } dates[] = {
      {"2014-06-21", DateText::kDate, 2014, 6, 21},
      {" 20120229\t", DateText::kDate, 2012, 2, 29},
      {"2000-02-29", DateText::kDate, 2000, 2, 29},
      {"1900-02-29", DateText::kNoCalendarDay, 0, 0, 0},
      {"2013-02-29", DateText::kNoCalendarDay, 0, 0, 0},
      {"2014-04-31", DateText::kNoCalendarDay, 0, 0, 0},
      {"2014-13-01", DateText::kNoCalendarDay, 0, 0, 0},
      {"2014-01-00", DateText::kNoCalendarDay, 0, 0, 0},
      {"21.06.2014", DateText::kNoDate, 0, 0, 0},
      {"2014-6-21", DateText::kNoDate, 0, 0, 0},
      {"", DateText::kNoDate, 0, 0, 0},
  };
  for (const auto& c : dates) {
    SCOPED_TRACE(c.text);
    int year = 0, month = 0, day = 0;
    const std::string text = c.text;
    EXPECT_EQ(records::ReadDateText(text.data(), text.size(), year, month, day), c.kind);
    // Year, month and day are checked only for a kDate result.
    if (c.kind != DateText::kDate) continue;
    EXPECT_EQ(year, c.year);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(day, c.day);
  }
  const struct {
    double degrees;
    bool latitude, longitude;
  } ranges[] = {{0, true, true},       {-90, true, true},   {90, true, true},
                {90.5, false, true},   {-360, false, true}, {360, false, true},
                {360.5, false, false}, {NAN, false, false}, {-INFINITY, false, false}};
  for (const auto& c : ranges) {
    EXPECT_EQ(records::IsLatitude(c.degrees), c.latitude) << c.degrees;
    EXPECT_EQ(records::IsLongitude(c.degrees), c.longitude) << c.degrees;
  }
  // Decimal degrees go whole into the degree fields, leaving minutes and seconds at zero.
  const records::Site site = records::SiteOfDegrees(-33.5, 151.25);
  EXPECT_EQ(site.lat_deg, -33.5);
  EXPECT_EQ(site.lon_deg, 151.25);
  EXPECT_EQ(site.lat_min + site.lat_sec + site.lon_min + site.lon_sec, 0);
  const struct {
    double shape;
    bool known;
  } shapes[] = {{1, true},  {2, true},    {3, true},   {0, false},
                {4, false}, {1.5, false}, {-1, false}, {NAN, false}};
  for (const auto& c : shapes) EXPECT_EQ(records::IsCloudShape(c.shape), c.known) << c.shape;
}

TEST(SeriesConversions, TheColumnsASeriesIsReadBy) {
  const struct {
    const char* name;
    bool read;
  } cases[] = {{"date", true},
               {"station", true},
               {"latitude", true},
               {"longitude", true},
               {"beta", true},
               {"shape", true},
               {"cloud_cover", true},
               {"cloud_oktas", true},
               {"cloud_percent", true},
               {"sunshine_hours", true},
               {"sunshine_minutes", true},
               {"sunshine_percent", true},
               {"Date", false},
               {"cloud", false},
               {"note", false},
               {"cloud_window", false},
               {"", false},
               {"date ", false}};
  // Names must match exactly: a different case or a trailing space is not read as a series column.
  for (const auto& c : cases) EXPECT_EQ(records::IsSeriesColumn(c.name), c.read) << c.name;
}

}  // namespace
