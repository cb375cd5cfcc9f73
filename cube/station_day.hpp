// The cube's calls to the model core, all in this file: the grids walked as
// the programs walk them, the input.txt of a station and day, and every
// value the programs compute for it.
#pragma once

#include <vector>

#include "model.hpp"
#include "station_list.hpp"

namespace cube {

// Which programs' values the cube holds.
struct Programs {
  bool forward;  // cover2sd: sunshine_percent, sunshine_hours over N and beta
  bool inverse;  // sd2cover: cloud_cover over SD and beta
};

// The template's grids, as the programs accumulate them.
struct Grids {
  std::vector<double> N;               // cover2sd's rows (empty without cover2sd)
  std::vector<double> beta;            // the cells of every table row
  std::vector<double> SD;              // sd2cover's lines, percent (empty without sd2cover)
  std::vector<double> fine_cover;      // the fine table's covers, 0 by 0.01 (100)
  std::vector<double> fine_label;      // their "%1.2f" text read back, 0.00 to 0.99
  std::vector<double> fine_log_clear;  // log(1 - cover) of each
  double heading_cells;                // ncol, the cells of the text tables' heading row
};

// Walks the grids of `templ`, which CheckGrids has accepted for `programs`.
Grids WalkGrids(const model::Parameters& templ, Programs programs);

// The input.txt of one station and day: `templ` with the station's site
// (positions 0 to 5, as the station list gives them) and the date (6, 7).
model::Parameters StationDayParameters(const model::Parameters& templ,
                                       const stations::Station& station, days::Date date);

// The station's latitude (as the report header prints it) and longitude, in
// decimal degrees.
void SiteDegrees(const stations::Station& station, double& latitude, double& longitude);

// The solar day of one station and day, in hours after the polar rule.
struct Day {
  double sunrise, sunset, day_length;
};

// Per-thread scratch of ComputeStationDay: the fine table as read back.
struct Scratch {
  std::vector<double> M;  // 100 rows of 1 + beta cells: label, then percentages
};

// Computes on the calling thread's working values what the programs compute
// for the input.txt `P`: the solar day; with cover2sd, X_per into
// percent[i * beta + j] and X2 (hours) into hours[i * beta + j] for N row i
// and beta cell j; with sd2cover, the fine table's percentages written with
// one decimal and read back, and for SD line k the cover label of the
// nearest row into cover[k * beta + j].  Prints nothing.
Day ComputeStationDay(const model::Parameters& P, const Grids& grids, Programs programs,
                      double* percent, double* hours, double* cover, Scratch& scratch);

// Bytes of Scratch for `grids`.
double ScratchBytes(const Grids& grids);

}  // namespace cube
