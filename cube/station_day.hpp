// The cube's calls to the model core, all in this file: the grids walked by
// the core's grid rules, the input.txt of a station and day, and every value
// the programs compute for it, through the core's per-cell operations
// (ComputeSolarDay, ShapeTermsOf, EvaluateCell, FineColumnFast, NearestRow),
// or the values of the model through the day on the same grids
// (model::diurnal: DayOf, SunshineOf, FillFineColumn, with the fine table's
// NearestRow), all of which read and write only their arguments: each
// thread computes with variables of its own.
#pragma once

#include <vector>

#include "model/calendar.hpp"
#include "model/model.hpp"
#include "model/template_file.hpp"
#include "support/station_list.hpp"

namespace cube {

// The template's grids, as the programs accumulate them.
struct Grids {
  std::vector<double> N;     // cover2sd's rows, fraction (empty without cover2sd)
  std::vector<double> beta;  // the cells of every table row
  std::vector<double> SD;    // sd2cover's lines, percent (empty without sd2cover)
  double heading_cells;      // ncol, the cells of the text tables' heading row
};

// WalkGrids: the grids of the template.
//   Given:    templ     Parameters       beta_min, beta_max, beta_step and, for
//                                        the programs chosen, the N and SD grids,
//                                        as CheckGrids accepted them
//             programs  model::run_template::Programs  which grids to walk
//   Returned: the values of each grid in the programs' order (NextBeta, NextN,
//             NextSD from the first value on), and the heading's count
//             (RoundedColumnCount)
Grids WalkGrids(const model::Parameters& templ, const model::run_template::Programs& programs);

// StationDayParameters: the input.txt of one station and day.
//   Given:    templ    Parameters  positions 8 to 18
//             station  Station     the site, positions 0 to 5 as read
//             date     Date        day and month, positions 6 and 7
//   Returned: the 19 values the programs read from the input.txt that
//             quorvane-batch writes for that station and day (model::run_template::RunInput)
model::Parameters StationDayParameters(const model::Parameters& templ,
                                       const support::stations::Station& station,
                                       model::calendar::Date date);

// SiteDegrees: the station's latitude and longitude in decimal degrees, as
// the report header prints them (LatitudeDegrees, lambda).
void SiteDegrees(const support::stations::Station& station, double& latitude, double& longitude);

// The solar day of one station and day, in hours after the polar rule.
struct Day {
  double sunrise, sunset, day_length;
};

// How the cube evaluates the model.
enum class Evaluation {
  kDaily,    // as cover2sd and sd2cover: the shape factor once a day, at C2
  kDiurnal,  // through the day: the shape factor at every hour angle (model::diurnal)
};

// ComputeStationDay: what the programs compute for one input.txt, or the
// model through the day on the same grids.
//   Given:    input     Parameters       the station and day (StationDayParameters)
//             grids     Grids            WalkGrids of the template
//             programs  model::run_template::Programs
//             evaluation  Evaluation     kDaily or kDiurnal (shape 1, 2 or 3)
//   Returned: percent   double*  with cover2sd: X_per (percent) of N row i and
//                                beta cell j at [i * cells + j], cells the
//                                beta grid's size
//             hours     double*  with cover2sd: X2 (hours), likewise
//             cover     double*  with sd2cover: for SD line k and beta cell j,
//                                at [k * cells + j], the label of the fine
//                                table's row nearest to SD in that cell's
//                                column, as sd2cover reads it back (0.00 to
//                                0.99)
//             the solar day's sunrise, sunset and day length
//   Notes: kDaily: every value the same double as the programs compute in a
//   folder with that input.txt; each program's run starts with the shape
//   factor 0 that an unknown shape keeps.  kDiurnal: percent and hours are
//   model::diurnal::SunshineOf's X_per and X2, and cover the label of the
//   fine table (FillFineColumn) nearest to SD by the same rule: the values
//   quorvane-series --diurnal gives a row of that site, date, beta, shape
//   and observation (a cover from 0 to 1, an SD of 0 or more).  NaN where
//   it refuses: every value of a beta for which
//   E falls below 0 at some hour of the day, of a cover outside 0 to 1, and
//   in a polar night the percentages and covers (the hours are 0).  Reads
//   and writes only its arguments and variables of its own; prints nothing.
Day ComputeStationDay(const model::Parameters& input, const Grids& grids,
                      const model::run_template::Programs& programs, Evaluation evaluation,
                      double* percent, double* hours, double* cover);

}  // namespace cube
