// The report of a run: one HTML page (index.html) holding, for each
// station, first a sentence saying which model explains its record best
// and by how much, with the table of its lines pooled over the periods
// (summary.hpp), then its fits as a table per period, its pictures, and
// one sentence for each flag that occurs there, saying what it means for
// the user; and the pooled lines of every station as summary.csv.
// Self-contained: no script, no style sheet or font from elsewhere, the
// pictures being files beside the page referred to by relative names, so
// that the folder reads in a browser without a server or a network.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "calibration/fit_rows.hpp"
#include "calibration/fit_table.hpp"

namespace fit {

using calibration::PeriodFits;
using calibration::Records;

// What the run was asked, for the page's head.
struct ReportRun {
  std::string series;     // the series' name, as messages give it
  std::string periods;    // "the whole record", "each calendar month", "each season"
  std::string shapes;     // "1, 2 and 3" or "3"
  bool cloud_shape = true, diurnal_shape = true;  // the models fitted (--models)
  double lo = 0, hi = 0;  // --beta-range
  std::string left_out;   // the rows left out, as a sentence, or empty
};

// A picture of a station in the report: its file name in the report's
// folder and what it shows.
struct ReportPicture {
  std::string file, caption;
};

class Report {
 public:
  // AddStation: the section of station `station` of `records` (its name
  // shown as text, whatever its bytes), with its fits and pictures.
  void AddStation(const Records& records, std::size_t station,
                  const std::vector<PeriodFits>& periods,
                  const std::vector<ReportPicture>& pictures);
  // Page: the whole page, UTF-8.
  std::string Page(const ReportRun& run) const;
  // SummaryCsv: calibration::kSummaryHeader and the pooled lines of every
  // station added, in the order added.
  std::string SummaryCsv() const;

 private:
  std::string contents_, sections_, summary_csv_;
  int stations_ = 0;
};

// FlagMeaning: one sentence saying what flag 1u << index means for the
// user (kFlagCount flags).
const char* FlagMeaning(int index);

// HtmlText: `text` as HTML text or attribute value: &, <, >, " and '
// escaped, control characters shown as U+FFFD.
std::string HtmlText(const std::string& text);

// UrlPath: a file name as a relative URL: every byte but letters, digits,
// '.', '-' and '_' percent-encoded.
std::string UrlPath(const std::string& name);

}  // namespace fit
