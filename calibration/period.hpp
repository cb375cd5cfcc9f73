// The rows of one station and period as the searches and the figures read
// them: grouped (rows that share a group share every model value), with the
// sums each group needs for leaving one year out.  The cloud shapes group
// by day and cover (the model's value depends on both); the baselines,
// whose value depends on the cover alone, by cover.
#pragma once

#include <cstdint>
#include <vector>

#include "calibration/fit_rows.hpp"
#include "model/model.hpp"

namespace calibration {

// Rows of one group.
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
  double n, sum;     // rows of the group in this year, and their observations' sum
  double n_rest;     // rows of the group in the other years (0: none)
  double mean_rest;  // their mean observation
};

struct PeriodData {
  std::vector<model::RowDay> days;
  std::vector<Group> groups;
  std::vector<YearCell> cells;  // ordered by group, then year
  std::vector<int> years;       // calendar years of the rows, ascending
  // The cells of year index y: year_cells[year_begin[y]] to
  // year_cells[year_begin[y + 1]], ascending.
  std::vector<int> year_begin, year_cells;
  // The rows, in date order (OrderRecords): their observations in `rows`, and the cell
  // (so the group and the year) of each.
  const RowStore* rows = nullptr;
  std::vector<std::uint32_t> row_cell;
  // Sum over the rows of (observation - its group's mean)^2: what the
  // groups' sums of squares leave out of the rows' (for the RMSE curves).
  double within = 0;

  std::size_t size() const { return row_cell.size(); }
  // Calls f(observed, cell) for every row, in date order.
  template <typename F>
  void ForEachRow(F&& f) const {
    std::size_t i = 0;
    rows->ForEach([&](const KeptRow& row) { f(row.observed, row_cell[i++]); });
  }
};

// BuildPeriod: the rows of one station and period grouped by day and cover.
//   Given:    records  the days and covers of the rows (Records::days, covers)
//             rows     PeriodRows of ReadRecords; referred to by `data`,
//                      which must not outlive them
//   Returned: data     groups, cells and years; days copied from records
//   Prints nothing.
void BuildPeriod(const Records& records, const PeriodRows& rows, PeriodData& data);

// BuildCoverPeriod: the same rows grouped by cover alone, for models of the
// cover only: `data` has one day (unused) and a group per cover, in order
// of first appearance.
//   Given:    by_day  BuildPeriod's data of the rows
//   Returned: data
//   Prints nothing.
void BuildCoverPeriod(const PeriodData& by_day, PeriodData& data);

// UseYearVariant: the count and mean observation of each group of `data`
// for a variant of the leave-one-year-out fit: every year (variant -1) or
// every year but year index `variant`.  Only the groups of the years that
// change from `current` are touched.
//   Given:    data      PeriodData
//             variant   -1 or a year index (into data.years)
//   Given and returned:
//             current   the variant `n` and `mean` hold (-1 for groups'
//                       own), set to `variant`
//             n, mean   per group: rows and their mean observation
//                       (percent of the day length)
void UseYearVariant(const PeriodData& data, int variant, int& current, std::vector<double>& n,
                    std::vector<double>& mean);

}  // namespace calibration
