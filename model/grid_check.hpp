// Checks of the value grids and of the heading's column count, made before
// any output file is opened, so that no input can make a program loop or
// write without end or lose an earlier table.
#pragma once

#include "model/model.hpp"

namespace model {

// An accumulating grid of "input.txt": its name in messages, and the
// position of its first value; the last value and the step follow it.
struct Grid {
  const char* name;
  int first_position;
};
constexpr Grid kBetaGrid = {"beta", 8};     // beta_min, beta_max, beta_step
constexpr Grid kCoverGrid = {"N", 11};      // N_min, N_max, N_step
constexpr Grid kDurationGrid = {"SD", 14};  // SD_min, SD_max, SD_step

// CheckGrids: whether a program can use the grids of `input`.
//   Given:    input   Parameters  the grids' values
//             use_N   bool        check the N grid (cover2sd)
//             use_SD  bool        check the SD grid (sd2cover)
//             input_name  const char*  the parameter file's name in messages
//                                      ("input.txt" in the programs,
//                                      "run/input.txt" in the table reader)
//   Returned: true when every grid it checks ends within 2147483647 values
//             and the heading's count is finite and at most 2147483647
//   Checks, in this order, the beta grid (always) and its heading count,
//   then N, then SD; on the first problem prints one line (FailGrid's, or
//   "input.txt: position 10 (beta_step): inf is not a finite number") and
//   returns false.  The reasons:
//     "<v> is not a finite number"            a value of a used grid is NaN or infinite
//     "the step is not above zero, so the grid never ends"
//     "the step is too small to move the accumulated value <v>, so the grid never ends"
//     "<n> values, more than 2147483647"      counted exactly, every addition rounded
//     "the heading would have <n> cells, more than its counter's 2147483647"
//     "the heading would have <n> cells: not a finite number of cells"
//   Let through on purpose, with the results the model gives them: a grid
//   whose first value already passes its bound, whatever its step (one row or
//   cell); a negative step that does not bring the value back within the
//   bound; a finite negative heading count (a reversed beta grid: a heading
//   without cells over rows of one cell); heading and rows of different
//   lengths; values the model takes as they are (a latitude beyond 90
//   degrees, a month outside 1..12, a shape other than 1..3, N above 1, SD
//   outside 0..100); the grid a program does not use.
//   Notes: reads no working value.  The beta bound is BetaBound's, the N and
//   SD bounds N_max and SD_max, as the grid rules test them (model.hpp).
bool CheckGrids(const Parameters& input, bool use_N, bool use_SD,
                const char* input_name = kInputFile);

// FailGrid: reports a grid of "input.txt" that cannot be used.
//   Given:    input   Parameters   the grid's values
//             grid    Grid         which grid
//             reason  const char*  why
//             input_name  const char*  the parameter file's name in messages
//   Prints "input.txt: <name> grid (position i <name> <value>, ...): <reason>"
//   for its three values, each with all its digits; returns false.
bool FailGrid(const Parameters& input, const Grid& grid, const char* reason,
              const char* input_name = kInputFile);

// Why an accumulating loop cannot be run, for a message.
using GridReason = char[160];

// GridFault: whether the loop "v = first; do { v = v + step; } while (bound
// >= v)" never ends or makes more than 2147483647 passes.
//   Given:    first, bound, step  the loop (bound compared unrounded)
//   Returned: reason  GridReason  why, with the deciding value (when true)
//             true exactly for the loops that never end or that have more
//             than 2147483647 values
bool GridFault(double first, long double bound, double step, GridReason reason);

}  // namespace model
