// libFuzzer target: quorvane-fit on any bytes as its series (read as
// quorvane-series reads it), per season and for the three shapes with
// leave-one-year-out: the search must end, and every sum it meets (cover
// 1 under a negative shape factor, observations near 1e300) must be taken
// as it is.  The input is an in-memory regular file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fit/fit_command.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("series", 0);
  if (fd < 0) return 0;
  if (pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  const int out = memfd_create("out", 0);
  if (out >= 0) {
    const std::string input = "/proc/self/fd/" + std::to_string(fd);
    std::vector<std::string> args = {"quorvane-fit", "--site",    "46 3 0 14 30 0", "--by",
                                     "season",       "--missing", "-9999",          input};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::FILE* saved = stdout;
    stdout = fdopen(dup(out), "w");
    fit::RunFitCommand(static_cast<int>(args.size()), argv.data());
    std::fclose(stdout);
    stdout = saved;
    close(out);
  }
  close(fd);
  return 0;
}
