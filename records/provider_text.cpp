// Lines, fields, numbers, dates and identifiers of the providers' files.
#include "records/provider_text.hpp"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "model/calendar.hpp"
#include "model/model.hpp"
#include "support/number_text.hpp"
#include "support/refusal.hpp"
#include "support/station_list.hpp"

namespace records::importer {

namespace {

// The UTF-8 byte-order mark; Lines and FileLines skip it only at the very start of the text or
// file, so it never reaches the first line's fields.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// `line` without the CR of a CR LF line end.
std::string_view WithoutCarriageReturn(std::string_view line) {
  // Only one CR right before the LF is removed; any other CR left in the line is then refused by
  // CheckLine as a line ending in CR alone.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The refusal of a line of `path` by `rule`: "<path>: line L: <reason>".
support::Refusal LineRefusal(support::Rule rule, const std::string& path, long line,
                             const std::string& reason) {
  // Column, field and value are left unset here; CheckLine and FieldError fill them where the
  // refusal points into the line.
  support::Refusal r;
  r.rule = rule;
  r.file = path;
  r.line = line;
  r.reason = reason;
  return r;
}

}  // namespace

// Scans byte by byte and refuses at the first NUL or CR, with its 1-based byte position as the
// column: "ab\rcd" is refused at byte 3.
bool CheckLine(const std::string& path, long n, std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\0' && line[i] != '\r') continue;
    support::Refusal r = LineRefusal(
        support::Rule::kNotText, path, n,
        line[i] == '\0' ? "a NUL byte (\\x00): not a text file"
                        : "a carriage return (\\r) without a line feed: lines end in LF or CR LF, "
                          "not in CR alone");
    r.column = static_cast<long>(i) + 1;
    r.at = support::PartAt("byte", r.column, 0);
    return support::Refuse(r);
  }
  return true;
}

Lines::Lines(const std::string& path, std::string_view text) : path_(path), text_(text) {
  if (text_.substr(0, 3) == kByteOrderMark) at_ = 3;
}

bool Lines::Next(std::string_view& line) {
  // After a refusal failed_ keeps Next returning false. A final LF leaves at_ at the text's size,
  // so no empty line follows it.
  if (failed_ || at_ >= text_.size()) return false;
  std::size_t end = text_.find('\n', at_);
  // A last line without a line end runs to the end of the text.
  if (end == std::string_view::npos) end = text_.size();
  line = WithoutCarriageReturn(text_.substr(at_, end - at_));
  at_ = end + 1;
  ++number_;
  // The assignment sets failed_, and the expression yields false.
  if (!CheckLine(path_, number_, line)) return !(failed_ = true);
  return true;
}

// number_ starts one below first_line because Next counts before each line, so a stretch read
// again from `begin` numbers its lines as in the whole file.
FileLines::FileLines(int fd, const std::string& path, std::uint64_t begin, std::uint64_t end,
                     long first_line)
    : fd_(fd), path_(path), offset_(begin), end_(end), number_(first_line - 1) {}

bool FileLines::Fill() {
  // Nothing is read once the buffer reaches end_, so a stretch never reads past its end even where
  // the file goes on.
  if (offset_ + buffer_.size() >= end_) return false;
  // Consumed bytes are dropped and offset_ advanced by as many, so offset_ stays the file offset
  // of buffer_[0].
  if (at_ > 0) {
    buffer_.erase(0, at_);
    offset_ += at_;
    at_ = 0;
  }
  // Pieces of 64 KiB, fewer near end_: with 100000 bytes left, one read asks 65536 and the next
  // 34464.
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  const std::uint64_t left = end_ - offset_ - buffer_.size();
  const std::size_t want = left < kPiece ? static_cast<std::size_t>(left) : kPiece;
  const std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + want);
  ssize_t n;
  // pread at an explicit offset, retried when a signal interrupts it; the descriptor's own
  // position is not used.
  do {
    n = pread(fd_, &buffer_[old_size], want, static_cast<off_t>(offset_ + old_size));
  } while (n < 0 && errno == EINTR);
  // The buffer is cut to the bytes actually read, so a short read leaves no unread bytes in it.
  buffer_.resize(old_size + (n > 0 ? static_cast<std::size_t>(n) : 0));
  if (n < 0) {
    failed_ = true;
    return support::Refuse(LineRefusal(support::Rule::kCannotRead,
                                       support::stations::Visible(path_, std::string::npos), 0,
                                       std::string("cannot read: ") + std::strerror(errno)));
  }
  // Zero bytes before end_ mean the file got shorter; end_ is pulled back so the text held so far
  // is taken as the last line.
  if (n == 0) end_ = offset_ + buffer_.size();  // the file is shorter than it was
  return n > 0;
}

bool FileLines::Next(std::string_view& line, std::uint64_t& start, std::uint64_t& after) {
  if (failed_) return false;
  // scanned spares searching the same bytes again after each Fill.
  std::size_t scanned = at_;  // up to here no line end and no NUL byte
  for (;;) {
    // Only while nothing is consumed at file offset 0, so a stretch that starts later never skips
    // three bytes.
    if (offset_ == 0 && at_ == 0 && buffer_.size() >= kByteOrderMark.size() &&
        std::string_view(buffer_).substr(0, 3) == kByteOrderMark)
      at_ = scanned = kByteOrderMark.size();
    const std::size_t end = buffer_.find('\n', scanned);
    // A line is complete at a LF, or when the buffer reaches end_, which makes the rest a last
    // line without a line end.
    if (end != std::string::npos || offset_ + buffer_.size() >= end_) {
      if (at_ >= buffer_.size()) return false;
      const std::size_t stop = end == std::string::npos ? buffer_.size() : end;
      line = WithoutCarriageReturn(std::string_view(buffer_).substr(at_, stop - at_));
      start = offset_ + at_;
      // start and after are file offsets of the line's first byte and of the byte after its LF,
      // which a caller can note to read the line again with another FileLines.
      after = offset_ + (end == std::string::npos ? stop : stop + 1);
      at_ = end == std::string::npos ? buffer_.size() : end + 1;
      ++number_;
      // A line over kMaxLine is refused as too long before its bytes are checked.
      failed_ = line.size() > kMaxLine ? !TooLong() : !CheckLine(path_, number_, line);
      return !failed_;
    }
    // The line goes on: a NUL byte in it, or too long a line, is refused
    // before more of the file is read.
    const std::size_t nul = buffer_.find('\0', scanned);
    if (nul != std::string::npos || buffer_.size() - at_ > kMaxLine) {
      ++number_;
      failed_ = true;
      // The NUL is included in the text passed, so CheckLine refuses it and reports its byte.
      if (nul != std::string::npos)
        return CheckLine(path_, number_, std::string_view(buffer_).substr(at_, nul + 1 - at_));
      return TooLong();
    }
    scanned = buffer_.size();
    const std::size_t before = at_;
    const bool more = Fill();
    // With at_ 100 and scanned 500 before Fill, Fill drops 100 bytes, so scanned becomes 400, the
    // same byte.
    scanned -= before - at_;  // Fill moves the unread bytes to the front
    // When Fill returns false without failing, the next pass finds the buffer at end_ and returns
    // the rest as the last line.
    if (!more && failed_) return false;
  }
}

bool FileLines::TooLong() const {
  return support::Refuse(LineRefusal(
      support::Rule::kNotText, path_, number_,
      "longer than " + std::to_string(kMaxLine) + " bytes: not a text file of this format"));
}

// Only spaces and tabs are trimmed.
std::string_view Trim(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  return text.substr(first, last - first);
}

bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

// Each field is trimmed; "a,,b" gives three fields, the middle one empty, and an empty line one
// empty field.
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

// The count must equal the heading's exactly: a trailing separator adds an empty field, and the
// line is refused.
bool SplitRow(const std::string& path, long line_number, std::string_view line, char separator,
              std::size_t count, std::vector<std::string_view>& fields) {
  Split(line, separator, fields);
  if (fields.size() == count) return true;
  return LineError(path, line_number,
                   std::to_string(fields.size()) + " fields where the heading has " +
                       std::to_string(count) + ": \"" + Shown(line) + "\"");
}

// At most 9 digits after one sign, so 999999999 is the largest and fits any long; an empty text, a
// lone sign or any blank is refused, and "-0" gives 0.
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

// The whole text must be a plain number by IsPlainNumber, scanned to its last byte, and finite.
bool ParseDecimal(std::string_view text, double& value) {
  const std::string copy(text);
  if (!support::stations::IsPlainNumber(copy)) return false;
  return support::ScanNumber(copy.data(), copy.size(), value) == copy.size() && std::isfinite(value);
}

// Exactly 8 digits forming a day that exists: year 0 ("00001231"), month 13 or a day past
// DaysInCalendarMonth is refused.
bool ParseDate(std::string_view text, std::int32_t& date) {
  if (text.size() != 8) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  const int year = n / 10000, month = n / 100 % 100, day = n % 100;
  if (year < 1 || month < 1 || month > 12 || day < 1 ||
      day > model::calendar::DaysInCalendarMonth(year, month))
    return false;
  date = n;
  return true;
}

// Trimmed first; with `numeric`, an identifier of digits alone loses its leading zeros but keeps
// one digit: "00260" gives "260", "000" gives "0".
bool StationId(std::string_view text, bool numeric, std::string& id) {
  text = Trim(text);
  bool digits = !text.empty();
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (numeric && digits)
    while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
  id.assign(text);
  return support::stations::IsStationName(id, kMaxStationName);
}

// A new identifier gets the next index and an empty source, so stations, sources and index stay
// the same length.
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
  // Ranges are tested only for kept values; NaN fails both tests and is refused too. Oktas 10 give
  // 1.25, kCoverOutside.
  if (reason == kKept) {
    if (quantity == kCloud && !(amount >= 0 && amount <= 1)) reason = kCoverOutside;
    if (quantity == kSunshine && !(amount >= 0)) reason = kNegativeSunshine;
  }
  // A value not kept is stored with amount 0.
  records.values.push_back({station, date, static_cast<std::uint8_t>(quantity),
                            static_cast<std::uint8_t>(reason), file,
                            static_cast<std::uint32_t>(line), reason == kKept ? amount : 0.0});
}

std::string Shown(std::string_view text) { return support::stations::Visible(std::string(text)); }

// `field` is the field's 1-based position in the line.
bool FieldError(support::Rule rule, const std::string& path, long line, std::size_t field,
                std::string_view name, std::string_view text, const char* what) {
  support::Refusal r =
      LineRefusal(rule, path, line, "\"" + Shown(text) + "\" " + std::string(what));
  r.column = static_cast<long>(field);
  r.field = std::string(name);
  r.at = support::PartAt("field", r.column, 0, r.field);
  r.value = std::string(text);
  return support::Refuse(r);
}

bool FileError(support::Rule rule, const std::string& path, const std::string& what) {
  return support::Refuse(LineRefusal(rule, path, 0, what));
}

bool LineError(const std::string& path, long line, const std::string& what, support::Rule rule) {
  return support::Refuse(LineRefusal(rule, path, line, what));
}

// An exact match of already trimmed fields; the first of equal names wins, and -1 means absent.
int ColumnOf(const std::vector<std::string_view>& heading, std::string_view name) {
  for (std::size_t i = 0; i < heading.size(); ++i)
    if (heading[i] == name) return static_cast<int>(i);
  return -1;
}

}  // namespace records::importer
