// The model a table of fits chooses for a row of a series: the beta and
// shape of the best cloud shape's line (model "cloud_shape", best "yes")
// of the row's station and of the period its date falls in, and the
// model's values of the row with them.  The language packages' predict
// evaluates the model so.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "calibration/fit_rows.hpp"
#include "model/row_values.hpp"
#include "records/series_input.hpp"

namespace calibration {

// The cloud of a row: shape code and beta.
struct ShapeChoice {
  double shape = 0;  // 1, 2 or 3
  double beta = 0;
};

// The best lines of a table of fits, by station and period.
class BestLines {
 public:
  // Add: one line of the table, by its fields (`best` true for its "yes");
  // a line that is not a cloud shape's best is passed over.
  //   Given:    station, period, model  the line's texts
  //             best, shape, beta       its fields
  //   Returned: false, with `why` set, for a period that is none of a
  //             table's ("all", "1" to "12", "DJF" to "SON"), a period of
  //             another division than the lines before (the whole record,
  //             months or seasons), or a second best line of one station
  //             and period; true otherwise
  bool Add(const std::string& station, const std::string& period, const std::string& model,
           bool best, double shape, double beta, std::string& why);

  // ChoiceOf: the best line of `station` ("" in a table made without a
  // station column) for a row of month `month` (1 to 12).
  //   Returned: true with `choice`; false where the table has no best line
  //             of that station and period
  bool ChoiceOf(const std::string& station, int month, ShapeChoice& choice) const;

  // The division of the table's periods (kNone before any line).
  By by() const { return by_; }

 private:
  By by_ = By::kNone;
  bool has_by_ = false;
  std::unordered_map<std::string, ShapeChoice> lines_;  // by station '\n' period
};

// What ModelledRows hands over for each row: the row's request (beta and
// shape the chosen ones), its values, and whether the table chose a line
// for it (where it did not, `values` hold no quantity).
using ModelledRow = std::function<void(const model::RowRequest& request,
                                       const model::RowValues& values, bool chosen)>;

// ModelledRows: the model's values of every row of a series with the beta
// and shape `lines` choose for the row's station and period: the values
// quorvane-series gives the row with that beta and shape.
//   Given:    path     the series, CSV: date, the site (as `options` or
//                      its columns say), a cloud cover column for forward
//                      quantities, a sunshine column for inverse ones, and
//                      `station` for a table of several stations; its
//                      beta and shape columns, if any, are read and not
//                      used
//             options  how to read it (site, station list, renames,
//                      missing texts); its beta and shape are not used
//             lines    BestLines
//             wanted   the quantities (bits of model::RowQuantity)
//             row      called once per data row, in order
//   Returned: true; false after a refusal of the series (SeriesInput's,
//             and Rule::kNoCloudColumn or kNoSunshineColumn where `wanted`
//             needs a column the series lacks)
bool ModelledRows(const std::string& path, records::InputOptions options, const BestLines& lines,
                  unsigned wanted, const ModelledRow& row);

}  // namespace calibration
