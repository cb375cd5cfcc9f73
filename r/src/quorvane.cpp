// The R package's way into the model's library: each function of the
// package's R code calls one of these with plain vectors, which they never
// change.  Every value of the model comes from the library's entry for a
// row's values (model/row_values.hpp) on the inputs quorvane-series makes
// of a row (series_input.hpp), so a result is the double quorvane-series
// writes for the same row; where the series leaves a value empty the
// result is NA.
//
// Nothing here is shared between calls: the memo of the days is a local of
// a call.  Ctrl-C stops a long call (RInterrupt) within a fraction of a
// second, as R's own loops stop, and leaves nothing behind.  The library's refusals and notes are caught
// (support::RefusalsCaught) and handed to the R code as values, worded for
// R (its arguments, a data frame's rows), which makes them classed R errors
// and warnings; nothing is printed.  The library's own writes to the
// standard streams (none on these paths) would reach R's console
// (support/console.hpp).
#include <Rcpp.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "calibration/fit_choice.hpp"
#include "calibration/fit_table.hpp"
#include "model/row_values.hpp"
#include "records/daytime_cover.hpp"
#include "records/importer.hpp"
#include "records/series_input.hpp"
#include "support/console.hpp"
#include "support/cancel.hpp"
#include "support/csv_reader.hpp"
#include "support/number_text.hpp"
#include "support/refusal.hpp"
#include "support/station_list.hpp"

#ifdef __FAST_MATH__
#error "quorvane must be compiled without -ffast-math (or -Ofast): it changes the model's doubles"
#endif

namespace {

// ---------------------------------------------------------------- messages

// The argument the last refusal of this thread named ("" for none): the R
// code's handler of the refusal asks for it (q_refused_argument), so that
// the condition names it without reading the message.
std::string& RefusedArgument() {
  static thread_local std::string argument;
  return argument;
}

// An R error naming R's argument `argument` ("" for none; no call of its
// own: the R code gives it the user's call).
[[noreturn]] void Refuse(const std::string& argument, const std::string& message) {
  RefusedArgument() = argument;
  throw Rcpp::exception(message.c_str(), false);
}
[[noreturn]] void Refuse(const std::string& message) { Refuse("", message); }

// `value` for a message, as R prints a double: the shortest text that reads
// back as it, with R's spelling of the infinities.
std::string ValueText(double value) {
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  support::NumberText text;
  return support::ShortestText(value, text);
}

// "name" for an argument of one value, "name[i]" (counted from 1) for an
// element of a longer one.
std::string ElementName(const char* name, R_xlen_t length, R_xlen_t index) {
  if (length == 1) return name;
  return std::string(name) + "[" + std::to_string(static_cast<long long>(index) + 1) + "]";
}

// What the libraries would write to the standard streams, on R's console.
void RConsole(support::Stream stream, const char* text) {
  if (stream == support::Stream::kOutput)
    Rprintf("%s", text);
  else
    REprintf("%s", text);
}

// ---------------------------------------------------------------- Ctrl-C
//
// R_CheckUserInterrupt, called as it stands, would jump out of the C++
// frames past their destructors.  Called inside R_ToplevelExec, which
// catches the jump and says whether it happened, it is a look at R's
// pending interrupt (Rcpp::checkUserInterrupt's pattern); where there was
// one, the call unwinds as C++ (Rcpp::internal::InterruptedException), and
// the wrapper Rcpp makes of each export raises R's interrupt once every
// C++ frame is gone.  The loops of the glue and of the library (the fit,
// the import) ask a support::Cancel whose test is that look, at most every
// support::Cancel::kTestEvery.  All of it runs on R's thread.
class RInterrupt {
 public:
  RInterrupt() : cancel([] { return R_ToplevelExec(CheckInterrupt, nullptr) == FALSE; }) {}

  // The Cancel the call's loops ask.
  support::Cancel cancel;

  // Unwinds the call to R's interrupt where the loops stopped.
  void Raise() const {
    if (cancel.stopped()) throw Rcpp::internal::InterruptedException();
  }
  // StopAt: the look at step `step` of a loop of cheap steps (every
  // support::Cancel::kCheapSteps steps), unwinding where R has an interrupt.
  void StopAt(std::uint64_t step) {
    if (cancel.StoppedAt(step)) Raise();
  }

 private:
  static void CheckInterrupt(void*) { R_CheckUserInterrupt(); }
};

// ---------------------------------------------------------------- dates

}  // namespace

// q_init: when the package is loaded.
// [[Rcpp::init]]
void q_init(DllInfo* dll) {
  static_cast<void>(dll);
  support::SetConsoleSink(RConsole);
}

// ---------------------------------------------------------------- dates

// q_days_parts: month and day of R Date values (days since 1970-01-01,
// fractions rounded down, as R shows them) by the civil calendar's
// arithmetic on the day count (records::CalendarDateOf): no date-time is
// made.  NA for NA, an infinity, and a day whose year R cannot show (a
// year beyond an int, as for as.POSIXlt).
// [[Rcpp::export]]
Rcpp::List q_days_parts(Rcpp::NumericVector days) {
  constexpr double kLargest = 1e15;  // days within which the arithmetic is exact
  const R_xlen_t n = days.size();
  Rcpp::IntegerVector month(n), day(n);
  for (R_xlen_t i = 0; i < n; ++i) {
    if ((i & 0xFFFFF) == 0xFFFFF) Rcpp::checkUserInterrupt();
    const double x = days[i];
    month[i] = day[i] = NA_INTEGER;
    if (!(std::fabs(x) < kLargest)) continue;  // NA, NaN, infinite, too far
    const records::CalendarDate date =
        records::CalendarDateOf(static_cast<std::int64_t>(std::floor(x)));
    if (date.year - 1900 > INT_MAX || date.year - 1900 < INT_MIN) continue;
    month[i] = date.month, day[i] = date.day;
  }
  return Rcpp::List::create(Rcpp::Named("month") = month, Rcpp::Named("day") = day);
}

// q_date_parts: month and day of "YYYY-MM-DD" (or "YYYYMMDD") texts, as
// quorvane-series reads its date column; NA stays NA.  Refuses a text that
// is no date or no day of the calendar, naming `name` and the text.
// [[Rcpp::export]]
Rcpp::List q_date_parts(Rcpp::CharacterVector date, std::string name) {
  const R_xlen_t n = date.size();
  Rcpp::IntegerVector month(n), day(n);
  for (R_xlen_t i = 0; i < n; ++i) {
    if (Rcpp::CharacterVector::is_na(date[i])) {
      month[i] = day[i] = NA_INTEGER;
      continue;
    }
    const char* text = date[i];
    int y, m, d;
    switch (records::ReadDateText(text, std::strlen(text), y, m, d)) {
      case records::DateText::kNoDate:
        Refuse(name, ElementName(name.c_str(), n, i) + ": \"" + support::stations::Visible(text) +
               "\" is no date: write YYYY-MM-DD or YYYYMMDD");
      case records::DateText::kNoCalendarDay:
        Refuse(name, ElementName(name.c_str(), n, i) + ": \"" + support::stations::Visible(text) +
               "\" is no day of the calendar");
      case records::DateText::kDate:
        break;
    }
    month[i] = m, day[i] = d;
  }
  return Rcpp::List::create(Rcpp::Named("month") = month, Rcpp::Named("day") = day);
}

// q_shape_choices: the shape codes with their names, for a message.
// [[Rcpp::export]]
std::string q_shape_choices() { return records::kShapeChoices; }

// q_refused_argument: the R argument the last refusal of the glue named (NA
// for none), forgotten once asked: each refusal is asked for once, by the
// handler that makes it an R condition.
// [[Rcpp::export]]
Rcpp::CharacterVector q_refused_argument() {
  std::string argument;
  argument.swap(RefusedArgument());
  if (argument.empty()) return Rcpp::CharacterVector::create(NA_STRING);
  return Rcpp::CharacterVector::create(argument);
}

// q_count_outside: how many of the covers are numbers outside 0 to 1 (the
// model gives none of them a value); NA and infinities are not counted.
// [[Rcpp::export]]
double q_count_outside(Rcpp::NumericVector cover) {
  double outside = 0;
  for (const double x : cover)
    if (std::isfinite(x) && !model::CoverInRange(x)) ++outside;
  return outside;
}

// q_shortest_texts: each number as the shortest text that reads back as
// the same double (-0 as "-0"), as the commands write numbers.
// [[Rcpp::export]]
Rcpp::CharacterVector q_shortest_texts(Rcpp::NumericVector x) {
  Rcpp::CharacterVector out(x.size());
  for (R_xlen_t i = 0; i < x.size(); ++i) {
    support::NumberText text;
    out[i] = support::ShortestText(x[i], text);
  }
  return out;
}

// q_series_columns: whether each name is one of the columns the fit and
// the model read a frame by (records::IsSeriesColumn, and the cloud
// window of the fit's flag cover_24h).
// [[Rcpp::export]]
Rcpp::LogicalVector q_series_columns(std::vector<std::string> names) {
  Rcpp::LogicalVector read(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    read[static_cast<R_xlen_t>(i)] =
        records::IsSeriesColumn(names[i]) || names[i] == calibration::kWindowColumn;
  return read;
}

namespace {

// ---------------------------------------------------------------- the model per row

// An argument of a model function: its values, recycled, and its name for
// messages.
struct Argument {
  const double* values;
  R_xlen_t length;
  const char* name;
  double At(R_xlen_t i) const { return values[i % length]; }
};

Argument ArgumentOf(const Rcpp::NumericVector& values, const char* name) {
  return {values.begin(), values.size(), name};
}

// The arguments of one of the model's functions, by name; `has_` false
// where the function takes none.
struct RowArguments {
  Rcpp::IntegerVector month, day;
  bool has_site = false;
  Argument latitude{}, longitude{};
  bool has_cloud = false;
  Argument beta{}, shape{};
  bool has_observation = false;
  Argument observation{};  // cover (fraction) or sunshine (percent of the day length)
};

RowArguments DateArguments(Rcpp::IntegerVector month, Rcpp::IntegerVector day) {
  RowArguments a;
  a.month = month, a.day = day;
  return a;
}

RowArguments SiteArguments(Rcpp::IntegerVector month, Rcpp::IntegerVector day,
                           const Rcpp::NumericVector& latitude,
                           const Rcpp::NumericVector& longitude) {
  RowArguments a = DateArguments(month, day);
  a.has_site = true;
  a.latitude = ArgumentOf(latitude, "latitude"), a.longitude = ArgumentOf(longitude, "longitude");
  return a;
}

RowArguments CloudArguments(Rcpp::IntegerVector month, Rcpp::IntegerVector day,
                            const Rcpp::NumericVector& latitude,
                            const Rcpp::NumericVector& longitude, const Rcpp::NumericVector& beta,
                            const Rcpp::NumericVector& shape) {
  RowArguments a = SiteArguments(month, day, latitude, longitude);
  a.has_cloud = true;
  a.beta = ArgumentOf(beta, "beta"), a.shape = ArgumentOf(shape, "shape");
  return a;
}

RowArguments ObservedArguments(const Rcpp::NumericVector& observation, const char* name,
                               Rcpp::IntegerVector month, Rcpp::IntegerVector day,
                               const Rcpp::NumericVector& latitude,
                               const Rcpp::NumericVector& longitude,
                               const Rcpp::NumericVector& beta, const Rcpp::NumericVector& shape) {
  RowArguments a = CloudArguments(month, day, latitude, longitude, beta, shape);
  a.has_observation = true;
  a.observation = ArgumentOf(observation, name);
  return a;
}

// Refuses a value that is neither NA nor finite, as the series refuses a
// field that is no finite number.
void CheckFinite(const Argument& a, R_xlen_t i) {
  const double x = a.At(i);
  if (std::isinf(x))
    Refuse(a.name, ElementName(a.name, a.length, i % a.length) + ": " + ValueText(x) +
           " is no finite number");
}

// " (-L to L degrees)" for a message on a value outside the limit L.
std::string RangeText(double limit) {
  return " (-" + ValueText(limit) + " to " + ValueText(limit) + " degrees)";
}

// The site of row i from decimal degrees, as quorvane-series takes them;
// false for an NA.  Refuses a latitude or longitude out of range, whatever
// the other is (NA included).
bool RowSite(const Argument& lat, const Argument& lon, R_xlen_t i, model::Site& site) {
  CheckFinite(lat, i);
  CheckFinite(lon, i);
  const double la = lat.At(i), lo = lon.At(i);
  if (!ISNAN(la) && !records::IsLatitude(la))
    Refuse(lat.name, ElementName(lat.name, lat.length, i % lat.length) + ": " + ValueText(la) +
           " is no latitude" + RangeText(records::kLatitudeLimit));
  if (!ISNAN(lo) && !records::IsLongitude(lo))
    Refuse(lon.name, ElementName(lon.name, lon.length, i % lon.length) + ": " + ValueText(lo) +
           " is no longitude" + RangeText(records::kLongitudeLimit));
  if (ISNAN(la) || ISNAN(lo)) return false;
  site = records::SiteOfDegrees(la, lo);
  return true;
}

// Beta and shape of row i; false for an NA.  Refuses an infinite beta and
// a shape other than 1, 2, 3.
bool RowCloud(const Argument& b, const Argument& s, R_xlen_t i, double& beta, double& shape) {
  CheckFinite(b, i);
  CheckFinite(s, i);
  beta = b.At(i), shape = s.At(i);
  if (!ISNAN(shape) && !records::IsCloudShape(shape))
    Refuse(s.name, ElementName(s.name, s.length, i % s.length) + ": " + ValueText(shape) +
           " is no cloud shape: give " + records::kShapeChoices);
  return !ISNAN(beta) && !ISNAN(shape);
}

// The loop of every function of the model: `quantity` (one bit of
// model::RowQuantity) of model::RowValuesOf for each of the `n_rows`
// elements of the recycled arguments (every length divides n_rows; the R
// code checks), NA where it is absent (the series leaves its column empty)
// or an argument is NA.  The cover or sunshine is the observation of the
// forward or inverse quantities.  Refuses (an R error naming the argument,
// the element and the value) an infinite number, a latitude outside -90 to
// 90, a longitude outside -360 to 360, and a shape other than 1, 2, 3,
// whatever else of its row is NA.  `diurnal`: the model through the day.
// Ctrl-C stops it (RInterrupt).
Rcpp::NumericVector ModelValues(const RowArguments& a, model::RowQuantity quantity, double n_rows,
                                bool diurnal = false) {
  const R_xlen_t n = static_cast<R_xlen_t>(n_rows);
  Rcpp::NumericVector out(n);
  const bool forward = (quantity & model::kForwardQuantities) != 0;
  model::RowMemo memo;  // the days of this call
  model::RowRequest request{};
  request.sunshine_unit = model::SunshineUnit::kPercentOfDay;
  request.evaluation = diurnal ? model::Evaluation::kDiurnal : model::Evaluation::kDaily;
  model::RowValues values;
  RInterrupt interrupt;
  for (R_xlen_t i = 0; i < n; ++i) {
    interrupt.StopAt(static_cast<std::uint64_t>(i));
    const int month = a.month[i % a.month.size()], day = a.day[i % a.day.size()];
    bool na = month == NA_INTEGER || day == NA_INTEGER;
    request.month = month, request.day = day;
    if (a.has_site && !RowSite(a.latitude, a.longitude, i, request.site)) na = true;
    if (a.has_cloud && !RowCloud(a.beta, a.shape, i, request.beta, request.shape)) na = true;
    if (a.has_observation) {
      CheckFinite(a.observation, i);
      const double x = a.observation.At(i);
      na = na || ISNAN(x);
      if (forward)
        request.has_cover = true, request.cover = x;
      else
        request.has_sunshine = true, request.sunshine = x;
    }
    if (na) {
      out[i] = NA_REAL;
      continue;
    }
    model::RowValuesOf(request, quantity, memo, values);
    out[i] = (values.has & quantity) != 0 ? values.Value(quantity) : NA_REAL;
  }
  return out;
}

}  // namespace

// The model's functions, one per R function of the same name (model.R):
// the month and day of each date (integers, NA allowed), the site in
// decimal degrees, beta and the shape code, and the cover (fraction) or
// sunshine (percent of the day length), recycled to `n_rows` values (see
// ModelValues); those of the cloud take `diurnal`.

// [[Rcpp::export]]
Rcpp::NumericVector q_day_of_year(Rcpp::IntegerVector month, Rcpp::IntegerVector day,
                                  double n_rows) {
  return ModelValues(DateArguments(month, day), model::kDayOfYear, n_rows);
}

// [[Rcpp::export]]
Rcpp::NumericVector q_sunrise(Rcpp::IntegerVector month, Rcpp::IntegerVector day,
                              Rcpp::NumericVector latitude, Rcpp::NumericVector longitude,
                              double n_rows) {
  return ModelValues(SiteArguments(month, day, latitude, longitude), model::kSunrise, n_rows);
}

// [[Rcpp::export]]
Rcpp::NumericVector q_sunset(Rcpp::IntegerVector month, Rcpp::IntegerVector day,
                             Rcpp::NumericVector latitude, Rcpp::NumericVector longitude,
                             double n_rows) {
  return ModelValues(SiteArguments(month, day, latitude, longitude), model::kSunset, n_rows);
}

// [[Rcpp::export]]
Rcpp::NumericVector q_day_length(Rcpp::IntegerVector month, Rcpp::IntegerVector day,
                                 Rcpp::NumericVector latitude, Rcpp::NumericVector longitude,
                                 double n_rows) {
  return ModelValues(SiteArguments(month, day, latitude, longitude), model::kDayLength, n_rows);
}

// [[Rcpp::export]]
Rcpp::NumericVector q_shape_factor(Rcpp::IntegerVector month, Rcpp::IntegerVector day,
                                   Rcpp::NumericVector latitude, Rcpp::NumericVector longitude,
                                   Rcpp::NumericVector beta, Rcpp::NumericVector shape,
                                   double n_rows, bool diurnal) {
  return ModelValues(CloudArguments(month, day, latitude, longitude, beta, shape),
                     model::kShapeFactor, n_rows, diurnal);
}

// [[Rcpp::export]]
Rcpp::NumericVector q_sunshine_percent(Rcpp::NumericVector cover, Rcpp::IntegerVector month,
                                       Rcpp::IntegerVector day, Rcpp::NumericVector latitude,
                                       Rcpp::NumericVector longitude, Rcpp::NumericVector beta,
                                       Rcpp::NumericVector shape, double n_rows, bool diurnal) {
  return ModelValues(
      ObservedArguments(cover, "cover", month, day, latitude, longitude, beta, shape),
      model::kSunshinePercent, n_rows, diurnal);
}

// [[Rcpp::export]]
Rcpp::NumericVector q_sunshine_hours(Rcpp::NumericVector cover, Rcpp::IntegerVector month,
                                     Rcpp::IntegerVector day, Rcpp::NumericVector latitude,
                                     Rcpp::NumericVector longitude, Rcpp::NumericVector beta,
                                     Rcpp::NumericVector shape, double n_rows, bool diurnal) {
  return ModelValues(
      ObservedArguments(cover, "cover", month, day, latitude, longitude, beta, shape),
      model::kSunshineHours, n_rows, diurnal);
}

// [[Rcpp::export]]
Rcpp::NumericVector q_cloud_cover(Rcpp::NumericVector sunshine_percent, Rcpp::IntegerVector month,
                                  Rcpp::IntegerVector day, Rcpp::NumericVector latitude,
                                  Rcpp::NumericVector longitude, Rcpp::NumericVector beta,
                                  Rcpp::NumericVector shape, double n_rows, bool diurnal) {
  return ModelValues(ObservedArguments(sunshine_percent, "sunshine_percent", month, day, latitude,
                                       longitude, beta, shape),
                     model::kNearestCover, n_rows, diurnal);
}

// [[Rcpp::export]]
Rcpp::NumericVector q_cloud_cover_continuous(Rcpp::NumericVector sunshine_percent,
                                             Rcpp::IntegerVector month, Rcpp::IntegerVector day,
                                             Rcpp::NumericVector latitude,
                                             Rcpp::NumericVector longitude,
                                             Rcpp::NumericVector beta, Rcpp::NumericVector shape,
                                             double n_rows, bool diurnal) {
  return ModelValues(ObservedArguments(sunshine_percent, "sunshine_percent", month, day, latitude,
                                       longitude, beta, shape),
                     model::kContinuousCover, n_rows, diurnal);
}

namespace {

// ---------------------------------------------------------------- tables

// A CSV text as a data frame's columns: a column whose every non-empty field
// reads as a number (as the commands read numbers) is a double column, an
// empty field NA; any other column, and each of `text_columns`, is a
// character column with its fields as written.  The header line names the
// columns.  `interrupt` stops it (at Ctrl-C).
Rcpp::List FrameOfCsv(const std::string& csv, const std::vector<std::string>& text_columns,
                      RInterrupt& interrupt) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) Refuse(std::string("no temporary file: ") + std::strerror(errno));
  const bool written =
      std::fwrite(csv.data(), 1, csv.size(), file) == csv.size() && std::fflush(file) == 0;
  std::rewind(file);
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> fields;
  std::string error;
  if (!written) error = std::string("cannot write a temporary file: ") + std::strerror(errno);
  {
    support::CsvReader reader(fileno(file));
    support::Record record;
    for (std::uint64_t step = 0; error.empty() && !interrupt.cancel.StoppedAt(step); ++step) {
      const bool header = step == 0;
      const support::CsvReader::Result result = reader.Next(record);
      if (result == support::CsvReader::kEnd) break;
      if (result == support::CsvReader::kError) {
        error = "line " + std::to_string(reader.error().line) + ": " + reader.error().what;
        break;
      }
      if (header) {
        for (const support::Field& f : record.fields) names.push_back(f.text());
        fields.resize(names.size());
        continue;
      }
      if (record.fields.size() != names.size()) {
        error = "line " + std::to_string(record.line) + ": " +
                std::to_string(record.fields.size()) + " fields under a header of " +
                std::to_string(names.size());
        break;
      }
      for (std::size_t c = 0; c < names.size(); ++c) fields[c].push_back(record.fields[c].text());
    }
  }
  std::fclose(file);
  interrupt.Raise();
  if (!error.empty()) Refuse("the table made: " + error);
  Rcpp::List columns(names.size());
  const std::size_t rows = fields.empty() ? 0 : fields[0].size();
  for (std::size_t c = 0; c < names.size(); ++c) {
    bool numeric = true;
    for (const std::string& t : text_columns) numeric = numeric && names[c] != t;
    std::vector<double> values(rows);
    for (std::size_t r = 0; numeric && r < rows; ++r) {
      interrupt.StopAt(r);
      const std::string& f = fields[c][r];
      if (f.empty())
        values[r] = NA_REAL;
      else
        numeric = support::ReadNumber(f.data(), f.size(), values[r]);
    }
    if (numeric)
      columns[c] = Rcpp::NumericVector(values.begin(), values.end());
    else
      columns[c] = Rcpp::CharacterVector(fields[c].begin(), fields[c].end());
  }
  columns.attr("names") = Rcpp::CharacterVector(names.begin(), names.end());
  columns.attr("class") = "data.frame";
  columns.attr("row.names") = Rcpp::IntegerVector::create(NA_INTEGER, -static_cast<int>(rows));
  return columns;
}

// The lines of a text.
Rcpp::CharacterVector Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return Rcpp::CharacterVector(lines.begin(), lines.end());
}

// A part of a refusal for R: NA where it names none.
SEXP Part(long n) { return n > 0 ? Rcpp::wrap(static_cast<double>(n)) : Rcpp::wrap(NA_REAL); }
SEXP Part(const std::string& text) {
  if (text.empty()) return Rcpp::CharacterVector::create(NA_STRING);
  return Rcpp::wrap(text);
}

// The refusals and notes caught, each as the R code makes its condition of
// it: the words with `naming` (R's arguments, the frame's rows), and the
// parts.
Rcpp::List Refusals(const std::vector<support::Refusal>& caught, const support::Naming& naming) {
  Rcpp::List list(caught.size());
  for (std::size_t i = 0; i < caught.size(); ++i) {
    const support::Refusal& r = caught[i];
    list[static_cast<R_xlen_t>(i)] = Rcpp::List::create(
        Rcpp::Named("message") = support::Words(r, naming), Rcpp::Named("note") = r.note,
        Rcpp::Named("rule") = support::RuleName(r.rule),
        Rcpp::Named("file") = Part(support::NamedFile(r.file, naming)),
        Rcpp::Named("line") = Part(r.line), Rcpp::Named("row") = Part(r.row),
        Rcpp::Named("column") = Part(r.column), Rcpp::Named("field") = Part(r.field),
        Rcpp::Named("value") = Part(r.value),
        Rcpp::Named("argument") =
            Part(r.option.empty() ? "" : support::NamedOption(r.option, naming)));
  }
  return list;
}

// The naming of R's words: options as its arguments; each of `paths`
// (temporary files of the R code) as its `names` entry, by its rows.
support::Naming RNaming(const std::vector<std::string>& paths,
                        const std::vector<std::string>& names) {
  support::Naming naming;
  naming.arguments = true;
  for (std::size_t i = 0; i < paths.size() && i < names.size(); ++i)
    naming.files.push_back({paths[i], names[i], true});
  return naming;
}

// The hints of a call, each under the code of its rule for R's warning.
struct Hints {
  std::vector<std::string> rules, words;
  void Add(const char* rule, const std::string& text) {
    rules.emplace_back(rule);
    words.push_back(text);
  }
  Rcpp::CharacterVector Named() const {
    Rcpp::CharacterVector v(words.begin(), words.end());
    v.attr("names") = Rcpp::CharacterVector(rules.begin(), rules.end());
    return v;
  }
};

// The stations of `order` that have coordinates as a data frame: station
// and the six numbers of a station list; a hint names each of the others.
Rcpp::List StationFrame(const records::importer::Records& records,
                        const std::vector<std::uint32_t>& order,
                        const std::vector<records::importer::Site>& sites,
                        const std::string& source_name, const std::string& source_value,
                        Hints& hints) {
  std::vector<std::string> names;
  std::vector<double> six[support::stations::kSiteFields];
  for (std::uint32_t s : order) {
    if (!sites[s].known) {
      hints.Add("no_coordinates", "station " + records.stations[s] + ": " + source_name + " (" +
                                      support::stations::Visible(source_value) +
                                      ") gives no coordinates for it");
      continue;
    }
    names.push_back(records.stations[s]);
    for (int i = 0; i < support::stations::kSiteFields; ++i) six[i].push_back(sites[s].six[i]);
  }
  Rcpp::List frame(support::stations::kSiteFields + 1);
  std::vector<std::string> columns{"station"};
  frame[0] = Rcpp::CharacterVector(names.begin(), names.end());
  for (int i = 0; i < support::stations::kSiteFields; ++i) {
    frame[i + 1] = Rcpp::NumericVector(six[i].begin(), six[i].end());
    columns.emplace_back(support::stations::kSiteFieldNames[i]);
  }
  frame.attr("names") = Rcpp::CharacterVector(columns.begin(), columns.end());
  frame.attr("class") = "data.frame";
  frame.attr("row.names") =
      Rcpp::IntegerVector::create(NA_INTEGER, -static_cast<int>(names.size()));
  return frame;
}

// What a call that reads files gives the R code: whether it succeeded, its
// value (or NULL), the refusals and notes of the library, and hints of its
// own (none here).
Rcpp::List Outcome(bool ok, SEXP value, const std::vector<support::Refusal>& caught,
                   const support::Naming& naming) {
  return Rcpp::List::create(Rcpp::Named("ok") = ok, Rcpp::Named("value") = value,
                            Rcpp::Named("refusals") = Refusals(caught, naming),
                            Rcpp::Named("messages") = Hints().Named());
}

}  // namespace

// q_read: the series quorvane-import writes for `format` and `files`, as the
// columns of a data frame (the station as text); with it the summary lines
// per station, the stations' coordinates from `source` (0 none, 1 the six
// numbers of one station, 2 a station list, 3 the provider's station file)
// as a data frame of a station list (NULL for none), and hints: GHCN-Daily
// files that hold another cloudiness element than `cloud`, stations the
// source gives no coordinates for.  `source_name` is R's argument of the
// source, for messages.
// Ctrl-C stops the reading (RInterrupt).
// [[Rcpp::export]]
Rcpp::List q_read(std::string format, std::vector<std::string> files, bool keep_suspect,
                  bool keep_flagged, std::string cloud, int source, std::string source_value,
                  std::string source_name) {
  std::vector<support::Refusal> caught;
  support::RefusalsCaught catcher(caught);
  const support::Naming naming = RNaming({}, {});
  records::importer::Format f;
  if (!records::importer::ParseFormat(format, f)) Refuse("format", "format: unknown");
  records::importer::Options options;
  options.keep_suspect = keep_suspect;
  options.keep_flagged = keep_flagged;
  options.cloud = cloud;
  RInterrupt interrupt;
  options.cancel = &interrupt.cancel;
  records::importer::Records records;
  std::vector<records::importer::Day> days;
  std::vector<records::importer::Tally> tallies;
  const bool read = records::importer::ReadFiles(f, files, options, records) &&
                    !interrupt.cancel.Stopped() &&
                    records::importer::CollectDays(records, days, tallies) &&
                    !interrupt.cancel.Stopped();
  interrupt.Raise();
  if (!read) return Outcome(false, R_NilValue, caught, naming);
  const std::vector<std::uint32_t> order = records::importer::StationOrder(records);
  records::importer::SiteRequest request;
  request.source = static_cast<records::importer::SiteSource>(source);
  request.value = source_value;
  request.option = source_name;
  request.list_option = "stations";
  std::vector<records::importer::Site> sites;
  if (!records::importer::ReadSites(f, request, records, records::importer::LastDays(records, days),
                                    sites))
    return Outcome(false, R_NilValue, caught, naming);
  std::string csv;
  records::importer::AppendCsv(records, days, records::importer::CloudWindow(f, options), csv);
  const Rcpp::List frame = FrameOfCsv(csv, {"station", "date", "cloud_window"}, interrupt);
  Hints hints;
  for (const auto& [element, lines] : records::importer::UnchosenCloudLines(f, records, tallies))
    hints.Add("unchosen_cloud_element", "the files hold no " + cloud + " line but " +
                                            std::to_string(lines) + " " + element +
                                            " lines (cloud = \"" + element + "\" takes them)");
  SEXP stations = R_NilValue;
  if (request.source != records::importer::SiteSource::kNone)
    stations = StationFrame(records, order, sites, source_name, source_value, hints);
  return Rcpp::List::create(
      Rcpp::Named("ok") = true, Rcpp::Named("value") = frame,
      Rcpp::Named("refusals") = Refusals(caught, naming), Rcpp::Named("messages") = hints.Named(),
      Rcpp::Named("summary") = Lines(records::importer::Summary(records, order, tallies, "")),
      Rcpp::Named("stations") = stations);
}

// q_write_csv: a data frame's columns (each a double, integer, logical or
// character vector; NA written empty) as a CSV file at `path`, doubles as
// the shortest text that reads back as the same double.  Ctrl-C stops it
// before the file is opened.
// [[Rcpp::export]]
void q_write_csv(Rcpp::List columns, std::vector<std::string> names, std::string path) {
  std::string csv;
  for (std::size_t c = 0; c < names.size(); ++c) {
    if (c > 0) csv += ',';
    support::AppendCsvField(csv, names[c]);
  }
  csv += '\n';
  const R_xlen_t rows = columns.size() == 0 ? 0 : Rf_xlength(columns[0]);
  RInterrupt interrupt;
  for (R_xlen_t r = 0; r < rows; ++r) {
    interrupt.StopAt(static_cast<std::uint64_t>(r));
    for (R_xlen_t c = 0; c < columns.size(); ++c) {
      SEXP column = columns[c];
      if (c > 0) csv += ',';
      switch (TYPEOF(column)) {
        case REALSXP: {
          const double x = REAL(column)[r];
          support::NumberText text;
          if (!ISNAN(x)) csv += support::ShortestText(x, text);
          break;
        }
        case INTSXP:
          if (INTEGER(column)[r] != NA_INTEGER) csv += std::to_string(INTEGER(column)[r]);
          break;
        case LGLSXP:
          if (LOGICAL(column)[r] != NA_LOGICAL) csv += LOGICAL(column)[r] ? "TRUE" : "FALSE";
          break;
        case STRSXP:
          if (STRING_ELT(column, r) != NA_STRING)
            support::AppendCsvField(csv, Rf_translateCharUTF8(STRING_ELT(column, r)));
          break;
        default:
          Refuse("frame", "frame: column " + names[static_cast<std::size_t>(c)] +
                 " is neither numbers, texts, logical values nor dates");
      }
    }
    csv += '\n';
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Refuse(path + ": cannot open for writing: " + std::strerror(errno));
  const bool ok = std::fwrite(csv.data(), 1, csv.size(), file) == csv.size();
  if (std::fclose(file) != 0 || !ok) Refuse(path + ": cannot write: " + std::strerror(errno));
}

// q_write_stations: a station list at `path`, one line per name with its six
// numbers (the columns of `site`: degrees, arc minutes, arc seconds of the
// latitude, then of the longitude), each as the shortest text that reads
// back as the same double.
// [[Rcpp::export]]
void q_write_stations(std::vector<std::string> names, Rcpp::NumericMatrix site, std::string path) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    double six[support::stations::kSiteFields];
    for (int j = 0; j < support::stations::kSiteFields; ++j) six[j] = site(static_cast<int>(i), j);
    list += support::stations::StationLine(names[i], six);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Refuse(path + ": cannot open for writing: " + std::strerror(errno));
  const bool ok = std::fwrite(list.data(), 1, list.size(), file) == list.size();
  if (std::fclose(file) != 0 || !ok) Refuse(path + ": cannot write: " + std::strerror(errno));
}

// The site of six finite numbers under the site rule (the refusal, as of
// --site, names R's argument `site`).
bool SiteOfNumbers(const Rcpp::NumericVector& numbers, model::Site& site) {
  double six[support::stations::kSiteFields];
  std::string texts[support::stations::kSiteFields];
  for (int i = 0; i < support::stations::kSiteFields; ++i) {
    six[i] = numbers[i];
    support::NumberText text;
    texts[i] = support::ShortestText(six[i], text);
  }
  return records::CheckSiteNumbers(six, texts, site);
}

// How a frame is read: its site (six numbers, or the text of six), the
// station list at `stations_path` (or none), and the renames "OLD=NEW";
// false after a refusal (the site rule's, a rename that is not OLD=NEW).
bool InputOf(const Rcpp::NumericVector& site, const std::string& site_text,
             const std::string& stations_path, const std::vector<std::string>& renames,
             records::InputOptions& input) {
  if (!site_text.empty()) {
    if (!records::ParseSiteOption(site_text, input.site)) return false;
    input.has_site = true;
  } else if (site.size() == support::stations::kSiteFields) {
    if (!SiteOfNumbers(site, input.site)) return false;
    input.has_site = true;
  }
  input.stations = stations_path;
  for (const std::string& text : renames) {
    std::pair<std::string, std::string> rename;
    if (!records::ParseRenameOption(text, rename)) return false;
    input.renames.push_back(rename);
  }
  return true;
}

// q_fit: quorvane-fit's table for the series at `path`, as a data frame's
// columns (station and period as text).
//   site       the six numbers of the site (finite), or none
//   site_text  or the site as --site takes it ("54 0 0 9 0 0"), or ""
//   stations   a station list's path (--stations), or empty
//   renames    "OLD=NEW" texts, as --rename takes them
//   by         "" (the whole record), "month" or "season"
//   shape      0 for all three shapes, else 1, 2 or 3 alone
//   lo, hi     the betas searched, lo < hi
//   paths, names  the R code's temporary files (the frame, the station
//              list) and its names of them ("frame", "stations")
//   cloud_shape, diurnal_shape  the models fitted (--models), one or both
// Returned: the outcome: the frame, and the library's notes (the rows left
// out, betas at an edge of the range); on failure its refusal last.
// Ctrl-C stops the fit (RInterrupt).
// [[Rcpp::export]]
Rcpp::List q_fit(std::string path, Rcpp::NumericVector site, std::string site_text,
                 std::string stations_path, std::vector<std::string> renames, std::string by,
                 int shape, double lo, double hi, std::vector<std::string> paths,
                 std::vector<std::string> names, bool cloud_shape, bool diurnal_shape) {
  std::vector<support::Refusal> caught;
  support::RefusalsCaught catcher(caught);
  const support::Naming naming = RNaming(paths, names);
  calibration::FitRequest request;
  request.cloud_shape = cloud_shape;
  request.diurnal_shape = diurnal_shape;
  request.input.need_beta = false;
  request.input.need_shape = false;
  if (!InputOf(site, site_text, stations_path, renames, request.input))
    return Outcome(false, R_NilValue, caught, naming);
  request.shape = shape;
  request.lo = lo, request.hi = hi;
  request.by = by == "month"    ? calibration::By::kMonth
               : by == "season" ? calibration::By::kSeason
                                : calibration::By::kNone;
  RInterrupt interrupt;
  request.cancel = &interrupt.cancel;
  std::string table;
  const bool fitted = calibration::FitTable(path, request, table, nullptr);
  interrupt.Raise();
  if (!fitted) return Outcome(false, R_NilValue, caught, naming);
  return Outcome(true, FrameOfCsv(table, {"station", "period", "model", "flags"}, interrupt),
                 caught, naming);
}

// q_predict: the model's values of the rows of the series at `path` with
// the beta and shape of the best line of each row's station and period in
// a table of fits (calibration::ModelledRows): the values quorvane-series
// --fits gives the rows (with `diurnal`, --fits --diurnal).
//   site, site_text, stations_path, renames  how the frame is read, as for
//              q_fit
//   station, period, model, best, shape, beta  the table's columns (best
//              NA where the table leaves it empty)
//   quantity   "hours", "percent" (the sunshine of the row's cover) or
//              "cover" (sd2cover's cover of the row's sunshine)
//   diurnal    the best diurnal_shape lines and the model through the day;
//              else the best cloud_shape lines evaluated daily
//   paths, names  as for q_fit
// Returned: the outcome: list(value, shape, beta), one of each a row, NA
// where the table has no line for the row's station and period (and the
// value NA where the series leaves it empty).  Refuses a table that is
// none of fits (its row named), and one without a best line of the model
// asked for (rule no_best_line).
// [[Rcpp::export]]
Rcpp::List q_predict(std::string path, Rcpp::NumericVector site, std::string site_text,
                     std::string stations_path, std::vector<std::string> renames,
                     std::vector<std::string> station, std::vector<std::string> period,
                     std::vector<std::string> model, Rcpp::LogicalVector best,
                     Rcpp::NumericVector shape, Rcpp::NumericVector beta, std::string quantity,
                     bool diurnal, std::vector<std::string> paths,
                     std::vector<std::string> names) {
  calibration::BestLines lines;
  for (std::size_t i = 0; i < station.size(); ++i) {
    const R_xlen_t r = static_cast<R_xlen_t>(i);
    std::string why;
    if (!lines.Add(station[i], period[i], model[i], best[r] == TRUE, shape[r], beta[r], why))
      Refuse("object", "object: row " + std::to_string(i + 1) + ": " + why);
  }
  const model::RowQuantity wanted = quantity == "percent" ? model::kSunshinePercent
                                    : quantity == "cover" ? model::kNearestCover
                                                          : model::kSunshineHours;
  std::vector<support::Refusal> caught;
  support::RefusalsCaught catcher(caught);
  const support::Naming naming = RNaming(paths, names);
  const model::Evaluation evaluation =
      diurnal ? model::Evaluation::kDiurnal : model::Evaluation::kDaily;
  if (!calibration::CheckModelFitted(lines, evaluation, "object",
                                     "diurnal = TRUE"))
    return Outcome(false, R_NilValue, caught, naming);
  records::InputOptions input;
  if (!InputOf(site, site_text, stations_path, renames, input))
    return Outcome(false, R_NilValue, caught, naming);
  std::vector<double> values, shapes, betas;
  std::uint64_t rows = 0;
  RInterrupt interrupt;
  const bool read = calibration::ModelledRows(
      path, input, lines, evaluation, wanted,
      [&](const model::RowRequest& request, const model::RowValues& row, bool chosen) {
        interrupt.StopAt(rows++);
        values.push_back((row.has & wanted) != 0 ? row.Value(wanted) : NA_REAL);
        shapes.push_back(chosen ? request.shape : NA_REAL);
        betas.push_back(chosen ? request.beta : NA_REAL);
      });
  if (!read) return Outcome(false, R_NilValue, caught, naming);
  return Outcome(true,
                 Rcpp::List::create(Rcpp::Named("value") = Rcpp::wrap(values),
                                    Rcpp::Named("shape") = Rcpp::wrap(shapes),
                                    Rcpp::Named("beta") = Rcpp::wrap(betas)),
                 caught, naming);
}

// ---------------------------------------------------------------- daytime cover

// q_daytime_cover: the daytime cover of each local solar day of one
// station's sub-daily covers (records::DaytimeCoverOf).
//   cover      fractions 0 to 1 (NA, or any value outside, missing), one a
//              stamp
//   seconds    the stamps, UTC seconds since 1970-01-01, whole
//   latitude, longitude  the station's, decimal degrees (checked by R)
//   step       the seconds each value stands for; 0: the shortest time
//              between two stamps
//   stamp      "centre", "start" or "end": where a stamp lies in its interval
// Returned: list(first_day (days since 1970-01-01), value (a day each,
// from the UTC date of the middle of the first interval to that of the
// last)).  Refuses stamps that do not increase, a step longer than the
// time between two stamps, and one stamp without a step.
// [[Rcpp::export]]
Rcpp::List q_daytime_cover(Rcpp::NumericVector cover, Rcpp::NumericVector seconds, double latitude,
                           double longitude, double step, std::string stamp) {
  const R_xlen_t n = seconds.size();
  if (n == 0 || cover.size() != n) Refuse("time", "time: no times, or not one a cover");
  const Argument lat{&latitude, 1, "latitude"}, lon{&longitude, 1, "longitude"};
  model::Site site;
  if (!RowSite(lat, lon, 0, site)) Refuse("latitude", "latitude, longitude: give the station's, numbers");
  for (R_xlen_t i = 0; i < n; ++i) CheckFinite(ArgumentOf(cover, "cover"), i);
  std::vector<std::int64_t> s(static_cast<std::size_t>(n));
  for (R_xlen_t i = 0; i < n; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(seconds[i]);
  std::int64_t spacing = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const std::int64_t d = s[i] - s[i - 1];
    if (d <= 0)
      Refuse("time", "time[" + std::to_string(i + 1) + "]: the times do not increase strictly: " +
             "sort them (order()) and drop repeated ones");
    if (spacing == 0 || d < spacing) spacing = d;
  }
  std::int64_t step_seconds = static_cast<std::int64_t>(step);
  if (step_seconds == 0) {
    if (spacing == 0)
      Refuse("step", "step: one time has no spacing to take a step from: give step (\"1 hour\", ...)");
    step_seconds = spacing;
  } else if (spacing != 0 && step_seconds > spacing) {
    Refuse("step", "step: " + std::to_string(step_seconds) + " seconds is longer than the " +
           std::to_string(spacing) +
           " seconds between two times: the values' intervals would overlap");
  }
  const records::StampPlace place = stamp == "start" ? records::StampPlace::kStart
                                    : stamp == "end" ? records::StampPlace::kEnd
                                                     : records::StampPlace::kCentre;
  const std::int64_t first_day = records::IntervalMiddleDay(s.front(), step_seconds, place);
  const std::int64_t days =
      records::IntervalMiddleDay(s.back(), step_seconds, place) - first_day + 1;
  Rcpp::NumericVector out(static_cast<R_xlen_t>(days));
  const records::SubDailyRecord record{s.data(), cover.begin(), 1, s.size(), step_seconds, place};
  const double offset = records::SolarTimeOffset(longitude);
  std::size_t first = 0;
  for (std::int64_t k = 0; k < days; ++k) {
    if ((k & 0xFFF) == 0xFFF) Rcpp::checkUserInterrupt();
    const double value = records::DaytimeCoverOf(
        record, offset, first_day + k, records::DaylightOf(latitude, first_day + k), first);
    out[static_cast<R_xlen_t>(k)] = std::isnan(value) ? NA_REAL : value;
  }
  return Rcpp::List::create(Rcpp::Named("first_day") = static_cast<double>(first_day),
                            Rcpp::Named("value") = out);
}

// q_csv_frame: the CSV file at `path` as q_read and q_fit make their frames
// (for the tests, which read the commands' output so).
// [[Rcpp::export]]
Rcpp::List q_csv_frame(std::string path, std::vector<std::string> text_columns) {
  std::string text;
  std::vector<support::Refusal> caught;
  support::RefusalsCaught catcher(caught);
  if (!support::stations::ReadRegularFile(path, text)) Refuse(support::Words(caught.back()));
  RInterrupt interrupt;
  return FrameOfCsv(text, text_columns, interrupt);
}

// q_csv_number: texts read as the commands read numbers (correctly
// rounded); NA for a text that is no number (for the tests' expected
// values, written as the commands print them).
// [[Rcpp::export]]
Rcpp::NumericVector q_csv_number(Rcpp::CharacterVector text) {
  Rcpp::NumericVector out(text.size());
  for (R_xlen_t i = 0; i < text.size(); ++i) {
    double value;
    const char* t = text[i];
    out[i] = !Rcpp::CharacterVector::is_na(text[i]) && support::ReadNumber(t, std::strlen(t), value)
                 ? value
                 : NA_REAL;
  }
  return out;
}
