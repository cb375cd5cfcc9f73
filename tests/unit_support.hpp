// Helpers of the unit tests: the bits of a double, and what a call writes to
// standard error.  (support.hpp holds the helpers that run the programs.)
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/bits.hpp"

namespace test_support {

// The bits of a double; the same double to the bit (a NaN's sign and
// payload, a zero's sign).
using support::Bits;
using support::FromBits;
using support::SameBits;

// What `call` writes to standard error while it runs: descriptor 2 points at
// a temporary file meanwhile (dup2), and is restored afterwards.
template <typename Call>
std::string StandardErrorOf(Call&& call) {
  std::fflush(stderr);
  std::FILE* caught = std::tmpfile();
  const int saved = dup(2);
  if (caught == nullptr || saved < 0 || dup2(fileno(caught), 2) < 0) {
    call();
    return "<standard error could not be caught>";
  }
  call();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(caught);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, caught)) > 0;)
    text.append(buffer, n);
  std::fclose(caught);
  return text;
}

}  // namespace test_support
