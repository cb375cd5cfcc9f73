// The beta and shape a table of fits chooses for a row, the table read
// from its file, and the row's model values with them (fit_choice.hpp).
#include "calibration/fit_choice.hpp"

#include <cmath>
#include <cstring>
#include <vector>

#include "support/number_text.hpp"
#include "support/station_list.hpp"

namespace calibration {
namespace {

using support::Refusal;
using support::Rule;

constexpr int kMonths = 12;
// The order in which PeriodNamed tries the divisions; the first division whose period name matches
// wins.
const By kDivisions[] = {By::kNone, By::kMonth, By::kSeason};

// The division and period of a period's name; false for no such name.
bool PeriodNamed(const std::string& name, By& by, int& period) {
  for (By division : kDivisions)
    for (int p = 0; p < PeriodCount(division); ++p)
      if (PeriodName(division, p) == name) {
        by = division, period = p;
        return true;
      }
  return false;
}

// The evaluation of a model line's name; false for a line of no evaluation.
bool EvaluationNamed(const std::string& model, model::Evaluation& evaluation) {
  // Only these two model names are evaluations; any other model line is taken but never chosen.
  for (model::Evaluation e : {model::Evaluation::kDaily, model::Evaluation::kDiurnal})
    if (model == ModelOfEvaluation(e)) {
      evaluation = e;
      return true;
    }
  return false;
}

int IndexOf(model::Evaluation evaluation) {
  // Maps the diurnal model to slot 1 and everything else to slot 0 of BestLines::models_.
  return evaluation == model::Evaluation::kDiurnal ? 1 : 0;
}

std::string Key(model::Evaluation evaluation, const std::string& station,
                const std::string& period) {
  // Newlines join the three parts into one map key. The station is empty when the table names no
  // stations.
  return std::string(ModelOfEvaluation(evaluation)) + '\n' + station + '\n' + period;
}

std::string Quoted(const std::string& text) {
  return "\"" + support::stations::Visible(text) + "\"";
}

// ---------------------------------------------------------------- the file

// The columns of a table of fits this reader takes, by their header names.
enum Column { kStation, kPeriod, kModel, kBest, kShape, kBeta, kColumns };
// Indexed by Column. The reader matches header names exactly and ignores any other columns.
const char* const kColumnNames[kColumns] = {"station", "period", "model", "best", "shape", "beta"};

// A table of fits being read: the file, its header, the line read last.
class FitsFile {
 public:
  bool Open(const std::string& path) { return file_.Open(path); }
  bool ReadHeader();
  // The next line into `lines`: kRecord, kEnd, or kError after a refusal.
  support::CsvReader::Result NextLine(BestLines& lines);

 private:
  Refusal At(Rule rule, long line, int column, const std::string& reason) const;
  bool FieldRefused(Rule rule, const support::Field& f, int column,
                    const std::string& words) const {
    // The refusal quotes the field's visible text and also carries the raw text as its value.
    Refusal r = At(rule, f.line, column, Quoted(f.text()) + words);
    r.value = f.text();
    return support::Refuse(r);
  }
  bool ReadFailed(const support::CsvError& e) const;
  bool Shape(const support::Record& record, double& shape) const;
  bool Beta(const support::Record& record, double& beta) const;
  bool Best(const support::Record& record, bool& best) const;
  const support::Field& FieldOf(const support::Record& record, Column c) const {
    return record.fields[static_cast<std::size_t>(columns_[c])];
  }

  support::CsvFile file_;
  std::vector<std::string> names_;  // the header
  // Header positions of the known columns, 0-based, or -1 while absent. Only station may stay -1
  // after ReadHeader.
  int columns_[kColumns] = {-1, -1, -1, -1, -1, -1};
  long row_ = 0;  // lines read after the header
};

Refusal FitsFile::At(Rule rule, long line, int column, const std::string& reason) const {
  Refusal r;
  r.rule = rule;
  r.file = file_.name();
  r.line = line;
  r.row = row_;
  if (column >= 0) {
    // Columns are 0-based inside this reader and reported 1-based. A column past the header (a
    // short line) gets no field name.
    r.column = column + 1;
    if (static_cast<std::size_t>(column) < names_.size()) {
      r.field = names_[static_cast<std::size_t>(column)];
      r.at = support::PartAt("column", column + 1, 0, r.field);
    } else {
      r.at = support::PartAt("column", column + 1, 0);
    }
  }
  r.reason = reason;
  return r;
}

bool FitsFile::ReadFailed(const support::CsvError& e) const {
  if (e.column == 0) {
    Refusal r = At(Rule::kCannotRead, 0, -1, "cannot read: " + e.what);
    r.row = 0;
    return support::Refuse(r);
  }
  // CsvError columns are 1-based; At adds the 1 back when it reports.
  return support::Refuse(At(Rule::kNotCsv, e.line, static_cast<int>(e.column) - 1, e.what));
}

bool FitsFile::ReadHeader() {
  support::Record header;
  const support::CsvReader::Result result = file_.reader().Next(header);
  if (result == support::CsvReader::kError) return ReadFailed(file_.reader().error());
  if (result == support::CsvReader::kEnd)
    return support::Refuse(At(Rule::kNoHeader, 0, -1, "no header line"));
  for (const support::Field& f : header.fields) names_.push_back(f.text());
  // Checks every known column against every header name, so a second header field with a known
  // name is refused even when it comes later in the line.
  for (int c = 0; c < kColumns; ++c)
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] != kColumnNames[c]) continue;
      if (columns_[c] >= 0)
        return support::Refuse(At(
            Rule::kColumnTwice, header.line, static_cast<int>(i),
            std::string("a second column \"") + kColumnNames[c] + "\": a table of fits has one"));
      columns_[c] = static_cast<int>(i);
    }
  // The loop starts at kPeriod, so station is optional. For example,
  // "period,model,best,shape,beta" is accepted, and its rows are keyed with an empty station.
  for (int c = kPeriod; c < kColumns; ++c)
    if (columns_[c] < 0)
      return support::Refuse(
          At(Rule::kNoColumn, header.line, -1,
             std::string("no column \"") + kColumnNames[c] +
                 "\": a table of fits (quorvane-fit's) has the columns station, period, model, "
                 "best, shape and beta"));
  return true;
}

bool FitsFile::Best(const support::Record& record, bool& best) const {
  const support::Field& f = FieldOf(record, kBest);
  const std::string text = f.text();
  // Case-sensitive: only "yes" marks a best line. "no" and an empty field both mean not best, and
  // anything else is refused.
  best = text == "yes";
  if (best || text == "no" || text.empty()) return true;
  return FieldRefused(Rule::kLayout, f, columns_[kBest], " is none of \"yes\", \"no\" and \"\"");
}

bool FitsFile::Shape(const support::Record& record, double& shape) const {
  const support::Field& f = FieldOf(record, kShape);
  // A number that ReadNumber accepts is still refused unless IsCloudShape allows it.
  if (support::ReadNumber(f.data, f.size, shape) && records::IsCloudShape(shape)) return true;
  return FieldRefused(Rule::kNoCloudShape, f, columns_[kShape],
                      std::string(" is no cloud shape: a best line has ") + records::kShapeChoices);
}

bool FitsFile::Beta(const support::Record& record, double& beta) const {
  const support::Field& f = FieldOf(record, kBeta);
  // Infinite and NaN betas are refused as well as text that is not a number.
  if (support::ReadNumber(f.data, f.size, beta) && std::isfinite(beta)) return true;
  return FieldRefused(Rule::kNoNumber, f, columns_[kBeta],
                      " is no number: a best line has a finite beta");
}

// Reads one record, checks it, and hands it to BestLines::Add. Each refusal is reported here, and
// the caller only sees kError.
support::CsvReader::Result FitsFile::NextLine(BestLines& lines) {
  support::Record record;
  const support::CsvReader::Result result = file_.reader().Next(record);
  if (result == support::CsvReader::kEnd) return result;
  if (result == support::CsvReader::kError) {
    ReadFailed(file_.reader().error());
    return result;
  }
  // Counts every record after the header, including the one about to be refused, so refusals
  // report its row.
  ++row_;
  // Lines longer than the header are taken and their extra fields ignored. A short line is refused
  // at the first missing column.
  if (record.fields.size() < names_.size()) {
    support::Refuse(At(Rule::kLayout, record.line, static_cast<int>(record.fields.size()),
                       "the line ends after " + std::to_string(record.fields.size()) +
                           " fields: the header has " + std::to_string(names_.size())));
    return support::CsvReader::kError;
  }
  const std::string station = columns_[kStation] < 0 ? "" : FieldOf(record, kStation).text();
  const std::string period = FieldOf(record, kPeriod).text();
  const std::string model = FieldOf(record, kModel).text();
  model::Evaluation evaluation = model::Evaluation::kDaily;
  bool best = false;
  double shape = 0, beta = 0;
  if (!Best(record, best)) return support::CsvReader::kError;
  // Shape and beta are parsed only for best lines of a known model. Other lines pass 0 for both,
  // which Add ignores.
  const bool chosen = best && EvaluationNamed(model, evaluation);
  if (chosen && (!Shape(record, shape) || !Beta(record, beta))) return support::CsvReader::kError;
  std::string why;
  Rule rule = Rule::kLayout;
  // Add checks the period and duplicates, and reports its rule (kLayout or kDuplicate). The
  // refusal points at the period column.
  if (!lines.Add(station, period, model, best, shape, beta, why, &rule)) {
    const support::Field& f = FieldOf(record, kPeriod);
    Refusal r = At(rule, f.line, columns_[kPeriod], why);
    r.value = period;
    support::Refuse(r);
    return support::CsvReader::kError;
  }
  return support::CsvReader::kRecord;
}

}  // namespace

const char* ModelOfEvaluation(model::Evaluation evaluation) {
  return evaluation == model::Evaluation::kDiurnal ? "diurnal_shape" : "cloud_shape";
}

bool BestLines::Add(const std::string& station, const std::string& period, const std::string& model,
                    bool best, double shape, double beta, std::string& why, support::Rule* rule) {
  By by;
  int index;
  // The rule defaults to kLayout, so only the duplicate case below overrides it.
  if (rule != nullptr) *rule = Rule::kLayout;
  if (!PeriodNamed(period, by, index)) {
    why = Quoted(period) + " is no period of a table of fits (all, 1 to 12, DJF to SON)";
    return false;
  }
  // The first line fixes the division (whole record, months or seasons). Every later line must
  // name a period of that same division.
  if (has_by_ && by != by_) {
    why = "period \"" + period + "\" beside periods \"" + PeriodName(by_, 0) +
          "\" ...: the table mixes the whole record, months and seasons";
    return false;
  }
  // Set before the best check, so lines that are not best also fix the division and mark the table
  // as naming stations.
  by_ = by, has_by_ = true;
  // Once any line names a station, ChoiceOf looks rows up by station. Otherwise it looks them up
  // by the empty station, and one line per period serves every row.
  named_ = named_ || !station.empty();
  model::Evaluation evaluation = model::Evaluation::kDaily;
  if (!best || !EvaluationNamed(model, evaluation)) return true;
  // One best line per model, station and period; a second one is refused rather than replacing the
  // first.
  if (!lines_.emplace(Key(evaluation, station, period), ShapeChoice{shape, beta}).second) {
    why = "a second best " + model + " line of station \"" + station + "\", period " + period;
    if (rule != nullptr) *rule = Rule::kDuplicate;
    return false;
  }
  models_[IndexOf(evaluation)] = true;
  return true;
}

bool BestLines::ChoiceOf(const std::string& station, int month, model::Evaluation evaluation,
                         ShapeChoice& choice) const {
  if (month < 1 || month > kMonths) return false;
  // The month is mapped to the period of the table's own division, so a seasonal table answers
  // every month through its season's line.
  const std::string period = PeriodName(by_, PeriodOf(by_, month));
  const auto found = lines_.find(Key(evaluation, named_ ? station : "", period));
  if (found == lines_.end()) return false;
  choice = found->second;
  return true;
}

bool BestLines::HasModel(model::Evaluation evaluation) const {
  return models_[IndexOf(evaluation)];
}

bool ReadBestLines(const std::string& path, BestLines& lines) {
  FitsFile file;
  if (!file.Open(path) || !file.ReadHeader()) return false;
  // Stops at the first refusal. Lines added before it stay in `lines`.
  for (;;) {
    const support::CsvReader::Result result = file.NextLine(lines);
    if (result == support::CsvReader::kEnd) return true;
    if (result == support::CsvReader::kError) return false;
  }
}

bool CheckModelFitted(const BestLines& lines, model::Evaluation evaluation, const std::string& file,
                      const std::string& diurnal) {
  // Passes when at least one best line of the asked model was read.
  if (lines.HasModel(evaluation)) return true;
  const bool diurnal_asked = evaluation == model::Evaluation::kDiurnal;
  const model::Evaluation other =
      diurnal_asked ? model::Evaluation::kDaily : model::Evaluation::kDiurnal;
  Refusal r;
  r.rule = Rule::kNoBestLine;
  r.file = file;
  r.reason = std::string("holds no best ") + ModelOfEvaluation(evaluation) + " line (" +
             (diurnal_asked ? "the model through the day" : "the daily model") +
             "): fit that model (quorvane-fit)";
  // When the table does have the other model's best lines, the refusal also suggests using them,
  // with the caller's `diurnal` text.
  if (lines.HasModel(other))
    r.reason += std::string(", or take its best ") + ModelOfEvaluation(other) + " lines " +
                (diurnal_asked ? "without " : "with ") + diurnal;
  return support::Refuse(r);
}

bool ChooseRow(const BestLines& lines, model::Evaluation evaluation, const support::Record& record,
               const records::Layout& layout, const records::RowInput& row,
               model::RowRequest& request) {
  // The request is filled from the row before the lookup, so even when no choice is found it
  // carries the row's own values.
  records::RowRequestOf(row, layout, request);
  request.evaluation = evaluation;
  // Without a station column every row has the empty station, which only matches a table that
  // names no stations.
  const std::string station =
      layout.station == records::kNoColumn
          ? std::string()
          : StationName(record.fields[static_cast<std::size_t>(layout.station)]);
  ShapeChoice choice;
  if (!lines.ChoiceOf(station, row.month, evaluation, choice)) return false;
  request.shape = choice.shape, request.beta = choice.beta;
  return true;
}

bool ModelledRows(const std::string& path, records::InputOptions options, const BestLines& lines,
                  model::Evaluation evaluation, unsigned wanted, const ModelledRow& row) {
  // Beta and shape come from the table of fits, so the series is read without needing or taking
  // those columns.
  options.need_beta = options.need_shape = false;
  options.has_beta = options.has_shape = false;
  records::SeriesInput input;
  if (!input.Open(path, options)) return false;
  records::Layout layout;
  if (!input.ReadHeader({}, layout)) return false;
  // Forward quantities need a cloud column and inverse ones a sunshine column; the file is refused
  // before any row is read.
  if ((wanted & model::kForwardQuantities) != 0 && layout.cloud == records::kNoColumn)
    return support::Refuse(input.At(Rule::kNoCloudColumn, layout.line, -1, ""));
  if ((wanted & model::kInverseQuantities) != 0 && layout.sunshine == records::kNoColumn)
    return support::Refuse(input.At(Rule::kNoSunshineColumn, layout.line, -1, ""));
  model::RowMemo memo;
  support::Record record;
  records::RowInput input_row;
  model::RowRequest request;
  model::RowValues values;
  // Zeroed values, handed to the callback for rows the table gives no choice.
  const model::RowValues none{};
  for (;;) {
    const support::CsvReader::Result result = input.NextRow(record, input_row);
    if (result == support::CsvReader::kEnd) return true;
    if (result == support::CsvReader::kError) return false;
    // Every row reaches the callback in file order: with the modelled values and true, or with
    // `none` and false. The memo is shared across all rows.
    if (!ChooseRow(lines, evaluation, record, layout, input_row, request)) {
      row(request, none, false);
      continue;
    }
    model::RowValuesOf(request, wanted, memo, values);
    row(request, values, true);
  }
}

}  // namespace calibration
