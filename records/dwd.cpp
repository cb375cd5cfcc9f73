// DWD daily climate files (produkt_klima_tag_*.txt) and station
// descriptions.
//
// A produkt file opens with its heading
// "STATIONS_ID;MESS_DATUM;QN_3;  FX;  FM;QN_4; RSK;RSKF; SDK;SHK_TAG;  NM;...;eor"
// and holds one ';'-separated line per day, fields padded with blanks or
// not; SDK is the sunshine duration in hours, NM the mean cloud cover of the
// day in eighths, -999 a missing value.
#include <string>
#include <vector>

#include "model/model.hpp"
#include "records/importer.hpp"
#include "records/provider_text.hpp"

namespace records::importer {
namespace {

constexpr double kMissingValue = -999;

// The value of a SDK or NM field; false after a message.
bool DwdNumber(const std::string& path, long n, int column, const char* name, std::string_view text,
               double& value) {
  if (!ParseDecimal(text, value))
    return FieldError(support::Rule::kNoNumber, path, n, static_cast<std::size_t>(column) + 1, name,
                      text, "is no number");
  return true;
}

// Period and place of a Metadaten_Geographie line.
struct Period {
  std::int32_t from, to;  // YYYYMMDD; `to` 99999999 while it lasts
  double lat, lon;
};

bool IsDashLine(std::string_view line) {
  return line.find_first_not_of("- \t") == std::string_view::npos;
}

// Latitude and longitude in decimal degrees; false after a message.
// `names` are the heading's names of the two columns.
bool DecimalPlace(const std::string& path, long n, const char* const names[2],
                  std::size_t lat_field, std::string_view lat_text, std::size_t lon_field,
                  std::string_view lon_text, double& lat, double& lon) {
  if (!ParseDecimal(lat_text, lat) || lat < -90 || lat > 90)
    return FieldError(support::Rule::kOutOfRange, path, n, lat_field, names[0], lat_text,
                      "is not a latitude in decimal degrees");
  if (!ParseDecimal(lon_text, lon) || lon < -180 || lon > 180)
    return FieldError(support::Rule::kOutOfRange, path, n, lon_field, names[1], lon_text,
                      "is not a longitude in decimal degrees");
  return true;
}

// KL_Tageswerte_Beschreibung_Stationen.txt: a heading, a line of dashes,
// then per station, separated by blanks: Stations_id von_datum bis_datum
// Stationshoehe geoBreite geoLaenge Stationsname Bundesland (names hold
// blanks and ISO-8859-1 letters; only the first six fields are read).
bool ReadDescription(const std::string& path, std::string_view text, const Records& records,
                     std::vector<Site>& sites) {
  Lines lines(path, text);
  std::string_view line;
  lines.Next(line);
  std::vector<std::string_view> f;
  std::string id;
  while (lines.Next(line)) {
    const long n = lines.number();
    if (IsBlankLine(line) || IsDashLine(line)) continue;
    f.clear();
    for (std::size_t i = 0; i < line.size() && f.size() < 6;) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      const std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      if (i > start) f.push_back(line.substr(start, i - start));
    }
    if (f.size() < 6)
      return LineError(path, n,
                       "\"" + Shown(line) +
                           "\" has fewer than the six fields Stations_id von_datum bis_datum "
                           "Stationshoehe geoBreite geoLaenge");
    if (!StationId(f[0], true, id))
      return FieldError(support::Rule::kNoIdentifier, path, n, 1, "Stations_id", f[0],
                        "is not a station identifier");
    double lat, lon;
    static const char* const kNames[2] = {"geoBreite", "geoLaenge"};
    if (!DecimalPlace(path, n, kNames, 5, f[4], 6, f[5], lat, lon)) return false;
    const auto found = records.index.find(id);
    if (found != records.index.end()) sites[found->second] = Site{true, {lat, 0, 0, lon, 0, 0}};
  }
  return !lines.failed();
}

// Metadaten_Geographie_*.txt: "Stations_id;Stationshoehe;Geogr.Breite;
// Geogr.Laenge;von_datum;bis_datum;Stationsname", one line per period in
// which the station stood at one place; bis_datum blank while it stands
// there still.
bool ReadGeography(const std::string& path, std::string_view text, const Records& records,
                   const std::vector<std::int32_t>& last, std::vector<Site>& sites) {
  Lines lines(path, text);
  std::string_view line;
  std::vector<std::string_view> f;
  lines.Next(line);
  Split(line, ';', f);
  const int id_column = ColumnOf(f, "Stations_id"), lat_column = ColumnOf(f, "Geogr.Breite"),
            lon_column = ColumnOf(f, "Geogr.Laenge"), from_column = ColumnOf(f, "von_datum"),
            to_column = ColumnOf(f, "bis_datum");
  if (id_column < 0 || lat_column < 0 || lon_column < 0 || from_column < 0 || to_column < 0)
    return LineError(path, 1,
                     "the heading lacks one of Stations_id, Geogr.Breite, Geogr.Laenge, "
                     "von_datum, bis_datum");
  const std::size_t count = f.size();
  std::vector<std::vector<Period>> periods(records.stations.size());
  std::string id;
  while (lines.Next(line)) {
    const long n = lines.number();
    if (IsBlankLine(line)) continue;
    if (!SplitRow(path, n, line, ';', count, f)) return false;
    if (!StationId(f[id_column], true, id))
      return FieldError(support::Rule::kNoIdentifier, path, n, id_column + 1, "Stations_id",
                        f[id_column], "is not a station identifier");
    Period period;
    static const char* const kNames[2] = {"Geogr.Breite", "Geogr.Laenge"};
    if (!DecimalPlace(path, n, kNames, lat_column + 1, f[lat_column], lon_column + 1, f[lon_column],
                      period.lat, period.lon))
      return false;
    if (!ParseDate(f[from_column], period.from))
      return FieldError(support::Rule::kNoDate, path, n, from_column + 1, "von_datum",
                        f[from_column], "is not a date YYYYMMDD");
    period.to = 99999999;
    if (!f[to_column].empty() && !ParseDate(f[to_column], period.to))
      return FieldError(support::Rule::kNoDate, path, n, to_column + 1, "bis_datum", f[to_column],
                        "is not a date YYYYMMDD or blank");
    const auto found = records.index.find(id);
    if (found != records.index.end()) periods[found->second].push_back(period);
  }
  if (lines.failed()) return false;
  // The place on the station's last imported day, or else the latest one.
  for (std::size_t s = 0; s < periods.size(); ++s) {
    const Period* chosen = nullptr;
    for (const Period& p : periods[s])
      if (p.from <= last[s] && last[s] <= p.to) chosen = &p;
    if (chosen == nullptr)
      for (const Period& p : periods[s])
        if (chosen == nullptr || p.from > chosen->from) chosen = &p;
    if (chosen != nullptr) sites[s] = Site{true, {chosen->lat, 0, 0, chosen->lon, 0, 0}};
  }
  return true;
}

// A produkt file, line by line: the heading on line 1, then a day a line.
class DwdReader : public RecordReader {
 public:
  DwdReader(const std::string& path, std::uint32_t file) : path_(path), file_(file) {}

  bool Line(std::string_view line, long n, Records& records) override {
    if (!heading_) {
      heading_ = true;
      return Heading(line);
    }
    if (IsBlankLine(line)) return true;
    if (!SplitRow(path_, n, line, ';', count_, f_)) return false;
    if (!StationId(f_[id_column_], true, id_))
      return FieldError(support::Rule::kNoIdentifier, path_, n, id_column_ + 1, "STATIONS_ID",
                        f_[id_column_],
                        "is not a station identifier (letters, digits, '.', '-', '_')");
    std::int32_t date;
    if (!ParseDate(f_[date_column_], date))
      return FieldError(support::Rule::kNoDate, path_, n, date_column_ + 1, "MESS_DATUM",
                        f_[date_column_], "is not a date YYYYMMDD");
    double hours, eighths;
    if (!DwdNumber(path_, n, sdk_, "SDK", f_[sdk_], hours) ||
        !DwdNumber(path_, n, nm_, "NM", f_[nm_], eighths))
      return false;
    const std::uint32_t station = StationOf(records, id_);
    AddValue(records, station, date, kSunshine, hours == kMissingValue ? kMissing : kKept, hours,
             file_, n);
    // One IEEE operation: eighths of the sky to a fraction.
    AddValue(records, station, date, kCloud, eighths == kMissingValue ? kMissing : kKept,
             eighths / 8, file_, n);
    return true;
  }

  bool End(long, Records&) override {
    return heading_ || LineError(path_, 1, "the file is empty: not a DWD daily file");
  }

 private:
  // The columns of the heading line; false after a message.
  bool Heading(std::string_view line) {
    Split(line, ';', f_);
    id_column_ = ColumnOf(f_, "STATIONS_ID"), date_column_ = ColumnOf(f_, "MESS_DATUM");
    sdk_ = ColumnOf(f_, "SDK"), nm_ = ColumnOf(f_, "NM");
    if (id_column_ < 0 || date_column_ < 0)
      return LineError(path_, 1,
                       "\"" + Shown(line) +
                           "\" is not the heading of a DWD daily climate file "
                           "(STATIONS_ID;MESS_DATUM;...;SDK;...;NM;...)");
    if (sdk_ < 0 || nm_ < 0)
      return LineError(path_, 1,
                       std::string("the heading has no column ") + (sdk_ < 0 ? "SDK" : "NM") +
                           ": not a daily climate file (produkt_klima_tag)");
    count_ = f_.size();
    return true;
  }

  std::string path_;
  std::uint32_t file_;
  bool heading_ = false;
  int id_column_ = -1, date_column_ = -1, sdk_ = -1, nm_ = -1;
  std::size_t count_ = 0;
  std::vector<std::string_view> f_;
  std::string id_;
};

}  // namespace

std::unique_ptr<RecordReader> MakeDwdReader(const std::string& path, std::uint32_t file) {
  return std::make_unique<DwdReader>(path, file);
}

bool ReadDwdSites(const std::string& path, std::string_view text, const Records& records,
                  const std::vector<Day>& days, std::vector<Site>& sites) {
  return ReadDwdSites(path, text, records, LastDays(records, days), sites);
}

bool ReadDwdSites(const std::string& path, std::string_view text, const Records& records,
                  const std::vector<std::int32_t>& last_days, std::vector<Site>& sites) {
  Lines lines(path, text);
  std::string_view line;
  if (!lines.Next(line) && lines.failed()) return false;
  std::vector<std::string_view> f;
  Split(line, ';', f);
  if (f.size() > 1 && f[0] == "Stations_id")
    return ReadGeography(path, text, records, last_days, sites);
  const std::string_view head = Trim(line);
  if (head.substr(0, 22) == "Stations_id von_datum ")
    return ReadDescription(path, text, records, sites);
  return LineError(path, 1,
                   "\"" + Shown(line) +
                       "\" is not the heading of DWD's station description "
                       "(Stations_id von_datum bis_datum ...) or Metadaten_Geographie "
                       "(Stations_id;Stationshoehe;Geogr.Breite;...)");
}

}  // namespace records::importer
