// GHCN-Daily .dly files and ghcnd-stations.txt.
//
// A .dly line holds one month of one element of one station, in fixed
// columns: ID 1-11, YEAR 12-15, MONTH 16-17, ELEMENT 18-21, then for each
// day d = 1..31 VALUEd (5 columns from 22 + 8 (d - 1)), MFLAGd, QFLAGd,
// SFLAGd; 269 columns in all, -9999 for a missing value and for the days
// beyond the month's end.  Every line is checked for its length, those of
// the elements not read too: 266 (the blank flags of day 31 cut off with
// the trailing blanks) to 269 columns.  TSUN is in minutes, the cloudiness elements
// (ACSH, ACSC sunrise to sunset; ACMH, ACMC midnight to midnight) in
// percent of the sky.
#include <string>
#include <vector>

#include "model/calendar.hpp"
#include "model/model.hpp"
#include "records/importer.hpp"
#include "records/provider_text.hpp"
#include "support/refusal.hpp"
#include "support/station_list.hpp"

namespace records::importer {
namespace {

constexpr std::size_t kLineLength = 269;
// The shortest whole line: through VALUE31, whose flags, blank, some
// writers cut off with the line's trailing blanks.
constexpr std::size_t kShortestLine = 266;
constexpr std::size_t kDayColumns = 8;
constexpr std::size_t kFirstValue = 21;  // 0-based column of VALUE1
constexpr long kMissingValue = -9999;
const char* const kCloudElements[] = {"ACSH", "ACSC", "ACMH", "ACMC"};

bool IsCloudElement(std::string_view element) {
  for (const char* name : kCloudElements)
    if (element == name) return true;
  return false;
}

// Refuses columns first + 1 to first + width of a line by `rule`, "<path>:
// line L: columns A-B (NAME): \"TEXT\" WHAT"; returns false.
bool ColumnError(support::Rule rule, const std::string& path, long line, std::size_t first,
                 std::size_t width, const std::string& name, std::string_view text,
                 const std::string& what) {
  support::Refusal r;
  r.rule = rule;
  r.file = path;
  r.line = line;
  r.column = static_cast<long>(first) + 1;
  r.field = name;
  r.at = support::PartAt("column", r.column, static_cast<long>(first + width), name);
  r.value = std::string(text);
  r.reason = "\"" + Shown(text) + "\" " + what;
  return support::Refuse(r);
}

// Refuses a line shorter than a whole one (kShortestLine): a line cut
// short, as the last line of a file cut mid-line is; returns false.
bool CutLine(const std::string& path, long line, std::size_t length) {
  return LineError(path, line,
                   "is " + std::to_string(length) +
                       " characters long, where a line of a GHCN-Daily .dly file has " +
                       std::to_string(kShortestLine) + " to " + std::to_string(kLineLength) +
                       ": the line is cut short");
}

// "VALUE1" ... "VALUE31", the name of a day's value.
std::string ValueName(int day) { return "VALUE" + std::to_string(day); }

bool IsUpperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The station, year and month of a .dly line, and its element; false after
// a message where the line does not have the layout.
bool MonthLine(const std::string& path, long n, std::string_view line, std::string& id, int& year,
               int& month, std::string_view& element) {
  if (line.size() < kFirstValue || line.size() > kLineLength)
    return LineError(path, n,
                     "is " + std::to_string(line.size()) +
                         " characters long, where a line of a GHCN-Daily .dly file has " +
                         std::to_string(kLineLength) + ": not a .dly file");
  if (!StationId(line.substr(0, 11), false, id) || id.size() != 11)
    return ColumnError(support::Rule::kNoIdentifier, path, n, 0, 11, "ID", line.substr(0, 11),
                       "is not a station identifier of 11 letters and digits");
  long value;
  if (line.substr(11, 4).find_first_not_of("0123456789") != std::string_view::npos ||
      !ParseWhole(line.substr(11, 4), value) || value < 1)
    return ColumnError(support::Rule::kOutOfRange, path, n, 11, 4, "YEAR", line.substr(11, 4),
                       "is not a year");
  year = static_cast<int>(value);
  if (line.substr(15, 2).find_first_not_of("0123456789") != std::string_view::npos ||
      !ParseWhole(line.substr(15, 2), value) || value < 1 || value > 12)
    return ColumnError(support::Rule::kOutOfRange, path, n, 15, 2, "MONTH", line.substr(15, 2),
                       "is not a month 01 to 12");
  month = static_cast<int>(value);
  element = line.substr(17, 4);
  for (char c : element)
    if (!IsUpperOrDigit(c))
      return ColumnError(support::Rule::kLayout, path, n, 17, 4, "ELEMENT", element,
                         "is not an element name");
  return true;
}

using ElementLines = std::vector<std::pair<std::string, long>>;

// Adds `lines` month lines of a cloudiness element that was not chosen to
// `counts`, the elements in the order met.
void CountOtherCloud(ElementLines& counts, std::string_view element, long lines) {
  for (auto& entry : counts)
    if (entry.first == element) {
      entry.second += lines;
      return;
    }
  counts.emplace_back(std::string(element), lines);
}

// A .dly file, line by line: each month line of TSUN or of the chosen
// cloudiness element gives the values of its days.
class GhcnReader : public RecordReader {
 public:
  GhcnReader(const std::string& path, const Options& options, std::uint32_t file)
      : path_(path), options_(options), file_(file) {}

  bool Line(std::string_view raw_line, long n, Records& records) override {
    if (IsBlankLine(raw_line)) return true;
    int year = 0, month = 0;
    std::string_view element;
    if (!MonthLine(path_, n, raw_line, id_, year, month, element)) return false;
    any_ = true;
    Quantity quantity;
    if (element == "TSUN") {
      quantity = kSunshine;
    } else if (element == options_.cloud) {
      quantity = kCloud;
    } else {
      // A line of an element not read is checked for its length all the
      // same, so that a line cut short anywhere, or a file cut mid-line,
      // is refused.
      if (raw_line.size() < kShortestLine) return CutLine(path_, n, raw_line.size());
      if (IsCloudElement(element)) CountOtherCloud(other_, element, 1);
      return true;
    }
    // Lines whose trailing blank flags were cut off read as blank flags.
    padded_.assign(raw_line);
    padded_.resize(kLineLength, ' ');
    const std::string_view line = padded_;
    const std::uint32_t station = StationOf(records, id_);
    const int days = model::calendar::DaysInCalendarMonth(year, month);
    for (int d = 1; d <= 31; ++d) {
      const std::size_t at = kFirstValue + kDayColumns * static_cast<std::size_t>(d - 1);
      const std::string_view field = line.substr(at, 5);
      long raw;
      if (!ParseWhole(Trim(field), raw))
        return ColumnError(support::Rule::kNoNumber, path_, n, at, 5, ValueName(d), field,
                           "is no whole number");
      if (d > days) {
        if (raw != kMissingValue)
          return ColumnError(support::Rule::kOutOfRange, path_, n, at, 5, ValueName(d), field,
                             "is a value for day " + std::to_string(d) + " of a month of " +
                                 std::to_string(days) + " days");
        continue;
      }
      const char quality_flag = line[at + 6];
      Reason reason = kKept;
      if (raw == kMissingValue)
        reason = kMissing;
      else if (quality_flag != ' ' && !options_.keep_flagged)
        reason = kFlagged;
      // One IEEE operation on the whole number: minutes to hours, percent
      // of the sky to a fraction.
      const double amount =
          quantity == kSunshine ? static_cast<double>(raw) / 60 : static_cast<double>(raw) / 100;
      AddValue(records, station, year * 10000 + month * 100 + d, quantity, reason, amount, file_,
               n);
    }
    // Cut inside VALUE31, a line may still read (a value cut to its first
    // digits): refused, as a line cut before is by its blank values.
    return raw_line.size() >= kShortestLine || CutLine(path_, n, raw_line.size());
  }

  bool End(long last, Records& records) override {
    if (!any_) return LineError(path_, last, "the file holds no line: not a .dly file");
    for (const auto& [element, lines] : other_)
      CountOtherCloud(records.other_cloud_lines, element, lines);
    return true;
  }

 private:
  std::string path_;
  Options options_;
  std::uint32_t file_;
  bool any_ = false;
  ElementLines other_;  // month lines of the cloudiness elements not chosen, in the order met
  std::string id_, padded_;
};

}  // namespace

std::unique_ptr<RecordReader> MakeGhcnReader(const std::string& path, const Options& options,
                                             std::uint32_t file) {
  return std::make_unique<GhcnReader>(path, options, file);
}

bool ReadGhcnSites(const std::string& path, std::string_view text, const Records& records,
                   std::vector<Site>& sites) {
  // ID 1-11, LATITUDE 13-20, LONGITUDE 22-30 (decimal degrees), then
  // elevation, state, name and flags.
  Lines lines(path, text);
  std::string_view line;
  std::string id;
  std::vector<long> first_line(sites.size(), 0);
  bool any = false;
  while (lines.Next(line)) {
    const long n = lines.number();
    if (IsBlankLine(line)) continue;
    if (line.size() < 30 || line[11] != ' ' || line[20] != ' ')
      return LineError(path, n,
                       "\"" + Shown(line) +
                           "\" is no line of ghcnd-stations.txt (ID in columns 1-11, LATITUDE "
                           "13-20, LONGITUDE 22-30)");
    if (!StationId(line.substr(0, 11), false, id))
      return ColumnError(support::Rule::kNoIdentifier, path, n, 0, 11, "ID", line.substr(0, 11),
                         "is not a station identifier");
    double lat, lon;
    if (!ParseDecimal(Trim(line.substr(12, 8)), lat) || lat < -90 || lat > 90)
      return ColumnError(support::Rule::kOutOfRange, path, n, 12, 8, "LATITUDE", line.substr(12, 8),
                         "is not a latitude in decimal degrees");
    if (!ParseDecimal(Trim(line.substr(21, 9)), lon) || lon < -180 || lon > 180)
      return ColumnError(support::Rule::kOutOfRange, path, n, 21, 9, "LONGITUDE",
                         line.substr(21, 9), "is not a longitude in decimal degrees");
    any = true;
    const auto found = records.index.find(id);
    if (found == records.index.end()) continue;
    const std::uint32_t station = found->second;
    if (first_line[station] != 0)
      return ColumnError(support::Rule::kDuplicate, path, n, 0, 11, "ID", line.substr(0, 11),
                         "is the station of line " + std::to_string(first_line[station]) + " too");
    first_line[station] = n;
    // Decimal degrees are the model's degrees with minutes and seconds 0.
    sites[station] = Site{true, {lat, 0, 0, lon, 0, 0}};
  }
  if (lines.failed()) return false;
  if (!any) return LineError(path, lines.number(), "the file holds no station line");
  return true;
}

}  // namespace records::importer
