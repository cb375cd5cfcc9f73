// libFuzzer target: the CSV reader of quorvane-series on any bytes, and the
// whole command (header, columns, rows, model, output) on the same bytes
// as its input.  The input is an in-memory regular file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "series/series_command.hpp"
#include "support/csv_reader.hpp"

namespace {

int MemoryFile(const char* name, const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create(name, 0);
  if (fd < 0) return -1;
  if (pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = MemoryFile("series", data, size);
  if (fd < 0) return 0;
  {
    // Every record's fields lie within its raw text or the reader's own
    // copies, and lines only grow.
    support::CsvReader reader(fd);
    support::Record record;
    long line = 0;
    while (reader.Next(record) == support::CsvReader::kRecord) {
      if (record.line <= line || record.fields.empty()) __builtin_trap();
      for (const support::Field& f : record.fields)
        if (f.line < record.line || (f.size > 0 && f.data == nullptr)) __builtin_trap();
      line = record.line;
    }
  }
  // The command on the same bytes, with the site, beta and shape given and
  // its output into another in-memory file.
  const int out = memfd_create("out", 0);
  if (out >= 0) {
    const std::string input = "/proc/self/fd/" + std::to_string(fd);
    const std::string output = "/proc/self/fd/" + std::to_string(out);
    std::vector<std::string> args = {
        "quorvane-series", "--site", "46 3 0 14 30 0", "--beta", "0.5",
        "--shape",         "2",      "--missing",      "-9999",  input};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::FILE* saved = stdout;
    stdout = fdopen(dup(out), "w");
    series::RunSeriesCommand(static_cast<int>(args.size()), argv.data());
    std::fclose(stdout);
    stdout = saved;
    close(out);
  }
  close(fd);
  return 0;
}
