#include "fit_command.hpp"

#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "per_row.hpp"
#include "core_io.hpp"
#include "csv_reader.hpp"
#include "fit_table.hpp"
#include "fitting.hpp"
#include "period.hpp"
#include "plots.hpp"
#include "fit_rows.hpp"
#include "series_input.hpp"
#include "station_list.hpp"
#include "number_text.hpp"

namespace fit {
namespace {

const char* const kUsage =
    "usage: quorvane-fit [options] [FILE]\n"
    "Fits the model's beta for each cloud shape to the observed cloud cover and\n"
    "sunshine of a daily series (CSV, FILE or standard input), per station and\n"
    "period, and writes the fits with their error figures as CSV to standard output.\n"
    "  --site \"LAT_DEG LAT_MIN LAT_SEC LON_DEG LON_MIN LON_SEC\"   one site for every row\n"
    "  --stations FILE     station list (name and six numbers) for a station column\n"
    "                      (or latitude and longitude columns in decimal degrees)\n"
    "  --shape S           only shape S: 1 cuboidal, 2 cylindrical, 3 semi-ellipsoidal\n"
    "                      (default: all three)\n"
    "  --beta-range MIN:MAX  the betas searched (default -2:10)\n"
    "  --by month|season   a fit per calendar month or season (default: the whole record)\n"
    "  --plot DIR          pictures of the fits into DIR, drawn by gnuplot\n"
    "  --missing TEXT      one more text for a missing observation (empty, NA and nan are)\n"
    "  --rename OLD=NEW    read column OLD as NEW (e.g. sunshine_h=sunshine_hours)\n"
    "  -o, --output OUT    write to OUT, replaced only when the run succeeds\n"
    "  -h, --help          this text\n"
    "Observations: cloud_cover (0 to 1), cloud_oktas or cloud_percent; sunshine_hours,\n"
    "sunshine_minutes or sunshine_percent (of the day length).  Output columns:\n"
    "station,period,shape,beta,n,rmse_percent,mbe_percent,mae_percent,r2,loyo_rmse_percent,best\n";

struct CommandLine {
  FitRequest request;
  std::string path, output, plot;
};

int WrongCommandLine(const char* format, const std::string& what) {
  std::fprintf(stderr, "quorvane-fit: ");
  std::fprintf(stderr, format, what.c_str());
  std::fprintf(stderr, "\nTry 'quorvane-fit --help'.\n");
  return 2;
}

// "MIN:MAX", MIN below MAX, both finite with a finite width.
int ParseBetaRange(const std::string& text, CommandLine& line) {
  const std::string shown = stations::Visible(text);
  const std::size_t colon = text.find(':');
  double lo, hi;
  if (colon == std::string::npos || !support::ReadNumber(text.data(), colon, lo) ||
      !support::ReadNumber(text.data() + colon + 1, text.size() - colon - 1, hi) ||
      !std::isfinite(lo) || !std::isfinite(hi))
    return WrongCommandLine("--beta-range: \"%s\" is not MIN:MAX (two numbers)", shown);
  if (lo == hi)
    return WrongCommandLine("--beta-range: \"%s\" is empty: MIN must be below MAX", shown);
  if (lo > hi)
    return WrongCommandLine("--beta-range: \"%s\" is inverted: MIN must be below MAX", shown);
  if (!std::isfinite(hi - lo)) return WrongCommandLine("--beta-range: \"%s\" is too wide", shown);
  line.request.lo = lo, line.request.hi = hi;
  return -1;
}

// Reads the command line; -1 to go on, else the exit status.
int ParseCommandLine(int argc, char** argv, CommandLine& line) {
  static const option kOptions[] = {{"site", required_argument, nullptr, 's'},
                                    {"stations", required_argument, nullptr, 't'},
                                    {"shape", required_argument, nullptr, 'S'},
                                    {"beta-range", required_argument, nullptr, 'R'},
                                    {"by", required_argument, nullptr, 'B'},
                                    {"plot", required_argument, nullptr, 'P'},
                                    {"missing", required_argument, nullptr, 'm'},
                                    {"rename", required_argument, nullptr, 'r'},
                                    {"output", required_argument, nullptr, 'o'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  optind = 0;  // a full restart of getopt, for a second run in one process
  opterr = 0;
  series::InputOptions& in = line.request.input;
  in.need_beta = false;
  in.need_shape = false;
  bool has_output = false, has_range = false, has_by = false, has_plot = false;
  for (;;) {
    const int c = getopt_long(argc, argv, ":o:h", kOptions, nullptr);
    if (c == -1) break;
    const std::string value = optarg != nullptr ? optarg : "";
    const int taken = series::TakeInputOption(c, value, in, WrongCommandLine);
    if (taken > 0) return taken;
    if (taken < 0) continue;
    switch (c) {
      case 'S': {
        if (line.request.shape != 0) return WrongCommandLine("%s", "--shape is given twice");
        double shape;
        if (!series::ParseShapeOption(value, shape)) return 2;
        line.request.shape = static_cast<int>(shape);
        break;
      }
      case 'R': {
        if (has_range) return WrongCommandLine("%s", "--beta-range is given twice");
        const int status = ParseBetaRange(value, line);
        if (status >= 0) return status;
        has_range = true;
        break;
      }
      case 'B':
        if (has_by) return WrongCommandLine("%s", "--by is given twice");
        if (value == "month")
          line.request.by = By::kMonth;
        else if (value == "season")
          line.request.by = By::kSeason;
        else
          return WrongCommandLine("--by: \"%s\" is neither month nor season",
                                  stations::Visible(value));
        has_by = true;
        break;
      case 'P':
        if (has_plot) return WrongCommandLine("%s", "--plot is given twice");
        if (value.empty()) return WrongCommandLine("%s", "--plot: no folder");
        line.plot = value;
        has_plot = true;
        break;
      case 'o':
        if (has_output) return WrongCommandLine("%s", "-o is given twice");
        if (value.empty()) return WrongCommandLine("%s", "-o: no file");
        line.output = value;
        has_output = true;
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        return 0;
      case ':':
        return WrongCommandLine("option %s needs a value", argv[optind - 1]);
      default:
        return WrongCommandLine("unknown option %s", stations::Visible(argv[optind - 1]));
    }
  }
  const int checked = series::CheckInputOptions(in, WrongCommandLine);
  if (checked >= 0) return checked;
  if (argc - optind > 1)
    return WrongCommandLine("one FILE at most: \"%s\" is one too many",
                            stations::Visible(argv[optind + 1]));
  if (argc - optind == 1) line.path = argv[optind];
  return -1;
}

// A file name stem for a station's pictures: its name with every byte but
// letters, digits, '.', '-', '_' and non-ASCII made '_', unique.
std::string PictureStem(const Records& records, std::size_t s,
                        std::unordered_set<std::string>& used) {
  std::string stem = records.has_station_column ? records.stations[s] : "fit";
  for (char& c : stem) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool kept = u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!kept) c = '_';
  }
  if (stem.empty()) stem = "station";
  std::string unique = stem;
  for (int i = 2; !used.insert(unique).second; ++i) unique = stem + "-" + std::to_string(i);
  return unique;
}

struct StationPictures {
  std::string stem;
  std::vector<Picture> pictures;
};

// Writes the pictures into DIR (made when missing), each staged and
// renamed into place only when written whole.
bool CommitPictures(const std::string& dir, const std::vector<StationPictures>& all) {
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
    return Fail("%s: cannot make the folder: %s", dir.c_str(), std::strerror(errno));
  struct stat info;
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return Fail("%s: is no folder", dir.c_str());
  for (const StationPictures& station : all) {
    std::vector<std::string> names;
    for (const Picture& p : station.pictures)
      names.push_back(dir + "/" + station.stem + "_" + p.suffix);
    std::vector<Output> outputs;
    for (const std::string& name : names) outputs.push_back({name.c_str(), nullptr, -1});
    const int count = static_cast<int>(outputs.size());
    if (!OpenOutputs(outputs.data(), count)) return false;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const std::string& bytes = station.pictures[i].bytes;
      if (std::fwrite(bytes.data(), 1, bytes.size(), outputs[i].file) != bytes.size()) {
        Fail("%s: cannot write: %s", names[i].c_str(), std::strerror(errno));
        DiscardOutputs(outputs.data(), count);
        return false;
      }
    }
    if (!CommitOutputs(outputs.data(), count)) return false;
  }
  return true;
}

bool WriteOutput(const std::string& path, const std::string& text) {
  if (path.empty()) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
      return Fail("standard output: cannot write: %s", std::strerror(errno));
    return true;
  }
  Output output{path.c_str(), nullptr, -1};
  if (!OpenOutputs(&output, 1)) return false;
  if (std::fwrite(text.data(), 1, text.size(), output.file) != text.size()) {
    Fail("%s: cannot write: %s", path.c_str(), std::strerror(errno));
    DiscardOutputs(&output, 1);
    return false;
  }
  return CommitOutputs(&output, 1);
}

bool Run(CommandLine& line) {
  struct stat info;
  if (!line.plot.empty() && stat(line.plot.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    return Fail("%s: is no folder", line.plot.c_str());
  const bool plot = !line.plot.empty();
  line.request.keep_curves = plot;
  plotting::GnuplotFolder folder;
  if (plot && !folder.Create("quorvane-fit")) return false;
  std::vector<StationPictures> pictures;
  std::unordered_set<std::string> stems;
  // The pictures of each station, drawn as soon as it is fitted.
  const auto draw = [&](const Records& records, std::size_t s,
                        const std::vector<PeriodFits>& fits) {
    const std::string& station = records.stations[s];
    bool any_rows = false;
    for (const PeriodFits& period : fits) any_rows = any_rows || period.best >= 0;
    if (!any_rows) {
      if (records.has_station_column)
        Fail("%s: station \"%s\" has no rows to fit: no pictures", records.file.c_str(),
             stations::Visible(station).c_str());
      else
        Fail("%s: no rows to fit: no pictures", records.file.c_str());
      return true;
    }
    StationPictures drawn{PictureStem(records, s, stems), {}};
    if (!DrawStation(folder, stations::Visible(station), fits, line.request.by, line.request.lo,
                     line.request.hi, drawn.pictures))
      return false;
    pictures.push_back(std::move(drawn));
    return true;
  };
  std::string out;
  if (!FitTable(line.path, line.request, out, plot ? StationFitsDone(draw) : StationFitsDone()))
    return false;
  if (plot) {
    folder.Remove();  // $TMPDIR is freed before the pictures are written
    if (!CommitPictures(line.plot, pictures)) return false;
  }
  return WriteOutput(line.output, out);
}

}  // namespace

int RunFitCommand(int argc, char** argv) {
  SetProgramName("quorvane-fit");
  CommandLine line;
  const int status = ParseCommandLine(argc, argv, line);
  if (status >= 0) return status;
  return Run(line) ? 0 : 1;
}

}  // namespace fit
