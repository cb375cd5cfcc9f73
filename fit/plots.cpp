#include "fit/plots.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "support/number_text.hpp"

namespace fit {

using calibration::BaselineValue;
using calibration::By;
using calibration::FitLine;
using calibration::FlagsText;
using calibration::kBetaAtEdge;
using calibration::kExponentFloor;
using calibration::kFlat;
using calibration::kTwin12;
using calibration::Model;
using calibration::ModelFit;
using calibration::PeriodData;
using calibration::PeriodFits;
namespace {

using plotting::GnuplotText;

// One colour for each shape of each model and each baseline, the same on
// every panel: the model through the day in darker tones of the same hues.
const char* const kShapeColours[] = {"", "#1b9e77", "#d95f02", "#7570b3"};
const char* const kDiurnalColours[] = {"", "#0b4f3c", "#8a3c00", "#3b3780"};
const char* const kBaselineColours[] = {"#555555", "#e7298a",
                                        "#66a61e"};  // one_minus_n, power, linear
constexpr int kBaselines = 3;
constexpr int kCoverClasses = 9;  // the nearest okta, 0 to 8

// Exact, for data.
std::string Number(double value) {
  if (!std::isfinite(value)) return "NaN";
  support::NumberText text;
  return support::ShortestText(value, text);
}

// Three significant digits, for titles and keys.
std::string Short(double value) {
  if (std::isnan(value)) return "none";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

std::string ShapeTitle(int shape) {
  return "shape " + std::to_string(shape) + " (" + calibration::ShapeName(shape) + ")";
}

// Panels in columns and rows, and the picture's size.
struct Panels {
  int columns, rows, width, height;
};
Panels PanelsOf(int count) {
  if (count == 1) return {1, 1, 1000, 760};
  if (count == 4) return {2, 2, 1500, 1200};
  return {4, 3, 2000, 1350};
}

// Each picture starts from gnuplot's defaults (no range of the one before).
std::string Start(const std::string& picture, const Panels& panels, const std::string& title) {
  return "reset\nset terminal pngcairo noenhanced size " + std::to_string(panels.width) + "," +
         std::to_string(panels.height) + " font 'sans,10'\nset output '" + picture +
         "'\nset multiplot layout " + std::to_string(panels.rows) + "," +
         std::to_string(panels.columns) + " title " + GnuplotText(title) + " font 'sans,13'\n";
}

// The line the panels draw the rows at: the best shape of cloud_shape where
// it is fitted, else of diurnal_shape; -1 without rows.
int FirstBest(const PeriodFits& p) { return p.shapes > 0 ? p.best : p.diurnal_best; }
// The best shape of the other model (diurnal_shape beside cloud_shape),
// drawn as its class means; -1 where there is none.
int SecondBest(const PeriodFits& p) { return p.shapes > 0 ? p.diurnal_best : -1; }

const ModelFit* FitOf(const PeriodFits& p, int line) {
  return line < 0 ? nullptr : &p.lines[static_cast<std::size_t>(line)].fit;
}
const ModelFit* BestFit(const PeriodFits& p) { return FitOf(p, FirstBest(p)); }

// "shape 3 (semi-ellipsoidal)", "diurnal shape 1 (cuboidal)".
std::string LineTitle(const ModelFit& f) {
  return (f.model == Model::kDiurnalShape ? "diurnal " : "") + ShapeTitle(f.shape);
}

// "January: n 930, best shape 3, beta 0.281, E 1.04, RMSE 12.7 %"
// ("best diurnal shape" where only the model through the day is fitted).
std::string PanelTitle(const PeriodFits& p) {
  const ModelFit* best = BestFit(p);
  if (!p.has_rows()) return p.label + ": no rows";
  if (best == nullptr) return p.label + ": n " + std::to_string(p.data->size()) + ", no beta";
  return p.label + ": n " + std::to_string(best->figures.n) + ", best " +
         (best->model == Model::kDiurnalShape ? "diurnal " : "") + "shape " +
         std::to_string(best->shape) + ", beta " + Short(best->beta) + ", E " +
         Short(best->exponent) + ", RMSE " + Short(best->figures.rmse) + " %";
}

// The flags of the period and of its best shape, for its panels.
std::string PanelFlags(const PeriodFits& p) {
  unsigned flags = p.period_flags;
  const int best = FirstBest(p);
  if (best >= 0) flags |= p.lines[static_cast<std::size_t>(best)].flags;
  const std::string text =
      FlagsText(flags, p.above_day_length, best >= 0 ? FitOf(p, best)->edge : calibration::Edge::kRange);
  return text.empty() ? "" : "flags: " + text;
}

// A panel's title, a second line holding its flags where it has any (in
// the title no curve or point hides them), and where it has nothing to
// draw, a label saying why.
std::string TitleAndNote(const PeriodFits& p, const std::string& note) {
  const std::string flags = PanelFlags(p);
  std::string s =
      "set title " + GnuplotText(PanelTitle(p) + (flags.empty() ? "" : "\n" + flags)) + "\n";
  if (!note.empty()) s += "set label 1 " + GnuplotText(note) + " at graph 0.5, graph 0.5 center\n";
  return s;
}
const char* const kUnsetLabels = "unset label 1\n";

// The rows of a period by cover class: their means of the best shape's
// value, the observation, the residual, each baseline's value, and the
// other model's best shape's value and residual.
struct CoverClass {
  double n = 0, model = 0, observed = 0, residual = 0;
  double baseline[kBaselines] = {0, 0, 0};
  double second = 0, second_residual = 0;
};

int ClassOf(double N) { return static_cast<int>(std::lround(N * 8)); }

// Calls f(N, modelled, observed, second) for each row of the period, in
// date order, the model being its best shape (FirstBest) and `second` the
// other model's best shape's value (NaN where there is none).
template <typename F>
void ForEachRow(const PeriodFits& p, F&& f) {
  const ModelFit* best = BestFit(p);
  if (best == nullptr) return;
  const ModelFit* second = FitOf(p, SecondBest(p));
  const PeriodData& data = *p.data;
  data.ForEachRow([&](double observed, std::uint32_t cell) {
    const std::size_t g = static_cast<std::size_t>(data.cells[cell].group);
    f(data.groups[g].N, best->values[g], observed, second != nullptr ? second->values[g] : NAN);
  });
}

std::vector<CoverClass> ClassesOf(const PeriodFits& p) {
  std::vector<CoverClass> classes(kCoverClasses);
  ForEachRow(p, [&](double N, double m, double o, double second) {
    CoverClass& c = classes[static_cast<std::size_t>(ClassOf(N))];
    c.n += 1, c.model += m, c.observed += o, c.residual += o - m;
    c.second += second, c.second_residual += o - second;
    for (int b = 0; b < kBaselines; ++b)
      c.baseline[b] += BaselineValue(p.lines[static_cast<std::size_t>(p.baselines() + b)].fit, N);
  });
  for (CoverClass& c : classes) {
    if (c.n == 0) continue;
    c.model /= c.n, c.observed /= c.n, c.residual /= c.n;
    c.second /= c.n, c.second_residual /= c.n;
    for (double& b : c.baseline) b /= c.n;
  }
  return classes;
}

// A block of gnuplot data for `index`: the lines, or a line of NaN.
void EndBlock(std::string& data, bool empty) {
  if (empty) data += "NaN NaN NaN NaN NaN NaN NaN NaN NaN\n";
  data += "\n\n";
}

// The key's words for the other model's best shape ("best diurnal shape 1
// (cuboidal)", its beta in the RMSE picture), or "" where there is none.
std::string SecondTitle(const PeriodFits& p) {
  const ModelFit* second = FitOf(p, SecondBest(p));
  if (second == nullptr) return "";
  return "best " + LineTitle(*second);
}

// Observed against modelled, every row at its period's best shape.
std::string ObservedScript(const std::string& title, const std::vector<PeriodFits>& periods,
                           std::string& rows, std::string& classes) {
  double largest = 100;
  for (const PeriodFits& p : periods)
    ForEachRow(p, [&](double, double m, double o, double) {
      if (std::isfinite(m)) largest = std::max(largest, m);
      if (std::isfinite(o)) largest = std::max(largest, o);
    });
  const std::string range = "[0:" + Number(std::ceil(largest * 1.02)) + "]";
  const Panels panels = PanelsOf(static_cast<int>(periods.size()));
  std::string s = Start("observed.png", panels,
                        title + "observed against modelled relative sunshine (best shape)") +
                  "set xlabel 'modelled relative sunshine (% of the day length)'\n"
                  "set ylabel 'observed relative sunshine (%)'\nset grid\nset xrange " +
                  range + "\nset yrange " + range + "\nset key top left opaque font 'sans,8'\n";
  for (std::size_t i = 0; i < periods.size(); ++i) {
    const PeriodFits& p = periods[i];
    bool any = false;
    ForEachRow(p, [&](double, double m, double o, double) {
      rows += Number(m) + " " + Number(o) + "\n";
      any = true;
    });
    EndBlock(rows, !any);
    bool any_class = false;
    const std::vector<CoverClass> cover = ClassesOf(p);
    for (int c = 0; c < kCoverClasses; ++c) {
      const CoverClass& k = cover[static_cast<std::size_t>(c)];
      if (k.n == 0) continue;
      classes += Number(k.model) + " " + Number(k.observed) + " " + Number(k.baseline[0]) + " " +
                 Number(k.baseline[1]) + " " + Number(k.baseline[2]) + " " + std::to_string(c) +
                 " " + Number(k.residual) + " " + Number(k.second) + " " +
                 Number(k.second_residual) + "\n";
      any_class = true;
    }
    EndBlock(classes, !any_class);
    s += TitleAndNote(p, any ? "" : "no rows");
    if (i == 1) s += "unset key\n";
    if (!any) {
      s += "plot NaN notitle\n" + std::string(kUnsetLabels);
      continue;
    }
    const std::string index = " index " + std::to_string(i);
    s += "plot 'observed.dat'" + index +
         " using 1:2 with points pointtype 7 pointsize 0.5 linecolor rgb '#50303030' title "
         "'rows', x with lines linecolor rgb 'black' title '1:1 (the best shape)'";
    static const char* const kNames[kBaselines] = {"one_minus_n", "power", "linear"};
    for (int b = 0; b < kBaselines; ++b)
      s += ", 'classes.dat'" + index + " using 1:" + std::to_string(3 + b) +
           " with linespoints linewidth 1.5 pointtype 4 linecolor rgb '" + kBaselineColours[b] +
           "' title " + GnuplotText(std::string(kNames[b]) + ", class mean");
    const std::string second = SecondTitle(p);
    if (!second.empty())
      s += ", 'classes.dat'" + index +
           " using 1:8 with linespoints linewidth 2 pointtype 6 pointsize 1.3 linecolor rgb '" +
           kDiurnalColours[FitOf(p, SecondBest(p))->shape] + "' title " +
           GnuplotText(second + ", class mean");
    s += ", 'classes.dat'" + index +
         " using 1:2 with points pointtype 7 pointsize 1.6 linecolor rgb 'black' title "
         "'observed, mean of a cover class (okta)'\n" +
         kUnsetLabels;
  }
  return s + "unset multiplot\n";
}

// Observed minus modelled against the cover, with the class means; one
// residual axis for every panel of the station (so that the periods
// compare, and a panel without rows has one too).
std::string ResidualScript(const std::string& title, const std::vector<PeriodFits>& periods,
                           std::string& rows) {
  double largest = 0;
  for (const PeriodFits& p : periods)
    ForEachRow(p, [&](double, double m, double o, double) {
      if (std::isfinite(o - m)) largest = std::max(largest, std::fabs(o - m));
    });
  const std::string bound = Number(largest > 0 ? std::ceil(largest * 1.05) : 1);
  const Panels panels = PanelsOf(static_cast<int>(periods.size()));
  std::string s = Start("residuals.png", panels,
                        title + "residuals: observed minus modelled (best shape) against cover") +
                  "set xlabel 'cloud cover (oktas)'\nset ylabel 'observed - modelled (% of the "
                  "day length)'\nset grid\nset xrange [-0.5:8.5]\nset xtics 1\nset yrange [-" +
                  bound + ":" + bound + "]\nset key top right opaque font 'sans,8'\n";
  for (std::size_t i = 0; i < periods.size(); ++i) {
    const PeriodFits& p = periods[i];
    bool any = false;
    ForEachRow(p, [&](double N, double m, double o, double) {
      rows += Number(N * 8) + " " + Number(o - m) + "\n";
      any = true;
    });
    EndBlock(rows, !any);
    s += TitleAndNote(p, any ? "" : "no rows");
    if (i == 1) s += "unset key\n";
    if (!any) {
      s += "plot NaN notitle\n" + std::string(kUnsetLabels);
      continue;
    }
    const std::string index = " index " + std::to_string(i);
    s += "plot 'residuals.dat'" + index +
         " using 1:2 with points pointtype 7 pointsize 0.5 linecolor rgb '#50303030' title "
         "'rows', 0 with lines linecolor rgb 'black' notitle, 'classes.dat'" +
         index +
         " using 6:7 with linespoints pointtype 7 pointsize 1.6 linewidth 1.5 linecolor rgb "
         "'black' title 'mean of a cover class'";
    const std::string second = SecondTitle(p);
    if (!second.empty())
      s += ", 'classes.dat'" + index +
           " using 6:9 with linespoints pointtype 6 pointsize 1.3 linewidth 2 linecolor rgb '" +
           kDiurnalColours[FitOf(p, SecondBest(p))->shape] + "' title " +
           GnuplotText(second + ", mean of a cover class");
    s += std::string("\n") + kUnsetLabels;
  }
  return s + "unset multiplot\n";
}

// The RMSE window of a period: from its smallest fitted RMSE up a quarter
// of it (at least half a percentage point); the betas where a curve lies
// in it, with a margin.
struct Window {
  double bottom, top, left, right;
};
Window WindowOf(const PeriodFits& p, double lo, double hi) {
  double lowest = INFINITY;
  for (int i = 0; i < p.baselines(); ++i) {
    const ModelFit& f = p.lines[static_cast<std::size_t>(i)].fit;
    if (f.fitted && std::isfinite(f.figures.rmse)) lowest = std::min(lowest, f.figures.rmse);
  }
  Window w{0, 1, lo, hi};
  if (!std::isfinite(lowest)) return w;
  w.top = lowest + std::max(0.25 * lowest, 0.5);
  w.bottom = std::max(0.0, lowest - 0.05 * (w.top - lowest));
  double left = INFINITY, right = -INFINITY;
  for (int i = 0; i < p.baselines(); ++i) {
    const ModelFit& f = p.lines[static_cast<std::size_t>(i)].fit;
    for (std::size_t j = 0; j < f.curve_beta.size(); ++j)
      if (f.curve_rmse[j] <= w.top) {
        left = std::min(left, f.curve_beta[j]);
        right = std::max(right, f.curve_beta[j]);
      }
    if (f.fitted && std::isfinite(f.figures.rmse)) {
      left = std::min(left, f.beta);
      right = std::max(right, f.beta);
    }
  }
  const double margin = std::max(0.05 * (right - left), 0.01 * (hi - lo));
  w.left = std::max(lo, left - margin);
  w.right = std::min(hi, right + margin);
  return w;
}

// RMSE against beta, a panel per period, a curve per shape of each model
// (the model through the day dot-dashed, in darker tones).
std::string RmseScript(const std::string& title, const std::vector<PeriodFits>& periods, double lo,
                       double hi, std::string& curves, std::string& fitted) {
  // Each panel taller by its key, which stands below the plot (inside, it
  // would hide the axis' top labels and the curves there).
  Panels panels = PanelsOf(static_cast<int>(periods.size()));
  panels.height += panels.rows * (periods.front().diurnal_shapes > 0 ? 160 : 100);
  std::string s = Start("rmse.png", panels, title + "RMSE against beta, around the minimum") +
                  "set xlabel 'beta'\nset ylabel 'RMSE (% of the day length)'\nset grid\n"
                  "set key outside below center horizontal font 'sans,8' samplen 3\n";
  int block = 0;
  for (std::size_t i = 0; i < periods.size(); ++i) {
    const PeriodFits& p = periods[i];
    std::string plot;
    for (int k = 0; k < p.baselines(); ++k) {
      const FitLine& line = p.lines[static_cast<std::size_t>(k)];
      const ModelFit& f = line.fit;
      bool drawable = false;
      for (std::size_t j = 0; j < f.curve_beta.size(); ++j) {
        curves += Number(f.curve_beta[j]) + " " + Number(f.curve_rmse[j]) + "\n";
        drawable = drawable || std::isfinite(f.curve_rmse[j]);
      }
      EndBlock(curves, f.curve_beta.empty());
      const unsigned own = line.flags & (kTwin12 | kBetaAtEdge | kFlat | kExponentFloor);
      const std::string flags = FlagsText(own, 0, f.edge);
      const bool diurnal = f.model == Model::kDiurnalShape;
      if (drawable)
        plot += std::string(plot.empty() ? "" : ", ") + "'curves.dat' index " +
                std::to_string(block) + " using 1:2 with lines linewidth 2 " +
                (diurnal ? "dashtype 4 " : "") + "linecolor rgb '" +
                (diurnal ? kDiurnalColours : kShapeColours)[f.shape] + "' title " +
                GnuplotText(LineTitle(f) + ", beta " + Short(f.beta) +
                            (flags.empty() ? "" : " [" + flags + "]"));
      ++block;
    }
    bool any_fitted = false;
    for (int k = 0; k < p.baselines(); ++k) {
      const ModelFit& f = p.lines[static_cast<std::size_t>(k)].fit;
      if (f.fitted && !f.no_beta && std::isfinite(f.figures.rmse)) {
        fitted += Number(f.beta) + " " + Number(f.figures.rmse) + "\n";
        any_fitted = true;
      }
    }
    EndBlock(fitted, !any_fitted);
    const char* note = !p.has_rows() ? "no rows" : plot.empty() ? "no finite RMSE" : "";
    s += TitleAndNote(p, note);
    if (plot.empty()) {
      s += "set xrange [" + Number(lo) + ":" + Number(hi) +
           "]\nset yrange [0:1]\nplot NaN notitle\n" + kUnsetLabels;
      continue;
    }
    const Window w = WindowOf(p, lo, hi);
    s += "set xrange [" + Number(w.left) + ":" + Number(w.right) + "]\nset yrange [" +
         Number(w.bottom) + ":" + Number(w.top) + "]\nplot " + plot;
    static const char* const kNames[kBaselines] = {"one_minus_n", "power", "linear"};
    for (int b = 0; b < kBaselines; ++b) {
      const ModelFit& f = p.lines[static_cast<std::size_t>(p.baselines() + b)].fit;
      if (!std::isfinite(f.figures.rmse)) continue;
      s += ", " + Number(f.figures.rmse) + " with lines dashtype 2 linewidth 1.5 linecolor rgb '" +
           kBaselineColours[b] + "' title " +
           GnuplotText(std::string(kNames[b]) + ", RMSE " + Short(f.figures.rmse));
    }
    s += ", 'fitted.dat' index " + std::to_string(i) +
         " using 1:2 with points pointtype 7 pointsize 1.4 linecolor rgb 'black' title "
         "'fitted'\n" +
         kUnsetLabels;
  }
  return s + "unset multiplot\n";
}

// The beta axis: the span of the fitted betas with a margin of a tenth of
// it (0.05 at least) either side; the searched range where no period has
// rows.
std::pair<double, double> BetaAxis(const std::vector<PeriodFits>& periods, double lo, double hi) {
  double low = INFINITY, high = -INFINITY;
  for (const PeriodFits& p : periods)
    for (int k = 0; k < p.baselines(); ++k) {
      const ModelFit& f = p.lines[static_cast<std::size_t>(k)].fit;
      if (!f.fitted || f.no_beta || !std::isfinite(f.beta)) continue;
      low = std::min(low, f.beta);
      high = std::max(high, f.beta);
    }
  if (!(low <= high)) return {lo, hi};
  const double margin = std::max(0.1 * (high - low), 0.05);
  return {low - margin, high + margin};
}

// The fitted beta of each shape of each model per period, the best one of
// each model marked (a circle, a square for the model through the day).
std::string BetaScript(const std::string& title, const std::vector<PeriodFits>& periods, By by,
                       double lo, double hi, std::string& data) {
  const int count = static_cast<int>(periods.size());
  const std::pair<double, double> axis = BetaAxis(periods, lo, hi);
  std::string tics;
  for (int p = 0; p < count; ++p) {
    const PeriodFits& period = periods[static_cast<std::size_t>(p)];
    tics += std::string(p ? ", " : "") + GnuplotText(period.label) + " " + std::to_string(p + 1);
    data += std::to_string(p + 1);
    for (int k = 0; k < period.baselines(); ++k) {
      const ModelFit& f = period.lines[static_cast<std::size_t>(k)].fit;
      data += " " + (f.fitted && !f.no_beta ? Number(f.beta) : "NaN");
    }
    for (const int best : {period.best, period.diurnal_best}) {
      const ModelFit* f = FitOf(period, best);
      data += " " + (f != nullptr ? Number(f->beta) : "NaN");
    }
    data += "\n";
  }
  // A period without rows has no beta: a word where its points would be.
  std::string notes;
  for (int p = 0; p < count; ++p)
    if (!periods[static_cast<std::size_t>(p)].has_rows())
      notes += "set label " + std::to_string(p + 1) + " 'no rows' at " + std::to_string(p + 1) +
               ", graph 0.5 center rotate by 90 textcolor rgb '#808080'\n";
  const PeriodFits& first = periods.front();
  std::string plot;
  for (int k = 0; k < first.baselines(); ++k) {
    const ModelFit& f = first.lines[static_cast<std::size_t>(k)].fit;
    const bool diurnal = f.model == Model::kDiurnalShape;
    plot += std::string(k ? ", " : "") + "'betas.dat' using 1:" + std::to_string(k + 2) +
            " with linespoints linewidth 1.5 " + (diurnal ? "dashtype 4 pointtype 5" : "pointtype 7") +
            " linecolor rgb '" + (diurnal ? kDiurnalColours : kShapeColours)[f.shape] +
            "' title " + GnuplotText(LineTitle(f));
  }
  if (first.shapes > 0)
    plot += ", 'betas.dat' using 1:" + std::to_string(first.baselines() + 2) +
            " with points pointtype 6 pointsize 2.5 linecolor rgb 'black' title '" +
            (first.diurnal_shapes > 0 ? "best cloud shape" : "best shape") + "'";
  if (first.diurnal_shapes > 0)
    plot += ", 'betas.dat' using 1:" + std::to_string(first.baselines() + 3) +
            " with points pointtype 4 pointsize 2.5 linecolor rgb 'black' title 'best diurnal "
            "shape'";
  return "reset\nset terminal pngcairo noenhanced size 1100,700 font 'sans,10'\n"
         "set output 'beta.png'\nset title " +
         GnuplotText(title + "fitted beta per " + (by == By::kMonth ? "month" : "season")) +
         "\nset xrange [0.5:" + std::to_string(count) + ".5]\nset yrange [" + Number(axis.first) +
         ":" + Number(axis.second) + "]\nset xtics rotate by 30 right (" + tics + ")\nset xlabel " +
         GnuplotText(by == By::kMonth ? "month" : "season") +
         "\nset ylabel 'beta'\nset grid\nset key outside right\n" + notes + "plot " + plot + "\n";
}

}  // namespace

Drawing DrawingOf(const std::string& station, const std::vector<PeriodFits>& periods, By by,
                  double lo, double hi) {
  const std::string title = station.empty() ? "" : "Station " + station + ": ";
  std::string rows, classes, residuals, curves, fitted, betas;
  std::string script = ObservedScript(title, periods, rows, classes);
  script += ResidualScript(title, periods, residuals);
  script += RmseScript(title, periods, lo, hi, curves, fitted);
  Drawing drawing;
  drawing.pictures = {"observed.png", "residuals.png", "rmse.png"};
  if (by != By::kNone) {
    script += BetaScript(title, periods, by, lo, hi, betas);
    drawing.pictures.push_back("beta.png");
  }
  drawing.files = {{"observed.dat", rows}, {"classes.dat", classes}, {"residuals.dat", residuals},
                   {"curves.dat", curves}, {"fitted.dat", fitted},   {"betas.dat", betas},
                   {"plot.gp", script}};
  return drawing;
}

bool DrawStation(plotting::GnuplotFolder& folder, const std::string& station,
                 const std::vector<PeriodFits>& periods, By by, double lo, double hi,
                 std::vector<Picture>& pictures) {
  const std::string what = station.empty() ? "pictures" : "pictures of station " + station;
  const Drawing drawing = DrawingOf(station, periods, by, lo, hi);
  folder.Clear();  // no picture of the station before is taken for one of this
  for (const std::string& name : drawing.pictures)
    if (!folder.Register(name.c_str())) return false;
  for (const auto& file : drawing.files)
    if (!folder.Write(file.first.c_str(), file.second)) return false;
  if (!folder.Run("plot.gp", what)) return false;
  pictures.clear();
  for (const std::string& name : drawing.pictures) {
    pictures.push_back({name, ""});
    if (!folder.ReadPicture(name.c_str(), pictures.back().bytes, what + ", " + name)) return false;
  }
  return true;
}

}  // namespace fit
