// Reading of "input.txt" and conversion of the site.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "model/model.hpp"
#include "support/files.hpp"

namespace model {

using support::Fail;
namespace {

struct Field {
  const char* name;
  double Parameters::*member;
};

constexpr Field kFields[kParameterCount] = {
    {"lat_deg", &Parameters::lat_deg},
    {"lat_min", &Parameters::lat_min},
    {"lat_sec", &Parameters::lat_sec},
    {"lon_deg", &Parameters::lon_deg},
    {"lon_min", &Parameters::lon_min},
    {"lon_sec", &Parameters::lon_sec},
    {"day", &Parameters::day},
    {"month", &Parameters::month},
    {"beta_min", &Parameters::beta_min},
    {"beta_max", &Parameters::beta_max},
    {"beta_step", &Parameters::beta_step},
    {"N_min", &Parameters::N_min},
    {"N_max", &Parameters::N_max},
    {"N_step", &Parameters::N_step},
    {"SD_min", &Parameters::SD_min},
    {"SD_max", &Parameters::SD_max},
    {"SD_step", &Parameters::SD_step},
    {"year", &Parameters::year},
    {"shape", &Parameters::shape},
};

// Describes what stands where a number was expected: the end of the file, or
// the start of the offending text (printable characters only).
void DescribeUnread(std::FILE* inp, char* text, std::size_t size) {
  int c = std::getc(inp);
  while (c != EOF && std::isspace(c)) c = std::getc(inp);
  if (c == EOF) {
    std::snprintf(text, size, "end of file");
    return;
  }
  char token[25];
  std::size_t n = 0;
  while (c != EOF && !std::isspace(c) && n + 1 < sizeof token) {
    token[n++] = std::isprint(c) ? static_cast<char>(c) : '?';
    c = std::getc(inp);
  }
  token[n] = '\0';
  std::snprintf(text, size, "found \"%s\"", token);
}

}  // namespace

const char* ParameterName(int position) { return kFields[position].name; }

double ParameterAt(const Parameters& input, int position) {
  return input.*kFields[position].member;
}

bool ReadParametersFrom(std::FILE* inp, const char* name, Parameters& input) {
  for (int i = 0; i < kParameterCount; ++i) {
    double value;
    if (std::fscanf(inp, "%lf", &value) == 1) {
      input.*kFields[i].member = value;
      continue;
    }
    if (std::ferror(inp)) return Fail("%s: cannot read: %s", name, std::strerror(errno));
    char what[48];
    DescribeUnread(inp, what, sizeof what);
    return Fail("%s: position %d (%s): no number (%s)", name, i, ParameterName(i), what);
  }
  return true;
}

bool ReadParameters(Parameters& input) {
  std::FILE* inp = std::fopen(kInputFile, "r");
  if (inp == nullptr) return Fail("%s: cannot open: %s", kInputFile, std::strerror(errno));
  const bool ok = ReadParametersFrom(inp, kInputFile, input);
  std::fclose(inp);
  return ok;
}

void ConvertSite(const Parameters& input, SolarDay& solar) {
  // The sign of the degrees is the hemisphere's and applies to minutes and
  // seconds as they stand.  It is the sign bit, so that -0 is south (or
  // west) like any other negative degrees: "-0 30 0" is 0.5 degrees south,
  // as "0 -30 0" is.
  solar.H = std::signbit(input.lat_deg) ? -1 : 1;
  solar.G = std::signbit(input.lon_deg) ? -1 : 1;
  double a = solar.H * input.lat_min;
  a = a / kMinutesPerDegree;
  a = a + input.lat_deg;
  double b = solar.H * input.lat_sec;
  b = b / kSecondsPerDegree;
  solar.theta = (a + b) * kPi / kDegreesPerHalfTurn;
  a = solar.G * input.lon_min;
  a = a / kMinutesPerDegree;
  a = a + input.lon_deg;
  b = solar.G * input.lon_sec;
  b = b / kSecondsPerDegree;
  solar.lambda = a + b;
}

}  // namespace model
