// Lines, fields, numbers, dates and identifiers of the providers' files.
#include "provider_text.hpp"

#include <cmath>

#include "files.hpp"
#include "model.hpp"
#include "number_text.hpp"
#include "calendar.hpp"
#include "station_list.hpp"

namespace importer {

Lines::Lines(std::string_view text) : text_(text) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
}

bool Lines::Next(std::string_view& line) {
  if (at_ >= text_.size()) return false;
  std::size_t end = text_.find('\n', at_);
  if (end == std::string_view::npos) end = text_.size();
  line = text_.substr(at_, end - at_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  at_ = end + 1;
  ++number_;
  return true;
}

std::string_view Trim(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  return text.substr(first, last - first);
}

bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

void Split(std::string_view line, char separator, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(separator, start);
    if (end == std::string_view::npos) {
      fields.push_back(Trim(line.substr(start)));
      return;
    }
    fields.push_back(Trim(line.substr(start, end - start)));
    start = end + 1;
  }
}

bool SplitRow(const std::string& path, long line_number, std::string_view line, char separator,
              std::size_t count, std::vector<std::string_view>& fields) {
  Split(line, separator, fields);
  if (fields.size() == count) return true;
  return LineError(path, line_number,
                   std::to_string(fields.size()) + " fields where the heading has " +
                       std::to_string(count) + ": \"" + Shown(line) + "\"");
}

bool ParseWhole(std::string_view text, long& value) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  if (i == text.size() || text.size() - i > 9) return false;
  long n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  value = negative ? -n : n;
  return true;
}

bool ParseDecimal(std::string_view text, double& value) {
  const std::string copy(text);
  if (!stations::IsPlainNumber(copy)) return false;
  return support::ScanNumber(copy.data(), copy.size(), value) == copy.size() && std::isfinite(value);
}

bool ParseDate(std::string_view text, std::int32_t& date) {
  if (text.size() != 8) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  const int year = n / 10000, month = n / 100 % 100, day = n % 100;
  if (year < 1 || month < 1 || month > 12 || day < 1 ||
      day > days::DaysInCalendarMonth(year, month))
    return false;
  date = n;
  return true;
}

bool StationId(std::string_view text, bool numeric, std::string& id) {
  text = Trim(text);
  bool digits = !text.empty();
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (numeric && digits)
    while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
  id.assign(text);
  return stations::IsStationName(id, kMaxStationName);
}

std::uint32_t StationOf(Records& records, const std::string& id) {
  const auto found = records.index.find(id);
  if (found != records.index.end()) return found->second;
  const auto station = static_cast<std::uint32_t>(records.stations.size());
  records.index.emplace(id, station);
  records.stations.push_back(id);
  records.sources.emplace_back();
  return station;
}

void AddValue(Records& records, std::uint32_t station, std::int32_t date, Quantity quantity,
              Reason reason, double amount, std::uint32_t file, long line) {
  if (reason == kKept) {
    if (quantity == kCloud && !(amount >= 0 && amount <= 1)) reason = kCoverOutside;
    if (quantity == kSunshine && !(amount >= 0)) reason = kNegativeSunshine;
  }
  records.values.push_back({station, date, static_cast<std::uint8_t>(quantity),
                            static_cast<std::uint8_t>(reason), file,
                            static_cast<std::uint32_t>(line), reason == kKept ? amount : 0.0});
}

std::string Shown(std::string_view text) { return stations::Visible(std::string(text)); }

bool FieldError(const std::string& path, long line, std::size_t field, std::string_view name,
                std::string_view text, const char* what) {
  return support::Fail("%s: line %ld: field %zu (%s): \"%s\" %s", path.c_str(), line, field,
                     Shown(name).c_str(), Shown(text).c_str(), what);
}

bool LineError(const std::string& path, long line, const std::string& what) {
  return support::Fail("%s: line %ld: %s", path.c_str(), line, what.c_str());
}

int ColumnOf(const std::vector<std::string_view>& heading, std::string_view name) {
  for (std::size_t i = 0; i < heading.size(); ++i)
    if (heading[i] == name) return static_cast<int>(i);
  return -1;
}

}  // namespace importer
