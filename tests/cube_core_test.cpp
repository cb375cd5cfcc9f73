// The core functions quorvane-cube computes with besides those of the
// programs: the latitude as the header states it, and the fine table's
// column by the shortcut (FineColumnFast) against the column computed whole
// (FineColumn), bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "model/inversion.hpp"
#include "model/model.hpp"
#include "unit_support.hpp"

namespace {

using model::inversion::kFineRows;
using test_support::SameBits;

TEST(LatitudeDegrees, AsTheHeaderPrintsIt) {
  // Degrees, minutes and seconds, with the sign of the degrees for all
  // three; the header's four decimals of 46 + 3/60, -(33 + 52/60 + 30/3600)
  // and -0.5 worked out by hand.
  const struct {
    double deg, min, sec;
    const char* text;
  } cases[] = {{46, 3, 0, "46.0500"},
               {-33, 52, 30, "-33.8750"},
               {0, -30, 0, "-0.5000"},
               {78, 55, 0, "78.9167"},
               {-90, 0, 0, "-90.0000"}};
  for (const auto& c : cases) {
    model::Parameters input{};
    input.lat_deg = c.deg, input.lat_min = c.min, input.lat_sec = c.sec;
    model::SolarDay solar{};
    model::ConvertSite(input, solar);
    char text[32];
    std::snprintf(text, sizeof text, "%1.4f", model::LatitudeDegrees(solar));
    EXPECT_STREQ(text, c.text);
    // theta was formed as degrees * pi / 180: back by * 180 / pi.
    EXPECT_TRUE(SameBits(model::LatitudeDegrees(solar), solar.theta * 180 / 3.141592653589793));
  }
}

// ---------------------------------------------------------------- FineColumnFast

// The column by both functions from the same cell; true when every double
// (labels, percentages, and the cell returned) has the same bits.  `whole`
// is what FineColumnFast returns.
struct Compared {
  bool same;
  int whole;
  std::string first_difference;
};

Compared Compare(const model::SolarDay& solar, double shape, double beta, double given_E) {
  const model::ShapeTerms terms = model::ShapeTermsOf(solar);
  model::CellValues slow{}, fast{};
  slow.E = fast.E = given_E;
  double M_slow[2 * kFineRows], M_fast[2 * kFineRows];
  model::inversion::FineColumn(solar, terms, shape, beta, slow, M_slow);
  Compared c{true, model::inversion::FineColumnFast(solar, terms, shape, beta, fast, M_fast), ""};
  for (int i = 0; i < 2 * kFineRows && c.same; ++i)
    if (!SameBits(M_slow[i], M_fast[i])) {
      c.same = false;
      c.first_difference = "row " + std::to_string(i / 2) + (i % 2 ? " percentage " : " label ") +
                           std::to_string(M_fast[i]) + " against " + std::to_string(M_slow[i]);
    }
  const double slow_values[] = {slow.E1, slow.E2, slow.E3,    slow.E,
                                slow.F,  slow.X,  slow.X_per, slow.X2};
  const double fast_values[] = {fast.E1, fast.E2, fast.E3,    fast.E,
                                fast.F,  fast.X,  fast.X_per, fast.X2};
  for (int i = 0; i < 8 && c.same; ++i)
    if (!SameBits(slow_values[i], fast_values[i]) || slow.U != fast.U) {
      c.same = false;
      c.first_difference = "the cell returned";
    }
  return c;
}

model::SolarDay DayAt(double lat_deg, double day, double month) {
  model::Parameters input{};
  input.lat_deg = lat_deg, input.lon_deg = 14.5, input.day = day, input.month = month;
  model::SolarDay solar{};
  model::ComputeSolarDay(input, solar);
  return solar;
}

// Many sites and days (polar days and nights, short days near the polar
// circles), every shape and unknown ones, betas spread wide: negative shape
// factors, factors near 0 and large ones.
TEST(FineColumnFast, TheSameDoublesAsFineColumnOnManyColumns) {
  std::mt19937_64 random(19);
  std::uniform_real_distribution<double> latitude(-89.9, 89.9), beta(-3, 3), wide(-40, 40);
  std::uniform_int_distribution<int> day_of_year(1, 365);
  long columns = 0, rows = 0, whole = 0, all_shortcut = 0, polar_nights = 0, negative_E = 0,
       small_E = 0;
  for (int run = 0; run < 3000; ++run) {
    // Every tenth run near a polar circle, where days are short or absent.
    const double lat =
        run % 10 == 0 ? (run % 20 ? 66.3 : -66.3) + (run % 7) * 0.1 : latitude(random);
    const int n = day_of_year(random);
    const model::SolarDay solar = DayAt(lat, n, 13);  // month 13: n counts from 1 January
    polar_nights += solar.DAY == 0;
    const double shape = run % 5 == 4 ? 0 : 1 + run % 3;  // 0: unknown, E as given
    double b = run % 4 == 0 ? wide(random) : beta(random);
    if (run % 11 == 0) b = 0;
    // A factor near 0: for cuboidal clouds E1 = 1 - tan(z) (U beta) = 0 at
    // beta = 1 / (tan(z) U), here slightly off.
    const model::ShapeTerms terms = model::ShapeTermsOf(solar);
    const int U = solar.DAY1 >= model::kPolarDayLength ? -1 : 1;
    if (shape == 1 && run % 13 == 0) b = 1 / (terms.tan_z * U) * (1 + (run % 3 - 1) * 1e-7);
    const double given_E = shape == 0 ? wide(random) / 8 : 0;
    const Compared c = Compare(solar, shape, b, given_E);
    ASSERT_TRUE(c.same) << "latitude " << lat << " day " << n << " shape " << shape << " beta " << b
                        << " E " << given_E << ": " << c.first_difference;
    model::CellValues cell{};
    cell.E = given_E;
    model::EvaluateCell(solar, terms, shape, 0.5, b, cell);
    negative_E += cell.E < 0;
    small_E += std::fabs(cell.E) < 1e-3;
    ++columns;
    rows += kFineRows;
    whole += c.whole;
    all_shortcut += c.whole == 1;
  }
  EXPECT_EQ(rows, 300000);
  // The set reaches what it should: polar nights, negative and near-zero
  // factors, columns decided by the shortcut alone and cells computed whole.
  EXPECT_GT(polar_nights, 30);
  EXPECT_GT(negative_E, 300);
  EXPECT_GT(small_E, 10);
  EXPECT_GT(all_shortcut, columns / 4);
  EXPECT_GT(whole, rows / 10);
  EXPECT_LT(whole, rows / 2);
}

// The factor E given directly (an unknown shape keeps the E it is given):
// special values, negative and huge factors, polar night and day.
TEST(FineColumnFast, SpecialFactorsAndDays) {
  const model::SolarDay example = DayAt(46.05, 21, 6), night = DayAt(78.9, 21, 12),
                        polar_day = DayAt(78.9, 21, 6);
  const struct {
    const char* what;
    const model::SolarDay* day;
    double E;
    int whole_at_least, whole_at_most;
  } cases[] = {
      {"E 0: 100 percent", &example, 0, 1, 1},
      {"E -0", &example, -0.0, 1, 1},
      {"E 1: the clear fraction itself", &example, 1, 1, 3},
      {"E 1e-300", &example, 1e-300, 1, 1},
      {"E -1e-300", &example, -1e-300, 1, 1},
      {"E -2: up to 10 000 percent", &example, -2, 1, 3},
      // 100 (1 - cover)^-5 passes 5e7 percent from cover 0.93 (5e8 tenths,
      // where the margin is a half tenth): 7 rows and more.
      {"E -5: up to 1e12 percent, beyond the shortcut", &example, -5, 7, 9},
      {"E 40: 0.0 beyond a cover of 0.2, whole", &example, 40, 70, 100},
      {"E 1e300", &example, 1e300, 99, 100},
      {"E -1e300", &example, -1e300, 99, 100},
      {"E infinite", &example, INFINITY, 100, 100},
      {"E minus infinite", &example, -INFINITY, 100, 100},
      {"E not a number", &example, NAN, 100, 100},
      {"polar night", &night, 1, 100, 100},
      {"polar day", &polar_day, 1.5, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Compared r = Compare(*c.day, 0, 0.5, c.E);
    EXPECT_TRUE(r.same) << r.first_difference;
    EXPECT_GE(r.whole, c.whole_at_least);
    EXPECT_LE(r.whole, c.whole_at_most);
  }
}

// Days of any length, made by hand: the shortcut's bounds hold from 2^-600
// to 16 radians; outside them every cell is computed whole.
TEST(FineColumnFast, DayLengthsAtAndBeyondTheBounds) {
  const struct {
    double DAY;
    bool shortcut;
  } cases[] = {
      {0x1p-600, true}, {0x1p-599, true},  {1e-10, true},   {6.283185307179586, true},
      {16, true},       {0x1p-601, false}, {1e-300, false}, {4e-320, false},
      {0, false},       {16.5, false},     {-1, false},     {INFINITY, false},
      {NAN, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.DAY);
    model::SolarDay solar = DayAt(46.05, 21, 6);
    solar.T1 = 0;
    solar.T2 = c.DAY;
    solar.DAY = solar.T2 - solar.T1;  // c.DAY exactly
    const Compared r = Compare(solar, 0, 0.5, 1.25);
    EXPECT_TRUE(r.same) << r.first_difference;
    if (c.shortcut) {
      EXPECT_LT(r.whole, 5);
    } else {
      EXPECT_EQ(r.whole, kFineRows);
    }
  }
}

// A factor E that puts one cover's percentage, 100 (1 - cover)^E, on a
// half tenth (the text's rounding boundary) or next to it: that row is
// computed whole, and the doubles are FineColumn's.  The rows computed whole
// are counted here from the tenths of a percent 1000 (1 - cover)^E of the
// column, by the rule the contract states, with bands of doubt around each
// bound: a row is whole below 0.49 tenths (a text of 0.0), above 1.1e9
// (past 2^30, where the function stops), or within half the margin, 1e-9 (1
// + tenths), of a half tenth; it is decided by the shortcut from 0.51 to 1e9
// tenths where it lies farther than twice the margin from a half tenth.  A
// column with a row in a band of doubt is left out.
TEST(FineColumnFast, RowsNextToAHalfTenthAreComputedWhole) {
  std::vector<double> covers;
  double cover = model::kFineCoverFirst;
  do covers.push_back(cover);
  while (model::NextFineCover(cover));
  ASSERT_EQ(covers.size(), static_cast<std::size_t>(kFineRows));
  const model::SolarDay days[] = {DayAt(46.05, 21, 6), DayAt(-33.9, 5, 2), DayAt(0, 21, 3),
                                  DayAt(78.9, 21, 6)};
  long counted = 0, left_out = 0, naive_wrong = 0;
  for (const model::SolarDay& solar : days)
    for (int row : {1, 7, 30, 50, 63, 90, 98})
      for (double half : {0.55, 3.05, 12.35, 49.95, 77.75, 99.95, 150.25, 4321.05})
        for (double offset : {0.0, 1e-13, -1e-13, 2e-12, -2e-12}) {
          SCOPED_TRACE("row " + std::to_string(row) + " at " + std::to_string(half));
          const double log_c = std::log(1 - covers[static_cast<std::size_t>(row)]);
          const double E = std::log((half + offset) / 100) / log_c;
          const Compared r = Compare(solar, 0, 0.5, E);
          ASSERT_TRUE(r.same) << r.first_difference;
          int whole = 1;  // the last row, always
          bool doubt = false;
          for (int i = 0; i + 1 < kFineRows; ++i) {
            const double tenths = 1000 * std::pow(1 - covers[static_cast<std::size_t>(i)], E);
            const double from_half = std::fabs(tenths - std::floor(tenths) - 0.5),
                         margin = 1e-9 * (1 + tenths);
            if (i == row) {
              ++whole;  // within 1e-10 of its half tenth by construction
            } else if (tenths < 0.49 || tenths > 1.1e9 || from_half < margin / 2) {
              ++whole;
            } else if (tenths <= 0.51 || tenths >= 1e9 || from_half <= 2 * margin) {
              doubt = true;
            }
          }
          if (doubt) {
            ++left_out;
            continue;
          }
          ++counted;
          EXPECT_EQ(r.whole, whole);
          // Rounding exp's value without a margin: its text and the whole
          // cell's often differ next to a half tenth.
          model::CellValues cell{};
          cell.E = E;
          model::EvaluateCell(solar, model::ShapeTermsOf(solar), 0,
                              covers[static_cast<std::size_t>(row)], 0.5, cell);
          char exact[64], naive[64];
          std::snprintf(exact, sizeof exact, "%1.1f", cell.X_per);
          std::snprintf(naive, sizeof naive, "%1.1f", 100 * std::exp(E * log_c));
          naive_wrong += std::string(exact) != naive;
        }
  EXPECT_GT(counted, 4 * left_out);
  EXPECT_GT(naive_wrong, 10);
}

}  // namespace
