// The integral of one cell: Simpson's rule over the day for an integrand that
// is the same at every node.  The benchmark's reference build replaces this
// file with one that evaluates the power at every node (bench/).
#include <cmath>
#include <cstdint>

#include "model/accumulate.hpp"
#include "model/model.hpp"

namespace model {

double SimpsonOfConstant(double value, double a, double b, unsigned int n) {
  // The operations of simpson for an integrand that is `value` at every
  // node, in the same order; only the loop's additions of t are made at once.
  n += n & 1U;
  const double step = (b - a) / static_cast<double>(n);
  const std::uint64_t passes = n > 2 ? n / 2 - 1 : 0;
  const double t = 4 * value + (value + value);
  const double sum = RepeatedSum(t, passes);
  double r = value + sum;
  r = value + r;
  return ((4 * value + r) * step) / 3;
}

double IntegrateCell(double cover, double factor, double T1, double T2, double& integrand) {
  // simpson would add the same 4F + 2F to its running sum 4999 times, each
  // sum rounded; SimpsonOfConstant makes those additions binade by binade and
  // gives the same double to the bit.
  integrand = std::pow(1 - cover, factor);
  return SimpsonOfConstant(integrand, T1, T2, kSimpsonPanels);
}

}  // namespace model
