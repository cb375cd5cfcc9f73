// The cube as a NetCDF-4 file (see cube_file.hpp).
#include "cube/cube_file.hpp"

#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "support/files.hpp"
#include "support/number_text.hpp"

namespace cube {
namespace {

// Chunks of about a megabyte: large enough that the library's bookkeeping
// stays small against the data, small enough that reading one cell
// decompresses little.
constexpr std::size_t kChunkCells = (std::size_t{1} << 20) / sizeof(double);
// Station chunks of the one-dimensional station variables.
constexpr std::size_t kStationChunk = 1024;
// deflate level: the fastest; with shuffle, doubles of one grid compress
// well already.
constexpr int kDeflateLevel = 1;

// The shape of a chunk of a (station, day, rows, beta) variable.
struct ChunkShape {
  // Counts of days, table rows and beta cells in one chunk; ChunkOf keeps each at least 1, so no
  // chunk dimension is ever zero.
  std::size_t days, rows, cells;
};

// Fills the innermost axis first: as many beta cells as kChunkCells (131072 doubles) allows, then
// as many whole rows as fit beside them, and more than one day only when the chunk already holds
// each day's whole table. Example: 50 cells, 101 rows, 365 days gives cells 50, rows min(101,
// 131072 / 50 = 2621) = 101, then days min(365, 131072 / 5050) = 25, since 26 days would need
// 131300 cells.
ChunkShape ChunkOf(std::size_t days, std::size_t rows, std::size_t cells) {
  ChunkShape c;
  // The max with 1 keeps an empty grid from giving a zero chunk size and keeps the division on the
  // next line from dividing by zero.
  c.cells = std::max<std::size_t>(1, std::min(cells, kChunkCells));
  c.rows = std::max<std::size_t>(1, std::min(rows, kChunkCells / c.cells));
  // A grid cut into partial rows or cells leaves days at 1; an empty grid (0 cells, chunk 1) also
  // fails the equality and gets 1 day.
  c.days = c.rows == rows && c.cells == cells
               ? std::max<std::size_t>(1, std::min(days, kChunkCells / (c.rows * c.cells)))
               : 1;
  return c;
}

// The larger of the N and SD row counts, so that the day count DaysPerChunk derives from it keeps
// a chunk of either value variable within kChunkCells.
std::size_t WidestRows(const Layout& layout) {
  return std::max(layout.grids.N.size(), layout.grids.SD.size());
}

// "NAME: cannot write: " and the cause: the system's reason where the
// library failed on one (a full disk), and the library's message.
bool FailWrite(const std::string& name, int status, int error) {
  // With errno set the message carries both the system's reason and the library's; otherwise only
  // the library's.
  if (error != 0)
    return support::Fail("%s: cannot write: %s (%s)", name.c_str(), std::strerror(error),
                         nc_strerror(status));
  return support::Fail("%s: cannot write: %s", name.c_str(), nc_strerror(status));
}

// Defines and writes, remembering the first failure.
class Writer {
 public:
  // name_ is held by reference, so the string passed in must outlive the Writer; CreateCube passes
  // file.name, which does.
  Writer(int ncid, const std::string& name) : ncid_(ncid), name_(name) {}
  bool ok() const { return status_ == NC_NOERR; }
  // Keeps only the first failing status and its errno; later calls still run but cannot overwrite
  // it, so the message names the first cause.
  bool Check(int status) {
    // The comma operator sets both members together, and only on the first failure.
    if (ok() && status != NC_NOERR) status_ = status, error_ = errno;
    return ok();
  }
  bool Fail() const { return FailWrite(name_, status_, error_); }

  // Returns -1 when the definition fails; variables defined on that id then fail too, but the
  // status kept is still the first.
  int Dim(const char* name, std::size_t size) {
    int id = -1;
    Check(nc_def_dim(ncid_, name, size, &id));
    return id;
  }
  // The list is copied into a vector to hand the library a pointer and a count; its order is the
  // variable's dimension order.
  int Var(const char* name, nc_type type, std::initializer_list<int> dims) {
    int id = -1;
    const std::vector<int> d(dims);
    Check(nc_def_var(ncid_, name, type, static_cast<int>(d.size()), d.data(), &id));
    return id;
  }
  void Text(int var, const char* name, const std::string& text) {
    Check(nc_put_att_text(ncid_, var, name, text.size(), text.c_str()));
  }
  void Number(int var, const char* name, double value) {
    Check(nc_put_att_double(ncid_, var, name, NC_DOUBLE, 1, &value));
  }
  // units, long_name and, where CF has one, standard_name.
  void Describe(int var, const char* units, const std::string& long_name,
                const char* standard_name = nullptr) {
    if (units != nullptr) Text(var, "units", units);
    Text(var, "long_name", long_name);
    if (standard_name != nullptr) Text(var, "standard_name", standard_name);
  }
  // One chunk size per dimension, in the variable's dimension order; with compress, shuffle and
  // deflate are both switched on at kDeflateLevel.
  void Chunks(int var, std::initializer_list<std::size_t> chunks, bool compress) {
    const std::vector<std::size_t> c(chunks);
    Check(nc_def_var_chunking(ncid_, var, NC_CHUNKED, c.data()));
    if (compress) Check(nc_def_var_deflate(ncid_, var, 1, 1, kDeflateLevel));
  }
  // No fill value: every value is written.
  void NoFill(int var) { Check(nc_def_var_fill(ncid_, var, 1, nullptr)); }
  // NaN marks a value that is not a number (a polar night's percentages).
  void NaNFill(int var) {
    // Values never written read back as NaN.
    const double nan = NAN;
    Check(nc_def_var_fill(ncid_, var, 0, &nan));
  }
  // start and count need one entry per dimension of the variable; errno is cleared first so that
  // error_ holds the cause of this write alone.
  void Put(int var, std::initializer_list<std::size_t> start,
           std::initializer_list<std::size_t> count, const double* values) {
    errno = 0;
    // After an earlier failure nothing more is written.
    if (ok()) Check(nc_put_vara_double(ncid_, var, start.begin(), count.begin(), values));
  }
  // A one-dimensional int variable from index 0, count values.
  void Put(int var, std::size_t count, const int* values) {
    const std::size_t start = 0;
    errno = 0;
    if (ok()) Check(nc_put_vara_int(ncid_, var, &start, &count, values));
  }
  void Put(int var, const std::vector<double>& values) {
    const std::size_t start = 0, count = values.size();
    errno = 0;
    if (ok()) Check(nc_put_vara_double(ncid_, var, &start, &count, values.data()));
  }

 private:
  // The file's id from nc_create; Writer never closes it.
  int ncid_;
  const std::string& name_;
  // NC_NOERR until the first failing call.
  int status_ = NC_NOERR;
  int error_ = 0;  // errno where the library failed, for its cause
};

// Copies the text into a std::string before the local buffer goes out of scope.
std::string Shortest(double value) {
  support::NumberText text;
  return support::ShortestText(value, text);
}

// The grids of the template and the other values that serve every station
// and day, as global attributes named after the positions of input.txt.
void DescribeTemplate(Writer& w, const Layout& layout) {
  // Each position from kFirstTemplatePosition to 18 becomes a double attribute named by
  // ParameterName, so the file states every template value a station's run shares.
  for (int i = model::run_template::kFirstTemplatePosition; i < model::kParameterCount; ++i)
    w.Number(NC_GLOBAL, model::ParameterName(i), model::ParameterAt(layout.templ, i));
}

// Stated once as a global attribute, because the shape code is a template value and not a
// dimension.
const char* kShapeComment =
    "cloud shape code (global attribute shape): 1 cuboidal, 2 cylindrical, 3 semi-ellipsoidal; "
    "with any other code the shape factor stays 0 and every percentage is 100";

// Dimension ids; N and SD stay -1 when their program is not part of the run.
struct Ids {
  int station, day, N, beta, SD;
};

void DefineDimensions(Writer& w, const Layout& layout, Ids& d) {
  // Unlimited: the station dimension takes its length from what is written, here from the names
  // CreateCube puts after nc_enddef.
  d.station = w.Dim("station", NC_UNLIMITED);
  d.day = w.Dim("day", layout.dates.size());
  d.N = layout.programs.cover2sd ? w.Dim("N", layout.grids.N.size()) : -1;
  d.beta = w.Dim("beta", layout.grids.beta.size());
  d.SD = layout.programs.sd2cover ? w.Dim("SD", layout.grids.SD.size()) : -1;
}

struct StationVars {
  int name, latitude, longitude, site[support::stations::kSiteFields];
};

// The name strings are chunked without compression; the eight numeric station variables get chunks
// of kStationChunk stations, deflate, and no fill because WriteFixed writes every station.
StationVars DefineStations(Writer& w, const Ids& d) {
  StationVars v;
  v.name = w.Var("station_name", NC_STRING, {d.station});
  w.Text(v.name, "long_name", "station name, as the station list gives it");
  w.Chunks(v.name, {kStationChunk}, false);
  v.latitude = w.Var("latitude", NC_DOUBLE, {d.station});
  w.Describe(v.latitude, "degrees_north",
             "latitude of the station in decimal degrees, as the report header prints it",
             "latitude");
  v.longitude = w.Var("longitude", NC_DOUBLE, {d.station});
  w.Describe(v.longitude, "degrees_east",
             "longitude of the station in decimal degrees, as the report header prints it",
             "longitude");
  // Parallel to the six site fields, in input.txt order, so index i is position i of that file.
  static const char* const kNames[] = {"lat_deg", "lat_min", "lat_sec",
                                       "lon_deg", "lon_min", "lon_sec"};
  static const char* const kUnits[] = {"degree", "arcminute", "arcsecond",
                                       "degree", "arcminute", "arcsecond"};
  for (int i = 0; i < support::stations::kSiteFields; ++i) {
    v.site[i] = w.Var(kNames[i], NC_DOUBLE, {d.station});
    // The descriptions are short enough for 160 characters; snprintf would cut a longer one.
    char text[160];
    std::snprintf(text, sizeof text,
                  "%s of the station list, position %d of input.txt (the sign of the degrees "
                  "applies to minutes and seconds as they stand)",
                  kNames[i], i);
    w.Describe(v.site[i], kUnits[i], text);
  }
  for (int var : {v.latitude, v.longitude, v.site[0], v.site[1], v.site[2], v.site[3], v.site[4],
                  v.site[5]}) {
    w.Chunks(var, {kStationChunk}, true);
    w.NoFill(var);
  }
  return v;
}

struct DayVars {
  int day, month, day_of_month;
};

// The day variables get no explicit chunking, so their layout is the library's default; WriteFixed
// writes every entry, hence no fill.
DayVars DefineDays(Writer& w, const Ids& d) {
  DayVars v;
  v.day = w.Var("day", NC_INT, {d.day});
  w.Describe(v.day, "1", "day of the year");
  w.Text(v.day, "comment",
         "day of the model's common year of 365 days (no 29 February), as the month table "
         "counts it; month and day_of_month give its date, the template's year (global "
         "attribute year) is printed only");
  v.month = w.Var("month", NC_INT, {d.day});
  w.Describe(v.month, "1", "month, position 7 of input.txt");
  v.day_of_month = w.Var("day_of_month", NC_INT, {d.day});
  w.Describe(v.day_of_month, "1", "day of the month, position 6 of input.txt");
  for (int var : {v.day, v.month, v.day_of_month}) w.NoFill(var);
  return v;
}

// -1 marks a grid that is not defined, and WriteFixed skips writing it.
struct GridVars {
  int N = -1, beta = -1, SD = -1;
};

// The beta comment states how the rows build their cells and, where the heading row counts
// differently, both counts.
GridVars DefineGrids(Writer& w, const Layout& layout, const Ids& d) {
  GridVars v;
  const Grids& g = layout.grids;
  v.beta = w.Var("beta", NC_DOUBLE, {d.beta});
  w.Describe(v.beta, "1", "cloud parameter beta");
  std::string comment =
      "the cells of every table row: beta_min, then the previous value plus beta_step, each sum "
      "rounded to double, while beta_max + 0.01 (formed with a 64-bit significand) >= beta. The "
      "text tables' heading row counts its cells on its own, ((beta_max - beta_min) / beta_step) "
      "+ 1 rounded through the file ncol (attribute heading_cells); the cube has one value per "
      "row cell whatever that count";
  const double cells = static_cast<double>(g.beta.size());
  // Example: heading_cells 3 over 4 row cells adds "Here the heading row has 3 cells over rows of
  // 4 cells: the beta dimension is the rows' 4 cells".
  if (g.heading_cells != cells)
    comment += ". Here the heading row has " + Shortest(g.heading_cells) + " cells over rows of " +
               Shortest(cells) + ": the beta dimension is the rows' " + Shortest(cells) + " cells";
  w.Text(v.beta, "comment", comment);
  w.Number(v.beta, "heading_cells", g.heading_cells);
  w.NoFill(v.beta);
  if (layout.programs.cover2sd) {
    v.N = w.Var("N", NC_DOUBLE, {d.N});
    w.Describe(v.N, "1", "cloud cover N, the rows of cover2sd's tables", "cloud_area_fraction");
    w.Text(v.N, "comment",
           "N_min, then the previous value plus N_step, each sum rounded to double, while "
           "N_max >= N");
    w.NoFill(v.N);
  }
  if (layout.programs.sd2cover) {
    v.SD = w.Var("SD", NC_DOUBLE, {d.SD});
    w.Describe(v.SD, "percent",
               "requested sunshine duration SD in percent of the day length, the lines of "
               "sd2cover's table");
    w.Text(v.SD, "comment",
           "SD_min, then the previous value plus SD_step, each sum rounded to double, while "
           "SD_max >= SD");
    w.NoFill(v.SD);
  }
  return v;
}

// Auxiliary coordinates, for xarray.  latitude and longitude are left out:
// CDO would take them for a grid of the values.
const char* kCoordinates = "station_name month day_of_month";

// The comments of the values, by evaluation.
struct ValueComments {
  // Comment for sunshine_percent.
  const char* percent;
  // Comment for sunshine_hours.
  const char* hours;
  // Comment for cloud_cover.
  const char* cover;
};

// The wording of each variable's comment attribute when the shape factor is taken once a day.
const ValueComments kDailyComments = {
    "X_per of cover2sd for the station, day, N and beta: the cell of "
    "Quorvane_output_percentage.txt is this value written with %1.1f. NaN where the day "
    "length is 0 (polar night: 0 / 0), as the table's nan; infinite where it is",
    "X2 of cover2sd: the cell of Quorvane_output_absolute.txt is this value written with "
    "%1.1f. Hours, not the seconds of the standard name's canonical units (CF accepts any "
    "units convertible to them)",
    "the cover sd2cover writes into Quorvane_output.txt: the label 0.00 to 0.99 of the "
    "fine table's row whose percentage, written with %1.1f and read back, lies nearest to "
    "SD (the first of equal distances); this value written with %1.2f is the table's "
    "cell. One value per beta cell of the rows (see beta): the text table takes its "
    "columns from the heading row instead. Where the percentages of cover 0.00 are NaN "
    "(polar night), 0.00 as in the table"};

// The wording when the shape factor is taken at every hour angle.
const ValueComments kDiurnalComments = {
    "the model through the day (global attribute evaluation) for the station, day, N and beta: "
    "100 / DAY times the integral of (1 - N)^E(w) over the hour angles w from sunrise to "
    "sunset, with the shape factor E evaluated at each of them (z the sine of the sun's "
    "elevation at w, U = +1). NaN where the day length is 0 (polar night), where the shape "
    "factor falls below 0 at some hour of the day for that beta (never a value above 100), "
    "and for N outside 0 to 1",
    "the model through the day: X_per / 100 times the day length; 0 in a polar night, NaN "
    "where sunshine_percent is NaN otherwise. Hours, not the seconds of the standard name's "
    "canonical units (CF accepts any units convertible to them)",
    "the model through the day: the label 0.00 to 0.99 of the fine table's row (the covers "
    "0.00 to 0.99 and their sunshine through the day, written with %1.1f and read back) "
    "that lies nearest to SD by sd2cover's rule (the first of equal distances). One value "
    "per beta cell of the rows (see beta). NaN in a polar night and where the shape factor "
    "falls below 0 at some hour of the day for that beta"};

// Every value variable uses chunks of one station and the same day count, from DaysPerChunk over
// the wider row grid, while rows and cells come from ChunkOf with the variable's own grid.
// Percentages and hours fill with NaN; cloud cover fills with NaN only through the day, where a
// cover can be NaN.
void DefineValues(Writer& w, const Layout& layout, const Ids& d, CubeFile& file) {
  const std::size_t days = static_cast<std::size_t>(DaysPerChunk(layout));
  const std::size_t cells = layout.grids.beta.size();
  const bool diurnal = layout.evaluation == Evaluation::kDiurnal;
  const ValueComments& comments = diurnal ? kDiurnalComments : kDailyComments;
  if (layout.programs.cover2sd) {
    const ChunkShape c = ChunkOf(days, layout.grids.N.size(), cells);
    file.percent = w.Var("sunshine_percent", NC_DOUBLE, {d.station, d.day, d.N, d.beta});
    w.Describe(file.percent, "percent", "sunshine duration in percent of the day length");
    w.Text(file.percent, "comment", comments.percent);
    file.hours = w.Var("sunshine_hours", NC_DOUBLE, {d.station, d.day, d.N, d.beta});
    w.Describe(file.hours, "hours", "sunshine duration in hours", "duration_of_sunshine");
    w.Text(file.hours, "comment", comments.hours);
    for (int var : {file.percent, file.hours}) {
      w.Chunks(var, {1, c.days, c.rows, c.cells}, true);
      w.NaNFill(var);
      w.Text(var, "coordinates", kCoordinates);
    }
  }
  if (layout.programs.sd2cover) {
    const ChunkShape c = ChunkOf(days, layout.grids.SD.size(), cells);
    file.cover = w.Var("cloud_cover", NC_DOUBLE, {d.station, d.day, d.SD, d.beta});
    w.Describe(file.cover, "1", "cloud cover that best explains the sunshine duration SD",
               "cloud_area_fraction");
    w.Text(file.cover, "comment", comments.cover);
    w.Chunks(file.cover, {1, c.days, c.rows, c.cells}, true);
    // Through the day a cover may be NaN: no value.
    if (diurnal)
      w.NaNFill(file.cover);
    else
      w.NoFill(file.cover);
    w.Text(file.cover, "coordinates", kCoordinates);
  }
  // Binds each per-day variable to the CubeFile member that receives its id, so the loop below
  // defines all three alike.
  struct {
    int* id;
    const char* name;
    const char* long_name;
  } const day_values[] = {
      {&file.sunrise, "sunrise", "time of sunrise after the polar rule, hours of the day"},
      {&file.sunset, "sunset", "time of sunset after the polar rule, hours of the day"},
      {&file.day_length, "day_length", "day length"},
  };
  for (const auto& v : day_values) {
    *v.id = w.Var(v.name, NC_DOUBLE, {d.station, d.day});
    w.Describe(*v.id, "hours", v.long_name);
    // One station and the same days per chunk as the value variables.
    w.Chunks(*v.id, {1, days}, true);
    w.NoFill(*v.id);
    w.Text(*v.id, "coordinates", kCoordinates);
  }
}

void DescribeFile(Writer& w, const Layout& layout) {
  w.Text(NC_GLOBAL, "Conventions", "CF-1.8");
  // No counts: a file joined from parts keeps the first part's title.
  w.Text(NC_GLOBAL, "title",
         "Sunshine duration under clouds of given cover and shape, and the cloud cover that "
         "explains a sunshine duration, per station and day");
  const bool diurnal = layout.evaluation == Evaluation::kDiurnal;
  w.Text(NC_GLOBAL, "source",
         diurnal ? "quorvane-cube (quorvane " QUORVANE_VERSION
                   "): per station and day, the model through the day (the shape factor at "
                   "every hour angle from sunrise to sunset) on the grids of the template, for "
                   "the station's site and the date"
                 : "quorvane-cube (quorvane " QUORVANE_VERSION
                   "): per station and day, the values cover2sd and sd2cover "
                   "compute for an input.txt made of the station's site, the date and the "
                   "template");
  w.Text(NC_GLOBAL, "evaluation", diurnal ? "diurnal" : "daily");
  w.Text(NC_GLOBAL, "evaluation_comment",
         diurnal ? "diurnal: the shape factor E evaluated at every hour angle of the day "
                   "(quorvane-cube --diurnal, quorvane-series --diurnal); its beta has the "
                   "opposite sign of the daily model's for the same clouds"
                 : "daily: the shape factor E evaluated once a day, at the hour angle of the "
                   "day's equation-of-time term, as cover2sd and sd2cover evaluate it");
  w.Text(NC_GLOBAL, "history", layout.history);
  // Any run without cover2sd is named "sd2cover" here.
  const model::run_template::Programs& p = layout.programs;
  w.Text(NC_GLOBAL, "programs",
         p.cover2sd && p.sd2cover ? "cover2sd sd2cover"
         : p.cover2sd             ? "cover2sd"
                                  : "sd2cover");
  DescribeTemplate(w, layout);
  w.Text(NC_GLOBAL, "shape_comment", kShapeComment);
}

// Writes the values that do not depend on a block, in the order of layout.stations and
// layout.dates, so that index i of each matches the station and day dimensions.
void WriteFixed(Writer& w, const Layout& layout, const StationVars& sv, const DayVars& dv,
                const GridVars& gv) {
  std::vector<double> latitude, longitude, site[support::stations::kSiteFields];
  for (const auto& s : layout.stations) {
    double lat, lon;
    // SiteDegrees gives the decimal degrees the report header prints.
    SiteDegrees(s, lat, lon);
    latitude.push_back(lat);
    longitude.push_back(lon);
    for (int i = 0; i < support::stations::kSiteFields; ++i) site[i].push_back(s.site[i]);
  }
  w.Put(sv.latitude, latitude);
  w.Put(sv.longitude, longitude);
  for (int i = 0; i < support::stations::kSiteFields; ++i) w.Put(sv.site[i], site[i]);
  std::vector<int> day, month, day_of_month;
  for (const auto& date : layout.dates) {
    // DayOfYear of the model's common year, the same count the day variable's comment describes.
    day.push_back(model::calendar::DayOfYear(date));
    month.push_back(date.month);
    day_of_month.push_back(date.day);
  }
  w.Put(dv.day, day.size(), day.data());
  w.Put(dv.month, month.size(), month.data());
  w.Put(dv.day_of_month, day_of_month.size(), day_of_month.data());
  w.Put(gv.beta, layout.grids.beta);
  if (gv.N >= 0) w.Put(gv.N, layout.grids.N);
  if (gv.SD >= 0) w.Put(gv.SD, layout.grids.SD);
}

}  // namespace

// The same layout always gives the same count, so callers can size and write blocks on chunk
// boundaries with it.
int DaysPerChunk(const Layout& layout) {
  const ChunkShape c = ChunkOf(layout.dates.size(), WidestRows(layout), layout.grids.beta.size());
  return static_cast<int>(c.days);
}

// Per day: two N tables (percent and hours), one SD table and the three day values, times 8 bytes.
// Example: 101 N rows, 101 SD rows, 50 cells give 2·5050 + 5050 + 3 = 15153 doubles per day; 25
// days make 3030600 bytes.
double BlockBytes(const Layout& layout, int days) {
  const double cells = static_cast<double>(layout.grids.beta.size());
  const double per_day = 2.0 * layout.grids.N.size() * cells + layout.grids.SD.size() * cells + 3;
  return per_day * days * sizeof(double);
}

// Arrays are laid out day, row, cell, the order WriteBlock hands to the library; resize keeps
// earlier contents and only sets the sizes.
void SizeBlock(const Layout& layout, int days, Block& block) {
  const std::size_t cells = layout.grids.beta.size(), d = static_cast<std::size_t>(days);
  block.percent.resize(d * layout.grids.N.size() * cells);
  block.hours.resize(d * layout.grids.N.size() * cells);
  block.cover.resize(d * layout.grids.SD.size() * cells);
  block.sunrise.resize(d);
  block.sunset.resize(d);
  block.day_length.resize(d);
}

// With NC_CLOBBER an existing file at path is replaced. Definitions come first, then nc_enddef,
// then the names and fixed values; on any failure one message is written, the file is closed and
// false returned.
bool CreateCube(const char* path, const std::string& name, const Layout& layout, CubeFile& file) {
  // file.name is set first because the Writer below refers to it for messages.
  file.name = support::stations::Visible(name, std::string::npos);
  const int status = nc_create(path, NC_NETCDF4 | NC_CLOBBER, &file.ncid);
  if (status != NC_NOERR) {
    file.ncid = -1;
    return support::Fail("%s: cannot create: %s", name.c_str(), nc_strerror(status));
  }
  Writer w(file.ncid, file.name);
  Ids d;
  DefineDimensions(w, layout, d);
  const StationVars sv = DefineStations(w, d);
  const DayVars dv = DefineDays(w, d);
  const GridVars gv = DefineGrids(w, layout, d);
  DefineValues(w, layout, d, file);
  DescribeFile(w, layout);
  // Data may be written only after definitions end; a failure here stops the writes that follow
  // through ok().
  w.Check(nc_enddef(file.ncid));
  if (w.ok()) {
    std::vector<const char*> names;
    for (const auto& s : layout.stations) names.push_back(s.name.c_str());
    const std::size_t start = 0, count = names.size();
    // The pointers point into layout.stations and stay valid for the call; this write also sets
    // the station dimension's length.
    w.Check(nc_put_vara_string(file.ncid, sv.name, &start, &count, names.data()));
  }
  WriteFixed(w, layout, sv, dv, gv);
  if (w.ok()) return true;
  // Writes the message; its return value is not needed, since false is returned anyway.
  w.Fail();
  AbandonCube(file);
  return false;
}

// Writes days first_day .. first_day + days - 1 of one station; each array of the block must hold
// at least days × rows × cells values (days for the day values), as SizeBlock sizes them.
bool WriteBlock(const CubeFile& file, const Layout& layout, const Block& b) {
  Writer w(file.ncid, file.name);
  const std::size_t s = static_cast<std::size_t>(b.station),
                    d0 = static_cast<std::size_t>(b.first_day),
                    nd = static_cast<std::size_t>(b.days), cells = layout.grids.beta.size();
  if (layout.programs.cover2sd) {
    const std::size_t rows = layout.grids.N.size();
    w.Put(file.percent, {s, d0, 0, 0}, {1, nd, rows, cells}, b.percent.data());
    w.Put(file.hours, {s, d0, 0, 0}, {1, nd, rows, cells}, b.hours.data());
  }
  if (layout.programs.sd2cover) {
    const std::size_t rows = layout.grids.SD.size();
    w.Put(file.cover, {s, d0, 0, 0}, {1, nd, rows, cells}, b.cover.data());
  }
  w.Put(file.sunrise, {s, d0}, {1, nd}, b.sunrise.data());
  w.Put(file.sunset, {s, d0}, {1, nd}, b.sunset.data());
  w.Put(file.day_length, {s, d0}, {1, nd}, b.day_length.data());
  // True when every write succeeded, else the result of the message.
  return w.ok() || w.Fail();
}

// errno is cleared so that a failure while closing is reported with its own cause; ncid becomes -1
// even on failure, so AbandonCube does not close the file again.
bool CloseCube(CubeFile& file) {
  errno = 0;
  const int status = nc_close(file.ncid);
  const int error = errno;
  file.ncid = -1;
  return status == NC_NOERR || FailWrite(file.name, status, error);
}

// Ignores the close status; once ncid is -1 a further call does nothing.
void AbandonCube(CubeFile& file) {
  if (file.ncid >= 0) nc_close(file.ncid);
  file.ncid = -1;
}

}  // namespace cube
