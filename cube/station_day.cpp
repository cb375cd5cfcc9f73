// The cube's calls to the model core (see station_day.hpp).
#include "cube/station_day.hpp"

#include <cstddef>
#include <limits>

#include "model/diurnal.hpp"
#include "model/inversion.hpp"
#include "model/per_row.hpp"

namespace cube {

// Builds the model core's inputs for one station and day from a template, and evaluates them on
// grids fixed once per run. WalkGrids fixes the beta, N and SD grids. StationDayParameters makes
// each station-day's Parameters. ComputeStationDay then fills caller-owned arrays with one row per
// N or SD value and one column per beta cell, either through the daily per-cell operations or, for
// kDiurnal, through ComputeDiurnal. SiteDegrees converts a station's site through the same path.
// None of these functions keeps state between calls.
Grids WalkGrids(const model::Parameters& templ, const model::run_template::Programs& programs) {
  Grids g;
  double beta = templ.beta_min;
  // The first value is pushed before NextBeta is asked, so every walked grid holds at least its
  // minimum, even when NextBeta at once returns false.
  do g.beta.push_back(beta);
  while (model::NextBeta(beta, templ));
  // The N and SD grids are walked only for the program that reads them; an unwalked grid stays
  // empty, so the loops over it later run zero times.
  if (programs.cover2sd) {
    double N = templ.N_min;
    do g.N.push_back(N);
    while (model::NextN(N, templ));
  }
  if (programs.sd2cover) {
    double SD = templ.SD_min;
    do g.SD.push_back(SD);
    while (model::NextSD(SD, templ));
  }
  g.heading_cells = model::RoundedColumnCount(templ);
  return g;
}

model::Parameters StationDayParameters(const model::Parameters& templ,
                                       const support::stations::Station& station,
                                       model::calendar::Date date) {
  // A full copy, so every template value except the site and the date reaches the core unchanged.
  model::Parameters input = templ;
  // station.site holds the degrees, minutes and seconds of the latitude, then of the longitude, in
  // that order.
  input.lat_deg = station.site[0];
  input.lat_min = station.site[1];
  input.lat_sec = station.site[2];
  input.lon_deg = station.site[3];
  input.lon_min = station.site[4];
  input.lon_sec = station.site[5];
  input.day = date.day;
  input.month = date.month;
  return input;
}

void SiteDegrees(const support::stations::Station& station, double& latitude, double& longitude) {
  // A fixed 1 January and default Parameters fill every field other than the site before
  // ConvertSite runs.
  const model::calendar::Date any = {1, 1};
  model::SolarDay solar{};
  model::ConvertSite(StationDayParameters(model::Parameters{}, station, any), solar);
  latitude = model::LatitudeDegrees(solar);
  // The longitude is the converted lambda as it stands; only the latitude goes through
  // LatitudeDegrees.
  longitude = solar.lambda;
}

namespace {

// The model through the day on the grids: the day's rule once, then a cell
// per cover and beta and a fine column per beta.
void ComputeDiurnal(const model::SolarDay& solar, double shape, const Grids& g,
                    const model::run_template::Programs& programs, double* percent, double* hours,
                    double* cover) {
  namespace diurnal = model::diurnal;
  // NaN marks every cover of a beta whose fine column FillFineColumn refused.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  diurnal::Day day;
  // The day's rule is built once and shared by every cell and column below.
  diurnal::DayOf(solar, shape, day);
  const std::size_t cells = g.beta.size();
  if (programs.cover2sd)
    for (std::size_t i = 0; i < g.N.size(); ++i)
      for (std::size_t j = 0; j < cells; ++j) {
        const diurnal::Sunshine cell = diurnal::SunshineOf(day, g.beta[j], g.N[i]);
        // N row i and beta cell j go to [i * cells + j]: with 5 betas, N row 2 and beta cell 3
        // land at 2 * 5 + 3 = 13.
        percent[i * cells + j] = cell.X_per;
        hours[i * cells + j] = cell.X2;
      }
  if (programs.sd2cover) {
    model::FineColumn fine;
    for (std::size_t j = 0; j < cells; ++j) {
      // fine is reused for every beta, and its rows are read only when FillFineColumn did not
      // refuse; a refusal makes every SD line of this beta NaN.
      const bool refused = diurnal::FillFineColumn(day, g.beta[j], fine) != diurnal::Refusal::kNone;
      // fine.M holds two values per row, and entry 2 * row is that row's label, which is what
      // cover stores.
      for (std::size_t k = 0; k < g.SD.size(); ++k)
        cover[k * cells + j] = refused ? kNaN : fine.M[2 * model::NearestCover(fine, g.SD[k])];
    }
  }
}

}  // namespace

Day ComputeStationDay(const model::Parameters& input, const Grids& g,
                      const model::run_template::Programs& programs, Evaluation evaluation,
                      double* percent, double* hours, double* cover) {
  model::SolarDay solar{};
  // The solar day is computed for both evaluations and gives the sunrise, sunset and day length
  // that are returned.
  model::ComputeSolarDay(input, solar);
  // kDiurnal returns here, so the daily shape terms below are never computed for it.
  if (evaluation == Evaluation::kDiurnal) {
    ComputeDiurnal(solar, input.shape, g, programs, percent, hours, cover);
    return {solar.T_sr, solar.T_ss, solar.DAY1};
  }
  // The shape terms depend only on the solar day, so they are computed once for all cells.
  const model::ShapeTerms terms = model::ShapeTermsOf(solar);
  const std::size_t cells = g.beta.size();
  if (programs.cover2sd) {
    // Declared once before the loops, so each EvaluateCell call gets the cell as the previous call
    // left it; only the first call starts from zero.
    model::CellValues cell{};  // E 0, as a run of cover2sd starts
    for (std::size_t i = 0; i < g.N.size(); ++i)
      for (std::size_t j = 0; j < cells; ++j) {
        model::EvaluateCell(solar, terms, input.shape, g.N[i], g.beta[j], cell);
        percent[i * cells + j] = cell.X_per;
        hours[i * cells + j] = cell.X2;
      }
  }
  if (programs.sd2cover) {
    model::CellValues cell{};  // E 0, as a run of sd2cover starts
    // Room for every fine row, two values each, refilled for each beta.
    double M[2 * model::inversion::kFineRows];
    for (std::size_t j = 0; j < cells; ++j) {
      model::inversion::FineColumnFast(solar, terms, input.shape, g.beta[j], cell, M);
      // The row index found is doubled to reach the first of that row's two values, its label.
      for (std::size_t k = 0; k < g.SD.size(); ++k)
        cover[k * cells + j] = M[2 * model::inversion::NearestRow(M, 2, 1, g.SD[k])];
    }
  }
  return {solar.T_sr, solar.T_ss, solar.DAY1};
}

}  // namespace cube
