// Refusals as values: their words, and where they go.
#include "support/refusal.hpp"

#include "support/console.hpp"
#include "support/files.hpp"
#include "support/progress.hpp"
#include "support/station_list.hpp"

namespace support {
namespace {

// The catcher of this thread's refusals (RefusalsCaught), or null.
thread_local std::vector<Refusal>* caught_refusals = nullptr;

// The names in the order of Rule's enumerators. RuleName indexes this table by the enum's value,
// so a rule added or moved in the enum needs its name at the same place here.
const char* const kRuleNames[] = {
    "message",
    "cannot_open",
    "cannot_read",
    "file_twice",
    "changed",
    "not_text",
    "not_csv",
    "layout",
    "no_number",
    "no_date",
    "no_calendar_day",
    "out_of_range",
    "no_identifier",
    "duplicate",
    "missing_value",
    "no_header",
    "no_column",
    "column_twice",
    "column_written",
    "rename_no_column",
    "no_observation",
    "no_cloud_column",
    "no_sunshine_column",
    "no_site",
    "site_twice",
    "no_station_column",
    "not_in_station_list",
    "no_station",
    "beta_twice",
    "shape_twice",
    "no_beta",
    "no_shape",
    "no_cloud_shape",
    "not_six_numbers",
    "not_rename",
    "date_twice",
    "rows_left_out",
    "no_finite_rmse",
    "beta_at_edge",
    "no_best_line",
};
// Checks the count of names against the last enumerator plus one, so a rule added without a name
// fails to compile. A name put at the wrong place is not caught.
static_assert(sizeof kRuleNames / sizeof kRuleNames[0] ==
                  static_cast<std::size_t>(Rule::kNoBestLine) + 1,
              "a name for every rule");

// Compares whole paths and takes the first entry that matches. An empty file, as in a refusal of
// an option's text, matches no entry, even one whose path is empty.
const Naming::File* NamedAs(const std::string& file, const Naming& naming) {
  if (file.empty()) return nullptr;
  for (const Naming::File& f : naming.files)
    if (f.path == file) return &f;
  return nullptr;
}

// The hint of the columns a command reads under other names; the packages
// take their frames' names as they stand.
std::string RenameHint(const Naming& naming) {
  // Empty when options are named as arguments; otherwise the --rename hint follows the words.
  return naming.arguments ? "" : " (--rename OLD=NEW renames one)";
}

// What is wrong: the refusal's own words, or, where the words name an
// option or a file of the caller, the words of the rule with those named.
std::string Reason(const Refusal& r, const Naming& naming) {
  // Every option named in the words goes through NamedOption, so with arguments naming "--beta"
  // reads "beta".
  const auto option = [&](const char* name) { return NamedOption(name, naming); };
  switch (r.rule) {
    case Rule::kColumnWritten:
      // The stored reason is completed by the option's name and a closing parenthesis.
      return r.reason + option("--rename") + ")";
    case Rule::kRenameNoColumn:
      return option("--rename") + r.reason;
    case Rule::kNoObservation:
      return "no observation column: give cloud_cover, cloud_oktas or cloud_percent, or "
             "sunshine_hours, sunshine_minutes or sunshine_percent" +
             RenameHint(naming);
    case Rule::kNoCloudColumn:
      return "no cloud column: give cloud_cover, cloud_oktas or cloud_percent" + RenameHint(naming);
    case Rule::kNoSunshineColumn:
      return "no sunshine column: give sunshine_hours, sunshine_minutes or sunshine_percent" +
             RenameHint(naming);
    case Rule::kSiteTwice:
      // r.other holds the option that also gave the site.
      return "the site is given twice: by the latitude and longitude columns and by " +
             option(r.other.c_str());
    case Rule::kNoSite:
      return "no site: give " + option("--site") + ", or " + option("--stations") +
             " with a \"station\" column, or latitude and longitude columns";
    case Rule::kNoStationColumn:
      return option("--stations") + " needs a \"station\" column";
    case Rule::kNotInStationList:
      // The station list in r.other appears under the caller's name for it, such as a package's
      // "frame".
      return r.reason + NamedFile(r.other, naming);
    case Rule::kBetaTwice:
      return "beta is given twice: by a column and by " + option("--beta");
    case Rule::kShapeTwice:
      return "the shape is given twice: by a column and by " + option("--shape");
    case Rule::kNoBeta:
      return "no beta: give " + option("--beta") + " B or a \"beta\" column";
    case Rule::kNoShape:
      return "no cloud shape: give " + option("--shape") + " S or a \"shape\" column";
    case Rule::kBetaAtEdge:
      return r.reason + option("--beta-range");
    case Rule::kDateTwice: {
      // The earlier row named as the later one is: by its row where the
      // caller names the file by rows, else by its line.
      const Naming::File* named = NamedAs(r.file, naming);
      if (named != nullptr && named->rows) return r.reason + " row " + std::to_string(r.other_row);
      return r.reason + " line " + std::to_string(r.other_line);
    }
    default:
      return r.reason;
  }
}

void Append(std::string& where, const std::string& piece) {
  where += where.empty() ? piece : ": " + piece;
}

}  // namespace

// Does no range check, so `rule` must be one of the enumerators.
const char* RuleName(Rule rule) { return kRuleNames[static_cast<int>(rule)]; }

std::string NamedFile(const std::string& file, const Naming& naming) {
  const Naming::File* named = NamedAs(file, naming);
  return named != nullptr ? named->name : file;
}

std::string NamedOption(const std::string& option, const Naming& naming) {
  if (!naming.arguments) return option;
  // Drops the leading dashes and turns the inner ones into underscores, so "--beta-range" gives
  // "beta_range". An option made only of dashes gives "".
  const std::size_t start = option.find_first_not_of('-');
  std::string name = start == std::string::npos ? "" : option.substr(start);
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

std::string Words(const Refusal& refusal, const Naming& naming) {
  // The place is the option if there is one, otherwise the file. With neither, it starts empty, so
  // the first appended piece gets no ": ".
  std::string where = refusal.option.empty() ? NamedFile(refusal.file, naming)
                                             : NamedOption(refusal.option, naming);
  const Naming::File* named = NamedAs(refusal.file, naming);
  // A file named by rows shows only its row, never its line. Other files show the line when it is
  // above 0.
  if (named != nullptr && named->rows) {
    if (refusal.row > 0) Append(where, "row " + std::to_string(refusal.row));
  } else if (refusal.line > 0) {
    Append(where, "line " + std::to_string(refusal.line));
  }
  if (!refusal.at.empty()) Append(where, refusal.at);
  Append(where, Reason(refusal, naming));
  return where;
}

bool Refuse(const Refusal& refusal) {
  // With a catcher the refusal is only stored, so nothing is written and the progress line stays
  // drawn.
  if (caught_refusals != nullptr) {
    caught_refusals->push_back(refusal);
    return false;
  }
  const std::string line = std::string(ProgramName()) + ": " + Words(refusal) + "\n";
  // The progress line is cleared first so that the message starts at the line's beginning.
  Progress::BeforeMessage();
  WriteStream(Stream::kError, line.c_str());
  return false;
}

void Note(Refusal note) {
  // Sets the flag on its own copy, leaving the caller's value unchanged, and drops Refuse's false.
  note.note = true;
  Refuse(note);
}

// The destructor puts back the saved catcher, so nested catchers must end in the reverse order of
// their making.
RefusalsCaught::RefusalsCaught(std::vector<Refusal>& caught) : previous_(caught_refusals) {
  caught_refusals = &caught;
}

RefusalsCaught::~RefusalsCaught() { caught_refusals = previous_; }

std::string PartAt(const char* noun, long first, long last) {
  std::string part = noun;
  // For example, first 22 and last 26 give "columns 22-26"; when last is not above first, only the
  // first is shown, as in "column 3".
  if (last > first) return part + "s " + std::to_string(first) + "-" + std::to_string(last);
  return part + " " + std::to_string(first);
}

std::string PartAt(const char* noun, long first, long last, const std::string& name) {
  return PartAt(noun, first, last) + " (" + stations::Visible(name) + ")";
}

}  // namespace support
