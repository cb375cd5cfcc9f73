// The model through the day: the cloud shape factor E evaluated at every
// hour angle from sunrise to sunset, beside the model of the two programs,
// which evaluates it once per day at the hour angle C2 (model.hpp).
//
// The model.  On the day of a solar day (ComputeSolarDay, SolarDayOf), at
// the hour angle w (radians from midnight, noon at w = pi) the sine of the
// sun's elevation is z(w) = A - cos(w) B (no unit).  With U = +1 at every day length
// (no flip from 23.8 h on), shape s and the cloud parameter beta:
//   E1(w) = 1 - tan(z) beta
//   E2(w) = 1 - tan(z) ((4/pi) beta)
//   E3(w) = (sqrt(tan(tan(z) z) ((beta 4) beta) + 1) + 1) 0.5
// in the order of operations of EvaluateCell, so that at a given z the
// factor is the same double.  The relative sunshine under cover N is
//   X_per = 100 (1 / DAY) integral from T1 to T2 of (1 - N)^E(w) dw,
// percent of the day length, and X2 = X_per / 100 DAY1 hours.  C1, C and C2
// play no part.
//
// Where the factor falls below 0 at some hour (shapes 1 and 2 with a large
// beta of the sign of tan(z): positive at a high noon sun, negative where the
// sun stays below the horizon), the integrand exceeds 1 and the day has no
// value: every operation refuses such a beta (Refusal), and AdmissibleBetas
// gives the betas it accepts.  E1 and E2 are monotone in z and z is largest
// at noon and smallest at the day's ends, so noon and the ends decide it.
//
// How to use it.  Form the day once per site, date and shape (DayOf; it holds
// the integration rule and every term that does not depend on beta or the
// cover), then call SunshineOf per cover and beta, CoverOf for the cover that
// explains a sunshine percentage, FillFineColumn for the fine table of the
// inverse program's nearest-cover rule (NearestCover, per_row.hpp).  Every
// operation reads only its arguments and writes only its result: a Day may be
// shared by threads that only read it.
//
// The integral.  The integrand is symmetric about noon, so the rule covers
// the half day from noon (x = 0) to the day's end (x = H, H = (T2 - T1) / 2,
// the hour angle w = pi - x), and the percentage is 100 S / W, S = sum of
// weight_i (1 - N)^E_i and W = sum of weight_i, both in node order: N = 0
// gives exactly 100, and no cover from 0 to 1 gives more (every term of S is
// at most the weight, and rounding is monotone).  The rule is composite
// Gauss-Legendre of kNodesPerPanel nodes per panel, the panels graded
// geometrically in the factor's day-dependent part from the hour where E is
// smallest (noon for shapes 1 and 2 with beta >= 0, the day's ends for beta
// < 0 and for shape 3) and, for shape 3, towards noon, where tan(tan(z) z)
// has its pole near the sun at the zenith (diurnal.cpp).  Measured against
// an independent extended-precision integral (tests/diurnal_test.cpp), the
// relative error stays below 1e-12 for |beta| <= kBetaBound, every cover from
// 0 to 1, every latitude and day of the year (docs/model.md).
#pragma once

#include "model/model.hpp"
#include "model/per_row.hpp"

namespace model {
namespace diurnal {

// The accuracy bound above holds for |beta| up to this; larger betas are
// computed too, with a rule graded for this bound.
constexpr double kBetaBound = 10;
// Gauss-Legendre nodes per panel, and the most panels and nodes of a rule.
constexpr int kNodesPerPanel = 12;
constexpr int kMaxPanels = 40;
constexpr int kMaxNodes = kNodesPerPanel * kMaxPanels;

// Why an operation gives no value (RefusalText names each).
enum class Refusal {
  kNone,                        // a value
  kNoDay,                       // polar night: a day length of 0 (or not a number)
  kLatitudeOutside,             // the solar day is not that of a latitude in -90..90
  kUnknownShape,                // the shape is not 1, 2 or 3
  kBetaNotFinite,               // beta is infinite or not a number
  kFactorBelowZeroAtNoon,       // beta above AdmissibleBetas().highest
  kFactorBelowZeroAtLowestSun,  // beta below AdmissibleBetas().lowest
  kCoverOutside,                // the cover is not a number in 0..1
  kPercentOutside,              // the sunshine percentage is negative or not finite
  kNoCoverGives,                // no cover gives that percentage (see CoverOf)
};

// RefusalText: the refusal in words, for messages ("the shape factor falls
// below 0 at noon for this beta"); "" for kNone.
const char* RefusalText(Refusal refusal);

// The integration rule of a half day: nodes ordered from noon to the day's
// end, each with its weight (radians of hour angle) and the shape's term at
// the node: tan(z) for shapes 1 and 2, tan(tan(z) z) for shape 3.
struct Rule {
  int nodes;                 // 0 where the rule is not formed
  double weight[kMaxNodes];  // radians
  double term[kMaxNodes];
  double weight_sum;  // W: the weights added in node order
};

// A day for one shape: everything the cells of that day share.
struct Day {
  Refusal refusal;  // kNone, kNoDay, kLatitudeOutside or kUnknownShape
  double shape;     // 1, 2 or 3
  double DAY;       // day length, radians (SolarDay::DAY)
  double DAY1;      // day length, hours (SolarDay::DAY1)
  ShapeTerms noon;  // tan(z), tan(tan(z) z) at noon, w = pi
  // The least and the greatest tan(z) of the day: at noon, at T1 and T2 and
  // at every node of both rules; they decide the admissible betas.
  double tan_z_lowest, tan_z_highest;
  // Shapes 1 and 2: at_noon for beta >= 0, at_ends for beta < 0 (graded
  // towards the hour where E is smallest).  Shape 3: at_ends, or at_noon
  // where the sun stays below the horizon all day (|z| is smallest at noon).
  Rule at_noon, at_ends;
};

// DayOf: the day's rule and terms for one shape.
//   Given:    solar  SolarDay  A, B, T1, T2, DAY (radians), DAY1 (hours)
//             shape  double    1, 2 or 3, compared exactly
//   Returned: day    Day       refusal kNone with the rules formed; or
//                              kUnknownShape (nothing formed), kNoDay (DAY
//                              is 0 or not a number: no rule, the noon terms
//                              and tan(z) at noon and at T1 and T2 formed),
//                              kLatitudeOutside (B not above 0 or not finite)
//   Notes: the nodes depend on the day and the shape alone; z at each node
//   is formed in extended precision from its exact hour angle and rounded to
//   double, then its term in double.  About 35 to 45 microseconds
//   (bench/diurnal_bench.cpp); a Day is about 15 kB.
void DayOf(const SolarDay& solar, double shape, Day& day);

// NoonFactor: the shape factor at noon (w = pi), as the per-row shape_factor
// column holds it.
//   Given:    day   Day     from DayOf (any refusal but kUnknownShape and
//                           kLatitudeOutside)
//             beta  double
//   Returned: E1, E2 or E3 at z = A + B (no unit); NaN for an unknown shape
//   Notes: it may be below 0: the value a refused beta would need.
double NoonFactor(const Day& day, double beta);

// The betas for which E >= 0 at every hour of the day.
struct BetaRange {
  double lowest;   // -inf where no beta below 0 makes E negative
  double highest;  // +inf where no beta above 0 does
};

// AdmissibleBetas: the betas the operations accept on this day.
//   Given:    day  Day  from DayOf (refusal kNone or kNoDay)
//   Returned: BetaRange: shape 1, 2: highest is the largest double beta for
//             which E at the greatest tan(z) of the day (noon) is >= 0 as
//             computed, +inf where tan(z) <= 0 all day (the sun never above
//             the horizon); lowest likewise at the least tan(z), -inf where
//             tan(z) >= 0 all day (z at sunrise and sunset is 0 up to
//             rounding: there lowest may be a huge negative number such as
//             -3.5e15).  Shape 3: -inf, +inf (E3 >= 1).  NaN, NaN
//             for an unknown shape or a day outside the latitudes.
//   Notes: every beta in [lowest, highest] is accepted and every finite beta
//   outside refused, by the same computation of E.
BetaRange AdmissibleBetas(const Day& day);

// The sunshine of one cell.
struct Sunshine {
  Refusal refusal;
  double X_per;   // percent of the day length, 0..100; NaN when refused
  double X2;      // hours, 0..DAY1; NaN when refused (0 for kNoDay)
  double E_noon;  // NoonFactor(day, beta) (NaN for an unknown shape)
};

// SunshineOf: the relative sunshine under cover N with E at every hour.
//   Given:    day    Day     from DayOf
//             beta   double  the cloud parameter, finite
//             cover  double  cloud cover N, fraction 0..1
//   Returned: Sunshine  X_per = 100 S / W (percent), X2 = S / W DAY1 (hours)
//   Refuses, in this order: the day's refusal (kNoDay gives X2 = 0, no sun
//   in a day of length 0), kBetaNotFinite, kFactorBelowZeroAtNoon and
//   kFactorBelowZeroAtLowestSun (beta outside AdmissibleBetas),
//   kCoverOutside.
//   Notes: N = 0 gives exactly 100; N = 1 gives 0 (the integrand is 0
//   wherever E > 0, and E = 0 at most at noon).  One exp per node, with
//   log1p(-N) formed once.
Sunshine SunshineOf(const Day& day, double beta, double cover);

// The continuous cover that explains a sunshine percentage.
struct Cover {
  Refusal refusal;
  double cover;      // fraction; below 0 for a percentage above 100; NaN when refused
  double log_clear;  // t = ln(1 - cover), which keeps covers that round to 1
};

// CoverOf: the cover N whose diurnal sunshine (SunshineOf) is `percent`.
//   Given:    day      Day     from DayOf
//             beta     double  finite
//             percent  double  relative sunshine, percent of the day length
//   Returned: Cover  percent 100 gives 0, 0 gives 1 (t = -inf); above 100
//             a negative cover, with (1 - N)^E > 1 (as 1 - (p/100)^(1/E) of
//             the model at C2 has it)
//   Refuses: the day's refusal, kBetaNotFinite, the factor's (as
//   SunshineOf), kPercentOutside (negative, infinite or not a number), and
//   kNoCoverGives where E is 0 at some nodes (beta at the limit) and the
//   percentage lies at or below the share of their weights, the least
//   percentage any cover gives.
//   Notes: Newton's method on ln P(t) = ln p for t = ln(1 - N), where P(t) =
//   100 / W sum weight_i exp(E_i t) (ln P is convex and increasing), from
//   t0 = ln(p / 100) / Ebar (Ebar the weighted mean of E_i, the tangent at
//   t = 0, so t0 >= t): the iterates fall monotonically to the root, and
//   stop once ln P(t) - ln p is within the rounding of its terms (3 steps
//   on average, at most 6 over 25 000 random inversions, each one exp per
//   node); sums in scaled form, so no exp overflows or underflows.  The
//   cover's percentage (SunshineOf) equals `percent` to the rounding of the
//   cover.  Where E is near 0 at noon, the percentage falls only as 1 /
//   sqrt(-t) while the cover nears 1, and a small percentage needs a cover
//   closer to 1 than any double below 1 (t < -36.7): the cover is then 1,
//   and t the root of the rule, which is graded for t >= -36.75 (the
//   accuracy bound does not hold beyond).
Cover CoverOf(const Day& day, double beta, double percent);

// FillFineColumn: the fine table's column of the inverse program, with the
// diurnal percentages: row i the cover label of fine-table line i and the
// percentage of its cover (the fine grid's covers, inversion.hpp), written
// with one decimal and read back, as the nearest-cover rule reads them.
//   Given:    day, beta  as SunshineOf
//   Returned: fine  FineColumn  labels always; percentages NaN when refused
//             the refusal of SunshineOf for the day and beta (kNone: every
//             row has its percentage)
//   Notes: NearestCover(fine, SD) and CoverText give the cover; a refused
//   column has NaN percentages, where NearestCover gives line 0.
Refusal FillFineColumn(const Day& day, double beta, FineColumn& fine);

}  // namespace diurnal
}  // namespace model
