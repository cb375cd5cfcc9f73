// The data files of an import read as streams: memory for one station's
// values at a time (see StreamedImport in importer.hpp).
//
// The first reading goes through every line of every file, in order, with
// the format's reader (every check of the format on every line), and keeps
// per station the stretches of the files that hold its lines: a stretch
// runs from a line of the station to its last line before a line of
// another station (lines without values in between, such as GHCN-Daily's
// other elements, are read again and give nothing).  The second reading
// takes each station's stretches in the order of the series.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "records/importer.hpp"
#include "records/provider_text.hpp"
#include "support/progress.hpp"
#include "support/refusal.hpp"
#include "support/station_list.hpp"

namespace records::importer {

// Lines [first_line, ...) of a file, bytes [begin, end).
struct StreamedImport::Stretch {
  std::uint32_t file;
  long first_line;
  std::uint64_t begin, end;
};

// A data file as the first reading found it.
struct StreamedImport::DataFile {
  std::string path;
  struct stat state;
  std::unique_ptr<RecordReader> reader;  // after the file's last line: its heading known
};

namespace {

constexpr const char* kChangedWords =
    "changed while it was read; the series written is not to be used";

std::string Shown(const std::string& path) {
  return support::stations::Visible(path, std::string::npos);
}

// The same file as it was: the same inode, size and time of the last change.
bool SameState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Opens a regular file for reading; -1 after a message.  O_NONBLOCK: a FIFO
// given by mistake is refused, not waited on.
int OpenRegular(const std::string& path, struct stat& state) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    FileError(support::Rule::kCannotOpen, Shown(path),
              std::string("cannot open: ") + std::strerror(errno));
    return -1;
  }
  if (fstat(fd, &state) != 0) {
    const int error = errno;
    close(fd);
    FileError(support::Rule::kCannotRead, Shown(path),
              std::string("cannot read: ") + std::strerror(error));
    return -1;
  }
  if (!S_ISREG(state.st_mode)) {
    close(fd);
    FileError(support::Rule::kCannotRead, Shown(path),
              std::string("cannot read: ") +
                  (S_ISDIR(state.st_mode) ? std::strerror(EISDIR) : "not a regular file"));
    return -1;
  }
  return fd;
}

// The order of a station's values: date, quantity, then file and line, so
// that of a value given twice the first read comes first.
bool ValueBefore(const Value& a, const Value& b) {
  if (a.date != b.date) return a.date < b.date;
  if (a.quantity != b.quantity) return a.quantity < b.quantity;
  if (a.file != b.file) return a.file < b.file;
  return a.line < b.line;
}

}  // namespace

StreamedImport::StreamedImport(Format format, const Options& options)
    : format_(format), options_(options) {}

StreamedImport::~StreamedImport() {
  if (open_fd_ >= 0) close(open_fd_);
}

bool StreamedImport::Read(const std::vector<std::string>& paths) {
  support::Progress progress(progress_command_ != nullptr ? progress_command_ : "", "lines", -1,
                             progress_command_ != nullptr);
  long lines_read = 0;
  for (const std::string& path : paths) {
    struct stat state;
    const int fd = OpenRegular(path, state);
    if (fd < 0) return false;
    // The same file twice would only show as each of its days given twice.
    for (const DataFile& earlier : files_)
      if (earlier.state.st_dev == state.st_dev && earlier.state.st_ino == state.st_ino) {
        close(fd);
        return FileError(support::Rule::kFileTwice, path,
                         "the file is given twice (as " + earlier.path + " too)");
      }
    const auto file = static_cast<std::uint32_t>(files_.size());
    files_.push_back({path, state, MakeRecordReader(format_, path, options_, records_)});
    RecordReader& reader = *files_.back().reader;
    FileLines lines(fd, path, 0, static_cast<std::uint64_t>(state.st_size), 1);
    std::string_view line;
    std::uint64_t start, after;
    std::uint32_t last_station = 0;
    bool stretch_open = false;  // a stretch of last_station goes on in this file
    bool ok = true;
    while (ok && lines.Next(line, start, after)) {
      progress.Update(++lines_read);
      ok = reader.Line(line, lines.number(), records_);
      const std::size_t stations = records_.stations.size();
      if (stretches_.size() < stations) {
        stretches_.resize(stations);
        last_days_.resize(stations, 0);
        for (auto& dates : last_date_) dates.resize(stations, 0);
        out_of_order_.resize(stations, false);
      }
      for (const Value& v : records_.values) {
        std::int32_t& last = last_date_[v.quantity][v.station];
        if (v.date <= last) out_of_order_[v.station] = true;
        last = v.date;
        last_days_[v.station] = std::max(last_days_[v.station], v.date);
        if (stretch_open && v.station == last_station) {
          stretches_[v.station].back().end = after;
        } else {
          stretches_[v.station].push_back({file, lines.number(), start, after});
          last_station = v.station;
          stretch_open = true;
        }
      }
      records_.values.clear();
    }
    close(fd);
    if (!ok || lines.failed() || !reader.End(lines.number(), records_)) return false;
  }
  return true;
}

bool StreamedImport::Unchanged(std::uint32_t file, int fd) const {
  struct stat now;
  if (fstat(fd, &now) == 0 && SameState(now, files_[file].state)) return true;
  return FileError(support::Rule::kChanged, Shown(files_[file].path), kChangedWords);
}

int StreamedImport::OpenAgain(std::uint32_t file) {
  if (open_fd_ >= 0 && open_file_ == file) return open_fd_;
  if (open_fd_ >= 0) close(open_fd_);
  struct stat state;
  open_fd_ = OpenRegular(files_[file].path, state);
  open_file_ = file;
  if (open_fd_ >= 0 && !Unchanged(file, open_fd_)) {
    close(open_fd_);
    open_fd_ = -1;
  }
  return open_fd_;
}

// The values of `station`, read again from its stretches and sorted.
bool StreamedImport::Gather(std::uint32_t station, std::vector<Value>& values) {
  records_.values.clear();
  for (const Stretch& s : stretches_[station]) {
    const int fd = OpenAgain(s.file);
    if (fd < 0) return false;
    const DataFile& file = files_[s.file];
    FileLines lines(fd, file.path, s.begin, s.end, s.first_line);
    std::string_view line;
    std::uint64_t start, after;
    while (lines.Next(line, start, after))
      if (!file.reader->Line(line, lines.number(), records_)) return false;
    if (lines.failed()) return false;
  }
  values.swap(records_.values);
  records_.values.clear();
  for (const Value& v : values)
    if (v.station != station)  // a line of another station where this one's stood
      return FileError(support::Rule::kChanged, Shown(files_[v.file].path), kChangedWords);
  std::sort(values.begin(), values.end(), ValueBefore);
  return true;
}

bool StreamedImport::CheckTwice() {
  std::vector<Value> values;
  std::vector<Day> days;
  std::vector<Tally> tallies(records_.stations.size());
  for (std::uint32_t s : StationOrder(records_)) {
    if (!out_of_order_[s]) continue;
    days.clear();
    if (!Gather(s, values) || !JoinDays(records_, values, days, tallies)) return false;
  }
  return true;
}

bool StreamedImport::Write(Window window, const std::function<bool(const std::string&)>& put,
                           std::vector<Tally>& tallies) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  tallies.assign(records_.stations.size(), Tally{});
  std::string csv = "station,date,sunshine_hours,cloud_cover,cloud_window\n";
  std::vector<Value> values;
  std::vector<Day> days;
  const std::vector<std::uint32_t> order = StationOrder(records_);
  support::Progress progress(progress_command_ != nullptr ? progress_command_ : "", "stations",
                             static_cast<long>(order.size()), progress_command_ != nullptr);
  long written = 0;
  for (std::uint32_t s : order) {
    progress.Update(written++);
    days.clear();
    if (!Gather(s, values) || !JoinDays(records_, values, days, tallies)) return false;
    AppendCsvRows(records_, days, window, csv);
    if (csv.size() >= kPiece) {
      if (!put(csv)) return false;
      csv.clear();
    }
  }
  if (!csv.empty() && !put(csv)) return false;
  if (open_fd_ >= 0) close(open_fd_);
  open_fd_ = -1;
  // Every file as it was at the first reading, to the end.
  for (std::uint32_t f = 0; f < files_.size(); ++f) {
    struct stat now;
    if (stat(files_[f].path.c_str(), &now) != 0 || !SameState(now, files_[f].state))
      return FileError(support::Rule::kChanged, Shown(files_[f].path), kChangedWords);
  }
  return true;
}

}  // namespace records::importer
