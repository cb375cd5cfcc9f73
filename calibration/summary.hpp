// A station's fits over all its periods, as a reader wants them first: for
// each line of the table (each cloud shape, each baseline, and any model
// line type added beside them, keyed by model and shape), the RMSE and the
// leave-one-year-out RMSE pooled over the periods, and in how many periods
// the line explains the rows best.  quorvane-fit's report writes them as
// summary.csv and opens each station's section with them and a verdict.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "calibration/fit_table.hpp"
#include "calibration/fitting.hpp"

namespace calibration {

// One line of a station's summary.
struct SummaryLine {
  Model model = Model::kCloudShape;
  int shape = 0;         // cloud shapes: 1, 2 or 3; baselines 0
  int periods = 0;       // the periods with rows (diurnal_shape: and an admissible beta)
  std::size_t n = 0;     // their rows: sum n_p
  double rmse = 0;       // sqrt(sum n_p rmse_p^2 / sum n_p), percent (periods > 0)
  int loyo_periods = 0;  // the periods with a leave-one-year-out RMSE
  double loyo_rmse = 0;  // pooled likewise over them, percent (loyo_periods > 0)
  int wins = 0;          // periods where the line has the lowest RMSE (PeriodWinner)
};

// PeriodWinner: the line of `period` with the lowest RMSE of all its lines
// (the first of equals, in the table's order); where that is a cloud shape,
// the period's best shape of that model (of twins, shape 1).  -1 without
// rows.
int PeriodWinner(const PeriodFits& period);

// StationSummary: a line per model and shape of the periods' lines, in the
// order of the table, summed over the periods in their order.
//   Given:    periods  the fits of one station (FitTable's)
//   Returned: the lines; a model without rows in any period has periods 0
//   Prints nothing.
std::vector<SummaryLine> StationSummary(const std::vector<PeriodFits>& periods);

// BestSummaryLine: the line of the lowest pooled RMSE, a line within a
// relative 1e-9 of another counting as equal to it (rounding alone tells
// them apart: shapes 1 and 2 are one model) and the first of equals
// taken; `baselines` chooses between the baselines (true) and the others
// (false, the model's lines).  -1 where no line of the kind has a finite
// pooled RMSE.
int BestSummaryLine(const std::vector<SummaryLine>& lines, bool baselines);

// BestSummaryLineOf: the same among the lines of `model` alone.
int BestSummaryLineOf(const std::vector<SummaryLine>& lines, Model model);

// The verdict on a station: the line that explains its record best (of the
// model's lines and the baselines, the lower pooled RMSE, the model's on a
// tie), and the best line of the other kind, which it is measured against;
// and the best line of the model (cloud_shape or diurnal_shape) that is not
// that of the best of the model's lines, beside which it stands; -1 where
// there is none.
struct Verdict {
  int best = -1, other = -1, rival = -1;
};
Verdict VerdictOf(const std::vector<SummaryLine>& lines);

// The header of summary.csv, with its line end.
extern const char* const kSummaryHeader;

// AppendSummary: the lines of station `station` as CSV lines of
// kSummaryHeader (the numbers as the shortest text that reads back as the
// same double; rmse_percent empty without periods, loyo_rmse_percent
// empty without loyo_periods).
void AppendSummary(const std::string& station, const std::vector<SummaryLine>& lines,
                   std::string& out);

}  // namespace calibration
