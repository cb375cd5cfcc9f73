// quorvane-import FORMAT [options] FILE...: daily records of ECA&D,
// GHCN-Daily, DWD or KNMI as one tidy daily series
// (station,date,sunshine_hours,cloud_cover,cloud_window) on standard output
// or in -o OUT.csv, and with --stations-out the stations' coordinates as a
// station list, so that quorvane-series can take both as they are.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files.hpp"
#include "importer.hpp"
#include "model.hpp"
#include "station_list.hpp"

namespace {

using importer::Format;

const char* kUsage =
    "usage: quorvane-import FORMAT [options] FILE...\n"
    "Reads daily station records (FORMAT ecad, ghcn, dwd or knmi) and writes one CSV line\n"
    "per station and day: station,date,sunshine_hours,cloud_cover,cloud_window.\n"
    "  -o OUT.csv            write the series to OUT.csv (replaced whole on success)\n"
    "  --stations-out FILE   write the stations' coordinates as a station list\n"
    "  --site \"LAT_DEG LAT_MIN LAT_SEC LON_DEG LON_MIN LON_SEC\"\n"
    "                        coordinates of the one station of the files\n"
    "  --stations FILE       coordinates from a station list, by the provider's identifier\n"
    "  --ecad-stations FILE  ecad: coordinates from ECA&D's station list or source list\n"
    "  --ghcn-stations FILE  ghcn: coordinates from ghcnd-stations.txt\n"
    "  --dwd-stations FILE   dwd: coordinates from KL_Tageswerte_Beschreibung_Stationen.txt\n"
    "                        or Metadaten_Geographie_*.txt\n"
    "  --keep-suspect        ecad: keep values of quality code 1 (suspect)\n"
    "  --keep-flagged        ghcn: keep values with a quality flag\n"
    "  --cloud ELEMENT       ghcn: ACSH (default) or ACSC, sunrise to sunset;\n"
    "                        ACMH or ACMC, midnight to midnight\n"
    "  -h, --help            this text\n"
    "A summary per station (days, values kept and not kept by reason) goes to standard\n"
    "error.  See quorvane-import(1).\n";

// Where the stations' coordinates come from.
enum class SiteSource { kNone, kSite, kList, kProvider };

struct Command {
  Format format = Format::kEcad;
  importer::Options options;
  std::vector<std::string> files;
  std::string output;        // -o; empty: standard output
  std::string stations_out;  // --stations-out
  SiteSource source = SiteSource::kNone;
  std::string source_option;  // as given, for messages
  std::string source_value;   // the six numbers, or the file
};

// Writes one line and the usage hint to standard error; returns 2.
int Usage(const char* format, const char* argument) {
  support::Fail(format, argument);
  std::fputs("Try 'quorvane-import --help'.\n", stderr);
  return 2;
}

// An option that only one FORMAT takes.
struct FormatOption {
  const char* name;
  Format format;
};
const FormatOption kFormatOptions[] = {
    {"--ecad-stations", Format::kEcad}, {"--keep-suspect", Format::kEcad},
    {"--ghcn-stations", Format::kGhcn}, {"--keep-flagged", Format::kGhcn},
    {"--cloud", Format::kGhcn},         {"--dwd-stations", Format::kDwd}};

bool TakesValue(const std::string& name) {
  return name == "-o" || name == "--stations-out" || name == "--site" || name == "--stations" ||
         name == "--ecad-stations" || name == "--ghcn-stations" || name == "--dwd-stations" ||
         name == "--cloud";
}

bool IsFlag(const std::string& name) {
  return name == "--keep-suspect" || name == "--keep-flagged";
}

// Reads the command line into `command`; returns -1 to go on, or the exit
// status (0 after --help, 2 after a message).
int ParseCommandLine(int argc, char** argv, Command& command) {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::string name = arg, value;
    bool has_value = false;
    const std::size_t equals = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      has_value = true;
    } else if (arg.compare(0, 2, "-o") == 0 && arg.size() > 2) {
      name = "-o";
      value = arg.substr(2);
      has_value = true;
    }
    if (IsFlag(name) && !has_value) {
      options.emplace_back(name, "");
      continue;
    }
    if (!TakesValue(name)) return Usage("unknown option \"%s\"", stations::Visible(arg).c_str());
    if (!has_value) {
      if (i + 1 >= argc) return Usage("%s needs a value", name.c_str());
      value = argv[++i];
    }
    options.emplace_back(name, value);
  }
  if (operands.empty()) return Usage("%s", "no FORMAT (ecad, ghcn, dwd or knmi) given");
  if (!importer::ParseFormat(operands[0], command.format))
    return Usage("\"%s\" is no FORMAT (ecad, ghcn, dwd or knmi)",
                 stations::Visible(operands[0]).c_str());
  command.files.assign(operands.begin() + 1, operands.end());
  if (command.files.empty()) return Usage("%s", "no FILE given");

  std::vector<std::string> seen;
  for (const auto& [name, value] : options) {
    for (const std::string& s : seen)
      if (s == name) return Usage("%s is given twice", name.c_str());
    seen.push_back(name);
    for (const FormatOption& o : kFormatOptions)
      if (name == o.name && o.format != command.format) {
        support::Fail("%s is an option of the format %s, not of %s", name.c_str(),
                    importer::FormatName(o.format), importer::FormatName(command.format));
        std::fputs("Try 'quorvane-import --help'.\n", stderr);
        return 2;
      }
    if (value.empty() && !IsFlag(name)) return Usage("%s needs a value", name.c_str());
    if (name == "-o") {
      command.output = value;
    } else if (name == "--stations-out") {
      command.stations_out = value;
    } else if (name == "--keep-suspect") {
      command.options.keep_suspect = true;
    } else if (name == "--keep-flagged") {
      command.options.keep_flagged = true;
    } else if (name == "--cloud") {
      if (value != "ACSH" && value != "ACSC" && value != "ACMH" && value != "ACMC")
        return Usage("--cloud: \"%s\" is not ACSH, ACSC, ACMH or ACMC",
                     stations::Visible(value).c_str());
      command.options.cloud = value;
    } else {
      if (command.source != SiteSource::kNone) {
        support::Fail("%s and %s both give coordinates: give one", command.source_option.c_str(),
                    name.c_str());
        std::fputs("Try 'quorvane-import --help'.\n", stderr);
        return 2;
      }
      command.source = name == "--site"       ? SiteSource::kSite
                       : name == "--stations" ? SiteSource::kList
                                              : SiteSource::kProvider;
      command.source_option = name;
      command.source_value = value;
    }
  }
  if (command.source != SiteSource::kNone && command.stations_out.empty())
    return Usage("%s gives coordinates for --stations-out, which is not given",
                 command.source_option.c_str());
  if (command.source == SiteSource::kNone && !command.stations_out.empty())
    return Usage("%s",
                 "--stations-out needs the coordinates: --site, --stations or the provider's "
                 "station file");
  if (!command.output.empty() && command.output == command.stations_out)
    return Usage("-o and --stations-out name the same file \"%s\"",
                 stations::Visible(command.output).c_str());
  return -1;
}

// The sites of the imported stations from the source the command names;
// false after a message.
bool ReadSites(const Command& command, const importer::Records& records,
               const std::vector<importer::Day>& days, std::vector<importer::Site>& sites) {
  sites.assign(records.stations.size(), importer::Site{});
  switch (command.source) {
    case SiteSource::kNone:
      return true;
    case SiteSource::kSite: {
      importer::Site site;
      if (!importer::ParseSite(command.source_value, site)) return false;
      if (records.stations.size() > 1)
        return support::Fail(
            "--site gives the coordinates of one station, and the files hold %zu "
            "(%s, %s, ...): give them with --stations",
            records.stations.size(), records.stations[0].c_str(), records.stations[1].c_str());
      if (!sites.empty()) sites[0] = site;
      return true;
    }
    case SiteSource::kList:
      return importer::ReadListSites(command.source_value, command.format, records, sites);
    case SiteSource::kProvider:
      break;
  }
  std::string text;
  if (!importer::ReadWholeFile(command.source_value, text)) return false;
  switch (command.format) {
    case Format::kEcad:
      return importer::ReadEcadSites(command.source_value, text, records, sites);
    case Format::kGhcn:
      return importer::ReadGhcnSites(command.source_value, text, records, sites);
    case Format::kDwd:
      return importer::ReadDwdSites(command.source_value, text, records, days, sites);
    case Format::kKnmi:
      break;
  }
  return support::Fail("%s: KNMI files come with no station file of their own",
                     command.source_option.c_str());
}

// The station list of the stations with coordinates, in `order`; names the
// others on standard error.
std::string StationListText(const Command& command, const importer::Records& records,
                            const std::vector<std::uint32_t>& order,
                            const std::vector<importer::Site>& sites) {
  std::string text;
  for (std::uint32_t s : order) {
    if (sites[s].known) {
      text += stations::StationLine(records.stations[s], sites[s].six);
    } else {
      support::Fail("%s: station %s is missing: %s gives no coordinates for it",
                  command.stations_out.c_str(), records.stations[s].c_str(),
                  stations::Visible(command.source_value).c_str());
    }
  }
  return text;
}

// A hint where GHCN-Daily files hold cloudiness, but not of the element chosen.
void CloudHint(const Command& command, const importer::Records& records,
               const std::vector<importer::Tally>& tallies) {
  for (const auto& [element, lines] :
       importer::UnchosenCloudLines(command.format, records, tallies))
    support::Fail("note: the files hold no %s line but %ld %s lines (--cloud %s takes them)",
                command.options.cloud.c_str(), lines, element.c_str(), element.c_str());
}

bool WriteAll(std::FILE* file, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Writes the series and the station list; false after a message, with
// nothing written under -o.
bool WriteOutputs(const Command& command, const std::string& csv, const std::string* list) {
  support::Output outputs[2];
  int count = 0;
  if (!command.output.empty()) outputs[count++] = {command.output.c_str(), nullptr, -1};
  if (list != nullptr) outputs[count++] = {command.stations_out.c_str(), nullptr, -1};
  if (count > 0 && !support::OpenOutputs(outputs, count)) return false;
  if (!command.output.empty() && !WriteAll(outputs[0].file, csv)) {
    support::CheckOutput(outputs[0]);
    support::DiscardOutputs(outputs, count);
    return false;
  }
  if (list != nullptr && !WriteAll(outputs[count - 1].file, *list)) {
    support::CheckOutput(outputs[count - 1]);
    support::DiscardOutputs(outputs, count);
    return false;
  }
  // In a pipe into quorvane-series the station list is in place before the
  // series' first byte.
  if (count > 0 && !support::CommitOutputs(outputs, count)) return false;
  if (command.output.empty() && (!WriteAll(stdout, csv) || std::fflush(stdout) != 0))
    return support::Fail("standard output: cannot write: %s", std::strerror(errno));
  return true;
}

int Run(Command& command) {
  importer::Records records;
  if (!importer::ReadFiles(command.format, command.files, command.options, records)) return 1;
  std::vector<importer::Day> days;
  std::vector<importer::Tally> tallies;
  if (!importer::CollectDays(records, days, tallies)) return 1;
  const std::vector<std::uint32_t> order = importer::StationOrder(records);
  std::vector<importer::Site> sites;
  if (!ReadSites(command, records, days, sites)) return 1;
  std::string csv;
  importer::AppendCsv(records, days, importer::CloudWindow(command.format, command.options), csv);
  std::string list;
  if (!command.stations_out.empty()) list = StationListText(command, records, order, sites);
  if (!WriteOutputs(command, csv, command.stations_out.empty() ? nullptr : &list)) return 1;
  CloudHint(command, records, tallies);
  std::fputs(importer::Summary(records, order, tallies, "quorvane-import: ").c_str(), stderr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  support::SetProgramName("quorvane-import");
  Command command;
  const int status = ParseCommandLine(argc, argv, command);
  if (status >= 0) return status;
  return Run(command);
}
