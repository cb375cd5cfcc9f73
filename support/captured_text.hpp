// What a writer of a stream writes, as text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace support {

// CapturedText: what `write` (called with a std::FILE* open for writing)
// writes into the stream, as text.
//   Throws std::bad_alloc where the stream cannot be made or cannot grow:
//   it grows by realloc, and a failed growth shows as a write error.
template <typename Write>
std::string CapturedText(Write write) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (out == nullptr) throw std::bad_alloc();
  write(out);
  const bool failed = std::fflush(out) != 0 || std::ferror(out) != 0;
  std::fclose(out);
  if (failed || text == nullptr) {
    std::free(text);
    throw std::bad_alloc();
  }
  std::string captured(text, size);
  std::free(text);
  return captured;
}

}  // namespace support
