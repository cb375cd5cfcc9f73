// The fits of a daily series as one table: every station, period and shape
// fitted, one CSV line each.  quorvane-fit writes it; the language packages
// return it as a data frame.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "fit_rows.hpp"
#include "fitting.hpp"
#include "period.hpp"
#include "series_input.hpp"

namespace fit {

// What to fit: how the series is read, which shapes (0: all three), the
// betas searched (lo < hi), the periods, and whether each fit keeps its
// RMSE curve and model values (for pictures).
struct FitRequest {
  series::InputOptions input;
  int shape = 0;
  double lo = -2, hi = 10;
  By by = By::kNone;
  bool keep_curves = false;
};

// The fits of one period of a station.
struct PeriodFits {
  std::string name;            // "all", "1" .. "12", "DJF" ..
  const PeriodData* data;      // its rows
  std::vector<ShapeFit> fits;  // one per shape tried
  int best;                    // index into fits, or -1 without rows
};

// The table's header line, with its line end.
extern const char* const kFitTableHeader;

// Called after each station with its fits (their rows live until the call
// returns); false ends the run (after a message of its own).
using StationFitsDone = std::function<bool(const Records& records, std::size_t station,
                                           const std::vector<PeriodFits>& periods)>;

// FitTable: reads the series at `path` (empty: standard input) and fits
// every station, period and shape of `request`.
//   Given:    path     the series, CSV
//             request  FitRequest
//             done     called after each station (may be empty)
//   Returned: table    the header and one line per station, period and
//                      shape, in the stations' order of first appearance
//             true on success
//   Prints: the rows left out (missing observation, polar night, cover
//   outside 0 to 1, negative sunshine), each beta at an end of the range
//   and each fit with no finite RMSE, one line each; on failure, one line
//   naming the file, line and field, and false.
bool FitTable(const std::string& path, const FitRequest& request, std::string& table,
              const StationFitsDone& done);

}  // namespace fit
