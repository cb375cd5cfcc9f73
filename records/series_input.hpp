// Reading a daily series for the model: the command-line choices, the
// columns of the header, and each row's site, date, beta, shape and
// observations.  quorvane-series and quorvane-fit read their series so.
//
// Columns are found by their exact header name (after --rename): `date`
// (YYYY-MM-DD or YYYYMMDD), the site (--site, or --stations with a
// `station` column, or `latitude` and `longitude` in decimal degrees),
// `beta` and `shape` (or --beta, --shape), and the observations, each
// with its unit in its name: cloud cover as `cloud_cover` (fraction),
// `cloud_oktas` or `cloud_percent`, sunshine as `sunshine_hours`,
// `sunshine_minutes` or `sunshine_percent` (of the day length).  Every
// other column is the caller's to carry.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/row_values.hpp"
#include "support/csv_reader.hpp"
#include "support/options.hpp"
#include "support/refusal.hpp"
#include "support/station_list.hpp"

namespace records {

using model::Site;
using support::CsvReader;
using support::Field;
using support::CsvError;
using support::Record;

enum class CloudUnit { kFraction, kOktas, kPercent };
using model::SunshineUnit;  // hours, minutes, percent of the day length

// The choices of the command line that say how to read a series.
struct InputOptions {
  bool has_site = false;
  Site site{};           // --site: positions 0 to 5 of "input.txt"
  std::string stations;  // --stations FILE, or empty
  bool has_beta = false;
  double beta = 0;  // --beta
  bool has_shape = false;
  double shape = 0;                  // --shape: 1, 2 or 3
  std::vector<std::string> missing;  // --missing TEXT, besides "", NA and nan
  std::vector<std::pair<std::string, std::string>> renames;  // --rename OLD=NEW
  // Whether every row needs a beta and a shape (by a column or the
  // option).  quorvane-fit searches beta and may try every shape: it reads
  // the columns where they are and takes RowInput's 0 otherwise.
  bool need_beta = true, need_shape = true;
};

// Option values; each false after a refusal (support::Refuse; a wrong
// command line, status 2) of the option's text: "--site: \"TEXT\" is no
// number".  The site passes the site rule (support::stations::CheckSite),
// its refusal naming the numbers: "--site: numbers 1-3 (lat_deg lat_min
// lat_sec): \"95 0 0\" is no latitude (-90 to 90 degrees)".
bool ParseSiteOption(const std::string& text, Site& site);
// CheckSiteNumbers: a site given as six numbers (the packages' site
// arguments) under the site rule, refused as ParseSiteOption refuses it;
// `texts` are the numbers as the caller shows them.
bool CheckSiteNumbers(const double (&six)[support::stations::kSiteFields],
                      const std::string (&texts)[support::stations::kSiteFields], Site& site);
bool ParseBetaOption(const std::string& text, double& beta);
bool ParseShapeOption(const std::string& text, double& shape);
bool ParseRenameOption(const std::string& text, std::pair<std::string, std::string>& rename);

// The options of the series that quorvane-series and quorvane-fit share
// (support::ReadCommandLine's specs, codes 's' --site, 't' --stations,
// 'm' --missing, 'r' --rename), for a command to add its own to.
std::vector<support::OptionSpec> InputOptionSpecs();

// TakeInputOption: one of those options, by its code.
//   Given:    code, value  the option and its value
//   Given and returned: in  the options so far
//   Returned: -1 when taken; 0 when `code` is none of these; 2 (a wrong
//             command line) after the option's own message (ParseSiteOption,
//             ParseRenameOption)
int TakeInputOption(int code, const std::string& value, InputOptions& in);
// CheckInputOptions: after the last option; -1, or 2 after
// "the site is given twice: --site and --stations" and the usage hint.
int CheckInputOptions(const InputOptions& in);

constexpr int kNoColumn = -1;

// Where the columns stand (0-based), from the header.
struct Layout {
  long line = 0;                   // of the header
  std::vector<std::string> names;  // the header, after renaming
  bool renamed = false;            // some name was renamed
  int date = kNoColumn, station = kNoColumn, latitude = kNoColumn, longitude = kNoColumn;
  int beta = kNoColumn, shape = kNoColumn;
  int cloud = kNoColumn, sunshine = kNoColumn;
  CloudUnit cloud_unit = CloudUnit::kFraction;
  SunshineUnit sunshine_unit = SunshineUnit::kHours;
};

// An observation of a row.
enum class Presence { kAbsent, kMissing, kValue };  // no such column; missing; a value
struct Observation {
  Presence presence = Presence::kAbsent;
  double value = 0;  // in the column's unit
};

// What one row gives the model.
struct RowInput {
  Site site;
  int year, month, day;  // the date as written (29 February included)
  double beta, shape;
  Observation cloud, sunshine;
};

// A series being read: its header and then its rows.  Refusals
// (support::Refuse) name the file ("standard input" for "-" or no FILE),
// the line, the column and the value, with control characters shown
// visibly, and the data row (from 1, the header not counted; 0 for the
// header's).
class SeriesInput {
 public:
  // Opens `path` ("" or "-" for standard input); false after a refusal
  // (bad input, status 1).
  bool Open(const std::string& path, const InputOptions& options);

  // Reads the header and finds the columns; false after a refusal when a
  // column is missing, given twice or ambiguous, or the site, beta or shape
  // is not given exactly once.  Refuses a header that already holds one of
  // `taken` (names the caller will append).  Then reads the station list of
  // --stations, only now that the first line has arrived.
  bool ReadHeader(const std::vector<std::string>& taken, Layout& layout);

  // The next row: kRecord with `row` and `record` (valid until the next
  // call), kEnd, or kError after a refusal.
  CsvReader::Result NextRow(Record& record, RowInput& row);

  const std::string& name() const { return file_.name(); }
  // The header line as the input holds it (without a byte-order mark and
  // its line end).
  const std::string& header_text() const { return header_text_; }
  // At: a refusal of the series at `line` (0 for the file as a whole) and
  // `column` (0-based; -1 for none): "FILE: line L: column C (NAME):
  // <reason>", the data row read last with it.
  support::Refusal At(support::Rule rule, long line, int column, const std::string& reason) const;

 private:
  bool ReadColumns(const std::vector<std::string>& taken, Layout& layout);
  bool ReadStations();
  // A refusal of field `f` of `column`: "\"TEXT\"" and `words` after the place.
  support::Refusal FieldRefusal(support::Rule rule, const Field& f, int column,
                                const std::string& words) const;
  bool ReadFailed(const CsvError& e) const;  // the refusal of a reading error; false
  bool Number(const Record& record, int column, double& value) const;
  bool Date(const Record& record, RowInput& row) const;
  bool RowSite(const Record& record, RowInput& row);
  bool ObservationOf(const Record& record, int column, Observation& observation);
  bool IsMissing(const char* data, std::size_t size) const;
  bool ObservedNumber(const char* data, std::size_t size, double& value);

  // The numbers of short observation fields as read before: archives
  // write a few hundred texts ("7.3", "0.625") again and again, and the
  // same text reads as the same double.  Direct-mapped on the text.
  struct NumberMemo {
    static constexpr int kSlots = 256;  // the hash in series_input.cpp takes 8 bits
    std::uint64_t key[kSlots];          // size and up to 7 bytes; 0 is no text
    double value[kSlots];
  };
  NumberMemo numbers_{};

  support::CsvFile file_;
  std::string header_text_;
  InputOptions options_;
  Layout layout_;
  std::unordered_map<std::string, Site> stations_;
  long row_ = 0;              // data rows read
  std::string last_station_;  // rows of a station usually follow each other
  Site last_site_{};
};

// ---------------------------------------------------------------- one value

// The largest magnitude of a `latitude` and of a `longitude` column, in
// degrees: the site is refused beyond them (the site rule's limits).
constexpr double kLatitudeLimit = support::stations::kLatitudeLimit;
constexpr double kLongitudeLimit = support::stations::kLongitudeLimit;

// SiteOfDegrees: the site of a row's `latitude` and `longitude` columns.
//   Given:    latitude, longitude  double  decimal degrees, negative south
//                                          and west
//   Returned: the six numbers of "input.txt" with the degrees as given and
//             minutes and seconds 0 (the sign of the degrees is the
//             hemisphere's)
Site SiteOfDegrees(double latitude, double longitude);

// IsLatitude, IsLongitude: whether a value lies within its limit (false for
// NaN).
inline bool IsLatitude(double degrees) { return std::fabs(degrees) <= kLatitudeLimit; }
inline bool IsLongitude(double degrees) { return std::fabs(degrees) <= kLongitudeLimit; }

// IsCloudShape: whether `shape` is one of the codes 1 (cuboidal), 2
// (cylindrical), 3 (semi-ellipsoidal), compared exactly (false for NaN);
// kShapeChoices names them for a message.
bool IsCloudShape(double shape);
extern const char* const kShapeChoices;

// What a `date` field holds.
enum class DateText { kDate, kNoDate, kNoCalendarDay };

// ReadDateText: a date as the `date` column takes it.
//   Given:    data, size  the field's text; blanks around it are ignored
//   Returned: kDate with year, month and day (1 to 31) for YYYY-MM-DD or
//             YYYYMMDD naming a day of the Gregorian calendar; kNoDate for
//             any other text; kNoCalendarDay for such a text naming no day
//             (2013-02-29, 2014-02-30)
DateText ReadDateText(const char* data, std::size_t size, int& year, int& month, int& day);

// IsSeriesColumn: whether a header name (after renaming) is one of the
// columns a series is read by: date, station, latitude, longitude, beta,
// shape and the cloud and sunshine columns of every unit.  Every other
// column is the caller's.
bool IsSeriesColumn(const std::string& name);

// Cloud cover as a fraction: the fraction itself, oktas / 8, percent / 100.
double CoverFraction(double value, CloudUnit unit);

// RowRequestOf: the model's request for a row of a series: its site, date,
// beta and shape, and the observations of the columns there are, the
// cover as a fraction (CoverFraction) and the sunshine in its column's unit.
//   Given:    row     RowInput of SeriesInput::NextRow
//             layout  the series' Layout
//   Returned: request  every field set but `evaluation`, left as it is
void RowRequestOf(const RowInput& row, const Layout& layout, model::RowRequest& request);

}  // namespace records
