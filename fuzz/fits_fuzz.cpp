// libFuzzer target: the reader of a table of fits (calibration::
// ReadBestLines) on any text, read from an in-memory regular file, and the
// choice of every month of what it read.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "calibration/fit_choice.hpp"
#include "records/series_input.hpp"
#include "support/refusal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("fits", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::vector<support::Refusal> caught;
  support::RefusalsCaught catcher(caught);
  calibration::BestLines lines;
  const bool read = calibration::ReadBestLines(path, lines);
  // A refusal for every failure, none on success.
  if (read != caught.empty()) __builtin_trap();
  if (!read) return 0;
  for (model::Evaluation e : {model::Evaluation::kDaily, model::Evaluation::kDiurnal})
    for (int month = 0; month <= 13; ++month) {
      calibration::ShapeChoice choice;
      if (!lines.ChoiceOf("", month, e, choice)) continue;
      // Every chosen line has a cloud shape and a finite beta.
      if (month < 1 || month > 12 || !lines.HasModel(e)) __builtin_trap();
      if (!records::IsCloudShape(choice.shape) || !std::isfinite(choice.beta)) __builtin_trap();
    }
  return 0;
}
