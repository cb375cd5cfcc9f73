/*
 * Pools a station's per-period fits into one line per model and shape, counts the line that wins
 * each period, chooses a verdict and writes CSV. StationSummary walks the periods, creating lines
 * through SummaryOf in the order they are first met and crediting PeriodWinner's choice. VerdictOf
 * then compares the finished lines through BestSummaryLine and BestSummaryLineOf, and
 * AppendSummary writes them in the column order of kSummaryHeader.
 */
#include "calibration/summary.hpp"

#include <cmath>

#include "support/csv_reader.hpp"

namespace calibration {

// The shape field stays empty for models that are not shape models, and each rmse field stays
// empty where that line has no period for it.
const char* const kSummaryHeader =
    "station,model,shape,periods,n,rmse_percent,loyo_rmse_percent,wins\n";

int PeriodWinner(const PeriodFits& period) {
  // Returns -1 when no line is fitted with a beta; the strict comparison keeps the earlier line on
  // equal rmse.
  int winner = -1;
  for (std::size_t i = 0; i < period.lines.size(); ++i) {
    const ModelFit& f = period.lines[i].fit;
    if (!f.fitted || f.no_beta) continue;
    if (winner < 0 ||
        f.figures.rmse < period.lines[static_cast<std::size_t>(winner)].fit.figures.rmse)
      winner = static_cast<int>(i);
  }
  if (winner >= 0 && IsShapeModel(period.lines[static_cast<std::size_t>(winner)].fit.model))
    winner = period.BestOfKind(winner);
  return winner;
}

namespace {

// The summary line of `fit`'s model and shape, added where missing.
SummaryLine& SummaryOf(std::vector<SummaryLine>& lines, const ModelFit& fit) {
  // A linear search; the returned reference holds only until the next append to `lines`.
  for (SummaryLine& line : lines)
    if (line.model == fit.model && line.shape == fit.shape) return line;
  lines.push_back(SummaryLine());
  lines.back().model = fit.model;
  lines.back().shape = fit.shape;
  return lines.back();
}

}  // namespace

std::vector<SummaryLine> StationSummary(const std::vector<PeriodFits>& periods) {
  std::vector<SummaryLine> lines;
  // Sums of n_p rmse_p^2 and of n_p, per line.
  std::vector<double> squares, loyo_squares, loyo_n;
  for (const PeriodFits& period : periods) {
    for (const FitLine& fit_line : period.lines) {
      const ModelFit& f = fit_line.fit;
      SummaryLine& line = SummaryOf(lines, f);
      // The index is taken before any further append, and the parallel arrays are resized on every
      // fit because SummaryOf may just have added a line. Lines are created even for unfitted
      // fits, so these show up with zero periods.
      const std::size_t at = static_cast<std::size_t>(&line - lines.data());
      squares.resize(lines.size(), 0), loyo_squares.resize(lines.size(), 0);
      loyo_n.resize(lines.size(), 0);
      if (!f.fitted || f.no_beta) continue;
      const double n = static_cast<double>(f.figures.n);
      ++line.periods;
      line.n += f.figures.n;
      squares[at] += n * f.figures.rmse * f.figures.rmse;
      if (!f.has_loyo) continue;
      ++line.loyo_periods;
      loyo_squares[at] += n * f.loyo_rmse * f.loyo_rmse;
      loyo_n[at] += n;
    }
    const int winner = PeriodWinner(period);
    // The winner's line already exists from the loop above, so only its win count changes.
    if (winner >= 0) ++SummaryOf(lines, period.lines[static_cast<std::size_t>(winner)].fit).wins;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SummaryLine& line = lines[i];
    // Pools the rmse as sqrt(Σ n rmse² / Σ n): periods of n 100, rmse 2 and n 300, rmse 4 give
    // (400 + 4800) / 400 = 13, about 3.606.
    if (line.periods > 0) line.rmse = std::sqrt(squares[i] / static_cast<double>(line.n));
    // The leave-one-year-out rmse pools only the periods that have one, over their own row count.
    if (line.loyo_periods > 0) line.loyo_rmse = std::sqrt(loyo_squares[i] / loyo_n[i]);
  }
  return lines;
}

namespace {

// The best of the lines that `take` takes (BestSummaryLine).
template <typename Take>
int BestOfLines(const std::vector<SummaryLine>& lines, Take&& take) {
  int best = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const SummaryLine& line = lines[i];
    if (!take(line) || line.periods == 0 || !std::isfinite(line.rmse)) continue;
    const double lowest = best < 0 ? INFINITY : lines[static_cast<std::size_t>(best)].rmse;
    // A later line wins only if it is lower by more than a relative 1e-9, so near ties go to the
    // earlier line: 2.0000000001 does not displace 2.0.
    if (best < 0 || line.rmse < lowest - 1e-9 * lowest) best = static_cast<int>(i);
  }
  return best;
}

}  // namespace

int BestSummaryLine(const std::vector<SummaryLine>& lines, bool baselines) {
  return BestOfLines(lines,
                     [&](const SummaryLine& line) { return IsBaseline(line.model) == baselines; });
}

int BestSummaryLineOf(const std::vector<SummaryLine>& lines, Model model) {
  return BestOfLines(lines, [&](const SummaryLine& line) { return line.model == model; });
}

Verdict VerdictOf(const std::vector<SummaryLine>& lines) {
  const int model = BestSummaryLine(lines, false), baseline = BestSummaryLine(lines, true);
  // On equal rmse the model line comes before the baseline.
  const bool model_first =
      model >= 0 && (baseline < 0 || lines[static_cast<std::size_t>(model)].rmse <=
                                         lines[static_cast<std::size_t>(baseline)].rmse);
  Verdict verdict;
  verdict.best = model_first ? model : baseline;
  verdict.other = model_first ? baseline : model;
  // The rival is the best diurnal-shape line when the best model line is cloud-shape, and the best
  // cloud-shape line otherwise; it keeps its default when no model line exists.
  if (model >= 0)
    verdict.rival = BestSummaryLineOf(lines, lines[static_cast<std::size_t>(model)].model ==
                                                     Model::kCloudShape
                                                 ? Model::kDiurnalShape
                                                 : Model::kCloudShape);
  return verdict;
}

void AppendSummary(const std::string& station, const std::vector<SummaryLine>& lines,
                   std::string& out) {
  for (const SummaryLine& line : lines) {
    support::AppendCsvField(out, station);
    out += ',';
    out += ModelName(line.model);
    out += ',';
    // Only shape models write a shape; the others leave the field empty.
    if (IsShapeModel(line.model)) out += std::to_string(line.shape);
    out += ',' + std::to_string(line.periods) + ',' + std::to_string(line.n);
    if (line.periods > 0)
      support::AppendCsvNumber(out, line.rmse);
    else
      out += ',';
    if (line.loyo_periods > 0)
      support::AppendCsvNumber(out, line.loyo_rmse);
    else
      out += ',';
    out += ',' + std::to_string(line.wins) + '\n';
  }
}

}  // namespace calibration
