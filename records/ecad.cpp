// ECA&D daily series (SS_*.txt, CC_*.txt) and its station and source lists.
//
// A series file opens with free text (the terms, the column description),
// then the column heading line " STAID,    SOUID,    DATE,   SS, Q_SS" and
// one comma-separated, blank-padded line per day.  Sunshine SS is in 0.1 h,
// cloud cover CC in oktas; the quality code is 0 (valid), 1 (suspect) or 9
// (missing), and -9999 is the missing value.
#include <string>
#include <vector>

#include "model/model.hpp"
#include "records/importer.hpp"
#include "records/provider_text.hpp"

namespace records::importer {
namespace {

struct Columns {
  int staid = -1, souid = -1, date = -1, value = -1, quality = -1;
  Quantity quantity = kSunshine;
  std::size_t count = 0;
};

// The columns of the heading line (the first with STAID and DATE among its
// fields); false, after a message, when it names neither SS nor CC with its
// quality code.
bool HeadingColumns(const std::string& path, long line, const std::vector<std::string_view>& f,
                    Columns& c) {
  c.count = f.size();
  c.staid = ColumnOf(f, "STAID");
  c.souid = ColumnOf(f, "SOUID");
  c.date = ColumnOf(f, "DATE");
  const int ss = ColumnOf(f, "SS"), cc = ColumnOf(f, "CC");
  if (c.date < 0)
    return LineError(path, line, "the column heading has no DATE: not an ECA&D daily series");
  if (ss < 0 && cc < 0)
    return LineError(path, line,
                     "the column heading names neither SS (sunshine) nor CC (cloud cover): not "
                     "an ECA&D series of either");
  if (ss >= 0 && cc >= 0)
    return LineError(path, line, "the column heading names both SS and CC: one a file");
  c.quantity = ss >= 0 ? kSunshine : kCloud;
  c.value = ss >= 0 ? ss : cc;
  c.quality = ColumnOf(f, ss >= 0 ? "Q_SS" : "Q_CC");
  if (c.quality < 0)
    return LineError(path, line,
                     std::string("the column heading has no ") + (ss >= 0 ? "Q_SS" : "Q_CC") +
                         ", the quality code");
  return true;
}

// The reason for a value `raw` with quality code `quality` (0, 1 or 9).
Reason EcadReason(long raw, long quality, const Options& options) {
  if (raw == -9999 || quality == 9) return kMissing;
  if (quality == 1 && !options.keep_suspect) return kSuspect;
  return kKept;
}

// Where the station list's or source list's columns stand.
struct SiteColumns {
  int staid = -1, souid = -1, lat = -1, lon = -1;
  std::size_t count = 0;
};

// The columns of a station list (STAID,STANAME,CN,LAT,LON,HGHT) or source
// list (STAID,SOUID,SOUNAME,CN,LAT,LON,HGHT,ELEI,START,STOP,PARID,PARNAME)
// line without a heading, by its number of fields.
bool ColumnsByCount(std::size_t count, SiteColumns& c) {
  c.count = count;
  c.staid = 0;
  if (count == 6) {
    c.lat = 3, c.lon = 4;
    return true;
  }
  if (count == 12) {
    c.souid = 1, c.lat = 4, c.lon = 5;
    return true;
  }
  return false;
}

// A series file, line by line: free text up to the column heading, then
// one value a line.
class EcadReader : public RecordReader {
 public:
  EcadReader(const std::string& path, const Options& options, std::uint32_t file)
      : path_(path), options_(options), file_(file) {}

  bool Line(std::string_view line, long n, Records& records) override {
    if (!heading_) {
      Split(line, ',', f_);
      if (ColumnOf(f_, "STAID") < 0 || ColumnOf(f_, "DATE") < 0) return true;
      heading_ = true;
      return HeadingColumns(path_, n, f_, c_);
    }
    if (IsBlankLine(line)) return true;
    const char* name = c_.quantity == kSunshine ? "SS" : "CC";
    const char* quality_name = c_.quantity == kSunshine ? "Q_SS" : "Q_CC";
    Split(line, ',', f_);
    if (f_.size() != c_.count)
      return LineError(path_, n,
                       std::to_string(f_.size()) + " fields where the column heading has " +
                           std::to_string(c_.count) + ": \"" + Shown(line) + "\"");
    if (!StationId(f_[c_.staid], true, id_))
      return FieldError(support::Rule::kNoIdentifier, path_, n, c_.staid + 1, "STAID", f_[c_.staid],
                        "is not a station identifier (letters, digits, '.', '-', '_')");
    std::int32_t date;
    if (!ParseDate(f_[c_.date], date))
      return FieldError(support::Rule::kNoDate, path_, n, c_.date + 1, "DATE", f_[c_.date],
                        "is not a date YYYYMMDD");
    long raw, quality;
    if (!ParseWhole(f_[c_.value], raw))
      return FieldError(support::Rule::kNoNumber, path_, n, c_.value + 1, name, f_[c_.value],
                        "is no whole number");
    if (!ParseWhole(f_[c_.quality], quality) || (quality != 0 && quality != 1 && quality != 9))
      return FieldError(support::Rule::kOutOfRange, path_, n, c_.quality + 1, quality_name,
                        f_[c_.quality],
                        "is not a quality code 0 (valid), 1 (suspect) or 9 (missing)");
    const std::uint32_t station = StationOf(records, id_);
    if (c_.souid >= 0 && records.sources[station].empty())
      records.sources[station].assign(f_[c_.souid]);
    // One IEEE operation on the whole number: 0.1 h to hours, oktas to a fraction.
    const double amount =
        c_.quantity == kSunshine ? static_cast<double>(raw) / 10 : static_cast<double>(raw) / 8;
    AddValue(records, station, date, c_.quantity, EcadReason(raw, quality, options_), amount, file_,
             n);
    return true;
  }

  bool End(long last, Records&) override {
    if (heading_) return true;
    return LineError(path_, last,
                     "the file ends without the column heading line (STAID, SOUID, DATE, SS, "
                     "Q_SS or CC, Q_CC): not an ECA&D daily series of sunshine or cloud cover");
  }

 private:
  std::string path_;
  Options options_;
  std::uint32_t file_;
  Columns c_;
  bool heading_ = false;
  std::vector<std::string_view> f_;
  std::string id_;
};

}  // namespace

std::unique_ptr<RecordReader> MakeEcadReader(const std::string& path, const Options& options,
                                             std::uint32_t file) {
  return std::make_unique<EcadReader>(path, options, file);
}

bool SignedDms(std::string_view text, int limit, double three[3], std::string& what) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  long part[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = i < 2 ? text.find(':') : text.size();
    const std::string_view piece = text.substr(0, end);
    if (end == std::string_view::npos || piece.empty() || piece.size() > 3 ||
        piece.find_first_not_of("0123456789") != std::string_view::npos) {
      what = "is not an angle +DD:MM:SS";
      return false;
    }
    ParseWhole(piece, part[i]);
    text.remove_prefix(i < 2 ? end + 1 : end);
  }
  if (part[1] >= 60 || part[2] >= 60) {
    what = "has minutes or seconds of 60 or more";
    return false;
  }
  if (part[0] * 3600 + part[1] * 60 + part[2] > limit * 3600L) {
    what = "is beyond " + std::to_string(limit) + " degrees";
    return false;
  }
  // The model applies the sign of the degrees to minutes and seconds, and
  // reads degrees 0 (or -0) as north or east, taking minutes and seconds
  // with their own signs then.  So the sign goes on the degrees, or, where
  // they are 0, on the minutes and on the seconds: -00:30:15 is 0 -30 -15
  // (-0.504 degrees), never 0 -30 15 (-0.496).  A zero stays +0.
  for (int i = 0; i < 3; ++i) three[i] = static_cast<double>(part[i]);
  if (negative) {
    if (part[0] != 0) {
      three[0] = -three[0];
    } else {
      if (part[1] != 0) three[1] = -three[1];
      if (part[2] != 0) three[2] = -three[2];
    }
  }
  return true;
}

bool ReadEcadSites(const std::string& path, std::string_view text, const Records& records,
                   std::vector<Site>& sites) {
  // A heading line (STAID and LAT and LON among its fields) is looked for
  // first: what stands before it is free text.  Without one, every line is
  // a station or source line, told apart by its number of fields.
  std::vector<std::string_view> f;
  SiteColumns c;
  bool heading = false;
  long first_data = 0;
  {
    Lines lines(path, text);
    std::string_view line;
    while (lines.Next(line)) {
      Split(line, ',', f);
      if (ColumnOf(f, "STAID") >= 0 && ColumnOf(f, "LAT") >= 0 && ColumnOf(f, "LON") >= 0) {
        c.count = f.size();
        c.staid = ColumnOf(f, "STAID");
        c.souid = ColumnOf(f, "SOUID");
        c.lat = ColumnOf(f, "LAT");
        c.lon = ColumnOf(f, "LON");
        heading = true;
        first_data = lines.number() + 1;
        break;
      }
    }
    if (lines.failed()) return false;
  }
  // Per station: whether a line matched its source, to prefer that line.
  std::vector<bool> by_source(sites.size(), false);
  Lines lines(path, text);
  std::string_view line;
  std::string id;
  bool any = false;
  while (lines.Next(line)) {
    if (lines.number() < first_data || IsBlankLine(line)) continue;
    const long n = lines.number();
    Split(line, ',', f);
    if (!heading && !ColumnsByCount(f.size(), c))
      return LineError(path, n,
                       "\"" + Shown(line) +
                           "\" is no line of ECA&D's station list (STAID,STANAME,CN,LAT,LON,HGHT) "
                           "or source list (STAID,SOUID,SOUNAME,CN,LAT,LON,HGHT,ELEI,START,STOP,"
                           "PARID,PARNAME)");
    if (f.size() != c.count)
      return LineError(path, n,
                       std::to_string(f.size()) + " fields where the list has " +
                           std::to_string(c.count) + ": \"" + Shown(line) + "\"");
    if (!StationId(f[c.staid], true, id))
      return FieldError(support::Rule::kNoIdentifier, path, n, c.staid + 1, "STAID", f[c.staid],
                        "is not a station identifier (letters, digits, '.', '-', '_')");
    double lat[3], lon[3];
    std::string what;
    if (!SignedDms(f[c.lat], 90, lat, what))
      return FieldError(support::Rule::kOutOfRange, path, n, c.lat + 1, "LAT", f[c.lat],
                        what.c_str());
    if (!SignedDms(f[c.lon], 180, lon, what))
      return FieldError(support::Rule::kOutOfRange, path, n, c.lon + 1, "LON", f[c.lon],
                        what.c_str());
    any = true;
    const auto found = records.index.find(id);
    if (found == records.index.end()) continue;
    const std::uint32_t station = found->second;
    const bool source =
        c.souid >= 0 && !records.sources[station].empty() && f[c.souid] == records.sources[station];
    if (by_source[station] || (sites[station].known && !source)) continue;
    by_source[station] = source;
    Site& site = sites[station];
    site.known = true;
    for (int i = 0; i < 3; ++i) site.six[i] = lat[i], site.six[3 + i] = lon[i];
  }
  if (lines.failed()) return false;
  if (!any)
    return LineError(path, lines.number(),
                     "the file ends without a station: not ECA&D's station list or source list");
  return true;
}

}  // namespace records::importer
