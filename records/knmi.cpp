// KNMI daily files (etmgeg_*.txt).
//
// Free text (source, comment, one line per element) up to the heading
// "# STN,YYYYMMDD,DDVEC,...", then one ','-separated, blank-padded line per
// day.  SQ is the sunshine duration in 0.1 h, -1 for under 0.05 h; NG the
// mean cloud cover of the day in octants, 9 for a sky that cannot be seen;
// a blank field is a missing value.  The file holds no coordinates.
#include <string>
#include <vector>

#include "model/model.hpp"
#include "records/importer.hpp"
#include "records/provider_text.hpp"

namespace records::importer {
namespace {

constexpr long kUnderHalfTenth = -1;  // SQ: under 0.05 h
constexpr long kInvisibleSky = 9;     // NG

// True for the heading line, "# STN,YYYYMMDD,..." (the '#' may be absent).
bool IsHeading(std::string_view line, std::vector<std::string_view>& f) {
  line = Trim(line);
  if (!line.empty() && line[0] == '#') line.remove_prefix(1);
  if (Trim(line).substr(0, 4) != "STN,") return false;
  Split(line, ',', f);
  return ColumnOf(f, "YYYYMMDD") >= 0;
}

// An etmgeg file, line by line: free text up to the heading, then a day
// a line.
class KnmiReader : public RecordReader {
 public:
  KnmiReader(const std::string& path, std::uint32_t file) : path_(path), file_(file) {}

  bool Line(std::string_view line, long n, Records& records) override {
    if (!heading_) {
      if (!IsHeading(line, f_)) return true;
      heading_ = true;
      id_column_ = ColumnOf(f_, "STN"), date_column_ = ColumnOf(f_, "YYYYMMDD");
      sq_ = ColumnOf(f_, "SQ"), ng_ = ColumnOf(f_, "NG");
      count_ = f_.size();
      if (sq_ < 0 || ng_ < 0)
        return LineError(path_, n,
                         std::string("the heading has no column ") + (sq_ < 0 ? "SQ" : "NG") +
                             " (sunshine duration, cloud cover)");
      return true;
    }
    if (IsBlankLine(line)) return true;
    if (!SplitRow(path_, n, line, ',', count_, f_)) return false;
    if (!StationId(f_[id_column_], true, id_))
      return FieldError(support::Rule::kNoIdentifier, path_, n, id_column_ + 1, "STN",
                        f_[id_column_],
                        "is not a station identifier (letters, digits, '.', '-', '_')");
    std::int32_t date;
    if (!ParseDate(f_[date_column_], date))
      return FieldError(support::Rule::kNoDate, path_, n, date_column_ + 1, "YYYYMMDD",
                        f_[date_column_], "is not a date YYYYMMDD");
    long tenths = 0, octants = 0;
    if (!f_[sq_].empty() && !ParseWhole(f_[sq_], tenths))
      return FieldError(support::Rule::kNoNumber, path_, n, sq_ + 1, "SQ", f_[sq_],
                        "is no whole number or blank");
    if (!f_[ng_].empty() && !ParseWhole(f_[ng_], octants))
      return FieldError(support::Rule::kNoNumber, path_, n, ng_ + 1, "NG", f_[ng_],
                        "is no whole number or blank");
    const std::uint32_t station = StationOf(records, id_);
    // -1 stands for under 0.05 h, which the series writes as 0 hours;
    // otherwise one IEEE operation, 0.1 h to hours.
    const double hours = tenths == kUnderHalfTenth ? 0.0 : static_cast<double>(tenths) / 10;
    AddValue(records, station, date, kSunshine, f_[sq_].empty() ? kMissing : kKept, hours, file_,
             n);
    Reason cover = kKept;
    if (f_[ng_].empty())
      cover = kMissing;
    else if (octants == kInvisibleSky)
      cover = kSkyInvisible;
    AddValue(records, station, date, kCloud, cover, static_cast<double>(octants) / 8, file_, n);
    return true;
  }

  bool End(long last, Records&) override {
    if (heading_) return true;
    return LineError(path_, last,
                     "the file ends without the heading line \"# STN,YYYYMMDD,...\": not a KNMI "
                     "daily file");
  }

 private:
  std::string path_;
  std::uint32_t file_;
  bool heading_ = false;
  int id_column_ = -1, date_column_ = -1, sq_ = -1, ng_ = -1;
  std::size_t count_ = 0;
  std::vector<std::string_view> f_;
  std::string id_;
};

}  // namespace

std::unique_ptr<RecordReader> MakeKnmiReader(const std::string& path, std::uint32_t file) {
  return std::make_unique<KnmiReader>(path, file);
}

}  // namespace records::importer
