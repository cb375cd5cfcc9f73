// The extension module quorvane._core: the model's values of a row
// (model/row_values.hpp) over float64 arrays, the providers' readers and
// the fit table.
//
// Every function of the model runs one loop (RowLoop), which takes its
// inputs as float64 arrays of any shapes that broadcast together, as
// numpy broadcasts them, and of any strides: each is read in place (a
// broadcast view, with a stride of 0 along the axes it repeats over, costs
// no copy: a date of shape (T, 1, 1) over a grid of (T, Y, X) cells stays
// T values).  The loop allocates its output, C-contiguous and of the
// broadcast shape, while it holds the GIL and then runs without it on raw
// pointers: no Python object is made, copied or dropped inside the loop,
// and no state is shared between calls (each call owns its memo of the
// days), so threads run the loops side by side.
//
// Each element gets the value quorvane-series writes for a row of the same
// site (latitude and longitude in decimal degrees), date (day of the month
// and month, 1 to 12), beta, shape and observation (with --diurnal where
// the function's `diurnal` is true), NaN where it writes an empty field or
// where an input is NaN.  The Python side refuses bad input
// with the argument's name; the checks here (std::invalid_argument, a
// ValueError in Python) are a last defence.
//
// Ctrl-C stops a long call within a fraction of a second (PythonInterrupt):
// it raises KeyboardInterrupt, and nothing of the call is kept.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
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

#include "calibration/fit_choice.hpp"
#include "calibration/fit_table.hpp"
#include "model/model.hpp"
#include "model/row_values.hpp"
#include "records/daytime_cover.hpp"
#include "records/importer.hpp"
#include "records/series_input.hpp"
#include "support/bits.hpp"
#include "support/cancel.hpp"
#include "support/refusal.hpp"
#include "support/station_list.hpp"

namespace py = pybind11;

namespace {

// An output, or an input the loop reads from the start (C order, float64).
using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
// An input read in place: float64 of any strides (another dtype is
// converted first, at the input's own shape).
using Strided = py::array_t<double, py::array::forcecast>;
using Index = std::ptrdiff_t;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------- Ctrl-C
//
// Python runs its signal handlers in the main thread only, between
// bytecodes: a loop running without the GIL would hold Ctrl-C back until
// its end.  A call made on the main thread hands its loops a
// support::Cancel whose test takes the GIL for a moment and runs the
// pending handlers (PyErr_CheckSignals), at most every
// support::Cancel::kTestEvery; where one raises (KeyboardInterrupt for
// Ctrl-C) the loops stop, and the call, holding the GIL again, raises that
// exception and drops what it made.  A call on any other thread (several
// Python threads at once, Dask's workers) gets a Cancel without a test: no
// handler would run there, and its loop never waits for the GIL.  Dask's
// scheduler, waiting on the main thread, gets Ctrl-C there itself; its
// workers end the blocks they are on.

// threading.main_thread().ident, set when the module is imported.
unsigned long main_thread_ident = 0;

class PythonInterrupt {
 public:
  PythonInterrupt() : cancel(TestOfThisThread()) {}  // with the GIL held

  // The Cancel the call's loops ask.
  support::Cancel cancel;

  // With the GIL held: the exception of the handler that stopped the
  // loops, raised; nothing where none did.
  void Raise() const {
    if (!cancel.stopped()) return;
    if (PyErr_Occurred() != nullptr) throw py::error_already_set();
    throw std::runtime_error("quorvane._core: stopped without an exception");
  }

 private:
  static support::Cancel::Test TestOfThisThread() {
    if (PyThread_get_thread_ident() != main_thread_ident) return {};
    return [] {
      py::gil_scoped_acquire gil;
      return PyErr_CheckSignals() != 0;
    };
  }
};

// ---------------------------------------------------------------- broadcast inputs

// An array as a walk reads it: its first element, shape and strides (bytes).
struct StridedView {
  const char* data;
  std::vector<Index> shape, strides;
};

StridedView ViewOf(const Strided& a) {
  StridedView v{reinterpret_cast<const char*>(a.data()), {}, {}};
  for (py::ssize_t d = 0; d < a.ndim(); ++d)
    v.shape.push_back(a.shape(d)), v.strides.push_back(a.strides(d));
  return v;
}

// The value of an input at a byte offset from its first element (of any
// alignment).
inline double ValueAt(const char* data, Index offset) {
  double value;
  std::memcpy(&value, data + offset, sizeof value);
  return value;
}

// The elements of a loop's output, in C order, and where each input holds
// the value of each.  The inputs' shapes broadcast as numpy broadcasts
// them (paired from the last axis, each length equal to the others' or 1);
// along an axis an input repeats over (a length of 1, or an axis it lacks)
// its stride is 0, so it is read in place whatever its shape.  Axes of
// length 1 are left out of the walk, and an axis is merged with the next
// inner one where every input steps over both as over one (C-contiguous,
// or constant along both), so that the inner run is as long as it can be.
class BroadcastWalk {
 public:
  static constexpr std::size_t kMostInputs = 8;

  // Refuses (std::invalid_argument, naming the input by `names`) shapes
  // that do not broadcast.
  BroadcastWalk(const std::vector<StridedView>& inputs, const std::vector<const char*>& names);

  // The broadcast shape, and its number of elements.
  const std::vector<Index>& shape() const { return shape_; }
  Index size() const { return size_; }
  // Whether input k holds one value for every element.
  bool Constant(std::size_t k) const {
    for (const auto& step : steps_)
      if (step[k] != 0) return false;
    return true;
  }

  // ForEach: calls each(i, at) for the elements i = 0, 1, ... of the
  // output, `at[k]` the byte offset of input k's value for element i,
  // until `each` returns false.  False where it did.
  template <typename F>
  bool ForEach(F&& each) const {
    if (size_ == 0) return true;
    std::array<Index, kMostInputs> at{}, start{};
    const std::size_t axes = lengths_.size();
    if (axes == 0) return each(Index{0}, at.data());
    const Index inner = lengths_[axes - 1];
    const std::array<Index, kMostInputs>& inner_step = steps_[axes - 1];
    std::vector<Index> count(axes, 0);  // the odometer of the outer axes
    for (Index i = 0;;) {
      at = start;
      for (Index j = 0; j < inner; ++j, ++i) {
        if (!each(i, at.data())) return false;
        for (std::size_t k = 0; k < inputs_; ++k) at[k] += inner_step[k];
      }
      for (std::size_t a = axes - 1;;) {
        if (a == 0) return true;
        --a;
        if (++count[a] < lengths_[a]) {
          for (std::size_t k = 0; k < inputs_; ++k) start[k] += steps_[a][k];
          break;
        }
        count[a] = 0;
        for (std::size_t k = 0; k < inputs_; ++k) start[k] -= steps_[a][k] * (lengths_[a] - 1);
      }
    }
  }

 private:
  std::vector<Index> shape_;
  Index size_ = 1;
  std::size_t inputs_;
  std::vector<Index> lengths_;                             // the walk's axes, outer first
  std::vector<std::array<Index, kMostInputs>> steps_;      // each input's stride along each
};

BroadcastWalk::BroadcastWalk(const std::vector<StridedView>& inputs,
                             const std::vector<const char*>& names)
    : inputs_(inputs.size()) {
  if (inputs_ > kMostInputs) throw std::invalid_argument("quorvane._core: too many inputs");
  std::size_t ndim = 0;
  for (const StridedView& v : inputs) ndim = std::max(ndim, v.shape.size());
  shape_.assign(ndim, 1);
  for (std::size_t k = 0; k < inputs_; ++k) {
    const StridedView& v = inputs[k];
    for (std::size_t a = 0; a < v.shape.size(); ++a) {
      Index& n = shape_[ndim - v.shape.size() + a];
      const Index m = v.shape[a];
      if (m == n || m == 1) continue;
      if (n != 1)
        throw std::invalid_argument(std::string("quorvane._core: ") + names[k] +
                                    " does not broadcast with the other inputs");
      n = m;
    }
  }
  for (Index n : shape_) size_ *= n;
  // The axes from the inner one out, each merged into the one inside it
  // where every input steps over the two as over one.
  for (std::size_t a = ndim; a-- > 0;) {
    if (shape_[a] == 1) continue;
    std::array<Index, kMostInputs> step{};
    for (std::size_t k = 0; k < inputs_; ++k) {
      const StridedView& v = inputs[k];
      const std::size_t lead = ndim - v.shape.size();  // the axes it lacks
      step[k] = a >= lead && v.shape[a - lead] != 1 ? v.strides[a - lead] : 0;
    }
    bool merged = !lengths_.empty();
    for (std::size_t k = 0; merged && k < inputs_; ++k)
      merged = step[k] == steps_.back()[k] * lengths_.back();
    if (merged) {
      lengths_.back() *= shape_[a];
      continue;
    }
    lengths_.push_back(shape_[a]);
    steps_.push_back(step);
  }
  std::reverse(lengths_.begin(), lengths_.end());
  std::reverse(steps_.begin(), steps_.end());
}

// ---------------------------------------------------------------- the model's loop

// The arrays of one of the model's functions, by name: null where the
// function takes none (its value is then 0 for every element: the day of the
// year takes no site, the day's quantities take no beta and shape).
struct RowArrays {
  const Strided* observation = nullptr;    // cover (fraction) or sunshine (percent of the day)
  const char* observation_name = nullptr;  // its argument's name, for messages
  const Strided* day = nullptr;
  const Strided* month = nullptr;
  const Strided* latitude = nullptr;
  const Strided* longitude = nullptr;
  const Strided* beta = nullptr;
  const Strided* shape = nullptr;
};

RowArrays DateArrays(const Strided& day, const Strided& month) {
  RowArrays a;
  a.day = &day, a.month = &month;
  return a;
}

RowArrays SiteArrays(const Strided& day, const Strided& month, const Strided& latitude,
                     const Strided& longitude) {
  RowArrays a = DateArrays(day, month);
  a.latitude = &latitude, a.longitude = &longitude;
  return a;
}

RowArrays CloudArrays(const Strided& day, const Strided& month, const Strided& latitude,
                      const Strided& longitude, const Strided& beta, const Strided& shape) {
  RowArrays a = SiteArrays(day, month, latitude, longitude);
  a.beta = &beta, a.shape = &shape;
  return a;
}

RowArrays ObservedArrays(const char* name, const Strided& observation, const Strided& day,
                         const Strided& month, const Strided& latitude, const Strided& longitude,
                         const Strided& beta, const Strided& shape) {
  RowArrays a = CloudArrays(day, month, latitude, longitude, beta, shape);
  a.observation = &observation, a.observation_name = name;
  return a;
}

constexpr double kAbsent = 0;  // the value of an input the function takes none of

// The inputs of a loop, in the walk's order.
enum RowInput { kObservation, kDay, kMonth, kLatitude, kLongitude, kBeta, kShape, kRowInputs };

std::vector<StridedView> RowViews(const RowArrays& a) {
  std::vector<StridedView> views;
  for (const Strided* array :
       {a.observation, a.day, a.month, a.latitude, a.longitude, a.beta, a.shape})
    views.push_back(array == nullptr
                        ? StridedView{reinterpret_cast<const char*>(&kAbsent), {}, {}}
                        : ViewOf(*array));
  return views;
}

// The inputs of a loop, read in place, and the walk over its output.
struct RowInputs {
  explicit RowInputs(const RowArrays& a)
      : walk(RowViews(a), {a.observation_name != nullptr ? a.observation_name : "observation", "day", "month", "latitude", "longitude", "beta",
                           "shape"}),
        has_observation(a.observation != nullptr),
        has_cloud(a.beta != nullptr) {
    const std::vector<StridedView> views = RowViews(a);
    for (int k = 0; k < kRowInputs; ++k) data[k] = views[static_cast<std::size_t>(k)].data;
    varies = false;
    for (int k = kDay; k <= kShape; ++k) varies = varies || !walk.Constant(k);
  }
  // The value of input k at the offsets `at` of an element.
  double operator()(int k, const Index* at) const { return ValueAt(data[k], at[k]); }

  BroadcastWalk walk;
  const char* data[kRowInputs];
  bool varies;  // whether the site, date, beta or shape differ between elements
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
  explicit RowContext(const RowInputs& in) : in_(in) {}
  // Whether the element at the offsets `at` has a site, date (and beta
  // and shape) to compute with, set in `request`: false for a NaN (its
  // output is NaN) or a refused value.
  bool At(const Index* at, Refusal& refusal, model::RowRequest& request) {
    if (have_ && !in_.varies) return valid_;
    const double key[6] = {in_(kLatitude, at), in_(kLongitude, at), in_(kDay, at),
                           in_(kMonth, at),    in_(kBeta, at),      in_(kShape, at)};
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
  bool have_ = false, valid_ = false;
  double key_[6] = {};
};

// The loop of every function of the model: `quantity` (one bit of
// model::RowQuantity) of model::RowValuesOf for each element of the
// inputs' broadcast shape, by the `evaluation`, NaN where it is absent or an
// input is NaN.  The cover or sunshine is the observation of the forward or
// inverse quantities.  Ctrl-C stops it (PythonInterrupt).
Array RowLoop(const RowArrays& arrays, model::RowQuantity quantity,
              model::Evaluation evaluation = model::Evaluation::kDaily) {
  const RowInputs in(arrays);
  Array out(in.walk.shape());
  double* o = out.mutable_data();
  const bool forward = (quantity & model::kForwardQuantities) != 0;
  Refusal refusal;
  PythonInterrupt interrupt;
  {
    py::gil_scoped_release nogil;
    RowContext context(in);
    model::RowMemo memo;
    model::RowRequest request{};
    request.sunshine_unit = model::SunshineUnit::kPercentOfDay;
    request.evaluation = evaluation;
    model::RowValues values;
    in.walk.ForEach([&](Index i, const Index* at) {
      if (interrupt.cancel.StoppedAt(static_cast<std::uint64_t>(i))) return false;
      if (!context.At(at, refusal, request)) {
        o[i] = kNaN;
        return true;
      }
      if (in.has_observation) {
        const double x = in(kObservation, at);
        if (forward)
          request.has_cover = !std::isnan(x), request.cover = x;
        else
          request.has_sunshine = !std::isnan(x), request.sunshine = x;
      }
      model::RowValuesOf(request, quantity, memo, values);
      o[i] = (values.has & quantity) != 0 ? values.Value(quantity) : kNaN;
      return true;
    });
  }
  interrupt.Raise();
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
    // The GIL is held: Ctrl-C's handler runs here (on the main thread).
    if (i % 65536 == 65535 && PyErr_CheckSignals() != 0) throw py::error_already_set();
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
// None; or None and the refusal (RefusalFields) of a file.  Ctrl-C stops
// the reading (PythonInterrupt).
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
  PythonInterrupt interrupt;
  options.cancel = &interrupt.cancel;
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
         !interrupt.cancel.Stopped() && records::importer::CollectDays(records, days, tallies) &&
         !interrupt.cancel.Stopped();
    if (ok)
      records::importer::AppendCsv(records, days, records::importer::CloudWindow(format, options),
                                   csv);
  }
  interrupt.Raise();
  if (!ok) return py::make_tuple(py::none(), Refused(caught, support::Naming()));
  return py::make_tuple(csv, py::none());
}

// quorvane-fit's table of the series at `path`, the notes it prints (rows
// left out, betas at the edge of the range; RefusalFields each) and None;
// or None, the notes and the refusal.  `renames` are --rename's "OLD=NEW"
// texts; `names` names the caller's temporary files (the frame, the station
// list) as the user knows them; cloud_shape and diurnal_shape are the models
// fitted (--models).  Ctrl-C stops the fit (PythonInterrupt).
py::tuple FitSeries(const std::string& path, const std::string& site, const std::string& stations,
                    int shape, double lo, double hi, const std::string& by,
                    const std::vector<std::string>& renames,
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
  PythonInterrupt interrupt;
  request.cancel = &interrupt.cancel;
  std::string table;
  std::vector<support::Refusal> caught;
  bool ok;
  {
    py::gil_scoped_release nogil;
    support::RefusalsCaught catcher(caught);
    ok = true;
    if (!site.empty())
      ok = request.input.has_site = records::ParseSiteOption(site, request.input.site);
    for (std::size_t i = 0; ok && i < renames.size(); ++i) {
      std::pair<std::string, std::string> rename;
      ok = records::ParseRenameOption(renames[i], rename);
      if (ok) request.input.renames.push_back(rename);
    }
    if (ok) ok = calibration::FitTable(path, request, table, calibration::StationFitsDone());
  }
  interrupt.Raise();
  py::list notes;
  for (const support::Refusal& r : caught)
    if (r.note) notes.append(RefusalFields(r, naming));
  if (!ok) return py::make_tuple(py::none(), notes, Refused(caught, naming));
  return py::make_tuple(table, notes, py::none());
}

// PredictRows: the model's values of the rows of the series at `path` with
// the beta and shape of the best line of each row's station and period in
// the table of fits at `fits` (calibration::ReadBestLines, ModelledRows):
// the values quorvane-series --fits (and --diurnal) gives the rows.
//   site, stations, renames  how the series is read, as for FitSeries
//   quantity  "hours", "percent" or "cover" (model_sunshine_hours,
//             model_sunshine_percent, model_cloud_cover)
//   diurnal   the best diurnal_shape lines through the day, else the best
//             cloud_shape lines evaluated daily
//   names     the temporary files as the user knows them
// Returned: (values, notes, None), NaN where a row has no value (no line
// for its station and period, a missing cover), or (None, notes, refusal).
py::tuple PredictRows(const std::string& path, const std::string& site,
                      const std::string& stations, const std::vector<std::string>& renames,
                      const std::string& fits, const std::string& quantity, bool diurnal,
                      const std::vector<std::pair<std::string, std::string>>& names) {
  support::Naming naming;
  for (const auto& [file, name] : names) naming.files.push_back({file, name, false});
  const model::RowQuantity wanted = quantity == "percent" ? model::kSunshinePercent
                                    : quantity == "cover" ? model::kNearestCover
                                                          : model::kSunshineHours;
  const model::Evaluation evaluation =
      diurnal ? model::Evaluation::kDiurnal : model::Evaluation::kDaily;
  records::InputOptions input;
  input.stations = stations;
  std::vector<double> values;
  std::vector<support::Refusal> caught;
  bool ok;
  {
    py::gil_scoped_release nogil;
    support::RefusalsCaught catcher(caught);
    calibration::BestLines lines;
    ok = calibration::ReadBestLines(fits, lines) &&
         calibration::CheckModelFitted(lines, evaluation, fits, "diurnal=True");
    if (ok && !site.empty()) ok = input.has_site = records::ParseSiteOption(site, input.site);
    for (std::size_t i = 0; ok && i < renames.size(); ++i) {
      std::pair<std::string, std::string> rename;
      ok = records::ParseRenameOption(renames[i], rename);
      if (ok) input.renames.push_back(rename);
    }
    if (ok)
      ok = calibration::ModelledRows(
          path, input, lines, evaluation, wanted,
          [&](const model::RowRequest&, const model::RowValues& row, bool) {
            values.push_back((row.has & wanted) != 0 ? row.Value(wanted) : kNaN);
          });
  }
  py::list notes;
  for (const support::Refusal& r : caught)
    if (r.note) notes.append(RefusalFields(r, naming));
  if (!ok) return py::make_tuple(py::none(), notes, Refused(caught, naming));
  py::array_t<double> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return py::make_tuple(out, notes, py::none());
}

}  // namespace

// ---------------------------------------------------------------- daytime cover
//
// The cover of the daylight hours of each local solar day of every cell of
// a sub-daily field (records/daytime_cover.hpp).

namespace {

using SecondsArray = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

records::StampPlace StampPlaceOf(const std::string& stamp) {
  if (stamp == "centre") return records::StampPlace::kCentre;
  if (stamp == "start") return records::StampPlace::kStart;
  if (stamp == "end") return records::StampPlace::kEnd;
  throw std::invalid_argument("stamp: \"" + stamp + "\" is none of centre, start, end");
}

// The daytime cover of the local days first_day, first_day + 1, ... (days
// since 1970-01-01) of each cell: `cover` holds along its last axis the
// values of the stamps of `seconds` (UTC, seconds since 1970-01-01,
// strictly increasing), each standing for `step` seconds placed by
// `stamp`, and the cells along its other axes; latitude and longitude hold
// a value per cell.  The cells are the broadcast of the three, each read
// in place (any strides: a field as stored, time first, and a grid's
// latitudes and longitudes as axes of their own).  The result has the
// cells' shape and an axis of the days.  The daylight of a latitude is
// formed once for a run of cells of that latitude (a grid's row of
// longitudes).  Ctrl-C stops it (PythonInterrupt).
Array DaytimeCovers(const Strided& cover, const SecondsArray& seconds, const Strided& latitude,
                    const Strided& longitude, std::int64_t first_day, Index days, std::int64_t step,
                    const std::string& stamp) {
  if (cover.ndim() < 1 || seconds.ndim() != 1 ||
      cover.shape(cover.ndim() - 1) != seconds.shape(0))
    throw std::invalid_argument("quorvane._core: cover's last axis holds a value per stamp");
  if (step <= 0 || days < 0) throw std::invalid_argument("quorvane._core: step or days");
  constexpr Index kSize = static_cast<Index>(sizeof(double));
  StridedView cover_cells = ViewOf(cover);
  const Index stamps = cover_cells.shape.back(), stamp_stride = cover_cells.strides.back();
  cover_cells.shape.pop_back(), cover_cells.strides.pop_back();
  bool whole_doubles = reinterpret_cast<std::uintptr_t>(cover.data()) % alignof(double) == 0 &&
                       stamp_stride % kSize == 0;
  for (Index stride : cover_cells.strides) whole_doubles = whole_doubles && stride % kSize == 0;
  if (!whole_doubles)
    throw std::invalid_argument("quorvane._core: cover's strides are no whole doubles");
  const std::int64_t* s = seconds.data();
  for (Index t = 1; t < stamps; ++t)
    if (s[t] - s[t - 1] < step)
      throw std::invalid_argument("quorvane._core: stamps closer than one step");
  const BroadcastWalk cells({cover_cells, ViewOf(latitude), ViewOf(longitude)},
                            {"cover", "latitude", "longitude"});
  const records::StampPlace place = StampPlaceOf(stamp);
  std::vector<Index> shape = cells.shape();
  shape.push_back(days);
  Array out(shape);
  double* o = out.mutable_data();
  const char* const lat_data = reinterpret_cast<const char*>(latitude.data());
  const char* const lon_data = reinterpret_cast<const char*>(longitude.data());
  Refusal refusal;
  PythonInterrupt interrupt;
  {
    py::gil_scoped_release nogil;
    std::vector<records::Daylight> daylight(static_cast<std::size_t>(days));
    double daylight_latitude = kNaN;
    std::uint64_t done = 0;  // days of cells formed, for the interrupt
    cells.ForEach([&](Index cell, const Index* at) {
      double* row = o + cell * days;
      const double lat = ValueAt(lat_data, at[1]), lon = ValueAt(lon_data, at[2]);
      if (std::isnan(lat) || std::isnan(lon) || !records::IsLatitude(lat) ||
          !records::IsLongitude(lon)) {
        if (!std::isnan(lat) && !records::IsLatitude(lat)) refusal.Note("latitude", lat);
        if (!std::isnan(lon) && !records::IsLongitude(lon)) refusal.Note("longitude", lon);
        std::fill(row, row + days, kNaN);
        return true;
      }
      if (!support::SameBits(lat, daylight_latitude)) {
        for (Index k = 0; k < days; ++k)
          daylight[static_cast<std::size_t>(k)] = records::DaylightOf(lat, first_day + k);
        daylight_latitude = lat;
      }
      const records::SubDailyRecord record{
          s,           reinterpret_cast<const double*>(cover_cells.data + at[0]),
          stamp_stride / kSize, static_cast<std::size_t>(stamps), step, place};
      const double offset = records::SolarTimeOffset(lon);
      std::size_t first = 0;
      for (Index k = 0; k < days; ++k) {
        if (interrupt.cancel.StoppedAt(done++)) return false;
        row[k] = records::DaytimeCoverOf(record, offset, first_day + k,
                                         daylight[static_cast<std::size_t>(k)], first);
      }
      return true;
    });
  }
  interrupt.Raise();
  refusal.Raise();
  return out;
}

void DefineDaytimeCover(py::module_& m) {
  m.def("daytime_cover", &DaytimeCovers,
        "Daytime cover of each (cell, local day) of covers (stamps x cells) at UTC seconds.");
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "quorvane's model, readers and fit over float64 arrays (see the quorvane package)";
  m.attr("__version__") = QUORVANE_VERSION;
  main_thread_ident =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  m.attr("LATITUDE_LIMIT") = records::kLatitudeLimit;
  m.attr("LONGITUDE_LIMIT") = records::kLongitudeLimit;
  m.attr("SHAPES") = py::make_tuple(model::kCuboidal, model::kCylindrical, model::kSemiEllipsoidal);
  // The model: one loop, one line per quantity; `diurnal` chooses the
  // evaluation through the day.
  using Arrays = const Strided&;
  const auto evaluation = [](bool diurnal) {
    return diurnal ? model::Evaluation::kDiurnal : model::Evaluation::kDaily;
  };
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
      [evaluation](Arrays d, Arrays mo, Arrays la, Arrays lo, Arrays b, Arrays s, bool diurnal) {
        return RowLoop(CloudArrays(d, mo, la, lo, b, s), model::kShapeFactor, evaluation(diurnal));
      },
      "E of each (day, month, latitude, longitude, beta, shape, diurnal: E at noon).");
  m.def(
      "sunshine_percent",
      [evaluation](Arrays c, Arrays d, Arrays mo, Arrays la, Arrays lo, Arrays b, Arrays s,
                   bool diurnal) {
        return RowLoop(ObservedArrays("cover", c, d, mo, la, lo, b, s), model::kSunshinePercent,
                       evaluation(diurnal));
      },
      "X_per of each (cover, day, month, latitude, longitude, beta, shape, diurnal).");
  m.def(
      "sunshine_hours",
      [evaluation](Arrays c, Arrays d, Arrays mo, Arrays la, Arrays lo, Arrays b, Arrays s,
                   bool diurnal) {
        return RowLoop(ObservedArrays("cover", c, d, mo, la, lo, b, s), model::kSunshineHours,
                       evaluation(diurnal));
      },
      "X2 of each (cover, day, month, latitude, longitude, beta, shape, diurnal).");
  m.def(
      "cloud_cover",
      [evaluation](Arrays p, Arrays d, Arrays mo, Arrays la, Arrays lo, Arrays b, Arrays s,
                   bool diurnal) {
        return RowLoop(ObservedArrays("sunshine_percent", p, d, mo, la, lo, b, s),
                       model::kNearestCover, evaluation(diurnal));
      },
      "sd2cover's cover of each (percent, day, month, latitude, longitude, beta, shape, "
      "diurnal).");
  m.def(
      "cloud_cover_continuous",
      [evaluation](Arrays p, Arrays d, Arrays mo, Arrays la, Arrays lo, Arrays b, Arrays s,
                   bool diurnal) {
        return RowLoop(ObservedArrays("sunshine_percent", p, d, mo, la, lo, b, s),
                       model::kContinuousCover, evaluation(diurnal));
      },
      "The continuous cover of each (percent, day, month, latitude, longitude, beta, shape, "
      "diurnal).");
  m.def("date_parts", &DateParts, "(day, month) of date texts.");
  m.def("read_series", &ReadSeries,
        "(quorvane-import's CSV of the files, None) or (None, refusal).");
  m.def("fit_table", &FitSeries,
        "(quorvane-fit's table of the series at a path, notes, None) or (None, notes, refusal).");
  m.def("predict_rows", &PredictRows,
        "(values of the rows of a series with a table of fits' best lines, notes, None) or "
        "(None, notes, refusal).");
  DefineDaytimeCover(m);
}
