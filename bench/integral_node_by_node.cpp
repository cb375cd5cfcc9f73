// The cell's integral as first written, for the benchmark's reference build
// only: the power evaluated at each of the 10001 nodes and simpson's 4999
// additions made one by one.  It takes the place of model/integral.cpp.
#include <cmath>

#include "model/model.hpp"

namespace model {
namespace {

// simpson takes a plain function: the cell's base and exponent stand here.
double base, exponent;

double NodeByNode(double /*node*/) { return std::pow(base, exponent); }

}  // namespace

double IntegrateCell(double cover, double factor, double T1, double T2, double& integrand) {
  base = 1 - cover;
  exponent = factor;
  integrand = std::pow(base, exponent);
  return simpson(NodeByNode, T1, T2, kSimpsonPanels);
}

}  // namespace model
