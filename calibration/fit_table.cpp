#include "fit_table.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "core_io.hpp"
#include "csv_reader.hpp"
#include "number_text.hpp"
#include "station_list.hpp"

namespace fit {

const char* const kFitTableHeader =
    "station,period,shape,beta,n,rmse_percent,mbe_percent,mae_percent,r2,loyo_rmse_percent,"
    "best\n";

namespace {

// One line of the output.
void AppendFit(const std::string& station, const std::string& period, const ShapeFit& f, bool best,
               std::string& out) {
  support::AppendCsvField(out, station);
  out += ',' + period + ',' + std::to_string(f.shape);
  if (!f.fitted) {
    out += ",,0,,,,,,\n";
    return;
  }
  support::AppendCsvNumber(out, f.beta);
  out += ',' + std::to_string(f.figures.n);
  support::AppendCsvNumber(out, f.figures.rmse);
  support::AppendCsvNumber(out, f.figures.mbe);
  support::AppendCsvNumber(out, f.figures.mae);
  if (f.figures.has_r2)
    support::AppendCsvNumber(out, f.figures.r2);
  else
    out += ',';
  if (f.has_loyo)
    support::AppendCsvNumber(out, f.loyo_rmse);
  else
    out += ',';
  out += best ? ",yes\n" : ",no\n";
}

// The shape with the smallest RMSE (the lowest code of equals), or -1.
int BestOf(const std::vector<ShapeFit>& fits) {
  int best = -1;
  for (std::size_t i = 0; i < fits.size(); ++i) {
    if (!fits[i].fitted) continue;
    if (best < 0 || fits[i].figures.rmse < fits[static_cast<std::size_t>(best)].figures.rmse)
      best = static_cast<int>(i);
  }
  return best;
}

void ReportLeftOut(const Records& records) {
  static const char* const kWhy[kReasons] = {"with a missing observation", "in polar night",
                                             "with a cover outside 0 to 1",
                                             "with a negative sunshine"};
  long left = 0;
  for (long count : records.left_out) left += count;
  if (left == 0) return;
  std::string why;
  for (int r = 0; r < kReasons; ++r)
    if (records.left_out[r] > 0)
      why += (why.empty() ? "" : ", ") + std::to_string(records.left_out[r]) + " " + kWhy[r];
  Fail("%s: %ld of %ld rows left out: %s", records.file.c_str(), left,
       left + static_cast<long>(records.rows.size()), why.c_str());
}

}  // namespace

bool FitTable(const std::string& path, const FitRequest& request, std::string& table,
              const StationFitsDone& done) {
  Records records;
  if (!ReadRecords(path, request.input, records)) return false;
  ReportLeftOut(records);
  const int periods = PeriodCount(request.by);
  std::vector<std::vector<int>> rows(records.stations.size() * static_cast<std::size_t>(periods));
  for (std::size_t i = 0; i < records.rows.size(); ++i) {
    const Row& r = records.rows[i];
    rows[static_cast<std::size_t>(r.station) * periods +
         static_cast<std::size_t>(PeriodOf(request.by, r.month))]
        .push_back(static_cast<int>(i));
  }
  std::vector<int> shapes = {1, 2, 3};
  if (request.shape != 0) shapes = {request.shape};
  table = kFitTableHeader;
  for (std::size_t s = 0; s < records.stations.size(); ++s) {
    const std::string& station = records.stations[s];
    std::vector<PeriodData> data(static_cast<std::size_t>(periods));
    std::vector<PeriodFits> fits;
    for (int p = 0; p < periods; ++p) {
      PeriodData& d = data[static_cast<std::size_t>(p)];
      BuildPeriod(records, rows[s * periods + static_cast<std::size_t>(p)], d);
      PeriodFits period{PeriodName(request.by, p), &d, {}, -1};
      for (int shape : shapes)
        period.fits.push_back(
            FitShape(d, shape, request.lo, request.hi, true, request.keep_curves));
      period.best = BestOf(period.fits);
      for (std::size_t i = 0; i < period.fits.size(); ++i) {
        const ShapeFit& f = period.fits[i];
        AppendFit(station, period.name, f, static_cast<int>(i) == period.best, table);
        if (!f.fitted || (!f.at_edge && std::isfinite(f.figures.rmse))) continue;
        support::NumberText beta;
        const std::string where =
            records.has_station_column ? "station \"" + stations::Visible(station) + "\", " : "";
        if (!std::isfinite(f.figures.rmse))
          Fail("%s: %speriod %s, shape %d: no beta of the range gives a finite RMSE",
               records.file.c_str(), where.c_str(), period.name.c_str(), f.shape);
        else
          Fail("%s: %speriod %s, shape %d: beta %s at the edge of the range: widen --beta-range",
               records.file.c_str(), where.c_str(), period.name.c_str(), f.shape,
               support::ShortestText(f.beta, beta));
      }
      if (!request.keep_curves) period.fits.clear();
      fits.push_back(std::move(period));
    }
    if (done && !done(records, s, fits)) return false;
  }
  return true;
}

}  // namespace fit
