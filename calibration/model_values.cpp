#include "calibration/model_values.hpp"

#include <cmath>

namespace calibration {

double ShapeFactor(const model::RowDay& day, int shape, double beta) {
  // The cell at cover 1 has the integrand 0 at every node, the cheapest
  // integral; its shape factor is that of every cover.
  return model::CellOf(day, shape, beta, 1).E;
}

double LogClear(double N) { return std::log(1 - N); }

double ApproxPercent(double log_clear, double E) {
  if (log_clear == -INFINITY) return E > 0 ? 0 : E == 0 ? 100 : INFINITY;  // pow(0, E)
  return 100 * std::exp(log_clear * E);
}

double ExactPercent(const model::RowDay& day, int shape, double beta, double N) {
  return model::CellOf(day, shape, beta, N).X_per;
}

}  // namespace calibration
