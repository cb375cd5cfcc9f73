// The astronomical day at the site, and the report header that states it.
#include <cmath>

#include "model/model.hpp"

namespace model {
namespace {

// Days of a common year before the first of each month; no leap years.
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Without sunrise or sunset, the sun stays up (polar day) or down (polar
// night) by hemisphere and season; the season's bounds J = 80 and J = 265
// count as summer in the north.
void ApplyPolarRule(SolarDay& solar) {
  if (solar.Q) return;
  const bool winter_north = solar.J < kFirstSummerDay || solar.J > kLastSummerDay;
  if (solar.theta > 0) {
    solar.T_sr = 0;
    solar.T_ss = winter_north ? 0 : kHoursPerDay;
  } else {
    solar.T_sr = 0;
    solar.T_ss = winter_north ? kHoursPerDay : 0;
  }
}

}  // namespace

bool IsNumber(double x) { return x == x; }

int DaysBeforeMonth(double month) {
  int p = 0;
  for (int m = 1; m <= 12; ++m)
    if (month == m) p = kDaysBefore[m - 1];
  return p;
}

// Each formula runs left to right, one rounding per operation, with its
// constants as written; sunrise is acos(tan(delta) tan(theta)), the hour angle
// counted from midnight.
void ComputeSolarDay(const Parameters& input, SolarDay& solar) {
  ConvertSite(input, solar);
  solar.p = DaysBeforeMonth(input.month);
  solar.J = solar.p + input.day;
  solar.d =
      (solar.J - kDayOfZeroAngle) * kDegreesPerTurn / kDaysPerYear * kPi / kDegreesPerHalfTurn;
  solar.delta = std::sin(solar.d) * kObliquity * kPi / kDegreesPerHalfTurn;
  solar.h = std::acos(std::tan(solar.delta) * std::tan(solar.theta));
  solar.T_sr = solar.h * kHoursPerHalfTurn / kPi;
  solar.T_ss = kHoursPerDay - solar.T_sr;
  solar.A = std::sin(solar.delta) * std::sin(solar.theta);
  solar.B = std::cos(solar.delta) * std::cos(solar.theta);
  solar.C2 = std::sin((solar.J - kHalfYearWaveDay) * kFourPi / kHalfYearWaveDays) *
                 kHalfYearWaveAmplitude -
             std::sin((solar.J - kYearWaveDay) * kTwoPi / kYearWaveDays) * kYearWaveAmplitude;
  solar.Q = IsNumber(solar.h);
  ApplyPolarRule(solar);
  solar.T1 = solar.T_sr * kDegreesPerHour * kRadiansPerDegree;
  solar.T2 = solar.T_ss * kDegreesPerHour * kRadiansPerDegree;
  solar.DAY = solar.T2 - solar.T1;
  solar.DAY1 = solar.DAY * kDegreesPerHalfTurn / kPi / kDegreesPerHour;
}

double LatitudeDegrees(const SolarDay& solar) { return solar.theta * kDegreesPerHalfTurn / kPi; }

void WriteReportHeader(std::FILE* out, HeaderVariant variant, const Parameters& input,
                       const SolarDay& solar) {
  std::fprintf(out, "Quorvane v1.0 output file\n");
  switch (variant) {
    case ForwardPercentage:
      std::fprintf(out, "Calculation mode: Cloud cover -> Sunshine duration in %% of daytime\n");
      std::fprintf(out, "(first row corresponds to beta, first column to N)\n\n");
      break;
    case ForwardHours:
      std::fprintf(out, "Calculation mode: Cloud cover -> Sunshine duration in hours\n");
      std::fprintf(out, "(first row corresponds to beta, first column to N)\n\n");
      break;
    case InverseOutput:
      std::fprintf(out, "Calculation mode: Sunshine duration -> Cloud cover\n");
      std::fprintf(out, "(first row corresponds to beta, first column to SD)\n\n");
      break;
  }
  std::fprintf(out, "Geographical latitude: %1.4f\n", LatitudeDegrees(solar));
  std::fprintf(out, "Geographical longitude: %1.4f\n", solar.lambda);
  std::fprintf(out, "Date: %1.0f.%1.0f. %1.0f\n", input.day, input.month, input.year);
  if (variant == InverseOutput) {
    std::fprintf(out, "Sunrise: %1.2f\n", solar.T_sr);
    std::fprintf(out, "Sunset: %1.2f\n", solar.T_ss);
  } else {
    std::fprintf(out, "Sunrise: %1.2f h\n", solar.T_sr);
    std::fprintf(out, "Sunset: %1.2f h\n", solar.T_ss);
  }
  std::fprintf(out, "Daytime: %1.2f h\n", solar.DAY1);
  std::fprintf(out, "---------------------------------------------------\n\n");
  if (input.shape == kCuboidal)
    std::fprintf(out, "Calculated data for cloud shape: cuboidal\n\n\n");
  if (input.shape == kCylindrical)
    std::fprintf(out, "Calculated data for cloud shape: cylindrical\n\n\n");
  if (input.shape == kSemiEllipsoidal)
    std::fprintf(out, "Calculated data for cloud shape: semi-ellipsoidal\n\n\n");
}

}  // namespace model
