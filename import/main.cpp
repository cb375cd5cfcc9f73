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

#include "model/model.hpp"
#include "records/importer.hpp"
#include "support/files.hpp"
#include "support/options.hpp"
#include "support/station_list.hpp"

namespace {

using records::importer::Format;

// Handed to ReadCommandLine as the command's help text.
const char* kUsage =
    "usage: quorvane-import FORMAT [options] FILE...\n"
    "Reads daily station records (FORMAT ecad, ghcn, dwd or knmi) and writes one CSV line\n"
    "per station and day: station,date,sunshine_hours,cloud_cover,cloud_window.\n"
    "  -o, --output OUT.csv  write the series to OUT.csv (replaced whole on success;\n"
    "                        - for standard output, the default)\n"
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
    "  -q, --quiet           no progress line on the terminal\n"
    "  -h, --help            this text\n"
    "  --version             the command's name and version\n"
    "  --                    ends the options (for FILEs starting with '-')\n"
    "A summary per station (days, values kept and not kept by reason) goes to standard\n"
    "error.  See quorvane-import(1).\n";

using records::importer::SiteSource;

// Filled by ParseCommandLine, then checked by DistinctOutputs before Run reads any file.
struct Command {
  Format format = Format::kEcad;
  records::importer::Options options;
  std::vector<std::string> files;
  std::string output;        // -o; empty or "-": standard output
  std::string stations_out;  // --stations-out; "-": standard output
  // Stays kNone unless one of --site, --stations or a provider's station option is given, and
  // ParseCommandLine refuses a second one.
  SiteSource source = SiteSource::kNone;
  std::string source_option;  // as given, for messages
  // Six numbers for --site, a path for the others; DistinctOutputs treats it as a file only for
  // kList and kProvider.
  std::string source_value;   // the six numbers, or the file
  bool quiet = false;         // -q: no progress line
};

using support::WrongCommandLine;

// kOutput takes its letter so that -o and --output give one code; the rest start at 256, clear of
// any one-byte letter code.
enum Code {
  kOutput = 'o',
  kStationsOut = 256,
  kSite,
  kStations,
  kEcadStations,
  kGhcnStations,
  kDwdStations,
  kKeepSuspect,
  kKeepFlagged,
  kCloud,
  kQuiet
};

// No entry gathers, so the reader refuses any option given twice; the switch in ParseCommandLine
// relies on every code it does not name being a source of coordinates.
const support::OptionSpec kOptions[] = {
    {kOutput, "--output", 'o', "a file", false},
    {kStationsOut, "--stations-out", 0, "a file", false},
    {kSite, "--site", 0, "six numbers", false},
    {kStations, "--stations", 0, "a file", false},
    {kEcadStations, "--ecad-stations", 0, "a file", false},
    {kGhcnStations, "--ghcn-stations", 0, "a file", false},
    {kDwdStations, "--dwd-stations", 0, "a file", false},
    {kKeepSuspect, "--keep-suspect", 0, nullptr, false},
    {kKeepFlagged, "--keep-flagged", 0, nullptr, false},
    {kCloud, "--cloud", 0, "an element: ACSH, ACSC, ACMH or ACMC", false},
    {kQuiet, "--quiet", 'q', nullptr, false}};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];

// An option that only one FORMAT takes.
struct FormatOption {
  int code;
  Format format;
};
// Checked against the chosen FORMAT before an option takes effect: "ghcn --keep-suspect FILE"
// fails with "--keep-suspect is an option of the format ecad, not of ghcn" (with FormatName's
// spelling).
const FormatOption kFormatOptions[] = {
    {kEcadStations, Format::kEcad}, {kKeepSuspect, Format::kEcad}, {kGhcnStations, Format::kGhcn},
    {kKeepFlagged, Format::kGhcn},  {kCloud, Format::kGhcn},       {kDwdStations, Format::kDwd}};

// No -o and "-" (or any name IsStandardStream accepts) both mean standard output.
bool ToStandardOutput(const std::string& path) {
  return path.empty() || support::IsStandardStream(path);
}

// Reads the command line into `command`; returns -1 to go on, or the exit
// status (0 after --help or --version, 2 after a message).
int ParseCommandLine(int argc, char** argv, Command& command) {
  support::CommandLine line;
  const int status = support::ReadCommandLine(argc, argv, kUsage, kOptions, kOptionCount, line);
  // A status of 0 or more means the reader already answered --help or --version or printed a
  // message; only -1 goes on.
  if (status >= 0) return status;
  const std::vector<std::string>& operands = line.operands;
  if (operands.empty()) return WrongCommandLine("%s", "no FORMAT (ecad, ghcn, dwd or knmi) given");
  // The first operand is always the FORMAT; every later one is a data file.
  if (!records::importer::ParseFormat(operands[0], command.format))
    return WrongCommandLine("\"%s\" is no FORMAT (ecad, ghcn, dwd or knmi)",
                            support::stations::Visible(operands[0]).c_str());
  command.files.assign(operands.begin() + 1, operands.end());
  if (command.files.empty()) return WrongCommandLine("%s", "no FILE given");

  // Options are handled in the order given, so the first one of a wrong FORMAT is the one named.
  for (const support::GivenOption& o : line.options) {
    for (const FormatOption& f : kFormatOptions)
      if (o.code == f.code && f.format != command.format)
        return WrongCommandLine("%s is an option of the format %s, not of %s", o.name.c_str(),
                                records::importer::FormatName(f.format),
                                records::importer::FormatName(command.format));
    switch (o.code) {
      case kOutput:
        command.output = o.value;
        break;
      case kStationsOut:
        command.stations_out = o.value;
        break;
      case kKeepSuspect:
        command.options.keep_suspect = true;
        break;
      case kQuiet:
        command.quiet = true;
        break;
      case kKeepFlagged:
        command.options.keep_flagged = true;
        break;
      case kCloud:
        if (o.value != "ACSH" && o.value != "ACSC" && o.value != "ACMH" && o.value != "ACMC")
          return WrongCommandLine("--cloud: \"%s\" is not ACSH, ACSC, ACMH or ACMC",
                                  support::stations::Visible(o.value).c_str());
        command.options.cloud = o.value;
        break;
      // Reached by --site, --stations and the three provider options, each of which gives
      // coordinates.
      default:
        if (command.source != SiteSource::kNone)
          return WrongCommandLine("%s and %s both give coordinates: give one",
                                  command.source_option.c_str(), o.name.c_str());
        // --site maps to kSite, --stations to kList, and a provider's station file, already
        // matched to FORMAT above, to kProvider.
        command.source = o.code == kSite       ? SiteSource::kSite
                         : o.code == kStations ? SiteSource::kList
                                               : SiteSource::kProvider;
        command.source_option = o.name;
        command.source_value = o.value;
    }
  }
  // A source of coordinates and --stations-out require each other; either alone is refused.
  if (command.source != SiteSource::kNone && command.stations_out.empty())
    return WrongCommandLine("%s gives coordinates for --stations-out, which is not given",
                            command.source_option.c_str());
  if (command.source == SiteSource::kNone && !command.stations_out.empty())
    return WrongCommandLine("%s",
                            "--stations-out needs the coordinates: --site, --stations or the "
                            "provider's station file");
  // "--stations-out -" with no -o would put both texts on standard output, so one of them must
  // name a file.
  if (support::IsStandardStream(command.stations_out) && ToStandardOutput(command.output))
    return WrongCommandLine("%s",
                            "the series and the station list (--stations-out -) would both go "
                            "to standard output: give -o or --stations-out a file");
  // From here on an empty output alone means standard output, which WriteOutputs tests with
  // empty().
  if (support::IsStandardStream(command.output)) command.output.clear();
  return -1;
}

// Refuses an output that is an input or the other output, before anything
// is read.
bool DistinctOutputs(const Command& command) {
  // Inputs and outputs go into one list, each with its role and option for messages, so
  // DistinctFiles can refuse an output that is an input or the other output.
  std::vector<support::RunFile> files;
  for (const std::string& path : command.files) files.push_back({path, "the data file", "", false});
  if (command.source == SiteSource::kList || command.source == SiteSource::kProvider)
    files.push_back(
        {command.source_value, "the station file (" + command.source_option + ")", "", false});
  files.push_back({command.output, "the series (-o)", "-o", false});
  files.push_back(
      {command.stations_out, "the station list (--stations-out)", "--stations-out", false});
  return support::DistinctFiles(files);
}

// The sites of the imported stations from the source the command names;
// false after a message.
bool ReadSites(const Command& command, const records::importer::Records& records,
               const std::vector<std::int32_t>& last_days,
               std::vector<records::importer::Site>& sites) {
  // The request carries the source exactly as the command line gave it; Run turns a false return
  // into exit status 1.
  records::importer::SiteRequest request;
  request.source = command.source;
  request.value = command.source_value;
  request.option = command.source_option;
  request.list_option = "--stations";
  return records::importer::ReadSites(command.format, request, records, last_days, sites);
}

// The station list of the stations with coordinates, in `order`; names the
// others on standard error.
std::string StationListText(const Command& command, const records::importer::Records& records,
                            const std::vector<std::uint32_t>& order,
                            const std::vector<records::importer::Site>& sites) {
  std::string text;
  // Stations come in `order`, the same order the summary uses.
  for (std::uint32_t s : order) {
    if (sites[s].known) {
      text += support::stations::StationLine(records.stations[s], sites[s].six);
    } else {
      // A station without coordinates is named but does not stop the run; it is left out of the
      // list.
      support::Fail("%s: station %s is missing: %s gives no coordinates for it",
                    command.stations_out.c_str(), records.stations[s].c_str(),
                    support::stations::Visible(command.source_value).c_str());
    }
  }
  return text;
}

// A hint where GHCN-Daily files hold cloudiness, but not of the element chosen.
void CloudHint(const Command& command, const records::importer::Records& records,
               const std::vector<records::importer::Tally>& tallies) {
  // Each element and line count from UnchosenCloudLines becomes one note on standard error, after
  // the outputs are written.
  for (const auto& [element, lines] :
       records::importer::UnchosenCloudLines(command.format, records, tallies))
    support::Fail("note: the files hold no %s line but %ld %s lines (--cloud %s takes them)",
                command.options.cloud.c_str(), lines, element.c_str(), element.c_str());
}

bool WriteAll(std::FILE* file, const std::string& text) {
  // True only when every byte went out; an empty text counts as written.
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Writes the station list (when asked) and the series, streamed from the
// import; false after a message, with nothing left under -o or
// --stations-out (but a station list put in place for a series on standard
// output).
bool WriteOutputs(const Command& command, records::importer::StreamedImport& import,
                  const std::string* list, std::vector<records::importer::Tally>& tallies) {
  const bool series_to_stdout = command.output.empty();
  const bool list_to_stdout = list != nullptr && support::IsStandardStream(command.stations_out);
  support::Output outputs[2];
  // `series` and `listed` are the slots of the two files in `outputs`, -1 when that text has no
  // file.
  int count = 0, series = -1, listed = -1;
  if (!series_to_stdout) outputs[series = count++] = {command.output.c_str(), nullptr, -1};
  if (list != nullptr && !list_to_stdout)
    outputs[listed = count++] = {command.stations_out.c_str(), nullptr, -1};
  // The files are opened before anything is written, so a failure to open leaves nothing written.
  if (count > 0 && !support::OpenOutputs(outputs, count)) return false;
  // Discards only the first `count` outputs, so once count is 0 nothing is removed.
  const auto failed = [&] {
    support::DiscardOutputs(outputs, count);
    return false;
  };
  // A list on standard output is flushed before the series' file gets any byte.
  if (list_to_stdout && (!WriteAll(stdout, *list) || std::fflush(stdout) != 0))
    return support::Fail("standard output: cannot write: %s", std::strerror(errno)), failed();
  if (listed >= 0 && !WriteAll(outputs[listed].file, *list))
    return support::CheckOutput(outputs[listed]), failed();
  // In a pipe into quorvane-series the station list is in place before the
  // series' first byte.
  if (series_to_stdout && listed >= 0) {
    if (!support::CommitOutputs(outputs, count)) return false;
    count = 0;
  }
  std::FILE* out = series_to_stdout ? stdout : outputs[series].file;
  const char* name = series_to_stdout ? "standard output" : command.output.c_str();
  // Hands each piece of the series to its destination; errno may still be 0 after a short fwrite,
  // so EIO stands in for the message.
  const auto put = [&](const std::string& text) {
    return WriteAll(out, text) ||
           support::Fail("%s: cannot write: %s", name, std::strerror(errno ? errno : EIO));
  };
  // The import streams the series through `put` and fills `tallies`, which CloudHint and the
  // summary read.
  if (!import.Write(records::importer::CloudWindow(command.format, command.options), put, tallies))
    return failed();
  // Both files are committed only after the whole series is written.
  if (count > 0) return support::CommitOutputs(outputs, count);
  // The flush catches a write error that buffering would otherwise hide until exit.
  if (std::fflush(stdout) != 0)
    return support::Fail("standard output: cannot write: %s", std::strerror(errno));
  return true;
}

// The data files are read twice, as streams (StreamedImport): every check
// and every message before anything is written, and memory for one
// station's values at a time.
int Run(Command& command) {
  records::importer::StreamedImport import(command.format, command.options);
  if (!command.quiet) import.ShowProgress("quorvane-import");
  // Read gathers the stations and CheckTwice runs every check; the messages come from the import,
  // and no output is opened yet.
  if (!import.Read(command.files) || !import.CheckTwice()) return 1;
  const records::importer::Records& records = import.records();
  const std::vector<std::uint32_t> order = records::importer::StationOrder(records);
  std::vector<records::importer::Site> sites;
  if (!ReadSites(command, records, import.last_days(), sites)) return 1;
  std::string list;
  // The list text is built before any output opens, so its messages come before writing starts.
  if (!command.stations_out.empty()) list = StationListText(command, records, order, sites);
  std::vector<records::importer::Tally> tallies;
  // The list is handed on only when --stations-out was given; a null pointer means no list.
  if (!WriteOutputs(command, import, command.stations_out.empty() ? nullptr : &list, tallies))
    return 1;
  // The note and the summary follow only a full write, both on standard error.
  CloudHint(command, records, tallies);
  std::fputs(records::importer::Summary(records, order, tallies, "quorvane-import: ").c_str(),
             stderr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  support::SetProgramName("quorvane-import");
  Command command;
  const int status = ParseCommandLine(argc, argv, command);
  if (status >= 0) return status;
  // Exit status 2 for the command line and for clashing files, 1 for a failed import.
  if (!DistinctOutputs(command)) return 2;
  return Run(command);
}
