// The beta and shape a table of fits chooses for a row, and the row's
// model values with them (fit_choice.hpp).
#include "calibration/fit_choice.hpp"

#include "support/refusal.hpp"

namespace calibration {
namespace {

constexpr int kMonths = 12;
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

std::string Key(const std::string& station, const std::string& period) {
  return station + '\n' + period;
}

}  // namespace

bool BestLines::Add(const std::string& station, const std::string& period, const std::string& model,
                    bool best, double shape, double beta, std::string& why) {
  By by;
  int index;
  if (!PeriodNamed(period, by, index)) {
    why = "\"" + period + "\" is no period of a table of fits (all, 1 to 12, DJF to SON)";
    return false;
  }
  if (has_by_ && by != by_) {
    why = "period \"" + period + "\" beside periods \"" + PeriodName(by_, 0) +
          "\" ...: the table mixes the whole record, months and seasons";
    return false;
  }
  by_ = by, has_by_ = true;
  if (model != "cloud_shape" || !best) return true;
  if (!lines_.emplace(Key(station, period), ShapeChoice{shape, beta}).second) {
    why = "a second best line of station \"" + station + "\", period " + period;
    return false;
  }
  return true;
}

bool BestLines::ChoiceOf(const std::string& station, int month, ShapeChoice& choice) const {
  if (month < 1 || month > kMonths) return false;
  const auto found = lines_.find(Key(station, PeriodName(by_, PeriodOf(by_, month))));
  if (found == lines_.end()) return false;
  choice = found->second;
  return true;
}

bool ModelledRows(const std::string& path, records::InputOptions options, const BestLines& lines,
                  unsigned wanted, const ModelledRow& row) {
  options.need_beta = options.need_shape = false;
  options.has_beta = options.has_shape = false;
  records::SeriesInput input;
  if (!input.Open(path, options)) return false;
  records::Layout layout;
  if (!input.ReadHeader({}, layout)) return false;
  if ((wanted & model::kForwardQuantities) != 0 && layout.cloud == records::kNoColumn)
    return support::Refuse(input.At(support::Rule::kNoCloudColumn, layout.line, -1, ""));
  if ((wanted & model::kInverseQuantities) != 0 && layout.sunshine == records::kNoColumn)
    return support::Refuse(input.At(support::Rule::kNoSunshineColumn, layout.line, -1, ""));
  model::RowMemo memo;
  support::Record record;
  records::RowInput input_row;
  model::RowRequest request;
  model::RowValues values;
  const model::RowValues none{};
  std::string station;
  ShapeChoice choice;
  for (;;) {
    const support::CsvReader::Result result = input.NextRow(record, input_row);
    if (result == support::CsvReader::kEnd) return true;
    if (result == support::CsvReader::kError) return false;
    if (layout.station != records::kNoColumn)
      station = StationName(record.fields[static_cast<std::size_t>(layout.station)]);
    records::RowRequestOf(input_row, layout, request);
    if (!lines.ChoiceOf(station, input_row.month, choice)) {
      row(request, none, false);
      continue;
    }
    request.shape = choice.shape, request.beta = choice.beta;
    model::RowValuesOf(request, wanted, memo, values);
    row(request, values, true);
  }
}

}  // namespace calibration
