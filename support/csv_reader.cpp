#include "support/csv_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/files.hpp"
#include "support/number_text.hpp"
#include "support/refusal.hpp"

namespace support {
namespace {

// Pieces of input: from 64 KiB (a short file costs little) doubling to 1 MiB.
constexpr std::size_t kFirstChunk = std::size_t{1} << 16;
constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// A file whose lines end in CR alone (as old Mac editors write them) would
// read as one record of fields holding CRs: refused where it shows.
constexpr const char* kLoneCarriageReturn =
    "a carriage return (\\r) without a line feed: lines end in LF or CR LF, not in CR alone";

}  // namespace

CsvReader::CsvReader(int fd) : fd_(fd), chunk_(kFirstChunk) {}

CsvReader::Result CsvReader::Fail(long line, std::size_t column, const std::string& what) {
  error_ = {line, column, what};
  return kError;
}

bool CsvReader::Fill() {
  if (eof_ || read_error_) return false;
  if (begin_ > 0 && begin_ >= buffer_.size() / 2) {
    buffer_.erase(0, begin_);
    begin_ = 0;
  }
  // At least as much again as the record read so far, so that a long
  // record is parsed again only a few times.
  const std::size_t pending = buffer_.size() - begin_;
  const std::size_t chunk = pending > chunk_ ? pending : chunk_;
  if (chunk_ < kChunk) chunk_ *= 2;
  const std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + chunk);
  ssize_t n;
  do {
    n = read(fd_, &buffer_[old_size], chunk);
  } while (n < 0 && errno == EINTR);
  buffer_.resize(old_size + (n > 0 ? static_cast<std::size_t>(n) : 0));
  if (n < 0) {
    read_error_ = true;
    error_ = {line_, 0, std::strerror(errno)};
    return false;
  }
  if (n == 0) eof_ = true;
  return n > 0;
}

CsvReader::Result CsvReader::Next(Record& record) {
  for (;;) {
    if (!started_) {
      if (buffer_.size() < 3 && !eof_) {
        if (!Fill() && read_error_) return kError;
        continue;
      }
      if (buffer_.compare(0, 3, kByteOrderMark) == 0) begin_ = 3;
      started_ = true;
    }
    const char* const base = buffer_.data();
    const std::size_t size = buffer_.size();
    bool need_more = false;
    const Result result = ParseRecord(base, size, record, need_more);
    if (!need_more) return result;
    if (size - begin_ > kMaxRecord)
      return Fail(line_, 1, "the record is longer than 64 MiB: is a quote not closed?");
    if (!Fill() && read_error_) return kError;
  }
}

// One attempt at the record that starts at begin_; need_more when the
// buffer ends before it does and more input may follow.
CsvReader::Result CsvReader::ParseRecord(const char* base, std::size_t size, Record& record,
                                         bool& need_more) {
  // Empty lines are no records.
  std::size_t p = begin_;
  for (;;) {
    if (p < size && base[p] == '\n') {
      ++p, ++line_;
    } else if (p + 1 < size && base[p] == '\r' && base[p + 1] == '\n') {
      p += 2, ++line_;
    } else {
      break;
    }
  }
  begin_ = p;
  if (p == size || (p + 1 == size && base[p] == '\r')) {
    need_more = !eof_;
    return kEnd;
  }
  record.fields.clear();
  record.line = line_;
  unquoted_.clear();
  unquoted_.reserve(size - begin_);  // no reallocation while the record is read
  long line = line_;
  // A position at the end of the buffer decides nothing until the input ends.
  auto undecided = [&](std::size_t at) { return at >= size && !eof_; };
  for (;;) {
    const std::size_t column = record.fields.size() + 1;
    Field field{nullptr, 0, line};
    std::size_t after;  // where the field's separator or line end stands
    if (p < size && base[p] == '"') {
      const std::size_t start = unquoted_.size();
      std::size_t q = p + 1;
      for (;;) {
        const void* found = q < size ? std::memchr(base + q, '"', size - q) : nullptr;
        if (found == nullptr) {
          if (!eof_) return need_more = true, kError;
          return Fail(field.line, column, "the quoted field is not closed");
        }
        const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - base);
        if (undecided(quote + 1)) return need_more = true, kError;
        for (std::size_t i = q; i < quote; ++i) line += base[i] == '\n';
        unquoted_.append(base + q, quote - q);
        if (quote + 1 < size && base[quote + 1] == '"') {
          unquoted_.push_back('"');
          q = quote + 2;
          continue;
        }
        q = quote + 1;
        break;
      }
      field.data = unquoted_.data() + start;
      field.size = unquoted_.size() - start;
      after = q;
      if (after < size && base[after] == '\r') {
        if (undecided(after + 1)) return need_more = true, kError;
        if (after + 1 == size || base[after + 1] == '\n') ++after;
      }
      if (after < size && base[after] == '\r') return Fail(line, column, kLoneCarriageReturn);
      if (after < size && base[after] != ',' && base[after] != '\n')
        return Fail(line, column, "text after the closing quote");
    } else {
      std::size_t e = p, carriage_returns = 0;
      for (; e < size && base[e] != ',' && base[e] != '\n'; ++e)
        carriage_returns += base[e] == '\r';
      if (undecided(e)) return need_more = true, kError;
      field.data = base + p;
      field.size = e - p;
      if ((e == size || base[e] == '\n') && field.size > 0 && base[e - 1] == '\r') {
        --field.size;
        --carriage_returns;
      }
      if (carriage_returns > 0) return Fail(line, column, kLoneCarriageReturn);
      after = e;
    }
    record.fields.push_back(field);
    if (after < size && base[after] == ',') {
      p = after + 1;
      continue;
    }
    // The record ends at its line end or at the end of the input.
    std::size_t raw_end = after;
    if (raw_end > begin_ && base[raw_end - 1] == '\r') --raw_end;
    record.raw = base + begin_;
    record.raw_size = raw_end - begin_;
    begin_ = after < size ? after + 1 : size;
    line_ = line + 1;
    return kRecord;
  }
}

void AppendCsvField(std::string& out, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendCsvNumber(std::string& out, double value) {
  support::NumberText text;
  out += ',';
  out += support::ShortestText(value, text);
}

CsvFile::~CsvFile() {
  reader_.reset();
  if (close_) close(fd_);
}

bool CsvFile::Open(const std::string& path) {
  if (path.empty() || path == "-") {
    name_ = "standard input";
    fd_ = 0;
  } else {
    name_ = path;
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      Refusal r;
      r.rule = Rule::kCannotOpen;
      r.file = path;
      r.reason = std::string("cannot open: ") + std::strerror(errno);
      return Refuse(r);
    }
    close_ = true;
  }
  reader_ = std::make_unique<CsvReader>(fd_);
  return true;
}

}  // namespace support
