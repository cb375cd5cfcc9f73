/*
 * Turns one series row into the model's values and keeps a DayModel per site, date, beta and
 * shape, so a day met again is not computed again. Evaluate gets the day from DayOf, then runs
 * Forward on the cloud observation and Inverse on the sunshine one. Each stores its results in a
 * 16-slot memo of the DayModel, keyed on the observed value's bits, and records the slot in
 * RowValues. DayOf looks first in a by-date table for the current site, beta and shape, then in a
 * hash map. When the map reaches kMaxDays it empties both, and every DayModel reference handed out
 * before becomes invalid.
 */
#include "series/row_model.hpp"

#include <cmath>
#include <cstring>

#include "records/row_rules.hpp"

namespace series {

using records::CloudUnit;
using records::CoverFraction;
using records::CoverInRange;
using records::HasContinuousCover;
using records::HasDayLength;
using records::IsNegativeSunshine;
using records::Presence;
using records::RelativeSunshinePercent;
using records::RowInput;
using records::ShapeFactorOf;
using records::SunshineUnit;

using model::BuildFineColumn;
using model::Cell;
using model::CellOf;
using model::ContinuousCover;
using model::NearestCover;

namespace {

// Keys use the exact bit pattern, so 0.0 and -0.0 are different keys, and NaNs compare by their
// bits rather than by ==.
std::uint64_t Bits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The memo's slot for `key`, and whether it holds that key.
int Slot(const Memo& memo, std::uint64_t key, bool& hit) {
  // The top bits of a multiplicative hash: values such as k / 8 differ in
  // their high bits only.
  const int slot = static_cast<int>((key * 0x9E3779B97F4A7C15ULL) >> 60);
  // The shift keeps the top 4 bits, giving slots 0 to 15 as in Memo::kSlots. A used slot that
  // holds another key is a miss, and the caller overwrites it.
  hit = memo.used[slot] && memo.key[slot] == key;
  return slot;
}

// The forward cell for the observed cover.
void Forward(const RowInput& row, CloudUnit unit, DayModel& d, RowValues& v) {
  if (row.cloud.presence == Presence::kMissing) {
    v.notes |= kCloudMissing;
    return;
  }
  const double N = CoverFraction(row.cloud.value, unit);
  if (!CoverInRange(N)) {
    v.notes |= kCoverOutside;
    return;
  }
  Memo& memo = d.forward;
  bool hit;
  const int slot = Slot(memo, Bits(N), hit);
  if (!hit) {
    const Cell cell = CellOf(d.day, row.shape, row.beta, N);
    // Setting text_size to 0 drops any text the caller made for the value that held this slot
    // before.
    memo.key[slot] = Bits(N), memo.used[slot] = true, memo.text_size[slot] = 0;
    memo.first[slot] = cell.X_per, memo.second[slot] = cell.X2;
  }
  v.forward_slot = slot;
  v.has_X2 = true, v.X2 = memo.second[slot];
  // X2 is given even on a day without length; only X_per is left empty there.
  if (!HasDayLength(d.day)) {
    v.notes |= kPolarNight;  // no day to be a percentage of
    return;
  }
  v.has_X_per = true, v.X_per = memo.first[slot];
}

// The cover that explains the observed sunshine.
void Inverse(const RowInput& row, SunshineUnit unit, DayModel& d, RowValues& v) {
  // Only the first of missing, negative and no day length is noted here. Evaluate notes a day
  // without length again in any case.
  if (row.sunshine.presence == Presence::kMissing) {
    v.notes |= kSunshineMissing;
    return;
  }
  if (IsNegativeSunshine(row.sunshine.value)) {
    v.notes |= kNegativeSunshine;
    return;
  }
  if (!HasDayLength(d.day)) {
    v.notes |= kPolarNight;
    return;
  }
  const double p = RelativeSunshinePercent(row.sunshine.value, unit, d.day.solar.DAY1);
  v.has_relative = true, v.relative = p;
  // A percentage above 100 still gets a cover; the note only flags it.
  if (p > 100) v.notes |= kAboveDayLength;
  // The fine column is built once per DayModel, on the day's first usable sunshine observation,
  // and every later p reuses it.
  if (!d.has_fine) {
    BuildFineColumn(d.day, row.shape, row.beta, d.fine);
    d.has_fine = true;
  }
  Memo& memo = d.inverse;
  bool hit;
  const int slot = Slot(memo, Bits(p), hit);
  if (!hit) {
    memo.key[slot] = Bits(p), memo.used[slot] = true, memo.text_size[slot] = 0;
    memo.row[slot] = NearestCover(d.fine, p);
    // Without a continuous cover the slot holds 0. RowValues never shows it, because
    // has_continuous stays false below.
    memo.first[slot] = HasContinuousCover(d.E) ? ContinuousCover(p, d.E) : 0;
  }
  v.inverse_slot = slot;
  v.has_cover = true;
  // Only the row index is memoised; the label text is made again from the fine column on every
  // row.
  v.cover_size = CoverText(d.fine, memo.row[slot], v.cover_text);
  if (!HasContinuousCover(d.E)) {
    v.notes |= kShapeFactorZero;
    return;
  }
  v.has_continuous = true, v.continuous = memo.first[slot];
}

}  // namespace

// Two keys are equal only when all ten words match bit for bit.
bool RowModel::Key::operator==(const Key& other) const {
  return std::memcmp(bits, other.bits, sizeof bits) == 0;
}

// Mixes each word into h in turn, then folds the high bits down, so the low bits the table uses
// depend on every word.
std::size_t RowModel::KeyHash::operator()(const Key& key) const {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL;
  for (std::uint64_t b : key.bits) {
    h ^= b + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ULL;
  }
  return static_cast<std::size_t>(h ^ (h >> 31));
}

DayModel& RowModel::DayOf(const Site& site, int day, int month, double beta, double shape) {
  const std::uint64_t context[8] = {Bits(site.lat_deg), Bits(site.lat_min), Bits(site.lat_sec),
                                    Bits(site.lon_deg), Bits(site.lon_min), Bits(site.lon_sec),
                                    Bits(beta),         Bits(shape)};
  // A change of site, beta or shape empties only the by-date pointers. days_ keeps the DayModels,
  // which are found again through the hash.
  if (!have_context_ || std::memcmp(context, context_, sizeof context) != 0) {
    std::memcpy(context_, context, sizeof context);
    std::memset(by_date_, 0, sizeof by_date_);
    have_context_ = true;
  }
  // Only a month of 1 to 12 and a day of 1 to 31 index by_date_ (13 by 32). Any other date skips
  // it and goes to the hash.
  const bool dated = month >= 1 && month <= 12 && day >= 1 && day <= 31;
  if (dated && by_date_[month][day] != nullptr) return *by_date_[month][day];
  // Day and month share one word: day 29 of month 2 gives 29 << 8 | 2 = 7426. The tenth word is
  // always 0.
  const Key key{{Bits(site.lat_deg), Bits(site.lat_min), Bits(site.lat_sec), Bits(site.lon_deg),
                 Bits(site.lon_min), Bits(site.lon_sec),
                 static_cast<std::uint64_t>(day) << 8 | static_cast<std::uint64_t>(month),
                 Bits(beta), Bits(shape), 0}};
  const auto found = days_.find(key);
  if (found != days_.end()) {
    if (dated) by_date_[month][day] = found->second.get();
    return *found->second;
  }
  // Clearing days_ frees every DayModel, so by_date_ must be emptied too, or it would point at
  // freed memory.
  if (days_.size() >= kMaxDays) {
    days_.clear();
    std::memset(by_date_, 0, sizeof by_date_);
  }
  auto d = std::make_unique<DayModel>();
  d->day = model::RowDayOf(site, day, month);
  d->E = ShapeFactorOf(d->day, shape, beta);
  d->has_fine = false;
  d->forward = Memo();
  d->inverse = Memo();
  DayModel& made = *d;
  days_.emplace(key, std::move(d));
  if (dated) by_date_[month][day] = &made;
  return made;
}

void RowModel::Evaluate(const RowInput& row, CloudUnit cloud_unit, SunshineUnit sunshine_unit,
                        RowValues& values) {
  DayModel& d = DayOf(row.site, row.day, row.month, row.beta, row.shape);
  values = RowValues();
  values.day = &d;
  values.forward_slot = values.inverse_slot = -1;
  // Absent means the input has no such column. A present column with a missing value still runs
  // Forward or Inverse, which note it.
  if (row.cloud.presence != Presence::kAbsent) Forward(row, cloud_unit, d, values);
  if (row.sunshine.presence != Presence::kAbsent) Inverse(row, sunshine_unit, d, values);
  // A day without length is noted whatever else the row's observations
  // are (missing, a cover outside 0 to 1, a negative sunshine).
  if (d.day.solar.DAY == 0) values.notes |= kPolarNight;
}

}  // namespace series
