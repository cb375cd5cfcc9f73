// The cube as a NetCDF-4 file (NetCDF C library), with CF-1.8 metadata:
// dimensions station (the record dimension, so that ncrcat joins parts),
// day, N, beta and SD; per station and day the programs' values.
#pragma once

#include <string>
#include <vector>

#include "cube/station_day.hpp"
#include "model/calendar.hpp"
#include "support/station_list.hpp"

namespace cube {

// Everything the cube holds besides the computed values.
struct Layout {
  std::vector<support::stations::Station> stations;
  std::vector<model::calendar::Date> dates;
  model::Parameters templ;  // the template; positions 8 to 18 serve every station and day
  Grids grids;
  model::run_template::Programs programs;
  Evaluation evaluation = Evaluation::kDaily;
  std::string history;  // time and command line
};

// Days a block of the 4-D variables spans: their chunks are one station and
// this many days (all N or SD and beta, unless one day is larger than a
// chunk), about a megabyte at most.
int DaysPerChunk(const Layout& layout);

// A station and a run of days, and their values, laid out as the variables
// are: [day][N][beta], [day][SD][beta], [day].
struct Block {
  int station = 0, first_day = 0, days = 0;
  std::vector<double> percent, hours, cover;
  std::vector<double> sunrise, sunset, day_length;
};

// Bytes of a block of `days` days.
double BlockBytes(const Layout& layout, int days);
// Sizes the block's vectors for `days` days (may throw std::bad_alloc).
void SizeBlock(const Layout& layout, int days, Block& block);

// An open cube: the file's id and its variables' ids.
struct CubeFile {
  int ncid = -1;
  int percent = -1, hours = -1, cover = -1;
  int sunrise = -1, sunset = -1, day_length = -1;
  std::string name;  // for messages: the final name, control characters made visible
};

// Creates the file at `path` (the temporary name of the output `name`),
// defines every dimension, variable and attribute, and writes everything
// but the computed values.  False after a message naming `name`; the file
// is then closed.
bool CreateCube(const char* path, const std::string& name, const Layout& layout, CubeFile& file);
// Writes one computed block; false after a message.
bool WriteBlock(const CubeFile& file, const Layout& layout, const Block& block);
// Closes the file; false after a message.
bool CloseCube(CubeFile& file);
// Closes the file after a failure, quietly.
void AbandonCube(CubeFile& file);

}  // namespace cube
