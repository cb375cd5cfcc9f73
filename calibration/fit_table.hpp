// The fits of a daily series as one table: every station, period and model
// fitted, one CSV line each: the cloud shapes of the model of the two
// programs (cloud_shape) and of the model through the day (diurnal_shape),
// and beside them the baselines one_minus_n, power and linear, with a skill
// score against one_minus_n and flags for fits that say little.
// quorvane-fit writes it; the language packages return it as a data frame.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "calibration/fit_rows.hpp"
#include "calibration/fitting.hpp"
#include "calibration/period.hpp"
#include "records/series_input.hpp"
#include "support/cancel.hpp"

namespace calibration {

// What to fit: how the series is read, which models (at least one of the
// two) and shapes (0: all three), the betas searched (lo < hi), the
// periods, whether each fit keeps its RMSE curve (for pictures), and the
// caller's way to stop the run (none: it runs to its end).  The baselines
// are fitted always: the skill and the verdict measure against them.
struct FitRequest {
  records::InputOptions input;
  bool cloud_shape = true;    // the model of the two programs
  bool diurnal_shape = true;  // the model through the day
  int shape = 0;
  double lo = -2, hi = 10;
  By by = By::kNone;
  bool keep_curves = false;
  support::Cancel* cancel = nullptr;
};

// The flags of a line, in the order the table joins them.
enum Flag : unsigned {
  kTwin12 = 1u << 0,          // shapes 1 and 2 with RMSEs within a relative 1e-9 (or 1e-12 %)
  kBetaAtEdge = 1u << 1,      // beta is an end of the range (or of the admissible betas)
  kFlat = 1u << 2,            // a tenth of the grid's betas within 1e-9 of the RMSE
  kExponentFloor = 1u << 3,   // shape 3 at beta 0 (exponent 1, its least), not flat
  kFewRows = 1u << 4,         // n < 30
  kOneYear = 1u << 5,         // the rows lie in one calendar year
  kCover24h = 1u << 6,        // the cover is a 24-hour mean
  kAboveDayLength = 1u << 7,  // rows with more sunshine than the day length
};
constexpr int kFlagCount = 8;
const char* FlagName(int index);  // of flag 1u << index: "twin_1_2" ... "above_day_length"
// The flags' text: their names joined by ';' ("above_day_length:K" with K
// the rows; "beta_at_edge:noon" or "beta_at_edge:lowest_sun" where `edge`
// is an end of the admissible betas of diurnal_shape), empty for none.
std::string FlagsText(unsigned flags, long above_day_length, Edge edge = Edge::kRange);

// The fewest rows a period has without the flag few_rows.
constexpr std::size_t kEnoughRows = 30;

// One line of the table.
struct FitLine {
  ModelFit fit;
  bool has_skill = false;
  double skill = 0;  // 100 (1 - mse / mse of one_minus_n), percent
  unsigned flags = 0;
};

// The fits of one period of a station.
struct PeriodFits {
  std::string name;              // "all", "1" .. "12", "DJF" ..
  std::string label;             // "whole record", "January" .. "December", "DJF" ..
  const PeriodData* data = nullptr;        // its rows by day and cover
  const PeriodData* cover_data = nullptr;  // and by cover
  // The cloud_shape lines of the shapes tried, the diurnal_shape lines of
  // the shapes tried, then one_minus_n, power, linear.
  std::vector<FitLine> lines;
  int shapes = 0;          // lines[0] to lines[shapes - 1]: cloud_shape
  int diurnal_shapes = 0;  // the next diurnal_shapes lines: diurnal_shape
  // The best line of each model (of twins shape 1), or -1 without rows or
  // without the model.
  int best = -1;          // of the cloud_shape lines
  int diurnal_best = -1;  // of the diurnal_shape lines
  unsigned period_flags = 0;  // few_rows, one_year, cover_24h, above_day_length
  long above_day_length = 0;

  // The line of the first baseline (one_minus_n).
  int baselines() const { return shapes + diurnal_shapes; }
  bool has_rows() const { return data->size() > 0; }
  // The best line of the kind of model of line i (cloud_shape or
  // diurnal_shape), -1 for a baseline.
  int BestOfKind(int i) const {
    return i < shapes ? best : i < baselines() ? diurnal_best : -1;
  }
};

// LeftOutText: "4 of 8 rows left out: 1 with a missing observation, 1 in
// polar night, ...", each reason with rows, or "" when none is left out.
std::string LeftOutText(const Records& records);

// The table's header line, with its line end.
extern const char* const kFitTableHeader;

// Called after each station with its fits (their rows live until the call
// returns); false ends the run (after a message of its own).
using StationFitsDone = std::function<bool(const Records& records, std::size_t station,
                                           const std::vector<PeriodFits>& periods)>;

// FitTable: reads the series at `path` (empty: standard input) and fits
// every station, period and model of `request`.
//   Given:    path     the series, CSV
//             request  FitRequest
//             done     called after each station (may be empty)
//   Returned: table    the header and one line per station, period and
//                      model, in the stations' order of first appearance
//             true on success
//   Notes (support::Note, rules kRowsLeftOut, kBetaAtEdge, kNoFiniteRmse):
//   the rows left out (missing observation, polar night, cover outside 0 to
//   1, negative sunshine), each beta at an end of the range and each fit
//   with no finite RMSE, one each; on failure a refusal (support::Refuse)
//   naming the file, line and field, and false.  Stopped by request.cancel
//   (asked every few thousand rows read, and before each year a fit leaves
//   out), false with no refusal, `table` incomplete.
bool FitTable(const std::string& path, const FitRequest& request, std::string& table,
              const StationFitsDone& done);

}  // namespace calibration
