// quorvane-cube end to end: every value of the cube against the programs run
// by hand, its metadata, parts joined with NCO, bad input and interrupts.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/diurnal.hpp"
#include "model/model.hpp"
#include "model/per_row.hpp"
#include "support.hpp"
#include "support/bits.hpp"

namespace {

using test_support::ReadFile;
using test_support::Snapshot;
using test_support::TempDir;
using test_support::WriteFile;

using support::SameBits;

// Formats one double with a printf format, so a cube value can be compared with a program's
// printed text in the same rounding; for example Fixed("%1.2f", 0.1) gives "0.10". Output longer
// than the 400-byte buffer is cut off by snprintf.
std::string Fixed(const char* format, double value) {
  char text[400];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Parses the longest leading number with strtod. Text with no number at its start reads as 0, and
// text after the number is ignored.
double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The numbers of a table line: its label, then its cells.
std::vector<std::string> Cells(const std::string& line) {
  // Splits on any whitespace, tabs included, so runs of spaces give no empty cells and the row
  // label lands in cells[0].
  std::vector<std::string> cells;
  std::istringstream in(line);
  std::string cell;
  while (in >> cell) cells.push_back(cell);
  return cells;
}

// ---------------------------------------------------------------- the file

// A cube opened read-only through the NetCDF C library.
class Cube {
 public:
  // Keeps the status of nc_open. ok() and the destructor both rely on it, so a file that failed to
  // open is never closed.
  explicit Cube(const std::string& path) { status_ = nc_open(path.c_str(), NC_NOWRITE, &id_); }
  ~Cube() {
    if (status_ == NC_NOERR) nc_close(id_);
  }
  // Copying is deleted so that exactly one object closes a given NetCDF id.
  Cube(const Cube&) = delete;
  Cube& operator=(const Cube&) = delete;
  bool ok() const { return status_ == NC_NOERR; }

  // True when a variable of that name exists. OnlyTheProgramsChosen uses this to tell which halves
  // of the cube were written.
  bool Has(const char* name) const {
    int var;
    return nc_inq_varid(id_, name, &var) == NC_NOERR;
  }
  // Gives the dimension lengths in the variable's own order, such as station, day, grid, beta. A
  // missing variable gives an empty vector, and so does a scalar. The statuses of the inner
  // inquiries are not checked.
  std::vector<std::size_t> Shape(const char* name) const {
    int var, dims[NC_MAX_VAR_DIMS], n = 0;
    std::vector<std::size_t> shape;
    if (nc_inq_varid(id_, name, &var) != NC_NOERR) return shape;
    nc_inq_varndims(id_, var, &n);
    nc_inq_vardimid(id_, var, dims);
    for (int i = 0; i < n; ++i) {
      std::size_t length = 0;
      nc_inq_dimlen(id_, dims[i], &length);
      shape.push_back(length);
    }
    return shape;
  }
  // Sizes the buffer as the product of the dimension lengths. If the variable is missing, the size
  // starts at 1, the lookup then fails, and the clear() returns an empty vector. NetCDF converts
  // any numeric type to double, so integer variables read here too. That is why the join test can
  // compare every variable this way.
  std::vector<double> Doubles(const char* name) const {
    int var;
    std::size_t count = 1;
    for (std::size_t length : Shape(name)) count *= length;
    std::vector<double> values(count);
    if (nc_inq_varid(id_, name, &var) != NC_NOERR ||
        nc_get_var_double(id_, var, values.data()) != NC_NOERR)
      values.clear();
    return values;
  }
  // Sizes the buffer from the first dimension only, so this reads one-dimensional integer
  // variables such as day, month and day_of_month. A failed read or a missing variable gives an
  // empty vector.
  std::vector<int> Ints(const char* name) const {
    int var;
    std::vector<int> values(Shape(name).empty() ? 0 : Shape(name)[0]);
    if (nc_inq_varid(id_, name, &var) != NC_NOERR ||
        nc_get_var_int(id_, var, values.data()) != NC_NOERR)
      values.clear();
    return values;
  }
  // nc_get_var_string fills the pointers with strings that the library allocates. They are copied
  // into std::string and then released with nc_free_string. On a failed read the function returns
  // early, with nothing to free.
  std::vector<std::string> Strings(const char* name) const {
    int var;
    std::vector<char*> raw(Shape(name).empty() ? 0 : Shape(name)[0]);
    std::vector<std::string> values;
    if (nc_inq_varid(id_, name, &var) != NC_NOERR ||
        nc_get_var_string(id_, var, raw.data()) != NC_NOERR)
      return values;
    for (char* s : raw) values.push_back(s);
    nc_free_string(raw.size(), raw.data());
    return values;
  }
  std::string Text(const char* variable, const char* attribute) const {
    int var = NC_GLOBAL;
    std::size_t length = 0;
    if ((variable != nullptr && nc_inq_varid(id_, variable, &var) != NC_NOERR) ||
        nc_inq_attlen(id_, var, attribute, &length) != NC_NOERR)
      return "<none>";
    std::string text(length, '\0');
    nc_get_att_text(id_, var, attribute, &text[0]);
    return text;
  }
  // Reads a numeric attribute, global when variable is null. The value starts as NaN, and the
  // statuses of the lookup and the read are not checked.
  double Attribute(const char* variable, const char* attribute) const {
    int var = NC_GLOBAL;
    double value = NAN;
    if (variable != nullptr) nc_inq_varid(id_, variable, &var);
    nc_get_att_double(id_, var, attribute, &value);
    return value;
  }
  // Lists the variable names by id from 0 up to the count. Callers loop over this list to check
  // units and to compare two cubes variable by variable.
  std::vector<std::string> Variables() const {
    int n = 0;
    nc_inq_nvars(id_, &n);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
      char name[NC_MAX_NAME + 1];
      nc_inq_varname(id_, i, name);
      names.push_back(name);
    }
    return names;
  }

 private:
  // Stays -1 unless nc_open assigns an id.
  int id_ = -1;
  // The result of nc_open. It decides ok() and whether the destructor closes the file.
  int status_;
};

// ---------------------------------------------------------------- runs

test_support::Run RunCube(const TempDir& dir, const std::string& args) {
  // Runs the cube command in the temporary folder, so relative names such as stations.txt and
  // out.nc resolve there.
  return test_support::RunIn(dir.path(), CUBE_COMMAND, args);
}

// Output of a shell command, for the NetCDF tools.
std::string Output(const std::string& command) {
  // Reads the whole standard output of a shell command through popen, in 4096-byte pieces. If
  // popen fails, the result is empty text. The command's exit status is not looked at.
  std::string text;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// Asks the shell whether a tool is on PATH; a zero exit means it is. Tests that need ncdump or
// ncrcat skip themselves when it is not.
bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A station as the tests index it. The six fields are latitude degrees, minutes and seconds, then
// longitude degrees, minutes and seconds, the order of the stations file's heading.
struct Site {
  const char* name;
  double fields[6];
};
// The third beyond the polar circle: polar day on 21 June, night on 21 December.
const Site kSites[] = {{"ljubljana", {46, 3, 0, 14, 30, 0}},
                       {"sydney", {-33, 52, 0, 151, 12, 0}},
                       {"ny-alesund", {78, 55, 0, 11, 56, 0}}};
// Holds the same three stations in the same order as kSites, because the checks index cube rows by
// the kSites position. The comment line, the blank line and the tab separators make the reader
// skip comments and blank lines and accept tabs.
const std::string kStations =
    "# name lat_deg lat_min lat_sec lon_deg lon_min lon_sec\n"
    "ljubljana 46 3 0 14 30 0\n"
    "sydney -33 52 0 151 12 0\n"
    "\n"
    "ny-alesund\t78 55 0\t11 56 0\n";
// Must keep the order of kDatesOption. The cube's day axis follows the option, and the checks
// index it with kDates. In a common year these dates are days 172, 355 and 60.
const struct { int day, month; } kDates[] = {{21, 6}, {21, 12}, {1, 3}};
const char* kDatesOption = "--dates 21.06,21.12,01.03";

// Positions 8 to 18: the example's grids, year and shape.
const std::vector<double> kExampleGrids = {0, 1, 0.1, 0, 1, 0.1, 0, 100, 10, 2014, 1};

// Writes a template of 19 numbers, one per line. The first eight are fixed to Ljubljana and 21
// June, and the grids follow at positions 8 to 18. %.17g prints each double so that it reads back
// to the same bits, which the bitwise checks against the grids need.
std::string TemplateText(const std::vector<double>& grids) {
  std::string text = "46\n3\n0\n14\n30\n0\n21\n6\n";
  for (double value : grids) text += Fixed("%.17g\n", value);
  return text;
}

// The programs' files for a site and date, run by hand in a folder of their own.
struct ByHand {
  // percentage, hours and inverse hold the table lines of the three output tables. fine and header
  // hold every line of calculations.txt and of the percentage output.
  std::vector<std::string> percentage, hours, inverse, fine, header;
};

// Builds the 19 input values in template order: site, day, month, then grids. It runs COVER2SD and
// then SD2COVER in a fresh folder. EXPECT rather than ASSERT lets a failed run still return
// whatever files exist. The header lines come from the percentage file, which carries the site and
// sun times.
ByHand RunByHand(const Site& site, int day, int month, const std::vector<double>& grids) {
  std::vector<double> values(site.fields, site.fields + 6);
  values.push_back(day);
  values.push_back(month);
  values.insert(values.end(), grids.begin(), grids.end());
  TempDir dir;
  WriteFile(dir / "input.txt", test_support::InputText({}, values));
  EXPECT_EQ(test_support::RunIn(dir.path(), COVER2SD).status, 0);
  EXPECT_EQ(test_support::RunIn(dir.path(), SD2COVER).status, 0);
  ByHand files;
  files.percentage = test_support::TableLines(ReadFile(dir / "Quorvane_output_percentage.txt"));
  files.hours = test_support::TableLines(ReadFile(dir / "Quorvane_output_absolute.txt"));
  files.inverse = test_support::TableLines(ReadFile(dir / "Quorvane_output.txt"));
  files.fine = test_support::Lines(ReadFile(dir / "calculations.txt"));
  files.header = test_support::Lines(ReadFile(dir / "Quorvane_output_percentage.txt"));
  return files;
}

// The value after `label` in a header line.
std::string HeaderValue(const std::vector<std::string>& header, const std::string& label) {
  // rfind(label, 0) == 0 is a prefix test, so the first line that begins with the label wins. The
  // value ends at the first space after the label. A missing label returns "<missing ...>", which
  // never equals a formatted number, so the failure shows which label was absent.
  for (const auto& line : header)
    if (line.rfind(label, 0) == 0) {
      std::string value = line.substr(label.size());
      return value.substr(0, value.find(' '));
    }
  return "<missing " + label + ">";
}

// The grids accumulated as the tables' rows go, here by hand.
std::vector<double> Accumulated(double first, double last, double step, bool beta) {
  // Repeats the programs' grid by adding the step over and over, so rounding builds up as it does
  // there. With 0, 1 and 0.1 the tenth sum is 0.9999999999999999, which is still at most 1, and
  // the next sum passes 1, giving 11 values. For beta the limit is last + 0.01 in long double.
  // With 0, 1 and 0.35 this gives 0, 0.35 and 0.7, while 1.05 is cut off. do-while always yields
  // the first value.
  std::vector<double> values;
  double v = first;
  do values.push_back(v);
  while ((v = v + step, beta ? static_cast<long double>(last) + 0.01 >= v : last >= v));
  return values;
}

// The nearest cover of a fine-table column (cells counted from 1), found
// here from calculations.txt: the first row of the least distance, the
// distance formed in extended precision against the best one stored as a
// double; a NaN is never chosen.
std::string NearestCover(const std::vector<std::string>& fine, std::size_t column, double SD) {
  // Strict < keeps the first row of several with equal distance. Each distance is formed in long
  // double, while mindiff is stored back as a double, so a later row must beat the rounded best.
  // The label of the chosen row, cells[0], is returned as text.
  std::size_t best = 0;
  double mindiff = std::fabs(SD - Number(Cells(fine[0])[column]));
  for (std::size_t i = 1; i < fine.size(); ++i) {
    const long double distance =
        std::fabs(static_cast<long double>(SD) - Number(Cells(fine[i])[column]));
    if (distance < mindiff) mindiff = static_cast<double>(distance), best = i;
  }
  return Cells(fine[best])[0];
}

// The cell the programs compute, here node by node with simpson instead of
// the closed form: the integrand F = (1 - CF)^E of the cell, X, then X_per
// and X2 as the programs form them.
double g_F;
// Ignores its time argument and returns g_F, so simpson integrates a constant over the day.
// CellByNodes must set g_F before each call, and the shared global makes this usable from one
// thread at a time.
double Integrand(double) { return g_F; }
// Integrates the cell's F from T1 to T2 with 10000 Simpson intervals. X_per is then the percentage
// of DAY that X makes up. X2 turns X from radians into degrees and divides by 15 degrees an hour,
// giving hours. A DAY of 0, as in a polar night, makes the percentage 0/0.
void CellByNodes(const model::Parameters& P, double CF, double beta, double& X_per, double& X2) {
  model::SolarDay S{};
  model::ComputeSolarDay(P, S);
  model::CellValues cell{};
  model::EvaluateCell(S, model::ShapeTermsOf(S), P.shape, CF, beta, cell);
  g_F = cell.F;
  const double X = model::simpson(Integrand, S.T1, S.T2, 10000);
  X_per = 100 - ((S.DAY - X) * 100) / S.DAY;
  X2 = ((X * 180) / 3.141592653589793) / 15;
}

// Checks every value of `cube` (made for kStations, kDates and `grids`)
// against the programs run by hand.
void ExpectEveryValueAsByHand(const Cube& cube, const std::vector<double>& grids) {
  // The N grid is at grid positions 3 to 5, beta at 0 to 2 and SD at 6 to 8. Only beta takes the
  // 0.01 tolerance of Accumulated.
  const std::vector<double> N = Accumulated(grids[3], grids[4], grids[5], false),
                            beta = Accumulated(grids[0], grids[1], grids[2], true),
                            SD = Accumulated(grids[6], grids[7], grids[8], false);
  // Compares element by element with SameBits rather than ==, so a cube grid that summed its steps
  // in a different order fails here.
  const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!SameBits(a[i], b[i])) return false;
    return true;
  };
  EXPECT_TRUE(same(cube.Doubles("N"), N));
  EXPECT_TRUE(same(cube.Doubles("beta"), beta));
  EXPECT_TRUE(same(cube.Doubles("SD"), SD));
  EXPECT_EQ(cube.Strings("station_name"),
            (std::vector<std::string>{"ljubljana", "sydney", "ny-alesund"}));
  // The day of year of 21.06, 21.12 and 01.03 in a common year.
  EXPECT_EQ(cube.Ints("day"), (std::vector<int>{172, 355, 60}));
  EXPECT_EQ(cube.Ints("month"), (std::vector<int>{6, 12, 3}));
  EXPECT_EQ(cube.Ints("day_of_month"), (std::vector<int>{21, 21, 1}));
  // Both cubes are laid out as station, day, grid, beta, so a cell sits at ((s * nD + d) * nN + i)
  // * nB + j. The shapes are asserted before any of that indexing.
  const std::size_t nS = 3, nD = 3, nN = N.size(), nB = beta.size(), nSD = SD.size();
  ASSERT_EQ(cube.Shape("sunshine_percent"), (std::vector<std::size_t>{nS, nD, nN, nB}));
  ASSERT_EQ(cube.Shape("cloud_cover"), (std::vector<std::size_t>{nS, nD, nSD, nB}));
  const auto percent = cube.Doubles("sunshine_percent"), hours = cube.Doubles("sunshine_hours"),
             cover = cube.Doubles("cloud_cover"), sunrise = cube.Doubles("sunrise"),
             sunset = cube.Doubles("sunset"), day_length = cube.Doubles("day_length"),
             latitude = cube.Doubles("latitude"), longitude = cube.Doubles("longitude");
  // lat_min must equal the station file's minutes exactly.
  const std::vector<double> lat_min = cube.Doubles("lat_min");
  int polar_nights = 0;
  for (std::size_t s = 0; s < nS; ++s) {
    EXPECT_EQ(lat_min[s], kSites[s].fields[1]);
    for (std::size_t d = 0; d < nD; ++d) {
      SCOPED_TRACE(std::string(kSites[s].name) + " " + std::to_string(kDates[d].day) + "." +
                   std::to_string(kDates[d].month));
      // Runs both programs anew for each station and date, nine times in all for one cube.
      const ByHand files = RunByHand(kSites[s], kDates[d].day, kDates[d].month, grids);
      // The row-major index of the station-day, which also indexes sunrise, sunset and day_length.
      const std::size_t sd = s * nD + d;
      // The programs print coordinates with %1.4f and sun times with %1.2f, so the cube's doubles
      // must round to the same text.
      EXPECT_EQ(Fixed("%1.4f", latitude[s]), HeaderValue(files.header, "Geographical latitude: "));
      EXPECT_EQ(Fixed("%1.4f", longitude[s]),
                HeaderValue(files.header, "Geographical longitude: "));
      EXPECT_EQ(Fixed("%1.2f", sunrise[sd]), HeaderValue(files.header, "Sunrise: "));
      EXPECT_EQ(Fixed("%1.2f", sunset[sd]), HeaderValue(files.header, "Sunset: "));
      EXPECT_EQ(Fixed("%1.2f", day_length[sd]), HeaderValue(files.header, "Daytime: "));
      // Adds 1 for each station-day with no daylight. The count is checked after the loops.
      polar_nights += day_length[sd] == 0;
      model::Parameters P{};
      // The same 19 values as the input file, in the same order.
      const double values[19] = {kSites[s].fields[0],
                                 kSites[s].fields[1],
                                 kSites[s].fields[2],
                                 kSites[s].fields[3],
                                 kSites[s].fields[4],
                                 kSites[s].fields[5],
                                 double(kDates[d].day),
                                 double(kDates[d].month),
                                 grids[0],
                                 grids[1],
                                 grids[2],
                                 grids[3],
                                 grids[4],
                                 grids[5],
                                 grids[6],
                                 grids[7],
                                 grids[8],
                                 grids[9],
                                 grids[10]};
      // This copy needs model::Parameters to be exactly these 19 doubles in input order, since 152
      // bytes go in as a single block.
      std::memcpy(&P, values, sizeof values);
      // Forward: rows 2.. of the tables (heading, blank line).
      ASSERT_EQ(files.percentage.size(), 2 + nN);
      // Each forward cell is checked twice: against the table text at %1.1f, and bit for bit
      // against the value found by integration.
      for (std::size_t i = 0; i < nN; ++i) {
        const auto p_cells = Cells(files.percentage[2 + i]), h_cells = Cells(files.hours[2 + i]);
        ASSERT_EQ(p_cells.size(), 1 + nB);
        // The row label is N printed with %1.2f.
        EXPECT_EQ(p_cells[0], Fixed("%1.2f", N[i]));
        for (std::size_t j = 0; j < nB; ++j) {
          // The flat index of cell (s, d, i, j) in sunshine_percent and sunshine_hours.
          const std::size_t k = (sd * nN + i) * nB + j;
          EXPECT_EQ(Fixed("%1.1f", percent[k]), p_cells[1 + j]) << i << " " << j;
          EXPECT_EQ(Fixed("%1.1f", hours[k]), h_cells[1 + j]) << i << " " << j;
          double X_per, X2;
          CellByNodes(P, N[i], beta[j], X_per, X2);
          EXPECT_TRUE(SameBits(percent[k], X_per)) << percent[k] << " " << X_per;
          EXPECT_TRUE(SameBits(hours[k], X2)) << hours[k] << " " << X2;
        }
      }
      // Inverse: every cover the nearest of its column in calculations.txt,
      // and the text table's cell where the table has that column.
      ASSERT_EQ(files.fine.size(), 100u);
      // The inverse table has a heading and a blank line above its nSD rows.
      ASSERT_EQ(files.inverse.size(), 2 + nSD);
      // Each cover is checked against the nearest row of its beta column in calculations.txt,
      // column 1 + j after the label.
      for (std::size_t k = 0; k < nSD; ++k) {
        const auto cells = Cells(files.inverse[2 + k]);
        for (std::size_t j = 0; j < nB; ++j) {
          const std::string text = Fixed("%1.2f", cover[(sd * nSD + k) * nB + j]);
          EXPECT_EQ(text, NearestCover(files.fine, 1 + j, SD[k])) << k << " " << j;
          // Only where the table line has that column; a row can have fewer cells than there are
          // betas.
          if (1 + j < cells.size()) {
            EXPECT_EQ(text, cells[1 + j]) << k << " " << j;
          }
          // The stored cover must be the exact double parsed from its two-decimal text, so the
          // cube holds the label value itself.
          EXPECT_TRUE(SameBits(cover[(sd * nSD + k) * nB + j], Number(text)));
        }
      }
    }
  }
  EXPECT_EQ(polar_nights, 1);  // ny-alesund on 21 December
}

// Builds the example cube for three stations and three dates, then checks every value against the
// programs.
TEST(Cube, EveryValueAsTheProgramsComputeIt) {
  TempDir dir;
  WriteFile(dir / "stations.txt", kStations);
  WriteFile(dir / "template.txt", TemplateText(kExampleGrids));
  const auto run = RunCube(dir, std::string(kDatesOption) + " stations.txt template.txt out.nc");
  ASSERT_EQ(run.status, 0) << run.error;
  // On success without a terminal, the cube writes nothing to standard error or standard output.
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.output, "");
  Cube cube(dir / "out.nc");
  ASSERT_TRUE(cube.ok());
  ExpectEveryValueAsByHand(cube, kExampleGrids);
  // A polar night's percentages are NaN ("-nan" in the table, 0 / 0) and
  // its hours 0; the covers read 0.00.
  const auto percent = cube.Doubles("sunshine_percent");
  // Station 2 (ny-alesund), day 1 (21 December), N row 5 and beta 5: ((2 * 3 + 1) * 11 + 5) * 11 +
  // 5 = 907.
  EXPECT_EQ(Fixed("%1.1f", percent[((2 * 3 + 1) * 11 + 5) * 11 + 5]), "-nan");
}

// Beta grids whose heading row and table rows differ in length: the cube
// has one beta per row cell, and says so.
TEST(Cube, BetaIsTheRowsCellsWhereTheHeadingDiffers) {
  // cells is the number of betas Accumulated yields for the rows. heading is the number of heading
  // cells the cube reports in its heading_cells attribute.
  const struct {
    double beta_min, beta_max, beta_step;
    std::size_t cells, heading;
  } cases[] = {
      {0, 1, 0.35, 3, 4},        // 1.05 over no column
      {0, 0.05, 0.005, 13, 11},  // 0.055 and 0.06 under no heading cell
      {0, 1, 0.5, 3, 3},
  };
  // Each case changes only the beta grid, and sets SD to 0 to 100 in steps of 25, five rows, so
  // the nine by-hand runs per case stay small.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.beta_step);
    std::vector<double> grids = kExampleGrids;
    grids[0] = c.beta_min, grids[1] = c.beta_max, grids[2] = c.beta_step;
    grids[7] = 100, grids[8] = 25;
    TempDir dir;
    WriteFile(dir / "stations.txt", kStations);
    WriteFile(dir / "template.txt", TemplateText(grids));
    const auto run = RunCube(dir, std::string(kDatesOption) + " stations.txt template.txt out.nc");
    ASSERT_EQ(run.status, 0) << run.error;
    Cube cube(dir / "out.nc");
    ASSERT_TRUE(cube.ok());
    // The beta axis follows the rows' cells, not the heading.
    EXPECT_EQ(cube.Shape("beta"), std::vector<std::size_t>{c.cells});
    EXPECT_EQ(cube.Attribute("beta", "heading_cells"), static_cast<double>(c.heading));
    const std::string says = "Here the heading row has " + std::to_string(c.heading) +
                             " cells over rows of " + std::to_string(c.cells);
    // The comment should carry the sentence only when the two counts differ.
    EXPECT_EQ(cube.Text("beta", "comment").find(says) != std::string::npos, c.cells != c.heading)
        << cube.Text("beta", "comment");
    ExpectEveryValueAsByHand(cube, grids);
  }
}

// ---------------------------------------------------------------- through the day

// A template of shape 2 whose betas run from -1 to 1.5: the high noon sun of
// Ljubljana and Sydney in summer takes no beta above about 0.6 (E would
// fall below 0 at noon), and the N and SD grids pass 1 and 100.
const std::vector<double> kDiurnalGrids = {-1, 1.5, 0.5, 0, 1.25, 0.125, 0, 110, 12.5, 2014, 2};

// The values of the model through the day for a station and date, computed
// here with model::diurnal on the station's solar day.
void ExpectDiurnalValues(const Cube& cube) {
  // Takes the grids from the cube itself. ExpectEveryValueAsByHand already covers how the grids
  // are accumulated. With kDiurnalGrids these are 6 betas, -1 to 1.5, within the 0.01 tolerance;
  // 11 N values, since 0.125 adds exactly; and 9 SD values, 0 to 100.
  const std::vector<double> N = cube.Doubles("N"), beta = cube.Doubles("beta"),
                            SD = cube.Doubles("SD");
  const std::size_t nD = 3, nN = N.size(), nB = beta.size(), nSD = SD.size();
  ASSERT_EQ(nB, 6u);
  ASSERT_EQ(nN, 11u);
  const auto percent = cube.Doubles("sunshine_percent"), hours = cube.Doubles("sunshine_hours"),
             cover = cube.Doubles("cloud_cover"), day_length = cube.Doubles("day_length");
  int refused = 0, polar_night = 0;
  for (std::size_t s = 0; s < 3; ++s)
    for (std::size_t d = 0; d < nD; ++d) {
      SCOPED_TRACE(std::string(kSites[s].name) + " " + std::to_string(kDates[d].day) + "." +
                   std::to_string(kDates[d].month));
      const double* f = kSites[s].fields;
      // Builds the station's solar day from its six fields and the date, independently of the
      // cube.
      const model::SolarDay solar =
          model::SolarDayOf({f[0], f[1], f[2], f[3], f[4], f[5]}, kDates[d].day, kDates[d].month);
      const std::size_t sd = s * nD + d;
      // day_length must carry DAY1's bits.
      EXPECT_TRUE(SameBits(day_length[sd], solar.DAY1));
      polar_night += solar.DAY1 == 0;
      model::diurnal::Day day;
      // Builds the day's data once per station-day. Every beta and N below reads from it.
      model::diurnal::DayOf(solar, 2, day);
      for (std::size_t j = 0; j < nB; ++j) {
        for (std::size_t i = 0; i < nN; ++i) {
          const std::size_t k = (sd * nN + i) * nB + j;
          const model::diurnal::Sunshine cell = model::diurnal::SunshineOf(day, beta[j], N[i]);
          // NaN counts as equal to NaN, because the bitwise check alone may reject two NaNs.
          EXPECT_TRUE(SameBits(percent[k], cell.X_per) ||
                      (std::isnan(percent[k]) && std::isnan(cell.X_per)))
              << i << " " << j;
          EXPECT_TRUE(SameBits(hours[k], cell.X2) || (std::isnan(hours[k]) && std::isnan(cell.X2)))
              << i << " " << j;
          // No value above 100 percent, and none infinite.
          EXPECT_FALSE(percent[k] > 100 || std::isinf(percent[k]) || std::isinf(hours[k]));
          // N of 1.125 and 1.25 is above 1. With daylight, such cells must give no number in both
          // percentages and hours.
          if (N[i] > 1 && solar.DAY1 > 0) {
            EXPECT_TRUE(std::isnan(percent[k]) && std::isnan(hours[k]));
          }
        }
        // One fine column per beta serves every SD row of that beta.
        model::FineColumn fine;
        const bool column =
            model::diurnal::FillFineColumn(day, beta[j], fine) == model::diurnal::Refusal::kNone;
        // Counts only refusals with daylight, so the polar night's columns do not make the count
        // pass.
        refused += !column && solar.DAY1 > 0;
        for (std::size_t k = 0; k < nSD; ++k) {
          const double found = cover[(sd * nSD + k) * nB + j];
          // A refused column leaves every cover of that beta as NaN.
          if (!column) {
            EXPECT_TRUE(std::isnan(found)) << k << " " << j;
            continue;
          }
          // The cover must equal the entry of fine.M at twice the nearest index that
          // model::NearestCover finds for SD[k].
          EXPECT_TRUE(SameBits(found, fine.M[2 * model::NearestCover(fine, SD[k])]))
              << k << " " << j;
        }
      }
    }
  EXPECT_EQ(polar_night, 1);  // ny-alesund on 21 December
  EXPECT_GT(refused, 0);      // betas whose factor falls below 0 under a summer sun
}

// Checks the --diurnal cube against the model, against quorvane-series on the same inputs, and for
// its refusal of an unknown shape.
TEST(Cube, DiurnalGivesTheModelThroughTheDay) {
  TempDir dir;
  WriteFile(dir / "stations.txt", kStations);
  WriteFile(dir / "template.txt", TemplateText(kDiurnalGrids));
  const auto run =
      RunCube(dir, std::string(kDatesOption) + " --diurnal -j 2 stations.txt template.txt out.nc");
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.error, "");
  Cube cube(dir / "out.nc");
  ASSERT_TRUE(cube.ok());
  ExpectDiurnalValues(cube);
  EXPECT_EQ(cube.Text(nullptr, "evaluation"), "diurnal");
  EXPECT_NE(cube.Text(nullptr, "source").find("through the day"), std::string::npos);
  EXPECT_NE(cube.Text("cloud_cover", "comment").find("through the day"), std::string::npos);
  // The same rows through quorvane-series --diurnal: the cells of
  // Ljubljana on 21 June, covers and sunshine percentages as observations.
  std::string csv = "date,beta,cloud_cover,sunshine_percent\n";
  // Writes one row for each beta and each index up to the longer of N and SD, here 11 rows per
  // beta. The N field stays empty past the grid or above 1, and the SD field stays empty past the
  // 9 SD values. The read loop below must walk the rows in the same beta-major order.
  const std::vector<double> N = cube.Doubles("N"), beta = cube.Doubles("beta"),
                            SD = cube.Doubles("SD");
  for (double b : beta)
    for (std::size_t i = 0; i < std::max(N.size(), SD.size()); ++i)
      csv += "2014-06-21," + Fixed("%.17g", b) + "," +
             (i < N.size() && N[i] <= 1 ? Fixed("%.17g", N[i]) : std::string()) + "," +
             (i < SD.size() ? Fixed("%.17g", SD[i]) : std::string()) + "\n";
  WriteFile(dir / "rows.csv", csv);
  // The site and shape 2 match Ljubljana and the template, so each series row should reproduce
  // cube cells at station 0, day 0.
  const auto series = test_support::RunIn(dir.path(), SERIES_COMMAND,
                                          "--site '46 3 0 14 30 0' --shape 2 --diurnal rows.csv");
  ASSERT_EQ(series.status, 0) << series.error;
  const auto lines = test_support::Lines(series.output);
  // Splits a CSV line on commas. It pads to 15 fields, so fields the line lacks read as empty
  // strings.
  const auto fields = [&](std::size_t row) {
    std::vector<std::string> values;
    std::stringstream line(lines[row]);
    for (std::string field; std::getline(line, field, ',');) values.push_back(field);
    values.resize(15);
    return values;
  };
  const std::vector<std::string> names = fields(0);
  // Gives the index of a heading name, or names.size() (15) when it is absent.
  const auto column = [&](const char* name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  const std::size_t sunshine = column("model_sunshine_percent"),
                    nearest = column("model_cloud_cover");
  ASSERT_LT(nearest, names.size());
  const auto percent = cube.Doubles("sunshine_percent"), cover = cube.Doubles("cloud_cover");
  // Row 0 is the heading.
  std::size_t row = 1;
  for (std::size_t j = 0; j < beta.size(); ++j)
    for (std::size_t i = 0; i < std::max(N.size(), SD.size()); ++i, ++row) {
      ASSERT_LT(row, lines.size());
      const std::vector<std::string> values = fields(row);
      if (i < N.size() && N[i] <= 1) {
        // With station 0 and day 0 the cell index reduces to i * nB + j.
        const double p = percent[i * beta.size() + j];
        if (std::isnan(p)) {
          EXPECT_EQ(values[sunshine], "") << row;
        } else {
          EXPECT_TRUE(SameBits(Number(values[sunshine]), p)) << row << " " << values[sunshine];
        }
      }
      if (i < SD.size()) {
        const double c = cover[i * beta.size() + j];
        // The series prints the cover with two decimals and leaves it empty where the cube has
        // NaN.
        EXPECT_EQ(values[nearest], std::isnan(c) ? "" : Fixed("%1.2f", c)) << row;
      }
    }
  // Only the three shapes have a factor through the day.
  std::vector<double> unknown = kDiurnalGrids;
  // Position 18, the shape, set to 4. The run must exit with 1, name the shape, and leave no
  // out4.nc.
  unknown[10] = 4;
  WriteFile(dir / "template4.txt", TemplateText(unknown));
  const auto refused =
      RunCube(dir, std::string(kDatesOption) + " --diurnal stations.txt template4.txt out4.nc");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.error.find("shape 4"), std::string::npos) << refused.error;
  EXPECT_FALSE(test_support::Exists(dir / "out4.nc"));
}

// ---------------------------------------------------------------- metadata

TEST(Cube, MetadataForCFAndTheTools) {
  // Builds the example cube with two threads and checks its global and per-variable metadata.
  TempDir dir;
  WriteFile(dir / "stations.txt", kStations);
  WriteFile(dir / "template.txt", TemplateText(kExampleGrids));
  ASSERT_EQ(
      RunCube(dir, std::string(kDatesOption) + " -j 2 stations.txt template.txt out.nc").status, 0);
  Cube cube(dir / "out.nc");
  ASSERT_TRUE(cube.ok());
  EXPECT_EQ(cube.Text(nullptr, "Conventions"), "CF-1.8");
  EXPECT_NE(cube.Text(nullptr, "title").find("per station and day"), std::string::npos);
  // The history must hold the run's own arguments exactly as given.
  EXPECT_NE(cube.Text(nullptr, "history")
                .find(" quorvane-cube --dates 21.06,21.12,01.03 -j 2 stations.txt template.txt "
                      "out.nc"),
            std::string::npos)
      << cube.Text(nullptr, "history");
  EXPECT_EQ(cube.Text(nullptr, "programs"), "cover2sd sd2cover");
  EXPECT_EQ(cube.Text(nullptr, "evaluation"), "daily");
  // The template's grids, year and shape, as read.
  for (int i = 8; i < 19; ++i)
    EXPECT_EQ(cube.Attribute(nullptr, model::ParameterName(i)), kExampleGrids[i - 8]) << i;
  // Units on every variable but the names; standard names where CF has one.
  for (const std::string& name : cube.Variables())
    if (name != "station_name") {
      EXPECT_NE(cube.Text(name.c_str(), "units"), "<none>") << name;
    }
  const struct {
    const char* variable;
    const char* units;
    const char* standard_name;
  } described[] = {
      {"sunshine_percent", "percent", "<none>"},
      {"sunshine_hours", "hours", "duration_of_sunshine"},
      {"cloud_cover", "1", "cloud_area_fraction"},
      {"N", "1", "cloud_area_fraction"},
      {"SD", "percent", "<none>"},
      {"beta", "1", "<none>"},
      {"latitude", "degrees_north", "latitude"},
      {"longitude", "degrees_east", "longitude"},
      {"sunrise", "hours", "<none>"},
      {"day_length", "hours", "<none>"},
  };
  // Each listed variable must have exactly these units and standard name, and some long_name.
  for (const auto& d : described) {
    EXPECT_EQ(cube.Text(d.variable, "units"), d.units) << d.variable;
    EXPECT_EQ(cube.Text(d.variable, "standard_name"), d.standard_name) << d.variable;
    EXPECT_NE(cube.Text(d.variable, "long_name"), "<none>") << d.variable;
  }
  // The layout as ncdump shows it: the record dimension, chunks of one
  // station and all its days, shuffle and deflate, NaN as the fill value
  // where a value may be no number.
  if (!Have("ncdump")) GTEST_SKIP() << "ncdump (Debian package netcdf-bin) is not installed";
  // -s makes ncdump also list the storage attributes, such as _ChunkSizes, _Shuffle and
  // _DeflateLevel.
  const std::string header = Output("ncdump -hs '" + (dir / "out.nc") + "'");
  // The chunk sizes 1, 3, 11, 11 are one station with all three days and the whole N or SD grid by
  // the whole beta grid.
  for (const char* line : {
           "station = UNLIMITED ; // (3 currently)",
           "double sunshine_percent(station, day, N, beta) ;",
           "sunshine_percent:_FillValue = NaN ;",
           "sunshine_percent:_ChunkSizes = 1, 3, 11, 11 ;",
           "sunshine_percent:_Shuffle = \"true\" ;",
           "sunshine_percent:_DeflateLevel = 1 ;",
           "sunshine_hours:_FillValue = NaN ;",
           "double cloud_cover(station, day, SD, beta) ;",
           "cloud_cover:_ChunkSizes = 1, 3, 11, 11 ;",
           "cloud_cover:_DeflateLevel = 1 ;",
           "sunrise:_ChunkSizes = 1, 3 ;",
           "string station_name(station) ;",
           ":_Format = \"netCDF-4\" ;",
       })
    EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
}

// Each choice of programs writes only the variables of that half. forward means N and
// sunshine_percent; inverse means SD and cloud_cover.
TEST(Cube, OnlyTheProgramsChosen) {
  const struct {
    const char* programs;
    bool forward, inverse;
  } cases[] = {{"cover2sd", true, false}, {"sd2cover", false, true}, {"both", true, true}};
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "stations.txt", kStations);
    WriteFile(dir / "template.txt", TemplateText(kExampleGrids));
    // --days 59-60 gives day-of-year axis 59 and 60 with months 2 and 3.
    const auto run = RunCube(dir, std::string("--days 59-60 --programs=") + c.programs +
                                      " stations.txt template.txt out.nc");
    ASSERT_EQ(run.status, 0) << run.error;
    Cube cube(dir / "out.nc");
    EXPECT_EQ(cube.Has("N"), c.forward) << c.programs;
    EXPECT_EQ(cube.Has("sunshine_percent"), c.forward) << c.programs;
    EXPECT_EQ(cube.Has("SD"), c.inverse) << c.programs;
    EXPECT_EQ(cube.Has("cloud_cover"), c.inverse) << c.programs;
    EXPECT_EQ(cube.Ints("day"), (std::vector<int>{59, 60}));  // 28 February, 1 March
    EXPECT_EQ(cube.Ints("month"), (std::vector<int>{2, 3}));
  }
}

// ---------------------------------------------------------------- scale-out

// The cube of a station list equals the join of the cubes of its parts:
// NCO's ncrcat appends along the record dimension, station.
TEST(Cube, PartsJoinedWithNCOAreTheWhole) {
  // Part 1 takes the comment line, ljubljana and sydney. Part 2 takes ny-alesund, the line after
  // the blank. ncrcat then concatenates the parts along station, the record dimension.
  if (!Have("ncrcat")) GTEST_SKIP() << "ncrcat (Debian package nco) is not installed";
  TempDir dir;
  const auto lines = test_support::Lines(kStations);
  WriteFile(dir / "all.txt", kStations);
  WriteFile(dir / "part1.txt", lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");
  WriteFile(dir / "part2.txt", lines[4] + "\n");
  WriteFile(dir / "template.txt", TemplateText(kExampleGrids));
  for (const char* part : {"all", "part1", "part2"})
    ASSERT_EQ(RunCube(dir, std::string("--days 170-175 -j 1 ") + part + ".txt template.txt " +
                               part + ".nc")
                  .status,
              0)
        << part;
  ASSERT_EQ(
      std::system(("cd '" + dir.path() + "' && ncrcat -O part1.nc part2.nc joined.nc").c_str()), 0);
  Cube whole(dir / "all.nc"), joined(dir / "joined.nc");
  ASSERT_TRUE(whole.ok() && joined.ok());
  EXPECT_EQ(joined.Strings("station_name"), whole.Strings("station_name"));
  // Every variable but the names must match in shape and bit for bit, with NaN matching NaN.
  for (const std::string& name : whole.Variables()) {
    if (name == "station_name") continue;
    EXPECT_EQ(joined.Shape(name.c_str()), whole.Shape(name.c_str())) << name;
    const auto a = whole.Doubles(name.c_str()), b = joined.Doubles(name.c_str());
    ASSERT_EQ(a.size(), b.size()) << name;
    for (std::size_t i = 0; i < a.size(); ++i)
      ASSERT_TRUE(SameBits(a[i], b[i]) || (std::isnan(a[i]) && std::isnan(b[i])))
          << name << "[" << i << "]";
  }
}

// ---------------------------------------------------------------- refusals

// Bad input as a table: the cube's message and status, and nothing created
// or changed.  The station list, the template, --days, --dates and
// --programs are quorvane-batch's, so the batch, run on the same input (with
// OUTDIR "out"), refuses each of those with the same status and the same
// message but for the command's name.  -j is the cube's own (threads, not
// runs at a time).
TEST(Cube, BadInputIsRefusedAndCreatesNothingAsInTheBatch) {
  // long_name is one byte past the 255-byte limit. Its message shows only the first 60 bytes
  // followed by "...".
  const std::string ok = "a 46 3 0 14 30 0\n", tpl = TemplateText(kExampleGrids);
  const std::string long_name(256, 'n');
  const struct {
    const char* what;
    std::string stations, template_text, args, message;
    int status;
  } cases[] = {
      {"a missing field", "a 46 3 0 14 30\n", tpl, "",
       "quorvane-cube: stations.txt: line 1: field 7 (lon_sec) is missing\n", 1},
      {"an extra field", "# x\na 46 3 0 14 30 0 9\n", tpl, "",
       "quorvane-cube: stations.txt: line 2: field 8: \"9\" is one field too many\n", 1},
      {"a field that is no number", "a 46 3 0 14,5 30 0\r\n", tpl, "",
       "quorvane-cube: stations.txt: line 1: field 5 (lon_deg): \"14,5\" is no number\n", 1},
      {"an unsafe name", "../x 46 3 0 14 30 0\n", tpl, "",
       "quorvane-cube: stations.txt: line 1: field 1 (name): \"../x\" is not a name of letters, "
       "digits, '.', '-' and '_' of at most 255 bytes\n",
       1},
      {"a name of 256 bytes", long_name + " 46 3 0 14 30 0\n", tpl, "",
       "quorvane-cube: stations.txt: line 1: field 1 (name): \"" + long_name.substr(0, 60) +
           "...\" is not a name of letters, digits, '.', '-' and '_' of at most 255 bytes\n",
       1},
      {"a control character in a name",
       "a\x01"
       "b 46 3 0 14 30 0\n",
       tpl, "",
       "quorvane-cube: stations.txt: line 1: field 1 (name): \"a\\x01b\" is not a name of "
       "letters, digits, '.', '-' and '_' of at most 255 bytes\n",
       1},
      {"a duplicate name", ok + ok, tpl, "",
       "quorvane-cube: stations.txt: line 2: field 1 (name): \"a\" is the name of line 1 too\n", 1},
      {"no station", "# none\n", tpl, "", "quorvane-cube: stations.txt: no station\n", 1},
      {"a template of 18 numbers", ok, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n", "",
       "quorvane-cube: template.txt: position 18 (shape): no number (end of file)\n", 1},
      {"a template with a decimal comma", ok, "46 3 0 14 30 0 21 6 0 1 0,1\n", "",
       "quorvane-cube: template.txt: position 11 (N_min): no number (found \",1\")\n", 1},
      {"a template with a control character", ok, "46 3 0 14 30 0 21 6 0 1 0.1 0 1 \x01\n", "",
       "quorvane-cube: template.txt: position 13 (N_step): no number (found \"?\")\n", 1},
      {"a template whose beta grid never ends", ok,
       "46 3 0 14 30 0 21 6 0 1 0 0 1 0.1 0 100 10 2014 1\n", "",
       "quorvane-cube: template.txt: cover2sd: input.txt: beta grid (position 8 beta_min 0, "
       "position 9 "
       "beta_max 1, position 10 beta_step 0): the step is not above zero, so the grid never "
       "ends\n",
       1},
      {"an SD grid that never ends, for sd2cover", ok,
       "46 3 0 14 30 0 21 6 0 1 0.1 0 1 0.1 0 100 -10 2014 1\n", "--programs sd2cover",
       "quorvane-cube: template.txt: sd2cover: input.txt: SD grid (position 14 SD_min 0, "
       "position 15 "
       "SD_max 100, position 16 SD_step -10): the step is not above zero, so the grid never "
       "ends\n",
       1},
      {"a day outside the year", ok, tpl, "--days 0-3",
       "quorvane-cube: --days: day 0 is outside 1 to 365\n", 2},
      {"a day past the year", ok, tpl, "--days=360-366",
       "quorvane-cube: --days: day 366 is outside 1 to 365\n", 2},
      {"days backwards", ok, tpl, "--days 9-3", "quorvane-cube: --days: 9 is after 3\n", 2},
      {"no such date", ok, tpl, "--dates 21.06,29.02",
       "quorvane-cube: --dates: \"29.02\" is not a day of the common year (no 29.02, months 1 to "
       "12)\n",
       2},
      {"no date", ok, tpl, "--dates ''",
       "quorvane-cube: --dates needs DD.MM,...\nTry 'quorvane-cube --help'.\n", 2},
      {"days given twice", ok, tpl, "--days 1-5 --days 10-12",
       "quorvane-cube: --days is given twice\nTry 'quorvane-cube --help'.\n", 2},
      {"programs given twice", ok, tpl, "--programs cover2sd --programs sd2cover",
       "quorvane-cube: --programs is given twice\nTry 'quorvane-cube --help'.\n", 2},
      {"a date twice", ok, tpl, "--dates 21.06,21.06",
       "quorvane-cube: --dates: \"21.06\" is given twice\n", 2},
      {"days and dates", ok, tpl, "--days 1-3 --dates 21.06",
       "quorvane-cube: --days and --dates exclude each other\n", 2},
      {"an unknown program", ok, tpl, "--programs both2",
       "quorvane-cube: --programs: \"both2\" is none of cover2sd, sd2cover, both\n", 2},
      {"no threads", ok, tpl, "-j 0",
       "quorvane-cube: -j: \"0\" is no number of threads (1 to 999999)\n", 2},
      {"threads that are no number", ok, tpl, "-jx",
       "quorvane-cube: -j: \"x\" is no number of threads (1 to 999999)\n", 2},
      {"threads given twice", ok, tpl, "-j 2 -j 1",
       "quorvane-cube: -j is given twice\nTry 'quorvane-cube --help'.\n", 2},
  };
  // An earlier out.nc stands in the folder for each case. An unchanged snapshot then shows it was
  // neither replaced nor left beside an unfinished file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "stations.txt", c.stations);
    WriteFile(dir / "template.txt", c.template_text);
    WriteFile(dir / "out.nc", "an earlier cube\n");
    const auto before = Snapshot(dir.path());
    const auto run = RunCube(dir, c.args + " stations.txt template.txt out.nc");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.error, c.message);
    EXPECT_EQ(Snapshot(dir.path()), before) << "nothing is created or changed";
    // Options that begin with -j belong to the cube alone, so those cases, "-jx" included, skip
    // the batch.
    if (c.args.rfind("-j", 0) == 0) continue;
    const auto by_batch =
        test_support::RunIn(dir.path(), BATCH_COMMAND, c.args + " stations.txt template.txt out");
    EXPECT_EQ(by_batch.status, c.status);
    // The same message under the batch's name (in the usage hint too).
    std::string expected = c.message;
    // 13 is the length of "quorvane-cube". Every occurrence is replaced, the one in the usage hint
    // too.
    for (std::size_t at; (at = expected.find("quorvane-cube")) != std::string::npos;)
      expected.replace(at, 13, "quorvane-batch");
    EXPECT_EQ(by_batch.error, expected);
    EXPECT_EQ(Snapshot(dir.path()), before) << "the batch creates nothing either";
  }
}

// Only the start of each message is compared, since some messages go on, or, like the
// standard-output one, lack the final newline here.
TEST(Cube, CommandLineAndFilesThatCannotServe) {
  const std::string usage = "usage: quorvane-cube [options] [--] STATIONS TEMPLATE OUT.nc\n";
  const struct {
    const char* what;
    std::string args, message_start;
    int status;
  } cases[] = {
      {"an unknown option", "--frobnicate s.txt t.txt out.nc",
       "quorvane-cube: unknown option --frobnicate\nTry 'quorvane-cube --help'.\n", 2},
      {"too few names", "s.txt t.txt",
       "quorvane-cube: three names are needed (STATIONS TEMPLATE OUT.nc), 2 given\n", 2},
      {"too many names", "s.txt t.txt out.nc more.nc",
       "quorvane-cube: three names are needed (STATIONS TEMPLATE OUT.nc), 4 given\n", 2},
      {"-j without a number", "s.txt t.txt out.nc -j", "quorvane-cube: -j needs a number\n", 2},
      {"no station list", "nonexistent.txt t.txt out.nc",
       "quorvane-cube: nonexistent.txt: cannot open: No such file or directory\n", 1},
      {"a station list that is a folder", "folder t.txt out.nc",
       "quorvane-cube: folder: cannot read: Is a directory\n", 1},
      {"a template that is a FIFO", "s.txt fifo out.nc",
       "quorvane-cube: fifo: cannot read: not a regular file\n", 1},
      {"a template that is a folder", "s.txt folder out.nc",
       "quorvane-cube: folder: cannot read: Is a directory\n", 1},
      {"a folder at the output's name", "s.txt t.txt folder",
       "quorvane-cube: folder: cannot open for writing: Is a directory\n", 1},
      {"an empty output name", "s.txt t.txt ''", "quorvane-cube: OUT.nc is empty\n", 2},
      {"an output in no folder", "s.txt t.txt none/out.nc",
       "quorvane-cube: none/out.nc: cannot open for writing: No such file or directory\n", 1},
      {"standard output as the output", "s.txt t.txt -",
       "quorvane-cube: OUT.nc: a NetCDF file cannot go to standard output (-)", 2},
      // Refused before anything is read: the station list would be refused too.
      {"the station list as the output", "folder/../bad.txt t.txt bad.txt",
       "quorvane-cube: bad.txt: is the station list folder/../bad.txt; give OUT.nc another "
       "file\nTry 'quorvane-cube --help'.\n",
       2},
      {"the template as the output", "s.txt t.txt link",
       "quorvane-cube: link: is the template t.txt; give OUT.nc another file\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // bad.txt has four fields and would be refused as a station list. The symlink named link
    // resolves to t.txt.
    WriteFile(dir / "s.txt", "a 46 3 0 14 30 0\n");
    WriteFile(dir / "t.txt", TemplateText(kExampleGrids));
    WriteFile(dir / "bad.txt", "a 46 3 0 14\n");
    // A folder and a FIFO serve as inputs and outputs that cannot be used.
    mkdir((dir / "folder").c_str(), 0755);
    mkfifo((dir / "fifo").c_str(), 0644);
    EXPECT_EQ(symlink("t.txt", (dir / "link").c_str()), 0);
    const auto before = Snapshot(dir.path());
    // Each case must leave the folder as it found it, whatever the status.
    const auto run = RunCube(dir, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.error.substr(0, c.message_start.size()), c.message_start) << run.error;
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
  TempDir dir;
  // --help prints the usage line first, to standard output, with status 0.
  const auto help = RunCube(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.substr(0, usage.size()), usage);
  // "--" ends the options: a station list named like one.
  WriteFile(dir / "-s.txt", "a 46 3 0 14 30 0\n");
  WriteFile(dir / "t.txt", TemplateText(kExampleGrids));
  EXPECT_EQ(RunCube(dir, "--dates 1.01 -- -s.txt t.txt out.nc").status, 0);
  EXPECT_TRUE(Cube(dir / "out.nc").ok());
}

// ---------------------------------------------------------------- interrupts

TEST(Cube, InterruptedLeavesTheEarlierFileAlone) {
  // Each signal gets a fresh folder and its own run.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TempDir dir, io;
    std::string stations;
    // Forty stations and about five hundred betas keep the run long enough to be caught while it
    // is writing.
    for (int i = 0; i < 40; ++i) stations += "s" + std::to_string(i) + " 46 3 0 14 30 0\n";
    WriteFile(dir / "stations.txt", stations);
    // Beta 0 to 1 by 0.002: each station's year takes a while.
    WriteFile(dir / "template.txt", "46 3 0 14 30 0 21 6 0 1 0.002 0 1 0.05 0 100 5 2014 1\n");
    WriteFile(dir / "out.nc", "an earlier cube\n");
    const auto before = Snapshot(dir.path());
    // exec replaces the shell with the cube, so pid is the cube's process: the signal reaches it,
    // and waitpid reports its own death.
    const std::string command = "cd '" + dir.path() + "' && exec '" + CUBE_COMMAND +
                                "' -j 2 stations.txt template.txt out.nc >'" + (io / "out") +
                                "' 2>'" + (io / "err") + "' </dev/null";
    // _exit skips the atexit handlers and buffers that the child shares with the test, in case
    // execl fails.
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until the unfinished file stands beside the earlier one.
    bool started = false;
    // Polls every 5 ms, about 15 seconds at most, for a file whose name starts with
    // out.nc.unfinished-. That file shows the writing has begun.
    for (int i = 0; i < 3000 && !started; ++i) {
      for (const auto& entry : Snapshot(dir.path()))
        started = started || entry.first.rfind("out.nc.unfinished-", 0) == 0;
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(started);
    // Waits a little longer so the signal lands mid-write.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, signal_number);
    int raw = 0;
    waitpid(pid, &raw, 0);
    // The cube must die by the signal itself, not exit with a status.
    ASSERT_TRUE(WIFSIGNALED(raw)) << ReadFile(io / "err");
    EXPECT_EQ(WTERMSIG(raw), signal_number);
    // The unfinished file must be gone, and out.nc must still be the earlier text.
    EXPECT_EQ(Snapshot(dir.path()), before) << "only the earlier file, unchanged";
  }
}

// A file-size limit (as a full disk would) while the cube is written: the
// earlier file stays, by the signal or, where it is ignored, with a message.
TEST(Cube, AFileSizeLimitLeavesTheEarlierFileAlone) {
  // The first case keeps SIGXFSZ's default, which ends the process. In the second the shell
  // ignores SIGXFSZ, the exec'd cube inherits that, and the write fails with EFBIG instead.
  const struct {
    const char* shell;  // run before the command
    int status;
    const char* message;
  } cases[] = {
      {"ulimit -f 64", 128 + SIGXFSZ, ""},
      {"ulimit -f 64; trap '' XFSZ", 1,
       "quorvane-cube: out.nc: cannot write: File too large (NetCDF: HDF error)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shell);
    TempDir dir, io;
    WriteFile(dir / "stations.txt", kStations);
    WriteFile(dir / "template.txt", TemplateText(kExampleGrids));
    WriteFile(dir / "out.nc", "an earlier cube\n");
    const auto before = Snapshot(dir.path());
    const std::string command = "cd '" + dir.path() + "' && " + c.shell + "; exec '" +
                                CUBE_COMMAND + "' stations.txt template.txt out.nc >'" +
                                (io / "out") + "' 2>'" + (io / "err") + "' </dev/null";
    // The outer 2>/dev/null hides the shells' own messages, so err holds only the cube's.
    const int raw = std::system(("/bin/sh -c \"" + command + "\" 2>/dev/null").c_str());
    // Depending on how the shells pass it on, a death by signal reaches system either as a
    // termination or as exit status 128 + n. Both map to the same number here.
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    EXPECT_EQ(status, c.status) << ReadFile(io / "err");
    EXPECT_EQ(ReadFile(io / "err"), c.message);
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

}  // namespace

namespace {

// Progress on a terminal: a cube shows its station-days done of all,
// redrawn in place and erased at the end (QUORVANE_PROGRESS_AFTER=0 draws
// it from the start, where a run of a second would be needed); without a
// terminal, or with --quiet, standard error stays empty, and the file is the
// same either way (but for its history).
TEST(Cube, ProgressOnATerminalOnly) {
  // Runs the cube three times: on a terminal with progress, on a terminal with --quiet, and
  // without a terminal. It then compares the first and last files.
  TempDir dir;
  WriteFile(dir / "stations.txt", kStations);
  WriteFile(dir / "template.txt", TemplateText(kExampleGrids));
  // The environment assignment in front of the command makes progress start at once.
  const std::string cube = "QUORVANE_PROGRESS_AFTER=0 '" + test_support::CommandPath(CUBE_COMMAND) +
                           "' -j 1 stations.txt template.txt ";
  const test_support::Run shown = test_support::RunOnTerminal(dir.path(), cube + "shown.nc");
  ASSERT_EQ(shown.status, 0) << shown.output;
  EXPECT_NE(shown.output.find("\rquorvane-cube: "), std::string::npos) << shown.output;
  // Three stations by 365 days gives 1095 station-days.
  EXPECT_NE(shown.output.find(" of 1095 station-days), 0:0"), std::string::npos) << shown.output;
  // The output must end with a carriage return and an erase-to-end-of-line, clearing the progress
  // line.
  EXPECT_EQ(shown.output.substr(shown.output.size() - 4), "\r\033[K") << shown.output;
  const test_support::Run quiet =
      test_support::RunOnTerminal(dir.path(), cube + "--quiet quiet.nc");
  ASSERT_EQ(quiet.status, 0) << quiet.output;
  EXPECT_EQ(quiet.output, "");
  const test_support::Run plain = RunCube(dir, "-j 1 stations.txt template.txt plain.nc");
  ASSERT_EQ(plain.status, 0) << plain.error;
  EXPECT_EQ(plain.error, "");
  // The dumps but for their first line (the file's name) and the history.
  const auto dump = [&](const char* name) {
    return Output("ncdump '" + dir / name + "' | tail -n +2 | grep -v ':history = '");
  };
  const std::string shown_dump = dump("shown.nc"), plain_dump = dump("plain.nc");
  // EXPECT_TRUE avoids printing two whole dumps when they differ.
  EXPECT_TRUE(shown_dump == plain_dump);
  // Guards against two empty dumps passing as equal.
  EXPECT_NE(plain_dump.find("sunshine_percent"), std::string::npos);
}

// 300 stations of a whole year on the smallest grids: 109,500 station-days
// in a few hundred blocks, one update of the line each, which a look at the
// clock every few thousand updates never saw.
TEST(Cube, ProgressOnATerminalWithFewBlocksOfManyDays) {
  TempDir dir;
  std::string stations;
  // Latitudes 40 to 59 and longitudes 0 to 29 vary the sun across the stations.
  for (int s = 0; s < 300; ++s)
    stations += "s" + std::to_string(s) + " " + std::to_string(40 + s % 20) + " 0 0 " +
                std::to_string(s % 30) + " 0 0\n";
  WriteFile(dir / "stations.txt", stations);
  // Beta, N and SD each take three values: 0, 0.5 and 1, or 0, 50 and 100.
  WriteFile(dir / "template.txt", TemplateText({0, 1, 0.5, 0, 1, 0.5, 0, 100, 50, 2014, 1}));
  const test_support::Run shown = test_support::RunOnTerminal(
      dir.path(), "QUORVANE_PROGRESS_AFTER=0 '" + test_support::CommandPath(CUBE_COMMAND) +
                      "' -j 2 --programs cover2sd stations.txt template.txt out.nc");
  ASSERT_EQ(shown.status, 0) << shown.output;
  // 300 stations by 365 days gives 109500 station-days. Even with few updates, a progress line
  // must be drawn.
  EXPECT_NE(shown.output.find(" of 109500 station-days), 0:0"), std::string::npos) << shown.output;
  EXPECT_EQ(shown.output.substr(shown.output.size() - 4), "\r\033[K") << shown.output;
}

}  // namespace
