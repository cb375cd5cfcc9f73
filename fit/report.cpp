#include "fit/report.hpp"

#include <cmath>
#include <cstdio>

namespace fit {

using calibration::FitLine;
using calibration::FlagName;
using calibration::FlagsText;
using calibration::kFlagCount;
using calibration::Model;
using calibration::ModelFit;
using calibration::ModelName;
using calibration::PeriodFits;
using calibration::Records;
namespace {

// Four significant digits: the table of the page is for reading; the CSV
// holds every digit.
std::string Shown(bool present, double value) {
  if (!present) return "";
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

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
    "dd{margin:0 0 0.6em 1.5em}";

std::string Cell(const std::string& text, bool number) {
  return std::string(number ? "<td class=\"n\">" : "<td>") + HtmlText(text) + "</td>";
}

// One period's lines as a table.
std::string PeriodTable(const PeriodFits& p) {
  std::string t = "<div class=\"table\"><table>\n<caption>" + HtmlText(p.label);
  const ModelFit& any = p.lines.front().fit;
  t += any.fitted ? ", " + std::to_string(any.figures.n) + " rows" : ": no rows";
  t += "</caption>\n<tr><th>model</th><th>shape</th><th>beta</th><th>exponent</th><th>k</th>"
       "<th>a</th><th>b</th><th>n</th><th>RMSE %</th><th>MBE %</th><th>MAE %</th><th>r2</th>"
       "<th>LOYO RMSE %</th><th>skill %</th><th>best</th><th>flags</th></tr>\n";
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    const FitLine& line = p.lines[i];
    const ModelFit& f = line.fit;
    const bool shape = f.model == Model::kCloudShape, fitted = f.fitted;
    const bool best = static_cast<int>(i) == p.best;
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
    t += Cell(shape && fitted ? (best ? "yes" : "no") : "", false);
    // The flags as the CSV has them, a line break allowed after each ';'.
    std::string flags = HtmlText(FlagsText(line.flags, p.above_day_length));
    for (std::size_t at = flags.find(';'); at != std::string::npos; at = flags.find(';', at + 6))
      flags.insert(at + 1, "<wbr>");
    t += "<td class=\"flags\">" + flags + "</td></tr>\n";
  }
  return t + "</table></div>\n";
}

}  // namespace

const char* FlagMeaning(int index) {
  static const char* const kMeanings[kFlagCount] = {
      // twin_1_2
      "Shapes 1 and 2 fit equally well: they are one model (the cylindrical shape factor at beta "
      "is the cuboidal one at 4 beta / pi), so the data cannot tell cuboidal from cylindrical "
      "clouds; read their two betas as one answer.",
      // beta_at_edge
      "The best beta is an end of the searched range, so the minimum may lie beyond it: widen "
      "--beta-range before you use this beta.",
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
      "which no cover and no beta can explain: check the station's coordinates, the sunshine's "
      "unit and the recorder."};
  return kMeanings[index];
}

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
        if (u < 0x20 || u == 0x7f)
          out += "&#xFFFD;";
        else
          out += c;
    }
  }
  return out;
}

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
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

void Report::AddStation(const Records& records, std::size_t station,
                        const std::vector<PeriodFits>& periods,
                        const std::vector<ReportPicture>& pictures) {
  const std::string id = "station-" + std::to_string(++stations_);
  const std::string name = records.has_station_column
                               ? "Station " + HtmlText(records.stations[station])
                               : std::string("The series");
  contents_ += "<li><a href=\"#" + id + "\">" + name + "</a></li>\n";
  std::string& s = sections_;
  s += "<section id=\"" + id + "\">\n<h2>" + name + "</h2>\n";
  unsigned flags = 0;
  for (const PeriodFits& p : periods) {
    s += PeriodTable(p);
    for (const FitLine& line : p.lines) flags |= line.flags;
  }
  if (flags != 0) {
    s += "<h3>What the flags say</h3>\n<dl>\n";
    for (int i = 0; i < kFlagCount; ++i)
      if (flags & (1u << i))
        s += "<dt>" + std::string(FlagName(i)) + "</dt><dd>" + HtmlText(FlagMeaning(i)) + "</dd>\n";
    s += "</dl>\n";
  }
  for (const ReportPicture& picture : pictures)
    s += "<figure><img src=\"" + UrlPath(picture.file) + "\" alt=\"" + HtmlText(picture.caption) +
         "\"><figcaption>" + HtmlText(picture.caption) + "</figcaption></figure>\n";
  s += "</section>\n";
}

std::string Report::Page(const ReportRun& run) const {
  char range[96];
  std::snprintf(range, sizeof range, "%.6g to %.6g", run.lo, run.hi);
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>quorvane-fit: " +
      HtmlText(run.series) + "</title>\n<style>" + kStyle +
      "</style>\n</head>\n<body>\n<h1>Fits of " + HtmlText(run.series) + "</h1>\n<p>Cloud shapes " +
      HtmlText(run.shapes) + " fitted with beta from " + range + ", for " + HtmlText(run.periods) +
      ", beside three baselines in the cover N alone: <b>one_minus_n</b> 100 (1 - N), "
      "<b>power</b> 100 (1 - N)<sup>k</sup> and <b>linear</b> a + b N. Relative sunshine in "
      "percent of the model's day length; <b>skill</b> is 100 (1 - RMSE<sup>2</sup> / "
      "RMSE<sup>2</sup> of one_minus_n); <b>LOYO</b> each year predicted from the others. The "
      "best cloud shape of each period is marked; numbers are shown to four digits (the CSV "
      "holds them all).</p>\n";
  if (!run.left_out.empty()) page += "<p>" + HtmlText(run.left_out) + "</p>\n";
  if (stations_ > 1) page += "<ul>\n" + contents_ + "</ul>\n";
  if (stations_ == 0) page += "<p>The series has no rows to fit.</p>\n";
  return page + sections_ + "</body>\n</html>\n";
}

}  // namespace fit
