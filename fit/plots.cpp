#include "plots.hpp"
#include "number_text.hpp"

#include <algorithm>
#include <cmath>

#include "per_row.hpp"

namespace fit {
namespace {

using plotting::GnuplotText;

const char* const kShapeNames[] = {"", "cuboidal", "cylindrical", "semi-ellipsoidal"};

std::string Number(double value) {
  if (!std::isfinite(value)) return "NaN";
  support::NumberText text;
  return support::ShortestText(value, text);
}

std::string ShapeTitle(int shape) {
  return "shape " + std::to_string(shape) + " (" + kShapeNames[shape] + ")";
}

// Each picture starts from gnuplot's defaults (no log scale or range of the
// one before).
std::string Terminal(int width, int height) {
  return "reset\nset terminal pngcairo noenhanced size " + std::to_string(width) + "," +
         std::to_string(height) + " font 'sans,10'\n";
}

// Observed against modelled, every row at its period's best fit.
std::string ObservedScript(const std::string& title, const std::vector<PeriodFits>& periods,
                           std::string& data) {
  double largest = 100;
  for (const PeriodFits& p : periods) {
    if (p.best < 0) continue;
    const ShapeFit& f = p.fits[static_cast<std::size_t>(p.best)];
    for (std::size_t i = 0; i < f.model.size(); ++i) {
      const double m = f.model[i], o = p.data->observed[i];
      if (!std::isfinite(m) || !std::isfinite(o)) continue;
      largest = std::max(largest, std::max(m, o));
      data += Number(m) + " " + Number(o) + "\n";
    }
  }
  const std::string range = "[0:" + Number(std::ceil(largest * 1.02)) + "]";
  return Terminal(900, 900) + "set output 'observed.png'\n" + "set title " +
         GnuplotText(title +
                     "observed against modelled relative sunshine, best shape of each period") +
         "\nset xlabel 'modelled relative sunshine (% of the day length)'\n"
         "set ylabel 'observed relative sunshine (% of the day length)'\n"
         "set size square\nset grid\nset key top left\nset xrange " +
         range + "\nset yrange " + range +
         "\nplot 'observed.dat' using 1:2 with points pointtype 7 pointsize 0.4 title 'rows', "
         "x with lines linecolor 'black' title '1:1'\n";
}

// RMSE against beta, a panel per period, a curve per shape.
std::string RmseScript(const std::string& title, const std::vector<PeriodFits>& periods, By by,
                       double lo, double hi, std::string& curves, std::string& fitted) {
  const int count = static_cast<int>(periods.size());
  const int columns = count == 1 ? 1 : count == 4 ? 2 : 4;
  const int rows = (count + columns - 1) / columns;
  std::string s = Terminal(count == 1 ? 1000 : 1600, count == 1 ? 700 : 300 * rows + 100) +
                  "set output 'rmse.png'\nset multiplot layout " + std::to_string(rows) + "," +
                  std::to_string(columns) + " title " +
                  GnuplotText(title + "RMSE against beta (the search's scan)") + "\nset xrange [" +
                  Number(lo) + ":" + Number(hi) +
                  "]\nset xlabel 'beta'\nset ylabel 'RMSE (% of the day length)'\nset grid\n"
                  "set key bottom right\n";
  int block = 0;
  for (int p = 0; p < count; ++p) {
    const PeriodFits& period = periods[static_cast<std::size_t>(p)];
    s += "set title " + GnuplotText(by == By::kNone ? "whole record" : "period " + period.name) +
         "\n";
    // A curve that can be drawn on a log scale: a positive finite value.
    std::string plot;
    for (const ShapeFit& f : period.fits) {
      bool drawable = false;
      for (std::size_t j = 0; j < f.curve_beta.size(); ++j) {
        curves += Number(f.curve_beta[j]) + " " + Number(f.curve_rmse[j]) + "\n";
        drawable = drawable || (std::isfinite(f.curve_rmse[j]) && f.curve_rmse[j] > 0);
      }
      curves += "NaN NaN\n\n\n";
      if (drawable)
        plot += std::string(plot.empty() ? "" : ", ") + "'curves.dat' index " +
                std::to_string(block) + " using 1:2 with lines linewidth 1.5 title " +
                GnuplotText(ShapeTitle(f.shape));
      ++block;
    }
    for (const ShapeFit& f : period.fits)
      if (f.fitted && std::isfinite(f.figures.rmse) && f.figures.rmse > 0)
        fitted += Number(f.beta) + " " + Number(f.figures.rmse) + "\n";
    fitted += "NaN NaN\n\n\n";
    if (plot.empty()) {
      s += "unset logscale y\nset yrange [0:1]\nset label 1 " +
           GnuplotText(period.best < 0 ? "no rows" : "no finite RMSE") +
           " at graph 0.5,0.5 center\nplot NaN notitle\nunset label 1\nset autoscale y\n";
    } else {
      s += "set logscale y\nplot " + plot + ", 'fitted.dat' index " + std::to_string(p) +
           " using 1:2 with points pointtype 7 pointsize 1.2 linecolor 'black' title 'fitted'\n";
    }
  }
  return s + "unset multiplot\n";
}

// The fitted beta of each shape per period, the best one circled.
std::string BetaScript(const std::string& title, const std::vector<PeriodFits>& periods, By by,
                       double lo, double hi, std::string& data) {
  const int count = static_cast<int>(periods.size());
  std::string tics;
  for (int p = 0; p < count; ++p) {
    const PeriodFits& period = periods[static_cast<std::size_t>(p)];
    tics += std::string(p ? ", " : "") + GnuplotText(period.name) + " " + std::to_string(p + 1);
    data += std::to_string(p + 1);
    for (const ShapeFit& f : period.fits) data += " " + (f.fitted ? Number(f.beta) : "NaN");
    data +=
        " " + (period.best >= 0 ? Number(period.fits[static_cast<std::size_t>(period.best)].beta)
                                : "NaN");
    data += "\n";
  }
  const std::size_t shapes = periods.front().fits.size();
  std::string plot;
  for (std::size_t s = 0; s < shapes; ++s)
    plot += std::string(s ? ", " : "") + "'betas.dat' using 1:" + std::to_string(s + 2) +
            " with linespoints linewidth 1.5 pointtype 7 title " +
            GnuplotText(ShapeTitle(periods.front().fits[s].shape));
  plot += ", 'betas.dat' using 1:" + std::to_string(shapes + 2) +
          " with points pointtype 6 pointsize 2.5 linecolor 'black' title 'best shape'";
  return Terminal(1000, 650) + "set output 'beta.png'\nset title " +
         GnuplotText(title + "fitted beta per " + (by == By::kMonth ? "month" : "season")) +
         "\nset xrange [0.5:" + std::to_string(count) + ".5]\nset yrange [" + Number(lo) + ":" +
         Number(hi) + "]\nset xtics (" + tics + ")\nset xlabel " +
         GnuplotText(by == By::kMonth ? "month" : "season") +
         "\nset ylabel 'beta'\nset grid\nset key outside right\nplot " + plot + "\n";
}

}  // namespace

bool DrawStation(plotting::GnuplotFolder& folder, const std::string& station,
                 const std::vector<PeriodFits>& periods, By by, double lo, double hi,
                 std::vector<Picture>& pictures) {
  const std::string title = station.empty() ? "" : "Station " + station + ": ";
  const std::string what = station.empty() ? "pictures" : "pictures of station " + station;
  std::string observed, curves, fitted, betas;
  std::string script = ObservedScript(title, periods, observed);
  script += RmseScript(title, periods, by, lo, hi, curves, fitted);
  if (by != By::kNone) script += BetaScript(title, periods, by, lo, hi, betas);
  std::vector<std::string> names = {"observed.png", "rmse.png"};
  if (by != By::kNone) names.push_back("beta.png");
  folder.Clear();  // no picture of the station before is taken for one of this
  for (const std::string& name : names)
    if (!folder.Register(name.c_str())) return false;
  if (!folder.Write("observed.dat", observed) || !folder.Write("curves.dat", curves) ||
      !folder.Write("fitted.dat", fitted) || !folder.Write("betas.dat", betas) ||
      !folder.Write("plot.gp", script) || !folder.Run("plot.gp", what))
    return false;
  pictures.clear();
  for (const std::string& name : names) {
    pictures.push_back({name, ""});
    if (!folder.ReadPicture(name.c_str(), pictures.back().bytes, what + ", " + name)) return false;
  }
  return true;
}

}  // namespace fit
