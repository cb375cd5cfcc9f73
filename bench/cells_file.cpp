// The cell results of a run, recorded into the file named by QUORVANE_CELLS
// by the recording build and read back by the replay build, which then
// skips the arithmetic: the replay costs what a run costs besides it.
//
// Both builds link the shipped core and pass every call of model::ComputeCell
// from main through the wrapper below (ld's --wrap of its symbol,
// _ZN5model11ComputeCellEv): the recording build calls the real one and saves
// X_per and X2, the replay build sets them from the file.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "model/model.hpp"

namespace {

[[maybe_unused]] void RecordCell(double percent, double hours) {
  static std::FILE* file = std::fopen(std::getenv("QUORVANE_CELLS"), "wb");
  const double pair[2] = {percent, hours};
  std::fwrite(pair, sizeof pair, 1, file);
}

[[maybe_unused]] bool ReplayCell(double& percent, double& hours) {
  static std::unique_ptr<double, decltype(&std::free)> values(nullptr, &std::free);
  static std::size_t count = 0, next = 0;
  if (!values) {  // the whole file at once, before the first cell
    std::FILE* file = std::fopen(std::getenv("QUORVANE_CELLS"), "rb");
    if (file == nullptr) return false;
    std::fseek(file, 0, SEEK_END);
    const std::size_t size = static_cast<std::size_t>(std::ftell(file)) / sizeof(double);
    std::rewind(file);
    values.reset(static_cast<double*>(std::malloc(size * sizeof(double))));  // no zero fill
    count = std::fread(values.get(), sizeof(double), size, file);
    std::fclose(file);
  }
  if (next + 1 >= count) return false;
  percent = values.get()[next];
  hours = values.get()[next + 1];
  next += 2;
  return true;
}

}  // namespace

// model::ComputeCell itself, and the wrapper that main calls in its place.
extern "C" void __real__ZN5model11ComputeCellEv();

extern "C" void __wrap__ZN5model11ComputeCellEv() {
#if defined(QUORVANE_REPLAY_CELLS)
  if (ReplayCell(model::X_per, model::X2)) return;
  __real__ZN5model11ComputeCellEv();
#elif defined(QUORVANE_RECORD_CELLS)
  __real__ZN5model11ComputeCellEv();
  RecordCell(model::X_per, model::X2);
#endif
}
