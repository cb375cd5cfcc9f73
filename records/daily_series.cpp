// The values of all files as one daily series: sorted, joined per station
// and day, tallied, and written as CSV.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "records/importer.hpp"
#include "records/provider_text.hpp"
#include "support/number_text.hpp"
#include "support/refusal.hpp"

namespace records::importer {
namespace {

// The position of each name is its Format value: ParseFormat casts the index to Format and
// FormatName casts the Format back to an index, so this order must match the enum.
const char* const kFormatNames[] = {"ecad", "ghcn", "dwd", "knmi"};
const char* const kQuantityNames[kQuantities] = {"sunshine", "cloud"};
// Indexed by reason code; Summary treats every entry after kKept as a cause for a value not being
// kept.
const char* const kReasonNames[kReasons] = {"kept",
                                            "missing",
                                            "suspect",
                                            "flagged",
                                            "sky invisible",
                                            "cover outside 0 to 1",
                                            "negative sunshine"};

// Empty text is not counted as digits, so an empty station id sorts among the non-numeric ones.
bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "YYYY-MM-DD" of a date YYYYMMDD.
void PutDate(std::int32_t date, std::string& out) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
  out += text;
}

}  // namespace

// Numeric ids come before all other ids. Numeric ids are compared by length first, so "9" comes
// before "10" although "10" < "9" as strings; with leading zeros, "10" comes before "007". Other
// ids use plain string order.
bool StationBefore(const std::string& a, const std::string& b) {
  const bool a_number = AllDigits(a), b_number = AllDigits(b);
  if (a_number != b_number) return a_number;
  if (a_number && a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Exact, case-sensitive match; `format` is left untouched when nothing matches.
bool ParseFormat(const std::string& text, Format& format) {
  for (int i = 0; i < 4; ++i)
    if (text == kFormatNames[i]) {
      format = static_cast<Format>(i);
      return true;
    }
  return false;
}

const char* FormatName(Format format) { return kFormatNames[static_cast<int>(format)]; }

const char* WindowName(Window window) { return window == Window::kDaytime ? "daytime" : "24h"; }

Window CloudWindow(Format format, const Options& options) {
  // GHCN-Daily's ACSH and ACSC average from sunrise to sunset, ACMH and
  // ACMC from midnight to midnight; the other archives' daily means span
  // the whole day.
  if (format == Format::kGhcn && (options.cloud == "ACSH" || options.cloud == "ACSC"))
    return Window::kDaytime;
  return Window::k24h;
}

std::unique_ptr<RecordReader> MakeRecordReader(Format format, const std::string& path,
                                               const Options& options, Records& records) {
  // The file index is the path's position in records.files. It is reserved before the reader is
  // built, so a path given twice gets two indices, and the entry stays even if reading later
  // fails.
  const auto file = static_cast<std::uint32_t>(records.files.size());
  records.files.push_back(path);
  switch (format) {
    case Format::kEcad:
      return MakeEcadReader(path, options, file);
    case Format::kGhcn:
      return MakeGhcnReader(path, options, file);
    case Format::kDwd:
      return MakeDwdReader(path, file);
    case Format::kKnmi:
      // Any value that falls out of the switch, kKnmi included, reaches the KNMI reader below.
      break;
  }
  return MakeKnmiReader(path, file);
}

bool ReadRecords(Format format, const std::string& path, std::string_view text,
                 const Options& options, Records& records) {
  const std::unique_ptr<RecordReader> reader = MakeRecordReader(format, path, options, records);
  Lines lines(path, text);
  std::string_view line;
  // The step counter only feeds the cancel check. The first cancelled step or rejected line ends
  // the read at once, before End.
  for (std::uint64_t step = 0; lines.Next(line); ++step)
    if (support::StoppedAt(options.cancel, step) || !reader->Line(line, lines.number(), records))
      return false;
  // The && operator skips End when the line reader failed, so End only sees a complete file.
  return !lines.failed() && reader->End(lines.number(), records);
}

bool ReadEcad(const std::string& path, std::string_view text, const Options& options,
              Records& records) {
  return ReadRecords(Format::kEcad, path, text, options, records);
}

bool ReadGhcn(const std::string& path, std::string_view text, const Options& options,
              Records& records) {
  return ReadRecords(Format::kGhcn, path, text, options, records);
}

bool ReadDwd(const std::string& path, std::string_view text, const Options& options,
             Records& records) {
  return ReadRecords(Format::kDwd, path, text, options, records);
}

bool ReadKnmi(const std::string& path, std::string_view text, const Options& options,
              Records& records) {
  return ReadRecords(Format::kKnmi, path, text, options, records);
}

std::vector<std::uint32_t> StationOrder(const Records& records) {
  std::vector<std::uint32_t> order(records.stations.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return StationBefore(records.stations[a], records.stations[b]);
  });
  return order;
}

bool CollectDays(Records& records, std::vector<Day>& days, std::vector<Tally>& tallies) {
  const std::vector<std::uint32_t> order = StationOrder(records);
  std::vector<std::uint32_t> rank(order.size());
  // rank is the inverse of order: order {2, 0, 1} gives rank[2] = 0, rank[0] = 1, rank[1] = 2, so
  // values can be sorted by station rank without comparing strings again.
  for (std::uint32_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
  // File and line last, so that of a value given twice the first read
  // comes first.
  std::vector<Value>& v = records.values;
  // The values are sorted in place, and JoinDays relies on this order. Each station's values on
  // one date are adjacent, and two values of one quantity are adjacent too.
  std::sort(v.begin(), v.end(), [&](const Value& a, const Value& b) {
    if (a.station != b.station) return rank[a.station] < rank[b.station];
    if (a.date != b.date) return a.date < b.date;
    if (a.quantity != b.quantity) return a.quantity < b.quantity;
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
  });
  days.clear();
  // One tally per station, zeroed, indexed by station index rather than rank.
  tallies.assign(records.stations.size(), Tally{});
  return JoinDays(records, v, days, tallies);
}

bool JoinDays(const Records& records, const std::vector<Value>& v, std::vector<Day>& days,
              std::vector<Tally>& tallies) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    const Value& value = v[i];
    // v must be sorted as CollectDays sorts it. A value opens a new Day only when its station or
    // date differs from the previous value's.
    if (i > 0 && v[i - 1].station == value.station && v[i - 1].date == value.date) {
      // Adjacent equal quantities on one station and day are refused. Because file and line sort
      // last, `first` is the earlier read.
      if (v[i - 1].quantity == value.quantity) {
        const Value& first = v[i - 1];
        std::string date;
        PutDate(value.date, date);
        support::Refusal r;
        r.rule = support::Rule::kDuplicate;
        r.file = records.files[value.file];
        r.line = value.line;
        r.field = kQuantityNames[value.quantity];
        r.value = date;
        r.reason = std::string("the ") + kQuantityNames[value.quantity] + " of station " +
                   records.stations[value.station] + " on " + date + " is given already in " +
                   records.files[first.file] + " line " + std::to_string(first.line);
        // JoinDays stops here with `days` and `tallies` only partly filled.
        return support::Refuse(r);
      }
    } else {
      days.push_back(Day{value.station, value.date, {false, false}, {0, 0}});
      ++tallies[value.station].days;
    }
    // This is the Day just opened, or the one an earlier value of the same station and date
    // opened.
    Day& day = days.back();
    // The amount is stored whatever the reason, but only a kept value sets `has`. For example, a
    // kept sunshine value and a missing cloud value give has {true, false} and add one to each
    // quantity's own reason count.
    day.has[value.quantity] = value.reason == kKept;
    day.amount[value.quantity] = value.amount;
    ++tallies[value.station].count[value.quantity][value.reason];
  }
  return true;
}

void AppendCsv(const Records& records, const std::vector<Day>& days, Window window,
               std::string& csv) {
  csv += "station,date,sunshine_hours,cloud_cover,cloud_window\n";
  AppendCsvRows(records, days, window, csv);
}

void AppendCsvRows(const Records& records, const std::vector<Day>& days, Window window,
                   std::string& csv) {
  // Each row ends with the same window field, so it is built once.
  const std::string tail = std::string(",") + WindowName(window) + "\n";
  // This only reserves capacity, at an estimated 48 bytes per row; longer rows still append
  // correctly.
  csv.reserve(csv.size() + days.size() * 48);
  support::NumberText number;
  for (const Day& day : days) {
    csv += records.stations[day.station];
    csv += ',';
    PutDate(day.date, csv);
    for (int q = 0; q < kQuantities; ++q) {
      csv += ',';
      // A quantity that is not kept leaves its field empty, giving station,date,<sunshine>,,24h
      // when only sunshine is kept.
      if (day.has[q]) csv += support::ShortestText(day.amount[q], number);
    }
    csv += tail;
  }
}

std::vector<std::pair<std::string, long>> UnchosenCloudLines(Format format, const Records& records,
                                                             const std::vector<Tally>& tallies) {
  // The lines are returned only for GHCN, and only when no station tallied a cloud value for any
  // reason, kept or not.
  if (format != Format::kGhcn) return {};
  for (const Tally& t : tallies)
    for (long n : t.count[kCloud])
      if (n > 0) return {};
  return records.other_cloud_lines;
}

std::string Summary(const Records& records, const std::vector<std::uint32_t>& order,
                    const std::vector<Tally>& tallies, const std::string& prefix) {
  std::string text;
  // Stations are listed in the order given, not by index.
  for (std::uint32_t s : order) {
    const Tally& t = tallies[s];
    text += prefix + "station " + records.stations[s] + ": " + std::to_string(t.days) +
            (t.days == 1 ? " day" : " days");
    for (int q = 0; q < kQuantities; ++q) {
      const long kept = t.count[q][kKept];
      text += std::string("; ") + kQuantityNames[q] + " " + std::to_string(kept) +
              (kept == 1 ? " value" : " values");
      std::string dropped;
      // Only nonzero reasons are listed, in table order. For example, cloud counts of kept 3,
      // missing 2 and flagged 1 print "; cloud 3 values, not kept: 2 missing, 1 flagged".
      for (int r = kKept + 1; r < kReasons; ++r)
        if (t.count[q][r] > 0)
          dropped +=
              (dropped.empty() ? "" : ", ") + std::to_string(t.count[q][r]) + " " + kReasonNames[r];
      if (!dropped.empty()) text += ", not kept: " + dropped;
    }
    text += "\n";
  }
  return text;
}

}  // namespace records::importer
