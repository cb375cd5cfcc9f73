#include "fit_command.hpp"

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
#include "options.hpp"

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
    "  -o, --output OUT    write to OUT, replaced only when the run succeeds (- for\n"
    "                      standard output, the default)\n"
    "  -h, --help          this text\n"
    "  --version           the command's name and version\n"
    "  --                  ends the options (for a FILE starting with '-')\n"
    "Observations: cloud_cover (0 to 1), cloud_oktas or cloud_percent; sunshine_hours,\n"
    "sunshine_minutes or sunshine_percent (of the day length).  Output columns:\n"
    "station,period,shape,beta,n,rmse_percent,mbe_percent,mae_percent,r2,loyo_rmse_percent,best\n";

struct CommandLine {
  FitRequest request;
  std::string path, output, plot;
};

using support::WrongCommandLine;

// "MIN:MAX", MIN below MAX, both finite with a finite width.
int ParseBetaRange(const std::string& text, CommandLine& line) {
  const std::string shown = stations::Visible(text);
  const std::size_t colon = text.find(':');
  double lo, hi;
  if (colon == std::string::npos || !support::ReadNumber(text.data(), colon, lo) ||
      !support::ReadNumber(text.data() + colon + 1, text.size() - colon - 1, hi) ||
      !std::isfinite(lo) || !std::isfinite(hi))
    return WrongCommandLine("--beta-range: \"%s\" is not MIN:MAX (two numbers)", shown.c_str());
  if (lo == hi)
    return WrongCommandLine("--beta-range: \"%s\" is empty: MIN must be below MAX", shown.c_str());
  if (lo > hi)
    return WrongCommandLine("--beta-range: \"%s\" is inverted: MIN must be below MAX",
                            shown.c_str());
  if (!std::isfinite(hi - lo))
    return WrongCommandLine("--beta-range: \"%s\" is too wide", shown.c_str());
  line.request.lo = lo, line.request.hi = hi;
  return -1;
}

// Reads the command line; -1 to go on, else the exit status.
int ParseCommandLine(int argc, char** argv, CommandLine& line) {
  std::vector<support::OptionSpec> specs = series::InputOptionSpecs();
  specs.push_back({'S', "--shape", 0, "1, 2 or 3", false});
  specs.push_back({'R', "--beta-range", 0, "MIN:MAX", false});
  specs.push_back({'B', "--by", 0, "month or season", false});
  specs.push_back({'P', "--plot", 0, "a folder", false});
  specs.push_back({'o', "--output", 'o', "a file", false});
  support::CommandLine given;
  const int status = support::ReadCommandLine(argc, argv, kUsage, specs.data(),
                                              static_cast<int>(specs.size()), given);
  if (status >= 0) return status;
  series::InputOptions& in = line.request.input;
  in.need_beta = false;
  in.need_shape = false;
  for (const support::GivenOption& o : given.options) {
    const int taken = series::TakeInputOption(o.code, o.value, in);
    if (taken > 0) return taken;
    if (taken < 0) continue;
    switch (o.code) {
      case 'S': {
        double shape;
        if (!series::ParseShapeOption(o.value, shape)) return 2;
        line.request.shape = static_cast<int>(shape);
        break;
      }
      case 'R': {
        const int range = ParseBetaRange(o.value, line);
        if (range >= 0) return range;
        break;
      }
      case 'B':
        if (o.value == "month")
          line.request.by = By::kMonth;
        else if (o.value == "season")
          line.request.by = By::kSeason;
        else
          return WrongCommandLine("--by: \"%s\" is neither month nor season",
                                  stations::Visible(o.value).c_str());
        break;
      case 'P':
        line.plot = o.value;
        break;
      default:  // 'o'
        if (!support::IsStandardStream(o.value)) line.output = o.value;
    }
  }
  const int checked = series::CheckInputOptions(in);
  if (checked >= 0) return checked;
  if (given.operands.size() > 1)
    return WrongCommandLine("one FILE at most: \"%s\" is one too many",
                            stations::Visible(given.operands[1]).c_str());
  if (given.operands.size() == 1) line.path = given.operands[0];
  return -1;
}

// Refuses an output that is an input, before anything is read.
bool DistinctOutput(const CommandLine& line) {
  return support::DistinctFiles(
      {{line.path, "the series FILE", "", false},
       {line.request.input.stations, "the station list (--stations)", "", false},
       {line.output, "the output (-o)", "-o", false}});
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
  if (!DistinctOutput(line)) return 2;
  return Run(line) ? 0 : 1;
}

}  // namespace fit
