// Coordinates given by the user (--site, --stations), and whole files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "records/importer.hpp"
#include "records/provider_text.hpp"
#include "support/files.hpp"
#include "support/refusal.hpp"
#include "support/station_list.hpp"

namespace records::importer {

// Each list line's name is turned into a station id by StationId, and the id is looked up in
// records.index. Names that no data file holds are skipped without a message. A station that is
// named again is refused, and the refusal gives the line that named it first. `sites` must already
// hold one entry per station of `records`, as ReadSites makes it.
bool ReadListSites(const std::string& path, Format format, const Records& records,
                   std::vector<Site>& sites) {
  std::vector<support::stations::Station> list;
  if (!support::stations::ReadStationList(path, kMaxStationName, list)) return false;
  // ECA&D, DWD and KNMI number their stations: "00433" in a list is 433.
  const bool numeric = format != Format::kGhcn;
  // For each station, the list line that gave its site, or 0 while no line has.
  std::vector<long> line_of(sites.size(), 0);
  std::string id;
  for (const support::stations::Station& s : list) {
    StationId(s.name, numeric, id);
    const auto found = records.index.find(id);
    if (found == records.index.end()) continue;
    const std::uint32_t station = found->second;
    // A second list line for a station that already has its site: both lines are refused, not
    // merged.
    if (line_of[station] != 0) {
      // The name as the list holds it (a name of up to kMaxStationName
      // safe characters), uncut.
      support::Refusal r;
      r.rule = support::Rule::kDuplicate;
      r.file = path;
      r.line = s.line;
      r.column = 1;
      r.field = "name";
      r.at = support::PartAt("field", 1, 0, r.field);
      r.value = s.name;
      r.reason = "\"" + s.name + "\" is station " + id + ", as line " +
                 std::to_string(line_of[station]) + " is";
      return support::Refuse(r);
    }
    line_of[station] = s.line;
    // Only stations the list names become known; every other station keeps the Site it came in
    // with.
    sites[station].known = true;
    for (int i = 0; i < support::stations::kSiteFields; ++i) sites[station].six[i] = s.site[i];
  }
  return true;
}

// Splits `text` on runs of blanks and tabs, so "52 5 0  4 19 0" gives six fields. Each field must
// be a finite decimal, and the six together must pass CheckSite. After a refusal, `site.six` may
// already hold the numbers read before the refused one, and `known` is left untouched.
bool ParseSite(const std::string& text, Site& site) {
  std::vector<std::string_view> f;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) f.push_back(std::string_view(text).substr(start, i - start));
  }
  support::Refusal r;
  r.option = "--site";
  if (f.size() != support::stations::kSiteFields) {
    r.rule = support::Rule::kNotSixNumbers;
    r.value = text;
    r.reason = "\"" + Shown(text) +
               "\" is not six numbers \"LAT_DEG LAT_MIN LAT_SEC LON_DEG LON_MIN LON_SEC\"";
    return support::Refuse(r);
  }
  std::string texts[support::stations::kSiteFields];
  for (int i = 0; i < support::stations::kSiteFields; ++i) {
    texts[i] = std::string(f[i]);
    if (!ParseDecimal(f[i], site.six[i])) {
      r.rule = support::Rule::kNoNumber;
      r.column = i + 1;
      r.field = support::stations::kSiteFieldNames[i];
      r.at = support::PartAt("number", r.column, 0, r.field);
      r.value = texts[i];
      r.reason = "\"" + Shown(f[i]) + "\" is not a finite number";
      return support::Refuse(r);
    }
  }
  support::stations::SiteFault fault;
  // CheckSite sees the texts as well as the numbers, so its refusal can quote what the user wrote.
  if (!support::stations::CheckSite(site.six, texts, fault)) {
    r = support::stations::SiteRefusal(fault, texts, "number", 1);
    r.option = "--site";
    return support::Refuse(r);
  }
  site.known = true;
  return true;
}

bool ReadSites(Format format, const SiteRequest& request, const Records& records,
               const std::vector<std::int32_t>& last_days, std::vector<Site>& sites) {
  // Each station starts unknown, so kNone returns with no station known.
  sites.assign(records.stations.size(), Site{});
  switch (request.source) {
    case SiteSource::kNone:
      return true;
    case SiteSource::kSite: {
      Site site;
      if (!ParseSite(request.value, site)) return false;
      // One --site fits a single station; with no stations, `sites` is empty and nothing is set.
      if (records.stations.size() > 1)
        return support::Fail(
            "%s gives the coordinates of one station, and the files hold %zu "
            "(%s, %s, ...): give them with %s",
            request.option.c_str(), records.stations.size(), records.stations[0].c_str(),
            records.stations[1].c_str(), request.list_option.c_str());
      if (!sites.empty()) sites[0] = site;
      return true;
    }
    case SiteSource::kList:
      return ReadListSites(request.value, format, records, sites);
    case SiteSource::kProvider:
      break;
  }
  // kProvider: the value names the provider's own station file, read whole and parsed by the
  // format's reader.
  std::string text;
  if (!ReadWholeFile(request.value, text)) return false;
  switch (format) {
    case Format::kEcad:
      return ReadEcadSites(request.value, text, records, sites);
    case Format::kGhcn:
      return ReadGhcnSites(request.value, text, records, sites);
    case Format::kDwd:
      // DWD site reading alone takes each station's last date.
      return ReadDwdSites(request.value, text, records, last_days, sites);
    case Format::kKnmi:
      break;
  }
  return support::Fail("%s: KNMI files come with no station file of their own",
                       request.option.c_str());
}

// Each station's latest date over `days`, starting from 0; `day.station` must index
// `records.stations`.
std::vector<std::int32_t> LastDays(const Records& records, const std::vector<Day>& days) {
  std::vector<std::int32_t> last(records.stations.size(), 0);
  for (const Day& day : days)
    if (day.date > last[day.station]) last[day.station] = day.date;
  return last;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  // Cleared first, so `text` keeps nothing of a file read earlier.
  text.clear();
  return support::stations::ReadRegularFile(path, text);
}

// Reads the files in order into one `records`, checking for cancellation before each file. Two
// paths that stat finds to be the same device and inode are refused, even when the paths differ. A
// path that stat cannot read is not recorded here and is left for ReadWholeFile to refuse.
bool ReadFiles(Format format, const std::vector<std::string>& paths, const Options& options,
               Records& records) {
  std::string text;
  std::vector<std::pair<dev_t, ino_t>> read;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (support::Stopped(options.cancel)) return false;
    const std::string& path = paths[i];
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
      for (std::size_t j = 0; j < read.size(); ++j)
        if (read[j] == std::make_pair(info.st_dev, info.st_ino))
          return FileError(support::Rule::kFileTwice, path,
                           "the file is given twice (as " + paths[j] + " too)");
      read.emplace_back(info.st_dev, info.st_ino);
    }
    if (!ReadWholeFile(path, text)) return false;
    if (!ReadRecords(format, path, text, options, records)) return false;
  }
  return true;
}

}  // namespace records::importer
