// The cube's calls to the model core (see station_day.hpp).
#include "station_day.hpp"

#include <cmath>
#include <cstddef>

#include "fine_cell.hpp"
#include "inversion.hpp"
#include "walk.hpp"

namespace cube {
namespace {

// A number written with `precision` decimals as the tables write it, and
// read back as sd2cover reads its fine table: a text that is no number
// whole would be NaN there.
double WrittenAndReadBack(double value, int precision) {
  char text[model::kFixedTextSize];
  const char* end = model::FixedText(text, value, precision);
  const auto size = static_cast<std::size_t>(end - text);
  double read = NAN;
  if (model::ScanNumber(text, size, read) != size) return NAN;
  return read;
}

}  // namespace

Grids WalkGrids(const model::Parameters& templ, Programs programs) {
  Grids g;
  model::beta = templ.beta_min;
  do g.beta.push_back(model::beta);
  while (model::NextBeta(templ));
  if (programs.forward) {
    model::CF = templ.N_min;
    do g.N.push_back(model::CF);
    while (model::NextN(templ));
  }
  if (programs.inverse) {
    double SD = templ.SD_min;
    do g.SD.push_back(SD);
    while (model::NextSD(templ, SD));
    model::CF = model::FirstFineCover();
    do {
      g.fine_cover.push_back(model::CF);
      g.fine_label.push_back(WrittenAndReadBack(model::CF, 2));
      g.fine_log_clear.push_back(model::LogClear(model::CF));
    } while (model::NextFineCover());
  }
  g.heading_cells = model::RoundedColumnCount(templ);
  return g;
}

model::Parameters StationDayParameters(const model::Parameters& templ,
                                       const stations::Station& station, days::Date date) {
  model::Parameters P = templ;
  P.lat_deg = station.site[0];
  P.lat_min = station.site[1];
  P.lat_sec = station.site[2];
  P.lon_deg = station.site[3];
  P.lon_min = station.site[4];
  P.lon_sec = station.site[5];
  P.day = date.day;
  P.month = date.month;
  return P;
}

void SiteDegrees(const stations::Station& station, double& latitude, double& longitude) {
  model::Parameters P{};
  P.lat_deg = station.site[0];
  P.lat_min = station.site[1];
  P.lat_sec = station.site[2];
  P.lon_deg = station.site[3];
  P.lon_min = station.site[4];
  P.lon_sec = station.site[5];
  model::SolarDay S{};
  model::ConvertSite(P, S);
  latitude = model::LatitudeDegrees(S);
  longitude = S.lambda;
}

double ScratchBytes(const Grids& grids) {
  return static_cast<double>(grids.fine_cover.size()) * (grids.beta.size() + 1.0) * sizeof(double);
}

Day ComputeStationDay(const model::Parameters& P, const Grids& g, Programs programs,
                      double* percent, double* hours, double* cover, Scratch& scratch) {
  using model::beta;
  using model::CF;
  model::P = P;
  model::ComputeSolarDay(model::P, model::S);
  const std::size_t cells = g.beta.size();
  if (programs.forward) {
    for (std::size_t i = 0; i < g.N.size(); ++i) {
      CF = g.N[i];
      for (std::size_t j = 0; j < cells; ++j) {
        beta = g.beta[j];
        model::ComputeCell();
        percent[i * cells + j] = model::X_per;
        hours[i * cells + j] = model::X2;
      }
    }
  }
  if (programs.inverse) {
    const std::size_t width = cells + 1, rows = g.fine_cover.size();
    scratch.M.resize(rows * width);
    double* M = scratch.M.data();
    for (std::size_t i = 0; i < rows; ++i) M[i * width] = g.fine_label[i];
    for (std::size_t j = 0; j < cells; ++j) {
      beta = g.beta[j];
      model::FineColumnAsReadBack(g.fine_cover.data(), g.fine_log_clear.data(),
                                  static_cast<int>(rows), M + 1 + j,
                                  static_cast<std::ptrdiff_t>(width));
    }
    for (std::size_t k = 0; k < g.SD.size(); ++k)
      for (std::size_t j = 0; j < cells; ++j) {
        const std::ptrdiff_t best =
            inversion::NearestRow(M, static_cast<int>(width), static_cast<int>(j + 1), g.SD[k]);
        cover[k * cells + j] = M[best * static_cast<std::ptrdiff_t>(width)];
      }
  }
  return {model::S.T_sr, model::S.T_ss, model::S.DAY1};
}

}  // namespace cube
