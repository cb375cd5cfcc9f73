// quorvane-csv [--] TABLE: one of the tables of cover2sd or sd2cover as tidy
// CSV on standard output, one line per cell, with the exact grid values of
// the folder's "input.txt".
//
// The table is read twice, as a stream: first checked whole, then written
// while it is read again, so that a table that fails leaves no CSV and
// memory stays small whatever its size.  The second reading checks the
// form alone, and the file's state (fstat) shows that it did not change
// from the start of the first reading to the end of the second.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "support/files.hpp"
#include "support/number_text.hpp"
#include "support/options.hpp"
#include "tables/table_reader.hpp"

namespace {

using tables::Shown;

const char* kUsage =
    "usage: quorvane-csv [--] TABLE\n"
    "Writes TABLE (Quorvane_output_percentage.txt, Quorvane_output_absolute.txt,\n"
    "Quorvane_output.txt or calculations.txt) as CSV to standard output, one line\n"
    "per cell, with the grid values of the input.txt in the table's folder.\n"
    "  -h, --help   this text\n"
    "  --version    the command's name and version\n"
    "  --           ends the options (for a TABLE starting with '-')\n";

const char* ColumnNames(tables::Kind kind) {
  switch (kind) {
    case tables::Kind::kForwardPercentage:
      return "N,beta,sunshine_percent\n";
    case tables::Kind::kForwardHours:
      return "N,beta,sunshine_hours\n";
    case tables::Kind::kInverse:
      return "SD_percent,beta,cloud_cover\n";
    case tables::Kind::kFineTable:
      break;
  }
  return "cloud_cover,beta,sunshine_percent\n";
}

// The first reading: the cells are only checked.
class Check : public tables::CellVisitor {
 public:
  void Visit(const tables::Cell&) override {}
};

bool StandardOutputFailed() {
  if (!std::ferror(stdout)) return false;
  support::Fail("standard output: cannot write: %s", std::strerror(errno));
  return true;
}

// The second reading: a line per cell, "row,beta,value".
class Write : public tables::CellVisitor {
 public:
  void Start(const tables::Table& t) override { std::fputs(ColumnNames(t.kind), stdout); }
  void Visit(const tables::Cell& cell) override {
    if (cell.column == 0) {
      // A full disk or a closed pipe: stop at once, not at the table's end.
      if (StandardOutputFailed()) std::exit(1);
      row_ = tables::Shortest(cell.row_value) + ",";
    }
    std::fputs(row_.c_str(), stdout);
    support::NumberText beta;
    std::fputs(support::ShortestText(cell.beta, beta), stdout);
    std::putc(',', stdout);
    const bool negative_nan = cell.size == 4 && std::memcmp(cell.text, "-nan", 4) == 0;
    if (negative_nan)
      std::fputs("nan", stdout);  // the C library's NaN text, as other tools read it
    else
      std::fwrite(cell.text, 1, cell.size, stdout);
    std::putc('\n', stdout);
  }

 private:
  std::string row_;
};

int Run(int argc, char** argv) {
  support::CommandLine line;
  const int status = support::ReadCommandLine(argc, argv, kUsage, nullptr, 0, line);
  if (status >= 0) return status;
  const std::vector<std::string>& operands = line.operands;
  if (operands.size() != 1)
    return support::WrongCommandLine("one TABLE is needed, %zu given", operands.size());
  tables::Table table;
  Check check;
  if (!tables::ReadTable(operands[0], table, check)) return 1;
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const tables::FileState checked = table.opened;
  Write write;
  // Fails only if the table changed since the first reading; the message
  // then follows the lines written so far.
  if (!tables::ReadTable(operands[0], table, write, false)) return 1;
  if (!(table.read == checked))
    return support::Fail("%s: changed while it was read; the CSV written is not to be used",
                       table.shown.c_str()),
           1;
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return support::Fail("standard output: cannot write: %s", std::strerror(errno)), 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  support::SetProgramName("quorvane-csv");
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    support::Fail("out of memory");
    return 1;
  }
}
