// Daily station records as the archives publish them (ECA&D, GHCN-Daily,
// DWD, KNMI), read into one tidy daily series of sunshine duration (hours)
// and cloud cover (fraction 0 to 1), and the stations' coordinates into a
// station list (station_list.hpp).
//
// Every reader takes a file line by line (a RecordReader) or whole as text
// (`path` names it in messages), accepts LF or CR LF line ends and a UTF-8
// byte-order mark, and adds one `Value` per quantity and day that the file
// holds a record for, kept or with the reason it is not kept.  On the first
// line that breaks the format, or holds a NUL byte or a carriage return
// without a line feed (a file whose lines end in CR alone), it refuses it
// (support::Refuse: the file, line, field, its name and text and the rule,
// printed by a command as "<path>: line L: field F (NAME): \"TEXT\" <what>",
// GHCN-Daily "columns A-B (NAME)", with control characters shown visibly),
// and returns false.  Every message of the readers here ("after a
// message") is such a refusal.
//
// Each unit conversion is one IEEE double operation on the provider's
// number: ECA&D sunshine 0.1 h / 10, cloud oktas / 8; GHCN-Daily minutes /
// 60, percent / 100; DWD hours as read, eighths / 8; KNMI 0.1 h / 10,
// octants / 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/cancel.hpp"
#include "support/station_list.hpp"

namespace records::importer {

enum class Format { kEcad, kGhcn, kDwd, kKnmi };

// The FORMAT argument ("ecad", "ghcn", "dwd", "knmi"); false for another.
bool ParseFormat(const std::string& text, Format& format);
const char* FormatName(Format format);

enum Quantity { kSunshine, kCloud, kQuantities };

// What became of a provider's value.
enum Reason {
  kKept,              // in the series
  kMissing,           // the provider's missing code (-9999, -999, blank, ECA&D Q 9)
  kSuspect,           // ECA&D quality code 1, without --keep-suspect
  kFlagged,           // GHCN-Daily quality flag, without --keep-flagged
  kSkyInvisible,      // KNMI NG 9
  kCoverOutside,      // a cover outside 0 to 1 after the conversion
  kNegativeSunshine,  // a sunshine duration below 0 after the conversion
  kReasons
};

// How the provider forms its daily cloud mean.
enum class Window { k24h, kDaytime };
const char* WindowName(Window window);

struct Options {
  bool keep_suspect = false;   // ecad: keep quality code 1
  bool keep_flagged = false;   // ghcn: keep values with a quality flag
  std::string cloud = "ACSH";  // ghcn: ACSH, ACSC, ACMH or ACMC
  // The caller's way to stop ReadFiles and ReadRecords, asked before each
  // file and every few thousand lines: they return false with no message.
  // None: they run to the end.
  support::Cancel* cancel = nullptr;
};

// The window of `format`'s cloud cover (GHCN-Daily by its element).
Window CloudWindow(Format format, const Options& options);

// One value of one day as a file gives it.
struct Value {
  std::uint32_t station;  // index into Records::stations
  std::int32_t date;      // YYYYMMDD
  std::uint8_t quantity;  // Quantity
  std::uint8_t reason;    // Reason; `amount` only for kKept
  std::uint32_t file;     // index into Records::files
  std::uint32_t line;     // counted from 1
  double amount;          // hours, or cover as a fraction
};

struct Records {
  std::vector<std::string> files;                        // paths, in the order read
  std::vector<std::string> stations;                     // identifiers, in the order met
  std::unordered_map<std::string, std::uint32_t> index;  // identifier -> station
  std::vector<std::string> sources;  // ECA&D: SOUID of each station's first record
  std::vector<Value> values;
  // GHCN-Daily: month lines of the cloudiness elements not chosen with
  // --cloud, by element, for a hint when the chosen one is absent.
  std::vector<std::pair<std::string, long>> other_cloud_lines;
};

// The reading of one data file of a format a line at a time, so that a
// file can be read as a stream, and stretches of it read again.
class RecordReader {
 public:
  virtual ~RecordReader() = default;
  // Line `n` (without its line end, checked by CheckLine): its values are
  // added to records.values, all of one station; false after a message
  // where the line breaks the format.  A data line read again adds the same
  // values again and nothing else.
  virtual bool Line(std::string_view line, long n, Records& records) = 0;
  // After the last line, number `last` (0 for a file without one): false
  // after a message where the file lacks what it must hold (a heading, any
  // line); adds to `records` what it counted over the file (GHCN-Daily's
  // month lines of the cloudiness elements not chosen).
  virtual bool End(long last, Records& records) = 0;
};

// The reader of `format` for the data file `path`, which it adds to
// records.files.
std::unique_ptr<RecordReader> MakeRecordReader(Format format, const std::string& path,
                                               const Options& options, Records& records);

// Readers of data files held whole as text; each adds `path` to records.files.
// ECA&D SS_*.txt or CC_*.txt (blended or not): the free-text header up to
// the column heading line "STAID, SOUID, DATE, SS, Q_SS" (or CC, Q_CC).
bool ReadEcad(const std::string& path, std::string_view text, const Options& options,
              Records& records);
// GHCN-Daily .dly: month lines of TSUN and of options.cloud; other elements
// are checked for the line layout and skipped.
bool ReadGhcn(const std::string& path, std::string_view text, const Options& options,
              Records& records);
// DWD produkt_klima_tag_*.txt: heading STATIONS_ID;MESS_DATUM;...;SDK;...;NM;...
bool ReadDwd(const std::string& path, std::string_view text, const Options& options,
             Records& records);
// KNMI etmgeg_*.txt: the free-text header up to "# STN,YYYYMMDD,...".
bool ReadKnmi(const std::string& path, std::string_view text, const Options& options,
              Records& records);
// The reader of `format` (stopped by options.cancel: false, no message).
bool ReadRecords(Format format, const std::string& path, std::string_view text,
                 const Options& options, Records& records);

// ---------------------------------------------------------------- days

// One line of the series.
struct Day {
  std::uint32_t station;
  std::int32_t date;  // YYYYMMDD
  bool has[kQuantities];
  double amount[kQuantities];
};

// Per station: days, values kept and values not kept by reason.
struct Tally {
  long days = 0;
  long count[kQuantities][kReasons] = {};
};

// StationBefore: whether station `a` comes before `b` in a series:
// identifiers of digits alone by their number (they carry no leading
// zeros; of equal numbers, by their bytes), before the others, which go by
// their bytes.  quorvane-fit's table orders its stations so too.
bool StationBefore(const std::string& a, const std::string& b);

// The stations in the order of the series (StationBefore).
std::vector<std::uint32_t> StationOrder(const Records& records);

// Sorts the values by station, date and quantity into one Day per station
// and day, and tallies them (tallies[station]).  A quantity given twice for
// a station and day is refused with one message naming both places.
bool CollectDays(Records& records, std::vector<Day>& days, std::vector<Tally>& tallies);

// JoinDays: CollectDays after its sort.
//   Given:    values  sorted by station (in the series' order), date,
//                     quantity, file and line
//   Returned: days    one more Day per station and day
//             tallies counts added to tallies[station] (sized by the caller)
//   False after the message of a quantity given twice for a station and day.
bool JoinDays(const Records& records, const std::vector<Value>& values, std::vector<Day>& days,
              std::vector<Tally>& tallies);

// The CSV of the series: the header line
// "station,date,sunshine_hours,cloud_cover,cloud_window", then one line per
// day, numbers as the shortest text that reads back as the same double,
// missing values empty.
void AppendCsv(const Records& records, const std::vector<Day>& days, Window window,
               std::string& csv);
// AppendCsvRows: the lines of `days` alone, without the header line.
void AppendCsvRows(const Records& records, const std::vector<Day>& days, Window window,
                   std::string& csv);

// UnchosenCloudLines: where GHCN-Daily files hold no value of the chosen
// cloudiness element (none kept, none refused) but month lines of others
// (Records::other_cloud_lines), those elements with their line counts, for
// a hint; empty otherwise and for the other formats.
std::vector<std::pair<std::string, long>> UnchosenCloudLines(Format format, const Records& records,
                                                             const std::vector<Tally>& tallies);

// One line per station, in `order`: days, values kept, values not kept by
// reason, each line starting with "<prefix>".
std::string Summary(const Records& records, const std::vector<std::uint32_t>& order,
                    const std::vector<Tally>& tallies, const std::string& prefix);

// ---------------------------------------------------------------- streamed

// An import of data files read as streams (streamed_import.cpp), so that
// memory holds the values of one station at a time whatever the size of the
// files: a first reading checks every line and notes which stretches of
// the files hold each station's lines; then, in the order of the series,
// each station's stretches are read again, its values sorted and joined
// into days and written.  The files are regular files, and must stay as
// they are until the import ends.
class StreamedImport {
 public:
  StreamedImport(Format format, const Options& options);
  ~StreamedImport();
  StreamedImport(const StreamedImport&) = delete;
  StreamedImport& operator=(const StreamedImport&) = delete;

  // Read: the first reading of the data files `paths`, in order.  False
  // after one message: "<path>: cannot open: <reason>", "<path>: cannot
  // read: not a regular file" (or Is a directory), "<path>: the file is
  // given twice (as <other> too)", or a reader's message on the first line
  // that breaks the format.
  bool Read(const std::vector<std::string>& paths);
  // ShowProgress: the first reading counts its lines, and Write its
  // stations, on a progress line of `command` (support::Progress: only on
  // a terminal, after a second).  Null, the default: none.
  void ShowProgress(const char* command) { progress_command_ = command; }
  // The stations (in the order met), their sources and the files; no values.
  const Records& records() const { return records_; }
  // Each station's last day with a value (YYYYMMDD).
  const std::vector<std::int32_t>& last_days() const { return last_days_; }
  // CheckTwice: before anything is written, false after the message of a
  // quantity given twice for a station and day (as CollectDays gives it).
  // Only a station whose values came out of date order can have one.
  bool CheckTwice();
  // Write: the CSV of the series (AppendCsv's text) handed to `put` in
  // pieces of about 1 MiB, and the tallies per station.  False after one
  // message: a file that changed since the first reading ("<path>: changed
  // while it was read"), cannot be read again, or `put`'s own (it returns
  // false after its message).
  bool Write(Window window, const std::function<bool(const std::string&)>& put,
             std::vector<Tally>& tallies);

 private:
  struct Stretch;
  struct DataFile;
  bool Gather(std::uint32_t station, std::vector<Value>& values);
  bool Unchanged(std::uint32_t file, int fd) const;
  int OpenAgain(std::uint32_t file);

  Format format_;
  Options options_;
  Records records_;
  std::vector<DataFile> files_;
  std::vector<std::vector<Stretch>> stretches_;       // by station
  std::vector<std::int32_t> last_days_;               // by station
  std::vector<std::int32_t> last_date_[kQuantities];  // by station, in the order read
  std::vector<bool> out_of_order_;                    // by station
  const char* progress_command_ = nullptr;
  int open_fd_ = -1;  // of open_file_, while gathering
  std::uint32_t open_file_ = 0;
};

// ---------------------------------------------------------------- sites

// A station's coordinates: positions 0 to 5 of "input.txt".
struct Site {
  bool known = false;
  double six[support::stations::kSiteFields] = {};
};

// The longest station identifier taken.
constexpr std::size_t kMaxStationName = 64;

// Degrees, minutes and seconds of a signed "+DD:MM:SS" (ECA&D) as the three
// numbers of the model's site, which takes the sign of the degrees for all
// three and reads degrees 0 as north or east: the sign goes on the degrees,
// or where they are 0 on the minutes and the seconds ("-33:55:00" gives
// -33 55 0, "-00:30:00" 0 -30 0, "-00:00:30" 0 0 -30, "-00:30:15" 0 -30 -15).
// `limit` is 90 for a latitude, 180 for a longitude.  False, with `what`
// set, when the text is not such an angle.
bool SignedDms(std::string_view text, int limit, double three[3], std::string& what);

// Coordinates of the imported stations (sites[station]) from:
// ECA&D's station list or source list (--ecad-stations); for a source list,
// the line of the station's source (Records::sources) where there is one.
bool ReadEcadSites(const std::string& path, std::string_view text, const Records& records,
                   std::vector<Site>& sites);
// ghcnd-stations.txt (--ghcn-stations).
bool ReadGhcnSites(const std::string& path, std::string_view text, const Records& records,
                   std::vector<Site>& sites);
// DWD's KL_Tageswerte_Beschreibung_Stationen.txt or Metadaten_Geographie_*.txt
// (--dwd-stations); of the latter's periods, the one holding the station's
// last day in `days` (or else the latest).
bool ReadDwdSites(const std::string& path, std::string_view text, const Records& records,
                  const std::vector<Day>& days, std::vector<Site>& sites);
// The same with each station's last day (YYYYMMDD, 0 for none) given.
bool ReadDwdSites(const std::string& path, std::string_view text, const Records& records,
                  const std::vector<std::int32_t>& last_days, std::vector<Site>& sites);
// A station list (--stations), keyed by the provider's identifier; for the
// formats whose identifiers are numbers, a name of digits matches with or
// without leading zeros.
bool ReadListSites(const std::string& path, Format format, const Records& records,
                   std::vector<Site>& sites);
// The six numbers of --site, separated by blanks.
bool ParseSite(const std::string& text, Site& site);

// Where the stations' coordinates come from: none, the six numbers of the
// one station, a station list, or the provider's station file of the
// format (ReadEcadSites, ReadGhcnSites, ReadDwdSites).
enum class SiteSource { kNone, kSite, kList, kProvider };

// The coordinates asked for, with the caller's names of its choices for
// messages (the command's options, a package's arguments).
struct SiteRequest {
  SiteSource source = SiteSource::kNone;
  std::string value;        // kSite: the six numbers; kList, kProvider: the file
  std::string option;       // the name of the source ("--site", "--ecad-stations")
  std::string list_option;  // the name of a station list ("--stations"), for a hint
};

// ReadSites: the coordinates of the imported stations from the source of
// `request`.
//   Given:    format     the files' format (the provider's station file)
//             request    SiteRequest
//             records    the imported stations
//             last_days  each station's last day with a value (YYYYMMDD,
//                        0 for none; DWD's periods of a station)
//   Returned: sites      one per station of `records`, `known` where the
//                        source gives its coordinates
//             false after one message: ParseSite's, the reader's of the
//             file, "<option> gives the coordinates of one station, and the
//             files hold N (A, B, ...): give them with <list_option>", or
//             "<option>: KNMI files come with no station file of their own"
bool ReadSites(Format format, const SiteRequest& request, const Records& records,
               const std::vector<std::int32_t>& last_days, std::vector<Site>& sites);

// LastDays: each station's last day in `days` (YYYYMMDD, 0 for none), as
// ReadSites takes them.
std::vector<std::int32_t> LastDays(const Records& records, const std::vector<Day>& days);

// ---------------------------------------------------------------- files

// The whole of a regular file; false after one message.
bool ReadWholeFile(const std::string& path, std::string& text);

// ReadFiles: every file of `paths`, in order, by the reader of `format`
// (ReadWholeFile, ReadRecords).  The same file named twice (one device and
// inode) is refused before it is read again: it would only show as each of
// its days given twice.  False after one message, "<path>: the file is
// given twice (as <earlier path> too)" or the reader's; false with none
// where options.cancel stops it.
bool ReadFiles(Format format, const std::vector<std::string>& paths, const Options& options,
               Records& records);

}  // namespace records::importer
