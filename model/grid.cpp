// The grid rules: how each grid of the tables advances and where it ends.
#include "model/model.hpp"

namespace model {

long double BetaBound(double beta_max) {
  return static_cast<long double>(beta_max) + kBetaAllowance;
}

bool WithinBetaBound(double value, double beta_max) { return BetaBound(beta_max) >= value; }

bool NextBeta(double& value, const Parameters& input) {
  value = value + input.beta_step;
  return WithinBetaBound(value, input.beta_max);
}

bool NextN(double& value, const Parameters& input) {
  value = value + input.N_step;
  return input.N_max >= value;
}

bool NextSD(double& value, const Parameters& input) {
  value = value + input.SD_step;
  return input.SD_max >= value;
}

bool NextFineCover(double& value) {
  value = value + kFineCoverStep;
  return value <= kFineCoverBound;
}


}  // namespace model
