// quorvane-plot [--svg] [--] [FOLDER]: a picture of every result table in
// FOLDER (the working directory by default), drawn by gnuplot beside the
// table: the table's name with ".png" for ".txt", and ".svg" with --svg,
// 1200 x 800 pixels.
//
// Forward tables: sunshine duration against cloud cover, one curve per beta
// (at most 12 columns) in viridis colours from the smallest beta to the
// largest, else a heat map of cover against beta with contour lines every
// 10 % (every hour).  The inverse table: the cover found against the
// requested sunshine duration, the same way.  A polar night, or a table
// without cells, gives a picture that says so; NaN and infinite cells are
// left out and counted.  A large table is drawn from at most 1000 of its
// rows and 1000 of its columns, evenly spread, the first and last included.
//
// gnuplot never sees a name of the user's: it runs in a private temporary
// folder and reads and writes fixed names there (plotting/gnuplot_run.hpp);
// the pictures are copied into the staged outputs beside the tables.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "plotting/gnuplot_run.hpp"
#include "support/files.hpp"
#include "support/number_text.hpp"
#include "support/options.hpp"
#include "tables/table_reader.hpp"

namespace {

using support::Fail;
using plotting::GnuplotText;
using tables::Kind;
using tables::Shown;
using tables::Table;

const char* kUsage =
    "usage: quorvane-plot [--svg] [--] [FOLDER]\n"
    "Draws each result table of FOLDER (default: the working directory) with gnuplot\n"
    "beside it, as NAME.png for NAME.txt (and NAME.svg with --svg), 1200 x 800 pixels.\n"
    "  --svg        an SVG picture too\n"
    "  -h, --help   this text\n"
    "  --version    the command's name and version\n"
    "  --           ends the options (for a FOLDER starting with '-')\n";

constexpr int kWidth = 1200, kHeight = 800;
constexpr std::size_t kMostCurves = 12;
// Rows and columns of a table that a picture is drawn from, at most.
constexpr std::size_t kMostPoints = 1000;

// ---------------------------------------------------------------- the tables, reduced

// A table as it is drawn: at most kMostPoints rows and columns of it, and
// what all of its cells hold.
struct Drawing {
  Table table;
  std::vector<double> rows, betas;  // of the rows and columns drawn
  std::vector<double> values;       // rows x betas, NaN for a missing cell
  std::uint64_t cells = 0, missing = 0;
  double largest = -INFINITY;  // of the finite cells
};

// The index of the k-th of m picks spread evenly over n, the first and the
// last included.
std::uint64_t Pick(std::size_t k, std::uint64_t n, std::size_t m) {
  return m <= 1 ? 0 : static_cast<std::uint64_t>(k) * (n - 1) / (m - 1);
}

// Keeps the cells of the evenly spread rows and columns.
class Sampler : public tables::CellVisitor {
 public:
  explicit Sampler(Drawing& d) : d_(d) {}

  void Start(const Table& t) override {
    rows_ = t.rows;
    columns_ = t.columns;
    d_.rows.assign(std::min<std::uint64_t>(rows_, kMostPoints), NAN);
    d_.betas.assign(std::min<std::uint64_t>(columns_, kMostPoints), NAN);
    d_.values.assign(d_.rows.size() * d_.betas.size(), NAN);
  }

  void Visit(const tables::Cell& cell) override {
    ++d_.cells;
    double value = NAN;
    if (tables::IsMissing(cell.text, cell.size))
      ++d_.missing;
    else if (support::ScanNumber(cell.text, cell.size, value) > 0)
      d_.largest = std::fmax(d_.largest, value);
    if (cell.column == 0) {
      drawn_row_ = next_row_ < d_.rows.size() && Pick(next_row_, rows_, d_.rows.size()) == cell.row;
      if (drawn_row_) d_.rows[next_row_++] = cell.row_value;
      next_column_ = 0;
    }
    if (!drawn_row_ || next_column_ >= d_.betas.size() ||
        Pick(next_column_, columns_, d_.betas.size()) != cell.column)
      return;
    d_.betas[next_column_] = cell.beta;
    d_.values[(next_row_ - 1) * d_.betas.size() + next_column_] = value;
    ++next_column_;
  }

 private:
  Drawing& d_;
  std::uint64_t rows_ = 0, columns_ = 0;
  std::size_t next_row_ = 0, next_column_ = 0;
  bool drawn_row_ = false;
};

// ---------------------------------------------------------------- the script

// A grid value for a legend or an axis: six significant digits.
std::string Short(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string Number(double value) { return tables::Shortest(value); }

// A value for gnuplot's data files: NaN for a missing cell.
std::string DataValue(double value) { return std::isnan(value) ? "NaN" : Number(value); }

std::string WithoutUnit(std::string time) {
  if (time.size() > 2 && time.compare(time.size() - 2, 2, " h") == 0) time.resize(time.size() - 2);
  return time;
}

std::string Title(const Table& t) {
  std::string shape = t.shape.empty() ? "clouds of unknown shape" : t.shape + " clouds";
  shape[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shape[0])));
  return shape + " at latitude " + t.latitude + ", longitude " + t.longitude + ", " + t.date +
         "\nsunrise " + WithoutUnit(t.sunrise) + " h, sunset " + WithoutUnit(t.sunset) +
         " h, daytime " + t.daytime;
}

struct Axes {
  std::string x, value;  // labels: the row grid, the cells
  double contour_step;   // of the heat map
};

Axes AxesOf(Kind kind) {
  switch (kind) {
    case Kind::kForwardPercentage:
      return {"cloud cover N (fraction of the sky)", "sunshine duration (% of daytime)", 10};
    case Kind::kForwardHours:
      return {"cloud cover N (fraction of the sky)", "sunshine duration (hours)", 1};
    default:
      return {"requested sunshine duration SD (% of daytime)",
              "cloud cover found (fraction of the sky)", 0.1};
  }
}

// The viridis colour map (dark purple, blue, green, yellow), sampled at
// nine evenly spaced points; lightness rises along it, so it orders beta.
constexpr unsigned kViridis[] = {0x440154, 0x472d7b, 0x3b528b, 0x2c728e, 0x21918c,
                                 0x28ae80, 0x5ec962, 0xaddc30, 0xfde725};
constexpr std::size_t kViridisPoints = sizeof kViridis / sizeof kViridis[0];

// The colour at `t` (0 to 1) along the map, interpolated, as "#rrggbb".
std::string Viridis(double t) {
  const double at = std::clamp(t, 0.0, 1.0) * (kViridisPoints - 1);
  const std::size_t i = std::min(static_cast<std::size_t>(at), kViridisPoints - 2);
  const double f = at - static_cast<double>(i);
  char text[8];
  unsigned rgb = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const double a = (kViridis[i] >> shift) & 0xFF, b = (kViridis[i + 1] >> shift) & 0xFF;
    rgb |= static_cast<unsigned>(std::lround(a + (b - a) * f)) << shift;
  }
  std::snprintf(text, sizeof text, "#%06x", rgb);
  return text;
}

std::string ViridisPalette() {
  std::string palette = "set palette defined (";
  for (std::size_t i = 0; i < kViridisPoints; ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%s%zu '#%06x'", i ? ", " : "", i, kViridis[i]);
    palette += entry;
  }
  return palette + ")\n";
}

// The files gnuplot reads and writes, in its private folder.
constexpr const char* kScript = "script.gp";
constexpr const char* kCurves = "curves.txt";
constexpr const char* kGrid = "grid.txt";
constexpr const char* kPng = "picture.png";
constexpr const char* kSvg = "picture.svg";

// A picture's commands and the data file they read.
struct Plot {
  std::string commands;
  const char* data_name = nullptr;  // null when the picture reads none
  std::string data;
};

// A picture that holds only a message in its middle.
void MessageOnly(const Drawing& d, const Axes& axes, const std::string& message, Plot& plot) {
  std::ostringstream s;
  s << "set ylabel " << GnuplotText(axes.value) << "\nset yrange [0:1]\n";
  if (!d.rows.empty() && d.rows.front() < d.rows.back())
    s << "set xrange [" << Number(d.rows.front()) << ":" << Number(d.rows.back()) << "]\n";
  s << "set label 1 " << GnuplotText(message) << " at graph 0.5,0.5 center font ',18'\n";
  s << "plot NaN notitle\n";
  plot.commands += s.str();
}

// One curve per column against the row grid.
void Curves(const Drawing& d, const Axes& axes, Plot& plot) {
  const Table& t = d.table;
  std::ostringstream s;
  s << "set ylabel " << GnuplotText(axes.value) << "\n";
  if (t.kind == Kind::kForwardHours)
    s << "set yrange [0:" << Number(std::fmax(t.day_length, d.largest)) << "]\n";
  else if (t.kind == Kind::kInverse)
    s << "set yrange [0:1]\n";
  s << "set key outside right top title 'beta'\n";
  const std::size_t columns = d.betas.size();
  s << "plot ";
  for (std::size_t c = 0; c < columns; ++c) {
    // Dark for the smallest beta, light for the largest, short of the map's
    // pale yellow end, which hardly shows on white.
    const double at = columns > 1 ? 0.9 * static_cast<double>(c) / (columns - 1) : 0;
    s << (c ? ", " : "") << GnuplotText(kCurves) << " using 1:" << c + 2
      << " with linespoints pointsize 0.6 linewidth 1.5 linecolor rgb " << GnuplotText(Viridis(at))
      << " title " << GnuplotText(Short(d.betas[c]));
  }
  s << "\n";
  plot.commands += s.str();
  std::string data;
  for (std::size_t r = 0; r < d.rows.size(); ++r) {
    data += Number(d.rows[r]);
    for (std::size_t c = 0; c < columns; ++c) data += " " + DataValue(d.values[r * columns + c]);
    data += "\n";
  }
  plot.data_name = kCurves;
  plot.data = std::move(data);
}

// A heat map of the cells over the row grid and beta, with contour lines.
void HeatMap(const Drawing& d, const Axes& axes, Plot& plot) {
  const std::size_t rows = d.rows.size(), columns = d.betas.size();
  // gnuplot's nonuniform matrix: the first line holds the count and the x
  // values (the row grid), each further line a y value (beta) and its cells.
  std::string data = std::to_string(rows);
  for (double row : d.rows) data += " " + Number(row);
  data += "\n";
  for (std::size_t c = 0; c < columns; ++c) {
    data += Number(d.betas[c]);
    for (std::size_t r = 0; r < rows; ++r) data += " " + DataValue(d.values[r * columns + c]);
    data += "\n";
  }
  std::ostringstream s;
  if (rows > 1)
    s << "set xrange [" << Number(d.rows.front()) << ":" << Number(d.rows.back()) << "]\n";
  s << "set yrange [" << Number(d.betas.front()) << ":" << Number(d.betas.back()) << "]\n";
  s << "set ylabel 'beta'\nset cblabel " << GnuplotText(axes.value) << "\n" << ViridisPalette();
  const std::string source = GnuplotText(kGrid) + " matrix nonuniform using 1:2:3";
  if (rows < 2) {  // one row: a line of coloured squares, no contours
    s << "plot " << source << " with points pointtype 5 pointsize 1.5 palette notitle\n";
  } else {
    // Contour lines every step from 0 up to the largest finite cell (at
    // most a few hundred of them, whatever the values), traced first.
    const double step = std::fmax(
        axes.contour_step, std::ceil(d.largest / 200 / axes.contour_step) * axes.contour_step);
    s << "set contour base\nset cntrparam levels incremental 0," << Number(step) << ","
      << Number(std::fmax(d.largest, 0)) << "\nunset surface\nset table $contours\nsplot " << source
      << " with lines\nunset table\nunset contour\nset surface\n";
    s << "plot " << source << " with image notitle, $contours using 1:2 with lines "
      << "linecolor rgb 'black' notitle\n";
  }
  plot.commands += s.str();
  plot.data_name = kGrid;
  plot.data = std::move(data);
}

// The commands that draw `d` into picture.png and, with `svg`, once more
// into picture.svg, and the data they read.
Plot PlotOf(const Drawing& d, bool svg) {
  const Table& t = d.table;
  const Axes axes = AxesOf(t.kind);
  const std::string size = std::to_string(kWidth) + "," + std::to_string(kHeight);
  Plot plot;
  plot.commands = "set terminal pngcairo noenhanced size " + size + " font 'sans,11'\n" +
                  "set output " + GnuplotText(kPng) + "\nset title " + GnuplotText(Title(t)) +
                  "\nset xlabel " + GnuplotText(axes.x) + "\nset grid\n";
  if (t.day_length == 0) {  // polar night: every percentage is NaN
    MessageOnly(d, axes,
                "Polar night: the sun does not rise on this day,\n"
                "so there is no sunshine duration to draw.",
                plot);
  } else if (d.cells == 0) {  // the beta grid gives the table no column
    MessageOnly(d, axes,
                "This table has no cells: the beta grid of its input.txt\n"
                "gives it no column.",
                plot);
  } else {
    if (d.missing > 0)
      plot.commands += "set label 2 " +
                       GnuplotText(std::to_string(d.missing) + " of " + std::to_string(d.cells) +
                                   " cells are NaN or infinite and left out") +
                       " at screen 0.01,0.02\n";
    std::string reduced;
    if (d.table.rows > d.rows.size())
      reduced = std::to_string(d.rows.size()) + " of " + std::to_string(d.table.rows) + " rows";
    if (d.table.columns > d.betas.size())
      reduced += (reduced.empty() ? "" : ", ") + std::to_string(d.betas.size()) + " of " +
                 std::to_string(d.table.columns) + " columns";
    if (!reduced.empty())
      plot.commands += "set label 3 " + GnuplotText("drawn from " + reduced) +
                       " at screen 0.99,0.02 right font ',9'\n";
    if (d.betas.size() <= kMostCurves) {
      if (d.rows.size() > 1 && d.rows.front() < d.rows.back())
        plot.commands +=
            "set xrange [" + Number(d.rows.front()) + ":" + Number(d.rows.back()) + "]\n";
      Curves(d, axes, plot);
    } else {
      HeatMap(d, axes, plot);
    }
  }
  if (svg)
    plot.commands += "set terminal svg noenhanced size " + size +
                     " font 'sans,11' background 'white'\nset output " + GnuplotText(kSvg) +
                     "\nreplot\n";
  return plot;
}

// ---------------------------------------------------------------- the pictures

// Copies the picture gnuplot wrote as `name` into the staged output; false
// after a message when there is none or it is incomplete.
bool CopyPicture(plotting::GnuplotFolder& folder, const char* name, support::Output& output) {
  std::string picture;
  if (!folder.ReadPicture(name, picture, Shown(output.name))) return false;
  std::fwrite(picture.data(), 1, picture.size(), output.file);
  return support::CheckOutput(output);
}

// Draws one table into its staged pictures.
bool Draw(plotting::GnuplotFolder& folder, const Drawing& d, support::Output& png,
          support::Output* svg) {
  const Plot plot = PlotOf(d, svg != nullptr);
  folder.Clear();
  return folder.Register(kPng) && (svg == nullptr || folder.Register(kSvg)) &&
         (plot.data_name == nullptr || folder.Write(plot.data_name, plot.data)) &&
         folder.Write(kScript, plot.commands) && folder.Run(kScript, Shown(png.name)) &&
         CopyPicture(folder, kPng, png) && (svg == nullptr || CopyPicture(folder, kSvg, *svg));
}

// Draws every table into its pictures, each written under a temporary name
// as the programs write their tables (see OpenOutputs) and renamed only
// when all of them are done.
bool DrawAll(const std::vector<Drawing>& found, bool svg) {
  const std::size_t per_table = svg ? 2 : 1;
  std::vector<std::string> names;
  for (const Drawing& d : found) {
    const std::string& path = d.table.path;
    const std::string stem = path.substr(0, path.size() - 4);  // without ".txt"
    names.push_back(stem + ".png");
    if (svg) names.push_back(stem + ".svg");
  }
  std::vector<support::Output> outputs;
  for (const std::string& name : names) outputs.push_back({name.c_str(), nullptr, -1});
  const int count = static_cast<int>(outputs.size());
  if (!support::OpenOutputs(outputs.data(), count)) return false;
  plotting::GnuplotFolder folder;
  bool ok = folder.Create("quorvane-plot");
  try {
    for (std::size_t k = 0; ok && k < found.size(); ++k) {
      support::Output* png = &outputs[k * per_table];
      ok = Draw(folder, found[k], *png, svg ? png + 1 : nullptr);
    }
  } catch (const std::bad_alloc&) {
    folder.Remove();
    support::DiscardOutputs(outputs.data(), count);
    throw;
  }
  folder.Remove();
  if (!ok) {
    support::DiscardOutputs(outputs.data(), count);
    return false;
  }
  return support::CommitOutputs(outputs.data(), count);
}

int Run(int argc, char** argv) {
  const support::OptionSpec svg_option = {'s', "--svg", 0, nullptr, false};
  support::CommandLine line;
  const int status = support::ReadCommandLine(argc, argv, kUsage, &svg_option, 1, line);
  if (status >= 0) return status;
  const bool svg = !line.options.empty();
  const std::vector<std::string>& folders = line.operands;
  if (folders.size() > 1)
    return support::WrongCommandLine("one FOLDER at most: \"%s\" is one too many",
                                     Shown(folders[1]).c_str());
  const std::string folder = folders.empty() ? "." : folders[0];
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) return Fail("%s: no such folder", Shown(folder).c_str()), 1;
    return Fail("%s: cannot open: %s", Shown(folder).c_str(), std::strerror(errno)), 1;
  }
  if (!S_ISDIR(info.st_mode)) return Fail("%s: not a folder", Shown(folder).c_str()), 1;
  // Every table is read and checked before anything is drawn.
  std::vector<Drawing> found;
  found.reserve(sizeof tables::kResultTables / sizeof tables::kResultTables[0]);
  for (Kind kind : tables::kResultTables) {
    const std::string path = folder + "/" + tables::FileName(kind);
    if (lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) continue;
      return Fail("%s: cannot open: %s", Shown(path).c_str(), std::strerror(errno)), 1;
    }
    found.emplace_back();
    Sampler sampler(found.back());
    if (!tables::ReadTable(path, found.back().table, sampler)) return 1;
  }
  if (found.empty())
    return Fail(
               "%s: no result tables (Quorvane_output_percentage.txt, "
               "Quorvane_output_absolute.txt, Quorvane_output.txt)",
               Shown(folder).c_str()),
           1;
  return DrawAll(found, svg) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  support::SetProgramName("quorvane-plot");
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    Fail("out of memory");
    return 1;
  }
}
