// The text quorvane-series appends for the model's values of a row, kept
// per day of the model's memo: the day's columns are written once per day,
// and the forward and inverse columns once per observed value of a day
// (archives repeat a few hundred covers and sunshine durations), since the
// same values give the same text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/row_values.hpp"

namespace series {

class RowText {
 public:
  // Appends the columns of `values` (model::RowValuesOf of `request` under
  // `memo`): the day's five, then the two forward ones if `forward`, then
  // the three inverse ones if `inverse`, each as ",<shortest text>" or ","
  // where the value is absent.
  void Append(const model::RowValues& values, const model::RowRequest& request,
              const model::RowMemo& memo, bool forward, bool inverse, std::string& out);

 private:
  // The text of a few observed values of one day, direct-mapped on the
  // value's bits.
  struct Slots {
    static constexpr int kSlots = 16;     // the hash in row_text.cpp takes 4 bits
    static constexpr int kTextSize = 64;  // longer texts are not kept
    std::uint64_t key[kSlots];
    unsigned char size[kSlots];  // 0: none kept
    char text[kSlots][kTextSize];
  };
  struct DayText {
    std::uint64_t generation = 0;  // the memo's, when made; 0: nothing made
    std::string day;               // the day's columns
    Slots forward, inverse;
  };
  // Makes the text of day slot `slot` empty, for a day of `generation`.
  void Renew(std::size_t slot, std::uint64_t generation);
  template <typename Write>
  void AppendKept(Slots& slots, double value, Write write, std::string& out);

  std::vector<DayText> days_;  // by model::RowValues::day_slot
  std::string scratch_;
};

}  // namespace series
