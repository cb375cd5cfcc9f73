// Benchmark: quorvane-import's whole path (read the files, parse, join into
// days, write the CSV) on a 100-year daily record, 1901-01-01 to
// 2000-12-31 (36,525 days, sunshine and cloud cover), of each archive.
//
//   import_bench                 the Google Benchmark runs
//   import_bench --files DIR     writes the records into DIR instead, to time
//                                the command itself on them
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/importer.hpp"

namespace {

using records::importer::Format;

// The loops run from 1901 through 2000, 100 years with 25 leap years (1904 to 2000, where 2000
// counts because it divides by 400), which makes 36,525 days.
constexpr int kFirstYear = 1901, kYears = 100;

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// Days in month m (1 to 12) of year y; February takes 29 only in a leap year.
int MonthDays(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : days[m - 1];
}

// A fixed pseudo-random sequence, so that every run reads the same files.
struct Sequence {
  unsigned state = 12345;
  // Returns a number from 0 to n - 1: a linear congruential step with unsigned wraparound modulo
  // 2^32, its low 8 bits dropped before the remainder by n; each archive's writer starts its own
  // Sequence at 12345.
  unsigned Next(unsigned n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  }
};

struct File {
  std::string name, text;
};

std::vector<File> EcadFiles() {
  std::string ss =
      "ECA&D style series for the benchmark\n\n STAID,    SOUID,    DATE,   SS, Q_SS\n";
  std::string cc =
      "ECA&D style series for the benchmark\n\n STAID,    SOUID,    DATE,   CC, Q_CC\n";
  Sequence r;
  char line[64];
  for (int y = kFirstYear; y < kFirstYear + kYears; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= MonthDays(y, m); ++d) {
        // q picks the row's kind: 1 row in 100 (q == 0) is missing, as -9999 with quality 9; q ==
        // 1 gives quality 1; all others give quality 0. The value's draw happens only when q is
        // not 0, so any change to the draws moves every later value.
        const unsigned q = r.Next(100);
        std::snprintf(line, sizeof line, "   123,   456,%04d%02d%02d,%5d,%5d\n", y, m, d,
                      q == 0 ? -9999 : static_cast<int>(r.Next(150)),
                      q == 0   ? 9
                      : q == 1 ? 1
                               : 0);
        ss += line;
        // The cover draws 0 to 8 eighths, always with quality 0, in a second source of the same
        // station.
        std::snprintf(line, sizeof line, "   123,   457,%04d%02d%02d,%5d,%5d\n", y, m, d,
                      static_cast<int>(r.Next(9)), 0);
        cc += line;
      }
  return {{"SS_123.txt", ss}, {"CC_123.txt", cc}};
}

// One line per station, month and element: 4 elements x 12 months x 100 years make 4,800 lines,
// each with 31 fixed-width fields of "%5d  X". The fields for days past the month's end hold
// -9999.
std::vector<File> GhcnFiles() {
  std::string dly;
  Sequence r;
  char field[16];
  for (int y = kFirstYear; y < kFirstYear + kYears; ++y)
    for (int m = 1; m <= 12; ++m)
      for (const char* element : {"TMAX", "PRCP", "TSUN", "ACSH"}) {
        char head[32];
        // The head is 11 + 4 + 2 + 4 = 21 characters, well within its 32.
        std::snprintf(head, sizeof head, "USW00012345%04d%02d%s", y, m, element);
        dly += head;
        for (int d = 1; d <= 31; ++d) {
          const int value = d > MonthDays(y, m) ? -9999 : static_cast<int>(r.Next(700));
          std::snprintf(field, sizeof field, "%5d  X", value);
          dly += field;
        }
        dly += '\n';
      }
  return {{"USW00012345.dly", dly}};
}

std::vector<File> DwdFiles() {
  std::string text =
      "STATIONS_ID;MESS_DATUM;QN_3;  FX;  FM;QN_4; RSK;RSKF; SDK;SHK_TAG;  NM; VPM;  PM; TMK; "
      "UPM; TXK; TNK; TGK;eor\r\n";
  Sequence r;
  char line[256];
  for (int y = kFirstYear; y < kFirstYear + kYears; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= MonthDays(y, m); ++d) {
        // SDK is written as sdk / 100, from 0 to 14.99, and NM as nm / 10, from 0.0 to 8.0; every
        // line ends in "eor" and CRLF like the header.
        const unsigned sdk = r.Next(1500), nm = r.Next(81);
        std::snprintf(line, sizeof line,
                      "        433;%04d%02d%02d;   10;   4.1;   1.9;   10;   0.7;   6;%9.3f;   0;"
                      "%6.1f;   7.0; 1001.20;    3.3;   88.00;    5.1;    1.2;   -0.5;eor\r\n",
                      y, m, d, sdk / 100.0, nm / 10.0);
        text += line;
      }
  return {{"produkt_klima_tag_19010101_20001231_00433.txt", text}};
}

std::vector<File> KnmiFiles() {
  std::string text =
      "SOURCE: KNMI style daily file for the benchmark\r\n\r\n"
      "# STN,YYYYMMDD,DDVEC,FHVEC,   FG,  FHX, FHXH,  FHN, FHNH,  FXX, FXXH,   TG,   TN,  TNH,   "
      "TX,  TXH, T10N,T10NH,   SQ,   SP,    Q,   DR,   RH,  RHX, RHXH,   PG,   PX,  PXH,   PN,  "
      "PNH,  VVN, VVNH,  VVX, VVXH,   NG,   UG,   UX,  UXH,   UN,  UNH, EV24\r\n\r\n";
  Sequence r;
  char line[512];
  for (int y = kFirstYear; y < kFirstYear + kYears; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= MonthDays(y, m); ++d) {
        // SQ ranges from -1 to 158 and NG from 0 to 9; every other column is the same on every
        // line.
        const int sq = static_cast<int>(r.Next(160)) - 1, ng = static_cast<int>(r.Next(10));
        std::snprintf(line, sizeof line,
                      "  260,%04d%02d%02d,  250,   40,   41,   70,   15,   30,    1,  130,   15,"
                      "   64,   32,    2,   97,   15,   22,    6,%5d,   30,  500,    0,    0,    0,"
                      "    1,10100,10120,    2,10080,   13,   36,    1,   66,   23,%5d,   82,   91,"
                      "    1,   74,   23,    1\r\n",
                      y, m, d, sq, ng);
        text += line;
      }
  return {{"etmgeg_260.txt", text}};
}

std::vector<File> FilesOf(Format format) {
  switch (format) {
    case Format::kEcad:
      return EcadFiles();
    case Format::kGhcn:
      return GhcnFiles();
    case Format::kDwd:
      return DwdFiles();
    case Format::kKnmi:
      // kKnmi falls through to the return after the switch, which also covers any other value of
      // Format, so every path returns files.
      break;
  }
  return KnmiFiles();
}

std::string TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/quorvane-bench-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so the pattern goes into a writable, NUL-terminated
  // buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  return mkdtemp(buffer.data());
}

// True only when every byte went out and the close succeeded; the file is closed even after a
// short write.
bool Write(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// The command's work from the files on disk to the CSV on disk: the files
// read as streams, twice (records::importer::StreamedImport).
void Import(benchmark::State& state, Format format) {
  // The files are written once, before the timed loop, so only the import itself is timed.
  const std::string dir = TempFolder();
  std::vector<std::string> paths;
  for (const File& f : FilesOf(format)) {
    paths.push_back(dir + "/" + f.name);
    Write(paths.back(), f.text);
  }
  long days = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new StreamedImport on each iteration, so no state carries from one run to the next.
    const records::importer::Options options;
    records::importer::StreamedImport import(format, options);
    std::vector<records::importer::Tally> tallies;
    std::FILE* out = std::fopen((dir + "/out.csv").c_str(), "wb");
    // bytes and days restart on each iteration: the counters report one run, not a sum over runs.
    bytes = 0;
    // The && chain runs Write only after Read and CheckTwice have succeeded; the lambda returns
    // false when fwrite writes fewer bytes than the text holds.
    const bool ok = import.Read(paths) && import.CheckTwice() &&
                    import.Write(
                        records::importer::CloudWindow(format, options),
                        [&](const std::string& text) {
                          bytes += text.size();
                          return std::fwrite(text.data(), 1, text.size(), out) == text.size();
                        },
                        tallies);
    std::fclose(out);
    if (!ok) state.SkipWithError("the import failed");
    days = 0;
    for (const records::importer::Tally& t : tallies) days += t.days;
  }
  state.counters["days"] = static_cast<double>(days);
  state.counters["csv_bytes"] = static_cast<double>(bytes);
  // The folder and everything in it go through the shell, its path inside single quotes.
  if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) std::perror(dir.c_str());
}

BENCHMARK_CAPTURE(Import, ecad, Format::kEcad)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Import, ghcn, Format::kGhcn)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Import, dwd, Format::kDwd)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Import, knmi, Format::kKnmi)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Only the exact form "--files DIR" takes this path, before Google Benchmark sees the arguments;
  // DIR must already exist, since fopen does not create folders, and the first file that fails
  // ends the program with status 1.
  if (argc == 3 && std::string(argv[1]) == "--files") {
    for (Format format : {Format::kEcad, Format::kGhcn, Format::kDwd, Format::kKnmi})
      for (const File& f : FilesOf(format))
        if (!Write(std::string(argv[2]) + "/" + f.name, f.text)) {
          std::perror(argv[2]);
          return 1;
        }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  // Any argument that Initialize did not consume ends the program with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
