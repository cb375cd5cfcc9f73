// The model's values for one row of a series: the day's terms, the forward
// cell for an observed cloud cover, and the cover that explains an observed
// sunshine duration, nearest in sd2cover's fine table and continuous.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "model/per_row.hpp"
#include "records/series_input.hpp"

namespace series {

using records::CloudUnit;
using records::RowInput;
using records::SunshineUnit;

using model::CoverText;
using model::FineColumn;
using model::kCoverTextSize;
using model::Site;

// Why values of a row are empty or doubtful: bits of RowValues::notes.
enum Note : unsigned {
  kCloudMissing = 1U << 0,      // the cloud observation is missing
  kCoverOutside = 1U << 1,      // the cover is outside 0 to 1: no forward values
  kPolarNight = 1U << 2,        // the day has no length: no percentages
  kSunshineMissing = 1U << 3,   // the sunshine observation is missing
  kNegativeSunshine = 1U << 4,  // no inverse values
  kAboveDayLength = 1U << 5,    // values kept; the nearest cover is 0.00
  kShapeFactorZero = 1U << 6,   // no continuous cover
};

// The last results for a few observed values of one day: archives record
// cover in eighths or percent and sunshine in tenths of an hour or in
// minutes, so a station's day of the year meets the same values again and
// again over the years.  Direct-mapped on the value's bits.
struct Memo {
  static constexpr int kSlots = 16;  // the hash in row_model.cpp takes 4 bits
  std::uint64_t key[kSlots];         // bits of the observed value
  bool used[kSlots];
  double first[kSlots], second[kSlots];
  int row[kSlots];
  // The caller's: the slot's values as text, made once (size 0: not yet).
  static constexpr int kTextSize = 64;
  char text[kSlots][kTextSize];
  unsigned char text_size[kSlots];
};

// The model at one site, date, beta and shape, whatever the year.
struct DayModel {
  model::RowDay day;  // J, T_sr, T_ss, DAY1, the integration terms and the shape terms
  double E;             // shape factor
  bool has_fine;        // fine is built (on the first sunshine observation)
  FineColumn fine;
  Memo forward;      // cover fraction -> X_per, X2
  Memo inverse;      // relative sunshine -> continuous cover, nearest row
  std::string text;  // the caller's: e.g. the day columns as text, made once
};

// The values of a row; a value without its has_ flag is empty.
struct RowValues {
  DayModel* day;
  bool has_X_per, has_X2;
  double X_per, X2;  // cover2sd's cell for the observed cover: percent, hours
  bool has_relative;
  double relative;  // observed sunshine, percent of the model's day length
  bool has_cover;
  char cover_text[kCoverTextSize];  // sd2cover's nearest cover ("0.53")
  std::size_t cover_size;
  bool has_continuous;
  double continuous;  // 1 - (relative / 100)^(1 / E)
  unsigned notes;     // Note bits
  // The slots of day->forward and day->inverse that hold these values, or
  // -1 (a missing or refused observation).
  int forward_slot, inverse_slot;
};

class RowModel {
 public:
  // Reads the row (site, date, beta, shape, observations in the units of
  // `cloud_unit` and `sunshine_unit`); fills `values`.  The day's values
  // are computed once per site, day, month, beta and shape and kept (up to
  // kMaxDays of them).  Prints nothing.
  void Evaluate(const RowInput& row, CloudUnit cloud_unit, SunshineUnit sunshine_unit,
                RowValues& values);

  // The model at the site, date, beta and shape, computed or kept; valid
  // until the next call.
  DayModel& DayOf(const Site& site, int day, int month, double beta, double shape);

  // Combinations kept at most; all are dropped when a new one would pass it.
  static constexpr std::size_t kMaxDays = 1 << 13;

 private:
  struct Key {
    std::uint64_t bits[10];
    bool operator==(const Key& other) const;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  std::unordered_map<Key, std::unique_ptr<DayModel>, KeyHash> days_;
  // The days of the last site, beta and shape by month and day of the
  // month: a station's rows follow each other, so most rows find their day
  // here without the hash.  Emptied with days_ and when the context changes.
  std::uint64_t context_[8] = {};
  bool have_context_ = false;
  DayModel* by_date_[13][32] = {};
};

}  // namespace series
