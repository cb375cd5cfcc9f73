// The cube's calls to the model core (see station_day.hpp).
#include "cube/station_day.hpp"

#include <cstddef>

#include "model/inversion.hpp"

namespace cube {

Grids WalkGrids(const model::Parameters& templ, const model::run_template::Programs& programs) {
  Grids g;
  double beta = templ.beta_min;
  do g.beta.push_back(beta);
  while (model::NextBeta(beta, templ));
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
  model::Parameters input = templ;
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
  const model::calendar::Date any = {1, 1};
  model::SolarDay solar{};
  model::ConvertSite(StationDayParameters(model::Parameters{}, station, any), solar);
  latitude = model::LatitudeDegrees(solar);
  longitude = solar.lambda;
}

Day ComputeStationDay(const model::Parameters& input, const Grids& g,
                      const model::run_template::Programs& programs, double* percent, double* hours,
                      double* cover) {
  model::SolarDay solar{};
  model::ComputeSolarDay(input, solar);
  const model::ShapeTerms terms = model::ShapeTermsOf(solar);
  const std::size_t cells = g.beta.size();
  if (programs.cover2sd) {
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
    double M[2 * model::inversion::kFineRows];
    for (std::size_t j = 0; j < cells; ++j) {
      model::inversion::FineColumnFast(solar, terms, input.shape, g.beta[j], cell, M);
      for (std::size_t k = 0; k < g.SD.size(); ++k)
        cover[k * cells + j] = M[2 * model::inversion::NearestRow(M, 2, 1, g.SD[k])];
    }
  }
  return {solar.T_sr, solar.T_ss, solar.DAY1};
}

}  // namespace cube
