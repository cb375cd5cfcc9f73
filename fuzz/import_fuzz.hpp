// libFuzzer targets of quorvane-import's readers: one archive's data reader
// on any bytes, then the join into days and the CSV, then the archive's
// reader of coordinates.  The input is the data file, and after a NUL byte
// (if any) the coordinates file; without one the same bytes serve both.
// The command's reading of the same data file as a stream, twice
// (StreamedImport), must agree with the reading of it whole: both refuse
// it, or both give the same CSV.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/importer.hpp"

namespace fuzz_import {

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The CSV of `text` imported as the command imports a file: written into a
// memory file and read as a stream; false where the import refuses it.
inline bool Streamed(records::importer::Format format, const records::importer::Options& options,
                     std::string_view text, std::string& csv) {
  const int fd = memfd_create("fuzz", 0);
  if (fd < 0) __builtin_trap();
  Check(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  records::importer::StreamedImport import(format, options);
  std::vector<records::importer::Tally> tallies;
  const bool ok = import.Read({"/proc/self/fd/" + std::to_string(fd)}) && import.CheckTwice() &&
                  import.Write(
                      records::importer::CloudWindow(format, options),
                      [&](const std::string& piece) {
                        csv += piece;
                        return true;
                      },
                      tallies);
  close(fd);
  return ok;
}

inline int Run(records::importer::Format format, const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = all.find('\0');
  const std::string_view text = all.substr(0, nul);
  const std::string_view metadata = nul == std::string_view::npos ? all : all.substr(nul + 1);
  records::importer::Options options;
  options.keep_suspect = size % 2 == 1;
  options.keep_flagged = size % 3 == 1;
  std::string streamed;
  const bool streamed_ok = Streamed(format, options, text, streamed);
  records::importer::Records records;
  std::vector<records::importer::Day> days;
  std::vector<records::importer::Tally> tallies;
  const bool ok = records::importer::ReadRecords(format, "fuzz", text, options, records) &&
                  records::importer::CollectDays(records, days, tallies);
  Check(ok == streamed_ok);
  if (!ok) return 0;
  // Every kept value is in range, every day has a line, days are in order.
  long lines = 0;
  for (const records::importer::Tally& t : tallies) lines += t.days;
  Check(lines == static_cast<long>(days.size()));
  for (std::size_t i = 0; i < days.size(); ++i) {
    const records::importer::Day& d = days[i];
    Check(!d.has[records::importer::kSunshine] || d.amount[records::importer::kSunshine] >= 0);
    Check(!d.has[records::importer::kCloud] ||
          (d.amount[records::importer::kCloud] >= 0 && d.amount[records::importer::kCloud] <= 1));
    if (i > 0 && days[i - 1].station == d.station) Check(days[i - 1].date < d.date);
  }
  std::string csv;
  records::importer::AppendCsv(records, days, records::importer::CloudWindow(format, options), csv);
  Check(csv == streamed);
  long newlines = 0;
  for (char c : csv) newlines += c == '\n';
  Check(newlines == lines + 1);
  std::vector<records::importer::Site> sites(records.stations.size());
  switch (format) {
    case records::importer::Format::kEcad:
      records::importer::ReadEcadSites("fuzz", metadata, records, sites);
      break;
    case records::importer::Format::kGhcn:
      records::importer::ReadGhcnSites("fuzz", metadata, records, sites);
      break;
    case records::importer::Format::kDwd:
      records::importer::ReadDwdSites("fuzz", metadata, records, days, sites);
      break;
    case records::importer::Format::kKnmi: {
      records::importer::Site site;
      records::importer::ParseSite(std::string(metadata.substr(0, 200)), site);
      break;
    }
  }
  return 0;
}

}  // namespace fuzz_import
