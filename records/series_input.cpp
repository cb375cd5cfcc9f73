/*
 * Turns the command line and a CSV series into model inputs, one row at a time. The option
 * functions fill InputOptions and refuse bad text through support::Refuse. SeriesInput then takes
 * the calls in this order: Open keeps the options; ReadHeader reads the header, applies renames
 * and maps column names into layout_, then reads the station list; NextRow is called once per
 * record. Each row gets a date, a site, beta, shape and two observations. The state shared between
 * rows is layout_, the row count row_, the station map with a last-station cache, and a small
 * cache of parsed numbers.
 */
#include "records/series_input.hpp"

#include <cmath>
#include <cstring>

#include "model/calendar.hpp"
#include "support/number_text.hpp"
#include "support/refusal.hpp"
#include "support/station_list.hpp"

namespace records {
namespace {

using support::Refusal;
using support::Refuse;
using support::Rule;
using support::stations::Visible;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The field without the blanks around it.
void Trim(const char*& data, std::size_t& size) {
  while (size > 0 && IsBlank(data[0])) ++data, --size;
  while (size > 0 && IsBlank(data[size - 1])) --size;
}

// A whole, finite number as "%lf" reads it from "input.txt".
bool FiniteNumber(const char* data, std::size_t size, double& value) {
  // Text that ReadNumber accepts is still refused when its value is infinite or NaN.
  return support::ReadNumber(data, size, value) && std::isfinite(value);
}

// The observation columns of each quantity, with their units.
struct Unit {
  // The same struct serves both cloud and sunshine tables, so the unit is kept as an int and cast
  // back to CloudUnit or SunshineUnit by ReadColumns.
  const char* name;
  int unit;
};
// The column's name alone fixes the unit. For example, "cloud_oktas" makes CoverFraction divide by
// 8.
const Unit kCloudColumns[] = {{"cloud_cover", static_cast<int>(CloudUnit::kFraction)},
                              {"cloud_oktas", static_cast<int>(CloudUnit::kOktas)},
                              {"cloud_percent", static_cast<int>(CloudUnit::kPercent)}};
// Sunshine keeps its own unit: RowRequestOf passes the value unconverted, together with
// layout.sunshine_unit.
const Unit kSunshineColumns[] = {
    {"sunshine_hours", static_cast<int>(SunshineUnit::kHours)},
    {"sunshine_minutes", static_cast<int>(SunshineUnit::kMinutes)},
    {"sunshine_percent", static_cast<int>(SunshineUnit::kPercentOfDay)}};

// The columns of a row's date, station, site, beta and shape.
const char* const kRoleColumns[] = {"date", "station", "latitude", "longitude", "beta", "shape"};

// The refusal of an option's text: "<option>: <reason>".
Refusal OptionRefusal(Rule rule, const char* option, const std::string& value,
                      const std::string& reason) {
  // Only the option fields are set; file, line and column stay at their defaults.
  Refusal r;
  r.rule = rule;
  r.option = option;
  r.value = value;
  r.reason = reason;
  return r;
}

// "\"TEXT\"", the text shown visibly, for the words of a refusal.
std::string Quoted(const std::string& text) { return "\"" + Visible(text) + "\""; }

// Reads exactly `count` digits and gives -1 for any other byte, which ReadDateText takes as no
// date. For example, "2024" gives 2024 and "20a4" gives -1.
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
  // The last field is true only for --missing and --rename, the two options whose values
  // TakeInputOption appends to lists. The other two options overwrite their earlier value.
  return {{'s', "--site", 0, "six numbers", false},
          {'t', "--stations", 0, "a file", false},
          {'m', "--missing", 0, "a text", true},
          {'r', "--rename", 0, "OLD=NEW", true}};
}

// Returns -1 when the option is taken, 2 after a refusal from ParseSiteOption or
// ParseRenameOption, and 0 for a code it does not handle.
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

// -1 means go on. A site from both --site and a station list is refused here, before any file is
// read.
int CheckInputOptions(const InputOptions& in) {
  if (in.has_site && !in.stations.empty())
    return support::WrongCommandLine("%s", "the site is given twice: --site and --stations");
  return -1;
}

// Splits on runs of blanks and tabs, parses each word as it comes, and hands exactly six numbers
// on to CheckSiteNumbers. For example, "52 5 0  4 53 0" gives six values.
bool ParseSiteOption(const std::string& text, Site& site) {
  double values[support::stations::kSiteFields];
  std::string texts[support::stations::kSiteFields];
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    // An empty word is only possible once trailing blanks have reached the end of the text.
    if (i == start) break;
    // A seventh word is refused before it is stored or parsed.
    if (count == 6)
      return Refuse(OptionRefusal(Rule::kNotSixNumbers, "--site", text,
                                  Quoted(text) + " holds more than six numbers"));
    texts[count] = text.substr(start, i - start);
    if (!FiniteNumber(text.data() + start, i - start, values[count])) {
      Refusal r = OptionRefusal(Rule::kNoNumber, "--site", texts[count],
                                Quoted(texts[count]) + " is no number");
      // The refusal names the bad word by its position from 1 and by its field name.
      r.column = count + 1;
      r.field = support::stations::kSiteFieldNames[count];
      return Refuse(r);
    }
    ++count;
  }
  // Fewer words, including an empty option, are refused with the expected order shown.
  if (count != 6)
    return Refuse(OptionRefusal(
        Rule::kNotSixNumbers, "--site", text,
        Quoted(text) + " is not six numbers (LAT_DEG LAT_MIN LAT_SEC LON_DEG LON_MIN LON_SEC)"));
  return CheckSiteNumbers(values, texts, site);
}

bool CheckSiteNumbers(const double (&six)[support::stations::kSiteFields],
                      const std::string (&texts)[support::stations::kSiteFields], Site& site) {
  support::stations::SiteFault fault;
  // Range checks are left to CheckSite. On a fault, `site` is left unchanged and the refusal is
  // marked as coming from --site.
  if (!support::stations::CheckSite(six, texts, fault)) {
    Refusal r = support::stations::SiteRefusal(fault, texts, "number", 1);
    r.option = "--site";
    return Refuse(r);
  }
  site = {six[0], six[1], six[2], six[3], six[4], six[5]};
  return true;
}

bool ParseBetaOption(const std::string& text, double& beta) {
  // Any finite number is accepted; beta gets no range check here.
  if (!FiniteNumber(text.data(), text.size(), beta))
    return Refuse(OptionRefusal(Rule::kNoNumber, "--beta", text, Quoted(text) + " is no number"));
  return true;
}

bool ParseShapeOption(const std::string& text, double& shape) {
  // Only the values IsCloudShape accepts pass. For example, "2.5" or "inf" is refused with
  // kNoCloudShape.
  if (!FiniteNumber(text.data(), text.size(), shape) || !IsCloudShape(shape))
    return Refuse(OptionRefusal(Rule::kNoCloudShape, "--shape", text,
                                Quoted(text) + " is no cloud shape: give " + kShapeChoices));
  return true;
}

bool ParseRenameOption(const std::string& text, std::pair<std::string, std::string>& rename) {
  // Splits at the first '=', so NEW may hold '='. For example, "a=b=c" renames "a" to "b=c". A
  // missing '=', an empty OLD ("=x") or an empty NEW ("x=") is refused.
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
    return Refuse(
        OptionRefusal(Rule::kNotRename, "--rename", text, Quoted(text) + " is not OLD=NEW"));
  rename = {text.substr(0, equals), text.substr(equals + 1)};
  return true;
}

// ---------------------------------------------------------------- conversions

bool IsSeriesColumn(const std::string& name) {
  // True for any name this reader gives a meaning to: the role columns and every cloud or sunshine
  // column name.
  for (const char* role : kRoleColumns)
    if (name == role) return true;
  for (const Unit& u : kCloudColumns)
    if (name == u.name) return true;
  for (const Unit& u : kSunshineColumns)
    if (name == u.name) return true;
  return false;
}

// Converts to a fraction without a range check; CoverInRange decides that later. For example, 6
// oktas gives 0.75 and 40 percent gives 0.4.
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

void RowRequestOf(const RowInput& row, const Layout& layout, model::RowRequest& request) {
  request.site = row.site;
  request.day = row.day, request.month = row.month;
  request.beta = row.beta, request.shape = row.shape;
  request.has_cover = row.cloud.presence == Presence::kValue;
  // A missing cover becomes 0 with has_cover false. Only a present value is converted.
  request.cover = request.has_cover ? CoverFraction(row.cloud.value, layout.cloud_unit) : 0;
  request.has_sunshine = row.sunshine.presence == Presence::kValue;
  // The sunshine value is copied even when it is absent; has_sunshine tells the model whether to
  // use it.
  request.sunshine = row.sunshine.value;
  request.sunshine_unit = layout.sunshine_unit;
}

// ---------------------------------------------------------------- one value

Site SiteOfDegrees(double latitude, double longitude) { return {latitude, 0, 0, longitude, 0, 0}; }

// The comparison is exact, so 1.0 passes and 1.0000001 does not.
bool IsCloudShape(double shape) {
  return shape == model::kCuboidal || shape == model::kCylindrical ||
         shape == model::kSemiEllipsoidal;
}

const char* const kShapeChoices = "1 (cuboidal), 2 (cylindrical) or 3 (semi-ellipsoidal)";

// After trimming, two forms are read: "2023-06-15" (length 10, dashes at 4 and 7) and "20230615"
// (length 8). Any other length, or any non-digit, keeps -1 and gives kNoDate. A day beyond the
// month length from DaysInCalendarMonth gives kNoCalendarDay.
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

bool SeriesInput::Open(const std::string& path, const InputOptions& options) {
  // The options are kept even when the file fails to open.
  options_ = options;
  return file_.Open(path);
}

// The station list is read once the series' first line has arrived, so that
// a command writing both (quorvane-import --stations-out, which puts the list
// in place before the first byte of its series) can feed this one through a
// pipe.
bool SeriesInput::ReadStations() {
  // Without --stations, there is no list to read and the step succeeds.
  if (options_.stations.empty()) return true;
  std::vector<support::stations::Station> list;
  if (!support::stations::ReadStationList(options_.stations, support::stations::kLongestStationName,
                                          list))
    return false;
  // Each station's six site numbers become its Site. A later entry with the same name replaces an
  // earlier one.
  for (const support::stations::Station& s : list)
    stations_[s.name] = {s.site[0], s.site[1], s.site[2], s.site[3], s.site[4], s.site[5]};
  return true;
}

// `column` counts from 0 and is reported from 1; -1 attaches no column. A column name is added
// only when the layout has that column. layout_ is empty until the header is read, so errors
// before that show no name.
Refusal SeriesInput::At(Rule rule, long line, int column, const std::string& reason) const {
  Refusal r;
  r.rule = rule;
  r.file = file_.name();
  r.line = line;
  r.row = row_;
  if (column >= 0) {
    r.column = column + 1;
    if (static_cast<std::size_t>(column) < layout_.names.size()) {
      r.field = layout_.names[static_cast<std::size_t>(column)];
      r.at = support::PartAt("column", column + 1, 0, r.field);
    } else {
      r.at = support::PartAt("column", column + 1, 0);
    }
  }
  r.reason = reason;
  return r;
}

Refusal SeriesInput::FieldRefusal(Rule rule, const Field& f, int column,
                                  const std::string& words) const {
  // The message starts with the field text quoted and shown visibly; `value` keeps the raw text.
  Refusal r = At(rule, f.line, column, Quoted(f.text()) + words);
  r.value = f.text();
  return r;
}

bool SeriesInput::ReadFailed(const CsvError& e) const {
  // A CsvError with column 0 is a failure to read, not a CSV fault. It is reported with no line
  // and with row 0.
  if (e.column == 0) {
    Refusal r = At(Rule::kCannotRead, 0, -1, "cannot read: " + e.what);
    r.row = 0;
    return Refuse(r);
  }
  // The CsvError column counts from 1 but At counts from 0, hence the minus 1.
  return Refuse(At(Rule::kNotCsv, e.line, static_cast<int>(e.column) - 1, e.what));
}

bool SeriesInput::ReadHeader(const std::vector<std::string>& taken, Layout& layout) {
  // The station list is read only after the columns are accepted.
  return ReadColumns(taken, layout) && ReadStations();
}

bool SeriesInput::ReadColumns(const std::vector<std::string>& taken, Layout& layout) {
  Record header;
  const CsvReader::Result result = file_.reader().Next(header);
  // Before the header is known, a column has no name.
  layout_ = Layout();
  if (result == CsvReader::kError) return ReadFailed(file_.reader().error());
  if (result == CsvReader::kEnd) return Refuse(At(Rule::kNoHeader, 0, -1, "no header line"));
  const long line = header.line;
  // The header line is kept exactly as read.
  header_text_.assign(header.raw, header.raw_size);
  layout = Layout();
  layout.line = line;
  for (const Field& f : header.fields) layout.names.push_back(f.text());
  // Renames apply in the order given, each to every column with that name. This means "a=b" then
  // "b=c" turns column a into c. A rename that matches no column is refused, including one whose
  // OLD name an earlier rename has already replaced.
  for (const auto& rename : options_.renames) {
    bool found = false;
    for (std::string& name : layout.names)
      if (name == rename.first) name = rename.second, found = true;
    if (!found) {
      Refusal r = At(Rule::kRenameNoColumn, line, -1,
                     " " + Visible(rename.first) + "=" + Visible(rename.second) +
                         ": no column is named " + Quoted(rename.first));
      r.value = rename.first;
      return Refuse(r);
    }
    layout.renamed = true;
  }
  // Refusals from the loop below then name columns by their renamed names.
  layout_ = layout;
  // Each recognised name at most once; the appended names not at all.
  struct Role {
    const char* name;
    // A pointer into `layout`, so that one loop fills all six role columns.
    int* column;
  };
  const Role roles[] = {{kRoleColumns[0], &layout.date},     {kRoleColumns[1], &layout.station},
                        {kRoleColumns[2], &layout.latitude}, {kRoleColumns[3], &layout.longitude},
                        {kRoleColumns[4], &layout.beta},     {kRoleColumns[5], &layout.shape}};
  for (int c = 0; c < static_cast<int>(layout.names.size()); ++c) {
    const std::string& name = layout.names[static_cast<std::size_t>(c)];
    // A column with a name this command writes is refused before its role is looked up.
    for (const std::string& t : taken)
      if (name == t) {
        Refusal r = At(Rule::kColumnWritten, line, c,
                       Quoted(name) + " is a column this command writes: rename it (");
        r.at = support::PartAt("column", c + 1, 0);
        r.value = name;
        return Refuse(r);
      }
    for (const Role& role : roles) {
      if (name != role.name) continue;
      // A role that is already set means an earlier column had the same name.
      if (*role.column != kNoColumn)
        return Refuse(At(Rule::kColumnTwice, line, -1,
                         "columns " + std::to_string(*role.column + 1) + " and " +
                             std::to_string(c + 1) + " are both named \"" + role.name + "\""));
      *role.column = c;
    }
    // The three cloud names share one slot, so two of them are refused even when their units
    // differ. For example, cloud_oktas in column 2 and cloud_percent in column 5 give "columns 2
    // (cloud_oktas) and 5 (cloud_percent) are two cloud covers".
    for (const Unit& u : kCloudColumns) {
      if (name != u.name) continue;
      if (layout.cloud != kNoColumn)
        return Refuse(At(Rule::kColumnTwice, line, -1,
                         "columns " + std::to_string(layout.cloud + 1) + " (" +
                             layout.names[static_cast<std::size_t>(layout.cloud)] + ") and " +
                             std::to_string(c + 1) + " (" + u.name +
                             ") are two cloud covers: keep one"));
      layout.cloud = c;
      layout.cloud_unit = static_cast<CloudUnit>(u.unit);
    }
    for (const Unit& u : kSunshineColumns) {
      if (name != u.name) continue;
      if (layout.sunshine != kNoColumn)
        return Refuse(At(Rule::kColumnTwice, line, -1,
                         "columns " + std::to_string(layout.sunshine + 1) + " (" +
                             layout.names[static_cast<std::size_t>(layout.sunshine)] + ") and " +
                             std::to_string(c + 1) + " (" + u.name +
                             ") are two sunshine durations: keep one"));
      layout.sunshine = c;
      layout.sunshine_unit = static_cast<SunshineUnit>(u.unit);
    }
  }
  // Refusals of the header as a whole, with no column.
  const auto refuse = [&](Rule rule, const std::string& words = std::string()) {
    return Refuse(At(rule, line, -1, words));
  };
  if (layout.date == kNoColumn) return refuse(Rule::kNoColumn, "no \"date\" column");
  // Either observation is enough; a row may have only cover or only sunshine.
  if (layout.cloud == kNoColumn && layout.sunshine == kNoColumn)
    return refuse(Rule::kNoObservation);
  // The site, exactly once.
  if ((layout.latitude == kNoColumn) != (layout.longitude == kNoColumn))
    return refuse(Rule::kNoColumn,
                  std::string("a \"") + (layout.latitude == kNoColumn ? "longitude" : "latitude") +
                      "\" column without a \"" +
                      (layout.latitude == kNoColumn ? "latitude" : "longitude") + "\" column");
  // The site must come from exactly one source: latitude/longitude columns, --site, or --stations.
  // --site together with --stations is already refused by CheckInputOptions.
  const bool by_columns = layout.latitude != kNoColumn;
  const bool by_list = !options_.stations.empty();
  if (by_columns && (options_.has_site || by_list)) {
    Refusal r = At(Rule::kSiteTwice, line, -1, "");
    // When columns clash with both options, --site is the one named.
    r.other = options_.has_site ? "--site" : "--stations";
    return Refuse(r);
  }
  if (!by_columns && !options_.has_site && !by_list) return refuse(Rule::kNoSite);
  // A station list is useless without a station column to look names up in.
  if (by_list && layout.station == kNoColumn) return refuse(Rule::kNoStationColumn);
  // Beta and shape, each exactly once.
  if (layout.beta != kNoColumn && options_.has_beta) return refuse(Rule::kBetaTwice);
  if (layout.shape != kNoColumn && options_.has_shape) return refuse(Rule::kShapeTwice);
  if (layout.beta == kNoColumn && !options_.has_beta && options_.need_beta)
    return refuse(Rule::kNoBeta);
  if (layout.shape == kNoColumn && !options_.has_shape && options_.need_shape)
    return refuse(Rule::kNoShape);
  // layout_ now holds the role and observation columns that NextRow reads.
  layout_ = layout;
  return true;
}

// ---------------------------------------------------------------- rows

bool SeriesInput::IsMissing(const char* data, std::size_t size) const {
  // Empty text and "NA" (case as written) count as missing. "nan" counts in any case, because
  // OR-ing 0x20 lowers 'N' and 'A'. For example, "NaN" and "NAN" both match.
  if (size == 0 || (size == 2 && data[0] == 'N' && data[1] == 'A')) return true;
  if (size == 3 && (data[0] | 0x20) == 'n' && (data[1] | 0x20) == 'a' && (data[2] | 0x20) == 'n')
    return true;
  if (options_.missing.empty()) return false;
  // Each --missing text must match the field's bytes exactly.
  for (const std::string& m : options_.missing)
    if (m.size() == size && std::memcmp(m.data(), data, size) == 0) return true;
  return false;
}

// Used for the columns every row needs (latitude, longitude, beta, shape). A missing value there
// is refused as kMissingValue rather than passed on.
bool SeriesInput::Number(const Record& record, int column, double& value) const {
  const Field& f = record.fields[static_cast<std::size_t>(column)];
  const char* data = f.data;
  std::size_t size = f.size;
  Trim(data, size);
  if (FiniteNumber(data, size, value)) return true;
  if (IsMissing(data, size))
    return Refuse(
        FieldRefusal(Rule::kMissingValue, f, column, " is missing: every row needs this value"));
  return Refuse(FieldRefusal(Rule::kNoNumber, f, column, " is no number"));
}

bool SeriesInput::ObservedNumber(const char* data, std::size_t size, double& value) {
  // Empty text, or text longer than 7 bytes, is parsed every time without the cache.
  if (size == 0 || size > 7) return FiniteNumber(data, size, value);
  // The key is the length, with the text's bytes copied in after the key's first byte. The text
  // cannot spill past the 8-byte key.
  std::uint64_t key = size;
  std::memcpy(reinterpret_cast<unsigned char*>(&key) + 1, data, size);
  // A multiplicative hash; its top 8 bits choose one of 256 slots (0 to 255).
  const int slot = static_cast<int>((key * 0x9E3779B97F4A7C15ULL) >> 56);
  // On a hit, the stored value is returned without parsing. Long series repeat the same short
  // texts.
  if (numbers_.key[slot] == key) {
    value = numbers_.value[slot];
    return true;
  }
  // Failed parses are not cached. A new value replaces whatever held the slot.
  if (!FiniteNumber(data, size, value)) return false;
  numbers_.key[slot] = key;
  numbers_.value[slot] = value;
  return true;
}

bool SeriesInput::ObservationOf(const Record& record, int column, Observation& observation) {
  // With no column, the default Observation stands.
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
  return Refuse(FieldRefusal(Rule::kNoNumber, f, column,
                             std::string(" is no number (missing values: empty, NA, nan") +
                                 (options_.missing.empty() ? "" : " and --missing") + ")"));
}

bool SeriesInput::Date(const Record& record, RowInput& row) const {
  const Field& f = record.fields[static_cast<std::size_t>(layout_.date)];
  int year, month, day;
  // Refusals give the date column's own field text and position.
  switch (ReadDateText(f.data, f.size, year, month, day)) {
    case DateText::kDate:
      break;
    case DateText::kNoDate:
      return Refuse(FieldRefusal(Rule::kNoDate, f, layout_.date,
                                 " is no date: write YYYY-MM-DD or YYYYMMDD"));
    case DateText::kNoCalendarDay:
      return Refuse(
          FieldRefusal(Rule::kNoCalendarDay, f, layout_.date, " is no day of the calendar"));
  }
  row.year = year, row.month = month, row.day = day;
  return true;
}

bool SeriesInput::RowSite(const Record& record, RowInput& row) {
  // The site source is tried in the order --site, then latitude/longitude columns, then the
  // station list.
  if (options_.has_site) {
    row.site = options_.site;
    return true;
  }
  if (layout_.latitude != kNoColumn) {
    double latitude, longitude;
    // Both coordinates are required in every row; a missing one is kMissingValue.
    if (!Number(record, layout_.latitude, latitude) ||
        !Number(record, layout_.longitude, longitude))
      return false;
    // The line of the record, where a field on a later line of it is
    // refused by the field's own line.
    if (!IsLatitude(latitude)) {
      Field f = record.fields[static_cast<std::size_t>(layout_.latitude)];
      f.line = record.line;
      return Refuse(FieldRefusal(Rule::kOutOfRange, f, layout_.latitude,
                                 " is no latitude (-90 to 90 degrees)"));
    }
    if (!IsLongitude(longitude)) {
      Field f = record.fields[static_cast<std::size_t>(layout_.longitude)];
      f.line = record.line;
      return Refuse(FieldRefusal(Rule::kOutOfRange, f, layout_.longitude,
                                 " is no longitude (-360 to 360 degrees)"));
    }
    // The degrees go in whole, with minutes and seconds set to 0.
    row.site = SiteOfDegrees(latitude, longitude);
    return true;
  }
  // Reached only with a station list, so ReadColumns has made sure a station column exists.
  const Field& f = record.fields[static_cast<std::size_t>(layout_.station)];
  const char* name = f.data;
  std::size_t size = f.size;
  Trim(name, size);
  // Consecutive rows of the same station reuse the last site without a map lookup. The emptiness
  // test stops an empty name from matching the cache before any station has been found.
  if (size == last_station_.size() && std::memcmp(name, last_station_.data(), size) == 0 &&
      !last_station_.empty()) {
    row.site = last_site_;
    return true;
  }
  const auto found = stations_.find(std::string(name, size));
  if (found == stations_.end()) {
    Refusal r =
        FieldRefusal(Rule::kNotInStationList, f, layout_.station, " is not in the station list ");
    r.other = options_.stations;
    return Refuse(r);
  }
  // The cache holds a copy of the map's own key.
  last_station_ = found->first;
  last_site_ = found->second;
  row.site = last_site_;
  return true;
}

CsvReader::Result SeriesInput::NextRow(Record& record, RowInput& row) {
  // The end of the file is returned before row_ is counted, so row_ counts only records and read
  // errors.
  const CsvReader::Result result = file_.reader().Next(record);
  if (result == CsvReader::kEnd) return result;
  ++row_;
  if (result == CsvReader::kError) return ReadFailed(file_.reader().error()), result;
  // Every record must have as many fields as the header.
  if (record.fields.size() != layout_.names.size()) {
    Refuse(At(Rule::kLayout, record.line, -1,
              std::to_string(record.fields.size()) + " fields where the header has " +
                  std::to_string(layout_.names.size())));
    return CsvReader::kError;
  }
  // The option values act as defaults that the beta and shape columns overwrite below.
  row.beta = options_.beta;
  row.shape = options_.shape;
  // Checks run in a fixed order: date, site, beta, shape, cloud, sunshine. The first failure stops
  // the row, so only one refusal is reported.
  if (!Date(record, row) || !RowSite(record, row) ||
      (layout_.beta != kNoColumn && !Number(record, layout_.beta, row.beta)) ||
      (layout_.shape != kNoColumn && !Number(record, layout_.shape, row.shape)) ||
      !ObservationOf(record, layout_.cloud, row.cloud) ||
      !ObservationOf(record, layout_.sunshine, row.sunshine))
    return CsvReader::kError;
  // A shape from the shape column or from --shape must be one IsCloudShape accepts; with neither,
  // no shape check is made here.
  if ((layout_.shape != kNoColumn || options_.has_shape) && !IsCloudShape(row.shape)) {
    const Field& f = record.fields[static_cast<std::size_t>(layout_.shape)];
    Refuse(FieldRefusal(Rule::kNoCloudShape, f, layout_.shape,
                        std::string(" is no cloud shape: give ") + kShapeChoices));
    return CsvReader::kError;
  }
  return CsvReader::kRecord;
}

}  // namespace records
