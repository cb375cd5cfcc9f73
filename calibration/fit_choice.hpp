// The model a table of fits chooses for a row of a series: the beta and
// shape of the best line of the model asked for (best "yes": model
// "cloud_shape", evaluated daily, or "diurnal_shape", the model through the
// day) of the row's station and of the period its date falls in, and the
// model's values of the row with them.  quorvane-series --fits and the
// language packages' predict evaluate the model so.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "calibration/fit_rows.hpp"
#include "model/row_values.hpp"
#include "records/series_input.hpp"
#include "support/csv_reader.hpp"
#include "support/refusal.hpp"

namespace calibration {

// The cloud of a row: shape code and beta.
struct ShapeChoice {
  double shape = 0;  // 1, 2 or 3
  double beta = 0;
};

// ModelOfEvaluation: the model line of a table of fits fitted for an
// evaluation: "cloud_shape" for Evaluation::kDaily, "diurnal_shape" for
// kDiurnal.
const char* ModelOfEvaluation(model::Evaluation evaluation);

// The best lines of a table of fits, by model, station and period.
class BestLines {
 public:
  // Add: one line of the table, by its fields (`best` true for its "yes");
  // a line that is not the best of a model ModelOfEvaluation names is
  // passed over but for its station and period.
  //   Given:    station, period, model  the line's texts
  //             best, shape, beta       its fields
  //   Returned: false, with `why` set (and `rule`, where given: kLayout for
  //             the period, kDuplicate for a second best line), for a
  //             period that is none of a table's ("all", "1" to "12",
  //             "DJF" to "SON"), a period of another division than the
  //             lines before (the whole record, months or seasons), or a
  //             second best line of one model, station and period; true
  //             otherwise
  bool Add(const std::string& station, const std::string& period, const std::string& model,
           bool best, double shape, double beta, std::string& why, support::Rule* rule = nullptr);

  // ChoiceOf: the best line of the model of `evaluation` for a row of
  // station `station` and month `month` (1 to 12).  A table whose lines
  // all have the station "" (a series fitted without a station column)
  // holds the lines of every row, whatever its station.
  //   Returned: true with `choice`; false where the table has no best line
  //             of that model, station and period
  bool ChoiceOf(const std::string& station, int month, model::Evaluation evaluation,
                ShapeChoice& choice) const;

  // HasModel: whether the table holds a best line of the model of
  // `evaluation` at all.
  bool HasModel(model::Evaluation evaluation) const;

  // The division of the table's periods (kNone before any line).
  By by() const { return by_; }

 private:
  By by_ = By::kNone;
  bool has_by_ = false;
  bool named_ = false;                                  // a line with a station other than ""
  bool models_[2] = {false, false};                     // a best line of each evaluation's model
  std::unordered_map<std::string, ShapeChoice> lines_;  // by model '\n' station '\n' period
};

// ReadBestLines: the best lines of a table of fits in a CSV file, as
// quorvane-fit writes it.  Its columns are found by their header names:
// `period`, `model`, `best`, `shape` and `beta` are needed, `station` is
// taken where it is (without it every line has the station ""); every
// other column is passed over.  `best` is "yes", "no" or empty; the shape
// (1, 2 or 3) and beta (a finite number) are read on best lines of
// cloud_shape and diurnal_shape only.
//   Given:    path   the file ("" or "-" for standard input)
//   Returned: lines  its best lines (BestLines::Add of each line)
//             true; false after a refusal (support::Refuse) naming the
//             file, line, column and value: cannot open or read, not CSV,
//             no header (kNoHeader), a needed column missing (kNoColumn)
//             or given twice (kColumnTwice), a line of fewer fields than
//             the header (kLayout), `best` neither yes, no nor empty
//             (kLayout), a shape none of 1, 2, 3 (kNoCloudShape), a beta
//             no finite number (kNoNumber), and Add's refusals of the
//             `period` column (kLayout, kDuplicate)
bool ReadBestLines(const std::string& path, BestLines& lines);

// CheckModelFitted: whether `lines` hold a best line of the model of
// `evaluation`; else false after a refusal (Rule::kNoBestLine) of the file
// `file`: "holds no best diurnal_shape line (the model through the day):
// ...", suggesting to fit that model or, where the table holds best lines
// of the other, to take those "without" or "with" `diurnal` (the caller's
// name of the choice of the model through the day: "--diurnal",
// "diurnal = TRUE").
bool CheckModelFitted(const BestLines& lines, model::Evaluation evaluation, const std::string& file,
                      const std::string& diurnal);

// ChooseRow: the model's request for a row of a series with the beta and
// shape `lines` choose for it.
//   Given:    lines       BestLines
//             evaluation  the model asked for
//             record      the row's fields (its station, where `layout`
//                         has a station column)
//             layout      the series' Layout
//             row         RowInput of SeriesInput::NextRow
//   Returned: request     records::RowRequestOf of the row, its evaluation
//                         `evaluation`, and beta and shape those of the
//                         best line of the row's station and period
//             true; false where the table has no such line (`request`'s
//             beta and shape then the row's own, unused)
bool ChooseRow(const BestLines& lines, model::Evaluation evaluation, const support::Record& record,
               const records::Layout& layout, const records::RowInput& row,
               model::RowRequest& request);

// What ModelledRows hands over for each row: the row's request (beta and
// shape the chosen ones), its values, and whether the table chose a line
// for it (where it did not, `values` hold no quantity).
using ModelledRow = std::function<void(const model::RowRequest& request,
                                       const model::RowValues& values, bool chosen)>;

// ModelledRows: the model's values of every row of a series with the beta
// and shape `lines` choose for the row's station and period (ChooseRow):
// the values quorvane-series gives the row with that beta and shape (and
// --diurnal for Evaluation::kDiurnal).
//   Given:    path        the series, CSV: date, the site (as `options` or
//                         its columns say), a cloud cover column for
//                         forward quantities, a sunshine column for
//                         inverse ones, and `station` for a table of
//                         several stations; its beta and shape columns,
//                         if any, are read and not used
//             options     how to read it (site, station list, renames,
//                         missing texts); its beta and shape are not used
//             lines       BestLines
//             evaluation  the model: the best cloud_shape lines evaluated
//                         daily, or the best diurnal_shape lines through
//                         the day
//             wanted      the quantities (bits of model::RowQuantity)
//             row         called once per data row, in order
//   Returned: true; false after a refusal of the series (SeriesInput's,
//             and Rule::kNoCloudColumn or kNoSunshineColumn where `wanted`
//             needs a column the series lacks)
bool ModelledRows(const std::string& path, records::InputOptions options, const BestLines& lines,
                  model::Evaluation evaluation, unsigned wanted, const ModelledRow& row);

}  // namespace calibration
