// KNMI daily files (etmgeg_*.txt).
//
// Free text (source, comment, one line per element) up to the heading
// "# STN,YYYYMMDD,DDVEC,...", then one ','-separated, blank-padded line per
// day.  SQ is the sunshine duration in 0.1 h, -1 for under 0.05 h; NG the
// mean cloud cover of the day in octants, 9 for a sky that cannot be seen;
// a blank field is a missing value.  The file holds no coordinates.
#include <string>
#include <vector>

#include "importer.hpp"
#include "model.hpp"
#include "provider_text.hpp"

namespace importer {
namespace {

constexpr long kUnderHalfTenth = -1;  // SQ: under 0.05 h
constexpr long kInvisibleSky = 9;     // NG

// True for the heading line, "# STN,YYYYMMDD,..." (the '#' may be absent).
bool IsHeading(std::string_view line, std::vector<std::string_view>& f) {
  line = Trim(line);
  if (!line.empty() && line[0] == '#') line.remove_prefix(1);
  if (Trim(line).substr(0, 4) != "STN,") return false;
  Split(line, ',', f);
  return ColumnOf(f, "YYYYMMDD") >= 0;
}

}  // namespace

bool ReadKnmi(const std::string& path, std::string_view text, const Options&, Records& records) {
  const auto file = static_cast<std::uint32_t>(records.files.size());
  records.files.push_back(path);
  Lines lines(text);
  std::string_view line;
  std::vector<std::string_view> f;
  bool heading = false;
  while (!heading && lines.Next(line)) heading = IsHeading(line, f);
  if (!heading)
    return LineError(path, lines.number(),
                     "the file ends without the heading line \"# STN,YYYYMMDD,...\": not a KNMI "
                     "daily file");
  const long heading_line = lines.number();
  const int id_column = ColumnOf(f, "STN"), date_column = ColumnOf(f, "YYYYMMDD"),
            sq = ColumnOf(f, "SQ"), ng = ColumnOf(f, "NG");
  if (sq < 0 || ng < 0)
    return LineError(path, heading_line,
                     std::string("the heading has no column ") + (sq < 0 ? "SQ" : "NG") +
                         " (sunshine duration, cloud cover)");
  const std::size_t count = f.size();
  std::string id;
  while (lines.Next(line)) {
    const long n = lines.number();
    if (IsBlankLine(line)) continue;
    if (!SplitRow(path, n, line, ',', count, f)) return false;
    if (!StationId(f[id_column], true, id))
      return FieldError(path, n, id_column + 1, "STN", f[id_column],
                        "is not a station identifier (letters, digits, '.', '-', '_')");
    std::int32_t date;
    if (!ParseDate(f[date_column], date))
      return FieldError(path, n, date_column + 1, "YYYYMMDD", f[date_column],
                        "is not a date YYYYMMDD");
    long tenths = 0, octants = 0;
    if (!f[sq].empty() && !ParseWhole(f[sq], tenths))
      return FieldError(path, n, sq + 1, "SQ", f[sq], "is no whole number or blank");
    if (!f[ng].empty() && !ParseWhole(f[ng], octants))
      return FieldError(path, n, ng + 1, "NG", f[ng], "is no whole number or blank");
    const std::uint32_t station = StationOf(records, id);
    // -1 stands for under 0.05 h, which the series writes as 0 hours;
    // otherwise one IEEE operation, 0.1 h to hours.
    const double hours = tenths == kUnderHalfTenth ? 0.0 : static_cast<double>(tenths) / 10;
    AddValue(records, station, date, kSunshine, f[sq].empty() ? kMissing : kKept, hours, file, n);
    Reason cover = kKept;
    if (f[ng].empty())
      cover = kMissing;
    else if (octants == kInvisibleSky)
      cover = kSkyInvisible;
    AddValue(records, station, date, kCloud, cover, static_cast<double>(octants) / 8, file, n);
  }
  return true;
}

}  // namespace importer
