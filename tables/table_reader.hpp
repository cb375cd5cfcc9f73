// Reading the tables that cover2sd and sd2cover leave in a folder, for the
// commands that convert and draw them.  A table is read as a stream, one
// cell at a time, and checked against the "input.txt" of its folder: its
// header must be the one the programs write for that input, its heading and
// row labels the grid values as the programs print them, and every cell the
// text the programs write for it, recomputed with the core (the inverse
// table from the fine table recomputed and searched as sd2cover searches
// it).  The grid values are accumulated as the programs accumulate them.
// Memory stays small whatever the table's size: a line is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "model/model.hpp"

namespace tables {

enum class Kind { kForwardPercentage, kForwardHours, kInverse, kFineTable };

// The file name of each kind, in the working directory of a run.
const char* FileName(Kind kind);
// The kind a file name (without folder) stands for; false for any other name.
bool KindOfName(const std::string& name, Kind& kind);

// The result tables, in the order in which they are drawn.
constexpr Kind kResultTables[] = {Kind::kForwardPercentage, Kind::kForwardHours, Kind::kInverse};

// A file as fstat saw it; a write to it or a file renamed over its name
// changes it.
struct FileState {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified = 0, changed = 0;  // nanoseconds since 1970
  bool operator==(const FileState& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified == o.modified &&
           changed == o.changed;
  }
};

// What a table holds besides its cells, known once its header is read.
struct Table {
  Kind kind;
  std::string path;        // as given
  std::string shown;       // the path as messages show it
  std::string input_name;  // the folder's "input.txt", as messages show it
  // Of the header (result tables): the texts after "Geographical latitude: "
  // and so on, as written.
  std::string latitude, longitude, date, sunrise, sunset, daytime, shape;
  double day_length = 0;  // hours
  // The rows and the cells per row that the grids of "input.txt" give.
  std::uint64_t rows = 0, columns = 0;
  // The file when it was opened, and when it was read to its end.
  FileState opened, read;
};

// One cell as read and checked: its place, the grid values the programs
// computed it with (N, SD or cloud cover; beta) and its text as written.
struct Cell {
  std::uint64_t row, column;
  double row_value, beta;
  const char* text;
  std::size_t size;
};

// Receives the cells of a table in file order.  Start is called once the
// header and heading are checked, before the first cell.  A cell is handed
// on once it is checked, while later lines are still unread: a table that
// fails further on is refused after some cells were visited.
class CellVisitor {
 public:
  virtual ~CellVisitor() = default;
  virtual void Start(const Table& /*table*/) {}
  virtual void Visit(const Cell& cell) = 0;
};

// Reads the table at `path` (its kind from its file name) with the
// "input.txt" of its folder, handing each cell to `visitor`.  Refuses,
// without waiting, anything that is not a regular file (a folder, a FIFO, a
// device).  False after one line on standard error naming the file and the
// line.  Memory: a few kilobytes, and for the inverse table the fine table
// of 100 x columns percentages that sd2cover searches.  Throws
// std::bad_alloc when even that cannot be had.  With `recompute` false the
// cells are checked for their form only, not against the core's values: for
// a second reading of a file that a first, full one found sound, whose
// FileState tells whether it changed in between.
bool ReadTable(const std::string& path, Table& table, CellVisitor& visitor, bool recompute = true);

// The same for an open stream holding the text of a table of `table.kind`,
// under the parameters P of `table.input_name` (whose grids CheckGrids has
// accepted); `table.shown` names it in messages.
bool ReadTableText(std::FILE* in, const model::Parameters& P, Table& table, CellVisitor& visitor,
                   bool recompute = true);

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path);

// The shortest text that reads back as `value` ("0.30000000000000004").
std::string Shortest(double value);

// Whether the cell's text is NaN or infinite.
bool IsMissing(const char* text, std::size_t size);

// A text as messages show it: tabs, line ends and other control characters
// as \t, \r, \n, \xHH, a backslash as \\, bytes that are no UTF-8 as \xHH,
// and invisible characters (the byte-order mark, zero-width and direction
// marks, the no-break space) as <U+FEFF>; at most `limit` bytes of the
// text, then "...".
std::string Shown(const std::string& text, std::size_t limit = std::string::npos);

}  // namespace tables
