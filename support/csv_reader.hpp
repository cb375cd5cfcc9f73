// Records of a CSV file (RFC 4180), streamed from a file descriptor.
//
// Fields are separated by commas and records by line ends, LF or CR LF (a
// carriage return alone, outside a quoted field, is refused).  A
// field that starts with a double quote is quoted: it ends at the next lone
// quote, may hold commas, line ends and doubled quotes (read as one), and
// must be followed by a comma or the record's end.  A quote inside an
// unquoted field is an ordinary character.  A UTF-8 byte-order mark at the
// start of the input is skipped, and empty lines are no records.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace support {

// One field: its text (for a quoted field without the quotes and with ""
// read as "), valid until the next record is read.
struct Field {
  const char* data;
  std::size_t size;
  long line;  // line of the input on which the field starts, from 1
  std::string text() const { return std::string(data, size); }
};

struct Record {
  std::vector<Field> fields;
  long line;        // line on which the record starts
  const char* raw;  // the record as the input holds it, without its line end
  std::size_t raw_size;
};

// What is wrong with the input, for a message.
struct CsvError {
  long line;
  std::size_t column;  // 1-based field of the record
  std::string what;    // "the quoted field is not closed" or the reason of a read failure
};

class CsvReader {
 public:
  // A record longer than this is refused (a quote that is never closed
  // would otherwise take the rest of the input into memory).
  static constexpr std::size_t kMaxRecord = std::size_t{1} << 26;

  // Reads from `fd` (not closed here).
  explicit CsvReader(int fd);
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  enum Result { kRecord, kEnd, kError };
  // The next record, kEnd after the last one, or kError with error() set.
  Result Next(Record& record);
  const CsvError& error() const { return error_; }

 private:
  bool Fill();  // reads more input; false at its end or on error (then error_ set)
  Result ParseRecord(const char* base, std::size_t size, Record& record, bool& need_more);
  Result Fail(long line, std::size_t column, const std::string& what);

  int fd_;
  std::string buffer_;     // unread input from begin_ on
  std::size_t begin_ = 0;  // start of the next record
  std::size_t chunk_;      // the size of the next read
  bool eof_ = false;
  bool read_error_ = false;
  bool started_ = false;
  long line_ = 1;         // line of buffer_[begin_]
  std::string unquoted_;  // the texts of the record's quoted fields
  CsvError error_{0, 0, ""};
};

// A CSV input named by the user: a file, or standard input for "" or "-",
// read by a CsvReader and closed with this.
class CsvFile {
 public:
  CsvFile() = default;
  ~CsvFile();
  CsvFile(const CsvFile&) = delete;
  CsvFile& operator=(const CsvFile&) = delete;

  // Open: `path` for reading.
  //   Returned: false after a refusal (Rule::kCannotOpen naming the file
  //             and the system's reason); true otherwise
  bool Open(const std::string& path);
  // The input's name in messages: its path, or "standard input".
  const std::string& name() const { return name_; }
  // The reader of the input opened.
  CsvReader& reader() { return *reader_; }

 private:
  std::string name_;
  int fd_ = -1;
  bool close_ = false;
  std::unique_ptr<CsvReader> reader_;
};

// Writing CSV, for the commands that write what they read (quorvane-series,
// quorvane-fit).

// AppendCsvField: `text` as one field, quoted (its quotes doubled) where it
// holds a comma, a quote or a line end.
void AppendCsvField(std::string& out, const std::string& text);

// AppendCsvNumber: a comma, then `value` as the shortest text that reads
// back as the same double ("0.1", "inf", "-nan").
void AppendCsvNumber(std::string& out, double value);

}  // namespace support
