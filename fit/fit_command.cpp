/*
 * Runs the fitting command. The command line is parsed into a FitRequest, and an output that is
 * also an input is refused. The plot and report folders are opened for staging and a gnuplot
 * folder is created before any fitting starts. FitTable then fits the series and calls back for
 * each station; the callback draws its pictures, stages them in every folder and adds a report
 * section. The whole CSV table stays in memory until CommitRun writes it and puts it in place
 * together with the staged files, or leaves everything as it was.
 */
#include "fit/fit_command.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "calibration/fit_rows.hpp"
#include "calibration/fit_table.hpp"
#include "calibration/fitting.hpp"
#include "calibration/period.hpp"
#include "fit/plots.hpp"
#include "fit/report.hpp"
#include "model/per_row.hpp"
#include "records/series_input.hpp"
#include "support/csv_reader.hpp"
#include "support/files.hpp"
#include "support/number_text.hpp"
#include "support/options.hpp"
#include "support/progress.hpp"
#include "support/staged_folder.hpp"
#include "support/station_list.hpp"

namespace fit {

using calibration::By;
using calibration::FitRequest;
using calibration::FitTable;
using calibration::PeriodFits;
using calibration::Records;
using support::CommitOutputs;
using support::DiscardOutputs;
using support::Fail;
using support::OpenOutputs;
using support::Output;
using support::SetProgramName;
namespace {

// The help text given to ReadCommandLine; it lists this command's own long options together with
// those of InputOptionSpecs.
const char* const kUsage =
    "usage: quorvane-fit [options] [FILE]\n"
    "Fits the model's beta for each cloud shape to the observed cloud cover and\n"
    "sunshine of a daily series (CSV, FILE or standard input), per station and\n"
    "period, and writes the fits with their error figures as CSV to standard output.\n"
    "  --models LIST       cloud_shape (the shape factor once a day, as the programs),\n"
    "                      diurnal_shape (at every hour of the day), or both comma-\n"
    "                      separated (default: cloud_shape,diurnal_shape)\n"
    "  --site \"LAT_DEG LAT_MIN LAT_SEC LON_DEG LON_MIN LON_SEC\"   one site for every row\n"
    "  --stations FILE     station list (name and six numbers) for a station column\n"
    "                      (or latitude and longitude columns in decimal degrees)\n"
    "  --shape S           only shape S: 1 cuboidal, 2 cylindrical, 3 semi-ellipsoidal\n"
    "                      (default: all three)\n"
    "  --beta-range MIN:MAX  the betas searched (default -2:10)\n"
    "  --by month|season   a fit per calendar month or season (default: the whole record)\n"
    "  --plot DIR          pictures of the fits into DIR, drawn by gnuplot\n"
    "  --report DIR        a report page, DIR/index.html, with the fits and pictures\n"
    "  --missing TEXT      one more text for a missing observation (empty, NA and nan are)\n"
    "  --rename OLD=NEW    read column OLD as NEW (e.g. sunshine_h=sunshine_hours)\n"
    "  -o, --output OUT    write to OUT, replaced only when the run succeeds (- for\n"
    "                      standard output, the default)\n"
    "  -q, --quiet         no progress line on the terminal\n"
    "  -h, --help          this text\n"
    "  --version           the command's name and version\n"
    "  --                  ends the options (for a FILE starting with '-')\n"
    "Observations: cloud_cover (0 to 1), cloud_oktas or cloud_percent; sunshine_hours,\n"
    "sunshine_minutes or sunshine_percent (of the day length).  Beside the models'\n"
    "shapes, three baselines in the cover N: one_minus_n 100 (1 - N), power\n"
    "100 (1 - N)^k, linear a + b N.  Output columns:\n"
    "station,period,model,shape,beta,exponent,k,a,b,n,rmse_percent,mbe_percent,\n"
    "mae_percent,r2,loyo_rmse_percent,skill_percent,best,flags\n";

// What the command line decides: an empty path, output, plot or report means standard input,
// standard output, no pictures and no report page.
struct CommandLine {
  FitRequest request;
  std::string path, output, plot, report;
  bool quiet = false;  // -q: no progress line
};

using support::WrongCommandLine;

// "MIN:MAX", MIN below MAX, both finite with a finite width.
int ParseBetaRange(const std::string& text, CommandLine& line) {
  // Messages quote the Visible form of the argument, never the raw text.
  const std::string shown = support::stations::Visible(text);
  const std::size_t colon = text.find(':');
  double lo, hi;
  // Both halves must read fully as numbers and be finite: "-2:10" gives lo -2 and hi 10, while "5"
  // has no colon and is refused.
  if (colon == std::string::npos || !support::ReadNumber(text.data(), colon, lo) ||
      !support::ReadNumber(text.data() + colon + 1, text.size() - colon - 1, hi) ||
      !std::isfinite(lo) || !std::isfinite(hi))
    return WrongCommandLine("--beta-range: \"%s\" is not MIN:MAX (two numbers)", shown.c_str());
  if (lo == hi)
    return WrongCommandLine("--beta-range: \"%s\" is empty: MIN must be below MAX", shown.c_str());
  if (lo > hi)
    return WrongCommandLine("--beta-range: \"%s\" is inverted: MIN must be below MAX",
                            shown.c_str());
  // Two finite ends can still be too far apart: for -1e308:1e308 the width overflows to infinity.
  if (!std::isfinite(hi - lo))
    return WrongCommandLine("--beta-range: \"%s\" is too wide", shown.c_str());
  line.request.lo = lo, line.request.hi = hi;
  // -1 means go on, as for the other parsers here; any other value is the exit status that
  // WrongCommandLine returned.
  return -1;
}

// "cloud_shape", "diurnal_shape" or both, comma-separated, each once.
int ParseModels(const std::string& text, CommandLine& line) {
  bool cloud = false, diurnal = false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string name =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // An unknown name binds diurnal here, but the test below rejects it before chosen is set, so
    // only the two names ever set a flag.
    bool& chosen = name == "cloud_shape" ? cloud : diurnal;
    // A repeated or empty item fails: "cloud_shape,cloud_shape" finds cloud already set, and a
    // trailing comma leaves an empty name.
    if ((name != "cloud_shape" && name != "diurnal_shape") || chosen)
      return WrongCommandLine(
          "--models: \"%s\" is not a list of cloud_shape and diurnal_shape, each once",
          support::stations::Visible(text).c_str());
    chosen = true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Both flags are replaced, so a later --models overrides an earlier one instead of adding to it.
  line.request.cloud_shape = cloud;
  line.request.diurnal_shape = diurnal;
  return -1;
}

// Reads the command line; -1 to go on, else the exit status.
int ParseCommandLine(int argc, char** argv, CommandLine& line) {
  // Starts from the series-input options shared with other commands, then appends this command's
  // own.
  std::vector<support::OptionSpec> specs = records::InputOptionSpecs();
  specs.push_back({'M', "--models", 0, "cloud_shape and/or diurnal_shape", false});
  specs.push_back({'S', "--shape", 0, "1, 2 or 3", false});
  specs.push_back({'R', "--beta-range", 0, "MIN:MAX", false});
  specs.push_back({'B', "--by", 0, "month or season", false});
  specs.push_back({'P', "--plot", 0, "a folder", false});
  specs.push_back({'H', "--report", 0, "a folder", false});
  specs.push_back({'o', "--output", 'o', "a file", false});
  specs.push_back({'q', "--quiet", 'q', nullptr, false});
  support::CommandLine given;
  const int status = support::ReadCommandLine(argc, argv, kUsage, specs.data(),
                                              static_cast<int>(specs.size()), given);
  // A status of 0 or more is returned as the exit status, and nothing more is parsed.
  if (status >= 0) return status;
  records::InputOptions& in = line.request.input;
  // The fit searches beta over a range and tries the shapes itself, so the input options must not
  // require either.
  in.need_beta = false;
  in.need_shape = false;
  for (const support::GivenOption& o : given.options) {
    // A positive result is an exit status, a negative one means the option was an input option and
    // is taken, and zero leaves the option to the switch below.
    const int taken = records::TakeInputOption(o.code, o.value, in);
    if (taken > 0) return taken;
    if (taken < 0) continue;
    switch (o.code) {
      case 'S': {
        double shape;
        if (!records::ParseShapeOption(o.value, shape)) return 2;
        // The shape is checked as a number and stored as an integer; RunOf reads request.shape 0
        // as all three shapes.
        line.request.shape = static_cast<int>(shape);
        break;
      }
      case 'R': {
        const int range = ParseBetaRange(o.value, line);
        if (range >= 0) return range;
        break;
      }
      case 'M': {
        const int models = ParseModels(o.value, line);
        if (models >= 0) return models;
        break;
      }
      case 'B':
        if (o.value == "month")
          line.request.by = By::kMonth;
        else if (o.value == "season")
          line.request.by = By::kSeason;
        else
          return WrongCommandLine("--by: \"%s\" is neither month nor season",
                                  support::stations::Visible(o.value).c_str());
        break;
      case 'P':
        line.plot = o.value;
        break;
      case 'H':
        line.report = o.value;
        break;
      case 'q':
        line.quiet = true;
        break;
      // Only 'o' gets here; a standard-stream name such as - leaves output empty, which CommitRun
      // takes as standard output.
      default:  // 'o'
        if (!support::IsStandardStream(o.value)) line.output = o.value;
    }
  }
  // The input options are checked together only once, after every option has been taken.
  const int checked = records::CheckInputOptions(in);
  if (checked >= 0) return checked;
  if (given.operands.size() > 1)
    return WrongCommandLine("one FILE at most: \"%s\" is one too many",
                            support::stations::Visible(given.operands[1]).c_str());
  // With no operand, path stays empty and the series is read from standard input.
  if (given.operands.size() == 1) line.path = given.operands[0];
  return -1;
}

// Refuses an output that is an input, before anything is read.
bool DistinctOutput(const CommandLine& line) {
  // A false result makes RunFitCommand exit with 2 before any input is read.
  return support::DistinctFiles(
      {{line.path, "the series FILE", "", false},
       {line.request.input.stations, "the station list (--stations)", "", false},
       {line.output, "the output (-o)", "-o", false}});
}

// The picture files of a station are "<stem>_<suffix>"; the longest
// suffix, with its '_'.
constexpr std::size_t kLongestSuffix = sizeof "_residuals.png" - 1;

// `text` cut to at most `size` bytes, not inside a UTF-8 sequence.
std::string CutTo(const std::string& text, std::size_t size) {
  // The cut is made at `size`; if that byte continues a UTF-8 sequence (10xxxxxx), the cut steps
  // back to the sequence's first byte. For example, "aé" (61 C3 A9) cut to 2 backs off to 1 and
  // gives "a".
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

// A file name stem for a station's pictures: its name with every byte but
// letters, digits, '.', '-', '_' and non-ASCII made '_', cut so that its
// pictures' names fit in `longest` bytes, unique.
std::string PictureStem(const Records& records, std::size_t s, std::size_t longest,
                        std::unordered_set<std::string>& used) {
  // Without a station column, all rows belong to one station, whose stem starts as "fit".
  std::string stem = records.has_station_column ? records.stations[s] : "fit";
  for (char& c : stem) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are kept, so UTF-8 names survive, and CutTo keeps their sequences whole.
    const bool kept = u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!kept) c = '_';
  }
  // Only an empty station name gives an empty stem here, because replacing a byte never removes
  // it.
  if (stem.empty()) stem = "station";
  // The stem's room keeps the stem plus the longest suffix within one name: with 255 bytes this is
  // 255 - 14 = 241. LongestName never returns 22 or less, so at least 9 bytes remain.
  const std::size_t room = longest - kLongestSuffix;
  std::string unique = CutTo(stem, room);
  // insert fails on a stem already in use; then -2, -3 and so on are appended, with the stem cut
  // shorter to stay within room. For example, "A/B" and "A?B" both give A_B, and the second
  // becomes A_B-2.
  for (int i = 2; !used.insert(unique).second; ++i) {
    const std::string number = "-" + std::to_string(i);
    unique = CutTo(stem, room - number.size()) + number;
  }
  return unique;
}

// The longest file name the folders take (NAME_MAX, 255 where unknown).
std::size_t LongestName(const std::vector<const support::StagedFolder*>& folders) {
  // The smallest limit among the folders wins, since every picture goes into every folder.
  std::size_t longest = 255;
  for (const support::StagedFolder* folder : folders) {
    const long most = pathconf(folder->dir().c_str(), _PC_NAME_MAX);
    // pathconf gives -1 for no limit or on error; that value, and any limit too small for a suffix
    // plus a few stem bytes, is ignored, so 255 stays.
    if (most > static_cast<long>(kLongestSuffix) + 8)
      longest = std::min(longest, static_cast<std::size_t>(most));
  }
  return longest;
}

// Keyed by the suffix DrawStation gives a picture, without the stem's underscore; any other suffix
// gets the caption for the betas per period.
const char* Caption(const std::string& suffix) {
  if (suffix == "observed.png")
    return "Observed against modelled relative sunshine, every row at its period's best shape "
           "(of cloud_shape where it is fitted), with the 1:1 line, the mean of each cover "
           "class, and the class means of the baselines and of the best diurnal shape.";
  if (suffix == "residuals.png")
    return "Observed minus modelled relative sunshine (best shape) against the cover, with the "
           "mean of each cover class, and that of the best diurnal shape.";
  if (suffix == "rmse.png")
    return "RMSE against beta for each shape of each model around the minimum (diurnal shapes "
           "dot-dashed), with the fitted betas and the baselines' RMSEs.";
  return "The fitted beta of each shape of each model per period, the best cloud shape circled, "
         "the best diurnal shape squared.";
}

// The table on standard output.  While pictures wait to be put in place, a
// reader gone (a closed pipe) is a failed write, not a signal: the run
// then leaves the folders as they were.
bool WriteStandardOutput(const std::string& text, bool staged) {
  struct sigaction ignore, old;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  // SIGPIPE is ignored only while staged folders wait, so a closed reader becomes a write error
  // and the folders can still be left as they were; without staged folders the default action
  // applies.
  if (staged) sigaction(SIGPIPE, &ignore, &old);
  // errno is cleared so that a failure which sets no errno can be told apart; EIO is reported in
  // that case.
  errno = 0;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  // Saved before sigaction runs, since sigaction may change errno.
  const int error = errno;
  if (staged) sigaction(SIGPIPE, &old, nullptr);
  if (!written)
    return Fail("standard output: cannot write: %s", std::strerror(error ? error : EIO));
  return true;
}

// The table to OUT (or standard output) and the folders' files, all put in
// place together: every file is written whole first; then the folders'
// files are renamed into place, and OUT; should one rename fail, the
// folders' earlier files come back.
bool CommitRun(const std::string& path, const std::string& table,
               const std::vector<support::StagedFolder*>& folders) {
  Output output{path.c_str(), nullptr, -1};
  const bool to_file = !path.empty();
  if (to_file) {
    // The table is written whole and closed under its temporary name before any folder is touched,
    // so a failure here leaves every folder unchanged.
    if (!OpenOutputs(&output, 1)) return false;
    if (std::fwrite(table.data(), 1, table.size(), output.file) != table.size()) {
      Fail("%s: cannot write: %s", path.c_str(), std::strerror(errno));
      DiscardOutputs(&output, 1);
      return false;
    }
    if (!support::CloseOutput(output)) {
      DiscardOutputs(&output, 1);
      return false;
    }
  } else if (!WriteStandardOutput(table, !folders.empty())) {
    return false;
  }
  // The SignalsHeld object lives until the function returns, covering every install, commit and
  // restore below.
  support::SignalsHeld held;
  std::size_t installed = 0;
  bool done = true;
  // The folders are installed in order, stopping at the first that fails.
  for (; installed < folders.size() && done; ++installed) done = folders[installed]->Install();
  // OUT is renamed into place only after every folder has been installed.
  if (done && to_file) done = CommitOutputs(&output, 1);
  if (!done) {
    if (to_file) DiscardOutputs(&output, 1);
    // Every folder is restored, including those the loop never reached, so the earlier files come
    // back.
    for (support::StagedFolder* folder : folders) folder->Restore();
    return false;
  }
  // Finish runs only after every folder and OUT are in place.
  for (support::StagedFolder* folder : folders) folder->Finish();
  return true;
}

ReportRun RunOf(const CommandLine& line) {
  ReportRun run;
  // An empty path and "-" both mean standard input.
  run.series = line.path.empty() || line.path == "-" ? "standard input" : line.path;
  run.periods = line.request.by == By::kMonth    ? "each calendar month"
                : line.request.by == By::kSeason ? "each season (DJF, MAM, JJA, SON)"
                                                 : "the whole record";
  run.shapes = line.request.shape == 0 ? "1, 2 and 3" : std::to_string(line.request.shape);
  run.cloud_shape = line.request.cloud_shape;
  run.diurnal_shape = line.request.diurnal_shape;
  run.lo = line.request.lo;
  run.hi = line.request.hi;
  return run;
}

bool Run(CommandLine& line) {
  const bool plot = !line.plot.empty(), report = !line.report.empty();
  // Every file of the run is staged in its folder (made where missing)
  // before anything is fitted; a failure leaves the folders as they were.
  support::StagedFolder plot_folder, report_folder;
  std::vector<support::StagedFolder*> folders;
  if (plot) {
    if (!plot_folder.Open(line.plot, "quorvane-fit")) return false;
    folders.push_back(&plot_folder);
  }
  support::StagedFolder* page_folder = nullptr;
  if (report) {
    // When --report names the plot folder, the page is staged there, and that folder is opened and
    // listed only once.
    if (plot && plot_folder.Is(line.report)) {
      page_folder = &plot_folder;
    } else {
      if (!report_folder.Open(line.report, "quorvane-fit")) return false;
      page_folder = &report_folder;
      folders.push_back(&report_folder);
    }
  }
  // The name limit comes only from the folders that receive pictures, and it is fixed before any
  // station is drawn.
  const std::size_t longest =
      LongestName(std::vector<const support::StagedFolder*>(folders.begin(), folders.end()));
  const bool draw = plot || report;
  // Curves are kept for drawing only when pictures or a page will be made.
  line.request.keep_curves = draw;
  plotting::GnuplotFolder gnuplot;
  if (draw && !gnuplot.Create("quorvane-fit")) return false;
  Report page;
  ReportRun run = RunOf(line);
  std::unordered_set<std::string> stems;
  // The pictures of each station, drawn and staged as soon as it is fitted.
  const auto draw_station = [&](const Records& records, std::size_t s,
                                const std::vector<PeriodFits>& fits) {
    const std::string& station = records.stations[s];
    // Set once, when the first station arrives.
    if (s == 0) {
      const std::string left = LeftOutText(records);
      if (!left.empty()) run.left_out = left + ".";
    }
    bool any_rows = false;
    for (const PeriodFits& period : fits) any_rows = any_rows || period.has_rows();
    std::vector<ReportPicture> shown;
    // A station without rows gets a message and, with --report, a section without pictures; the
    // run goes on.
    if (!any_rows) {
      if (records.has_station_column)
        Fail("%s: station \"%s\" has no rows to fit: no pictures", records.file.c_str(),
             support::stations::Visible(station).c_str());
      else
        Fail("%s: no rows to fit: no pictures", records.file.c_str());
      if (report) page.AddStation(records, s, fits, shown);
      return true;
    }
    std::vector<Picture> pictures;
    if (!DrawStation(gnuplot, support::stations::Visible(station), fits, line.request.by,
                     line.request.lo, line.request.hi, pictures))
      return false;
    // A stem is made only for stations that have pictures, and stems collects every stem used so
    // far in the run.
    const std::string stem = PictureStem(records, s, longest, stems);
    for (const Picture& picture : pictures) {
      const std::string name = stem + "_" + picture.suffix;
      // Each picture is added to every staged folder, so separate --plot and --report folders both
      // hold it.
      for (support::StagedFolder* folder : folders)
        if (!folder->Add(name, picture.bytes)) return false;
      shown.push_back({name, Caption(picture.suffix)});
    }
    if (report) page.AddStation(records, s, fits, shown);
    return true;
  };
  // The stations fitted, on a terminal's progress line.
  support::Progress progress("quorvane-fit", "stations", -1, !line.quiet);
  const auto each_station = [&](const Records& records, std::size_t s,
                                const std::vector<PeriodFits>& fits) {
    // The number of stations is known only once FitTable hands over the first one.
    if (s == 0) progress.SetTotal(static_cast<long>(records.stations.size()));
    // A failed drawing returns false to FitTable.
    if (draw && !draw_station(records, s, fits)) return false;
    progress.Update(static_cast<long>(s) + 1);
    return true;
  };
  std::string table;
  // FitTable calls each_station for each fitted station and builds the whole CSV in table; nothing
  // reaches the output before CommitRun.
  if (!FitTable(line.path, line.request, table, each_station)) return false;
  progress.Finish();
  gnuplot.Remove();  // $TMPDIR is freed before the outputs are put in place
  // The page and its summary are staged after every station has been fitted, since they cover all
  // stations' sections.
  if (report && (!page_folder->Add("index.html", page.Page(run)) ||
                 !page_folder->Add("summary.csv", page.SummaryCsv())))
    return false;
  return CommitRun(line.output, table, folders);
}

}  // namespace

int RunFitCommand(int argc, char** argv) {
  SetProgramName("quorvane-fit");
  CommandLine line;
  // -1 means go on; any other value is returned as the exit status.
  const int status = ParseCommandLine(argc, argv, line);
  if (status >= 0) return status;
  // An output that names an input ends the run with 2, as a wrong command line does.
  if (!DistinctOutput(line)) return 2;
  return Run(line) ? 0 : 1;
}

}  // namespace fit
