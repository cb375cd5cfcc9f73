// The station list and the days of the user commands.
#include "support/station_list.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>

#include "support/files.hpp"
#include "support/number_text.hpp"

namespace support::stations {
namespace {

using support::Fail;

const char* const kFieldNames[1 + kSiteFields] = {"name",    "lat_deg", "lat_min", "lat_sec",
                                                  "lon_deg", "lon_min", "lon_sec"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The fields of a line, split on blanks and tabs.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// One station line, already split; false after a message.
bool ParseStation(const std::string& path, long line, const std::vector<std::string>& f,
                  std::size_t max_name_length, Station& station) {
  const char* name = path.c_str();
  if (f.size() < 1 + kSiteFields)
    return Fail("%s: line %ld: field %zu (%s) is missing", name, line, f.size() + 1,
                kFieldNames[f.size()]);
  if (f.size() > 1 + kSiteFields)
    return Fail("%s: line %ld: field %d: \"%s\" is one field too many", name, line, 2 + kSiteFields,
                Visible(f[1 + kSiteFields]).c_str());
  if (!IsStationName(f[0], max_name_length))
    return Fail(
        "%s: line %ld: field 1 (name): \"%s\" is not a name of letters, digits, '.', '-' and '_' "
        "of at most %zu bytes",
        name, line, Visible(f[0]).c_str(), max_name_length);
  station.name = f[0];
  station.line = line;
  for (int i = 0; i < kSiteFields; ++i) {
    const std::string& text = f[1 + i];
    double value = 0;
    if (!IsPlainNumber(text) || support::ScanNumber(text.data(), text.size(), value) != text.size())
      return Fail("%s: line %ld: field %d (%s): \"%s\" is no number", name, line, i + 2,
                  kFieldNames[1 + i], Visible(text).c_str());
    if (!std::isfinite(value))
      return Fail("%s: line %ld: field %d (%s): \"%s\" is not a finite number", name, line, i + 2,
                  kFieldNames[1 + i], Visible(text).c_str());
    station.text[i] = text;
    station.site[i] = value;
  }
  return true;
}

}  // namespace

bool IsStationName(const std::string& name, std::size_t max_length) {
  if (name.empty() || name.size() > max_length || name == "." || name == "..") return false;
  for (char c : name)
    if (!(IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
          c == '_'))
      return false;
  return true;
}

bool IsPlainNumber(const std::string& text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t whole = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  bool digits = i > whole;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    digits = digits || i > fraction;
  }
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == exponent) return false;
  }
  return i == text.size();
}

bool ReadRegularFile(const std::string& path, std::string& text) {
  // O_NONBLOCK: a FIFO given by mistake is refused below, not waited on.
  const std::string shown = Visible(path, std::string::npos);
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail("%s: cannot open: %s", shown.c_str(), std::strerror(errno));
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return Fail("%s: cannot read: %s", shown.c_str(), std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return Fail("%s: cannot read: %s", shown.c_str(),
                S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  }
  char buffer[1 << 16];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  const int error = errno;
  close(fd);
  if (n < 0) return Fail("%s: cannot read: %s", shown.c_str(), std::strerror(error));
  return true;
}

bool ReadStationList(const std::string& path, std::size_t max_name_length,
                     std::vector<Station>& list) {
  const std::string shown = Visible(path, std::string::npos);
  std::string text;
  if (!ReadRegularFile(path, text)) return false;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::set<std::string> names;
  std::vector<Station> read;
  long line = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    start = end + 1;
    ++line;
    if (!row.empty() && row.back() == '\r') row.pop_back();
    const std::vector<std::string> f = Fields(row);
    if (f.empty() || f[0][0] == '#') continue;
    Station station;
    if (!ParseStation(shown, line, f, max_name_length, station)) return false;
    if (!names.insert(station.name).second) {
      long first = 0;
      for (const Station& s : read)
        if (s.name == station.name) first = s.line;
      return Fail("%s: line %ld: field 1 (name): \"%s\" is the name of line %ld too", shown.c_str(),
                  line, station.name.c_str(), first);
    }
    read.push_back(station);
  }
  if (read.empty()) return Fail("%s: no station", shown.c_str());
  list = std::move(read);
  return true;
}

std::string StationLine(const std::string& name, const double (&site)[kSiteFields]) {
  std::string line = name;
  for (double value : site) {
    support::NumberText text;
    line += ' ';
    line += support::ShortestText(value, text);
  }
  return line + "\n";
}

std::string Visible(const std::string& text, std::size_t max_length) {
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < max_length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\\') {
      shown += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  return shown + (text.size() > max_length ? "..." : "");
}

}  // namespace support::stations
