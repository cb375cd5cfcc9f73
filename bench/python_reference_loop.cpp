// The C++ loop that bench/python_bench.py sets quorvane.sunshine_percent
// against: the same cells (one date, a site per cell or one for all, a
// cover per cell) through the same per-row operations, with nothing
// around them but the loop.  Loaded with ctypes, which releases the GIL.
#include <cstring>

#include "model/per_row.hpp"
#include "records/series_input.hpp"

extern "C" {

// out[i]: the sunshine percentage of cover[i] at latitude[i], longitude[i]
// (or [0] where the flag says the site is one for all), on day/month.
void ReferenceSunshinePercent(const double* cover, const double* latitude,
                              const double* longitude, long count, int one_site, double day,
                              double month, double beta, double shape, double* out) {
  model::RowDay row_day{};
  double last[2] = {0, 0};
  bool have = false;
  for (long i = 0; i < count; ++i) {
    const long s = one_site ? 0 : i;
    const double site[2] = {latitude[s], longitude[s]};
    if (!have || std::memcmp(site, last, sizeof site) != 0) {
      row_day = model::RowDayOf(records::SiteOfDegrees(site[0], site[1]), day, month);
      std::memcpy(last, site, sizeof site);
      have = true;
    }
    out[i] = model::CellOf(row_day, shape, beta, cover[i]).X_per;
  }
}

}  // extern "C"
