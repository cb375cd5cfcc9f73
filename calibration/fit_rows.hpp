// A daily series read for fitting: the rows that can enter a fit, with the
// cover and the observed relative sunshine of each, grouped by station.
#pragma once

#include <string>
#include <vector>

#include "model.hpp"
#include "series_input.hpp"

namespace fit {

// Why a row is left out of every fit.  A row is counted under the first
// reason that applies, in this order.
enum LeftOut {
  kMissingObservation,  // the cover or the sunshine is missing
  kPolarNight,          // the day has no length: no relative sunshine
  kCoverOutside,        // a cover outside 0 to 1 (9 oktas: sky obscured)
  kNegativeSunshine,
  kReasons
};

// A row that can enter a fit.
struct Row {
  int station;      // index into Records::stations
  int day;          // index into Records::days
  int year, month;  // of the date as written
  double N;         // cloud cover, fraction 0 to 1
  double observed;  // sunshine, percent of the model's day length
};

struct Records {
  std::string file;                   // for messages ("standard input")
  bool has_station_column = false;    // else every row is of one station, named ""
  std::vector<std::string> stations;  // in order of first appearance, blanks trimmed
  std::vector<model::RowDay> days;  // the model's day of each site, day and month met
  std::vector<Row> rows;              // in file order
  long left_out[kReasons] = {};
};

// Reads the series at `path` ("" or "-": standard input) as quorvane-series
// reads it with the options `input` (whose need_beta and need_shape are
// false: fit searches beta and tries the shapes), requiring a cloud and a
// sunshine column.  The observed relative sunshine is quorvane-series's
// relative_sunshine_percent.  False after one line on standard error.
bool ReadRecords(const std::string& path, const series::InputOptions& input, Records& records);

}  // namespace fit
