// The order in which a record's stations are fitted and each station's
// rows summed: one that the record alone decides, never the order of its
// file.  A fit's sums are formed row by row in double precision, so rows
// in another order give other last bits of beta and the figures (and may
// turn a tie of shapes 1 and 2); with the rows in date order, any
// permutation of a file's lines gives the same table, byte for byte.
//
// The stations go in the order quorvane-import writes them
// (records::importer::StationBefore).  A station's rows go by date; rows of
// one date are of one station and site only where the series has no
// station column (its rows may then be of several sites), and go by their
// site's six numbers.  One date twice for one station (for one site,
// without a station column) is a data error, refused, whether the rows
// enter a fit or are left out.
#pragma once

#include "calibration/fit_rows.hpp"

namespace calibration {

// OrderRecords: the stations of `records` in StationBefore's order (their
// periods with them) and the rows of each period in date order, then site.
//   Given:    records  as ReadRecords has read them, stations in the order
//                      met, rows in file order
//   Returned: records  reordered; Records::day_site and sites as read
//             true, or false after one line on standard error naming the
//             file, the later line, the station (where the series has a
//             station column), the date and the earlier line of the first
//             date given twice:
//             "FILE: line L: station "S" on YYYY-MM-DD is given already in
//             line K", or without a station column "FILE: line L:
//             YYYY-MM-DD is given already in line K"; of several, the one
//             whose later line comes first in the file
bool OrderRecords(Records& records);

}  // namespace calibration
