// Column count and heading row of every table.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "model/model.hpp"
#include "support/files.hpp"

namespace model {

using support::CloseOutput;
using support::Fail;
using support::Output;
using support::TempName;
namespace {

// The heading's own count of beta columns, before it is rounded.
double RawColumnCount(const Parameters& input) {
  return ((input.beta_max - input.beta_min) / input.beta_step) + 1;
}

// Writes the raw column count with "%1.0f" into "ncol" and reads it back,
// which rounds it to a whole number the way the C library prints it.
bool PassThroughColumnCountFile(Output& stl, double& ncol) {
  std::fprintf(stl.file, "%1.0f", ncol);
  return CloseOutput(stl) && ReadColumnCount(TempName(stl), ncol);
}

}  // namespace

bool ReadColumnCount(const char* path, double& ncol) {
  std::FILE* stl = std::fopen(path, "r");
  if (stl == nullptr)
    return Fail("%s: cannot open for reading: %s", kColumnCountFile, std::strerror(errno));
  const int read = std::fscanf(stl, "%lf", &ncol);
  const bool failed = std::ferror(stl) != 0;
  const int error = errno;
  std::fclose(stl);
  if (failed) return Fail("%s: cannot read: %s", kColumnCountFile, std::strerror(error));
  if (read != 1) return Fail("%s: holds no number", kColumnCountFile);
  return true;
}

double RoundedColumnCount(const Parameters& input) {
  const double raw = RawColumnCount(input);
  char text[400];
  std::snprintf(text, sizeof text, "%1.0f", raw);
  return std::strtod(text, nullptr);
}

void WriteHeadingRow(HeadingVariant variant, std::FILE* out, std::FILE* out1,
                     const Parameters& input, double ncol) {
  const bool forward = variant == ForwardHeading;
  if (forward) {
    std::fprintf(out, "beta/N    ");
    if (out1 != nullptr) std::fprintf(out1, "beta/N    ");
  } else {
    std::fprintf(out, "beta/SD    ");
  }
  // The grid checks keep ncol finite and within the range of the counter.
  for (int i = 0; i < ncol; ++i) {
    const double cell = i * input.beta_step + input.beta_min;
    if (forward) {
      std::fprintf(out, "%1.2f \t ", cell);
      if (out1 != nullptr) std::fprintf(out1, "%1.2f \t ", cell);
    } else {
      std::fprintf(out, "%1.2f \t", cell);
    }
  }
  std::fprintf(out, "\n\n");
  if (forward && out1 != nullptr) std::fprintf(out1, "\n\n");
}

bool WriteHeading(HeadingVariant variant, std::FILE* out, std::FILE* out1, const Parameters& input,
                  Output& stl, double& ncol) {
  ncol = RawColumnCount(input);
  if (!PassThroughColumnCountFile(stl, ncol)) return false;
  WriteHeadingRow(variant, out, out1, input, ncol);
  return true;
}

}  // namespace model
