// The rows of one station and period, as the search and the figures read
// them: grouped by day and cover (rows that share both share every model
// value), with the sums each group needs for leaving one year out.
#pragma once

#include <string>
#include <vector>

#include "model.hpp"
#include "fit_rows.hpp"

namespace fit {

// The periods a station's record is fitted over.
enum class By { kNone, kMonth, kSeason };
int PeriodCount(By by);                     // 1, 12 or 4
int PeriodOf(By by, int month);             // 0 to PeriodCount(by) - 1
std::string PeriodName(By by, int period);  // "all", "1" to "12", "DJF" to "SON"

// Rows of one day and one cover.
struct Group {
  int day;           // index into PeriodData::days
  double N;          // the cover, fraction
  double log_clear;  // LogClear(N)
  double n;          // rows
  double mean;       // their mean observation, percent of the day length
};

// The rows of one group in one year, seen from the fit that leaves that
// year out: the group keeps its rows of the other years.
struct YearCell {
  int group, year;   // year: index into PeriodData::years
  double n_rest;     // rows of the group in the other years (0: none)
  double mean_rest;  // their mean observation
};

struct PeriodData {
  std::vector<model::RowDay> days;
  std::vector<Group> groups;
  std::vector<YearCell> cells;  // ordered by group, then year
  std::vector<int> years;       // calendar years of the rows, ascending
  // The rows, in file order.
  std::vector<int> row_group, row_cell;
  std::vector<double> observed;
  // Sum over the rows of (observation - its group's mean)^2: what the
  // groups' sums of squares leave out of the rows' (for the RMSE curves).
  double within = 0;
};

// Reads the rows `rows` (indices into records.rows, in file order) and
// fills `data`.  Prints nothing.
void BuildPeriod(const Records& records, const std::vector<int>& rows, PeriodData& data);

}  // namespace fit
