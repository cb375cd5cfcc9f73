#include "series/series_command.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "records/series_input.hpp"
#include "series/row_model.hpp"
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
using support::AppendCsvNumber;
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
const char* const kForwardColumns[] = {"model_sunshine_percent", "model_sunshine_hours"};
const char* const kInverseColumns[] = {"relative_sunshine_percent", "model_cloud_cover",
                                       "model_cloud_cover_continuous"};
const char* const kNoteColumn = "note";

struct CommandLine {
  InputOptions input;
  std::string path;    // FILE, or empty for standard input
  std::string output;  // -o OUT, or empty
  bool quiet = false;  // -q: no progress line
};

// Reads the command line; -1 to go on, else the exit status.
int ParseCommandLine(int argc, char** argv, CommandLine& line) {
  std::vector<support::OptionSpec> specs = InputOptionSpecs();
  specs.push_back({'b', "--beta", 0, "a number", false});
  specs.push_back({'S', "--shape", 0, "1, 2 or 3", false});
  specs.push_back({'o', "--output", 'o', "a file", false});
  specs.push_back({'q', "--quiet", 'q', nullptr, false});
  support::CommandLine given;
  const int status = support::ReadCommandLine(argc, argv, kUsage, specs.data(),
                                              static_cast<int>(specs.size()), given);
  if (status >= 0) return status;
  InputOptions& in = line.input;
  for (const support::GivenOption& o : given.options) {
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
      default:  // 'o'
        if (!support::IsStandardStream(o.value)) line.output = o.value;
    }
  }
  const int checked = CheckInputOptions(in);
  if (checked >= 0) return checked;
  if (given.operands.size() > 1)
    return support::WrongCommandLine("one FILE at most: \"%s\" is one too many",
                                     support::stations::Visible(given.operands[1]).c_str());
  if (given.operands.size() == 1) line.path = given.operands[0];
  return -1;
}

// Refuses an output that is the station list, before anything is read.
// The series FILE itself may be the output: it is read to its end before
// the output replaces it.
bool DistinctOutput(const CommandLine& line) {
  return support::DistinctFiles({{line.path, "the series FILE", "", true},
                                 {line.input.stations, "the station list (--stations)", "", false},
                                 {line.output, "the output (-o)", "-o", false}});
}

// The output: a staged file that replaces OUT only on success, or standard
// output; text is gathered and handed over in large pieces.
class Sink {
 public:
  bool Open(const std::string& path) {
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
  bool MaybeFlush() { return text_.size() < kPiece || Flush(); }
  bool Flush() {
    const bool ok = std::fwrite(text_.data(), 1, text_.size(), file_) == text_.size();
    text_.clear();
    if (!ok || std::ferror(file_))
      return Fail("%s: cannot write: %s", name_.c_str(), std::strerror(errno));
    return true;
  }
  bool Commit() {
    if (!Flush()) return false;
    if (staged_) return support::CommitOutputs(&output_, 1);
    if (std::fflush(stdout) != 0)
      return Fail("standard output: cannot write: %s", std::strerror(errno));
    return true;
  }
  void Discard() {
    if (staged_) support::DiscardOutputs(&output_, 1);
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
  if (layout.renamed) {
    for (std::size_t i = 0; i < layout.names.size(); ++i) {
      if (i > 0) out += ',';
      AppendCsvField(out, layout.names[i]);
    }
  } else {
    out += header;
  }
  for (const char* name : kDayColumns) out += ',', out += name;
  if (layout.cloud != kNoColumn)
    for (const char* name : kForwardColumns) out += ',', out += name;
  if (layout.sunshine != kNoColumn)
    for (const char* name : kInverseColumns) out += ',', out += name;
  out += ',';
  out += kNoteColumn;
  out += '\n';
}

void AppendNotes(unsigned notes, const Layout& layout, std::string& out) {
  out += ',';
  if (notes == 0) return;
  bool first = true;
  auto note = [&](unsigned bit, const std::string& text) {
    if ((notes & bit) == 0) return;
    if (!first) out += "; ";
    out += text;
    first = false;
  };
  const auto name = [&](int column) { return layout.names[static_cast<std::size_t>(column)]; };
  if (layout.cloud != kNoColumn) note(kCloudMissing, name(layout.cloud) + " missing");
  note(kCoverOutside, "cover outside 0 to 1");
  note(kPolarNight, "polar night");
  if (layout.sunshine != kNoColumn) note(kSunshineMissing, name(layout.sunshine) + " missing");
  note(kNegativeSunshine, "negative sunshine");
  note(kAboveDayLength, "sunshine above the day length");
  note(kShapeFactorZero, "shape factor 0");
}

// The forward columns of a row.
void AppendForward(const RowValues& v, std::string& out) {
  if (v.has_X_per)
    AppendCsvNumber(out, v.X_per);
  else
    out += ',';
  if (v.has_X2)
    AppendCsvNumber(out, v.X2);
  else
    out += ',';
}

// The inverse columns of a row.
void AppendInverse(const RowValues& v, std::string& out) {
  if (v.has_relative)
    AppendCsvNumber(out, v.relative);
  else
    out += ',';
  out += ',';
  if (v.has_cover) out.append(v.cover_text, v.cover_size);
  if (v.has_continuous)
    AppendCsvNumber(out, v.continuous);
  else
    out += ',';
}

// Appends the columns `append` writes for `v`, taken from the text kept in
// the memo's slot when there is one (the same values give the same text).
void AppendKept(Memo& memo, int slot, const RowValues& v,
                void (*append)(const RowValues&, std::string&), std::string& out) {
  static std::string text;  // kept, so that its room is reused
  if (slot < 0) {
    append(v, out);
    return;
  }
  if (memo.text_size[slot] == 0) {
    text.clear();
    append(v, text);
    if (text.size() >= Memo::kTextSize) {
      out += text;
      return;
    }
    std::memcpy(memo.text[slot], text.data(), text.size());
    memo.text_size[slot] = static_cast<unsigned char>(text.size());
  }
  out.append(memo.text[slot], memo.text_size[slot]);
}

void AppendRow(const Record& record, const Layout& layout, RowValues& v, std::string& out) {
  out.append(record.raw, record.raw_size);
  DayModel& d = *v.day;
  if (d.text.empty()) {
    AppendCsvNumber(d.text, d.day.solar.J);
    AppendCsvNumber(d.text, d.day.solar.T_sr);
    AppendCsvNumber(d.text, d.day.solar.T_ss);
    AppendCsvNumber(d.text, d.day.solar.DAY1);
    AppendCsvNumber(d.text, d.E);
  }
  out += d.text;
  if (layout.cloud != kNoColumn) AppendKept(d.forward, v.forward_slot, v, AppendForward, out);
  if (layout.sunshine != kNoColumn) AppendKept(d.inverse, v.inverse_slot, v, AppendInverse, out);
  AppendNotes(v.notes, layout, out);
  out += '\n';
}

bool Run(const CommandLine& line) {
  SeriesInput input;
  if (!input.Open(line.path, line.input)) return false;
  std::vector<std::string> taken;
  for (const char* name : kDayColumns) taken.push_back(name);
  for (const char* name : kForwardColumns) taken.push_back(name);
  for (const char* name : kInverseColumns) taken.push_back(name);
  taken.push_back(kNoteColumn);
  Layout layout;
  if (!input.ReadHeader(taken, layout)) return false;
  Sink sink;
  if (!sink.Open(line.output)) return false;
  AppendHeader(input.header_text(), layout, sink.text());
  RowModel model;
  Record record;
  RowInput row;
  RowValues values;
  support::Progress progress("quorvane-series", "rows", -1, !line.quiet);
  for (long rows = 1;; ++rows) {
    const CsvReader::Result result = input.NextRow(record, row);
    if (result == CsvReader::kEnd) break;
    progress.Update(rows);
    if (result == CsvReader::kError || !sink.MaybeFlush()) {
      sink.Discard();
      return false;
    }
    model.Evaluate(row, layout.cloud_unit, layout.sunshine_unit, values);
    AppendRow(record, layout, values, sink.text());
  }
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
  if (!DistinctOutput(line)) return 2;
  return Run(line) ? 0 : 1;
}

}  // namespace series
