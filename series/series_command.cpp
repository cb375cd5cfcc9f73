/*
 * Reads a daily series as CSV and appends the model's day, forward and inverse columns and a note
 * to every row. The result goes to standard output or to a staged file that replaces OUT only on
 * success. RunSeriesCommand parses the options and checks the output against the inputs; Run then
 * reads the optional table of fits, the header and each row. Each row's request comes from the row
 * itself or from the fits, goes through model::RowValuesOf with one shared memo, and RowText turns
 * it into text. Output gathers in Sink and is written in pieces of at least 1 MiB.
 */
#include "series/series_command.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calibration/fit_choice.hpp"
#include "model/row_values.hpp"
#include "records/series_input.hpp"
#include "series/row_text.hpp"
#include "support/files.hpp"
#include "support/number_text.hpp"
#include "support/options.hpp"
#include "support/progress.hpp"
#include "support/station_list.hpp"

namespace series {

using records::CheckInputOptions;
using records::InputOptions;
using records::InputOptionSpecs;
using records::kNoColumn;
using records::Layout;
using records::ParseBetaOption;
using records::ParseShapeOption;
using records::RowInput;
using records::SeriesInput;
using records::TakeInputOption;
using support::CsvReader;
using support::Record;

using support::AppendCsvField;
namespace {

using support::Fail;

const char* const kUsage =
    "usage: quorvane-series [options] [FILE]\n"
    "Appends the model's values to every row of a daily series (CSV, FILE or\n"
    "standard input) and writes it to standard output.\n"
    "  --site \"LAT_DEG LAT_MIN LAT_SEC LON_DEG LON_MIN LON_SEC\"   one site for every row\n"
    "  --stations FILE     station list (name and six numbers) for a station column\n"
    "                      (or latitude and longitude columns in decimal degrees)\n"
    "  --beta B            beta for every row (or a beta column)\n"
    "  --shape S           1 cuboidal, 2 cylindrical, 3 semi-ellipsoidal (or a shape column)\n"
    "  --diurnal           the model with the shape factor at every hour of the day\n"
    "                      (its beta has the opposite sign; shape_factor is E at noon)\n"
    "  --fits FITS.csv     each row's beta and shape from quorvane-fit's table: the\n"
    "                      best cloud_shape line (with --diurnal diurnal_shape) of\n"
    "                      the row's station and the period of its date\n"
    "  --missing TEXT      one more text for a missing observation (empty, NA and nan are)\n"
    "  --rename OLD=NEW    read column OLD as NEW (e.g. sunshine_h=sunshine_hours)\n"
    "  -o, --output OUT    write to OUT, replaced only when the run succeeds (- for\n"
    "                      standard output, the default); OUT may be FILE itself\n"
    "  -q, --quiet         no progress line on the terminal\n"
    "  -h, --help          this text\n"
    "  --version           the command's name and version\n"
    "  --                  ends the options (for a FILE starting with '-')\n"
    "Observations: cloud_cover (0 to 1), cloud_oktas or cloud_percent; sunshine_hours,\n"
    "sunshine_minutes or sunshine_percent (of the day length).\n";

// The columns this command appends, in order.
const char* const kDayColumns[] = {"day_of_year", "sunrise_hours", "sunset_hours",
                                   "day_length_hours", "shape_factor"};
// The forward columns are written only when the layout has a cloud column, the inverse ones only
// when it has a sunshine column.
const char* const kForwardColumns[] = {"model_sunshine_percent", "model_sunshine_hours"};
const char* const kInverseColumns[] = {"relative_sunshine_percent", "model_cloud_cover",
                                       "model_cloud_cover_continuous"};
const char* const kNoteColumn = "note";

struct CommandLine {
  InputOptions input;
  std::string path;    // FILE, or empty for standard input
  std::string output;  // -o OUT, or empty
  bool quiet = false;  // -q: no progress line
  // --diurnal: the evaluation through the day
  model::Evaluation evaluation = model::Evaluation::kDaily;
  std::string fits;  // --fits FITS.csv, or empty
};

// This note is written for a row the table of fits has no line for.
const char* const kNoFitNote = "no fit for the station and period";

// Reads the command line; -1 to go on, else the exit status.
int ParseCommandLine(int argc, char** argv, CommandLine& line) {
  // The input options of records come first; the six pushed here are this command's own.
  std::vector<support::OptionSpec> specs = InputOptionSpecs();
  specs.push_back({'b', "--beta", 0, "a number", false});
  specs.push_back({'S', "--shape", 0, "1, 2 or 3", false});
  specs.push_back({'d', "--diurnal", 0, nullptr, false});
  specs.push_back({'f', "--fits", 0, "a file", false});
  specs.push_back({'o', "--output", 'o', "a file", false});
  specs.push_back({'q', "--quiet", 'q', nullptr, false});
  support::CommandLine given;
  const int status = support::ReadCommandLine(argc, argv, kUsage, specs.data(),
                                              static_cast<int>(specs.size()), given);
  // A status of 0 or more ends the run with that status.
  if (status >= 0) return status;
  InputOptions& in = line.input;
  for (const support::GivenOption& o : given.options) {
    // A positive value is an exit status; a negative one marks an option TakeInputOption has
    // consumed. Only 0 leaves the option to this switch.
    const int taken = TakeInputOption(o.code, o.value, in);
    if (taken > 0) return taken;
    if (taken < 0) continue;
    switch (o.code) {
      case 'b':
        if (!ParseBetaOption(o.value, in.beta)) return 2;
        in.has_beta = true;
        break;
      case 'S':
        if (!ParseShapeOption(o.value, in.shape)) return 2;
        in.has_shape = true;
        break;
      case 'q':
        line.quiet = true;
        break;
      case 'd':
        line.evaluation = model::Evaluation::kDiurnal;
        break;
      case 'f':
        line.fits = o.value;
        break;
      // "-" leaves output empty, which Sink takes as standard output.
      default:  // 'o'
        if (!support::IsStandardStream(o.value)) line.output = o.value;
    }
  }
  const int checked = CheckInputOptions(in);
  if (checked >= 0) return checked;
  // With --fits, each row's beta and shape come from the table. So --beta or --shape is refused,
  // and the input no longer requires them.
  if (!line.fits.empty() && (in.has_beta || in.has_shape))
    return support::WrongCommandLine(
        "--fits and %s: the table of fits gives each row its beta and shape: give one or the "
        "other",
        in.has_beta ? "--beta" : "--shape");
  if (!line.fits.empty()) in.need_beta = in.need_shape = false;
  if (given.operands.size() > 1)
    return support::WrongCommandLine("one FILE at most: \"%s\" is one too many",
                                     support::stations::Visible(given.operands[1]).c_str());
  if (given.operands.size() == 1) line.path = given.operands[0];
  // Both the series and the table of fits would read standard input, so --fits - is refused when
  // FILE is absent or -.
  if (support::IsStandardStream(line.fits) &&
      (line.path.empty() || support::IsStandardStream(line.path)))
    return support::WrongCommandLine(
        "--fits -: the series is read from standard input: give the table of fits as a file");
  return -1;
}

// Refuses an output that is the station list, before anything is read.
// The series FILE itself may be the output: it is read to its end before
// the output replaces it.
bool DistinctOutput(const CommandLine& line) {
  return support::DistinctFiles({{line.path, "the series FILE", "", true},
                                 {line.input.stations, "the station list (--stations)", "", false},
                                 {line.fits, "the table of fits (--fits)", "", false},
                                 {line.output, "the output (-o)", "-o", false}});
}

// The output: a staged file that replaces OUT only on success, or standard
// output; text is gathered and handed over in large pieces.
class Sink {
 public:
  bool Open(const std::string& path) {
    // An empty path means no -o, or -o -. Text then goes straight to stdout and nothing is staged.
    if (path.empty()) {
      file_ = stdout;
      name_ = "standard output";
    } else {
      path_ = path;
      output_ = {path_.c_str(), nullptr, -1};
      if (!support::OpenOutputs(&output_, 1)) return false;
      staged_ = true;
      file_ = output_.file;
      name_ = path_;
    }
    return true;
  }
  std::string& text() { return text_; }
  // Writes only once 1 MiB (1 << 20 bytes) has gathered; below that it succeeds without writing.
  bool MaybeFlush() { return text_.size() < kPiece || Flush(); }
  bool Flush() {
    const bool ok = std::fwrite(text_.data(), 1, text_.size(), file_) == text_.size();
    // The text is dropped whether or not the write succeeded. A failure is reported, and the
    // caller discards the output.
    text_.clear();
    if (!ok || std::ferror(file_))
      return Fail("%s: cannot write: %s", name_.c_str(), std::strerror(errno));
    return true;
  }
  bool Commit() {
    if (!Flush()) return false;
    // A staged file is committed only after the last text is written. Standard output is flushed,
    // so a late write error still fails the run.
    if (staged_) return support::CommitOutputs(&output_, 1);
    if (std::fflush(stdout) != 0)
      return Fail("standard output: cannot write: %s", std::strerror(errno));
    return true;
  }
  void Discard() {
    if (staged_) support::DiscardOutputs(&output_, 1);
    // Clearing staged_ makes a second Discard leave the output alone.
    staged_ = false;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string path_, name_;
  support::Output output_{nullptr, nullptr, -1};
  bool staged_ = false;
  std::FILE* file_ = nullptr;
  std::string text_;
};

// The header: the input's own when nothing was renamed, else its names.
void AppendHeader(const std::string& header, const Layout& layout, std::string& out) {
  // Renamed columns are written under their new names, each as a CSV field; otherwise the header
  // line is copied as it was read.
  if (layout.renamed) {
    for (std::size_t i = 0; i < layout.names.size(); ++i) {
      if (i > 0) out += ',';
      AppendCsvField(out, layout.names[i]);
    }
  } else {
    out += header;
  }
  for (const char* name : kDayColumns) out += ',', out += name;
  // The header must list the same columns as AppendUnfitted and RowText::Append. That is five day
  // columns, then two forward columns with a cloud column, three inverse columns with a sunshine
  // column, and finally note.
  if (layout.cloud != kNoColumn)
    for (const char* name : kForwardColumns) out += ',', out += name;
  if (layout.sunshine != kNoColumn)
    for (const char* name : kInverseColumns) out += ',', out += name;
  out += ',';
  out += kNoteColumn;
  out += '\n';
}

void AppendNotes(unsigned notes, const Layout& layout, std::string& out) {
  // The note field is always written, and it is empty when there are no notes.
  out += ',';
  if (notes == 0) return;
  bool first = true;
  auto note = [&](unsigned bit, const std::string& text) {
    if ((notes & bit) == 0) return;
    if (!first) out += "; ";
    out += text;
    first = false;
  };
  // A missing note names the row's own column, such as cloud_oktas. name() is called only when
  // that column exists, since it indexes layout.names by the column.
  const auto name = [&](int column) { return layout.names[static_cast<std::size_t>(column)]; };
  if (layout.cloud != kNoColumn) note(model::kCloudMissing, name(layout.cloud) + " missing");
  note(model::kCoverOutside, "cover outside 0 to 1");
  note(model::kPolarNight, "polar night");
  if (layout.sunshine != kNoColumn)
    note(model::kSunshineMissing, name(layout.sunshine) + " missing");
  note(model::kNegativeSunshine, "negative sunshine");
  note(model::kAboveDayLength, "sunshine above the day length");
  note(model::kShapeFactorZero, "shape factor 0");
  note(model::kFactorBelowZero, "shape factor below 0 during the day");
  note(model::kOutsideDiurnal, "no value through the day");
}

// The quantities of the columns this command appends for `layout`.
unsigned WantedOf(const Layout& layout) {
  unsigned wanted = model::kDayQuantities;
  if (layout.cloud != kNoColumn) wanted |= model::kForwardQuantities;
  if (layout.sunshine != kNoColumn) wanted |= model::kInverseQuantities;
  return wanted;
}

// The best lines of --fits (none without it), refused where the table
// holds no best line of the model asked for.
bool ReadFits(const CommandLine& line, calibration::BestLines& lines) {
  if (line.fits.empty()) return true;
  // Errors in the table are reported under this name.
  const std::string name =
      support::IsStandardStream(line.fits) ? std::string("standard input") : line.fits;
  return calibration::ReadBestLines(line.fits, lines) &&
         calibration::CheckModelFitted(lines, line.evaluation, name, "--diurnal");
}

// Refuses a beta or shape column beside --fits, which gives both.
bool NoCloudColumns(const SeriesInput& input, const Layout& layout) {
  // Only the first beta or shape column found is reported.
  for (const int column : {layout.beta, layout.shape})
    if (column != kNoColumn)
      return support::Refuse(input.At(support::Rule::kColumnTwice, layout.line, column,
                                      "beside --fits, which gives each row its beta and shape: "
                                      "drop the column or read it under another name (--rename)"));
  return true;
}

// A row the table of fits has no line for: its values' fields empty, and
// the note.
void AppendUnfitted(const Layout& layout, std::string& out) {
  // One empty field is written per appended column, so the row keeps the header's column count: 5,
  // plus 2 with a cloud column, plus 3 with a sunshine column.
  for (std::size_t i = 0; i < sizeof kDayColumns / sizeof *kDayColumns; ++i) out += ',';
  if (layout.cloud != kNoColumn)
    for (std::size_t i = 0; i < sizeof kForwardColumns / sizeof *kForwardColumns; ++i) out += ',';
  if (layout.sunshine != kNoColumn)
    for (std::size_t i = 0; i < sizeof kInverseColumns / sizeof *kInverseColumns; ++i) out += ',';
  out += ',';
  out += kNoFitNote;
}

bool Run(const CommandLine& line) {
  calibration::BestLines lines;
  // The table of fits is read and checked before the series is opened.
  if (!ReadFits(line, lines)) return false;
  SeriesInput input;
  if (!input.Open(line.path, line.input)) return false;
  // Every column this command can append is handed to ReadHeader, whatever the layout.
  std::vector<std::string> taken;
  for (const char* name : kDayColumns) taken.push_back(name);
  for (const char* name : kForwardColumns) taken.push_back(name);
  for (const char* name : kInverseColumns) taken.push_back(name);
  taken.push_back(kNoteColumn);
  Layout layout;
  if (!input.ReadHeader(taken, layout)) return false;
  if (!line.fits.empty() && !NoCloudColumns(input, layout)) return false;
  Sink sink;
  // The output is opened only after the header is read, so a bad header creates no output.
  if (!sink.Open(line.output)) return false;
  AppendHeader(input.header_text(), layout, sink.text());
  const unsigned wanted = WantedOf(layout);
  model::RowMemo memo;
  RowText text;
  Record record;
  RowInput row;
  model::RowRequest request;
  model::RowValues values;
  support::Progress progress("quorvane-series", "rows", -1, !line.quiet);
  // rows counts from 1 and is shown as progress before the row's result is checked.
  for (long rows = 1;; ++rows) {
    const CsvReader::Result result = input.NextRow(record, row);
    if (result == CsvReader::kEnd) break;
    progress.Update(rows);
    // Flushing happens before the row is appended, so text beyond a piece waits for a later row or
    // for Commit. Any read or write failure discards a staged output.
    if (result == CsvReader::kError || !sink.MaybeFlush()) {
      sink.Discard();
      return false;
    }
    std::string& out = sink.text();
    // The input row is copied exactly as read, ahead of the appended fields.
    out.append(record.raw, record.raw_size);
    // Without --fits, the request comes from the row and the options. With --fits, ChooseRow takes
    // beta and shape from the best line for the row's station and period. A row without such a
    // line gets empty fields and kNoFitNote.
    if (line.fits.empty()) {
      records::RowRequestOf(row, layout, request);
      request.evaluation = line.evaluation;
    } else if (!calibration::ChooseRow(lines, line.evaluation, record, layout, row, request)) {
      AppendUnfitted(layout, out);
      out += '\n';
      continue;
    }
    // One memo serves every row, so a day met again is not recomputed. RowText uses the memo's
    // generation to know its kept text still belongs to that day.
    model::RowValuesOf(request, wanted, memo, values);
    text.Append(values, request, memo, layout.cloud != kNoColumn, layout.sunshine != kNoColumn,
                out);
    AppendNotes(values.notes, layout, out);
    out += '\n';
  }
  // A failed final write or commit still discards the staged file.
  if (!sink.Commit()) {
    sink.Discard();
    return false;
  }
  return true;
}

}  // namespace

int RunSeriesCommand(int argc, char** argv) {
  support::SetProgramName("quorvane-series");
  CommandLine line;
  const int status = ParseCommandLine(argc, argv, line);
  if (status >= 0) return status;
  // An output that is also an input exits with 2, like other command-line errors; a failed run
  // exits with 1.
  if (!DistinctOutput(line)) return 2;
  return Run(line) ? 0 : 1;
}

}  // namespace series
