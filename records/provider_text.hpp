// Pieces of text the readers of the providers' files share: lines, fields,
// whole numbers, dates, identifiers and the message of a broken field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "importer.hpp"

namespace importer {

// The lines of a file, LF or CR LF, after a UTF-8 byte-order mark; the last
// line need not end in a line end.
class Lines {
 public:
  explicit Lines(std::string_view text);
  // The next line without its line end; false at the end.
  bool Next(std::string_view& line);
  // Number of the line Next gave last, counted from 1.
  long number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  long number_ = 0;
};

// `text` without blanks and tabs at either end.
std::string_view Trim(std::string_view text);
// True for a line of blanks and tabs alone.
bool IsBlankLine(std::string_view line);
// The pieces of `line` between `separator`s, each trimmed.
void Split(std::string_view line, char separator, std::vector<std::string_view>& fields);
// SplitRow: Split of line `line_number` of `path`, which must have `count`
// fields, as its heading has; false after one line "<path>: line L: N
// fields where the heading has COUNT: \"LINE\"".
bool SplitRow(const std::string& path, long line_number, std::string_view line, char separator,
              std::size_t count, std::vector<std::string_view>& fields);

// A whole number: an optional '-' or '+' and 1 to 9 digits.
bool ParseWhole(std::string_view text, long& value);
// A plain decimal number (stations::IsPlainNumber) read as "%lf" reads it;
// false for anything else or a number that is not finite.
bool ParseDecimal(std::string_view text, double& value);
// YYYYMMDD, a day of the Gregorian calendar from year 1.
bool ParseDate(std::string_view text, std::int32_t& date);

// The provider's station identifier of `text` without its padding: blanks
// around it and, where `numeric` and it is digits alone, leading zeros
// ("  4970" -> "4970", "00433" -> "433").  False when it is no station
// name (letters, digits, '.', '-', '_', at most kMaxStationName bytes).
bool StationId(std::string_view text, bool numeric, std::string& id);

// The station of `id`, added when new.
std::uint32_t StationOf(Records& records, const std::string& id);

// Adds one value: `amount` (converted) is classed as kCoverOutside or
// kNegativeSunshine where it is out of range, `reason` otherwise.
void AddValue(Records& records, std::uint32_t station, std::int32_t date, Quantity quantity,
              Reason reason, double amount, std::uint32_t file, long line);

// Writes "<path>: line L: field F (NAME): \"TEXT\" WHAT" and returns false.
bool FieldError(const std::string& path, long line, std::size_t field, std::string_view name,
                std::string_view text, const char* what);
// Writes "<path>: line L: WHAT" and returns false.
bool LineError(const std::string& path, long line, const std::string& what);

// The message text of `text`: control characters shown visibly.
std::string Shown(std::string_view text);

// The column of `name` among `heading` (field index), or -1.
int ColumnOf(const std::vector<std::string_view>& heading, std::string_view name);

}  // namespace importer
