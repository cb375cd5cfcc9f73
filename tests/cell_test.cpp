// Simpson integration and the cell computation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/model.hpp"
#include "support.hpp"
#include "unit_support.hpp"

namespace {

using namespace model;
using namespace test_support;

// Each abscissa at which Record is called, in call order; every test that reads it clears it
// first.
std::vector<double> nodes;

// Integrand x squared that also logs its node, so a test can check both the value and the nodes
// visited.
double Record(double x) {
  nodes.push_back(x);
  return x * x;
}

// Node at which Spike returns 1 and elsewhere 0; a test sets it in a loop, so the integral shows
// each node's weight alone.
int spike = 0;
double Spike(double x) { return x == spike ? 1 : 0; }

// Over [0, 6] with 6 panels the step is 1, so the sum is weight / 3; multiplying by 3 gives back
// 1, 4, 2, 4, 2, 4, 1.
TEST(Simpson, CompositeWeightsOneFourTwoFourOne) {
  const double weights[] = {1, 4, 2, 4, 2, 4, 1};
  for (spike = 0; spike <= 6; ++spike)
    EXPECT_EQ(simpson(Spike, 0, 6, 6) * 3, weights[spike]) << "node " << spike;
}

// Floating-point sums depend on the order of their terms, so the node order 2, 3, 0, 4, 1 is
// pinned as well as the value 64 / 3.
TEST(Simpson, CallsTheIntegrandInItsFixedOrder) {
  nodes.clear();
  EXPECT_EQ(simpson(Record, 0, 4, 4), 64.0 / 3);
  EXPECT_EQ(nodes, (std::vector<double>{2, 3, 0, 4, 1}));
}

// Five panels become six: seven nodes, and the integral of x squared over [0, 6] is 72 exactly;
// kSimpsonPanels gives 10001 nodes.
TEST(Simpson, OddPanelCountTakesOneMore) {
  nodes.clear();
  EXPECT_EQ(simpson(Record, 0, 6, 5), 72);  // exact for a quadratic
  EXPECT_EQ(nodes.size(), 7u);
  nodes.clear();
  simpson(Record, 0, 1, kSimpsonPanels);
  EXPECT_EQ(nodes.size(), 10001u);
}

TEST(Simpson, EmptyIntervalGivesZero) { EXPECT_EQ(simpson(Record, 1.5, 1.5, kSimpsonPanels), 0); }

// The shape factor, written out here from the model's formulas.
double ShapeFactor(double shape, double beta, const SolarDay& day) {
  // z and u as the shapes use them: u is -1 from a day of 23.8 hours on, else 1.
  const double z = day.A - std::cos(day.C2) * day.B;
  const double u = day.DAY1 >= 23.8 ? -1 : 1;
  if (shape == 1) return 1 - std::tan(z) * u * beta;
  if (shape == 2) return 1 - std::tan(z) * u * (4 / 3.141592653589793) * beta;
  return (1 + std::sqrt(1 + 4 * beta * beta * std::tan(z * std::tan(z)))) / 2;
}

// Drives ComputeCell through the model's shared working values P, S, CF, beta and E rather than
// through arguments.
class Cell : public testing::Test {
 protected:
  void SetUp() override {
    // A site at latitude 46 on 21 June; E is zeroed because ComputeCell does not set it for an
    // unknown shape.
    P = Parameters{46, 3, 0, 14, 30, 0, 21, 6, 0, 1, 0.1, 0, 1, 0.1, 0, 100, 10, 2014, 1};
    S = SolarDay{};
    ComputeSolarDay(P, S);
    E = 0;
  }
  // The inputs must all be set before ComputeCell, which reads them from the shared values.
  void Compute(double shape, double cover, double b) {
    P.shape = shape;
    CF = cover;
    beta = b;
    ComputeCell();
  }
};

TEST_F(Cell, PercentageIsTheClearFractionToTheShapeFactor) {
  for (double shape : {1.0, 2.0, 3.0})
    for (double cover : {0.0, 0.1, 0.37, 0.9, 0.99})
      for (double b : {0.0, 0.25, 1.0}) {
        SCOPED_TRACE(testing::Message() << shape << " " << cover << " " << b);
        Compute(shape, cover, b);
        const double clear = std::pow(1 - cover, ShapeFactor(shape, b, S));
        EXPECT_NEAR(X_per, 100 * clear, 1e-9);
        EXPECT_NEAR(X2, S.DAY1 * clear, 1e-10);
        EXPECT_NEAR(X, S.DAY * clear, 1e-11);
      }
}

// Printed to one decimal, so a percentage within rounding of 100 passes; full cover with a
// positive factor gives 0 to a positive power, 0.
TEST_F(Cell, ClearSkyGivesTheWholeDayAndFullCoverNone) {
  Compute(2, 0, 0.7);
  char text[16];
  std::snprintf(text, sizeof text, "%1.1f", X_per);
  EXPECT_STREQ(text, "100.0");
  EXPECT_NEAR(X2, S.DAY1, 1e-12);
  Compute(1, 1, 0.5);
  ASSERT_GT(E, 0);
  EXPECT_EQ(X, 0);
  EXPECT_EQ(X_per, 0);
  EXPECT_EQ(X2, 0);
}

// With E kept at 0, the clear fraction 0.4 to the power 0 is 1, so 100 percent whatever the cover.
TEST_F(Cell, UnknownShapeKeepsTheFactorAtZero) {
  for (double shape : {0.0, 4.0, 2.5, double(NAN)}) {
    Compute(shape, 0.6, 0.8);
    EXPECT_EQ(E, 0) << shape;
    EXPECT_NEAR(X_per, 100, 1e-9) << shape;
  }
}

// Latitude 78 on 21 December has no daylight, so DAY is 0.
TEST_F(Cell, PolarNightGivesNotANumberInPercentAndZeroHours) {
  P.lat_deg = 78, P.day = 21, P.month = 12;
  ComputeSolarDay(P, S);
  ASSERT_EQ(S.DAY, 0);
  Compute(1, 0.5, 0.5);
  EXPECT_TRUE(std::isnan(X_per));
  EXPECT_EQ(X2, 0);
}

TEST_F(Cell, SignOfTheTangentTermFlipsFromADayOf23Point8Hours) {
  const struct {
    double DAY1;
    int U;
  } cases[] = {{23.8, -1}, {24, -1}, {std::nextafter(23.8, 0), 1}, {15.5, 1}, {NAN, 1}};
  for (const auto& c : cases) {
    S.DAY1 = c.DAY1;
    Compute(3, 0.5, 0.5);
    const double e3 = E3;
    Compute(1, 0.5, 0.5);
    EXPECT_EQ(U, c.U) << c.DAY1;
    EXPECT_EQ(E3, e3) << "E3 does not depend on U";
    EXPECT_EQ(E1, 1 - std::tan(S.A - std::cos(S.C2) * S.B) * (c.U * 0.5));
  }
}

TEST_F(Cell, NegativeShapeFactorTakesMoreThanTheWholeDay) {
  // A beta with tan(z) U beta = 2 gives the cuboidal factor -1.
  Compute(1, 0.5, 1);
  // Chosen so tan(z) U b is 2, making the factor 1 - 2 = -1; the first Compute sets U for this
  // day. Then 0.5 to the power -1 is 2, or 200 percent, and 0 to the power -1 is infinity.
  const double b = 2 / (std::tan(S.A - std::cos(S.C2) * S.B) * U);
  Compute(1, 0.5, b);
  ASSERT_NEAR(E, -1, 1e-12);
  EXPECT_NEAR(X_per, 200, 1e-9);
  Compute(1, 1, b);
  EXPECT_EQ(X, INFINITY);
  EXPECT_EQ(X_per, INFINITY);
  EXPECT_EQ(X2, INFINITY);
}

// EvaluateCell on arguments of its own gives ComputeCell's values to the bit,
// and leaves the working values alone; f is the cell's integrand.
TEST_F(Cell, EvaluateCellIsComputeCellOnItsArguments) {
  const double sites[][3] = {{46, 21, 6}, {78, 21, 6}, {78, 21, 12}, {-33, 5, 2}};
  for (const auto& site : sites) {
    P.lat_deg = site[0], P.day = site[1], P.month = site[2];
    ComputeSolarDay(P, S);
    const SolarDay day = S;
    const ShapeTerms terms = ShapeTermsOf(day);
    for (double shape : {1.0, 2.0, 3.0, 4.0}) {
      CellValues cell{};
      // E and cell both start at zero for each shape, so the unknown shape 4 compares like with
      // like.
      E = 0;
      for (double cover : {0.0, 0.37, 1.0})
        for (double b : {0.0, 0.5, 40.0}) {
          SCOPED_TRACE(testing::Message() << site[0] << " " << shape << " " << cover << " " << b);
          Compute(shape, cover, b);
          CF = 0.5, beta = 0.25;  // EvaluateCell must not read these
          EvaluateCell(day, terms, shape, cover, b, cell);
          EXPECT_EQ(cell.U, U);
          for (auto [mine, theirs] : {std::pair{cell.E1, E1},
                                      {cell.E2, E2},
                                      {cell.E3, E3},
                                      {cell.E, E},
                                      {cell.F, F},
                                      {cell.X, X},
                                      {cell.X_per, X_per},
                                      {cell.X2, X2}})
            EXPECT_TRUE(test_support::SameBits(mine, theirs)) << mine << " vs " << theirs;
          // The integral of f over the day matches X to the bit, so f is the integrand X is built
          // from.
          EXPECT_TRUE(test_support::SameBits(simpson(f, S.T1, S.T2, kSimpsonPanels), X));
        }
    }
  }
}

// pow at every node, as the integrand would be evaluated without forming it
// once per cell.
double NodeByNode(double) { return std::pow(1 - CF, E); }

TEST_F(Cell, FormingTheIntegrandOncePerCellChangesNoBit) {
  struct Site {
    double lat_deg, day, month;
  };
  const Site sites[] = {{46, 21, 6}, {78, 21, 6}, {78, 21, 12}, {-33, 5, 2}, {0, 21, 3}};
  for (const Site& site : sites) {
    P.lat_deg = site.lat_deg, P.day = site.day, P.month = site.month;
    ComputeSolarDay(P, S);
    for (double shape : {1.0, 2.0, 3.0}) {
      double cover = 0;
      // Cover grows by repeated addition, so its values are near, not exactly, hundredths; the
      // last row is forced to exactly 1.
      for (int row = 0; row <= 100; ++row, cover += 0.01) {
        for (double b : {0.0, 0.001, 0.1, 0.5, 0.999, 1.0, -4.0, 40.0}) {
          Compute(shape, row == 100 ? 1.0 : cover, b);
          const double expected = simpson(NodeByNode, S.T1, S.T2, kSimpsonPanels);
          ASSERT_TRUE(test_support::SameBits(X, expected))
              << site.lat_deg << " " << shape << " " << CF << " " << b << ": " << X << " vs "
              << expected;
        }
      }
    }
  }
}

}  // namespace
