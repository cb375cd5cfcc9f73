// Repeated addition of one constant, "v = v + t" over and over with each sum
// rounded to nearest (ties to even), in time proportional to the binades the
// sum crosses instead of the number of additions.  The grid checks count an
// accumulating grid's values with it; the cell's integral makes Simpson's
// 4999 additions with it (SimpsonOfConstant, model.hpp).
#pragma once

#include <cstdint>

namespace model {

// What Accumulate returns.
struct Accumulation {
  double value;             // v after the additions made
  std::uint64_t additions;  // how many were made, the one that passed the limit included
  bool stalled;             // v + t == v was reached within the limit: the loop never ends
};

// Accumulate: the loop "for (k = 0; k < count; ++k) { v = v + t; if (limited
// && !(limit >= v)) break; }" on doubles.
//   Given:    v        double         the first value
//             t        double         the step
//             count    uint64         the most additions to make
//             limited  bool           whether the limit applies
//             limit    long double    the loop's bound, compared with the
//                                     rounded v without rounding it
//   Returned: Accumulation            value, additions and stalled, as the
//                                     loop leaves them; where it stalls,
//                                     additions is count
//   Notes: the same value, count and stall as the loop, to the bit, for any
//   v and t, NaN and infinities included (the tests compare them on every
//   kind of value).  No working value, no file, no message.
Accumulation Accumulate(double v, double t, std::uint64_t count, bool limited, long double limit);

// RepeatedSum: `count` additions of t to a running sum that starts at +0,
// each rounded as the hardware rounds it (the inner loop of simpson).
//   Given:    t      double  the addend
//             count  uint64  the additions
//   Returned: the sum, the same double as the loop's
double RepeatedSum(double t, std::uint64_t count);

}  // namespace model
