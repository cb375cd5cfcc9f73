// libFuzzer target: the station list reader and the day selections on any
// text.  The list is read from an in-memory regular file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/calendar.hpp"
#include "model/model.hpp"
#include "support/station_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The memory file is made once and reused by every input; if it cannot be made, every input
  // returns at once.
  static const int fd = memfd_create("stations", 0);
  if (fd < 0) return 0;
  // Truncating first drops the tail of a longer earlier input, so the file holds exactly this
  // input's bytes.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::vector<support::stations::Station> list;
  // Each station read back must give a nonempty station line.
  if (support::stations::ReadStationList(path, 64, list))
    for (const support::stations::Station& s : list) {
      std::string line = support::stations::StationLine(s.name, s.site);
      if (line.empty()) __builtin_trap();
    }
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<model::calendar::Date> dates;
  // Both parsers append to one vector, and each date must come back to its own day through
  // DayOfYear and DateOfDay.
  model::calendar::ParseDays(text, dates);
  model::calendar::ParseDates(text, dates);
  for (const model::calendar::Date& d : dates)
    if (model::calendar::DateOfDay(model::calendar::DayOfYear(d)).day != d.day) __builtin_trap();
  return 0;
}
