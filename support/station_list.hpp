// The station list of the user commands, and the days they run.
//
// A station list holds one station a line:
//   name lat_deg lat_min lat_sec lon_deg lon_min lon_sec
// separated by blanks or tabs; the six numbers are those of positions 0 to 5
// of "input.txt" (the sign of the degrees is the hemisphere's and applies to
// minutes and seconds as they stand).  Blank lines and lines whose first
// non-blank character is '#' are ignored; CR LF line ends and a UTF-8
// byte-order mark at the start are accepted.  Names are made of letters,
// digits, '.', '-' and '_', are not "." or "..", and are unique, so that a
// name is safe as a folder name and as a CSV field.
//
// quorvane-batch and quorvane-cube read it; quorvane-import writes it;
// quorvane-series and quorvane-fit look a row's station up in it.
#pragma once

#include <limits.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/refusal.hpp"

namespace support::stations {

// Numbers of a station line after its name: positions 0 to 5 of "input.txt".
constexpr int kSiteFields = 6;
// Their names, "lat_deg" to "lon_sec".
extern const char* const kSiteFieldNames[kSiteFields];

// The largest magnitude of a site's latitude and of its longitude, in
// degrees: a site beyond them is refused, given as six numbers or by a
// series' latitude and longitude columns.
constexpr double kLatitudeLimit = 90;
constexpr double kLongitudeLimit = 360;

// What the site rule refuses of six numbers: the first and last of them
// (0 to 5) and the words, "\"70\" is no arc minute (...)".
struct SiteFault {
  int first = 0, last = 0;
  std::string reason;
};

// CheckSite: the site rule of every site given as six numbers (a station
// list's line, --site, the packages' site arguments).
//   Given:    six    degrees, arc minutes and arc seconds of the latitude,
//                    then of the longitude, finite (the sign of the degrees
//                    is the hemisphere's, -0 south or west)
//             texts  the same as the user wrote them, for the words
//   Returned: true where minutes and seconds lie from 0 to below 60 (from
//             above -60 to 0 where the degrees are +0: the hemisphere's sign
//             of a site within a degree of the equator or of the prime
//             meridian, "0 -30 0"), the latitude's degrees, minutes and
//             seconds together at most kLatitudeLimit and the longitude's at
//             most kLongitudeLimit; false with `fault` (the first number
//             refused: a minute, a second, or the three of a latitude or a
//             longitude)
bool CheckSite(const double (&six)[kSiteFields], const std::string (&texts)[kSiteFields],
               SiteFault& fault);
// SiteRefusal: the refusal (Rule::kOutOfRange) of `fault`, its place the
// numbers refused counted from `base` as "<noun> N (NAME)" or "<noun>s A-B
// (NAME NAME NAME)", its value their texts joined by blanks; the caller
// adds the file and line, or the option.
support::Refusal SiteRefusal(const SiteFault& fault, const std::string (&texts)[kSiteFields],
                             const char* noun, int base);

struct Station {
  std::string name;
  std::string text[kSiteFields];  // the six numbers as the list writes them
  double site[kSiteFields];       // the same, as the programs read them (degrees,
                                  // arc minutes, arc seconds)
  long line;                      // line of the list, counted from 1
};

// The longest station name: a file name of the system (NAME_MAX, 255 bytes
// on Linux's file systems), since quorvane-batch makes a folder of each
// name.  The batch takes less where the path of its OUTDIR leaves less room;
// a command that makes no folder per station (quorvane-cube) takes this.
constexpr std::size_t kLongestStationName = NAME_MAX;

// True for a name of letters, digits, '.', '-' and '_', other than "." and
// "..", of 1 to `max_length` bytes.
bool IsStationName(const std::string& name, std::size_t max_length);

// True for a number in the plain form the station list and the template
// take: an optional sign, digits with an optional full stop (or a full stop
// and digits), an optional exponent.  No "inf", "nan" or hexadecimal.
bool IsPlainNumber(const std::string& text);

// Reads the station list at `path` into `list` (in file order).  Names are
// at most `max_name_length` bytes; each site must pass the site rule
// (CheckSite).  Refuses (support::Refuse) the first problem and returns
// false: "<path>: line L: field F (<field name>): <what>" ("fields 2-4
// (lat_deg lat_min lat_sec)" for a latitude beyond its limit), or
// "<path>: <what>" for the file as a whole (cannot open, not a regular
// file, no station), with control characters shown visibly; the refusal's
// row is the station's (its line among the lines that hold one).
bool ReadStationList(const std::string& path, std::size_t max_name_length,
                     std::vector<Station>& list);

// Reads the whole of the regular file at `path` into `text`.  Refuses
// (support::Refuse: "<path>: cannot open: <reason>" or "<path>: cannot read:
// <reason>", the path with control characters shown visibly) anything but
// a regular file: a FIFO would block the reader, a device such as /dev/zero
// never end.
bool ReadRegularFile(const std::string& path, std::string& text);

// The line of a station list for `name` and the six numbers of `site`, each
// as the shortest text that reads back as the same double, with a line end.
std::string StationLine(const std::string& name, const double (&site)[kSiteFields]);

// `text` for a message: printable ASCII as it is, a tab as "\t", a carriage
// return as "\r", any other byte as "\xHH"; cut after `max_length` bytes
// with "...".
std::string Visible(const std::string& text, std::size_t max_length = 60);

}  // namespace support::stations
