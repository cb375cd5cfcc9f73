#include "period.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "model_values.hpp"

namespace fit {

int PeriodCount(By by) { return by == By::kMonth ? 12 : by == By::kSeason ? 4 : 1; }

int PeriodOf(By by, int month) {
  switch (by) {
    case By::kMonth:
      return month - 1;
    case By::kSeason:
      return month % 12 / 3;  // December, January, February: 0
    case By::kNone:
      break;
  }
  return 0;
}

std::string PeriodName(By by, int period) {
  static const char* const kSeasons[] = {"DJF", "MAM", "JJA", "SON"};
  switch (by) {
    case By::kMonth:
      return std::to_string(period + 1);
    case By::kSeason:
      return kSeasons[period];
    case By::kNone:
      break;
  }
  return "all";
}

void BuildPeriod(const Records& records, const std::vector<int>& rows, PeriodData& data) {
  data = PeriodData();
  // Days and groups in order of first appearance.
  std::map<int, int> day_index;
  std::map<std::pair<int, std::uint64_t>, int> group_index;
  std::vector<int> row_year(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = records.rows[static_cast<std::size_t>(rows[i])];
    const auto d = day_index.emplace(r.day, static_cast<int>(data.days.size()));
    if (d.second) data.days.push_back(records.days[static_cast<std::size_t>(r.day)]);
    std::uint64_t bits;
    std::memcpy(&bits, &r.N, sizeof bits);
    const auto g = group_index.emplace(std::make_pair(d.first->second, bits),
                                       static_cast<int>(data.groups.size()));
    if (g.second) data.groups.push_back({d.first->second, r.N, LogClear(r.N), 0, 0});
    data.row_group.push_back(g.first->second);
    data.observed.push_back(r.observed);
    data.years.push_back(r.year);
    row_year[i] = r.year;
  }
  std::sort(data.years.begin(), data.years.end());
  data.years.erase(std::unique(data.years.begin(), data.years.end()), data.years.end());
  // Sums per group and per group and year, in file order.
  std::vector<double> sum(data.groups.size(), 0);
  std::map<std::pair<int, int>, std::pair<double, double>> year_sums;  // n, sum
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int g = data.row_group[i];
    const int y = static_cast<int>(
        std::lower_bound(data.years.begin(), data.years.end(), row_year[i]) - data.years.begin());
    data.groups[static_cast<std::size_t>(g)].n += 1;
    sum[static_cast<std::size_t>(g)] += data.observed[i];
    auto& s = year_sums[{g, y}];
    s.first += 1;
    s.second += data.observed[i];
  }
  for (std::size_t g = 0; g < data.groups.size(); ++g)
    data.groups[g].mean = sum[g] / data.groups[g].n;
  std::map<std::pair<int, int>, int> cell_index;
  for (const auto& entry : year_sums) {
    const Group& group = data.groups[static_cast<std::size_t>(entry.first.first)];
    const double n_rest = group.n - entry.second.first;
    const double mean_rest =
        n_rest > 0
            ? (sum[static_cast<std::size_t>(entry.first.first)] - entry.second.second) / n_rest
            : 0;
    cell_index[entry.first] = static_cast<int>(data.cells.size());
    data.cells.push_back({entry.first.first, entry.first.second, n_rest, mean_rest});
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int y = static_cast<int>(
        std::lower_bound(data.years.begin(), data.years.end(), row_year[i]) - data.years.begin());
    data.row_cell.push_back(cell_index[{data.row_group[i], y}]);
    const double t =
        data.observed[i] - data.groups[static_cast<std::size_t>(data.row_group[i])].mean;
    data.within += t * t;
  }
}

}  // namespace fit
