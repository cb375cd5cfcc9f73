#include "calibration/row_order.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "records/importer.hpp"
#include "support/files.hpp"
#include "support/refusal.hpp"
#include "support/station_list.hpp"

namespace calibration {
namespace {

// Site a before site b: by the six numbers in turn, then (0 and -0, which
// are two sites to the reader) by their bytes.
bool SiteBefore(const model::Site& a, const model::Site& b) {
  const double x[6] = {a.lat_deg, a.lat_min, a.lat_sec, a.lon_deg, a.lon_min, a.lon_sec};
  const double y[6] = {b.lat_deg, b.lat_min, b.lat_sec, b.lon_deg, b.lon_min, b.lon_sec};
  for (int i = 0; i < 6; ++i)
    if (x[i] != y[i]) return x[i] < y[i];
  return std::memcmp(&a, &b, sizeof a) < 0;
}

// Each site's place in SiteBefore's order.
std::vector<std::uint32_t> SiteRanks(const std::vector<model::Site>& sites) {
  std::vector<std::uint32_t> order(sites.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return SiteBefore(sites[a], sites[b]); });
  std::vector<std::uint32_t> rank(sites.size());
  for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = static_cast<std::uint32_t>(i);
  return rank;
}

// A row as the check of dates reads it: its date, the rank of its site
// (0 for every row where the series has a station column: a station has
// one row a day wherever it stands) and its line.
struct DatedRow {
  std::uint32_t date, site, line;
};

// The first date given twice in the file: the earlier and the later line.
struct Twice {
  bool found = false;
  std::size_t station = 0;
  std::uint32_t date = 0, earlier = 0, later = 0;
};

// Keeps in `twice` the date given twice of `rows` (one station's period)
// whose later line is the smallest, where it comes before the one kept.
void FindTwice(std::vector<DatedRow>& rows, std::size_t station, Twice& twice) {
  std::sort(rows.begin(), rows.end(), [](const DatedRow& a, const DatedRow& b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.site != b.site) return a.site < b.site;
    return a.line < b.line;
  });
  for (std::size_t start = 0, i = 1; i < rows.size(); ++i) {
    if (rows[i].date != rows[start].date || rows[i].site != rows[start].site) {
      start = i;
      continue;
    }
    // The second row of a run of one date: the run's two earliest lines.
    if (i == start + 1 && (!twice.found || rows[i].line < twice.later))
      twice = {true, station, rows[i].date, rows[start].line, rows[i].line};
  }
}

bool RefuseTwice(const Records& records, const Twice& twice) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", YearOfDate(twice.date),
                MonthOfDate(twice.date), DayOfDate(twice.date));
  // A series' rows follow its header line, one line each.
  support::Refusal r;
  r.rule = support::Rule::kDateTwice;
  r.file = records.file;
  r.line = twice.later, r.row = static_cast<long>(twice.later) - 1;
  r.other_line = twice.earlier, r.other_row = static_cast<long>(twice.earlier) - 1;
  r.value = date;
  r.reason = records.has_station_column
                 ? "station \"" + support::stations::Visible(records.stations[twice.station]) +
                       "\" on " + date + " is given already in"
                 : std::string(date) + " is given already in";
  return support::Refuse(r);
}

// The stations and their periods in StationBefore's order.
void OrderStations(Records& records) {
  const std::size_t count = records.stations.size(),
                    periods = static_cast<std::size_t>(PeriodCount(records.by));
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return records::importer::StationBefore(records.stations[a], records.stations[b]);
  });
  if (std::is_sorted(order.begin(), order.end())) return;  // in that order already
  std::vector<std::string> stations(count);
  std::deque<PeriodRows> rows(count * periods);
  for (std::size_t i = 0; i < count; ++i) {
    stations[i] = std::move(records.stations[order[i]]);
    for (std::size_t p = 0; p < periods; ++p)
      rows[i * periods + p] = std::move(records.periods[order[i] * periods + p]);
  }
  records.stations = std::move(stations);
  records.periods = std::move(rows);
}

}  // namespace

bool OrderRecords(Records& records) {
  const std::vector<std::uint32_t> site_rank = SiteRanks(records.sites);
  const bool by_site = !records.has_station_column;
  // The rank of the site of a kept row (its day's) and of a row left out.
  const auto kept_site = [&](const KeptRow& row) {
    return by_site ? site_rank[records.day_site[row.day]] : 0u;
  };
  const std::size_t periods = static_cast<std::size_t>(PeriodCount(records.by));
  Twice twice;
  std::vector<DatedRow> dated;
  for (std::size_t i = 0; i < records.periods.size(); ++i) {
    PeriodRows& period = records.periods[i];
    dated.clear();
    period.rows.ForEach([&](const KeptRow& row) {
      dated.push_back({row.date, kept_site(row), 0});
    });
    std::size_t at = 0;
    period.lines.ForEach([&](std::uint32_t line) { dated[at++].line = line; });
    period.lines.clear();
    for (const LeftOutRow& row : period.left_out)
      dated.push_back({row.date, by_site ? site_rank[row.site] : 0u, row.line});
    FindTwice(dated, i / periods, twice);
    period.left_out.clear();
    period.left_out.shrink_to_fit();
    period.rows.Sort([&](const KeptRow& a, const KeptRow& b) {
      if (a.date != b.date) return a.date < b.date;
      return kept_site(a) < kept_site(b);
    });
  }
  std::vector<DatedRow>().swap(dated);
  if (twice.found) return RefuseTwice(records, twice);
  OrderStations(records);
  return true;
}

}  // namespace calibration
