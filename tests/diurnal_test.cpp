// The model through the day (model/diurnal.hpp) against the definition
// integrated independently: an adaptive Gauss-Kronrod integral in extended
// precision over the whole day from T1 to T2, written here from the
// formulas, sharing nothing with the library's rule but the solar day.
#include "model/diurnal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

namespace diurnal = model::diurnal;
using diurnal::Refusal;
using Extended = long double;

// ---------------------------------------------------------------- the reference

const Extended kPiExtended = 3.14159265358979323846264338327950288L;

// The integrand of the definition at hour angle w: (1 - N)^E(w) with z = A -
// cos(w) B and U = +1.
struct Integrand {
  Extended A, B, beta, log_clear;
  double shape;
  Extended operator()(Extended w) const {
    const Extended z = A - std::cos(w) * B;
    Extended E;
    if (shape == 1)
      E = 1 - std::tan(z) * beta;
    else if (shape == 2)
      E = 1 - std::tan(z) * (static_cast<Extended>(model::kFourOverPi) * beta);
    else
      E = (std::sqrt(std::tan(std::tan(z) * z) * 4 * beta * beta + 1) + 1) / 2;
    return std::exp(E * log_clear);
  }
};

// Gauss-Kronrod 7-15 on [-1, 1]: the Kronrod nodes, their weights, and the
// weights of the Gauss nodes among them (the odd ones).
const Extended kKronrodNode[8] = {
    0.991455371120812639206854697526329L, 0.949107912342758524526189684047851L,
    0.864864423359769072789712788640926L, 0.741531185599394439863864773280788L,
    0.586087235467691130294144845693013L, 0.405845151377397166906606412076961L,
    0.207784955007898467600689403773245L, 0.000000000000000000000000000000000L};
const Extended kKronrodWeight[8] = {
    0.022935322010529224963732008058970L, 0.063092092629978553290700663189204L,
    0.104790010322250183839876322541518L, 0.140653259715525918745189590510238L,
    0.169004726639267902826583426598550L, 0.190350578064785409913256402421014L,
    0.204432940075298892414161999234649L, 0.209482141084727828012999174891714L};
const Extended kGaussWeight[4] = {
    0.129484966168869693270611432679082L, 0.279705391489276667901467771423780L,
    0.381830050505118944950369775488975L, 0.417959183673469387755102040816327L};

struct Piece {
  Extended a, b, value, error;
  bool operator<(const Piece& other) const { return error < other.error; }
};

Piece Kronrod(const Integrand& g, Extended a, Extended b) {
  const Extended middle = (a + b) / 2, half = (b - a) / 2;
  const Extended centre = g(middle);
  Extended kronrod = centre * kKronrodWeight[7], gauss = centre * kGaussWeight[3];
  for (int j = 0; j < 7; ++j) {
    const Extended pair = g(middle - half * kKronrodNode[j]) + g(middle + half * kKronrodNode[j]);
    kronrod += kKronrodWeight[j] * pair;
    if (j % 2 == 1) gauss += kGaussWeight[j / 2] * pair;
  }
  return {a, b, kronrod * half, std::fabs(kronrod - gauss) * half};
}

// The relative sunshine of the definition, percent: 100 / (T2 - T1) times
// the integral, bisecting the piece of largest error estimate until the
// estimates add up to 1e-17 of the integral.  The estimate |K15 - G7| bounds
// the 7-point Gauss error; the 15-point Kronrod value is far better.
Extended ReferencePercentAt(const model::SolarDay& s, double shape, double beta,
                            Extended log_clear) {
  const Integrand g{s.A, s.B, beta, log_clear, shape};
  const Extended a = s.T1, b = s.T2;
  std::priority_queue<Piece> pieces;
  Extended value = 0, error = 0;
  constexpr int kStart = 32;
  for (int i = 0; i < kStart; ++i) {
    const Piece p = Kronrod(g, a + (b - a) * i / kStart, a + (b - a) * (i + 1) / kStart);
    pieces.push(p);
    value += p.value, error += p.error;
  }
  for (int n = kStart; error > 1e-17L * std::fabs(value) && n < 100000; ++n) {
    const Piece p = pieces.top();
    pieces.pop();
    const Extended middle = (p.a + p.b) / 2;
    const Piece left = Kronrod(g, p.a, middle), right = Kronrod(g, middle, p.b);
    pieces.push(left), pieces.push(right);
    value += left.value + right.value - p.value;
    error += left.error + right.error - p.error;
  }
  EXPECT_LE(error, 1e-16L * std::fabs(value)) << "the reference did not converge";
  return 100 * value / (b - a);
}

Extended ReferencePercent(const model::SolarDay& s, double shape, double beta, Extended cover) {
  return ReferencePercentAt(s, shape, beta, std::log1p(-cover));
}

// The relative error of a percentage against the reference; an absolute
// difference where the reference lies below the normal doubles.
double Error(double percent, Extended reference) {
  if (reference < 1e-290L) return static_cast<double>(std::fabs(percent - reference) * 1e290L);
  return static_cast<double>(std::fabs((percent - reference) / reference));
}

// ---------------------------------------------------------------- the days

model::SolarDay SolarDay(double latitude, double day, double month) {
  return model::SolarDayOf({latitude, 0, 0, 0, 0, 0}, day, month);
}

double DeclinationDegrees(double day, double month) {
  return SolarDay(0, day, month).delta * model::kDegreesPerHalfTurn / model::kPi;
}

struct TestDay {
  std::string what;
  double latitude, day, month;  // month 1: day is the day of the year
};

// Every kind of day the rule grades for: ordinary days north and south, the
// sun at the zenith at noon (the latitude of the declination; the pole of
// tan(tan(z) z) lies just beyond), polar days with the sun above and below
// the horizon, days and nights of a few minutes.
std::vector<TestDay> Days() {
  return {
      {"46.05 N, 21 June", 46.05, 21, 6},
      {"33.87 S, 5 February", -33.87, 5, 2},
      {"equator, 21 March (zenith)", 0, 21, 3},
      {"zenith, 21 June", DeclinationDegrees(21, 6), 21, 6},
      {"zenith, 21 December", DeclinationDegrees(21, 12), 21, 12},
      {"zenith, day 300", DeclinationDegrees(300, 1), 300, 1},
      // z at noon one step above 1; and the largest error of a scan of
      // shape 3 on every day at the declination and 0.003 and 0.03 degrees
      // off it (2.8e-15).
      {"zenith, day 67: z at noon 1.0000000000000002", DeclinationDegrees(67, 1), 67, 1},
      {"0.03 degrees off the zenith, day 236", DeclinationDegrees(236, 1) + 0.03, 236, 1},
      {"just off the zenith, 21 June", DeclinationDegrees(21, 6) + 0.05, 21, 6},
      {"polar day, 78 N, 21 June", 78, 21, 6},
      {"polar day, 80 S, 21 December", -80, 21, 12},
      {"pole, 90 N, 21 June", 90, 21, 6},
      {"pole, 90 N, day 80: polar day, sun below the horizon", 90, 80, 1},
      {"day of 4.5 minutes, 66.559 N, 21 December", 66.559, 21, 12},
      {"day of 33 seconds, 66.56 N, 21 December", 66.56, 21, 12},
      {"day of 35 minutes, 66.5 S, 21 June", -66.5, 21, 6},
      {"night of 5 minutes, 66.559 N, 21 June", 66.559, 21, 6},
      {"night of 15 minutes, 66.55 S, 21 December", -66.55, 21, 12},
  };
}

diurnal::Day DayOf(const model::SolarDay& solar, double shape) {
  diurnal::Day day;
  diurnal::DayOf(solar, shape, day);
  return day;
}

// The betas of the accuracy bound the day accepts: the table's, and the
// limit of shapes 1 and 2 and just inside it.
std::vector<double> Betas(const diurnal::Day& day) {
  std::vector<double> betas;
  const diurnal::BetaRange range = diurnal::AdmissibleBetas(day);
  for (double beta : {-10.0, -1.0, 0.0, 0.3, 10.0})
    if (beta >= range.lowest && beta <= range.highest) betas.push_back(beta);
  if (range.highest <= diurnal::kBetaBound) {
    betas.push_back(range.highest);
    betas.push_back(range.highest * (1 - 1e-9));
  }
  return betas;
}

constexpr double kTolerance = 1e-12;
const double kLargestCover = 1 - 0x1p-53;

TEST(Diurnal, MatchesTheIndependentIntegralOnEveryKindOfDay) {
  double worst = 0;
  std::string worst_case;
  for (const TestDay& d : Days()) {
    const model::SolarDay solar = SolarDay(d.latitude, d.day, d.month);
    ASSERT_GT(solar.DAY, 0) << d.what;
    for (double shape : {1.0, 2.0, 3.0}) {
      const diurnal::Day day = DayOf(solar, shape);
      ASSERT_EQ(day.refusal, Refusal::kNone) << d.what;
      for (double beta : Betas(day)) {
        for (double cover : {0.01, 0.5, 0.99, 1 - 1e-9, kLargestCover}) {
          const diurnal::Sunshine cell = diurnal::SunshineOf(day, beta, cover);
          ASSERT_EQ(cell.refusal, Refusal::kNone) << d.what;
          const Extended reference = ReferencePercent(solar, shape, beta, cover);
          const double error = Error(cell.X_per, reference);
          char text[200];
          std::snprintf(text, sizeof text, "%s, shape %g, beta %.17g, cover %.17g: %.3e",
                        d.what.c_str(), shape, beta, cover, error);
          EXPECT_LE(error, kTolerance)
              << text << " (" << cell.X_per << " against " << static_cast<double>(reference) << ")";
          if (error > worst) worst = error, worst_case = text;
          // The hours are the same share of the day length.
          EXPECT_NEAR(cell.X2, cell.X_per / 100 * solar.DAY1, 1e-13 * solar.DAY1) << text;
        }
      }
    }
  }
  std::printf("worst relative error %s\n", worst_case.c_str());
}

// Random rows: latitude, day of the year, shape, an admissible beta of
// |beta| <= 10, and a cover uniform on 0..1 or close to 1.
struct Row {
  model::SolarDay solar;
  double shape, beta, cover;
};

class Rows {
 public:
  explicit Rows(std::uint64_t seed) : random_(seed) {}
  double Uniform() { return static_cast<double>(random_() >> 11) * 0x1p-53; }
  Row Next() {
    for (;;) {
      Row row;
      const double latitude = -90 + 180 * Uniform();
      const double J = 1 + static_cast<double>(random_() % 365);
      row.solar = SolarDay(latitude, J, 1);
      if (!(row.solar.DAY > 0)) continue;
      row.shape = 1 + static_cast<double>(random_() % 3);
      const diurnal::Day day = DayOf(row.solar, row.shape);
      const diurnal::BetaRange range = diurnal::AdmissibleBetas(day);
      const double low = std::max(range.lowest, -10.0), high = std::min(range.highest, 10.0);
      row.beta = low + (high - low) * Uniform();
      row.cover = random_() % 2 ? Uniform() : 1 - std::pow(10.0, -16 * Uniform());
      return row;
    }
  }

 private:
  std::mt19937_64 random_;
};

TEST(Diurnal, MatchesTheIndependentIntegralOnRandomRows) {
  Rows rows(20240611);
  double worst = 0;
  for (int n = 0; n < 3000; ++n) {
    const Row row = rows.Next();
    const diurnal::Day day = DayOf(row.solar, row.shape);
    const diurnal::Sunshine cell = diurnal::SunshineOf(day, row.beta, row.cover);
    ASSERT_EQ(cell.refusal, Refusal::kNone);
    const double error =
        Error(cell.X_per, ReferencePercent(row.solar, row.shape, row.beta, row.cover));
    worst = std::max(worst, error);
    EXPECT_LE(error, kTolerance) << "theta " << row.solar.theta << ", J " << row.solar.J
                                 << ", shape " << row.shape << ", beta " << row.beta << ", cover "
                                 << row.cover;
  }
  std::printf("worst relative error of 3000 random rows: %.3e\n", worst);
}

// The scan behind the bound in docs/model.md (about an hour on one core;
// run with --gtest_also_run_disabled_tests): every degree of latitude on
// every fifth day, and on every day the latitudes of the sun at the zenith
// and of the shortest days and nights, each shape, the betas of the table
// and the limit, covers from 0.5 to the largest below 1.
TEST(Diurnal, DISABLED_ScanOfLatitudesAndDays) {
  std::vector<TestDay> days;
  for (int latitude = -90; latitude <= 90; ++latitude)
    for (int J = 1; J <= 365; J += 5) days.push_back({"grid", double(latitude), double(J), 1});
  for (int J = 1; J <= 365; ++J) {
    const double delta = DeclinationDegrees(J, 1);
    for (double offset : {0.0, 0.01, 0.3}) days.push_back({"zenith", delta + offset, double(J), 1});
    for (double offset : {-0.3, -0.01, -0.001, 0.001, 0.01}) {
      const double latitude = 90 - std::fabs(delta) + offset;
      if (latitude > 90) continue;
      days.push_back({"polar circle", latitude, double(J), 1});
      days.push_back({"polar circle", -latitude, double(J), 1});
    }
  }
  struct Worst {
    double error = 0;
    std::string what;
  } worst[4];
  int most_nodes[4] = {0, 0, 0, 0};
  double nodes_sum[4] = {0, 0, 0, 0}, rules[4] = {0, 0, 0, 0};
  for (const TestDay& d : days) {
    const model::SolarDay solar = SolarDay(d.latitude, d.day, d.month);
    if (!(solar.DAY > 0)) continue;
    for (int shape = 1; shape <= 3; ++shape) {
      const diurnal::Day day = DayOf(solar, shape);
      for (const diurnal::Rule* rule : {&day.at_noon, &day.at_ends}) {
        if (rule->nodes == 0) continue;
        most_nodes[shape] = std::max(most_nodes[shape], rule->nodes);
        nodes_sum[shape] += rule->nodes, rules[shape] += 1;
      }
      std::vector<double> betas = Betas(day);
      if (shape == 3) betas = {0.3, 1, 3, 10};  // E3 holds beta^2 only
      for (double beta : betas) {
        if (shape == 3 && beta == 0) continue;
        for (double cover : {0.5, 0.99, 1 - 1e-12, kLargestCover}) {
          const double X_per = diurnal::SunshineOf(day, beta, cover).X_per;
          const double error = Error(X_per, ReferencePercent(solar, shape, beta, cover));
          char text[200];
          std::snprintf(text, sizeof text, "%s %.6f, J %g, shape %d, beta %.17g, cover %.17g: %.3e",
                        d.what.c_str(), d.latitude, solar.J, shape, beta, cover, error);
          EXPECT_LE(error, kTolerance) << text;
          if (error > worst[shape].error) worst[shape] = {error, text};
        }
      }
    }
  }
  for (int shape = 1; shape <= 3; ++shape)
    std::printf("shape %d: nodes per rule at most %d, mean %.1f; worst %s\n", shape,
                most_nodes[shape], nodes_sum[shape] / rules[shape], worst[shape].what.c_str());
}

// ---------------------------------------------------------------- bounds and refusals

TEST(Diurnal, NoCoverGivesMoreThanTheDayAndClearSkyGivesExactlyIt) {
  Rows rows(7);
  for (int n = 0; n < 2000; ++n) {
    const Row row = rows.Next();
    const diurnal::Day day = DayOf(row.solar, row.shape);
    const diurnal::Sunshine clear = diurnal::SunshineOf(day, row.beta, 0);
    EXPECT_EQ(clear.X_per, 100);
    EXPECT_EQ(clear.X2, row.solar.DAY1);
    for (double cover : {row.cover, 0x1p-60, 1e-300, 0.0001}) {
      const diurnal::Sunshine cell = diurnal::SunshineOf(day, row.beta, cover);
      EXPECT_LE(cell.X_per, 100) << cover;
      EXPECT_LE(cell.X2, row.solar.DAY1) << cover;
    }
    EXPECT_EQ(diurnal::SunshineOf(day, row.beta, 1).X_per, 0);
  }
}

// At the largest admissible beta E is 0 at noon: the integrand is 1 there
// and below elsewhere, so no share of the day reaches 100 percent, and a
// full cover leaves 0.
TEST(Diurnal, AtTheLimitOfBetaNothingExceedsTheDay) {
  for (const TestDay& d : Days()) {
    const model::SolarDay solar = SolarDay(d.latitude, d.day, d.month);
    for (double shape : {1.0, 2.0}) {
      const diurnal::Day day = DayOf(solar, shape);
      const double beta = diurnal::AdmissibleBetas(day).highest;
      if (!std::isfinite(beta)) continue;
      EXPECT_GE(diurnal::NoonFactor(day, beta), 0) << d.what;
      EXPECT_LE(diurnal::NoonFactor(day, beta), 1e-15) << d.what;
      for (double cover : {1e-12, 0.3, 0.999999, kLargestCover}) {
        const diurnal::Sunshine cell = diurnal::SunshineOf(day, beta, cover);
        EXPECT_EQ(cell.refusal, Refusal::kNone) << d.what;
        EXPECT_LE(cell.X_per, 100) << d.what;
        EXPECT_GT(cell.X_per, 0) << d.what;
      }
      EXPECT_EQ(diurnal::SunshineOf(day, beta, 1).X_per, 0) << d.what;
    }
  }
}

// The largest beta is where E at noon, 1 - tan(A + B) beta (shape 1) or 1 -
// tan(A + B) ((4/pi) beta) (shape 2), reaches 0 as computed: E >= 0 there,
// < 0 one step above.  Only noon decides: at the next double, E is still >=
// 0 at every node of the rule, and the beta is refused.
TEST(Diurnal, RefusesEveryBetaAboveTheLargestEvenWhereOnlyNoonFallsBelowZero) {
  for (const TestDay& d : Days()) {
    const model::SolarDay solar = SolarDay(d.latitude, d.day, d.month);
    const double tan_noon = std::tan(solar.A + solar.B);
    for (double shape : {1.0, 2.0}) {
      const diurnal::Day day = DayOf(solar, shape);
      const double highest = diurnal::AdmissibleBetas(day).highest;
      if (!std::isfinite(highest)) continue;  // the sun below the horizon all day
      const auto noon = [&](double beta) {
        return shape == 1 ? 1 - tan_noon * beta : 1 - tan_noon * (model::kFourOverPi * beta);
      };
      const double above = std::nextafter(highest, HUGE_VAL);
      EXPECT_GE(noon(highest), 0) << d.what;
      EXPECT_LT(noon(above), 0) << d.what;
      EXPECT_EQ(diurnal::SunshineOf(day, highest, 0.5).refusal, Refusal::kNone) << d.what;
      const diurnal::Sunshine refused = diurnal::SunshineOf(day, above, 0.5);
      EXPECT_EQ(refused.refusal, Refusal::kFactorBelowZeroAtNoon) << d.what;
      EXPECT_TRUE(std::isnan(refused.X_per));
      EXPECT_LT(refused.E_noon, 0) << d.what;
      EXPECT_STREQ(diurnal::RefusalText(refused.refusal),
                   "the shape factor falls below 0 at noon for this beta");
      // (At the pole z is the same double at every hour.)
      const diurnal::Rule& rule = day.at_noon;
      for (int i = 0; i < rule.nodes && solar.B > 1e-3; ++i) {
        const double c = shape == 1 ? above : model::kFourOverPi * above;
        EXPECT_GE(1 - rule.term[i] * c, 0) << d.what << ", node " << i;
      }
      EXPECT_EQ(diurnal::CoverOf(day, above, 50).refusal, Refusal::kFactorBelowZeroAtNoon);
      model::FineColumn fine;
      EXPECT_EQ(diurnal::FillFineColumn(day, above, fine), Refusal::kFactorBelowZeroAtNoon);
      EXPECT_TRUE(std::isnan(fine.M[1]));
    }
  }
}

TEST(Diurnal, AdmissibleBetas) {
  // The sun below the horizon all day (90 N on day 80, a polar day by the
  // polar rule): E1 = 1 - tan(z) beta with tan(z) < 0 falls below 0 for a
  // large negative beta, at the lowest sun, and never for a positive one.
  const model::SolarDay below = SolarDay(90, 80, 1);
  ASSERT_LT(below.A + below.B, 0);
  const diurnal::Day day = DayOf(below, 1);
  const diurnal::BetaRange range = diurnal::AdmissibleBetas(day);
  EXPECT_EQ(range.highest, HUGE_VAL);
  EXPECT_NEAR(range.lowest, 1 / std::tan(below.A + below.B), 1e-9 * -range.lowest);
  EXPECT_EQ(diurnal::SunshineOf(day, range.lowest, 0.5).refusal, Refusal::kNone);
  EXPECT_EQ(diurnal::SunshineOf(day, std::nextafter(range.lowest, -HUGE_VAL), 0.5).refusal,
            Refusal::kFactorBelowZeroAtLowestSun);
  EXPECT_EQ(diurnal::SunshineOf(day, 1e6, 0.5).refusal, Refusal::kNone);
  // Shape 3 accepts every beta (E3 >= 1); a polar night's sun never rises,
  // so positive betas are all accepted there too.
  const diurnal::BetaRange any = diurnal::AdmissibleBetas(DayOf(SolarDay(46.05, 21, 6), 3));
  EXPECT_EQ(any.lowest, -HUGE_VAL);
  EXPECT_EQ(any.highest, HUGE_VAL);
  EXPECT_EQ(diurnal::AdmissibleBetas(DayOf(SolarDay(78, 21, 12), 2)).highest, HUGE_VAL);
  // An ordinary day: z at sunrise is 0 up to its rounding, so only a huge
  // negative beta could make E negative there.
  EXPECT_LT(diurnal::AdmissibleBetas(DayOf(SolarDay(46.05, 21, 6), 2)).lowest, -1e12);
}

TEST(Diurnal, RefusalsOfTheDayTheBetaAndTheCover) {
  const diurnal::Day night = DayOf(SolarDay(78, 21, 12), 3);
  EXPECT_EQ(night.refusal, Refusal::kNoDay);
  const diurnal::Sunshine dark = diurnal::SunshineOf(night, 0.5, 0.5);
  EXPECT_EQ(dark.refusal, Refusal::kNoDay);
  EXPECT_TRUE(std::isnan(dark.X_per));
  EXPECT_EQ(dark.X2, 0);
  EXPECT_TRUE(std::isfinite(dark.E_noon));
  EXPECT_EQ(diurnal::CoverOf(night, 0.5, 50).refusal, Refusal::kNoDay);
  model::FineColumn fine;
  EXPECT_EQ(diurnal::FillFineColumn(night, 0.5, fine), Refusal::kNoDay);
  EXPECT_EQ(model::NearestCover(fine, 50), 0);

  const diurnal::Day unknown = DayOf(SolarDay(46.05, 21, 6), 4);
  EXPECT_EQ(unknown.refusal, Refusal::kUnknownShape);
  EXPECT_EQ(diurnal::SunshineOf(unknown, 0.5, 0.5).refusal, Refusal::kUnknownShape);
  EXPECT_TRUE(std::isnan(diurnal::NoonFactor(unknown, 0.5)));

  const model::SolarDay outside = SolarDay(100, 21, 6);
  EXPECT_EQ(DayOf(outside, 1).refusal, Refusal::kLatitudeOutside);

  // At the pole z is the same double at many hours: at the largest beta E
  // is 0 at those nodes, and no cover takes the percentage below their
  // share of the day.
  const diurnal::Day pole = DayOf(SolarDay(90, 21, 6), 1);
  const double limit = diurnal::AdmissibleBetas(pole).highest;
  double zero = 0;
  for (int i = 0; i < pole.at_noon.nodes; ++i)
    if (1 - pole.at_noon.term[i] * limit == 0) zero += pole.at_noon.weight[i];
  ASSERT_GT(zero, 0);
  const double floor = 100 * zero / pole.at_noon.weight_sum;
  EXPECT_EQ(diurnal::CoverOf(pole, limit, 0.99 * floor).refusal, Refusal::kNoCoverGives);
  EXPECT_EQ(diurnal::CoverOf(pole, limit, floor + 1).refusal, Refusal::kNone);

  const diurnal::Day day = DayOf(SolarDay(46.05, 21, 6), 2);
  for (double beta : {double(NAN), HUGE_VAL, -HUGE_VAL})
    EXPECT_EQ(diurnal::SunshineOf(day, beta, 0.5).refusal, Refusal::kBetaNotFinite);
  for (double cover : {-1e-300, 1.0000000000000002, double(NAN), HUGE_VAL})
    EXPECT_EQ(diurnal::SunshineOf(day, 0.5, cover).refusal, Refusal::kCoverOutside) << cover;
  for (double percent : {-1e-300, double(NAN), HUGE_VAL})
    EXPECT_EQ(diurnal::CoverOf(day, 0.5, percent).refusal, Refusal::kPercentOutside) << percent;
  for (Refusal r :
       {Refusal::kNoDay, Refusal::kLatitudeOutside, Refusal::kUnknownShape, Refusal::kBetaNotFinite,
        Refusal::kFactorBelowZeroAtNoon, Refusal::kFactorBelowZeroAtLowestSun,
        Refusal::kCoverOutside, Refusal::kPercentOutside, Refusal::kNoCoverGives})
    EXPECT_GT(std::string(diurnal::RefusalText(r)).size(), 10u);
  EXPECT_STREQ(diurnal::RefusalText(Refusal::kNone), "");
}

// The factor at noon is EvaluateCell's at the hour angle pi with U = +1
// (a day shorter than 23.8 h), to the bit.
TEST(Diurnal, NoonFactorIsTheCellsFactorAtNoon) {
  for (const TestDay& d : Days()) {
    model::SolarDay solar = SolarDay(d.latitude, d.day, d.month);
    for (double shape : {1.0, 2.0, 3.0}) {
      const diurnal::Day day = DayOf(solar, shape);
      model::SolarDay at_noon = solar;
      at_noon.C2 = model::kPi;
      at_noon.DAY1 = 12;
      for (double beta : {-10.0, -0.7, 0.0, 0.25, 3.0}) {
        model::CellValues cell{};
        model::EvaluateCell(at_noon, model::ShapeTermsOf(at_noon), shape, 0.5, beta, cell);
        EXPECT_EQ(diurnal::NoonFactor(day, beta), cell.E) << d.what << ", shape " << shape;
        EXPECT_EQ(diurnal::SunshineOf(day, beta, 0.5).E_noon, cell.E) << d.what;
      }
    }
  }
}

// ---------------------------------------------------------------- the inverses

// The cover found gives the percentage back: through the library where it
// is a cover of 0..1, through the reference above 100 percent (a negative
// cover); 100 gives 0 and 0 gives 1.
TEST(Diurnal, ContinuousCoverGivesThePercentageBack) {
  Rows rows(99);
  for (int n = 0; n < 400; ++n) {
    const Row row = rows.Next();
    const diurnal::Day day = DayOf(row.solar, row.shape);
    const double p = diurnal::SunshineOf(day, row.beta, row.cover).X_per;
    for (double percent : {p, 100 * rows.Uniform(), 1e-6, 99.9999}) {
      const diurnal::Cover found = diurnal::CoverOf(day, row.beta, percent);
      ASSERT_EQ(found.refusal, Refusal::kNone);
      EXPECT_NEAR(found.cover, -std::expm1(found.log_clear), 1e-15);
      if (found.cover >= 1) continue;  // a cover that rounds to 1 (see below)
      const double back = diurnal::SunshineOf(day, row.beta, found.cover).X_per;
      EXPECT_NEAR(back, percent, 1e-8) << "cover " << found.cover;
    }
    for (double percent : {100.5, 130.0}) {
      const diurnal::Cover found = diurnal::CoverOf(day, row.beta, percent);
      ASSERT_EQ(found.refusal, Refusal::kNone);
      EXPECT_LT(found.cover, 0);
      const Extended back = ReferencePercent(row.solar, row.shape, row.beta, found.cover);
      EXPECT_NEAR(static_cast<double>(back), percent, 1e-8) << "cover " << found.cover;
    }
    EXPECT_EQ(diurnal::CoverOf(day, row.beta, 100).cover, 0);
    EXPECT_EQ(diurnal::CoverOf(day, row.beta, 0).cover, 1);
  }
}

// Where E at noon is 0 (beta at its limit), the percentage falls only as
// 1 / sqrt(-log(1 - N)) while N nears 1: a small percentage needs a cover
// closer to 1 than any double below it.  The cover is 1, and t = log(1 - N)
// lies beyond -36.7; from 20 percent on the cover is a double below 1 again.
TEST(Diurnal, ContinuousCoverWhereTheCoverRoundsToOne) {
  const model::SolarDay solar = SolarDay(46.05, 21, 6);
  const diurnal::Day day = DayOf(solar, 1);
  const double beta = diurnal::AdmissibleBetas(day).highest;
  const diurnal::Cover found = diurnal::CoverOf(day, beta, 0.5);
  ASSERT_EQ(found.refusal, Refusal::kNone);
  EXPECT_EQ(found.cover, 1);
  EXPECT_LT(found.log_clear, std::log1p(-kLargestCover));
  const diurnal::Cover twenty = diurnal::CoverOf(day, beta, 20);
  ASSERT_LT(twenty.cover, 1);
  EXPECT_NEAR(static_cast<double>(ReferencePercentAt(solar, 1, beta, twenty.log_clear)), 20, 1e-8);
}

// The nearest cover of the fine grid, by the inverse program's rule, against
// a brute-force search over a column formed here: covers accumulated by
// 0.01, labels and the reference's percentages written with "%1.2f" and
// "%1.1f" and read back, the distance with a 64-bit significand compared
// with the best so far as stored in double.
TEST(Diurnal, NearestFineCoverAgainstABruteForceSearch) {
  const struct {
    double latitude, day, month, shape, beta;
  } columns[] = {{46.05, 21, 6, 1, 0.3}, {0, 21, 3, 3, 10},      {-33.87, 5, 2, 2, -1},
                 {78, 21, 6, 3, 0.5},    {66.559, 21, 12, 2, 5}, {23.44, 172, 1, 3, 1}};
  for (const auto& c : columns) {
    const model::SolarDay solar = SolarDay(c.latitude, c.day, c.month);
    const diurnal::Day day = DayOf(solar, c.shape);
    model::FineColumn fine;
    ASSERT_EQ(diurnal::FillFineColumn(day, c.beta, fine), Refusal::kNone);
    std::vector<double> label(100), percent(100);
    double cover = 0;
    for (int i = 0; i < 100; ++i, cover = cover + 0.01) {
      char text[64];
      std::snprintf(text, sizeof text, "%1.2f", cover);
      label[i] = std::strtod(text, nullptr);
      const Extended reference = ReferencePercent(solar, c.shape, c.beta, cover);
      std::snprintf(text, sizeof text, "%1.1f", static_cast<double>(reference));
      percent[i] = std::strtod(text, nullptr);
      // A reference within 1e-9 of a half tenth could print either way.
      const Extended tenths = reference * 10;
      if (std::fabs(tenths - std::floor(tenths) - 0.5L) < 1e-9L) percent[i] = fine.M[2 * i + 1];
      EXPECT_EQ(fine.M[2 * i], label[i]) << i;
      EXPECT_EQ(fine.M[2 * i + 1], percent[i]) << "line " << i << ", beta " << c.beta;
    }
    for (double SD = -5; SD <= 105; SD += 0.25) {
      int best = 0;
      double smallest = std::fabs(SD - percent[0]);
      for (int i = 1; i < 100; ++i) {
        const Extended distance =
            std::fabs(static_cast<Extended>(SD) - static_cast<Extended>(percent[i]));
        if (distance < smallest) smallest = static_cast<double>(distance), best = i;
      }
      EXPECT_EQ(model::NearestCover(fine, SD), best) << "SD " << SD;
      EXPECT_EQ(fine.M[2 * model::NearestCover(fine, SD)], label[best]);
    }
  }
}

}  // namespace
