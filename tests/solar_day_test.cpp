// The solar day: site conversion, declination, sunrise and sunset with the
// polar rule, and the day length.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>

#include "model/model.hpp"
#include "support.hpp"
#include "unit_support.hpp"

namespace {

using model::Parameters;
using model::SolarDay;

constexpr double pi = 3.141592653589793;

Parameters Site(double lat_deg, double lat_min, double day, double month) {
  Parameters P{};
  const auto values = test_support::ExampleValues();
  P.lat_deg = lat_deg, P.lat_min = lat_min, P.day = day, P.month = month;
  P.lon_deg = values[3], P.lon_min = values[4];
  return P;
}

SolarDay Day(const Parameters& P) {
  SolarDay S{};
  model::ComputeSolarDay(P, S);
  return S;
}

// Four sites and dates with every value of their solar day to the bit (17
// significant digits), derived by tests/solar_day_exact.py: each formula in
// its order, sums, products and quotients as IEEE double operations, sin,
// cos, tan and acos to 300 bits (mpmath) and rounded to the nearest double.
struct ExactDay {
  const char* what;
  double lat_deg, lat_min, lat_sec, lon_deg, lon_min, lon_sec, day, month;
  SolarDay S;
};

const ExactDay kExactDays[] = {
    {"46 3 0 N, 14 30 0 E, 21 June",
     46,
     3,
     0,
     14,
     30,
     0,
     21,
     6,
     {1, 1, 0.80372412054338871, 14.5, 151, 172, 1.5654419990782691, 0.40909931239906205,
      1.1043107772856506, true, 4.2181564539519458, 19.781843546048055, 0.2863822638495761,
      0.63675861244397314, -0.023373544830509109, 1.1043107772856504, 5.1788745298939363,
      4.0745637526082863, 15.56368709209611}},
    {"equator, 21 March",
     0,
     0,
     0,
     0,
     0,
     0,
     21,
     3,
     {1, 1, 0, 0, 59, 80, -0.017202659330530428, -0.0070373498770128365, 1.5707963267948966, true,
      6, 18, -0.0, 0.9999752379555481, -0.12337258116517068, 1.5707963267948966, 4.7123889803846897,
      3.1415926535897931, 12}},
    {"33 52 0 S, 151 12 36 E, 5 February",
     -33,
     52,
     0,
     151,
     12,
     36,
     5,
     2,
     {-1, 1, -0.59108484000874628, 151.20999999999998, 31, 36, -0.77411966987386915,
      -0.28600006070369566, 1.3721391326131585, true, 5.2411854135650371, 18.758814586434962,
      0.15721313815536053, 0.79660835233778926, -0.23068001550595146, 1.3721391326131587,
      4.9110461745664278, 3.5389070419532693, 13.517629172869926}},
    {"78 13 0 N, 15 38 0 W, 21 December (polar night)",
     78,
     13,
     0,
     -15,
     38,
     0,
     21,
     12,
     {1, -1, 1.3651383632682315, -15.633333333333333, 334, 355, 4.7135286565653383,
      -0.40910491098195723, NAN, false, 0, 0, -0.38940560506249594, 0.18735922319901963,
      0.045293225287200256, 0, 0, 0, 0}},
};

Parameters SiteOf(const ExactDay& c) {
  Parameters P{};
  P.lat_deg = c.lat_deg, P.lat_min = c.lat_min, P.lat_sec = c.lat_sec;
  P.lon_deg = c.lon_deg, P.lon_min = c.lon_min, P.lon_sec = c.lon_sec;
  P.day = c.day, P.month = c.month;
  return P;
}

// The solar day evaluated here, from the model's formulas as they are
// stated, in their order, with the C library's functions.
SolarDay Evaluated(const ExactDay& c) {
  SolarDay S{};
  S.H = c.lat_deg < 0 ? -1 : 1;
  S.G = c.lon_deg < 0 ? -1 : 1;
  S.theta = (S.H * c.lat_min / 60 + c.lat_deg + S.H * c.lat_sec / 3600) * pi / 180;
  S.lambda = S.G * c.lon_min / 60 + c.lon_deg + S.G * c.lon_sec / 3600;
  const int days_before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  S.p = days_before[static_cast<int>(c.month) - 1];
  S.J = S.p + c.day;
  S.d = (S.J - 81) * 360 / 365.245 * pi / 180;
  S.delta = std::sin(S.d) * 23.44 * pi / 180;
  S.h = std::acos(std::tan(S.delta) * std::tan(S.theta));
  S.T_sr = S.h * 12 / pi;
  S.T_ss = 24 - S.T_sr;
  S.A = std::sin(S.delta) * std::sin(S.theta);
  S.B = std::cos(S.delta) * std::cos(S.theta);
  S.C2 = std::sin((S.J - 80) * 12.566370614359172 / 373) * 0.17 -
         std::sin((S.J - 8) * 6.283185307179586 / 355) * 0.129;
  S.Q = !std::isnan(S.h);
  const bool summer_north = S.J >= 80 && S.J <= 265;
  if (!S.Q) S.T_sr = 0, S.T_ss = (S.theta > 0) == summer_north ? 24 : 0;
  S.T1 = S.T_sr * 15 * 0.017453292519943295;
  S.T2 = S.T_ss * 15 * 0.017453292519943295;
  S.DAY = S.T2 - S.T1;
  S.DAY1 = S.DAY * 180 / pi / 15;
  return S;
}

// Every value of `actual` the same double as in `expected` (a NaN h only as
// a NaN).
void ExpectSameDay(const SolarDay& actual, const SolarDay& expected) {
  EXPECT_EQ(actual.H, expected.H);
  EXPECT_EQ(actual.G, expected.G);
  EXPECT_EQ(actual.p, expected.p);
  EXPECT_EQ(actual.Q, expected.Q);
  const struct {
    const char* name;
    double actual, expected;
  } values[] = {
      {"theta", actual.theta, expected.theta},
      {"lambda", actual.lambda, expected.lambda},
      {"J", actual.J, expected.J},
      {"d", actual.d, expected.d},
      {"delta", actual.delta, expected.delta},
      {"h", actual.h, expected.h},
      {"T_sr", actual.T_sr, expected.T_sr},
      {"T_ss", actual.T_ss, expected.T_ss},
      {"A", actual.A, expected.A},
      {"B", actual.B, expected.B},
      {"C2", actual.C2, expected.C2},
      {"T1", actual.T1, expected.T1},
      {"T2", actual.T2, expected.T2},
      {"DAY", actual.DAY, expected.DAY},
      {"DAY1", actual.DAY1, expected.DAY1},
  };
  for (const auto& v : values) {
    if (std::isnan(v.expected))
      EXPECT_TRUE(std::isnan(v.actual)) << v.name << " " << v.actual;
    else
      EXPECT_TRUE(test_support::SameBits(v.actual, v.expected))
          << v.name << std::setprecision(17) << ": " << v.actual << ", expected " << v.expected;
  }
}

TEST(SolarDay, EveryValueToTheBit) {
  for (const ExactDay& c : kExactDays) {
    SCOPED_TRACE(c.what);
    ExpectSameDay(Day(SiteOf(c)), c.S);
  }
}

// The table holds the values of the formulas as stated, evaluated here.
TEST(SolarDay, ExactTableIsTheFormulasValues) {
  for (const ExactDay& c : kExactDays) {
    SCOPED_TRACE(c.what);
    ExpectSameDay(Evaluated(c), c.S);
  }
}

TEST(SolarDay, ExampleSiteOnTheSummerSolstice) {
  const SolarDay S = Day(Site(46, 3, 21, 6));
  EXPECT_EQ(S.J, 172);
  EXPECT_TRUE(S.Q);
  EXPECT_NEAR(S.delta, 0.409099, 5e-7);
  EXPECT_NEAR(S.delta * 180 / pi, 23.4397, 5e-5);
  EXPECT_NEAR(S.h, 1.104311, 5e-7);
  EXPECT_NEAR(S.T_sr, 4.218156, 5e-7);
  EXPECT_NEAR(S.T_ss, 19.781844, 5e-7);
  EXPECT_NEAR(S.A, 0.286382, 5e-7);
  EXPECT_NEAR(S.B, 0.636759, 5e-7);
  EXPECT_NEAR(S.C2, -0.023374, 5e-7);
  EXPECT_NEAR(S.T1, 1.104311, 5e-7);
  EXPECT_NEAR(S.T2, 5.178875, 5e-7);
  EXPECT_NEAR(S.DAY1, 15.563687, 5e-7);
  EXPECT_NEAR(S.theta, 0.803724, 5e-7);
  EXPECT_EQ(S.lambda, 14.5);
}

TEST(SolarDay, EquatorAtTheEquinox) {
  const SolarDay S = Day(Site(0, 0, 21, 3));
  EXPECT_EQ(S.theta, 0);
  EXPECT_TRUE(S.Q);
  EXPECT_DOUBLE_EQ(S.h, pi / 2);
  EXPECT_DOUBLE_EQ(S.T_sr, 6);
  EXPECT_DOUBLE_EQ(S.T_ss, 18);
  EXPECT_DOUBLE_EQ(S.DAY, pi);
  EXPECT_DOUBLE_EQ(S.DAY1, 12);
}

TEST(SolarDay, PolarDayAndNightInBothHemispheres) {
  const struct {
    double lat_deg, day, month, T_ss, DAY1;
  } cases[] = {
      {78, 21, 6, 24, 24},                         // northern summer: polar day
      {78, 21, 12, 0, 0},                          // northern winter: polar night
      {-78, 21, 6, 0, 0},                          // southern winter: polar night
      {-78, 21, 12, 24, 24},                       // southern summer: polar day
      {90, 21, 3, 24, 24},                         // J = 80 counts as the northern summer
      {-90, 21, 3, 0, 0},    {90, 22, 9, 24, 24},  // J = 265 as well
      {90, 23, 9, 0, 0},                           // J = 266 does not
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat_deg << " on " << c.day << "." << c.month);
    const SolarDay S = Day(Site(c.lat_deg, 0, c.day, c.month));
    EXPECT_FALSE(S.Q);
    EXPECT_TRUE(std::isnan(S.h));
    EXPECT_EQ(S.T_sr, 0);
    EXPECT_EQ(S.T_ss, c.T_ss);
    EXPECT_EQ(S.T1, 0);
    EXPECT_EQ(S.T2, c.T_ss == 24 ? 6.283185307179586 : 0);
    EXPECT_EQ(S.DAY1, c.DAY1);
  }
}

TEST(SolarDay, SignsOfTheSiteApplyToMinutesAndSeconds) {
  const struct {
    double deg, min, sec;
    int sign;
    double degrees;
  } cases[] = {
      {46, 3, 0, 1, 46.05},
      {-46, 3, 0, -1, -46.05},
      {0, -30, 0, 1, -0.5},
      {46, 3, 36, 1, 46.06},
      {-46, 3, 36, -1, -46.06},
      // -0 is south (west): the sign switch is the sign bit of the degrees,
      // so that -0 30 0 is -0.5 as 0 -30 0 is.  (Compared as -0 < 0, which
      // is false, it once gave +0.5.)
      {-0.0, 30, 0, -1, -0.5},
      {-0.0, 0, 36, -1, -0.01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.deg << " " << c.min << " " << c.sec);
    Parameters P{};
    P.lat_deg = c.deg, P.lat_min = c.min, P.lat_sec = c.sec;
    P.lon_deg = c.deg, P.lon_min = c.min, P.lon_sec = c.sec;
    SolarDay S{};
    model::ConvertSite(P, S);
    EXPECT_EQ(S.H, c.sign);
    EXPECT_EQ(S.G, c.sign);
    EXPECT_NEAR(S.theta * 180 / pi, c.degrees, 1e-12);
    EXPECT_NEAR(S.lambda, c.degrees, 1e-12);
  }
}

TEST(SolarDay, MonthsOutsideTheTableCountFromTheFirstOfJanuary) {
  const SolarDay january = Day(Site(46, 3, 21, 1));
  for (double month : {13.0, 0.0, 6.5}) {
    const SolarDay S = Day(Site(46, 3, 21, month));
    EXPECT_EQ(S.p, 0) << month;
    EXPECT_EQ(S.J, 21) << month;
    EXPECT_EQ(S.delta, january.delta) << month;
  }
  EXPECT_EQ(Day(Site(46, 3, 1, 12)).J, 335);
}

TEST(SolarDay, IsNumberIsFalseOnlyForNotANumber) {
  EXPECT_TRUE(model::IsNumber(0));
  EXPECT_TRUE(model::IsNumber(INFINITY));
  EXPECT_TRUE(model::IsNumber(-INFINITY));
  EXPECT_FALSE(model::IsNumber(NAN));
}

}  // namespace
