#include "calibration/period.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "calibration/model_values.hpp"

namespace calibration {
namespace {

// The calendar years of the rows, ascending, and the index of each year
// (years are 0 to 9999, as dates give them).
void FindYears(const RowStore& rows, PeriodData& data, std::vector<int>& index_of, int& first) {
  int lo = 0, hi = -1;
  bool any = false;
  rows.ForEach([&](const KeptRow& row) {
    if (!any || row.year() < lo) lo = row.year();
    if (!any || row.year() > hi) hi = row.year();
    any = true;
  });
  first = lo;
  index_of.assign(static_cast<std::size_t>(hi - lo + 1), -1);
  rows.ForEach(
      [&](const KeptRow& row) { index_of[static_cast<std::size_t>(row.year() - lo)] = 0; });
  data.years.clear();
  for (std::size_t y = 0; y < index_of.size(); ++y)
    if (index_of[y] == 0) {
      index_of[y] = static_cast<int>(data.years.size());
      data.years.push_back(lo + static_cast<int>(y));
    }
}

// From the rows, the group of row i in `data` being row_group[i]: each
// group's rows and mean, the cells of group and year, each row's cell, the
// cells of each year, and the within-group sum of squares.  Every sum is
// formed in date order.
void SumRows(const RowStore& rows, const std::vector<std::uint32_t>& row_group, PeriodData& data) {
  data.rows = &rows;
  std::vector<int> year_index;
  int first_year = 0;
  FindYears(rows, data, year_index, first_year);
  const std::uint64_t years = data.years.size();
  std::vector<double> sum(data.groups.size(), 0);
  for (Group& g : data.groups) g.n = 0;
  // Each row's cell as a key, group by year; the cells are the keys met,
  // ascending (so ordered by group, then year).
  std::vector<std::uint64_t> keys;
  keys.reserve(rows.size());
  rows.ForEach([&](const KeptRow& row) {
    const std::uint64_t g = row_group[keys.size()];
    keys.push_back(g * years + static_cast<std::uint64_t>(
                                   year_index[static_cast<std::size_t>(row.year() - first_year)]));
  });
  std::vector<std::uint64_t> cell_keys(keys);
  std::sort(cell_keys.begin(), cell_keys.end());
  cell_keys.erase(std::unique(cell_keys.begin(), cell_keys.end()), cell_keys.end());
  data.cells.assign(cell_keys.size(), YearCell{0, 0, 0, 0, 0, 0});
  for (std::size_t c = 0; c < cell_keys.size(); ++c) {
    data.cells[c].group = static_cast<int>(cell_keys[c] / years);
    data.cells[c].year = static_cast<int>(cell_keys[c] % years);
  }
  data.row_cell.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    data.row_cell[i] = static_cast<std::uint32_t>(
        std::lower_bound(cell_keys.begin(), cell_keys.end(), keys[i]) - cell_keys.begin());
  std::vector<std::uint64_t>().swap(keys);
  std::vector<std::uint64_t>().swap(cell_keys);
  // Sums per group and per cell, in date order.
  data.ForEachRow([&](double observed, std::uint32_t c) {
    YearCell& cell = data.cells[c];
    data.groups[static_cast<std::size_t>(cell.group)].n += 1;
    sum[static_cast<std::size_t>(cell.group)] += observed;
    cell.n += 1;
    cell.sum += observed;
  });
  for (std::size_t g = 0; g < data.groups.size(); ++g)
    data.groups[g].mean = sum[g] / data.groups[g].n;
  for (YearCell& cell : data.cells) {
    cell.n_rest = data.groups[static_cast<std::size_t>(cell.group)].n - cell.n;
    cell.mean_rest =
        cell.n_rest > 0 ? (sum[static_cast<std::size_t>(cell.group)] - cell.sum) / cell.n_rest : 0;
  }
  // The cells of each year.
  data.year_begin.assign(years + 1, 0);
  for (const YearCell& cell : data.cells)
    ++data.year_begin[static_cast<std::size_t>(cell.year) + 1];
  for (std::size_t y = 0; y < years; ++y) data.year_begin[y + 1] += data.year_begin[y];
  data.year_cells.assign(data.cells.size(), 0);
  std::vector<int> next(data.year_begin.begin(), data.year_begin.end() - 1);
  for (std::size_t c = 0; c < data.cells.size(); ++c)
    data.year_cells[static_cast<std::size_t>(
        next[static_cast<std::size_t>(data.cells[c].year)]++)] = static_cast<int>(c);
  data.within = 0;
  data.ForEachRow([&](double observed, std::uint32_t cell) {
    const double t = observed - data.groups[static_cast<std::size_t>(data.cells[cell].group)].mean;
    data.within += t * t;
  });
}

}  // namespace

void BuildPeriod(const Records& records, const PeriodRows& rows, PeriodData& data) {
  data = PeriodData();
  data.rows = &rows.rows;
  if (rows.rows.empty()) return;
  // Groups of day and cover, and their days, in order of first appearance.
  std::unordered_map<std::uint64_t, std::uint32_t> group_index;
  std::unordered_map<std::uint32_t, int> day_index;
  std::vector<std::uint32_t> row_group;
  row_group.reserve(rows.rows.size());
  rows.rows.ForEach([&](const KeptRow& row) {
    const std::uint64_t key = std::uint64_t{row.day} << 32 | row.cover;
    const auto g = group_index.emplace(key, static_cast<std::uint32_t>(data.groups.size()));
    if (g.second) {
      const auto d = day_index.emplace(row.day, static_cast<int>(data.days.size()));
      if (d.second) data.days.push_back(records.days[row.day]);
      const double N = records.covers[row.cover];
      data.groups.push_back({d.first->second, N, LogClear(N), 0, 0});
    }
    row_group.push_back(g.first->second);
  });
  SumRows(rows.rows, row_group, data);
}

void BuildCoverPeriod(const PeriodData& by_day, PeriodData& data) {
  data = PeriodData();
  data.days.resize(1);
  data.rows = by_day.rows;
  if (by_day.size() == 0) return;
  std::unordered_map<std::uint64_t, std::uint32_t> cover_index;
  std::vector<std::uint32_t> cover_of(by_day.groups.size());
  for (std::size_t g = 0; g < by_day.groups.size(); ++g) {
    const double N = by_day.groups[g].N;
    std::uint64_t bits;
    std::memcpy(&bits, &N, sizeof bits);
    const auto c = cover_index.emplace(bits, static_cast<std::uint32_t>(data.groups.size()));
    if (c.second) data.groups.push_back({0, N, LogClear(N), 0, 0});
    cover_of[g] = c.first->second;
  }
  std::vector<std::uint32_t> row_group(by_day.size());
  for (std::size_t i = 0; i < row_group.size(); ++i)
    row_group[i] = cover_of[static_cast<std::size_t>(by_day.cells[by_day.row_cell[i]].group)];
  SumRows(*by_day.rows, row_group, data);
}

namespace {

// The groups of year index `year` at its rest (`left_out`) or their own.
void SetYear(const PeriodData& data, int year, bool left_out, std::vector<double>& n,
             std::vector<double>& mean) {
  const std::size_t y = static_cast<std::size_t>(year);
  for (int i = data.year_begin[y]; i < data.year_begin[y + 1]; ++i) {
    const YearCell& cell =
        data.cells[static_cast<std::size_t>(data.year_cells[static_cast<std::size_t>(i)])];
    const std::size_t g = static_cast<std::size_t>(cell.group);
    n[g] = left_out ? cell.n_rest : data.groups[g].n;
    mean[g] = left_out ? cell.mean_rest : data.groups[g].mean;
  }
}

}  // namespace

void UseYearVariant(const PeriodData& data, int variant, int& current, std::vector<double>& n,
                    std::vector<double>& mean) {
  if (variant == current) return;
  // Back to all years from the year before, then to the year's rest: only
  // the cells of those two years change.
  if (current != -1) SetYear(data, current, false, n, mean);
  current = variant;
  if (variant != -1) SetYear(data, variant, true, n, mean);
}

}  // namespace calibration
