/*
 * Fits every station and period of a series and writes the table of fits as CSV text. FitTable
 * reads the rows, notes how many were left out, and for each station builds each period's data by
 * day and by cover. FitPeriod then fits, in this order, the requested cloud_shape shapes, the
 * diurnal_shape shapes, and the baselines one_minus_n, power and linear. That fixed order is what
 * lets LinesOf, ShapeLine and SetFlags find lines by position. The best shape, the flags and the
 * skill follow, then the period's lines and notes are written. Once `done` has seen the station,
 * its rows are freed.
 */
#include "calibration/fit_table.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cmath>
#include <string>
#include <vector>

#include "calibration/search.hpp"
#include "support/csv_reader.hpp"
#include "support/number_text.hpp"
#include "support/refusal.hpp"
#include "support/station_list.hpp"

namespace calibration {

const char* const kFitTableHeader =
    "station,period,model,shape,beta,exponent,k,a,b,n,rmse_percent,mbe_percent,mae_percent,r2,"
    "loyo_rmse_percent,skill_percent,best,flags\n";

// With left_out {3, 0, 2, 0} and kept 95 this gives "5 of 100 rows left out: 3 with a missing
// observation, 2 with a cover outside 0 to 1". With nothing left out it gives "", and then
// ReportLeftOut writes no note.
std::string LeftOutText(const Records& records) {
  static const char* const kWhy[kReasons] = {"with a missing observation", "in polar night",
                                             "with a cover outside 0 to 1",
                                             "with a negative sunshine"};
  long left = 0;
  for (long count : records.left_out) left += count;
  if (left == 0) return "";
  std::string why;
  for (int r = 0; r < kReasons; ++r)
    if (records.left_out[r] > 0)
      why += (why.empty() ? "" : ", ") + std::to_string(records.left_out[r]) + " " + kWhy[r];
  return std::to_string(left) + " of " + std::to_string(left + records.kept) +
         " rows left out: " + why;
}

// Index i is the name of flag bit 1 << i. FlagsText relies on this, so the order here has to
// follow the flags' bit values.
const char* FlagName(int index) {
  static const char* const kNames[kFlagCount] = {"twin_1_2",       "beta_at_edge",    "flat",
                                                 "exponent_floor", "few_rows",        "one_year",
                                                 "cover_24h",      "above_day_length"};
  return kNames[index];
}

// Joins the names of the set bits with ';'. For example, few_rows plus 7 rows above the day length
// gives "few_rows;above_day_length:7". beta_at_edge gets ":noon" or ":lowest_sun" for those edges
// and no suffix for any other.
std::string FlagsText(unsigned flags, long above_day_length, Edge edge) {
  std::string text;
  for (int i = 0; i < kFlagCount; ++i) {
    if ((flags & (1u << i)) == 0) continue;
    if (!text.empty()) text += ';';
    text += FlagName(i);
    if ((1u << i) == kAboveDayLength) text += ':' + std::to_string(above_day_length);
    if ((1u << i) == kBetaAtEdge && edge == Edge::kNoon) text += ":noon";
    if ((1u << i) == kBetaAtEdge && edge == Edge::kLowestSun) text += ":lowest_sun";
  }
  return text;
}

namespace {

// Each call adds one field with its leading comma; an absent value leaves the field empty.
void AppendNumber(std::string& out, bool present, double value) {
  if (present)
    support::AppendCsvNumber(out, value);
  else
    out += ',';
}

// One line of the output.
void AppendLine(const std::string& station, const PeriodFits& period, std::size_t i,
                std::string& out) {
  // Fields follow kFitTableHeader. An unfitted line writes n = 0 and leaves the other 13 fields
  // after shape empty. A line with no admissible beta writes only n, best "no" and its flags.
  const FitLine& line = period.lines[i];
  const ModelFit& f = line.fit;
  const bool shape = IsShapeModel(f.model);
  support::AppendCsvField(out, station);
  out += ',' + period.name + ',' + ModelName(f.model) + ',';
  if (shape) out += std::to_string(f.shape);
  if (!f.fitted) {
    out += ",,,,,,0,,,,,,,,\n";
    return;
  }
  if (f.no_beta) {
    // No beta keeps the model through the day at or above 0: n, no figure.
    out += ",,,,,," + std::to_string(f.figures.n) + ",,,,,,,no,";
    out += FlagsText(line.flags, period.above_day_length, f.edge) + '\n';
    return;
  }
  AppendNumber(out, shape, f.beta);
  AppendNumber(out, shape, f.exponent);
  AppendNumber(out, f.model == Model::kPower, f.k);
  AppendNumber(out, f.model == Model::kLinear, f.a);
  AppendNumber(out, f.model == Model::kLinear, f.b);
  out += ',' + std::to_string(f.figures.n);
  support::AppendCsvNumber(out, f.figures.rmse);
  support::AppendCsvNumber(out, f.figures.mbe);
  support::AppendCsvNumber(out, f.figures.mae);
  AppendNumber(out, f.figures.has_r2, f.figures.r2);
  AppendNumber(out, f.has_loyo, f.loyo_rmse);
  AppendNumber(out, line.has_skill, line.skill);
  const int best = period.BestOfKind(static_cast<int>(i));
  // Only shape models get a yes or no in `best`; baseline lines leave it empty.
  out += shape ? (static_cast<int>(i) == best ? ",yes," : ",no,") : ",,";
  out += FlagsText(line.flags, period.above_day_length, f.edge);
  out += '\n';
}

// The lines of the model `model` (cloud_shape or diurnal_shape): first and
// one past the last.
void LinesOf(const PeriodFits& period, Model model, int& first, int& end) {
  // Relies on FitPeriod's order: cloud_shape lines first, then the diurnal_shape lines up to
  // baselines().
  first = model == Model::kCloudShape ? 0 : period.shapes;
  end = model == Model::kCloudShape ? period.shapes : period.baselines();
}

// The line of model `model` and cloud shape `shape`, or -1 where it is not
// tried.
int ShapeLine(const PeriodFits& period, Model model, int shape) {
  int first, end;
  LinesOf(period, model, first, end);
  for (int i = first; i < end; ++i)
    if (period.lines[static_cast<std::size_t>(i)].fit.shape == shape) return i;
  return -1;
}

// Whether shapes 1 and 2 of the model are both fitted and fit alike: their
// RMSEs within a relative 1e-9, or both a perfect fit (within 1e-12
// percentage points: the rounding of the model's values).
bool AreTwins(const PeriodFits& period, Model model) {
  // 12.000000001 against 12.0 differ by 1e-9, well within 1e-9 * 12.000000001 + 1e-12, so they
  // count as twins. Two RMSEs of 0 are twins through the 1e-12 term alone.
  const int one = ShapeLine(period, model, 1), two = ShapeLine(period, model, 2);
  if (one < 0 || two < 0) return false;
  const Figures& a = period.lines[static_cast<std::size_t>(one)].fit.figures;
  const Figures& b = period.lines[static_cast<std::size_t>(two)].fit.figures;
  return period.lines[static_cast<std::size_t>(one)].fit.fitted &&
         !period.lines[static_cast<std::size_t>(one)].fit.no_beta &&
         !period.lines[static_cast<std::size_t>(two)].fit.no_beta && std::isfinite(a.rmse) &&
         std::isfinite(b.rmse) &&
         std::fabs(a.rmse - b.rmse) <= 1e-9 * std::fmax(a.rmse, b.rmse) + 1e-12;
}

// The shape of the model with the smallest RMSE (the lowest code of
// equals), shape 1 where it is shape 2's twin (rounding alone tells them
// apart), or -1 without rows.
int BestOf(const PeriodFits& period, Model model) {
  // The strict `<` keeps the earlier line on equal RMSEs, which is the lower shape code in the
  // order {1, 2, 3}. Unfitted and no_beta lines never win. Shape 1 replaces a twin shape 2, and
  // ShapeLine finds it because AreTwins required both lines.
  int first, end;
  LinesOf(period, model, first, end);
  int best = -1;
  for (int i = first; i < end; ++i) {
    const ModelFit& f = period.lines[static_cast<std::size_t>(i)].fit;
    if (!f.fitted || f.no_beta) continue;
    if (best < 0 || f.figures.rmse < period.lines[static_cast<std::size_t>(best)].fit.figures.rmse)
      best = i;
  }
  if (best >= 0 && period.lines[static_cast<std::size_t>(best)].fit.shape == 2 &&
      AreTwins(period, model))
    best = ShapeLine(period, model, 1);
  return best;
}

// The flags of the period (on every line) and of each line.
void SetFlags(const PeriodRows& rows, PeriodFits& period) {
  const PeriodData& data = *period.data;
  // A period without rows keeps every line's flags at 0.
  if (data.size() == 0) return;
  if (data.size() < kEnoughRows) period.period_flags |= kFewRows;
  if (data.years.size() == 1) period.period_flags |= kOneYear;
  if (rows.cover_24h) period.period_flags |= kCover24h;
  period.above_day_length = rows.above_day_length;
  if (rows.above_day_length > 0) period.period_flags |= kAboveDayLength;
  const bool twins[2] = {AreTwins(period, Model::kCloudShape),
                         AreTwins(period, Model::kDiurnalShape)};
  for (std::size_t i = 0; i < period.lines.size(); ++i) {
    FitLine& line = period.lines[i];
    line.flags = period.period_flags;
    if (static_cast<int>(i) >= period.baselines()) continue;
    const ModelFit& f = line.fit;
    if (f.no_beta) continue;
    // `twins` is indexed 0 for cloud_shape and 1 for diurnal_shape, so a line is tested against
    // its own model's twins only.
    if (twins[f.model == Model::kDiurnalShape] && (f.shape == 1 || f.shape == 2))
      line.flags |= kTwin12;
    if (f.at_edge) line.flags |= kBetaAtEdge;
    // Flat when at least a tenth of the grid's betas fit alike: 20 of 200 is flat, 19 of 200 is
    // not. The product is taken as long.
    if (10 * static_cast<long>(f.flat_betas) >= f.grid_betas) line.flags |= kFlat;
    // Where every beta fits alike, beta 0 says nothing of the exponent.
    if (f.shape == 3 && f.beta == 0 && (line.flags & kFlat) == 0) line.flags |= kExponentFloor;
  }
}

// 100 (1 - mse / mse of one_minus_n) on every line; none where the
// reference is 0 or the quotient is not a number.
void SetSkill(PeriodFits& period) {
  // Uses the one_minus_n line as reference. An RMSE-based MSE of 4 against a reference of 16 gives
  // 100 * (1 - 0.25) = 75, and the reference itself scores 0. `!(mse > 0)` also turns away a NaN
  // reference.
  const ModelFit* reference = nullptr;
  for (const FitLine& line : period.lines)
    if (line.fit.model == Model::kOneMinusN) reference = &line.fit;
  if (reference == nullptr || !reference->fitted || !(reference->figures.mse > 0)) return;
  for (FitLine& line : period.lines) {
    const double skill = 100 * (1 - line.fit.figures.mse / reference->figures.mse);
    line.has_skill = line.fit.fitted && !line.fit.no_beta && !std::isnan(skill);
    if (line.has_skill) line.skill = skill;
  }
}

void ReportLeftOut(const Records& records) {
  support::Refusal note;
  note.rule = support::Rule::kRowsLeftOut;
  note.file = records.file;
  note.reason = LeftOutText(records);
  if (!note.reason.empty()) support::Note(note);
}

// A beta at the edge of the range, no finite RMSE, or no admissible beta:
// one note each.
void ReportShapes(const Records& records, const std::string& station, const PeriodFits& period) {
  // Only shape lines, below baselines(), are looked at, and unfitted ones are skipped. A beta at
  // the noon or lowest-sun edge gets no note here, only its flag.
  for (int i = 0; i < period.baselines(); ++i) {
    const ModelFit& f = period.lines[static_cast<std::size_t>(i)].fit;
    const bool at_range = f.at_edge && f.edge == Edge::kRange;
    if (!f.fitted || (!f.no_beta && !at_range && std::isfinite(f.figures.rmse))) continue;
    support::NumberText beta;
    support::Refusal note;
    note.file = records.file;
    // The location names the station only when the series has a station column, e.g. station "X",
    // period 1, diurnal shape 2.
    note.at =
        (records.has_station_column ? "station \"" + support::stations::Visible(station) + "\", "
                                    : std::string()) +
        "period " + period.name + ", " +
        (f.model == Model::kDiurnalShape ? "diurnal shape " : "shape ") + std::to_string(f.shape);
    if (f.no_beta) {
      note.rule = support::Rule::kNoFiniteRmse;
      note.reason =
          "no beta of the range keeps the shape factor at or above 0 at every hour of every day";
    } else if (!std::isfinite(f.figures.rmse)) {
      note.rule = support::Rule::kNoFiniteRmse;
      note.reason = "no beta of the range gives a finite RMSE";
    } else {
      note.rule = support::Rule::kBetaAtEdge;
      note.value = support::ShortestText(f.beta, beta);
      note.reason = "beta " + note.value + " at the edge of the range: widen ";
    }
    support::Note(note);
  }
}

// Every model of one period; false where request.cancel stops the run.
bool FitPeriod(const FitRequest& request, const std::vector<int>& shapes, const PeriodRows& rows,
               PeriodFits& period) {
  // `shapes` is set even when cloud_shape is not asked for (then 0), so LinesOf's ranges stay
  // right. Cancel is tested after each shape fit and after power.
  if (request.cloud_shape)
    for (int shape : shapes) {
      period.lines.push_back({FitShape(*period.data, shape, request.lo, request.hi, true,
                                       request.keep_curves, request.cancel)});
      if (support::Stopped(request.cancel)) return false;
    }
  period.shapes = static_cast<int>(period.lines.size());
  if (request.diurnal_shape)
    for (int shape : shapes) {
      period.lines.push_back({FitDiurnalShape(*period.data, shape, request.lo, request.hi, true,
                                              request.keep_curves, request.cancel)});
      if (support::Stopped(request.cancel)) return false;
    }
  period.diurnal_shapes = static_cast<int>(period.lines.size()) - period.shapes;
  period.lines.push_back({FitOneMinusN(*period.cover_data)});
  period.lines.push_back({FitPower(*period.cover_data, true, request.cancel)});
  if (support::Stopped(request.cancel)) return false;
  period.lines.push_back({FitLinear(*period.cover_data, true)});
  period.best = BestOf(period, Model::kCloudShape);
  period.diurnal_best = BestOf(period, Model::kDiurnalShape);
  SetFlags(rows, period);
  SetSkill(period);
  return true;
}

}  // namespace

bool FitTable(const std::string& path, const FitRequest& request, std::string& table,
              const StationFitsDone& done) {
  Records records;
  if (!ReadRecords(path, request.input, request.by, records, request.cancel)) return false;
  ReportLeftOut(records);
  const int periods = PeriodCount(request.by);
  // All three shapes are fitted unless the request names one.
  std::vector<int> shapes = {1, 2, 3};
  if (request.shape != 0) shapes = {request.shape};
  table = kFitTableHeader;
  for (std::size_t s = 0; s < records.stations.size(); ++s) {
    const std::string& station = records.stations[s];
    // Both vectors are sized before any period is built and never resized, so the `data` and
    // `cover_data` pointers in each PeriodFits stay valid until `done` has run.
    std::vector<PeriodData> by_day(static_cast<std::size_t>(periods));
    std::vector<PeriodData> by_cover(static_cast<std::size_t>(periods));
    std::vector<PeriodFits> fits;
    for (int p = 0; p < periods; ++p) {
      const std::size_t at = static_cast<std::size_t>(p);
      const PeriodRows& rows = records.Of(s, p);
      BuildPeriod(records, rows, by_day[at]);
      BuildCoverPeriod(by_day[at], by_cover[at]);
      PeriodFits period;
      period.name = PeriodName(request.by, p);
      period.label = PeriodLabel(request.by, p);
      period.data = &by_day[at];
      period.cover_data = &by_cover[at];
      if (!FitPeriod(request, shapes, rows, period)) return false;
      // Lines are written period by period as each is fitted. The table therefore follows the
      // stations' order from ReadRecords and the periods' order within each station.
      for (std::size_t i = 0; i < period.lines.size(); ++i) AppendLine(station, period, i, table);
      ReportShapes(records, station, period);
      fits.push_back(std::move(period));
    }
    // `done` returning false stops the table with false.
    if (done && !done(records, s, fits)) return false;
    // The station's rows are fitted: their memory goes back, to the system
    // too (freed chunks inside the heap would stay resident, and the next
    // stations' work would touch them anew: 12 MB more at 100 stations).
    for (int p = 0; p < periods; ++p) records.Of(s, p).rows.clear();
#ifdef __GLIBC__
    // Returns freed heap memory to the system on glibc, after the station's rows were cleared.
    malloc_trim(0);
#endif
  }
  return true;
}

}  // namespace calibration
