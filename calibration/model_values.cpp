/*
 * Computes the cover's log(1 - N) and the beta search's approximate sunshine percent, 100 exp(E
 * log(1 - N)).
 */
#include "calibration/model_values.hpp"

#include <cmath>

namespace calibration {

double LogClear(double N) { return std::log(1 - N); }

double ApproxPercent(double log_clear, double E) {
  // The guard is needed because at E = 0, exp(-inf * 0) would give NaN instead of 100.
  if (log_clear == -INFINITY) return E > 0 ? 0 : E == 0 ? 100 : INFINITY;  // pow(0, E)
  return 100 * std::exp(log_clear * E);
}

}  // namespace calibration
