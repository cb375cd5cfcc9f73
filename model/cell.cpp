// Cloud shape factor and sunshine fraction of one table cell.
#include <cmath>

#include "model/model.hpp"
#include "support/bits.hpp"

namespace model {

double f(double /*node*/) { return F; }

ShapeTerms ShapeTermsOf(const SolarDay& solar) {
  // The shape factors are evaluated once per cell, at the hour angle w = t +
  // C2 with t = 0.
  const double w = solar.C2;
  const double z = solar.A - std::cos(w) * solar.B;
  return {std::tan(z), std::tan(std::tan(z) * z)};
}

void EvaluateShapeFactors(const SolarDay& solar, const ShapeTerms& terms, double shape,
                          double cloud_beta, CellValues& cell) {
  // A day of 23.8 h or more (polar day) flips the sign of the tangent term
  // of the cuboidal and cylindrical factors.
  cell.U = solar.DAY1 >= kPolarDayLength ? -1 : 1;
  cell.E1 = 1 - terms.tan_z * (cell.U * cloud_beta);
  cell.E2 = 1 - terms.tan_z * ((cell.U * kFourOverPi) * cloud_beta);
  cell.E3 = (std::sqrt(terms.tan_tan_z_z * ((cloud_beta * 4) * cloud_beta) + 1) + 1) * 0.5;
  if (shape == kSemiEllipsoidal) cell.E = cell.E3;
  if (shape == kCylindrical) cell.E = cell.E2;
  if (shape == kCuboidal) cell.E = cell.E1;
}

void EvaluateCell(const SolarDay& solar, const ShapeTerms& terms, double shape, double cover,
                  double cloud_beta, CellValues& cell) {
  EvaluateShapeFactors(solar, terms, shape, cloud_beta, cell);
  cell.X = IntegrateCell(cover, cell.E, solar.T1, solar.T2, cell.F);
  cell.X_per = kPercent - ((solar.DAY - cell.X) * kPercent) / solar.DAY;
  cell.X2 = ((cell.X * kDegreesPerHalfTurn) / kPi) / kDegreesPerHour;
}

namespace {

// The terms of the day for ComputeCell: the same doubles for every cell of a
// run, so they are formed again only when S.A, S.B or S.C2 change in any bit
// (a program computes S once; the tests change it between cells).
struct DayTerms {
  double A, B, C2;
  ShapeTerms terms;
  bool valid;
};
DayTerms day_terms;

using support::SameBits;

const ShapeTerms& TermsOfTheDay() {
  DayTerms& d = day_terms;
  if (!d.valid || !SameBits(d.A, S.A) || !SameBits(d.B, S.B) || !SameBits(d.C2, S.C2))
    d = {S.A, S.B, S.C2, ShapeTermsOf(S), true};
  return d.terms;
}

}  // namespace

void ComputeCell() {
  CellValues cell;
  cell.E = E;  // an unknown shape keeps the factor it had: 0 all run
  EvaluateCell(S, TermsOfTheDay(), P.shape, CF, beta, cell);
  U = cell.U;
  E1 = cell.E1, E2 = cell.E2, E3 = cell.E3;
  E = cell.E;
  F = cell.F;
  X = cell.X;
  X_per = cell.X_per;
  X2 = cell.X2;
}

}  // namespace model
