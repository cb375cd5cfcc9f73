/*
 * Reads a daily series into Records for fitting. Each data row is tested in a fixed order: missing
 * observation, polar night, cover outside 0 to 1, negative sunshine. A row that fails is counted
 * under the first reason and kept as a LeftOutRow; a row that passes becomes a KeptRow of its
 * station and period. DayIndex shares the model's days and sites between rows, and KeepRow shares
 * equal covers, so each row holds only indexes. After the last row, OrderRecords puts the stations
 * and rows in their own order.
 */
#include "calibration/fit_rows.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "model/row_values.hpp"
#include "calibration/row_order.hpp"
#include "support/files.hpp"
#include "support/refusal.hpp"

namespace calibration {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The model's days met so far, by site, day and month: a station's days
// of the year recur every year; and the sites met.
class DayIndex {
 public:
  explicit DayIndex(Records& records) : records_(records) {}
  // Finds or makes the model day of a site, day and month. Months fit in 4 bits, so day * 16 +
  // month is distinct for each pair: day 5 of March gives 83. The previous key is tried first,
  // then the map, and only then is a new RowDay computed. `days` and `day_site` grow together, so
  // the new index serves both.
  int Of(const model::Site& site, int day, int month) {
    Key key;
    // Sites are keyed by their bytes, not compared by value, so two sites must match byte for byte
    // to share entries.
    std::memcpy(key.site, &site, sizeof key.site);
    key.day_month = day * 16 + month;
    // `last_` stays -1 until the first call, so the zero-initialized `last_key_` is never matched.
    if (last_ >= 0 && key == last_key_) return last_;
    const auto found = index_.find(key);
    if (found != index_.end()) return Remember(key, found->second);
    records_.days.push_back(model::RowDayOf(site, day, month));
    records_.day_site.push_back(SiteOf(site));
    const int made = static_cast<int>(records_.days.size()) - 1;
    index_.emplace(key, made);
    return Remember(key, made);
  }
  // The index of `site` in Records::sites.
  std::uint32_t SiteOf(const model::Site& site) {
    SiteKey key;
    std::memcpy(key.bytes, &site, sizeof key.bytes);
    // The one-site memo is consulted only once a site has been stored, never against the initial
    // `last_site_key_`.
    if (!records_.sites.empty() && key == last_site_key_) return last_site_;
    const auto found = site_index_.emplace(key, static_cast<std::uint32_t>(records_.sites.size()));
    if (found.second) records_.sites.push_back(site);
    last_site_key_ = key;
    return last_site_ = found.first->second;
  }

 private:
  struct SiteKey {
    unsigned char bytes[sizeof(model::Site)];
    bool operator==(const SiteKey& other) const {
      return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
    }
  };
  struct Key {
    unsigned char site[sizeof(model::Site)];
    int day_month;
    bool operator==(const Key& other) const {
      return day_month == other.day_month && std::memcmp(site, other.site, sizeof site) == 0;
    }
  };
  // Folds each byte in by multiplying and then xoring. Key seeds the fold with day_month, and
  // SiteKey seeds it with 0.
  static std::size_t HashOf(const unsigned char* bytes, std::size_t size, std::size_t h) {
    for (std::size_t i = 0; i < size; ++i) h = h * 1099511628211ULL ^ bytes[i];
    return h;
  }
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return HashOf(key.site, sizeof key.site, static_cast<std::size_t>(key.day_month));
    }
  };
  struct SiteHash {
    std::size_t operator()(const SiteKey& key) const {
      return HashOf(key.bytes, sizeof key.bytes, 0);
    }
  };
  int Remember(const Key& key, int index) {
    last_key_ = key;
    last_ = index;
    return index;
  }
  Records& records_;
  std::unordered_map<Key, int, KeyHash> index_;
  std::unordered_map<SiteKey, std::uint32_t, SiteHash> site_index_;
  Key last_key_{};
  int last_ = -1;
  SiteKey last_site_key_{};
  std::uint32_t last_site_ = 0;
};

}  // namespace

// Clamps a line number into 32 bits: -1 gives 0, and 5000000000 gives 4294967295.
std::uint32_t LineOf(long line) {
  return line < 0 ? 0 : line > 0xFFFFFFFFL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(line);
}

const char* const kWindowColumn = "cloud_window";

// Only spaces and tabs at either end are dropped, so "  A1\t" gives "A1" and blanks inside a name
// stay.
std::string StationName(const support::Field& field) {
  const char* data = field.data;
  std::size_t size = field.size;
  while (size > 0 && IsBlank(data[0])) ++data, --size;
  while (size > 0 && IsBlank(data[size - 1])) --size;
  return std::string(data, size);
}

int PeriodCount(By by) { return by == By::kMonth ? 12 : by == By::kSeason ? 4 : 1; }

// For seasons, month % 12 / 3 maps Dec, Jan, Feb to 0, Mar to May to 1, Jun to Aug to 2, and Sep
// to Nov to 3. `month` must be 1 to 12.
int PeriodOf(By by, int month) {
  switch (by) {
    case By::kMonth:
      return month - 1;
    case By::kSeason:
      return month % 12 / 3;  // December, January, February: 0
    case By::kNone:
      break;
  }
  return 0;
}

namespace {
const char* const kSeasons[] = {"DJF", "MAM", "JJA", "SON"};
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
}  // namespace

// `period` indexes kSeasons and kMonths directly, so it must lie below PeriodCount(by). Month
// period 0 is named "1".
std::string PeriodName(By by, int period) {
  switch (by) {
    case By::kMonth:
      return std::to_string(period + 1);
    case By::kSeason:
      return kSeasons[period];
    case By::kNone:
      break;
  }
  return "all";
}

std::string PeriodLabel(By by, int period) {
  switch (by) {
    case By::kMonth:
      return kMonths[period];
    case By::kSeason:
      return kSeasons[period];
    case By::kNone:
      break;
  }
  return "whole record";
}

// Capacities go 64, 128, … 65,536, then stay at 65,536. Because a full chunk gets a new chunk
// instead of a reallocation, the rows already stored stay where they are.
void RowStore::Grow() {
  constexpr std::size_t kFirst = 64, kLargest = std::size_t{1} << 16;
  const std::size_t next =
      chunks_.empty() ? kFirst : std::min(chunks_.back().capacity() * 2, kLargest);
  chunks_.emplace_back();
  chunks_.back().reserve(next);
}

namespace {

// The column `name` of the header, or kNoColumn.
int ColumnNamed(const records::Layout& layout, const char* name) {
  // Exact match on the first header name equal to `name`, with no trimming.
  for (std::size_t i = 0; i < layout.names.size(); ++i)
    if (layout.names[i] == name) return static_cast<int>(i);
  return records::kNoColumn;
}

// Whether the field, blanks around it ignored, is `text`.
bool FieldIs(const support::Field& field, const char* text) {
  // Trims spaces and tabs, then requires the exact text: " 24h " matches, and "24H" does not.
  const char* data = field.data;
  std::size_t size = field.size;
  while (size > 0 && IsBlank(data[0])) ++data, --size;
  while (size > 0 && IsBlank(data[size - 1])) --size;
  return size == std::strlen(text) && std::memcmp(data, text, size) == 0;
}

}  // namespace

void KeepRow(Records& records, PeriodRows& period, int day, double N, std::uint32_t date, long line,
             double observed) {
  // The cover is deduplicated by its bit pattern, so 0.5 is stored once in `covers` and each row
  // keeps its index. 0.0 and -0.0 count as two covers.
  std::uint64_t bits;
  std::memcpy(&bits, &N, sizeof bits);
  const auto found =
      records.cover_index.emplace(bits, static_cast<std::uint32_t>(records.covers.size()));
  if (found.second) records.covers.push_back(N);
  period.rows.push_back({observed, static_cast<std::uint32_t>(day), found.first->second, date});
  period.lines.push_back(LineOf(line));
  // The relative sunshine is 100 S / DAY1 of the model's day length DAY1;
  // above 100 by more than rounding (the model's own value of a clear day
  // may be 100.00000000000001).
  if (observed > 100 * (1 + 1e-9)) ++period.above_day_length;
}

// The cloud and sunshine columns are checked at the header, before any row is read. Without a
// station column, the one station "" and its periods exist up front. With one, each new station
// appends PeriodCount(by) periods, so Records::Of(station, period) is always in range.
bool ReadRecords(const std::string& path, const records::InputOptions& input, By by,
                 Records& records, support::Cancel* cancel) {
  records::SeriesInput series_input;
  if (!series_input.Open(path, input)) return false;
  records.file = series_input.name();
  records.by = by;
  const int periods = PeriodCount(by);
  records::Layout layout;
  if (!series_input.ReadHeader({}, layout)) return false;
  if (layout.cloud == records::kNoColumn)
    return support::Refuse(series_input.At(support::Rule::kNoCloudColumn, layout.line, -1, ""));
  if (layout.sunshine == records::kNoColumn)
    return support::Refuse(series_input.At(support::Rule::kNoSunshineColumn, layout.line, -1, ""));
  const int window = ColumnNamed(layout, kWindowColumn);
  records.has_station_column = layout.station != records::kNoColumn;
  if (!records.has_station_column) {
    records.stations.push_back("");
    records.periods.resize(static_cast<std::size_t>(periods));
  }
  std::unordered_map<std::string, int> station_index;
  std::string last_name;
  int last_station = 0;
  DayIndex days(records);
  support::Record record;
  records::RowInput row;
  for (std::uint64_t step = 0;; ++step) {
    // A stop by `cancel` returns false with no refusal.
    if (support::StoppedAt(cancel, step)) return false;
    const support::CsvReader::Result result = series_input.NextRow(record, row);
    if (result == support::CsvReader::kEnd) break;
    if (result == support::CsvReader::kError) return false;
    int station = 0;
    if (records.has_station_column) {
      const std::string name = StationName(record.fields[static_cast<std::size_t>(layout.station)]);
      // The map is consulted only when the name changes from the previous row. The `empty()` test
      // makes sure the first row registers its station even when its name equals the initial
      // `last_name` "".
      if (name != last_name || station_index.empty()) {
        const auto found = station_index.emplace(name, static_cast<int>(station_index.size()));
        if (found.second) {
          records.stations.push_back(name);
          records.periods.resize(records.periods.size() + static_cast<std::size_t>(periods));
        }
        last_name = name;
        last_station = found.first->second;
      }
      station = last_station;
    }
    // The period is found before the tests, so a left-out row is also recorded under its own
    // station and period.
    PeriodRows& period = records.Of(static_cast<std::size_t>(station), PeriodOf(by, row.month));
    const std::uint32_t date = DateCode(row.year, row.month, row.day);
    const auto leave_out = [&](LeftOut why, std::uint32_t site) {
      ++records.left_out[why];
      period.left_out.push_back({date, site, LineOf(record.line)});
    };
    if (row.cloud.presence != records::Presence::kValue ||
        row.sunshine.presence != records::Presence::kValue) {
      // A row with a missing value needs no model day: only its site is registered.
      leave_out(kMissingObservation, days.SiteOf(row.site));
      continue;
    }
    const int day = days.Of(row.site, row.day, row.month);
    const std::uint32_t site = records.day_site[static_cast<std::size_t>(day)];
    const model::RowDay& row_day = records.days[static_cast<std::size_t>(day)];
    if (!model::HasDayLength(row_day)) {
      leave_out(kPolarNight, site);
      continue;
    }
    // The cover is converted from the column's unit to a fraction before the 0 to 1 test.
    const double N = records::CoverFraction(row.cloud.value, layout.cloud_unit);
    if (!model::CoverInRange(N)) {
      leave_out(kCoverOutside, site);
      continue;
    }
    if (model::IsNegativeSunshine(row.sunshine.value)) {
      leave_out(kNegativeSunshine, site);
      continue;
    }
    const double observed = model::RelativeSunshinePercent(row.sunshine.value, layout.sunshine_unit,
                                                           row_day.solar.DAY1);
    KeepRow(records, period, day, N, date, record.line, observed);
    // Only kept rows can set `cover_24h`, and once it is set the field is no longer read.
    if (window != records::kNoColumn && !period.cover_24h &&
        FieldIs(record.fields[static_cast<std::size_t>(window)], "24h"))
      period.cover_24h = true;
    ++records.kept;
  }
  // Reordering also refuses a day given twice for a station, so ReadRecords can still fail after
  // every row was read.
  return OrderRecords(records);
}

}  // namespace calibration
