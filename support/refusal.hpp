// What the library's readers and rules refuse, as a value (refusal.cpp).
//
// A refusal names its place (a file and its line, or an option's text, and
// the part of the line: a column, a field, a byte), the text refused, the
// rule broken and the words of what is wrong.  The commands print it as one
// line on standard error; the Python and R packages raise their own errors
// with its fields, naming their temporary files as the user knows them
// (a data frame, its rows, their arguments) without reading any message
// text.  A run that succeeds gives its notes (rows left out, a beta at the
// edge of the range) in the same form.
#pragma once

#include <string>
#include <vector>

namespace support {

// The rule a refusal names, a stable code for the packages' callers
// (RuleName gives its text: "no_number", "out_of_range").
enum class Rule {
  kMessage,           // words alone (a message of support::Fail)
  kCannotOpen,        // the file cannot be opened
  kCannotRead,        // ... or read, or is no regular file
  kFileTwice,         // one file given twice
  kChanged,           // a file changed while it was read
  kNotText,           // a NUL byte, a CR without LF, a line too long
  kNotCsv,            // a quoted field not closed, text after the quote
  kLayout,            // a line or heading not of the file's format
  kNoNumber,          // a field that is no (whole, finite) number
  kNoDate,            // ... no date of the form asked for
  kNoCalendarDay,     // a date of the form naming no day (2013-02-29)
  kOutOfRange,        // a number outside what its field takes
  kNoIdentifier,      // no station identifier or name
  kDuplicate,         // a station, name or value given twice
  kMissingValue,      // a value every row needs is missing
  kNoHeader,          // a series without a header line
  kNoColumn,          // a column the series needs is not there
  kColumnTwice,       // two columns of one meaning
  kColumnWritten,     // a column the command writes is there already
  kRenameNoColumn,    // --rename OLD=NEW without a column OLD
  kNoObservation,     // no cloud cover and no sunshine column
  kNoCloudColumn,     // no cloud cover column (the fit)
  kNoSunshineColumn,  // no sunshine column (the fit)
  kNoSite,            // no site given
  kSiteTwice,         // the site given by the columns and by an option
  kNoStationColumn,   // a station list without a station column
  kNotInStationList,  // a station the list does not hold
  kNoStation,         // a station list without a station
  kBetaTwice,         // beta by a column and by --beta
  kShapeTwice,        // the shape by a column and by --shape
  kNoBeta,            // no beta for the rows
  kNoShape,           // no cloud shape for the rows
  kNoCloudShape,      // a shape that is none of 1, 2, 3
  kNotSixNumbers,     // a site text that is not six numbers
  kNotRename,         // a --rename text that is not OLD=NEW
  kDateTwice,         // one date twice for a station (the earlier line too)
  kRowsLeftOut,       // note: rows the fit leaves out
  kNoFiniteRmse,      // note: no beta of the range gives a finite RMSE
  kBetaAtEdge,        // note: the best beta is an end of the range
  kNoBestLine,        // a table of fits without a best line of the model asked for
};

// RuleName: the code of `rule` as the packages give it ("no_number").
const char* RuleName(Rule rule);

struct Refusal {
  Rule rule = Rule::kMessage;
  std::string file;    // the file as messages show it ("standard input"), or ""
  std::string option;  // or the option whose text is refused ("--site"), or ""
  long line = 0;       // of the file, from 1; 0 for none
  long row = 0;        // the table's row there, from 1 (a series' data row
                       // after its header, a station list's station); 0 for none
  std::string at;      // the part of the line, as messages name it: "column 2
                       // (date)", "field 4 (SQ)", "columns 22-26 (VALUE1)",
                       // "byte 35", "number 2 (lat_min)"; "" for none
  long column = 0;     // the column, field, byte or number `at` names (the
                       // first of a range), from 1; 0 for none
  std::string field;   // that column's or field's name, or ""
  std::string value;   // the text refused, as the input holds it, or ""
  std::string reason;  // what is wrong, in the command's words, after the
                       // place (the value shown in them where they show it)
  std::string other;   // the file or option the words name besides (the
                       // station list of kNotInStationList, the option of
                       // kSiteTwice), or ""
  long other_line = 0;  // the earlier line of kDateTwice, and its row there
  long other_row = 0;   //   (0 for none)
  bool note = false;   // a note of a run that goes on, not a refusal
};

// How a caller names what refusals name: the commands as the command line
// does; the packages their temporary files by what the user gave (a data
// frame, its rows) and, for R, the options as its arguments.
struct Naming {
  bool arguments = false;  // "--beta-range" as the argument beta_range, "--site" as site
  struct File {
    std::string path;   // a file as Refusal::file shows it
    std::string name;   // what the caller calls it ("frame")
    bool rows = false;  // named by its rows (Refusal::row) instead of its lines
  };
  std::vector<File> files;
};

// Words: the one line of a refusal without the program's name:
// "<file>: line L: <at>: <reason>" ("<option>: ..." for an option's text),
// the parts a refusal lacks left out; with the default Naming the command's
// message, byte for byte.
std::string Words(const Refusal& refusal, const Naming& naming = Naming());

// NamedFile: what `naming` calls `file` (the file itself when it names it
// not); NamedOption: an option as `naming` calls it ("--beta-range", or
// the argument "beta_range").
std::string NamedFile(const std::string& file, const Naming& naming);
std::string NamedOption(const std::string& option, const Naming& naming);

// Refuse: hands `refusal` to this thread's catcher (RefusalsCaught), or,
// without one, writes "<program>: <Words>\n" to standard error; returns
// false, so that a check can end in "return Refuse(...)".
bool Refuse(const Refusal& refusal);
// Note: the same for a note (Refusal::note set): caught, or written.
void Note(Refusal note);

// RefusalsCaught: for its lifetime, the refusals and notes of this thread
// (and Fail's messages, as refusals of Rule::kMessage) are appended to
// `caught`, in order, instead of going to standard error.  A library's
// caller (the Python and R packages) makes its own errors and warnings of
// them.  Nests: the previous catcher of the thread is restored when it ends.
class RefusalsCaught {
 public:
  explicit RefusalsCaught(std::vector<Refusal>& caught);
  ~RefusalsCaught();
  RefusalsCaught(const RefusalsCaught&) = delete;
  RefusalsCaught& operator=(const RefusalsCaught&) = delete;

 private:
  std::vector<Refusal>* previous_;
};

// PartAt: a part of a line as messages name it, "<noun> N" or, where
// last > first, "<noun>s A-B" ("column 3", "columns 22-26"); with a name,
// " (NAME)" after it, the name shown visibly (even an empty one: "()").
std::string PartAt(const char* noun, long first, long last);
std::string PartAt(const char* noun, long first, long last, const std::string& name);

}  // namespace support
