/*
 * Builds the CSV columns appended to a row and keeps their text per day slot of the model's memo,
 * so repeated days and observed values reuse text already made. Append renews a day slot's text
 * when the memo's generation has changed and writes the day's columns only once. The forward and
 * inverse columns go through AppendKept, a 16-slot direct-mapped cache keyed on the bits of the
 * cover or of the relative sunshine.
 */
#include "series/row_text.hpp"

#include <cstring>

#include "support/bits.hpp"
#include "support/csv_reader.hpp"

namespace series {

using support::AppendCsvNumber;

namespace {

// ",<value>", or "," where the value is absent.
void AppendValue(bool has, double value, std::string& out) {
  if (has)
    AppendCsvNumber(out, value);
  else
    out += ',';
}

void AppendDay(const model::RowValues& v, std::string& out) {
  AppendValue((v.has & model::kDayOfYear) != 0, v.day_of_year, out);
  AppendValue((v.has & model::kSunrise) != 0, v.sunrise, out);
  AppendValue((v.has & model::kSunset) != 0, v.sunset, out);
  AppendValue((v.has & model::kDayLength) != 0, v.day_length, out);
  AppendValue((v.has & model::kShapeFactor) != 0, v.shape_factor, out);
}

void AppendForward(const model::RowValues& v, std::string& out) {
  AppendValue((v.has & model::kSunshinePercent) != 0, v.sunshine_percent, out);
  AppendValue((v.has & model::kSunshineHours) != 0, v.sunshine_hours, out);
}

void AppendInverse(const model::RowValues& v, std::string& out) {
  AppendValue((v.has & model::kRelativeSunshine) != 0, v.relative_sunshine, out);
  out += ',';
  // The nearest cover is already text, so its comma is written first and the label is copied as it
  // stands. When it is absent, the field stays empty.
  if ((v.has & model::kNearestCover) != 0) out.append(v.nearest_cover_text, v.nearest_cover_size);
  AppendValue((v.has & model::kContinuousCover) != 0, v.continuous_cover, out);
}

}  // namespace

void RowText::Renew(std::size_t slot, std::uint64_t generation) {
  if (slot >= days_.size()) days_.resize(slot + 1);
  DayText& d = days_[slot];
  d.generation = generation;
  d.day.clear();
  // Size 0 marks a slot empty, so no key or text needs clearing.
  std::memset(d.forward.size, 0, sizeof d.forward.size);
  std::memset(d.inverse.size, 0, sizeof d.inverse.size);
}

template <typename Write>
void RowText::AppendKept(Slots& slots, double value, Write write, std::string& out) {
  const std::uint64_t key = support::Bits(value);
  // The top bits of a multiplicative hash: values such as k / 8 differ in
  // their high bits only.
  const int slot = static_cast<int>((key * 0x9E3779B97F4A7C15ULL) >> 60);
  // A miss is an empty slot or a slot holding another value; the new text replaces it.
  if (slots.size[slot] == 0 || slots.key[slot] != key) {
    scratch_.clear();
    write(scratch_);
    // A text of 64 characters or more is not kept: the slot is emptied and the text goes straight
    // out.
    if (scratch_.size() >= Slots::kTextSize) {
      slots.size[slot] = 0;
      out += scratch_;
      return;
    }
    slots.key[slot] = key;
    std::memcpy(slots.text[slot], scratch_.data(), scratch_.size());
    slots.size[slot] = static_cast<unsigned char>(scratch_.size());
  }
  out.append(slots.text[slot], slots.size[slot]);
}

void RowText::Append(const model::RowValues& v, const model::RowRequest& request,
                     const model::RowMemo& memo, bool forward, bool inverse, std::string& out) {
  const std::uint64_t generation = memo.generation();
  // A generation other than the slot's means the memo has renewed its days since. The old text
  // could then belong to another day.
  if (v.day_slot >= days_.size() || days_[v.day_slot].generation != generation)
    Renew(v.day_slot, generation);
  DayText& d = days_[v.day_slot];
  if (d.day.empty()) AppendDay(v, d.day);
  out += d.day;
  // The forward columns are those of the day and the cover, the inverse
  // ones those of the day and the relative sunshine; a row without them
  // (a missing or refused observation) is written as it stands.
  const auto write_forward = [&](std::string& text) { AppendForward(v, text); };
  const auto write_inverse = [&](std::string& text) { AppendInverse(v, text); };
  // The kept text is keyed on the cover, which decides the forward columns only together with the
  // day slot. Without sunshine hours the row's text is written directly.
  if (forward) {
    if ((v.has & model::kSunshineHours) != 0)
      AppendKept(d.forward, request.cover, write_forward, out);
    else
      write_forward(out);
  }
  if (inverse) {
    if ((v.has & model::kRelativeSunshine) != 0)
      AppendKept(d.inverse, v.relative_sunshine, write_inverse, out);
    else
      write_inverse(out);
  }
}

}  // namespace series
