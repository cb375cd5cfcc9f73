// The model through the day (diurnal.hpp): the half-day rules of a day and
// shape, the cell, the admissible betas, and the two inverses.
#include "model/diurnal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "model/inversion.hpp"

namespace model {
namespace diurnal {
namespace {

using Extended = long double;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------- the rule
//
// How the panels are chosen.  On the half day, x = pi - w runs from noon (x
// = 0) to the day's end (x = H); the integrand is g(x) = exp(E(x) L), L =
// log(1 - N) in [-kLargestLogClear, 0] for every double cover below 1.
// Where E(x) - E_min, times |L|, grows by much more than a few e-folds
// within a panel, Gauss-Legendre needs many nodes; where it is large, g is
// negligible beside its value at the smallest E.  So the panels are graded
// in the factor's own terms: starting from the hour where E is smallest,
// the first panel spans a change of E worth kCoreEfolds e-folds at the
// largest |L| and |beta| = kBetaBound, and each further panel as much
// change as all before it (breaks at 1, 2, 4, 8 ... times the first).
// Against a layer exp(-k u) in the graded variable u, such a mesh is the
// same at every scale k, and a panel [a, 2a] with kNodesPerPanel = 12 nodes
// integrates it to about 4^-24 relative.
//   Shapes 1 and 2: E is linear in v = tan(z) with a slope of at most
// kBetaBound (4/pi kBetaBound for shape 2); E is smallest at noon (where v
// is greatest) for beta > 0 and at the day's ends for beta < 0, so the day
// keeps one rule graded towards each.
//   Shape 3: E3 - 1 = (sqrt(4 beta^2 T + 1) - 1) / 2 with T = tan(tan(z) z)
// rises with T for every beta, faster for a larger |beta|, and T is
// smallest where |z| is (the day's ends, or noon where the sun stays below
// the horizon): the panels are graded in psi(T) = (sqrt(4 kBetaBound^2 T +
// 1) - 1) / 2 from there.  T has a pole where tan(z) z = pi/2, at z =
// 1.0769..., just beyond the zenith's z = 1: in the hour angle it lies at
// an imaginary distance d = acosh(1 + (z_pole - z_noon) / B) from noon, and
// panels [d/2, d], [d, 2d], ... towards noon keep it a fixed ratio away
// from every panel.
//   Every rule also has the panels [0, H/2] and [H/2, H] at least.
//   The half day.  z(w) is symmetric about the true noon pi, and the rule
// takes x from it (z = A + cos(x) B).  The day [T1, T2] of doubles is
// centred on pi only up to rounding, e = pi - (T1 + T2) / 2 of about 1e-16:
// the rule integrates over [T1 + e, T2 + e], whose integral differs from
// the day's by about e (g(T2) - g(T1)), and g(T2) - g(T1) is itself about
// 2 e g' by the symmetry: a relative change near 1e-32.
// The error this leaves is measured in tests/diurnal_test.cpp against an
// adaptive Gauss-Kronrod integral in extended precision: below 1e-13
// relative, the rounding of the double integrand included, over every
// latitude and day (docs/model.md).

// |log(1 - N)| for the largest double cover below 1, 1 - 2^-53, is 36.74.
constexpr double kLargestLogClear = 36.75;
// The change of |L| E over the first panel, in e-folds.
constexpr double kCoreEfolds = 1;
// Each break lies at this multiple of the change of the one before.
constexpr double kGrading = 2;
// Grading levels a rule can need: 12 at most for the factor (a change of E
// of at most 86 for shape 3, 40 for shapes 1 and 2, from 1 / 36.75), 6 for
// the pole (from 0.036 to pi/2); room for more.
constexpr int kMaxLevels = 16;
// The most steps of each Newton iteration (they converge in far fewer).
constexpr int kNewtonSteps = 60;
// Units in the last place of the terms of ln P(t) - ln p that the
// continuous inverse counts as their rounding.
constexpr double kExcessRounding = 8 * 0x1p-53;

struct GaussLegendre {
  Extended node[kNodesPerPanel];    // on [0, 1], ascending
  Extended weight[kNodesPerPanel];  // summing to 1
};

// The Legendre polynomial P_n(t) and its derivative, by the recurrence.
void Legendre(Extended t, Extended& value, Extended& slope) {
  Extended before = 1, p = t;
  for (int k = 2; k <= kNodesPerPanel; ++k) {
    const Extended next = ((2 * k - 1) * t * p - (k - 1) * before) / k;
    before = p;
    p = next;
  }
  value = p;
  slope = kNodesPerPanel * (t * p - before) / (t * t - 1);
}

// The Gauss-Legendre rule of kNodesPerPanel nodes on [0, 1], from the roots
// of P_n by Newton's method in extended precision (once, safely from several
// threads).
const GaussLegendre& TheGaussLegendre() {
  static const GaussLegendre rule = [] {
    GaussLegendre r{};
    const Extended pi = 3.14159265358979323846264338327950288L;
    for (int i = 0; i < kNodesPerPanel; ++i) {
      Extended t = std::cos(pi * (i + 0.75L) / (kNodesPerPanel + 0.5L));
      Extended value, slope;
      for (int step = 0; step < kNewtonSteps; ++step) {
        Legendre(t, value, slope);
        const Extended change = value / slope;
        t -= change;
        if (std::fabs(change) < 1e-19L) break;
      }
      Legendre(t, value, slope);
      r.node[i] = (1 - t) / 2;
      r.weight[i] = 1 / ((1 - t * t) * slope * slope);
    }
    return r;
  }();
  return rule;
}

// The z >= 0 with tan(z) z = phi, for phi in [0, pi/2]: Newton's method from
// sqrt(phi), which lies above the root (tan(z) >= z), on a convex increasing
// function, so the steps fall monotonically.
double ZOfPhi(double phi) {
  double z = std::sqrt(phi);
  for (int step = 0; step < kNewtonSteps; ++step) {
    const double t = std::tan(z);
    const double change = (t * z - phi) / (t + z * (1 + t * t));
    if (!(change > 0)) break;
    z -= change;
  }
  return z;
}

// The z of the pole of tan(tan(z) z).
double PoleZ() {
  static const double z = ZOfPhi(kPi / 2);
  return z;
}

// The day's terms used by the grading.
struct Plan {
  double A, B;
  double z_noon, z_end;  // z at x = 0 and at x = H
  double H;              // the half day, radians
};

// The x in [0, H] where z(x) = A + B cos(x) equals z (0 above z_noon, H
// below z_end): from z_noon - z = 2 B sin^2(x/2), well conditioned at noon.
double XOfZ(const Plan& plan, double z) {
  const double q = (plan.z_noon - z) / (2 * plan.B);
  if (!(q > 0)) return 0;
  if (q >= 1) return plan.H;
  return std::min(2 * std::asin(std::sqrt(q)), plan.H);
}

// The bounds of a rule's panels, in x.
struct Breaks {
  Extended x[kMaxPanels + 1];
  int count;
};

void Add(Breaks& breaks, Extended x) {
  if (breaks.count < kMaxPanels + 1) breaks.x[breaks.count++] = x;
}

// Shapes 1 and 2: panels graded in v = tan(z) from the greatest v (noon) or
// the least (the day's ends).
void GradeTangent(const Plan& plan, double shape, bool towards_noon, Breaks& breaks) {
  const double slope = shape == kCylindrical ? kFourOverPi * kBetaBound : kBetaBound;
  const double first = kCoreEfolds / (kLargestLogClear * slope);
  const double v_noon = std::tan(plan.z_noon), v_end = std::tan(plan.z_end);
  const double range = v_noon - v_end;
  double change = first;
  for (int level = 0; level < kMaxLevels && change < range; ++level, change *= kGrading) {
    const double v = towards_noon ? v_noon - change : v_end + change;
    Add(breaks, XOfZ(plan, std::atan(v)));
  }
}

// Shape 3: panels graded in psi(T) from the least T, and towards noon for
// the pole.
void GradeSemiEllipsoidal(const Plan& plan, bool towards_noon, Breaks& breaks) {
  const double scale = 4 * kBetaBound * kBetaBound;
  const auto psi = [scale](double z) {
    return (std::sqrt(std::tan(std::tan(z) * z) * scale + 1) - 1) / 2;
  };
  const double psi_noon = psi(plan.z_noon), psi_end = psi(plan.z_end);
  const double least = towards_noon ? psi_noon : psi_end;
  const double range = std::fabs(psi_noon - psi_end);
  const double first = kCoreEfolds / kLargestLogClear;
  double change = first;
  for (int level = 0; level < kMaxLevels && change < range; ++level, change *= kGrading) {
    const double p = least + change;
    const double T = ((2 * p + 1) * (2 * p + 1) - 1) / scale;
    const double z = ZOfPhi(std::atan(T));
    // Where the sun stays below the horizon, z is negative all day.
    Add(breaks, XOfZ(plan, towards_noon ? -z : z));
  }
  if (plan.z_noon < PoleZ()) {
    const double distance = std::acosh(1 + (PoleZ() - plan.z_noon) / plan.B);
    double x = distance / 2;
    for (int level = 0; level < kMaxLevels && x < plan.H / 2; ++level, x *= 2) Add(breaks, x);
  }
}

// One rule: the panels between the sorted breaks, kNodesPerPanel nodes
// each, z at each node from its exact x in extended precision (z = A - cos(w)
// B = A + cos(x) B), its term in double.  Widens the day's tan(z) extremes.
void FormRule(const SolarDay& solar, double shape, const Extended H, Breaks& breaks, Rule& rule,
              Day& day) {
  std::sort(breaks.x, breaks.x + breaks.count);
  const GaussLegendre& gauss = TheGaussLegendre();
  rule.nodes = 0;
  rule.weight_sum = 0;
  for (int p = 0; p + 1 < breaks.count; ++p) {
    const Extended a = std::max<Extended>(0, breaks.x[p]);
    const Extended b = std::min(H, breaks.x[p + 1]);
    if (!(b > a)) continue;
    for (int k = 0; k < kNodesPerPanel; ++k) {
      const Extended x = a + (b - a) * gauss.node[k];
      const double z = static_cast<double>(static_cast<Extended>(solar.A) +
                                           std::cos(x) * static_cast<Extended>(solar.B));
      const double tan_z = std::tan(z);
      day.tan_z_lowest = std::min(day.tan_z_lowest, tan_z);
      day.tan_z_highest = std::max(day.tan_z_highest, tan_z);
      const int i = rule.nodes++;
      rule.weight[i] = static_cast<double>((b - a) * gauss.weight[k]);
      rule.term[i] = shape == kSemiEllipsoidal ? std::tan(tan_z * z) : tan_z;
      rule.weight_sum = rule.weight_sum + rule.weight[i];
    }
  }
}

// The rule of a day graded towards noon or towards the day's ends.
void FormGradedRule(const SolarDay& solar, double shape, bool towards_noon, Rule& rule, Day& day) {
  const Extended H = (static_cast<Extended>(solar.T2) - static_cast<Extended>(solar.T1)) / 2;
  Plan plan;
  plan.A = solar.A, plan.B = solar.B, plan.H = static_cast<double>(H);
  plan.z_noon = solar.A + solar.B;
  plan.z_end = solar.A + std::cos(plan.H) * solar.B;
  Breaks breaks;
  breaks.count = 0;
  Add(breaks, 0);
  Add(breaks, H / 2);
  Add(breaks, H);
  if (shape == kSemiEllipsoidal)
    GradeSemiEllipsoidal(plan, towards_noon, breaks);
  else
    GradeTangent(plan, shape, towards_noon, breaks);
  FormRule(solar, shape, H, breaks, rule, day);
}

// The day's terms at hour angle w: ShapeTermsOf with the evaluation hour
// angle w in place of C2 (z = A - cos(w) B, in double).
ShapeTerms TermsAt(const SolarDay& solar, double w) {
  SolarDay at = solar;
  at.C2 = w;
  return ShapeTermsOf(at);
}

bool KnownShape(double shape) {
  return shape == kCuboidal || shape == kCylindrical || shape == kSemiEllipsoidal;
}

// ---------------------------------------------------------------- the factor

// U is +1 at every day length.
constexpr int kU = 1;

// The factor's coefficient of beta, as EvaluateCell forms it with U = +1:
// U beta, (U 4/pi) beta, (beta 4) beta.
double Coefficient(double shape, double beta) {
  if (shape == kSemiEllipsoidal) return (beta * 4) * beta;
  if (shape == kCylindrical) return (kU * kFourOverPi) * beta;
  return kU * beta;
}

// E from a node's term and the coefficient: 1 - tan(z) c for shapes 1, 2;
// (sqrt(tan(tan(z) z) c + 1) + 1) 0.5 for shape 3.
inline double FactorFrom(bool semi_ellipsoidal, double term, double c) {
  if (semi_ellipsoidal) return (std::sqrt(term * c + 1) + 1) * 0.5;
  return 1 - term * c;
}

// The rule for a beta: graded towards the hour where E is smallest.
const Rule& RuleFor(const Day& day, double beta) {
  if (day.shape == kSemiEllipsoidal) return day.at_ends.nodes > 0 ? day.at_ends : day.at_noon;
  return beta < 0 ? day.at_ends : day.at_noon;
}

// E at every node of the rule.
void FactorsOf(const Day& day, const Rule& rule, double beta, double* factor) {
  const double c = Coefficient(day.shape, beta);
  if (day.shape == kSemiEllipsoidal) {
    for (int i = 0; i < rule.nodes; ++i) factor[i] = FactorFrom(true, rule.term[i], c);
  } else {
    for (int i = 0; i < rule.nodes; ++i) factor[i] = FactorFrom(false, rule.term[i], c);
  }
}

// Why a finite beta gets no value on the day: E < 0 at the greatest or the
// least tan(z) (shapes 1 and 2; E3 >= 1).
Refusal FactorRefusal(const Day& day, double beta) {
  if (day.shape == kSemiEllipsoidal) return Refusal::kNone;
  const double c = Coefficient(day.shape, beta);
  if (!(FactorFrom(false, day.tan_z_highest, c) >= 0)) return Refusal::kFactorBelowZeroAtNoon;
  if (!(FactorFrom(false, day.tan_z_lowest, c) >= 0)) return Refusal::kFactorBelowZeroAtLowestSun;
  return Refusal::kNone;
}

// The refusal of a day and beta before any cover.
Refusal CellRefusal(const Day& day, double beta) {
  if (day.refusal != Refusal::kNone) return day.refusal;
  if (!std::isfinite(beta)) return Refusal::kBetaNotFinite;
  return FactorRefusal(day, beta);
}

// S / W for the cover: the weights times (1 - N)^E_i = exp(E_i log1p(-N)),
// added in node order like W; 0 for N = 1.
double ClearShare(const Rule& rule, const double* factor, double cover) {
  if (cover == 1) return 0;
  const double log_clear = std::log1p(-cover);
  double sum = 0;
  for (int i = 0; i < rule.nodes; ++i) sum = sum + rule.weight[i] * std::exp(factor[i] * log_clear);
  return sum / rule.weight_sum;
}

// ---------------------------------------------------------------- the bounds of beta

std::uint64_t Bits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

double FromBits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// The largest double b in [0, +inf) with E >= 0 at tan(z) = t for beta =
// sign b, by bisection on the bits (ordered as the non-negative doubles
// are): E is monotone in beta, holds at 0 (E = 1) and fails at +inf where
// t has that sign.
double LargestAccepted(double shape, double t, double sign) {
  std::uint64_t accepted = Bits(0.0), refused = Bits(kInfinity);
  while (refused - accepted > 1) {
    const std::uint64_t middle = accepted + (refused - accepted) / 2;
    if (FactorFrom(false, t, Coefficient(shape, sign * FromBits(middle))) >= 0)
      accepted = middle;
    else
      refused = middle;
  }
  return FromBits(accepted);
}

}  // namespace

// ---------------------------------------------------------------- entries

const char* RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNone:
      return "";
    case Refusal::kNoDay:
      return "the sun does not rise on this day (polar night)";
    case Refusal::kLatitudeOutside:
      return "the latitude lies outside -90 to 90 degrees";
    case Refusal::kUnknownShape:
      return "the cloud shape is not 1, 2 or 3";
    case Refusal::kBetaNotFinite:
      return "beta is not a finite number";
    case Refusal::kFactorBelowZeroAtNoon:
      return "the shape factor falls below 0 at noon for this beta";
    case Refusal::kFactorBelowZeroAtLowestSun:
      return "the shape factor falls below 0 at the day's lowest sun for this beta";
    case Refusal::kCoverOutside:
      return "the cloud cover lies outside 0 to 1";
    case Refusal::kPercentOutside:
      return "the sunshine percentage is negative or not a finite number";
    case Refusal::kNoCoverGives:
      return "no cloud cover gives so little sunshine for this beta";
  }
  return "";
}

void DayOf(const SolarDay& solar, double shape, Day& day) {
  day.shape = shape;
  day.DAY = solar.DAY;
  day.DAY1 = solar.DAY1;
  day.at_noon.nodes = day.at_ends.nodes = 0;
  day.at_noon.weight_sum = day.at_ends.weight_sum = 0;
  day.noon = TermsAt(solar, kPi);
  day.tan_z_lowest = day.tan_z_highest = kNaN;
  if (!KnownShape(shape)) {
    day.refusal = Refusal::kUnknownShape;
    return;
  }
  // cos(theta) > 0 and cos(delta) > 0 at every latitude of -90..90 degrees.
  if (!(solar.B > 0) || !std::isfinite(solar.A) || !std::isfinite(solar.B)) {
    day.refusal = Refusal::kLatitudeOutside;
    return;
  }
  const ShapeTerms first = TermsAt(solar, solar.T1), last = TermsAt(solar, solar.T2);
  day.tan_z_lowest = std::min({day.noon.tan_z, first.tan_z, last.tan_z});
  day.tan_z_highest = std::max({day.noon.tan_z, first.tan_z, last.tan_z});
  if (!(solar.DAY > 0)) {
    day.refusal = Refusal::kNoDay;
    return;
  }
  day.refusal = Refusal::kNone;
  if (shape == kSemiEllipsoidal) {
    // |z| is smallest at the day's ends unless the sun stays below the
    // horizon all day.
    const bool below_all_day = solar.A + solar.B <= 0;
    FormGradedRule(solar, shape, below_all_day, below_all_day ? day.at_noon : day.at_ends, day);
  } else {
    FormGradedRule(solar, shape, true, day.at_noon, day);
    FormGradedRule(solar, shape, false, day.at_ends, day);
  }
}

double NoonFactor(const Day& day, double beta) {
  if (!KnownShape(day.shape) || day.refusal == Refusal::kLatitudeOutside) return kNaN;
  const bool semi = day.shape == kSemiEllipsoidal;
  return FactorFrom(semi, semi ? day.noon.tan_tan_z_z : day.noon.tan_z,
                    Coefficient(day.shape, beta));
}

BetaRange AdmissibleBetas(const Day& day) {
  if (!KnownShape(day.shape) || day.refusal == Refusal::kLatitudeOutside) return {kNaN, kNaN};
  if (day.shape == kSemiEllipsoidal) return {-kInfinity, kInfinity};
  BetaRange range{-kInfinity, kInfinity};
  if (day.tan_z_highest > 0) range.highest = LargestAccepted(day.shape, day.tan_z_highest, 1);
  if (day.tan_z_lowest < 0) range.lowest = -LargestAccepted(day.shape, day.tan_z_lowest, -1);
  return range;
}

Sunshine SunshineOf(const Day& day, double beta, double cover) {
  Sunshine out{CellRefusal(day, beta), kNaN, kNaN, NoonFactor(day, beta)};
  if (out.refusal == Refusal::kNoDay) out.X2 = 0;
  if (out.refusal != Refusal::kNone) return out;
  if (!(cover >= 0 && cover <= 1)) {
    out.refusal = Refusal::kCoverOutside;
    return out;
  }
  const Rule& rule = RuleFor(day, beta);
  double factor[kMaxNodes];
  FactorsOf(day, rule, beta, factor);
  const double share = ClearShare(rule, factor, cover);
  out.X_per = kPercent * share;
  out.X2 = share * day.DAY1;
  return out;
}

namespace {

// ln P(t) - ln(p / 100) and d ln P / dt at t = log(1 - N), with P(t) = 100 /
// W sum weight_i exp(E_i t): the sums scaled by exp(-m), m the largest E_i
// t, so that no term overflows and the greatest is 1.
struct LogPercent {
  double excess;    // ln P(t) - ln(p / 100)
  double slope;     // the weighted mean of E_i under weight_i exp(E_i t)
  double rounding;  // a bound of the rounding of excess
};

LogPercent LogPercentAt(const Rule& rule, const double* factor, double least, double greatest,
                        double t, double log_share) {
  const double m = (t < 0 ? least : greatest) * t;
  double sum = 0, moment = 0;
  for (int i = 0; i < rule.nodes; ++i) {
    const double term = rule.weight[i] * std::exp(factor[i] * t - m);
    sum = sum + term;
    moment = moment + term * factor[i];
  }
  return {std::log(sum / rule.weight_sum) + m - log_share, moment / sum,
          kExcessRounding * (1 + std::fabs(m) + std::fabs(log_share))};
}

}  // namespace

Cover CoverOf(const Day& day, double beta, double percent) {
  Cover out{CellRefusal(day, beta), kNaN, kNaN};
  if (out.refusal != Refusal::kNone) return out;
  if (!(percent >= 0 && percent < kInfinity)) {
    out.refusal = Refusal::kPercentOutside;
    return out;
  }
  if (percent == 0) {
    out.cover = 1, out.log_clear = -kInfinity;
    return out;
  }
  const Rule& rule = RuleFor(day, beta);
  double factor[kMaxNodes];
  FactorsOf(day, rule, beta, factor);
  double least = factor[0], greatest = factor[0], mean = 0, zero_weight = 0;
  for (int i = 0; i < rule.nodes; ++i) {
    least = std::min(least, factor[i]);
    greatest = std::max(greatest, factor[i]);
    mean = mean + rule.weight[i] * factor[i];
    if (factor[i] == 0) zero_weight = zero_weight + rule.weight[i];
  }
  mean = mean / rule.weight_sum;
  // Nodes with E = 0 keep their weight at any cover: P never falls below
  // their share.
  if (zero_weight > 0 && percent <= kPercent * (zero_weight / rule.weight_sum)) {
    out.refusal = Refusal::kNoCoverGives;
    return out;
  }
  const double log_share = std::log(percent / kPercent);
  double t = log_share / mean;
  for (int step = 0; step < kNewtonSteps; ++step) {
    const LogPercent at = LogPercentAt(rule, factor, least, greatest, t, log_share);
    const double next = t - at.excess / at.slope;
    // From above the root the steps fall; a step that does not is rounding.
    // Once the excess is within the rounding of its terms, the steps would
    // only follow that rounding (ulp by ulp): the last is taken.
    if (!(next < t)) break;
    t = next;
    if (std::fabs(at.excess) <= at.rounding) break;
  }
  out.log_clear = t;
  out.cover = -std::expm1(t) + 0.0;  // + 0.0: no cover of -0
  return out;
}

Refusal FillFineColumn(const Day& day, double beta, FineColumn& fine) {
  const Refusal refusal = CellRefusal(day, beta);
  const Rule& rule = RuleFor(day, beta);
  double factor[kMaxNodes];
  if (refusal == Refusal::kNone) FactorsOf(day, rule, beta, factor);
  for (int i = 0; i < inversion::kFineRows; ++i) {
    fine.M[FineColumn::kWidth * i] = inversion::FineLabel(i);
    const double percent = refusal == Refusal::kNone
                               ? kPercent * ClearShare(rule, factor, inversion::FineCover(i))
                               : kNaN;
    fine.M[FineColumn::kWidth * i + 1] = inversion::FinePercent(percent);
  }
  return refusal;
}

}  // namespace diurnal
}  // namespace model
