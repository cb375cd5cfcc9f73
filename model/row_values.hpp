// The model's values of one row: the one entry through which quorvane-series,
// the Python package and the R package reach the model row by row, so that
// they give the same doubles and leave out the same values.
//
// A row is a site, a date, beta, shape and its observations (a cloud cover,
// a sunshine duration).  RowValuesOf gives the quantities asked for by their
// bits (RowQuantity), each the very double quorvane-series writes in its
// column, with the reasons why a value is absent (RowNote).  One general
// function with named output bits, and thin callers: a surface asks for the
// bits it shows and names the notes in its own words.
//
// The day's values (the solar day, the shape terms and factor, sd2cover's
// fine column, the results of a few observed values) are kept in a RowMemo
// that the caller owns and passes in: nothing is kept anywhere else, so
// threads with a memo each share nothing they write, and a row recomputes
// only what no earlier row of its day computed.
//
// How the model is evaluated is a choice of the request (Evaluation): the
// daily evaluation of the programs, the shape factor taken once per cell at
// the hour angle C2 (model.hpp), or the evaluation through the day, the
// shape factor at every hour angle from sunrise to sunset (diurnal.hpp).
// row_values.cpp says where another way plugs in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/per_row.hpp"

namespace model {

// ---------------------------------------------------------------- the rules of a row

// CoverInRange: whether an observed cover has forward values.
//   Given:    N  double  cloud cover, fraction
//   Returned: 0 <= N <= 1 (false for NaN); outside, the row's forward
//             values are absent (note kCoverOutside)
inline bool CoverInRange(double N) { return N >= 0 && N <= 1; }

// HasDayLength: whether the day has a length for percentages of it.
//   Given:    day  RowDay  as RowDayOf leaves it
//   Returned: false in a polar night (DAY 0): no sunshine percentage and no
//             inverse values; the sunshine hours are the model's 0
inline bool HasDayLength(const RowDay& day) { return day.solar.DAY != 0; }

// IsNegativeSunshine: whether an observed sunshine duration (in any unit)
// is below 0, which leaves it without inverse values (-0 is not below 0).
inline bool IsNegativeSunshine(double value) { return value < 0; }

// The units of an observed sunshine duration.
enum class SunshineUnit { kHours, kMinutes, kPercentOfDay };

// RelativeSunshinePercent: an observed sunshine as percent of the model's
// day length.
//   Given:    value  double        the sunshine duration in `unit`
//             unit   SunshineUnit  hours, minutes or percent of the day length
//             DAY1   double        the day length, hours (not 0)
//   Returned: 100 value / DAY1, 100 (value / 60) / DAY1, or the percentage
//             itself; +0 for -0
double RelativeSunshinePercent(double value, SunshineUnit unit, double DAY1);

// ---------------------------------------------------------------- the request

// How the model is evaluated.
enum class Evaluation {
  kDaily,    // the shape factor once per cell, at the hour angle C2 (the programs' model)
  kDiurnal,  // the shape factor at every hour angle of the day (model::diurnal)
};

// One row: its site, date, cloud parameters and observations.
struct RowRequest {
  Site site;     // latitude and longitude as positions 0 to 5 of "input.txt"
  double day;    // day of the month
  double month;  // 1 to 12 (any other value counts days from 1 January, as in "input.txt")
  double beta;   // the cloud parameter beta
  double shape;  // 1, 2 or 3 (compared exactly; any other keeps the shape factor 0)
  Evaluation evaluation = Evaluation::kDaily;
  bool has_cover = false;     // an observed cover (else: missing)
  double cover = 0;           // cloud cover, fraction
  bool has_sunshine = false;  // an observed sunshine (else: missing)
  double sunshine = 0;        // sunshine duration in sunshine_unit
  SunshineUnit sunshine_unit = SunshineUnit::kHours;
};

// ---------------------------------------------------------------- the values

// The quantities of a row, as bits of the `wanted` mask and of
// RowValues::has, named by quorvane-series' columns.
enum RowQuantity : unsigned {
  kDayOfYear = 1U << 0,         // day_of_year: J of the model's common year
  kSunrise = 1U << 1,           // sunrise_hours: T_sr after the polar rule
  kSunset = 1U << 2,            // sunset_hours: T_ss after the polar rule
  kDayLength = 1U << 3,         // day_length_hours: DAY1
  kShapeFactor = 1U << 4,       // shape_factor: E of the day, beta and shape (kDiurnal: at noon)
  kSunshinePercent = 1U << 5,   // model_sunshine_percent: the cover's cell, percent of DAY1
  kSunshineHours = 1U << 6,     // model_sunshine_hours: the cover's cell, hours
  kRelativeSunshine = 1U << 7,  // relative_sunshine_percent: the sunshine, percent of DAY1
  kNearestCover = 1U << 8,      // model_cloud_cover: sd2cover's nearest cover
  kContinuousCover = 1U << 9,   // model_cloud_cover_continuous: the cover whose cell is p
};
constexpr unsigned kDayQuantities = kDayOfYear | kSunrise | kSunset | kDayLength | kShapeFactor;
constexpr unsigned kForwardQuantities = kSunshinePercent | kSunshineHours;  // read the cover
constexpr unsigned kInverseQuantities =
    kRelativeSunshine | kNearestCover | kContinuousCover;  // read the sunshine

// Why values of a row are absent or doubtful: bits of RowValues::notes.
// A note about an observation is made only where a quantity that reads it
// is wanted; kPolarNight always.
enum RowNote : unsigned {
  kCloudMissing = 1U << 0,      // no cover observed (has_cover false): no forward values
  kCoverOutside = 1U << 1,      // the cover is outside 0 to 1: no forward values
  kPolarNight = 1U << 2,        // the day has no length: no percentages, no inverse values
  kSunshineMissing = 1U << 3,   // no sunshine observed (has_sunshine false): no inverse values
  kNegativeSunshine = 1U << 4,  // the sunshine is below 0: no inverse values
  kAboveDayLength = 1U << 5,    // the sunshine exceeds the day: values kept, nearest cover 0.00
  kShapeFactorZero = 1U << 6,   // E is 0 (kDiurnal: at some hour, and no cover gives so
                                // little sunshine): no continuous cover
  kFactorBelowZero = 1U << 7,   // kDiurnal: E falls below 0 at some hour of the day for this
                                // beta (at noon or at the lowest sun): no sunshine, no covers
  kOutsideDiurnal = 1U << 8,    // kDiurnal: a shape other than 1, 2, 3, a latitude beyond 90
                                // degrees or a beta not finite: no shape factor, no sunshine,
                                // no covers
};

// The values of a row.  A quantity whose bit is not in `has` is absent (an
// empty field of quorvane-series, NaN or NA in the packages); its field
// holds no value of this row.
struct RowValues {
  unsigned has;              // RowQuantity bits of the values given (never one not wanted)
  unsigned notes;            // RowNote bits
  double day_of_year;        // J, days
  double sunrise, sunset;    // T_sr, T_ss, hours
  double day_length;         // DAY1, hours
  double shape_factor;       // E (kDiurnal: E at noon, NoonFactor)
  double sunshine_percent;   // X_per of the cover's cell, percent of the day length
  double sunshine_hours;     // X2 of the cover's cell, hours
  double relative_sunshine;  // the observed sunshine, percent of the day length
  double nearest_cover;      // the nearest cover as the double of its text ("0.53" read back)
  char nearest_cover_text[kCoverTextSize];  // that text, as sd2cover writes it, NUL-terminated
  std::size_t nearest_cover_size;           // its length
  double continuous_cover;                  // fraction; below 0 where p is above 100
  // The memo's place of the row's day (latitude, date, beta, shape and
  // evaluation): rows with the same day_slot under the same
  // RowMemo::generation() share their day's values, so a caller may keep
  // what it makes of them (the series keeps their text) by this slot.
  std::size_t day_slot;

  // The field of `quantity` (one bit), whatever `has` says.
  double Value(RowQuantity quantity) const;
};

inline double RowValues::Value(RowQuantity quantity) const {
  switch (quantity) {
    case kDayOfYear:
      return day_of_year;
    case kSunrise:
      return sunrise;
    case kSunset:
      return sunset;
    case kDayLength:
      return day_length;
    case kShapeFactor:
      return shape_factor;
    case kSunshinePercent:
      return sunshine_percent;
    case kSunshineHours:
      return sunshine_hours;
    case kRelativeSunshine:
      return relative_sunshine;
    case kNearestCover:
      return nearest_cover;
    case kContinuousCover:
      return continuous_cover;
  }
  return 0;
}

// ---------------------------------------------------------------- the memo

// The days a caller met, with their values: the solar day, the shape terms
// and factor, the fine column (built on the first row that asks for the
// nearest cover), and the results for the last few covers and sunshine
// durations of each day (archives repeat a few hundred values).  Keyed on
// the latitude, the date, beta, shape and the evaluation: no value of a row
// depends on the longitude (the solar day takes it only for the longitude
// that the programs' header prints), so the sites of one latitude share
// their days.  A day of the evaluation through the day also keeps its
// integration rule (model::diurnal::Day, about 15 kB), made when the day is
// first met and kept for fewer days.  Owned by the caller; one memo must not
// be used by two threads at once.
class RowMemo {
 public:
  RowMemo();
  ~RowMemo();
  RowMemo(const RowMemo&) = delete;
  RowMemo& operator=(const RowMemo&) = delete;

  // Days kept at most, and days of Evaluation::kDiurnal among them (their
  // rules: about 32 MB); all are dropped when a new one would pass either.
  static constexpr std::size_t kMaxDays = std::size_t{1} << 13;
  static constexpr std::size_t kMaxDiurnalDays = std::size_t{1} << 11;

  // Changes whenever the memo drops its days (day slots are then reused).
  std::uint64_t generation() const;

 private:
  struct Days;  // row_values.cpp
  std::unique_ptr<Days> days_;
  friend void RowValuesOf(const RowRequest& request, unsigned wanted, RowMemo& memo,
                          RowValues& values);
};

// ---------------------------------------------------------------- the entry

// RowValuesOf: the model's values of a row.
//   Given:    request  RowRequest  the row (site, date, beta, shape, evaluation,
//                                  observations)
//             wanted   unsigned    RowQuantity bits of the values to give
//   Given and returned:
//             memo     RowMemo     the caller's days, used and extended
//   Returned: values   RowValues   every field: the wanted quantities that
//                                  have a value (has), the notes, day_slot
//   The values are those quorvane-series writes for a row with the same
//   site, date, beta, shape and observations (and its --diurnal for
//   kDiurnal), by these rules:
//   1. The day's values (day of the year, sunrise, sunset, day length,
//      shape factor) are always given; kDiurnal gives no shape factor
//      where it takes no such row (kOutsideDiurnal).
//   2. The forward values read the cover: none without one (kCloudMissing)
//      or for one outside 0 to 1 (kCoverOutside); the hours of a polar
//      night are 0, its percentage is absent (kPolarNight).
//   3. The inverse values read the sunshine: none without one
//      (kSunshineMissing), for one below 0 (kNegativeSunshine) or in a polar
//      night (kPolarNight).  Above the day length they are given
//      (kAboveDayLength; the nearest cover is 0.00); the continuous cover
//      is absent where the shape factor is 0 (kShapeFactorZero).
//   4. kPolarNight is noted for every row of a day without length.
//   5. kDiurnal: where E falls below 0 at some hour of a day with a length
//      (kFactorBelowZero) or the row is none the evaluation takes
//      (kOutsideDiurnal), the row has no sunshine and no covers (the
//      relative sunshine, an observation, is kept): never a percentage
//      above 100 nor an infinity.  The values are model::diurnal's:
//      SunshineOf's X_per and X2, CoverOf's cover (kShapeFactorZero where
//      it finds none: E is 0 at some hour), and NearestCover of
//      FillFineColumn's column, the fine table's rule on the diurnal
//      percentages.
//   Prints nothing, touches no file; reads and writes only its arguments.
void RowValuesOf(const RowRequest& request, unsigned wanted, RowMemo& memo, RowValues& values);

}  // namespace model
