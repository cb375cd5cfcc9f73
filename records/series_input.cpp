#include "records/series_input.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "model/calendar.hpp"
#include "support/files.hpp"
#include "support/number_text.hpp"
#include "support/station_list.hpp"

namespace records {
namespace {

using support::Fail;
using support::stations::Visible;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The field without the blanks around it.
void Trim(const char*& data, std::size_t& size) {
  while (size > 0 && IsBlank(data[0])) ++data, --size;
  while (size > 0 && IsBlank(data[size - 1])) --size;
}

// A whole, finite number as "%lf" reads it from "input.txt".
bool FiniteNumber(const char* data, std::size_t size, double& value) {
  return support::ReadNumber(data, size, value) && std::isfinite(value);
}

// The observation columns of each quantity, with their units.
struct Unit {
  const char* name;
  int unit;
};
const Unit kCloudColumns[] = {{"cloud_cover", static_cast<int>(CloudUnit::kFraction)},
                              {"cloud_oktas", static_cast<int>(CloudUnit::kOktas)},
                              {"cloud_percent", static_cast<int>(CloudUnit::kPercent)}};
const Unit kSunshineColumns[] = {
    {"sunshine_hours", static_cast<int>(SunshineUnit::kHours)},
    {"sunshine_minutes", static_cast<int>(SunshineUnit::kMinutes)},
    {"sunshine_percent", static_cast<int>(SunshineUnit::kPercentOfDay)}};

int Digits(const char* text, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

// ---------------------------------------------------------------- options

std::vector<support::OptionSpec> InputOptionSpecs() {
  return {{'s', "--site", 0, "six numbers", false},
          {'t', "--stations", 0, "a file", false},
          {'m', "--missing", 0, "a text", true},
          {'r', "--rename", 0, "OLD=NEW", true}};
}

int TakeInputOption(int code, const std::string& value, InputOptions& in) {
  switch (code) {
    case 's':
      if (!ParseSiteOption(value, in.site)) return 2;
      in.has_site = true;
      return -1;
    case 't':
      in.stations = value;
      return -1;
    case 'm':
      in.missing.push_back(value);
      return -1;
    case 'r': {
      std::pair<std::string, std::string> rename;
      if (!ParseRenameOption(value, rename)) return 2;
      in.renames.push_back(rename);
      return -1;
    }
    default:
      return 0;
  }
}

int CheckInputOptions(const InputOptions& in) {
  if (in.has_site && !in.stations.empty())
    return support::WrongCommandLine("%s", "the site is given twice: --site and --stations");
  return -1;
}

bool ParseSiteOption(const std::string& text, Site& site) {
  double values[6];
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i == start) break;
    if (count == 6)
      return Fail("--site: \"%s\" holds more than six numbers", Visible(text).c_str());
    if (!FiniteNumber(text.data() + start, i - start, values[count]))
      return Fail("--site: \"%s\" is no number", Visible(text.substr(start, i - start)).c_str());
    ++count;
  }
  if (count != 6)
    return Fail(
        "--site: \"%s\" is not six numbers (LAT_DEG LAT_MIN LAT_SEC LON_DEG LON_MIN LON_SEC)",
        Visible(text).c_str());
  site = {values[0], values[1], values[2], values[3], values[4], values[5]};
  return true;
}

bool ParseBetaOption(const std::string& text, double& beta) {
  if (!FiniteNumber(text.data(), text.size(), beta))
    return Fail("--beta: \"%s\" is no number", Visible(text).c_str());
  return true;
}

bool ParseShapeOption(const std::string& text, double& shape) {
  if (!FiniteNumber(text.data(), text.size(), shape) || !IsCloudShape(shape))
    return Fail("--shape: \"%s\" is no cloud shape: give %s", Visible(text).c_str(), kShapeChoices);
  return true;
}

bool ParseRenameOption(const std::string& text, std::pair<std::string, std::string>& rename) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
    return Fail("--rename: \"%s\" is not OLD=NEW", Visible(text).c_str());
  rename = {text.substr(0, equals), text.substr(equals + 1)};
  return true;
}

// ---------------------------------------------------------------- conversions

double CoverFraction(double value, CloudUnit unit) {
  switch (unit) {
    case CloudUnit::kOktas:
      return value / 8;
    case CloudUnit::kPercent:
      return value / 100;
    case CloudUnit::kFraction:
      break;
  }
  return value;
}

// ---------------------------------------------------------------- one value

Site SiteOfDegrees(double latitude, double longitude) { return {latitude, 0, 0, longitude, 0, 0}; }

bool IsCloudShape(double shape) {
  return shape == model::kCuboidal || shape == model::kCylindrical ||
         shape == model::kSemiEllipsoidal;
}

const char* const kShapeChoices = "1 (cuboidal), 2 (cylindrical) or 3 (semi-ellipsoidal)";

DateText ReadDateText(const char* data, std::size_t size, int& year, int& month, int& day) {
  const char* d = data;
  Trim(d, size);
  year = month = day = -1;
  if (size == 10 && d[4] == '-' && d[7] == '-') {
    year = Digits(d, 4), month = Digits(d + 5, 2), day = Digits(d + 8, 2);
  } else if (size == 8) {
    year = Digits(d, 4), month = Digits(d + 4, 2), day = Digits(d + 6, 2);
  }
  if (year < 0 || month < 0 || day < 0) return DateText::kNoDate;
  const int length = model::calendar::DaysInCalendarMonth(year, month);
  if (day < 1 || day > length) return DateText::kNoCalendarDay;
  return DateText::kDate;
}

// ---------------------------------------------------------------- the file

SeriesInput::~SeriesInput() {
  delete reader_;
  if (close_) close(fd_);
}

bool SeriesInput::Open(const std::string& path, const InputOptions& options) {
  options_ = options;
  if (path.empty() || path == "-") {
    name_ = "standard input";
    fd_ = 0;
  } else {
    name_ = path;
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return Fail("%s: cannot open: %s", path.c_str(), std::strerror(errno));
    close_ = true;
  }
  reader_ = new CsvReader(fd_);
  return true;
}

// The station list is read once the series' first line has arrived, so that
// a command writing both (quorvane-import --stations-out, which puts the list
// in place before the first byte of its series) can feed this one through a
// pipe.
bool SeriesInput::ReadStations() {
  if (options_.stations.empty()) return true;
  std::vector<support::stations::Station> list;
  if (!support::stations::ReadStationList(options_.stations, support::stations::kLongestStationName,
                                          list))
    return false;
  for (const support::stations::Station& s : list)
    stations_[s.name] = {s.site[0], s.site[1], s.site[2], s.site[3], s.site[4], s.site[5]};
  return true;
}

std::string SeriesInput::Where(long line, int column) const {
  std::string where = name_ + ": line " + std::to_string(line);
  if (column >= 0) {
    where += ": column " + std::to_string(column + 1);
    if (static_cast<std::size_t>(column) < layout_.names.size())
      where += " (" + Visible(layout_.names[static_cast<std::size_t>(column)]) + ")";
  }
  return where;
}

bool SeriesInput::ReadHeader(const std::vector<std::string>& taken, Layout& layout) {
  return ReadColumns(taken, layout) && ReadStations();
}

bool SeriesInput::ReadColumns(const std::vector<std::string>& taken, Layout& layout) {
  Record header;
  const CsvReader::Result result = reader_->Next(header);
  if (result == CsvReader::kError) {
    const CsvError& e = reader_->error();
    if (e.column == 0) return Fail("%s: cannot read: %s", name_.c_str(), e.what.c_str());
    return Fail("%s: line %ld: column %zu: %s", name_.c_str(), e.line, e.column, e.what.c_str());
  }
  if (result == CsvReader::kEnd) return Fail("%s: no header line", name_.c_str());
  const char* file = name_.c_str();
  const long line = header.line;
  header_text_.assign(header.raw, header.raw_size);
  layout = Layout();
  layout.line = line;
  for (const Field& f : header.fields) layout.names.push_back(f.text());
  for (const auto& rename : options_.renames) {
    bool found = false;
    for (std::string& name : layout.names)
      if (name == rename.first) name = rename.second, found = true;
    if (!found)
      return Fail("%s: line %ld: --rename %s=%s: no column is named \"%s\"", file, line,
                  Visible(rename.first).c_str(), Visible(rename.second).c_str(),
                  Visible(rename.first).c_str());
    layout.renamed = true;
  }
  layout_ = layout;
  // Each recognised name at most once; the appended names not at all.
  struct Role {
    const char* name;
    int* column;
  };
  const Role roles[] = {{"date", &layout.date},         {"station", &layout.station},
                        {"latitude", &layout.latitude}, {"longitude", &layout.longitude},
                        {"beta", &layout.beta},         {"shape", &layout.shape}};
  for (int c = 0; c < static_cast<int>(layout.names.size()); ++c) {
    const std::string& name = layout.names[static_cast<std::size_t>(c)];
    for (const std::string& t : taken)
      if (name == t)
        return Fail("%s: column %d: \"%s\" is a column this command writes: rename it (--rename)",
                    Where(line, -1).c_str(), c + 1, Visible(name).c_str());
    for (const Role& role : roles) {
      if (name != role.name) continue;
      if (*role.column != kNoColumn)
        return Fail("%s: columns %d and %d are both named \"%s\"", Where(line, -1).c_str(),
                    *role.column + 1, c + 1, role.name);
      *role.column = c;
    }
    for (const Unit& u : kCloudColumns) {
      if (name != u.name) continue;
      if (layout.cloud != kNoColumn)
        return Fail("%s: columns %d (%s) and %d (%s) are two cloud covers: keep one",
                    Where(line, -1).c_str(), layout.cloud + 1,
                    layout.names[static_cast<std::size_t>(layout.cloud)].c_str(), c + 1, u.name);
      layout.cloud = c;
      layout.cloud_unit = static_cast<CloudUnit>(u.unit);
    }
    for (const Unit& u : kSunshineColumns) {
      if (name != u.name) continue;
      if (layout.sunshine != kNoColumn)
        return Fail("%s: columns %d (%s) and %d (%s) are two sunshine durations: keep one",
                    Where(line, -1).c_str(), layout.sunshine + 1,
                    layout.names[static_cast<std::size_t>(layout.sunshine)].c_str(), c + 1, u.name);
      layout.sunshine = c;
      layout.sunshine_unit = static_cast<SunshineUnit>(u.unit);
    }
  }
  const std::string where = Where(line, -1);
  if (layout.date == kNoColumn) return Fail("%s: no \"date\" column", where.c_str());
  if (layout.cloud == kNoColumn && layout.sunshine == kNoColumn)
    return Fail(
        "%s: no observation column: give cloud_cover, cloud_oktas or cloud_percent, or "
        "sunshine_hours, sunshine_minutes or sunshine_percent (--rename OLD=NEW renames one)",
        where.c_str());
  // The site, exactly once.
  if ((layout.latitude == kNoColumn) != (layout.longitude == kNoColumn))
    return Fail("%s: a \"%s\" column without a \"%s\" column", where.c_str(),
                layout.latitude == kNoColumn ? "longitude" : "latitude",
                layout.latitude == kNoColumn ? "latitude" : "longitude");
  const bool by_columns = layout.latitude != kNoColumn;
  const bool by_list = !options_.stations.empty();
  if (by_columns && (options_.has_site || by_list))
    return Fail("%s: the site is given twice: by the latitude and longitude columns and by %s",
                where.c_str(), options_.has_site ? "--site" : "--stations");
  if (!by_columns && !options_.has_site && !by_list)
    return Fail(
        "%s: no site: give --site, or --stations with a \"station\" column, or latitude and "
        "longitude columns",
        where.c_str());
  if (by_list && layout.station == kNoColumn)
    return Fail("%s: --stations needs a \"station\" column", where.c_str());
  // Beta and shape, each exactly once.
  if (layout.beta != kNoColumn && options_.has_beta)
    return Fail("%s: beta is given twice: by a column and by --beta", where.c_str());
  if (layout.shape != kNoColumn && options_.has_shape)
    return Fail("%s: the shape is given twice: by a column and by --shape", where.c_str());
  if (layout.beta == kNoColumn && !options_.has_beta && options_.need_beta)
    return Fail("%s: no beta: give --beta B or a \"beta\" column", where.c_str());
  if (layout.shape == kNoColumn && !options_.has_shape && options_.need_shape)
    return Fail("%s: no cloud shape: give --shape S or a \"shape\" column", where.c_str());
  layout_ = layout;
  return true;
}

// ---------------------------------------------------------------- rows

bool SeriesInput::IsMissing(const char* data, std::size_t size) const {
  if (size == 0 || (size == 2 && data[0] == 'N' && data[1] == 'A')) return true;
  if (size == 3 && (data[0] | 0x20) == 'n' && (data[1] | 0x20) == 'a' && (data[2] | 0x20) == 'n')
    return true;
  if (options_.missing.empty()) return false;
  for (const std::string& m : options_.missing)
    if (m.size() == size && std::memcmp(m.data(), data, size) == 0) return true;
  return false;
}

bool SeriesInput::Number(const Record& record, int column, double& value) const {
  const Field& f = record.fields[static_cast<std::size_t>(column)];
  const char* data = f.data;
  std::size_t size = f.size;
  Trim(data, size);
  if (FiniteNumber(data, size, value)) return true;
  if (IsMissing(data, size))
    return Fail("%s: \"%s\" is missing: every row needs this value", Where(f.line, column).c_str(),
                Visible(f.text()).c_str());
  return Fail("%s: \"%s\" is no number", Where(f.line, column).c_str(), Visible(f.text()).c_str());
}

bool SeriesInput::ObservedNumber(const char* data, std::size_t size, double& value) {
  if (size == 0 || size > 7) return FiniteNumber(data, size, value);
  std::uint64_t key = size;
  std::memcpy(reinterpret_cast<unsigned char*>(&key) + 1, data, size);
  const int slot = static_cast<int>((key * 0x9E3779B97F4A7C15ULL) >> 56);
  if (numbers_.key[slot] == key) {
    value = numbers_.value[slot];
    return true;
  }
  if (!FiniteNumber(data, size, value)) return false;
  numbers_.key[slot] = key;
  numbers_.value[slot] = value;
  return true;
}

bool SeriesInput::ObservationOf(const Record& record, int column, Observation& observation) {
  observation = Observation();
  if (column == kNoColumn) return true;
  const Field& f = record.fields[static_cast<std::size_t>(column)];
  const char* data = f.data;
  std::size_t size = f.size;
  Trim(data, size);
  // A missing value as the field holds it or without its blanks; a
  // --missing text such as -9999 before it is read as a number.
  if (IsMissing(data, size) || (size != f.size && IsMissing(f.data, f.size))) {
    observation.presence = Presence::kMissing;
    return true;
  }
  if (ObservedNumber(data, size, observation.value)) {
    observation.presence = Presence::kValue;
    return true;
  }
  return Fail("%s: \"%s\" is no number (missing values: empty, NA, nan%s)",
              Where(f.line, column).c_str(), Visible(f.text()).c_str(),
              options_.missing.empty() ? "" : " and --missing");
}

bool SeriesInput::Date(const Record& record, RowInput& row) const {
  const Field& f = record.fields[static_cast<std::size_t>(layout_.date)];
  int year, month, day;
  switch (ReadDateText(f.data, f.size, year, month, day)) {
    case DateText::kDate:
      break;
    case DateText::kNoDate:
      return Fail("%s: \"%s\" is no date: write YYYY-MM-DD or YYYYMMDD",
                  Where(f.line, layout_.date).c_str(), Visible(f.text()).c_str());
    case DateText::kNoCalendarDay:
      return Fail("%s: \"%s\" is no day of the calendar", Where(f.line, layout_.date).c_str(),
                  Visible(f.text()).c_str());
  }
  row.year = year, row.month = month, row.day = day;
  return true;
}

bool SeriesInput::RowSite(const Record& record, RowInput& row) {
  if (options_.has_site) {
    row.site = options_.site;
    return true;
  }
  if (layout_.latitude != kNoColumn) {
    double latitude, longitude;
    if (!Number(record, layout_.latitude, latitude) ||
        !Number(record, layout_.longitude, longitude))
      return false;
    if (!IsLatitude(latitude))
      return Fail(
          "%s: \"%s\" is no latitude (-90 to 90 degrees)",
          Where(record.line, layout_.latitude).c_str(),
          Visible(record.fields[static_cast<std::size_t>(layout_.latitude)].text()).c_str());
    if (!IsLongitude(longitude))
      return Fail(
          "%s: \"%s\" is no longitude (-360 to 360 degrees)",
          Where(record.line, layout_.longitude).c_str(),
          Visible(record.fields[static_cast<std::size_t>(layout_.longitude)].text()).c_str());
    row.site = SiteOfDegrees(latitude, longitude);
    return true;
  }
  const Field& f = record.fields[static_cast<std::size_t>(layout_.station)];
  const char* name = f.data;
  std::size_t size = f.size;
  Trim(name, size);
  if (size == last_station_.size() && std::memcmp(name, last_station_.data(), size) == 0 &&
      !last_station_.empty()) {
    row.site = last_site_;
    return true;
  }
  const auto found = stations_.find(std::string(name, size));
  if (found == stations_.end())
    return Fail("%s: \"%s\" is not in the station list %s", Where(f.line, layout_.station).c_str(),
                Visible(f.text()).c_str(), options_.stations.c_str());
  last_station_ = found->first;
  last_site_ = found->second;
  row.site = last_site_;
  return true;
}

CsvReader::Result SeriesInput::NextRow(Record& record, RowInput& row) {
  const CsvReader::Result result = reader_->Next(record);
  if (result == CsvReader::kError) {
    const CsvError& e = reader_->error();
    if (e.column == 0) return Fail("%s: cannot read: %s", name_.c_str(), e.what.c_str()), result;
    Fail("%s: %s", Where(e.line, static_cast<int>(e.column) - 1).c_str(), e.what.c_str());
    return result;
  }
  if (result == CsvReader::kEnd) return result;
  if (record.fields.size() != layout_.names.size()) {
    Fail("%s: line %ld: %zu fields where the header has %zu", name_.c_str(), record.line,
         record.fields.size(), layout_.names.size());
    return CsvReader::kError;
  }
  row.beta = options_.beta;
  row.shape = options_.shape;
  if (!Date(record, row) || !RowSite(record, row) ||
      (layout_.beta != kNoColumn && !Number(record, layout_.beta, row.beta)) ||
      (layout_.shape != kNoColumn && !Number(record, layout_.shape, row.shape)) ||
      !ObservationOf(record, layout_.cloud, row.cloud) ||
      !ObservationOf(record, layout_.sunshine, row.sunshine))
    return CsvReader::kError;
  if ((layout_.shape != kNoColumn || options_.has_shape) && !IsCloudShape(row.shape)) {
    const Field& f = record.fields[static_cast<std::size_t>(layout_.shape)];
    Fail("%s: \"%s\" is no cloud shape: give %s", Where(f.line, layout_.shape).c_str(),
         Visible(f.text()).c_str(), kShapeChoices);
    return CsvReader::kError;
  }
  return CsvReader::kRecord;
}

}  // namespace records
