// Pieces of text the readers of the providers' files share: lines, fields,
// whole numbers, dates, identifiers and the message of a broken field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/importer.hpp"
#include "support/refusal.hpp"

namespace records::importer {

// CheckLine: refuses (support::Refuse, Rule::kNotText) line `n` of `path`
// (without its line end) where it holds what no line of a provider's text
// file holds:
// "<path>: line L: byte B: a NUL byte (\x00): not a text file", or
// "<path>: line L: byte B: a carriage return (\r) without a line feed:
// lines end in LF or CR LF, not in CR alone" (a file whose lines end in CR
// alone is one such line).
bool CheckLine(const std::string& path, long n, std::string_view line);

// The lines of a file held whole in memory, LF or CR LF, after a UTF-8
// byte-order mark; the last line need not end in a line end.  Each line is
// checked (CheckLine) before it is given.
class Lines {
 public:
  Lines(const std::string& path, std::string_view text);
  // The next line without its line end; false at the end, or after the
  // message of CheckLine (then failed()).
  bool Next(std::string_view& line);
  // Number of the line Next gave last, counted from 1.
  long number() const { return number_; }
  bool failed() const { return failed_; }

 private:
  const std::string& path_;
  std::string_view text_;
  std::size_t at_ = 0;
  long number_ = 0;
  bool failed_ = false;
};

// The lines of a stretch of a regular file, read in pieces of 64 KiB, so
// that a file of any size takes little memory: as Lines, and a line longer
// than kMaxLine is refused (a file of another kind may hold no line end).
class FileLines {
 public:
  static constexpr std::size_t kMaxLine = std::size_t{1} << 20;

  // Reads the open file `fd` (named `path` in messages) from byte `begin` to
  // byte `end` (the file's size for all of it), whose first line is number
  // `first_line`; a byte-order mark is skipped at byte 0.
  FileLines(int fd, const std::string& path, std::uint64_t begin, std::uint64_t end,
            long first_line);
  // The next line without its line end, with the offsets of its first byte
  // and of the byte after its line end; false at the end, or after a
  // message (then failed()): CheckLine's, a line longer than kMaxLine,
  // "cannot read: <reason>".
  bool Next(std::string_view& line, std::uint64_t& start, std::uint64_t& after);
  long number() const { return number_; }
  bool failed() const { return failed_; }

 private:
  bool Fill();           // more of the file into buffer_; false at the end or on a failure
  bool TooLong() const;  // the message of a line longer than kMaxLine; false

  int fd_;
  const std::string& path_;
  std::uint64_t offset_;  // of buffer_[0] in the file
  std::uint64_t end_;
  std::string buffer_;
  std::size_t at_ = 0;  // the next line's first byte in buffer_
  long number_;
  bool failed_ = false;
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
// A plain decimal number (support::stations::IsPlainNumber) read as "%lf" reads it;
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

// FieldError: refuses (support::Refuse) field `field` (from 1) of a line
// by `rule`, "<path>: line L: field F (NAME): \"TEXT\" WHAT", and returns
// false.
bool FieldError(support::Rule rule, const std::string& path, long line, std::size_t field,
                std::string_view name, std::string_view text, const char* what);
// FileError: refuses a file as a whole by `rule`, "<path>: WHAT" (the path
// as `path` shows it), and returns false.
bool FileError(support::Rule rule, const std::string& path, const std::string& what);
// LineError: refuses a line, "<path>: line L: WHAT" (a line or heading not
// of the format unless `rule` says otherwise), and returns false.
bool LineError(const std::string& path, long line, const std::string& what,
               support::Rule rule = support::Rule::kLayout);

// The message text of `text`: control characters shown visibly.
std::string Shown(std::string_view text);

// The readers of each format (MakeRecordReader chooses); `file` is the
// index of `path` in Records::files.
std::unique_ptr<RecordReader> MakeEcadReader(const std::string& path, const Options& options,
                                             std::uint32_t file);
std::unique_ptr<RecordReader> MakeGhcnReader(const std::string& path, const Options& options,
                                             std::uint32_t file);
std::unique_ptr<RecordReader> MakeDwdReader(const std::string& path, std::uint32_t file);
std::unique_ptr<RecordReader> MakeKnmiReader(const std::string& path, std::uint32_t file);

// The column of `name` among `heading` (field index), or -1.
int ColumnOf(const std::vector<std::string_view>& heading, std::string_view name);

}  // namespace records::importer
