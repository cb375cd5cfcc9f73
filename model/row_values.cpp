// The model's values of one row (row_values.hpp): the memo of the days met,
// the ways of evaluating the model, and the rules that give or leave out each
// value.
#include "model/row_values.hpp"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "model/diurnal.hpp"
#include "support/bits.hpp"

namespace model {

using support::Bits;

double RelativeSunshinePercent(double value, SunshineUnit unit, double DAY1) {
  double percent = value;
  switch (unit) {
    case SunshineUnit::kHours:
      percent = 100 * value / DAY1;
      break;
    case SunshineUnit::kMinutes:
      percent = 100 * (value / 60) / DAY1;
      break;
    case SunshineUnit::kPercentOfDay:
      break;
  }
  // A sunshine of -0 ("-0", "-0.0") is no sunshine: adding +0 makes its
  // percentage +0 and leaves every other value as it is.
  return percent + 0.0;
}

namespace {

// ---------------------------------------------------------------- the memo of a day

// The results for a few observed values of one day, direct-mapped on the
// value's bits: archives record cover in eighths or percent and sunshine in
// tenths of an hour or in minutes, so a station's day of the year meets the
// same values again and again over the years.
constexpr int kSlots = 16;  // the hash below takes 4 bits

int SlotOf(std::uint64_t key) {
  // The top bits of a multiplicative hash: values such as k / 8 differ in
  // their high bits only.
  return static_cast<int>((key * 0x9E3779B97F4A7C15ULL) >> 60);
}

// Cover (fraction) -> the forward cell.
struct ForwardSlots {
  std::uint64_t key[kSlots];
  bool used[kSlots];
  double percent[kSlots], hours[kSlots];
};

// Relative sunshine (percent) -> the inverse values, each made when first
// wanted (`made`: RowQuantity bits).
struct InverseSlots {
  std::uint64_t key[kSlots];
  bool used[kSlots];
  unsigned made[kSlots];
  int nearest[kSlots];                // the fine table's line
  bool has_continuous[kSlots];        // a continuous cover, else none
  unsigned continuous_notes[kSlots];  // why there is none (may be 0)
  double continuous[kSlots];
};

// The text of the fine table's cover labels as sd2cover writes them
// ("0.53"), made once per line: every fine column has the labels of the
// fine grid, and each is checked by its bits.
struct LabelTexts {
  struct Label {
    bool made;
    std::uint64_t bits;  // of the label
    char text[kCoverTextSize];
    std::size_t size;
  };
  Label line[kFineRows];

  const Label& Of(const FineColumn& fine, int row) {
    Label& label = line[row];
    const std::uint64_t bits = Bits(fine.M[FineColumn::kWidth * row]);
    if (!label.made || label.bits != bits) {
      label.size = CoverText(fine, row, label.text);
      label.bits = bits, label.made = true;
    }
    return label;
  }
};

// One day of the memo: a latitude, date, beta, shape and evaluation.
struct Day {
  std::uint64_t key[8];  // latitude (3), beta, shape, evaluation, day, month: their bits
  double beta, shape;
  Evaluation evaluation;
  std::size_t slot;  // its place in the memo (RowValues::day_slot)
  RowDay row_day;    // the solar day (of the first site met) and the shape terms
  // The evaluation's own values of the day, formed on the first row that
  // needs them: the shape factor of the shape_factor column, the notes
  // every row of the day takes with them, and whether the day has model
  // values at all.  A way of evaluating the model that needs more per day
  // keeps it here.
  bool formed;
  bool has_E;  // E is given (else day_notes say why)
  double E;
  unsigned day_notes;
  bool refused;           // no sunshine and no covers on this day (day_notes say why)
  diurnal::Day* diurnal;  // kDiurnal: the day's rule (the memo's), else null
  bool has_fine;          // fine is built
  FineColumn fine;
  ForwardSlots forward;
  InverseSlots inverse;
};

// ---------------------------------------------------------------- the ways of evaluating the model
//
// What a way of evaluating the model gives a day and its observations, as
// functions of a Day; RowValuesOf reaches them through VariantOf.  A new
// way is one more entry of Evaluation, its functions (in a file of its own
// where they are long) and its line in VariantOf; the rules of presence
// (the cover's range, the polar night, a negative sunshine) are every way's.
struct Variant {
  // The day's own values (Day::has_E, E, day_notes, refused and whatever
  // the other functions read), formed once.  The functions below are
  // called only for a day that is not refused.
  void (*form)(Day& day);
  // The forward cell of a cover (fraction 0 to 1): percent of the day
  // length (NaN in a polar night) and hours.
  void (*forward)(const Day& day, double cover, double& percent, double& hours);
  // sd2cover's fine column of the day, from which the nearest cover is read.
  void (*fine)(const Day& day, FineColumn& fine);
  // The continuous inverse of a relative sunshine p (percent, at least 0):
  // true with the cover, or false with the RowNote bits that say why there
  // is none (0 where the row's notes say it already).
  bool (*continuous)(const Day& day, double p, double& cover, unsigned& notes);
};

// The daily evaluation: the shape factor at the hour angle C2, one for the
// whole day and every cover.
void DailyForm(Day& day) {
  day.E = ShapeFactor(day.row_day, day.shape, day.beta);
  day.has_E = true;
  day.day_notes = 0;
  day.refused = false;
}

void DailyForward(const Day& day, double cover, double& percent, double& hours) {
  const Cell cell = CellOf(day.row_day, day.shape, day.beta, cover);
  percent = cell.X_per, hours = cell.X2;
}

void DailyFine(const Day& day, FineColumn& fine) {
  BuildFineColumn(day.row_day, day.shape, day.beta, fine);
}

// 1 - (p / 100)^(1 / E) needs E other than 0.
bool DailyContinuous(const Day& day, double p, double& cover, unsigned& notes) {
  if (day.E == 0) {
    notes = kShapeFactorZero;
    return false;
  }
  cover = ContinuousCover(p, day.E);
  notes = 0;
  return true;
}

constexpr Variant kDaily = {DailyForm, DailyForward, DailyFine, DailyContinuous};

// The evaluation through the day (diurnal.hpp): the day's rule for its
// shape, E at every node.  Its refusals become the day's notes: a polar
// night is every way's rule (the hours 0, no percentage, no inverse), a
// factor below 0 at some hour refuses the day's model values, and a shape,
// latitude or beta it does not take refuses the shape factor too.
void DiurnalForm(Day& day) {
  diurnal::DayOf(day.row_day.solar, day.shape, *day.diurnal);
  // Cover 0 is in every day's range: the cell's refusal is the day's and
  // the beta's.
  const diurnal::Sunshine probe = diurnal::SunshineOf(*day.diurnal, day.beta, 0);
  day.E = probe.E_noon;
  day.has_E = true, day.day_notes = 0, day.refused = false;
  switch (probe.refusal) {
    case diurnal::Refusal::kNone:
    case diurnal::Refusal::kNoDay:
      break;
    case diurnal::Refusal::kFactorBelowZeroAtNoon:
    case diurnal::Refusal::kFactorBelowZeroAtLowestSun:
      day.day_notes = kFactorBelowZero, day.refused = true;
      break;
    default:  // kLatitudeOutside, kUnknownShape, kBetaNotFinite
      day.day_notes = kOutsideDiurnal, day.refused = true, day.has_E = false;
  }
}

void DiurnalForward(const Day& day, double cover, double& percent, double& hours) {
  const diurnal::Sunshine cell = diurnal::SunshineOf(*day.diurnal, day.beta, cover);
  percent = cell.X_per, hours = cell.X2;
}

void DiurnalFine(const Day& day, FineColumn& fine) {
  diurnal::FillFineColumn(*day.diurnal, day.beta, fine);
}

bool DiurnalContinuous(const Day& day, double p, double& cover, unsigned& notes) {
  const diurnal::Cover found = diurnal::CoverOf(*day.diurnal, day.beta, p);
  notes = 0;
  if (found.refusal == diurnal::Refusal::kNone) {
    cover = found.cover;
    return true;
  }
  // E is 0 at some nodes (beta at its limit) and p at or below their share;
  // otherwise p is infinite (above the day length, noted).
  if (found.refusal == diurnal::Refusal::kNoCoverGives) notes = kShapeFactorZero;
  return false;
}

constexpr Variant kDiurnal = {DiurnalForm, DiurnalForward, DiurnalFine, DiurnalContinuous};

const Variant& VariantOf(Evaluation evaluation) {
  switch (evaluation) {
    case Evaluation::kDaily:
      break;
    case Evaluation::kDiurnal:
      return kDiurnal;
  }
  return kDaily;
}

}  // namespace

// ---------------------------------------------------------------- the days kept

struct RowMemo::Days {
  struct Key {
    std::uint64_t bits[8];
    bool operator==(const Key& other) const {
      return std::memcmp(bits, other.bits, sizeof bits) == 0;
    }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      std::uint64_t h = 0x9E3779B97F4A7C15ULL;
      for (std::uint64_t b : key.bits) {
        h ^= b + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ULL;
      }
      return static_cast<std::size_t>(h ^ (h >> 31));
    }
  };
  static constexpr int kContextWords = 6;  // latitude, beta, shape, evaluation: Key's first

  // The day of the request, found or made.
  Day& Of(const RowRequest& request);

  std::unordered_map<Key, Day*, KeyHash> found;
  std::vector<std::unique_ptr<Day>> pool;  // days 0 .. used - 1 are kept
  std::size_t used = 0;
  // The rules of the kDiurnal days among them, made as such days are met.
  std::vector<std::unique_ptr<diurnal::Day>> diurnal_pool;
  std::size_t diurnal_used = 0;
  std::uint64_t generation = 1;
  // The days of the last latitude, beta, shape and evaluation by month and
  // day of the month: a station's rows follow each other, so most rows find
  // their day here without the hash.  A place holds a day while its stamp
  // is the current one; the stamp changes with the context and when the
  // days are dropped.
  std::uint64_t context[kContextWords] = {};
  std::uint64_t stamp = 0;
  Day* by_date[13][32] = {};
  std::uint64_t by_date_stamp[13][32] = {};
  Day* last = nullptr;  // the day of the last row
  LabelTexts labels{};
};

namespace {

// Whether a date has its place in by_date: a whole month 1 to 12 and day 1
// to 31.
bool DatePlace(double day, double month, int& d, int& m) {
  if (!(month >= 1 && month <= 12 && day >= 1 && day <= 31)) return false;
  m = static_cast<int>(month), d = static_cast<int>(day);
  return m == month && d == day;
}

void FormDay(Day& day) {
  if (day.formed) return;
  VariantOf(day.evaluation).form(day);
  day.formed = true;
}

}  // namespace

Day& RowMemo::Days::Of(const RowRequest& r) {
  const Site& site = r.site;
  const Key key = {{Bits(site.lat_deg), Bits(site.lat_min), Bits(site.lat_sec), Bits(r.beta),
                    Bits(r.shape), static_cast<std::uint64_t>(r.evaluation), Bits(r.day),
                    Bits(r.month)}};
  // The last row's day: elements of an array often share their site and
  // date.  The date first: a station's rows change it from one to the next.
  if (last != nullptr && key.bits[6] == last->key[6] && key.bits[7] == last->key[7]) {
    std::uint64_t differ = 0;
    for (int i = 0; i < kContextWords; ++i) differ |= key.bits[i] ^ last->key[i];
    if (differ == 0) return *last;
  }
  std::uint64_t differ = 0;
  for (int i = 0; i < kContextWords; ++i) differ |= key.bits[i] ^ context[i];
  if (differ != 0 || stamp == 0) {
    std::memcpy(context, key.bits, sizeof context);
    ++stamp;
  }
  int d = 0, m = 0;
  const bool dated = DatePlace(r.day, r.month, d, m);
  if (dated && by_date_stamp[m][d] == stamp) return *(last = by_date[m][d]);
  Day* day;
  const auto kept = found.find(key);
  if (kept != found.end()) {
    day = kept->second;
  } else {
    const bool diurnal_rule = r.evaluation == Evaluation::kDiurnal;
    if (used >= kMaxDays || (diurnal_rule && diurnal_used >= kMaxDiurnalDays)) {
      found.clear();
      used = 0, diurnal_used = 0;
      ++generation;
      ++stamp;
    }
    if (used == pool.size()) pool.push_back(std::make_unique<Day>());
    day = pool[used].get();
    std::memcpy(day->key, key.bits, sizeof key.bits);
    day->beta = r.beta, day->shape = r.shape, day->evaluation = r.evaluation;
    day->slot = used++;
    day->row_day = RowDayOf(site, r.day, r.month);
    day->formed = false, day->has_E = false, day->E = 0, day->day_notes = 0;
    day->refused = false;
    day->diurnal = nullptr;
    if (diurnal_rule) {
      if (diurnal_used == diurnal_pool.size())
        diurnal_pool.push_back(std::make_unique<diurnal::Day>());
      day->diurnal = diurnal_pool[diurnal_used++].get();
    }
    day->has_fine = false;
    std::memset(day->forward.used, 0, sizeof day->forward.used);
    std::memset(day->inverse.used, 0, sizeof day->inverse.used);
    found.emplace(key, day);
  }
  if (dated) by_date[m][d] = day, by_date_stamp[m][d] = stamp;
  last = day;
  return *day;
}

RowMemo::RowMemo() : days_(std::make_unique<Days>()) {}
RowMemo::~RowMemo() = default;
std::uint64_t RowMemo::generation() const { return days_->generation; }

// ---------------------------------------------------------------- the values of a row

namespace {

// The forward values of the observed cover.
void Forward(const RowRequest& r, Day& day, RowValues& v) {
  if (!r.has_cover) {
    v.notes |= kCloudMissing;
    return;
  }
  const double N = r.cover;
  if (!CoverInRange(N)) {
    v.notes |= kCoverOutside;
    return;
  }
  FormDay(day);
  v.notes |= day.day_notes;
  if (day.refused) return;
  ForwardSlots& memo = day.forward;
  const std::uint64_t key = Bits(N);
  const int slot = SlotOf(key);
  if (!memo.used[slot] || memo.key[slot] != key) {
    VariantOf(day.evaluation).forward(day, N, memo.percent[slot], memo.hours[slot]);
    memo.key[slot] = key, memo.used[slot] = true;
  }
  v.has |= kSunshineHours, v.sunshine_hours = memo.hours[slot];
  if (!HasDayLength(day.row_day)) {
    v.notes |= kPolarNight;  // no day to be a percentage of
    return;
  }
  v.has |= kSunshinePercent, v.sunshine_percent = memo.percent[slot];
}

// The inverse values of the observed sunshine.
void Inverse(const RowRequest& r, unsigned wanted, Day& day, LabelTexts& labels, RowValues& v) {
  if (!r.has_sunshine) {
    v.notes |= kSunshineMissing;
    return;
  }
  if (IsNegativeSunshine(r.sunshine)) {
    v.notes |= kNegativeSunshine;
    return;
  }
  if (!HasDayLength(day.row_day)) {
    v.notes |= kPolarNight;
    return;
  }
  const double p = RelativeSunshinePercent(r.sunshine, r.sunshine_unit, day.row_day.solar.DAY1);
  v.has |= kRelativeSunshine, v.relative_sunshine = p;
  if (p > 100) v.notes |= kAboveDayLength;
  const unsigned covers = wanted & (kNearestCover | kContinuousCover);
  if (covers == 0) return;
  FormDay(day);
  v.notes |= day.day_notes;
  if (day.refused) return;
  const Variant& variant = VariantOf(day.evaluation);
  InverseSlots& memo = day.inverse;
  const std::uint64_t key = Bits(p);
  const int slot = SlotOf(key);
  if (!memo.used[slot] || memo.key[slot] != key)
    memo.key[slot] = key, memo.used[slot] = true, memo.made[slot] = 0;
  const unsigned missing = covers & ~memo.made[slot];
  if ((missing & kNearestCover) != 0) {
    if (!day.has_fine) {
      variant.fine(day, day.fine);
      day.has_fine = true;
    }
    memo.nearest[slot] = NearestCover(day.fine, p);
  }
  if ((missing & kContinuousCover) != 0)
    memo.has_continuous[slot] =
        variant.continuous(day, p, memo.continuous[slot], memo.continuous_notes[slot]);
  memo.made[slot] |= missing;
  if ((covers & kNearestCover) != 0) {
    v.has |= kNearestCover;
    const int row = memo.nearest[slot];
    // The line's label is the double of its text ("0.53" read back), not
    // the accumulated cover (0.07 is written for 0.07000000000000001).
    v.nearest_cover = day.fine.M[FineColumn::kWidth * row];
    const LabelTexts::Label& label = labels.Of(day.fine, row);
    std::memcpy(v.nearest_cover_text, label.text, kCoverTextSize);
    v.nearest_cover_size = label.size;
  }
  if ((covers & kContinuousCover) != 0) {
    if (memo.has_continuous[slot]) {
      v.has |= kContinuousCover;
      v.continuous_cover = memo.continuous[slot];
    } else {
      v.notes |= memo.continuous_notes[slot];
    }
  }
}

}  // namespace

void RowValuesOf(const RowRequest& request, unsigned wanted, RowMemo& memo, RowValues& values) {
  Day& day = memo.days_->Of(request);
  RowValues& v = values;
  v.day_slot = day.slot;
  v.notes = 0;
  const SolarDay& solar = day.row_day.solar;
  v.day_of_year = solar.J, v.sunrise = solar.T_sr, v.sunset = solar.T_ss;
  v.day_length = solar.DAY1;
  v.has = wanted & (kDayOfYear | kSunrise | kSunset | kDayLength);
  if ((wanted & kShapeFactor) != 0) {
    FormDay(day);
    v.notes |= day.day_notes;
    if (day.has_E) v.has |= kShapeFactor, v.shape_factor = day.E;
  }
  if ((wanted & kForwardQuantities) != 0) Forward(request, day, v);
  if ((wanted & kInverseQuantities) != 0) Inverse(request, wanted, day, memo.days_->labels, v);
  v.has &= wanted;
  // A day without length is noted whatever else the row's observations
  // are (missing, a cover outside 0 to 1, a negative sunshine).
  if (!HasDayLength(day.row_day)) v.notes |= kPolarNight;
}

}  // namespace model
