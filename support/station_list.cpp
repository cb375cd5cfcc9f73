// The station list and the days of the user commands.
#include "support/station_list.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>

#include "support/number_text.hpp"
#include "support/refusal.hpp"

namespace support::stations {
namespace {

using support::Refusal;
using support::Refuse;
using support::Rule;

// Index 0 is the name and 1 to 6 the site numbers, so FieldRefusal takes a field counted from 1 as
// kFieldNames[field - 1]; field 7 is "lon_sec".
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
    // The check skips the empty run that trailing or repeated blanks leave, so "a\t  b " gives
    // {"a", "b"} and a blank line gives no field at all.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::string Reason(int error) { return std::strerror(error); }

// The names of the site's numbers `first` to `last` (0 to 5), joined by
// blanks; and their texts so.
std::string Joined(const char* const* words, int first, int last) {
  // Expects first <= last; with first 0 and last 2 it gives "lat_deg lat_min lat_sec".
  std::string joined = words[first];
  for (int i = first + 1; i <= last; ++i) joined += std::string(" ") + words[i];
  return joined;
}
std::string Joined(const std::string (&texts)[kSiteFields], int first, int last) {
  std::string joined = texts[first];
  for (int i = first + 1; i <= last; ++i) joined += " " + texts[i];
  return joined;
}

// The magnitude of a latitude or longitude in degrees: the degrees with
// the minutes and seconds, their signs aside (the minutes and seconds are
// checked before: below 0 only with degrees +0).
double Magnitude(const double* three) {
  // "-12 30 0" gives 12 + 30/60 + 0 = 12.5; the sign is dropped because only the size is compared
  // with a limit.
  return std::fabs(three[0]) + std::fabs(three[1]) / 60 + std::fabs(three[2]) / 3600;
}

// A minute or second of `degrees`: 0 to below 60, or above -60 to 0 where
// the degrees are +0.
bool IsArcPart(double value, double degrees) {
  if (value >= 0) return value < 60;
  // A negative part passes only beside degrees of +0: "0 -30 0" passes, but "-0 -30 0" does not,
  // since signbit tells -0 from +0.
  return value > -60 && degrees == 0 && !std::signbit(degrees);
}

// A refusal of field `field` (from 1) of a list's line, shown as `at`.
Refusal FieldRefusal(Rule rule, const std::string& path, long line, long row, long field,
                     const std::string& at, const std::string& value, const std::string& reason) {
  Refusal r;
  r.rule = rule;
  r.file = path;
  r.line = line;
  r.row = row;
  r.at = at;
  r.column = field;
  // Only the field one past the last, 8, is beyond the table; it gets no name.
  r.field = field <= 1 + kSiteFields ? kFieldNames[field - 1] : "";
  r.value = value;
  r.reason = reason;
  return r;
}

// The refusal of a file as a whole: "<path>: <reason>".
bool RefuseFile(Rule rule, const std::string& shown, const std::string& reason) {
  Refusal r;
  r.rule = rule;
  r.file = shown;
  r.reason = reason;
  return Refuse(r);
}

// One station line, already split, the `row`th station of the list; false
// after a refusal.
bool ParseStation(const std::string& path, long line, long row, const std::vector<std::string>& f,
                  std::size_t max_name_length, Station& station) {
  if (f.size() < 1 + kSiteFields) {
    // The first missing field is reported: three fields give field 4, named kFieldNames[3],
    // "lat_sec". f is never empty here, because the caller skips lines without fields.
    const long field = static_cast<long>(f.size()) + 1;
    return Refuse(FieldRefusal(
        Rule::kLayout, path, line, row, field, "", "",
        "field " + std::to_string(field) + " (" + kFieldNames[f.size()] + ") is missing"));
  }
  // Only the first extra field is shown, always as field 8.
  if (f.size() > 1 + kSiteFields)
    return Refuse(FieldRefusal(Rule::kLayout, path, line, row, 2 + kSiteFields,
                               support::PartAt("field", 2 + kSiteFields, 0), f[1 + kSiteFields],
                               "\"" + Visible(f[1 + kSiteFields]) + "\" is one field too many"));
  if (!IsStationName(f[0], max_name_length))
    return Refuse(FieldRefusal(Rule::kNoIdentifier, path, line, row, 1,
                               support::PartAt("field", 1, 0, "name"), f[0],
                               "\"" + Visible(f[0]) +
                                   "\" is not a name of letters, digits, '.', '-' and '_' of at "
                                   "most " +
                                   std::to_string(max_name_length) + " bytes"));
  station.name = f[0];
  station.line = line;
  for (int i = 0; i < kSiteFields; ++i) {
    const std::string& text = f[1 + i];
    double value = 0;
    const std::string at = support::PartAt("field", i + 2, 0, kFieldNames[1 + i]);
    // IsPlainNumber refuses forms such as "inf" or hexadecimal before ScanNumber reads the text,
    // and the length comparison refuses a number followed by other characters.
    if (!IsPlainNumber(text) || support::ScanNumber(text.data(), text.size(), value) != text.size())
      return Refuse(FieldRefusal(Rule::kNoNumber, path, line, row, i + 2, at, text,
                                 "\"" + Visible(text) + "\" is no number"));
    // A plain form can still overflow: "1e999" passes the form check but reads as infinity.
    if (!std::isfinite(value))
      return Refuse(FieldRefusal(Rule::kNoNumber, path, line, row, i + 2, at, text,
                                 "\"" + Visible(text) + "\" is not a finite number"));
    station.text[i] = text;
    station.site[i] = value;
  }
  SiteFault fault;
  if (!CheckSite(station.site, station.text, fault)) {
    // Base 2, because site number 0 is field 2 of the line after the name.
    Refusal r = SiteRefusal(fault, station.text, "field", 2);
    r.file = path;
    r.line = line;
    r.row = row;
    return Refuse(r);
  }
  return true;
}

}  // namespace

const char* const kSiteFieldNames[kSiteFields] = {"lat_deg", "lat_min", "lat_sec",
                                                  "lon_deg", "lon_min", "lon_sec"};

bool CheckSite(const double (&six)[kSiteFields], const std::string (&texts)[kSiteFields],
               SiteFault& fault) {
  static const char* const kParts[3] = {"", "arc minute", "arc second"};
  static const char* const kWholes[2] = {"latitude", "longitude"};
  const double limits[2] = {kLatitudeLimit, kLongitudeLimit};
  for (int angle = 0; angle < 2; ++angle) {
    const int at = 3 * angle;
    // Minutes and seconds are checked before the magnitude, so Magnitude only adds parts that are
    // already in range.
    for (int part = 1; part <= 2; ++part)
      if (!IsArcPart(six[at + part], six[at])) {
        fault.first = fault.last = at + part;
        fault.reason = "\"" + Visible(texts[at + part]) + "\" is no " + kParts[part] +
                       " (0 to below 60, or above -60 with degrees 0)";
        return false;
      }
    // Written as a negated <=, so a NaN magnitude is refused too; for the longitude, 359 59 60 is
    // refused at its seconds, and 360 0 1 here.
    if (!(Magnitude(six + at) <= limits[angle])) {
      support::NumberText limit;
      const std::string shown = support::ShortestText(limits[angle], limit);
      // Latitude faults cover numbers 0 to 2 and longitude faults 3 to 5, so the refusal names all
      // three.
      fault.first = at, fault.last = at + 2;
      fault.reason = "\"" + Visible(Joined(texts, at, at + 2)) + "\" is no " + kWholes[angle] +
                     " (-" + shown + " to " + shown + " degrees)";
      return false;
    }
  }
  return true;
}

support::Refusal SiteRefusal(const SiteFault& fault, const std::string (&texts)[kSiteFields],
                             const char* noun, int base) {
  support::Refusal r;
  r.rule = Rule::kOutOfRange;
  // The column is the first number refused; with base 2, a latitude fault (0 to 2) becomes fields
  // 2 to 4.
  r.column = base + fault.first;
  r.field = Joined(kSiteFieldNames, fault.first, fault.last);
  r.at = support::PartAt(noun, base + fault.first, base + fault.last, r.field);
  r.value = Joined(texts, fault.first, fault.last);
  r.reason = fault.reason;
  return r;
}

bool IsStationName(const std::string& name, std::size_t max_length) {
  // The names "." and ".." are refused even though their characters are allowed, because a name
  // becomes a folder name.
  if (name.empty() || name.size() > max_length || name == "." || name == "..") return false;
  for (char c : name)
    if (!(IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
          c == '_'))
      return false;
  return true;
}

bool IsPlainNumber(const std::string& text) {
  std::size_t i = 0;
  // Accepts "5", ".5", "5.", "-1.5e+3"; refuses ".", "+", "1e" and "1e+", because digits must
  // appear before the exponent and in it.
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
  if (fd < 0) return RefuseFile(Rule::kCannotOpen, shown, "cannot open: " + Reason(errno));
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return RefuseFile(Rule::kCannotRead, shown, "cannot read: " + Reason(error));
  }
  // A directory is reported with the system's EISDIR text, and any other non-regular file as "not
  // a regular file".
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return RefuseFile(Rule::kCannotRead, shown,
                      std::string("cannot read: ") +
                          (S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file"));
  }
  char buffer[1 << 16];
  ssize_t n;
  // The loop stops at end of file (0) or at an error (-1); errno is saved before close so that
  // close cannot change the reason reported.
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  const int error = errno;
  close(fd);
  if (n < 0) return RefuseFile(Rule::kCannotRead, shown, "cannot read: " + Reason(error));
  return true;
}

bool ReadStationList(const std::string& path, std::size_t max_name_length,
                     std::vector<Station>& list) {
  const std::string shown = Visible(path, std::string::npos);
  std::string text;
  if (!ReadRegularFile(path, text)) return false;
  // A UTF-8 byte-order mark is dropped only at the very start of the text.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::set<std::string> names;
  std::vector<Station> read;
  long line = 0, stations = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // A last line with no line end is still read; a text ending in '\n' yields no extra empty
    // line, because start then equals the size.
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    start = end + 1;
    ++line;
    if (!row.empty() && row.back() == '\r') row.pop_back();
    const std::vector<std::string> f = Fields(row);
    // Fields never returns an empty field, so f[0][0] is valid; '#' must begin the first field,
    // which is the first non-blank character.
    if (f.empty() || f[0][0] == '#') continue;
    Station station;
    // stations is raised before parsing, so a refused line reports the row it would have had among
    // the station lines.
    if (!ParseStation(shown, line, ++stations, f, max_name_length, station)) return false;
    if (!names.insert(station.name).second) {
      // read already holds unique names, so exactly one earlier station matches, and its line is
      // reported.
      long first = 0;
      for (const Station& s : read)
        if (s.name == station.name) first = s.line;
      return Refuse(FieldRefusal(
          Rule::kDuplicate, shown, line, stations, 1, support::PartAt("field", 1, 0, "name"),
          station.name,
          "\"" + station.name + "\" is the name of line " + std::to_string(first) + " too"));
    }
    read.push_back(station);
  }
  if (read.empty()) return RefuseFile(Rule::kNoStation, shown, "no station");
  // list is replaced only on success; after any refusal the caller's list is unchanged.
  list = std::move(read);
  return true;
}

std::string StationLine(const std::string& name, const double (&site)[kSiteFields]) {
  std::string line = name;
  for (double value : site) {
    support::NumberText text;
    line += ' ';
    // Each value is written as its shortest text that reads back as the same double, so
    // ReadStationList gets back the same six numbers.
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
      // Five bytes hold "\xHH" and its terminating NUL; a byte 0x80 or above or a control byte
      // shows as, for example, "\x1B".
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  // "..." is added only when bytes were cut off, so a text of exactly max_length bytes appears
  // whole.
  return shown + (text.size() > max_length ? "..." : "");
}

}  // namespace support::stations
