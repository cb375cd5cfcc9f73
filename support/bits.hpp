// The bits of a double: what a memo keys on when it must tell values apart
// exactly (a zero's sign, a NaN's payload), and what the closed forms of
// repeated addition take apart.
#pragma once

#include <cstdint>
#include <cstring>

namespace support {

// Bits: the 64 bits of `x` as an unsigned integer (IEEE 754 binary64).
inline std::uint64_t Bits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// FromBits: the double whose bits are `bits`.
inline double FromBits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// SameBits: the same double to the bit (-0 is not +0; a NaN equals only a
// NaN of the same sign and payload).
inline bool SameBits(double a, double b) { return Bits(a) == Bits(b); }

}  // namespace support
