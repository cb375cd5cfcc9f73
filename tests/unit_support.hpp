// Helpers of the unit tests: the bits of a double, and what a call writes to
// standard error, a file or a terminal.  (support.hpp holds the helpers
// that run the programs.)
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/bits.hpp"

namespace test_support {

// The bits of a double; the same double to the bit (a NaN's sign and
// payload, a zero's sign).
using support::Bits;
using support::FromBits;
using support::SameBits;

// Runs `call` with descriptor 2 pointing at `fd` (dup2), and restores it
// afterwards; false, after running `call` as it is, where it cannot.
template <typename Call>
bool WithStandardErrorOn(int fd, Call&& call) {
  std::fflush(stderr);
  const int saved = dup(2);
  if (fd < 0 || saved < 0 || dup2(fd, 2) < 0) {
    if (saved >= 0) close(saved);
    call();
    return false;
  }
  call();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return true;
}

// What can be read from `fd` from where it stands, without waiting.
inline std::string ReadWhatIsThere(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// What `call` writes to standard error while it runs: descriptor 2 points at
// a temporary file meanwhile.
template <typename Call>
std::string StandardErrorOf(Call&& call) {
  std::FILE* caught = std::tmpfile();
  if (!WithStandardErrorOn(caught != nullptr ? fileno(caught) : -1, call)) {
    if (caught != nullptr) std::fclose(caught);
    return "<standard error could not be caught>";
  }
  std::rewind(caught);
  const std::string text = ReadWhatIsThere(fileno(caught));
  std::fclose(caught);
  return text;
}

// What `call` writes to standard error while it is a terminal: descriptor
// 2 is a pseudo-terminal's meanwhile.  `call` may write no more than the
// terminal holds (a few kilobytes).
template <typename Call>
std::string TerminalErrorOf(Call&& call) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  const int terminal = master < 0 || grantpt(master) != 0 || unlockpt(master) != 0
                           ? -1
                           : open(ptsname(master), O_RDWR | O_NOCTTY);
  const bool shown = WithStandardErrorOn(terminal, call);
  if (terminal >= 0) close(terminal);
  const std::string text = shown ? ReadWhatIsThere(master) : "<no terminal>";
  if (master >= 0) close(master);
  return text;
}

}  // namespace test_support
