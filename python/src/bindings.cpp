// The extension module quorvane._core: the model's values of a row
// (model/row_values.hpp) over 1-D float64 arrays, the providers' readers
// and the fit table.
//
// Every function of the model runs one loop (RowLoop), which takes its
// inputs as 1-D float64 arrays, each holding one value per element or a
// single value for all (the Python side broadcasts, flattens and passes a
// single value as it stands), allocates its output while it holds the GIL
// and then runs without it on raw pointers: no Python object is made,
// copied or dropped inside the loop, and no state is shared between calls
// (each call owns its memo of the days), so threads run the loops side by
// side.
//
// Each element gets the value quorvane-series writes for a row of the same
// site (latitude and longitude in decimal degrees), date (day of the month
// and month, 1 to 12), beta, shape and observation, NaN where it writes an
// empty field or where an input is NaN.  The Python side refuses bad input
// with the argument's name; the checks here (std::invalid_argument, a
// ValueError in Python) are a last defence.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "calibration/fit_table.hpp"
#include "model/model.hpp"
#include "model/row_values.hpp"
#include "records/daytime_cover.hpp"
#include "records/importer.hpp"
#include "records/series_input.hpp"
#include "support/bits.hpp"
#include "support/refusal.hpp"
#include "support/station_list.hpp"

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Index = std::ptrdiff_t;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The arrays of one of the model's functions, by name: null where the
// function takes none (its value is then 0 for every element: the day of the
// year takes no site, the day's quantities take no beta and shape).
struct RowArrays {
  const Array* observation = nullptr;      // cover (fraction) or sunshine (percent of the day)
  const char* observation_name = nullptr;  // its argument's name, for messages
  const Array* day = nullptr;
  const Array* month = nullptr;
  const Array* latitude = nullptr;
  const Array* longitude = nullptr;
  const Array* beta = nullptr;
  const Array* shape = nullptr;
};

RowArrays DateArrays(const Array& day, const Array& month) {
  RowArrays a;
  a.day = &day, a.month = &month;
  return a;
}

RowArrays SiteArrays(const Array& day, const Array& month, const Array& latitude,
                     const Array& longitude) {
  RowArrays a = DateArrays(day, month);
  a.latitude = &latitude, a.longitude = &longitude;
  return a;
}

RowArrays CloudArrays(const Array& day, const Array& month, const Array& latitude,
                      const Array& longitude, const Array& beta, const Array& shape) {
  RowArrays a = SiteArrays(day, month, latitude, longitude);
  a.beta = &beta, a.shape = &shape;
  return a;
}

RowArrays ObservedArrays(const char* name, const Array& observation, const Array& day,
                         const Array& month, const Array& latitude, const Array& longitude,
                         const Array& beta, const Array& shape) {
  RowArrays a = CloudArrays(day, month, latitude, longitude, beta, shape);
  a.observation = &observation, a.observation_name = name;
  return a;
}

// One input of a loop: a value per element, or one value for every element.
struct Input {
  const double* data;
  bool varies;
  double operator[](Index i) const { return data[varies ? i : 0]; }
};

constexpr double kAbsent = 0;  // the value of an input the function takes none of

// The inputs of a loop and the length of its output: every input holds
// that many values or one.
struct RowInputs {
  explicit RowInputs(const RowArrays& a) {
    const std::pair<const Array*, const char*> given[] = {{a.observation, a.observation_name},
                                                          {a.day, "day"},
                                                          {a.month, "month"},
                                                          {a.latitude, "latitude"},
                                                          {a.longitude, "longitude"},
                                                          {a.beta, "beta"},
                                                          {a.shape, "shape"}};
    length = 1;
    for (const auto& g : given) {
      if (g.first == nullptr) continue;
      if (g.first->ndim() != 1)
        throw std::invalid_argument("quorvane._core: the inputs are 1-D arrays");
      if (g.first->size() != 1) length = g.first->size();
    }
    for (const auto& g : given)
      if (g.first != nullptr && g.first->size() != 1 && g.first->size() != length)
        throw std::invalid_argument(std::string("quorvane._core: ") + g.second + " holds " +
                                    std::to_string(g.first->size()) +
                                    " values where the others hold " + std::to_string(length));
    observation = Of(a.observation), day = Of(a.day), month = Of(a.month);
    latitude = Of(a.latitude), longitude = Of(a.longitude);
    beta = Of(a.beta), shape = Of(a.shape);
    has_observation = a.observation != nullptr;
    has_cloud = a.beta != nullptr;
  }
  static Input Of(const Array* array) {
    if (array == nullptr) return {&kAbsent, false};
    return {array->data(), array->size() != 1};
  }

  Index length;
  Input observation, day, month, latitude, longitude, beta, shape;
  bool has_observation, has_cloud;
};

// What a loop met that the Python side should have refused: the first bad
// value, reported once the GIL is held again.
struct Refusal {
  const char* what = nullptr;
  double value = 0;
  void Note(const char* name, double v) {
    if (what == nullptr) what = name, value = v;
  }
  void Raise() const {
    if (what == nullptr) return;
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    throw std::invalid_argument(std::string(what) + ": " + text + " is out of its range");
  }
};

// The site and date of an element, checked: false (and NaN out) where a
// value is NaN, false with a refusal where one is out of range.
bool SiteDate(double latitude, double longitude, double day, double month, Refusal& refusal) {
  if (std::isnan(latitude) || std::isnan(longitude) || std::isnan(day) || std::isnan(month))
    return false;
  if (!records::IsLatitude(latitude)) return refusal.Note("latitude", latitude), false;
  if (!records::IsLongitude(longitude)) return refusal.Note("longitude", longitude), false;
  if (!(month >= 1 && month <= 12 && day >= 1 && day <= 31))
    return refusal.Note("date", month * 100 + day), false;
  return true;
}

// Beta and shape of an element, checked likewise.
bool BetaShape(double beta, double shape, Refusal& refusal) {
  if (std::isnan(beta) || std::isnan(shape)) return false;
  if (!std::isfinite(beta)) return refusal.Note("beta", beta), false;
  if (!records::IsCloudShape(shape)) return refusal.Note("shape", shape), false;
  return true;
}

// The site, date, beta and shape of the elements met, checked only where
// they change from one element to the next (a scalar site, date, beta and
// shape over a field of covers is checked once), and the request they make.
class RowContext {
 public:
  explicit RowContext(const RowInputs& in) : in_(in) {
    varies_ = in.day.varies || in.month.varies || in.latitude.varies || in.longitude.varies ||
              in.beta.varies || in.shape.varies;
  }
  // Whether element i has a site, date (and beta and shape) to compute
  // with, set in `request`: false for a NaN (its output is NaN) or a
  // refused value.
  bool At(Index i, Refusal& refusal, model::RowRequest& request) {
    if (have_ && !varies_) return valid_;
    const double key[6] = {in_.latitude[i], in_.longitude[i], in_.day[i],
                           in_.month[i],    in_.beta[i],      in_.shape[i]};
    if (have_ && std::memcmp(key, key_, sizeof key) == 0) return valid_;
    std::memcpy(key_, key, sizeof key);
    have_ = true;
    valid_ = SiteDate(key[0], key[1], key[2], key[3], refusal) &&
             (!in_.has_cloud || BetaShape(key[4], key[5], refusal));
    request.site = records::SiteOfDegrees(key[0], key[1]);
    request.day = key[2], request.month = key[3];
    request.beta = key[4], request.shape = key[5];
    return valid_;
  }

 private:
  const RowInputs& in_;
  bool varies_, have_ = false, valid_ = false;
  double key_[6] = {};
};

// The loop of every function of the model: `quantity` (one bit of
// model::RowQuantity) of model::RowValuesOf for each element, NaN where it
// is absent or an input is NaN.  The cover or sunshine is the observation
// of the forward or inverse quantities.
Array RowLoop(const RowArrays& arrays, model::RowQuantity quantity) {
  const RowInputs in(arrays);
  Array out(in.length);
  double* o = out.mutable_data();
  const Index n = in.length;
  const bool forward = (quantity & model::kForwardQuantities) != 0;
  Refusal refusal;
  {
    py::gil_scoped_release nogil;
    RowContext context(in);
    model::RowMemo memo;
    model::RowRequest request{};
    request.sunshine_unit = model::SunshineUnit::kPercentOfDay;
    model::RowValues values;
    for (Index i = 0; i < n; ++i) {
      if (!context.At(i, refusal, request)) {
        o[i] = kNaN;
        continue;
      }
      if (in.has_observation) {
        const double x = in.observation[i];
        if (forward)
          request.has_cover = !std::isnan(x), request.cover = x;
        else
          request.has_sunshine = !std::isnan(x), request.sunshine = x;
      }
      model::RowValuesOf(request, quantity, memo, values);
      o[i] = (values.has & quantity) != 0 ? values.Value(quantity) : kNaN;
    }
  }
  refusal.Raise();
  return out;
}

// ---------------------------------------------------------------- dates

// Day of the month and month of date texts as the `date` column takes them
// (YYYY-MM-DD or YYYYMMDD, blanks around ignored); the first text that is
// none is refused with a ValueError naming it.
std::tuple<Array, Array> DateParts(const std::vector<std::string>& texts) {
  const Index n = static_cast<Index>(texts.size());
  Array day(n), month(n);
  double* d = day.mutable_data();
  double* m = month.mutable_data();
  for (Index i = 0; i < n; ++i) {
    const std::string& t = texts[static_cast<std::size_t>(i)];
    int year, mon, dom;
    switch (records::ReadDateText(t.data(), t.size(), year, mon, dom)) {
      case records::DateText::kDate:
        break;
      case records::DateText::kNoDate:
        throw std::invalid_argument("date: \"" + support::stations::Visible(t) +
                                    "\" is no date: write YYYY-MM-DD or YYYYMMDD");
      case records::DateText::kNoCalendarDay:
        throw std::invalid_argument("date: \"" + support::stations::Visible(t) +
                                    "\" is no day of the calendar");
    }
    d[i] = dom, m[i] = mon;
  }
  return {day, month};
}

// ---------------------------------------------------------------- files

// A text of the library as Python's str: UTF-8, any other byte kept as
// os.fsdecode keeps it (a surrogate escape).
py::object Text(const std::string& text) {
  return py::reinterpret_steal<py::object>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

// A caught refusal or note as the package raises or warns it
// (quorvane.RefusalError): its words, with the package's temporary files
// named as `naming` says, and its parts, None where it names none.
py::dict RefusalFields(const support::Refusal& r, const support::Naming& naming) {
  const auto number = [](long n) { return n > 0 ? py::object(py::int_(n)) : py::none(); };
  const auto text = [](const std::string& t) { return t.empty() ? py::none() : Text(t); };
  support::Naming arguments;
  arguments.arguments = true;
  py::dict fields;
  fields["message"] = Text(support::Words(r, naming));
  fields["rule"] = support::RuleName(r.rule);
  fields["file"] = text(support::NamedFile(r.file, naming));
  fields["line"] = number(r.line);
  fields["row"] = number(r.row);
  fields["column"] = number(r.column);
  fields["field"] = text(r.field);
  fields["value"] = text(r.value);
  fields["argument"] = text(r.option.empty() ? "" : support::NamedOption(r.option, arguments));
  return fields;
}

// The refusal that ended a call: the last one caught.
py::dict Refused(const std::vector<support::Refusal>& caught, const support::Naming& naming) {
  for (auto r = caught.rbegin(); r != caught.rend(); ++r)
    if (!r->note) return RefusalFields(*r, naming);
  support::Refusal failed;
  failed.reason = "failed";
  return RefusalFields(failed, naming);
}

// quorvane-import's series of the files, as its CSV text (AppendCsv), and
// None; or None and the refusal (RefusalFields) of a file.
py::tuple ReadSeries(const std::string& format_name, const std::vector<std::string>& files,
                     bool keep_suspect, bool keep_flagged, const std::string& cloud) {
  records::importer::Format format;
  if (!records::importer::ParseFormat(format_name, format))
    throw std::invalid_argument("format: \"" + support::stations::Visible(format_name) +
                                "\" is no format: ecad, ghcn, dwd or knmi");
  records::importer::Options options;
  options.keep_suspect = keep_suspect;
  options.keep_flagged = keep_flagged;
  options.cloud = cloud;
  std::string csv;
  std::vector<support::Refusal> caught;
  bool ok;
  {
    py::gil_scoped_release nogil;
    support::RefusalsCaught catcher(caught);
    records::importer::Records records;
    std::vector<records::importer::Day> days;
    std::vector<records::importer::Tally> tallies;
    ok = records::importer::ReadFiles(format, files, options, records) &&
         records::importer::CollectDays(records, days, tallies);
    if (ok)
      records::importer::AppendCsv(records, days, records::importer::CloudWindow(format, options),
                                   csv);
  }
  if (!ok) return py::make_tuple(py::none(), Refused(caught, support::Naming()));
  return py::make_tuple(csv, py::none());
}

// quorvane-fit's table of the series at `path`, the notes it prints (rows
// left out, betas at the edge of the range; RefusalFields each) and None;
// or None, the notes and the refusal.  `names` names the caller's
// temporary files (the frame, the station list) as the user knows them;
// cloud_shape and diurnal_shape are the models fitted (--models).
py::tuple FitSeries(const std::string& path, const std::string& site, const std::string& stations,
                    int shape, double lo, double hi, const std::string& by,
                    const std::vector<std::pair<std::string, std::string>>& names,
                    bool cloud_shape, bool diurnal_shape) {
  support::Naming naming;
  for (const auto& [file, name] : names) naming.files.push_back({file, name, false});
  calibration::FitRequest request;
  // As quorvane-fit reads a series: beta is searched and every shape may
  // be tried, so neither column is needed.
  request.input.need_beta = false;
  request.input.need_shape = false;
  request.shape = shape;
  request.cloud_shape = cloud_shape;
  request.diurnal_shape = diurnal_shape;
  request.lo = lo, request.hi = hi;
  request.by = by == "month"    ? calibration::By::kMonth
               : by == "season" ? calibration::By::kSeason
                                : calibration::By::kNone;
  request.input.stations = stations;
  std::string table;
  std::vector<support::Refusal> caught;
  bool ok;
  {
    py::gil_scoped_release nogil;
    support::RefusalsCaught catcher(caught);
    ok = true;
    if (!site.empty())
      ok = request.input.has_site = records::ParseSiteOption(site, request.input.site);
    if (ok) ok = calibration::FitTable(path, request, table, calibration::StationFitsDone());
  }
  py::list notes;
  for (const support::Refusal& r : caught)
    if (r.note) notes.append(RefusalFields(r, naming));
  if (!ok) return py::make_tuple(py::none(), notes, Refused(caught, naming));
  return py::make_tuple(table, notes, py::none());
}

}  // namespace

// ---------------------------------------------------------------- daytime cover
//
// The cover of the daylight hours of each local solar day of every cell of
// a sub-daily field (records/daytime_cover.hpp).

namespace {

using SecondsArray = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;
using StridedArray = py::array_t<double, py::array::forcecast>;

records::StampPlace StampPlaceOf(const std::string& stamp) {
  if (stamp == "centre") return records::StampPlace::kCentre;
  if (stamp == "start") return records::StampPlace::kStart;
  if (stamp == "end") return records::StampPlace::kEnd;
  throw std::invalid_argument("stamp: \"" + stamp + "\" is none of centre, start, end");
}

// The daytime cover of the local days first_day, first_day + 1, ... (days
// since 1970-01-01) of each cell: `cover` holds a value per stamp and cell
// (stamps x cells, any strides: a field as stored, time first, is read in
// place), one per stamp of `seconds` (UTC, seconds since 1970-01-01,
// strictly increasing), each standing for `step` seconds placed by
// `stamp`; latitude and longitude hold a value per cell or one for all.  A
// row per cell, a column per day.  The daylight of a latitude is formed
// once for a run of cells of that latitude (a grid's row of longitudes).
Array DaytimeCovers(const StridedArray& cover, const SecondsArray& seconds, const Array& latitude,
                    const Array& longitude, std::int64_t first_day, Index days, std::int64_t step,
                    const std::string& stamp) {
  if (cover.ndim() != 2 || seconds.ndim() != 1 || cover.shape(0) != seconds.shape(0))
    throw std::invalid_argument("quorvane._core: cover is stamps x cells, seconds one per stamp");
  if (step <= 0 || days < 0) throw std::invalid_argument("quorvane._core: step or days");
  constexpr Index kSize = static_cast<Index>(sizeof(double));
  if (cover.strides(0) % kSize != 0 || cover.strides(1) % kSize != 0)
    throw std::invalid_argument("quorvane._core: cover's strides are no whole doubles");
  const Index stamps = cover.shape(0), cells = cover.shape(1);
  const Index stamp_stride = cover.strides(0) / kSize, cell_stride = cover.strides(1) / kSize;
  const std::int64_t* s = seconds.data();
  for (Index t = 1; t < stamps; ++t)
    if (s[t] - s[t - 1] < step)
      throw std::invalid_argument("quorvane._core: stamps closer than one step");
  RowArrays site_arrays;
  site_arrays.latitude = &latitude, site_arrays.longitude = &longitude;
  const RowInputs site(site_arrays);
  if (site.length != 1 && site.length != cells)
    throw std::invalid_argument("quorvane._core: a latitude and longitude per cell or one");
  const records::StampPlace place = StampPlaceOf(stamp);
  Array out({cells, days});
  double* o = out.mutable_data();
  const double* c = cover.data();
  Refusal refusal;
  {
    py::gil_scoped_release nogil;
    std::vector<records::Daylight> daylight(static_cast<std::size_t>(days));
    double daylight_latitude = kNaN;
    for (Index cell = 0; cell < cells; ++cell) {
      double* row = o + cell * days;
      const double lat = site.latitude[cell], lon = site.longitude[cell];
      if (std::isnan(lat) || std::isnan(lon) || !records::IsLatitude(lat) ||
          !records::IsLongitude(lon)) {
        if (!std::isnan(lat) && !records::IsLatitude(lat)) refusal.Note("latitude", lat);
        if (!std::isnan(lon) && !records::IsLongitude(lon)) refusal.Note("longitude", lon);
        std::fill(row, row + days, kNaN);
        continue;
      }
      if (!support::SameBits(lat, daylight_latitude)) {
        for (Index k = 0; k < days; ++k)
          daylight[static_cast<std::size_t>(k)] = records::DaylightOf(lat, first_day + k);
        daylight_latitude = lat;
      }
      const records::SubDailyRecord record{
          s, c + cell * cell_stride, stamp_stride, static_cast<std::size_t>(stamps), step, place};
      const double offset = records::SolarTimeOffset(lon);
      std::size_t first = 0;
      for (Index k = 0; k < days; ++k)
        row[k] = records::DaytimeCoverOf(record, offset, first_day + k,
                                         daylight[static_cast<std::size_t>(k)], first);
    }
  }
  refusal.Raise();
  return out;
}

void DefineDaytimeCover(py::module_& m) {
  m.def("daytime_cover", &DaytimeCovers,
        "Daytime cover of each (cell, local day) of covers (stamps x cells) at UTC seconds.");
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "quorvane's model, readers and fit over 1-D float64 arrays (see the quorvane package)";
  m.attr("__version__") = QUORVANE_VERSION;
  m.attr("LATITUDE_LIMIT") = records::kLatitudeLimit;
  m.attr("LONGITUDE_LIMIT") = records::kLongitudeLimit;
  m.attr("SHAPES") = py::make_tuple(model::kCuboidal, model::kCylindrical, model::kSemiEllipsoidal);
  // The model: one loop, one line per quantity.
  using Arrays = const Array&;
  m.def(
      "day_of_year",
      [](Arrays d, Arrays mo) { return RowLoop(DateArrays(d, mo), model::kDayOfYear); },
      "J of each (day, month).");
  m.def(
      "sunrise",
      [](Arrays d, Arrays mo, Arrays la, Arrays lo) {
        return RowLoop(SiteArrays(d, mo, la, lo), model::kSunrise);
      },
      "T_sr of each (day, month, latitude, longitude).");
  m.def(
      "sunset",
      [](Arrays d, Arrays mo, Arrays la, Arrays lo) {
        return RowLoop(SiteArrays(d, mo, la, lo), model::kSunset);
      },
      "T_ss of each (day, month, latitude, longitude).");
  m.def(
      "day_length",
      [](Arrays d, Arrays mo, Arrays la, Arrays lo) {
        return RowLoop(SiteArrays(d, mo, la, lo), model::kDayLength);
      },
      "DAY1 of each (day, month, latitude, longitude).");
  m.def(
      "shape_factor",
      [](Arrays d, Arrays mo, Arrays la, Arrays lo, Arrays b, Arrays s) {
        return RowLoop(CloudArrays(d, mo, la, lo, b, s), model::kShapeFactor);
      },
      "E of each (day, month, latitude, longitude, beta, shape).");
  m.def(
      "sunshine_percent",
      [](Arrays c, Arrays d, Arrays mo, Arrays la, Arrays lo, Arrays b, Arrays s) {
        return RowLoop(ObservedArrays("cover", c, d, mo, la, lo, b, s), model::kSunshinePercent);
      },
      "X_per of each (cover, day, month, latitude, longitude, beta, shape).");
  m.def(
      "sunshine_hours",
      [](Arrays c, Arrays d, Arrays mo, Arrays la, Arrays lo, Arrays b, Arrays s) {
        return RowLoop(ObservedArrays("cover", c, d, mo, la, lo, b, s), model::kSunshineHours);
      },
      "X2 of each (cover, day, month, latitude, longitude, beta, shape).");
  m.def(
      "cloud_cover",
      [](Arrays p, Arrays d, Arrays mo, Arrays la, Arrays lo, Arrays b, Arrays s) {
        return RowLoop(ObservedArrays("sunshine_percent", p, d, mo, la, lo, b, s),
                       model::kNearestCover);
      },
      "sd2cover's cover of each (percent, day, month, latitude, longitude, beta, shape).");
  m.def(
      "cloud_cover_continuous",
      [](Arrays p, Arrays d, Arrays mo, Arrays la, Arrays lo, Arrays b, Arrays s) {
        return RowLoop(ObservedArrays("sunshine_percent", p, d, mo, la, lo, b, s),
                       model::kContinuousCover);
      },
      "1 - (p / 100)^(1 / E) of each (percent, day, month, latitude, longitude, beta, shape).");
  m.def("date_parts", &DateParts, "(day, month) of date texts.");
  m.def("read_series", &ReadSeries,
        "(quorvane-import's CSV of the files, None) or (None, refusal).");
  m.def("fit_table", &FitSeries,
        "(quorvane-fit's table of the series at a path, notes, None) or (None, notes, refusal).");
  DefineDaytimeCover(m);
}
