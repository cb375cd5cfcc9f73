// Checks of the value grids and of the heading's column count, made before
// any output file is opened, so that no input can make a program loop or
// write without end or lose an earlier table.
#include "model/grid_check.hpp"

#include <climits>
#include <cmath>
#include <cstdint>

#include "model/accumulate.hpp"
#include "support/files.hpp"
#include "support/number_text.hpp"

namespace model {

using support::Fail;
using support::NumberText;
using support::ShortestText;
namespace {

// More additions than any moving grid of doubles can make.
constexpr std::uint64_t kEndless = std::uint64_t{1} << 62;

bool CheckFinite(const Parameters& input, const Grid& grid, const char* input_name) {
  for (int i = grid.first_position; i < grid.first_position + 3; ++i) {
    const double value = ParameterAt(input, i);
    if (!std::isfinite(value)) {
      NumberText text;
      return Fail("%s: position %d (%s): %s is not a finite number", input_name, i,
                  ParameterName(i), ShortestText(value, text));
    }
  }
  return true;
}

bool CheckLoop(const Parameters& input, const Grid& grid, long double bound,
               const char* input_name) {
  const int i = grid.first_position;
  GridReason reason;
  return !GridFault(ParameterAt(input, i), bound, ParameterAt(input, i + 2), reason) ||
         FailGrid(input, grid, reason, input_name);
}

// The heading counts its cells with a 32-bit counter up to the count read
// back from "ncol"; the rows do not bound it (a reversed grid has rows of one
// cell, and beta 1 to 0 by -0 an infinite count).  A finite negative count
// gives a heading without cells, as the programs' tables always had.
bool CheckHeadingCount(const Parameters& input, const char* input_name) {
  const double ncol = RoundedColumnCount(input);
  if (std::isfinite(ncol) && ncol <= INT_MAX) return true;
  NumberText count;
  GridReason reason;
  std::snprintf(reason, sizeof reason,
                std::isfinite(ncol)
                    ? "the heading would have %s cells, more than its counter's 2147483647"
                    : "the heading would have %s cells: not a finite number of cells",
                ShortestText(ncol, count));
  return FailGrid(input, kBetaGrid, reason, input_name);
}

}  // namespace

bool FailGrid(const Parameters& input, const Grid& grid, const char* reason,
              const char* input_name) {
  const int i = grid.first_position;
  NumberText first, last, step;
  return Fail("%s: %s grid (position %d %s %s, position %d %s %s, position %d %s %s): %s",
              input_name, grid.name, i, ParameterName(i),
              ShortestText(ParameterAt(input, i), first), i + 1, ParameterName(i + 1),
              ShortestText(ParameterAt(input, i + 1), last), i + 2, ParameterName(i + 2),
              ShortestText(ParameterAt(input, i + 2), step), reason);
}

bool GridFault(double first, long double bound, double step, GridReason reason) {
  const double second = first + step;
  if (!(bound >= second)) return false;  // a single value
  if (!(step > 0)) {
    std::snprintf(reason, sizeof(GridReason), "the step is not above zero, so the grid never ends");
    return true;
  }
  // The loop's own additions, made exactly, binade by binade.
  const Accumulation grid = Accumulate(first, step, kEndless, true, bound);
  NumberText text;
  if (grid.stalled) {
    std::snprintf(reason, sizeof(GridReason),
                  "the step is too small to move the accumulated value %s, so the grid never ends",
                  ShortestText(grid.value, text));
    return true;
  }
  if (grid.additions <= INT_MAX) return false;
  if (grid.additions == kEndless)
    std::snprintf(reason, sizeof(GridReason), "more than 2147483647 values");
  else
    std::snprintf(reason, sizeof(GridReason), "%llu values, more than 2147483647",
                  static_cast<unsigned long long>(grid.additions));
  return true;
}

bool CheckGrids(const Parameters& input, bool use_N, bool use_SD, const char* input_name) {
  const char* in = input_name;
  if (!CheckFinite(input, kBetaGrid, in) ||
      !CheckLoop(input, kBetaGrid, BetaBound(input.beta_max), in) || !CheckHeadingCount(input, in))
    return false;
  if (use_N &&
      (!CheckFinite(input, kCoverGrid, in) || !CheckLoop(input, kCoverGrid, input.N_max, in)))
    return false;
  if (use_SD && (!CheckFinite(input, kDurationGrid, in) ||
                 !CheckLoop(input, kDurationGrid, input.SD_max, in)))
    return false;
  return true;
}

}  // namespace model
