// A daily series read for fitting: per station and period, the rows that
// can enter a fit, each kept as what the fits' sums need (its observation,
// day, cover and date: 20 bytes; its line apart, in runs), with the counts
// the flags of a fit
// read.  The reader puts the stations and each one's rows in an order of
// their own (row_order.hpp), so that no fit depends on the order of the
// file.  The rows are grouped by day and cover only when their station is
// fitted (period.hpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/model.hpp"
#include "model/per_row.hpp"
#include "records/series_input.hpp"
#include "support/cancel.hpp"

namespace calibration {

// The periods a station's record is fitted over.
enum class By { kNone, kMonth, kSeason };
int PeriodCount(By by);                     // 1, 12 or 4
int PeriodOf(By by, int month);             // 0 to PeriodCount(by) - 1
std::string PeriodName(By by, int period);  // "all", "1" to "12", "DJF" to "SON"
// The period as people name it: "whole record", "January" to "December",
// "DJF" to "SON".
std::string PeriodLabel(By by, int period);

// The column of a series that says how its cloud cover is formed ("24h":
// a 24-hour mean, which the fit's flag cover_24h notes).
extern const char* const kWindowColumn;

// StationName: a row's station, the field of its `station` column without
// the blanks around it: the name the fits of a station go by.
std::string StationName(const support::Field& field);

// Why a row is left out of every fit.  A row is counted under the first
// reason that applies, in this order.
enum LeftOut {
  kMissingObservation,  // the cover or the sunshine is missing
  kPolarNight,          // the day has no length: no relative sunshine
  kCoverOutside,        // a cover outside 0 to 1 (9 oktas: sky obscured)
  kNegativeSunshine,
  kReasons
};

// A date as one number that orders as the dates do:
// (year * 16 + month) * 32 + day, for years 0 to 9999.
constexpr std::uint32_t DateCode(int year, int month, int day) {
  return (static_cast<std::uint32_t>(year) * 16 + static_cast<std::uint32_t>(month)) * 32 +
         static_cast<std::uint32_t>(day);
}
constexpr int YearOfDate(std::uint32_t date) { return static_cast<int>(date / 512); }
constexpr int MonthOfDate(std::uint32_t date) { return static_cast<int>(date / 32 % 16); }
constexpr int DayOfDate(std::uint32_t date) { return static_cast<int>(date % 32); }

// A row that enters the fits of its station and period.  Packed to 4
// bytes: 20 bytes a row, for records of millions of rows.
#pragma pack(push, 4)
struct KeptRow {
  double observed;      // sunshine, percent of the model's day length
  std::uint32_t day;    // index into Records::days
  std::uint32_t cover;  // index into Records::covers
  std::uint32_t date;   // DateCode of its date
  int year() const { return YearOfDate(date); }
};
#pragma pack(pop)

// A row left out of every fit, as the check that a station has one row a
// day reads it: its date, its site (index into Records::sites) and line
// (LineOf).
struct LeftOutRow {
  std::uint32_t date, site, line;
};

// Rows in chunks that never move as more arrive: no copy while the store
// grows, and at most one chunk's room unused (chunks double from 64 rows
// up to 65,536).  Read in the order added.
class RowStore {
 public:
  void push_back(const KeptRow& row) {
    if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) Grow();
    chunks_.back().push_back(row);
    ++size_;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Calls f(row) for every row, in the order added (or sorted).
  template <typename F>
  void ForEach(F&& f) const {
    for (const std::vector<KeptRow>& chunk : chunks_)
      for (const KeptRow& row : chunk) f(row);
  }
  // Puts the rows in the order of `before` (a strict weak order on
  // KeptRow); where they are in that order already, nothing moves.
  template <typename Before>
  void Sort(Before&& before);
  void clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    size_ = 0;
  }

 private:
  void Grow();
  std::vector<std::vector<KeptRow>> chunks_;
  std::size_t size_ = 0;
};

template <typename Before>
void RowStore::Sort(Before&& before) {
  bool sorted = true;
  const KeptRow* last = nullptr;
  ForEach([&](const KeptRow& row) {
    if (last != nullptr && before(row, *last)) sorted = false;
    last = &row;
  });
  if (sorted) return;
  std::vector<KeptRow> all;
  all.reserve(size_);
  ForEach([&](const KeptRow& row) { all.push_back(row); });
  std::sort(all.begin(), all.end(), before);
  chunks_.clear();
  chunks_.push_back(std::move(all));
}

// A line number as a row keeps it: 2^32 - 1 for any beyond.
std::uint32_t LineOf(long line);

// Line numbers in the order added, as runs of equal steps: a run holds the
// rows of a station that follow each other in the file (step 1), or that
// come every S lines (S stations a day, the file sorted by date), in 12
// bytes; only a file in no order takes 12 bytes a line.
class LineRuns {
 public:
  void push_back(std::uint32_t line) {
    if (!runs_.empty()) {
      Run& run = runs_.back();
      if (run.count == 1 && line >= run.first) {
        run.step = line - run.first;
        run.count = 2;
        return;
      }
      if (std::uint64_t{run.first} + std::uint64_t{run.step} * run.count == line) {
        ++run.count;
        return;
      }
    }
    runs_.push_back({line, 0, 1});
  }
  // Calls f(line) for every line, in the order added.
  template <typename F>
  void ForEach(F&& f) const {
    for (const Run& run : runs_)
      for (std::uint32_t i = 0; i < run.count; ++i) f(run.first + run.step * i);
  }
  void clear() { std::vector<Run>().swap(runs_); }

 private:
  struct Run {
    std::uint32_t first, step, count;
  };
  std::vector<Run> runs_;
};

// The rows of one station and period.
struct PeriodRows {
  RowStore rows;                     // in date order once read (row_order.hpp)
  LineRuns lines;                    // the rows' lines while in file order
  std::vector<LeftOutRow> left_out;  // rows left out of the fits
  long above_day_length = 0;         // rows whose sunshine exceeds the day length (KeepRow)
  bool cover_24h = false;            // a row's cloud_window is "24h"
};

struct Records;

// KeepRow: keeps a row of day `day` (index into Records::days), cover N
// (fraction), date (DateCode) and line in its station's `period`; counts
// it when its observation (percent of the day length) exceeds 100 by more
// than a relative 1e-9.
void KeepRow(Records& records, PeriodRows& period, int day, double N, std::uint32_t date, long line,
             double observed);

struct Records {
  std::string file;                     // for messages ("standard input")
  bool has_station_column = false;      // else every row is of one station, named ""
  std::vector<std::string> stations;    // blanks trimmed; ordered as `periods`
  std::vector<model::RowDay> days;      // the model's day of each site, day and month met
  std::vector<std::uint32_t> day_site;  // the site of each day (index into sites)
  std::vector<model::Site> sites;       // the sites met, in order
  std::vector<double> covers;           // the covers met (fractions), in order
  std::unordered_map<std::uint64_t, std::uint32_t> cover_index;  // a cover's bits -> covers
  By by = By::kNone;
  // Station s, period p at s * PeriodCount(by) + p (the stations in their
  // order of first appearance while read, then in StationBefore's).
  std::deque<PeriodRows> periods;
  long kept = 0;  // rows kept, of every station
  long left_out[kReasons] = {};
  PeriodRows& Of(std::size_t station, int period) {
    return periods[station * static_cast<std::size_t>(PeriodCount(by)) +
                   static_cast<std::size_t>(period)];
  }
};

// Reads the series at `path` ("" or "-": standard input) as quorvane-series
// reads it with the options `input` (whose need_beta and need_shape are
// false: fit searches beta and tries the shapes), requiring a cloud and a
// sunshine column, and keeps its rows by station and period of `by`.  The
// observed relative sunshine is quorvane-series's
// relative_sunshine_percent; a `cloud_window` column (quorvane-import's),
// where there is one, tells a cover that is a 24-hour mean ("24h").  Then
// puts the stations and rows in their order (OrderRecords, row_order.hpp),
// refusing a day given twice for a station.  False after a refusal
// (support::Refuse) naming the file, line and column; false with none when
// `cancel` (asked every few thousand rows) stops the reading.
bool ReadRecords(const std::string& path, const records::InputOptions& input, By by,
                 Records& records, support::Cancel* cancel = nullptr);

}  // namespace calibration
