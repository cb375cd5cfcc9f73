// The standard streams, or a host's console (console.hpp).
#include "support/console.hpp"

#ifndef QUORVANE_HOST_CONSOLE
#include <unistd.h>

#include <cstdio>
#endif

namespace support {
namespace {

// Stays null until a host sets one; under a host's build, texts written before then are dropped.
ConsoleSink console_sink = nullptr;

}  // namespace

void SetConsoleSink(ConsoleSink sink) { console_sink = sink; }

#ifdef QUORVANE_HOST_CONSOLE

bool WriteStream(Stream stream, const char* text) {
  if (console_sink != nullptr) console_sink(stream, text);
  // True under a host even with no sink set, so a caller never reports a failed console write.
  return true;
}

bool IsTerminal(Stream) { return false; }

#else

bool WriteStream(Stream stream, const char* text) {
  std::FILE* file = stream == Stream::kOutput ? stdout : stderr;
  const bool written = std::fputs(text, file) >= 0;
  // Flushes even when fputs failed, and returns false if either step failed.
  return std::fflush(file) == 0 && written;
}

bool IsTerminal(Stream stream) {
  return isatty(stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

#endif

}  // namespace support
