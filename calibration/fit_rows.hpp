// A daily series read for fitting: per station and period, the rows that
// can enter a fit, each kept as what the fits' sums in file order need (its
// observation, day, cover and year: 20 bytes), with the counts the flags of
// a fit read.  The rows are grouped by day and cover only when their
// station is fitted (period.hpp).
#pragma once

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

// Why a row is left out of every fit.  A row is counted under the first
// reason that applies, in this order.
enum LeftOut {
  kMissingObservation,  // the cover or the sunshine is missing
  kPolarNight,          // the day has no length: no relative sunshine
  kCoverOutside,        // a cover outside 0 to 1 (9 oktas: sky obscured)
  kNegativeSunshine,
  kReasons
};

// A row that enters the fits of its station and period.  Packed to 4
// bytes: 20 bytes a row, for records of millions of rows.
#pragma pack(push, 4)
struct KeptRow {
  double observed;      // sunshine, percent of the model's day length
  std::uint32_t day;    // index into Records::days
  std::uint32_t cover;  // index into Records::covers
  std::int32_t year;    // calendar year of its date (0 to 9999)
};
#pragma pack(pop)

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
  // Calls f(row) for every row, in the order added.
  template <typename F>
  void ForEach(F&& f) const {
    for (const std::vector<KeptRow>& chunk : chunks_)
      for (const KeptRow& row : chunk) f(row);
  }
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

// The rows of one station and period.
struct PeriodRows {
  RowStore rows;              // in file order
  long above_day_length = 0;  // rows whose sunshine exceeds the day length (KeepRow)
  bool cover_24h = false;     // a row's cloud_window is "24h"
};

struct Records;

// KeepRow: keeps a row of day `day` (index into Records::days), cover N
// (fraction) and year in its station's `period`; counts it when its
// observation (percent of the day length) exceeds 100 by more than a
// relative 1e-9.
void KeepRow(Records& records, PeriodRows& period, int day, double N, int year, double observed);

struct Records {
  std::string file;                   // for messages ("standard input")
  bool has_station_column = false;    // else every row is of one station, named ""
  std::vector<std::string> stations;  // in order of first appearance, blanks trimmed
  std::vector<model::RowDay> days;    // the model's day of each site, day and month met
  std::vector<double> covers;         // the covers met (fractions), in order
  std::unordered_map<std::uint64_t, std::uint32_t> cover_index;  // a cover's bits -> covers
  By by = By::kNone;
  // Station s, period p at s * PeriodCount(by) + p.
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
// where there is one, tells a cover that is a 24-hour mean ("24h").  False
// after a refusal (support::Refuse) naming the file, line and column; false
// with none when `cancel` (asked every few thousand rows) stops the reading.
bool ReadRecords(const std::string& path, const records::InputOptions& input, By by,
                 Records& records, support::Cancel* cancel = nullptr);

}  // namespace calibration
