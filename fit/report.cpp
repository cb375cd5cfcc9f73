/*
 * Builds the run's report as text, one HTML page and the summary CSV. Each AddStation call
 * appends, in order, a contents entry, a section (verdict sentence, pooled summary table, one
 * table per period, the meaning of each flag that occurs, the pictures) and the station's pooled
 * lines to the CSV held by Report. Page and SummaryCsv only read that state, so they show every
 * station added so far, in the order added. Text taken from the data passes through HtmlText
 * before it enters the page, and picture file names pass through UrlPath.
 */
#include "fit/report.hpp"

#include <cmath>
#include <cstdio>

#include "calibration/summary.hpp"

namespace fit {

using calibration::By;
using calibration::FitLine;
using calibration::FlagName;
using calibration::FlagsText;
using calibration::kFlagCount;
using calibration::Model;
using calibration::ModelFit;
using calibration::ModelName;
using calibration::PeriodFits;
using calibration::Records;
using calibration::SummaryLine;
namespace {

// Four significant digits: the table of the page is for reading; the CSV
// holds every digit.  A figure within kRounding of 0 is shown as 0: the
// rounding of a figure that is 0 (the skill of shape 3 at beta 0, which is
// one_minus_n; the mean bias of the least-squares line).
constexpr double kRounding = 1e-9;
// An absent figure gives an empty cell rather than a number. Example: 12345.6 gives "1.235e+04",
// 0.000123456 gives "0.0001235", and 3e-12 gives "0".
std::string Shown(bool present, double value) {
  if (!present) return "";
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The zero test runs before formatting, so a leftover such as -3e-12 reads "0" and not "-3e-12".
  if (std::fabs(value) < kRounding) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// The style is inlined so the page needs no sheet from elsewhere. Its class names (n, best, flags,
// table, verdict, span.flags) are the ones written by Cell, PeriodTable, SummaryTable and
// AddStation, so renaming one means renaming both sides.
const char* const kStyle =
    "body{font-family:sans-serif;margin:1.5em auto;max-width:120em;padding:0 1em;color:#222}"
    "h1{font-size:1.5em}h2{font-size:1.3em;border-bottom:1px solid #999;margin-top:2em}"
    "table{border-collapse:collapse;margin:0.8em 0 1.2em;font-size:0.9em}"
    "caption{text-align:left;font-weight:bold;padding:0.2em 0}"
    "th,td{border:1px solid #bbb;padding:0.15em 0.5em}th{background:#eee}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    "div.table{overflow-x:auto}"
    "tr.best td{background:#e6f2e6;font-weight:bold}td.flags{color:#a00000}"
    "figure{margin:1em 0}figure img{max-width:100%;border:1px solid #ccc}"
    "figcaption{font-size:0.9em;color:#444}dt{font-weight:bold;color:#a00000}"
    "dd{margin:0 0 0.6em 1.5em}p.verdict{font-size:1.05em;max-width:60em}"
    "caption span.flags{color:#a00000;font-weight:normal}";

// The "n" class right-aligns numbers in tabular figures. The text is escaped here, so callers pass
// raw text.
std::string Cell(const std::string& text, bool number) {
  return std::string(number ? "<td class=\"n\">" : "<td>") + HtmlText(text) + "</td>";
}

// The flags as the CSV has them, a line break allowed after each ';'.
std::string FlagsHtml(unsigned flags, long above_day_length,
                      calibration::Edge edge = calibration::Edge::kRange) {
  // Escaping comes first so the inserted "<wbr>" tags stay markup. The next search starts at at +
  // 6, past the ';' and the five characters just inserted, so a tag is never scanned twice.
  std::string text = HtmlText(FlagsText(flags, above_day_length, edge));
  for (std::size_t at = text.find(';'); at != std::string::npos; at = text.find(';', at + 6))
    text.insert(at + 1, "<wbr>");
  return text;
}

// One period's lines as a table.  The flags of the period (every line's)
// stand in its caption, which never scrolls away; the column holds each
// line's own.
std::string PeriodTable(const PeriodFits& p) {
  // p.lines must not be empty. The caption's row count is taken from its first line and is shown
  // only where that line was fitted.
  std::string t = "<div class=\"table\"><table>\n<caption>" + HtmlText(p.label);
  const ModelFit& any = p.lines.front().fit;
  t += any.fitted ? ", " + std::to_string(any.figures.n) + " rows" : ": no rows";
  if (p.period_flags != 0)
    t += "; on every line: <span class=\"flags\">" + FlagsHtml(p.period_flags, p.above_day_length) +
         "</span>";
  t += "</caption>\n<tr><th>model</th><th>shape</th><th>beta</th><th>exponent</th><th>k</th>"
       "<th>a</th><th>b</th><th>n</th><th>RMSE %</th><th>MBE %</th><th>MAE %</th><th>r2</th>"
       "<th>LOYO RMSE %</th><th>skill %</th><th>best</th><th>flags</th></tr>\n";
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    const FitLine& line = p.lines[i];
    const ModelFit& f = line.fit;
    // A shape line with no_beta counts as not fitted here. Its beta and figures stay blank while
    // its n is still shown.
    const bool shape = calibration::IsShapeModel(f.model), fitted = f.fitted && !f.no_beta;
    // A row is highlighted when its index is the one BestOfKind returns for its own kind in this
    // period.
    const bool best = static_cast<int>(i) == p.BestOfKind(static_cast<int>(i));
    t += best ? "<tr class=\"best\">" : "<tr>";
    t += Cell(ModelName(f.model), false) + Cell(shape ? std::to_string(f.shape) : "", true);
    t +=
        Cell(Shown(fitted && shape, f.beta), true) + Cell(Shown(fitted && shape, f.exponent), true);
    t += Cell(Shown(fitted && f.model == Model::kPower, f.k), true);
    t += Cell(Shown(fitted && f.model == Model::kLinear, f.a), true);
    t += Cell(Shown(fitted && f.model == Model::kLinear, f.b), true);
    t += Cell(std::to_string(f.figures.n), true);
    t += Cell(Shown(fitted, f.figures.rmse), true) + Cell(Shown(fitted, f.figures.mbe), true);
    t += Cell(Shown(fitted, f.figures.mae), true);
    t += Cell(Shown(fitted && f.figures.has_r2, f.figures.r2), true);
    t += Cell(Shown(fitted && f.has_loyo, f.loyo_rmse), true);
    t += Cell(Shown(line.has_skill, line.skill), true);
    // The best column is filled only for shape lines that were fitted; baselines and unfitted
    // shapes leave it blank.
    t += Cell(shape && f.fitted ? (best ? "yes" : "no") : "", false);
    // The period's flags are masked out because the caption already shows them. The count passed
    // is 0 here, since the period's count goes with the caption.
    t += "<td class=\"flags\">" + FlagsHtml(line.flags & ~p.period_flags, 0, f.edge) +
         (f.no_beta ? "no beta keeps E &ge; 0 all day" : "") + "</td></tr>\n";
  }
  return t + "</table></div>\n";
}

// "linear (a + b N)", "shape 3 (semi-ellipsoidal)", "diurnal shape 1
// (cuboidal)".
std::string LineName(const SummaryLine& line) {
  // Baselines are named with their formula. Any line not of the cloud-shape model gets the
  // "diurnal" prefix.
  if (calibration::IsBaseline(line.model))
    return std::string(ModelName(line.model)) + " (" + calibration::ModelFormula(line.model) + ")";
  const std::string shape =
      "shape " + std::to_string(line.shape) + " (" + calibration::ShapeName(line.shape) + ")";
  return line.model == Model::kCloudShape ? shape : "diurnal " + shape;
}

// "cloud shape", "diurnal shape", "baseline": the kind of a line.
const char* KindName(Model model) {
  // Any line that is neither a baseline nor of the diurnal model is called a cloud shape.
  return calibration::IsBaseline(model)     ? "baseline"
         : model == Model::kDiurnalShape ? "diurnal shape"
                                            : "cloud shape";
}

// The periods a summary pools, as words: "the 12 months", "the 3 seasons
// with rows", "the whole record".
std::string PeriodsPooled(By by, int with_rows) {
  // Example: by month with 9 periods having rows gives "the 9 months with rows"; with 12 it gives
  // "the 12 months"; with 1 it gives "the one month with rows".
  if (by == By::kNone) return "the whole record";
  const int all = calibration::PeriodCount(by);
  const char* what = by == By::kMonth ? "month" : "season";
  const std::string count = with_rows == 1 ? "one" : std::to_string(with_rows);
  return "the " + count + " " + what + (with_rows == 1 ? "" : "s") +
         (with_rows < all ? " with rows" : "");
}

// The station's lines pooled over its periods, as a table.
std::string SummaryTable(const std::vector<SummaryLine>& lines, By by, int with_rows, int best) {
  // `best` is the index VerdictOf chose, and that row is highlighted. The RMSE shows only for a
  // line that pooled a period, and the LOYO RMSE only where a LOYO period was pooled.
  std::string t = "<div class=\"table\"><table class=\"summary\">\n<caption>Over " +
                  HtmlText(PeriodsPooled(by, with_rows)) +
                  "</caption>\n<tr><th>model</th><th>shape</th><th>periods</th><th>n</th>"
                  "<th>RMSE %</th><th>LOYO RMSE %</th><th>wins</th></tr>\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const SummaryLine& line = lines[i];
    t += static_cast<int>(i) == best ? "<tr class=\"best\">" : "<tr>";
    t += Cell(ModelName(line.model), false) +
         Cell(calibration::IsShapeModel(line.model) ? std::to_string(line.shape) : "", true);
    t += Cell(std::to_string(line.periods), true) + Cell(std::to_string(line.n), true);
    t += Cell(Shown(line.periods > 0, line.rmse), true);
    t += Cell(Shown(line.loyo_periods > 0, line.loyo_rmse), true);
    t += Cell(std::to_string(line.wins), true) + "</tr>\n";
  }
  return t + "</table></div>\n";
}

// `digits` significant digits, for the verdict's sentence (0 where the
// figure is 0 up to rounding).
std::string Said(double value, int digits = 4) {
  // Unlike Shown there is no empty case. The digit count is chosen by the caller, for example
  // Said(0.1234567, 3) gives "0.123".
  if (std::fabs(value) < kRounding) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// A fraction as a percentage for the verdict: two significant digits, and
// whole percents from 10 % (so 100 %, not 1e+02 %).
std::string Share(double fraction) {
  char text[32];
  // Example: 0.153 gives 15.3, which is at least 10, so "15". 0.0456 gives "4.6" by "%.2g", and
  // 1.0 gives "100".
  std::snprintf(text, sizeof text, 100 * fraction >= 10 ? "%.0f" : "%.2g", 100 * fraction);
  return text;
}

// One sentence: which line explains the station's record best, by how much
// against the best of the other kind (in and out of sample), in how many
// periods it wins, and where the model's lines of both models are fitted,
// the best line of the other model.
std::string Verdict(const std::vector<SummaryLine>& lines, By by, int with_rows) {
  // A negative best means VerdictOf found no line with rows. In that case the fixed sentence is
  // returned and nothing is indexed.
  const calibration::Verdict verdict = calibration::VerdictOf(lines);
  const int best = verdict.best, other = verdict.other;
  if (best < 0) return "No period of this station has rows to fit.";
  const SummaryLine& b = lines[static_cast<std::size_t>(best)];
  const bool baseline = calibration::IsBaseline(b.model);
  const char* kind = baseline                        ? "The baseline "
                     : b.model == Model::kCloudShape ? "Cloud "
                                                     : "The model through the day with ";
  std::string s = kind + LineName(b) + " explains this record best: RMSE " + Said(b.rmse) +
                  " % over " + PeriodsPooled(by, with_rows);
  if (other >= 0) {
    const SummaryLine& o = lines[static_cast<std::size_t>(other)];
    // Example: best 10.0 and other 12.5 give a gap of 2.5, read as "2.5 points (20 %) below". A
    // gap within a relative 1e-9 of the other's RMSE reads "the same as".
    const double gap = o.rmse - b.rmse;
    s += ", ";
    s += gap <= 1e-9 * o.rmse ? "the same as"
                              : Said(gap, 3) + " points (" + Share(gap / o.rmse) + " %) below";
    s += std::string(" the best ") + KindName(o.model) + ", " + LineName(o) + ", at " +
         Said(o.rmse) + " %";
    // Out-of-sample figures are compared only where both lines have a leave-one-year-out figure.
    if (b.loyo_periods > 0 && o.loyo_periods > 0)
      s += "; each year predicted from the others, " + Said(b.loyo_rmse) + " % against " +
           Said(o.loyo_rmse) + " %";
  }
  // Wins are mentioned only when periods split the record; the whole record has nothing to count
  // them in.
  if (by != By::kNone) s += "; it has the lowest RMSE in " + std::to_string(b.wins) + " of them";
  // A rival, when VerdictOf names one, is added as a further comparison after the wins.
  if (verdict.rival >= 0) {
    const SummaryLine& r = lines[static_cast<std::size_t>(verdict.rival)];
    s += std::string("; the best ") + KindName(r.model) + ", " + LineName(r) + ", at " +
         Said(r.rmse) + " %";
  }
  // Shapes 1 and 2 are one model: say so where the other fits alike.
  for (const SummaryLine& line : lines) {
    // Two different shapes of the best's own model whose numbers sum to 3 are the 1 and 2 pair, in
    // either order. The twin is named only where it pooled a period and its RMSE is within a
    // relative 1e-9 of the best's.
    const bool twin = calibration::IsShapeModel(b.model) && line.model == b.model &&
                      line.shape + b.shape == 3 && line.shape != b.shape;  // 1 and 2
    if (twin && line.periods > 0 && std::fabs(line.rmse - b.rmse) <= 1e-9 * b.rmse)
      s += " (shape " + std::to_string(line.shape) + ", its twin, fits alike)";
  }
  return s + ".";
}

}  // namespace

// index is the flag's bit position and must lie in 0 to kFlagCount - 1, since nothing checks it.
// The entries must follow the flag bits in order, as the comment above each one names.
const char* FlagMeaning(int index) {
  static const char* const kMeanings[kFlagCount] = {
      // twin_1_2
      "Shapes 1 and 2 fit equally well: they are one model (the cylindrical shape factor at beta "
      "is the cuboidal one at 4 beta / pi), so the data cannot tell cuboidal from cylindrical "
      "clouds; read their two betas as one answer.",
      // beta_at_edge
      "The best beta is an end of the searched range, so the minimum may lie beyond it: widen "
      "--beta-range before you use this beta. For the model through the day, beta_at_edge:noon "
      "marks the largest beta for which the shape factor stays at or above 0 at noon on every "
      "day of the period (beta_at_edge:lowest_sun the least, at the lowest sun of a polar "
      "day): beyond it the model has no value, so no range reaches further; the data ask for "
      "still more sunshine under a high sun than the model through the day can give.",
      // flat
      "The RMSE is the same, to a relative 1e-9, over at least a tenth of the searched betas: the "
      "data do not determine beta, and the beta given is only one of many that fit as well.",
      // exponent_floor
      "Shape 3 sits at beta 0, where its exponent is 1, the least it can have: the data ask for "
      "more sunshine under cloud than shape 3 can give (compare the power baseline's k).",
      // few_rows
      "Fewer than 30 rows were fitted: the figures and the beta are uncertain.",
      // one_year
      "All rows lie in one calendar year, so there is no leave-one-year-out figure: nothing tells "
      "how well the fit predicts another year.",
      // cover_24h
      "The cloud cover is a mean over 24 hours, night included, while the model asks for the "
      "cover of the hours of daylight: expect a larger RMSE and a beta that is off.",
      // above_day_length
      "Some rows (their count follows the flag) have more sunshine than the model's day length, "
      "which no cover and no beta can explain. Mostly it is the day itself: the model's day is "
      "geometric, from the sun's centre rising to its setting without refraction, while a "
      "sunshine recorder burns for a slightly longer day, and providers' \"possible sunshine\" "
      "counts one (at New York Central Park the provider's own percent of possible sunshine "
      "implies a day 1.8 % longer than the model's, interquartile 1.3 to 2.4 %), so clear days "
      "come out a little above 100 %. Rows far above it have other causes: the station's "
      "coordinates, the sunshine's unit (hours or minutes) or the recorder."};
  return kMeanings[index];
}

// The five escapes make the text valid both as element content and inside either kind of quoted
// attribute. Bytes of 0x80 and above pass unchanged, so UTF-8 sequences survive, while tab,
// newline and the other controls become U+FFFD.
std::string HtmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // The test uses the unsigned byte so that bytes of 0x80 and above, negative as char on
        // many platforms, are not taken as controls.
        if (u < 0x20 || u == 0x7f)
          out += "&#xFFFD;";
        else
          out += c;
    }
  }
  return out;
}

// Example: "a b/ü.png" becomes "a%20b%2F%C3%BC.png". The '/' is encoded too, so the name always
// stays one path segment beside the page.
std::string UrlPath(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (plain) {
      out += c;
    } else {
      out += '%';
      // Each byte is written as two uppercase hex digits, the high nibble first.
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

void Report::AddStation(const Records& records, std::size_t station,
                        const std::vector<PeriodFits>& periods,
                        const std::vector<ReportPicture>& pictures) {
  // The pre-increment numbers the anchors from station-1 and makes each id unique within the page.
  const std::string id = "station-" + std::to_string(++stations_);
  const std::string name = records.has_station_column
                               ? "Station " + HtmlText(records.stations[station])
                               : std::string("The series");
  contents_ += "<li><a href=\"#" + id + "\">" + name + "</a></li>\n";
  const std::vector<SummaryLine> summary = calibration::StationSummary(periods);
  // The CSV gets the station's raw name, not the escaped HTML one.
  calibration::AppendSummary(records.stations[station], summary, summary_csv_);
  int with_rows = 0;
  // The count of periods with rows feeds the wording of the verdict and of the summary caption.
  for (const PeriodFits& p : periods) with_rows += p.has_rows();
  // This is the same VerdictOf call that Verdict makes, so the highlighted summary row matches the
  // line the sentence names.
  const int best = calibration::VerdictOf(summary).best;
  std::string& s = sections_;
  s += "<section id=\"" + id + "\">\n<h2>" + name + "</h2>\n";
  // The verdict is built as plain text and escaped whole, since it holds names and '%' but no
  // markup.
  s += "<p class=\"verdict\">" + HtmlText(Verdict(summary, records.by, with_rows)) + "</p>\n";
  s += SummaryTable(summary, records.by, with_rows, best);
  unsigned flags = 0;
  for (const PeriodFits& p : periods) {
    s += PeriodTable(p);
    // Each line's flags include its period's, as PeriodTable's masking shows, so this union covers
    // the captions' flags as well.
    for (const FitLine& line : p.lines) flags |= line.flags;
  }
  if (flags != 0) {
    s += "<h3>What the flags say</h3>\n<dl>\n";
    // Each set bit is explained once, in bit order, whatever the number of lines or periods that
    // raised it.
    for (int i = 0; i < kFlagCount; ++i)
      if (flags & (1u << i))
        s += "<dt>" + std::string(FlagName(i)) + "</dt><dd>" + HtmlText(FlagMeaning(i)) + "</dd>\n";
    s += "</dl>\n";
  }
  // The picture's file name is URL-encoded for src, and its caption is escaped for both the alt
  // text and the visible caption.
  for (const ReportPicture& picture : pictures)
    s += "<figure><img src=\"" + UrlPath(picture.file) + "\" alt=\"" + HtmlText(picture.caption) +
         "\"><figcaption>" + HtmlText(picture.caption) + "</figcaption></figure>\n";
  s += "</section>\n";
}

namespace {

// The sentence of the page's head on the models fitted.
std::string Models(const ReportRun& run) {
  // Anything but both models fitted gives a single sentence: cloud_shape's where its flag is set,
  // else diurnal_shape's.
  const char* cloud =
      "<b>cloud_shape</b>: the model of the two programs, its shape factor E taken once a day "
      "(its exponent column the median of the rows' E)";
  const char* diurnal =
      "<b>diurnal_shape</b>: the model through the day, E at every hour from sunrise to "
      "sunset, searched over the betas that keep E at or above 0 all day on every day of the "
      "period (its exponent column the median of the rows' E at noon; its beta has the "
      "opposite sign of cloud_shape's for the same physics: beta above 0 gives more sunshine "
      "under a high sun)";
  if (run.cloud_shape && run.diurnal_shape)
    return std::string("Two models: ") + cloud + "; " + diurnal + ".";
  return std::string("The model: ") + (run.cloud_shape ? cloud : diurnal) + ".";
}

}  // namespace

// The header is prepended only here, so summary_csv_ holds rows alone and stations can keep being
// appended.
std::string Report::SummaryCsv() const { return calibration::kSummaryHeader + summary_csv_; }

std::string Report::Page(const ReportRun& run) const {
  char range[96];
  // Two "%.6g" figures and their joining words fit well within the 96-byte buffer.
  std::snprintf(range, sizeof range, "%.6g to %.6g", run.lo, run.hi);
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>quorvane-fit: " +
      HtmlText(run.series) + "</title>\n<style>" + kStyle +
      "</style>\n</head>\n<body>\n<h1>Fits of " + HtmlText(run.series) + "</h1>\n<p>" +
      Models(run) + " Cloud shapes " + HtmlText(run.shapes) + " fitted with beta from " + range +
      ", for " + HtmlText(run.periods) +
      ", beside three baselines in the cover N alone: <b>one_minus_n</b> 100 (1 - N), "
      "<b>power</b> 100 (1 - N)<sup>k</sup> and <b>linear</b> a + b N. Relative sunshine in "
      "percent of the model's day length; <b>skill</b> is 100 (1 - RMSE<sup>2</sup> / "
      "RMSE<sup>2</sup> of one_minus_n); <b>LOYO</b> each year predicted from the others. Each "
      "station opens with its lines pooled over the periods (summary.csv beside this page): "
      "the RMSE as the square root of the rows' mean square, and <b>wins</b> the periods where "
      "the line has the lowest RMSE. The best shape of each model in each period is marked; "
      "numbers are shown to four digits, a figure within 1e-9 of 0 as 0 (the CSV holds them "
      "all).</p>\n";
  // The sentence on left-out rows appears only when run.left_out is not empty.
  if (!run.left_out.empty()) page += "<p>" + HtmlText(run.left_out) + "</p>\n";
  // A contents list is written only for two or more stations. With none added, the page says there
  // were no rows instead of showing an empty section.
  if (stations_ > 1) page += "<ul>\n" + contents_ + "</ul>\n";
  if (stations_ == 0) page += "<p>The series has no rows to fit.</p>\n";
  return page + sections_ + "</body>\n</html>\n";
}

}  // namespace fit
