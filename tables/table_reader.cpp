#include "tables/table_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "model/accumulate.hpp"
#include "model/grid_check.hpp"
#include "model/inversion.hpp"
#include "support/captured_text.hpp"
#include "support/files.hpp"
#include "support/number_text.hpp"

namespace tables {
namespace {

using support::Fail;

// Bytes of a line that a message shows from its start; beyond them, a
// difference is shown with a few bytes before it.
constexpr std::size_t kShownStart = 60;
constexpr std::size_t kShownBefore = 20, kShownAfter = 30;
// No cell text the programs write is longer.
constexpr std::size_t kLongestCell = support::kFixedTextSize;
// A count of additions beyond any grid's (CheckGrids bounds them).
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;

struct Layout {
  const char* label_separator;  // after the row label
  int precision;                // decimals of a cell
  const char* cell_separator;   // after every cell
};

Layout LayoutOf(Kind kind) {
  switch (kind) {
    case Kind::kForwardPercentage:
    case Kind::kForwardHours:
      return {"     ", 1, " \t "};
    case Kind::kInverse:
      return {"\t    ", 2, "\t"};
    case Kind::kFineTable:
      break;
  }
  return {"\t", 1, "\t"};
}

std::string Fixed(double value, int precision) {
  char text[support::kFixedTextSize];
  return std::string(text, support::FixedText(text, value, precision));
}

// A cell as the programs write it: a fixed-point number with `precision`
// decimals, or the C library's text for NaN or infinity.
bool IsCellText(const char* text, std::size_t size, int precision) {
  if (IsMissing(text, size)) return true;
  std::size_t i = size > 0 && text[0] == '-' ? 1 : 0;
  const std::size_t digits = i;
  while (i < size && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits || i >= size || text[i] != '.') return false;
  const std::size_t point = i++;
  while (i < size && text[i] >= '0' && text[i] <= '9') ++i;
  return i == size && i - point - 1 == static_cast<std::size_t>(precision);
}

FileState StateOf(const struct stat& info) {
  const auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  return {info.st_dev, info.st_ino, static_cast<std::uint64_t>(info.st_size), ns(info.st_mtim),
          ns(info.st_ctim)};
}

const char* FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// ---------------------------------------------------------------- text

// A code point that shows as nothing or as a blank: C1 controls, the
// no-break space and soft hyphen, zero-width and direction marks, the
// byte-order mark.
bool IsInvisible(char32_t u) {
  return (u >= 0x80 && u <= 0xA0) || u == 0xAD || (u >= 0x200B && u <= 0x200F) ||
         (u >= 0x2028 && u <= 0x202E) || (u >= 0x2060 && u <= 0x2064) || u == 0xFEFF;
}

// The length (2 to 4) of the well-formed UTF-8 sequence at `s`, with its
// code point in `u`; 0 where there is none.
std::size_t Utf8Sequence(const unsigned char* s, std::size_t size, char32_t& u) {
  std::size_t length;
  char32_t least;
  if ((s[0] & 0xE0) == 0xC0) {
    length = 2, u = s[0] & 0x1F, least = 0x80;
  } else if ((s[0] & 0xF0) == 0xE0) {
    length = 3, u = s[0] & 0x0F, least = 0x800;
  } else if ((s[0] & 0xF8) == 0xF0) {
    length = 4, u = s[0] & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (length > size) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    u = (u << 6) | (s[i] & 0x3F);
  }
  if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
  return length;
}

// ---------------------------------------------------------------- reading

// An excerpt of a line for a message: from the line's start, or from a few
// bytes before the point of interest ("..." before), to a few bytes after
// it ("..." after where the line goes on).
struct Excerpt {
  std::string text;
  bool before = false, after = false;
  std::string Show() const { return (before ? "..." : "") + Shown(text) + (after ? "..." : ""); }
};

// The table as a stream of bytes, with the line number and, for messages,
// the start of the current line and its last few bytes.
class Reader {
 public:
  enum Outcome { kMatched, kDiffers, kEnded, kCut };

  Reader(std::FILE* in, const Table& t) : in_(in), t_(t) {}

  std::size_t line() const { return line_; }

  // The next byte, or EOF at the end of the table; a read error ends it too
  // and is reported by Failed.
  int Get() {
    const int c = getc_unlocked(in_);
    if (c == '\n') {
      ++line_;
      column_ = 0;
    } else if (c != EOF) {
      Remember(static_cast<char>(c));
    }
    return c;
  }

  // Whether reading failed (a message is then written); the outcome of an
  // end of file that is none.
  bool Failed() const {
    if (!std::ferror(in_)) return false;
    Fail("%s: cannot read: %s", t_.shown.c_str(), std::strerror(errno));
    return true;
  }

  // Compares the table's next bytes with `expected`, byte by byte, until
  // they differ; kEnded when the table ends at the start of a line, kCut
  // within one.  After a difference, found() and wanted() are excerpts of
  // the table's line and of the expected one, and the rest of the expected
  // text is ignored.
  Outcome Expect(const char* expected, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) ExpectByte(expected[i]);
    return outcome_;
  }
  void ExpectByte(char b) {
    if (outcome_ != kMatched) {  // the rest of the expected line
      if (!wanted_complete_) Extend(wanted_, b, wanted_complete_);
      return;
    }
    const std::size_t line = line_, column = column_;
    const int c = Get();
    if (c == static_cast<unsigned char>(b)) return;
    // The excerpts: the part of the line that matched, then each side from
    // the difference on.  The message names the line of the difference.
    const bool in_line = c != '\n' && c != EOF;
    line_ = line;
    column_ = column;
    found_ = wanted_ = MatchedPart(column, in_line);
    outcome_ = c == EOF ? (column > 0 ? kCut : kEnded) : kDiffers;
    blank_line_ = c == '\n' && column == 0;
    Extend(wanted_, b, wanted_complete_);
    if (in_line) {
      found_.text.push_back(static_cast<char>(c));
      ReadRestOfLine(found_);
    }
  }

  // Writes what `write` writes into a stream through Expect, without
  // holding it: a heading row may have millions of cells.
  template <typename Write>
  Outcome ExpectWritten(Write write) {
    cookie_io_functions_t io = {nullptr, &Reader::WriteCallback, nullptr, nullptr};
    std::FILE* out = fopencookie(this, "w", io);
    if (out == nullptr) throw std::bad_alloc();
    write(out);
    std::fclose(out);
    return outcome_;
  }

  // The table's line and the expected one, around their first difference.
  std::string found() const { return found_.Show(); }
  std::string wanted() const { return wanted_.Show(); }
  bool blank_line() const { return blank_line_; }

  // The rest of the current line, for a message about it: from its start
  // when it is short.
  std::string RestOfLine() {
    Excerpt e = MatchedPart(column_, false);
    ReadRestOfLine(e);
    return e.Show();
  }

 private:
  static ssize_t WriteCallback(void* cookie, const char* data, std::size_t size) {
    static_cast<Reader*>(cookie)->Expect(data, size);
    return static_cast<ssize_t>(size);
  }

  void Remember(char c) {
    if (column_ == 0) start_.clear();
    if (start_.size() < kShownStart + 1) start_.push_back(c);
    recent_[column_ % kShownBefore] = c;
    ++column_;
  }

  // The first `column` bytes of the current line, for an excerpt: all of
  // them when they are few, else the last few (one fewer when a byte after
  // them has been remembered since: it took the place of the oldest).
  Excerpt MatchedPart(std::size_t column, bool one_more) const {
    Excerpt e;
    if (column <= kShownStart) {
      e.text = start_.substr(0, column);
      return e;
    }
    const std::size_t count = one_more ? kShownBefore - 1 : kShownBefore;
    for (std::size_t i = column - count; i < column; ++i)
      e.text.push_back(recent_[i % kShownBefore]);
    e.before = true;
    return e;
  }

  void Extend(Excerpt& e, char b, bool& complete) {
    if (b == '\n') {
      complete = true;
    } else if (e.text.size() < Room(e)) {
      e.text.push_back(b);
    } else {
      e.after = true;
      complete = true;
    }
  }

  std::size_t Room(const Excerpt& e) const {
    return (e.before ? kShownBefore : kShownStart) + kShownAfter;
  }

  void ReadRestOfLine(Excerpt& e) {
    for (;;) {
      const int c = getc_unlocked(in_);
      if (c == EOF || c == '\n') return;
      if (e.text.size() >= Room(e)) {
        e.after = true;
        return;
      }
      e.text.push_back(static_cast<char>(c));
    }
  }

  std::FILE* in_;
  const Table& t_;
  std::size_t line_ = 1;    // of the next byte
  std::size_t column_ = 0;  // bytes of the line read
  std::string start_;       // the line's first bytes
  char recent_[kShownBefore] = {};
  Outcome outcome_ = kMatched;
  Excerpt found_, wanted_;
  bool wanted_complete_ = false, blank_line_ = false;
};

bool ReadInput(const std::string& folder, model::Parameters& P, Table& t) {
  const std::string name = folder + "/" + model::kInputFile;
  t.input_name = Shown(name);
  std::FILE* inp = std::fopen(name.c_str(), "r");
  if (inp == nullptr)
    return Fail("%s: cannot open: %s", t.input_name.c_str(), std::strerror(errno));
  const bool ok = model::ReadParametersFrom(inp, t.input_name.c_str(), P);
  std::fclose(inp);
  return ok;
}

// The value after `prefix` in the line of `text` that starts with it.
std::string HeaderField(const std::string& text, const std::string& prefix) {
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    if (text.compare(start, prefix.size(), prefix) == 0)
      return text.substr(start + prefix.size(), end - start - prefix.size());
    start = end == std::string::npos ? end : end + 1;
  }
  return "";
}

bool CheckHeader(Reader& r, Table& t, const model::Parameters& P, const model::SolarDay& S) {
  const model::HeaderVariant variant = t.kind == Kind::kForwardPercentage ? model::ForwardPercentage
                                       : t.kind == Kind::kForwardHours    ? model::ForwardHours
                                                                          : model::InverseOutput;
  const std::string expected =
      support::CapturedText([&](std::FILE* out) { model::WriteReportHeader(out, variant, P, S); });
  const char* path = t.shown.c_str();
  switch (r.Expect(expected.data(), expected.size())) {
    case Reader::kMatched:
      break;
    case Reader::kEnded:
      return r.Failed() ||
             Fail("%s: line %zu: missing, the table ends in its header", path, r.line());
    case Reader::kCut:
      return r.Failed() || Fail("%s: line %zu: cut off, the line has no end", path, r.line());
    case Reader::kDiffers:
      if (r.line() <= 3)
        return Fail("%s: line %zu: not a %s table of this system (found \"%s\")", path, r.line(),
                    FileName(t.kind), r.found().c_str());
      return Fail("%s: line %zu: \"%s\" does not match %s, for which it would read \"%s\"", path,
                  r.line(), r.found().c_str(), t.input_name.c_str(), r.wanted().c_str());
  }
  t.latitude = HeaderField(expected, "Geographical latitude: ");
  t.longitude = HeaderField(expected, "Geographical longitude: ");
  t.date = HeaderField(expected, "Date: ");
  t.sunrise = HeaderField(expected, "Sunrise: ");
  t.sunset = HeaderField(expected, "Sunset: ");
  t.daytime = HeaderField(expected, "Daytime: ");
  t.shape = HeaderField(expected, "Calculated data for cloud shape: ");
  return true;
}

// The heading row the programs write for the count they read back from
// "ncol", and the blank line after it.
bool CheckHeading(Reader& r, const Table& t, const model::Parameters& P) {
  const auto variant = t.kind == Kind::kInverse ? model::InverseHeading : model::ForwardHeading;
  const std::size_t heading = r.line();
  const Reader::Outcome outcome = r.ExpectWritten([&](std::FILE* out) {
    model::WriteHeadingRow(variant, out, nullptr, P, model::RoundedColumnCount(P));
  });
  const char* path = t.shown.c_str();
  if (outcome == Reader::kMatched) return true;
  if (r.Failed()) return false;
  if (r.line() > heading)
    return Fail("%s: line %zu: the blank line after the heading is missing", path, r.line());
  if (outcome == Reader::kEnded)
    return Fail("%s: line %zu: missing, the table ends before its heading", path, r.line());
  if (outcome == Reader::kCut)
    return Fail("%s: line %zu: cut off, the line has no end", path, r.line());
  return Fail("%s: line %zu: heading \"%s\" does not match the beta grid of %s (\"%s\")", path,
              r.line(), r.found().c_str(), t.input_name.c_str(), r.wanted().c_str());
}

// The grid of the rows: first value, then the next while the bound holds.
struct RowGrid {
  Kind kind;
  const model::Parameters& P;
  double value;
  double First() {
    value = kind == Kind::kInverse     ? P.SD_min
            : kind == Kind::kFineTable ? model::kFineCoverFirst
                                       : P.N_min;
    return value;
  }
  bool Next() {
    if (kind == Kind::kInverse) return model::NextSD(value, P);
    if (kind == Kind::kFineTable) return model::NextFineCover(value);
    return model::NextN(value, P);
  }
  // How many values the loop visits, counted by the core's exact sum.
  std::uint64_t Count() {
    const long double bound = kind == Kind::kInverse     ? P.SD_max
                              : kind == Kind::kFineTable ? model::kFineCoverBound
                                                         : P.N_max;
    const double step = kind == Kind::kInverse     ? P.SD_step
                        : kind == Kind::kFineTable ? model::kFineCoverStep
                                                   : P.N_step;
    return model::Accumulate(First(), step, kNoLimit, true, bound).additions;
  }
};

// The row name of each kind, for messages.
const char* RowName(Kind kind) {
  return kind == Kind::kInverse ? "SD" : kind == Kind::kFineTable ? "cloud cover" : "N";
}

// The fine table sd2cover searches for the inverse table's cells: the
// matrix of its cover labels and percentages, `width` numbers a row, held
// column by column so that the search over one column reads consecutive
// memory.  NearestRow reads only the column it searches, so column j
// searched as a matrix of width 1 finds the row it finds in the whole.
struct FineColumns {
  std::vector<double> labels;       // of the rows: cloud cover 0.00 to 0.99
  std::vector<double> percentages;  // column j's rows at j * kFineRows

  // The cover label sd2cover writes for SD in beta column j (from 1).
  double Nearest(int j, double SD) const {
    const double* column =
        percentages.data() + static_cast<std::size_t>(j - 1) * model::inversion::kFineRows;
    return labels[static_cast<std::size_t>(model::inversion::NearestRow(column, 1, 0, SD))];
  }
};

// The fine table sd2cover writes for P (cloud cover 0 to 0.99 by 0.01 and
// the beta loop, each percentage as written with one decimal) read back
// into the matrix of `width` columns by sd2cover's own reader.
std::vector<double> FineMatrix(const model::Parameters& P, const model::SolarDay& S, int width) {
  std::string text = support::CapturedText([&](std::FILE* calc) {
    const model::ShapeTerms terms = model::ShapeTermsOf(S);
    model::CellValues cell{};
    RowGrid cover{Kind::kFineTable, P, 0};
    cover.First();
    for (bool more = true; more; more = cover.Next()) {
      support::PutFixed(calc, cover.value, 2, "\t");
      double beta = P.beta_min;
      do {
        model::EvaluateCell(S, terms, P.shape, cover.value, beta, cell);
        support::PutFixed(calc, cell.X_per, 1, "\t");
      } while (model::NextBeta(beta, P));
      std::fputc('\n', calc);
    }
  });
  std::vector<double> M(static_cast<std::size_t>(model::inversion::kFineRows) * width + 1);
  std::FILE* calc1 = fmemopen(&text[0], text.size(), "r");
  if (calc1 == nullptr) throw std::bad_alloc();
  const bool ok = model::inversion::ReadFineTable(calc1, model::kFineTableFile, M.data(), width);
  std::fclose(calc1);
  if (!ok) std::abort();  // the text was written just now
  return M;
}

FineColumns FineColumnsOf(const model::Parameters& P, const model::SolarDay& S, int width) {
  const std::vector<double> M = FineMatrix(P, S, width);
  FineColumns f;
  const std::size_t rows = model::inversion::kFineRows, w = static_cast<std::size_t>(width);
  f.labels.resize(rows);
  f.percentages.resize(w > 1 ? (w - 1) * rows : 0);
  for (std::size_t i = 0; i < rows; ++i) {
    if (w > 0) f.labels[i] = M[i * w];
    for (std::size_t j = 1; j < w; ++j) f.percentages[(j - 1) * rows + i] = M[i * w + j];
  }
  return f;
}

class RowReader {
 public:
  RowReader(Reader& r, Table& t, const model::Parameters& P, const model::SolarDay& S,
            CellVisitor& visitor, bool recompute)
      : r_(r),
        t_(t),
        P_(P),
        S_(S),
        terms_(model::ShapeTermsOf(S)),
        visitor_(visitor),
        layout_(LayoutOf(t.kind)),
        recompute_(recompute) {}

  bool Read() {
    if (t_.kind == Kind::kInverse) {
      const int width = model::inversion::MatrixWidth(model::RoundedColumnCount(P_));
      if (width < 0)
        return Fail("%s: the beta grid of %s gives more columns than sd2cover can tabulate",
                    t_.shown.c_str(), t_.input_name.c_str());
      t_.columns = width >= 1 ? static_cast<std::uint64_t>(width) - 1 : 0;
      if (recompute_) fine_ = FineColumnsOf(P_, S_, width);
    } else {
      t_.columns = model::Accumulate(P_.beta_min, P_.beta_step, kNoLimit, true,
                                     model::BetaBound(P_.beta_max))
                       .additions;
    }
    RowGrid grid{t_.kind, P_, 0};
    t_.rows = grid.Count();
    visitor_.Start(t_);
    double value = grid.First();
    for (std::uint64_t row = 0;; ++row) {
      if (!ReadRow(row, value)) return false;
      if (!grid.Next()) break;
      value = grid.value;
    }
    return CheckEnd();
  }

 private:
  bool ReadRow(std::uint64_t row, double value) {
    const char* path = t_.shown.c_str();
    const std::string label = Fixed(value, 2) + layout_.label_separator;
    switch (r_.Expect(label.data(), label.size())) {
      case Reader::kMatched:
        break;
      case Reader::kEnded:
        return r_.Failed() ||
               Fail("%s: line %zu: missing, the table ends before the last row of the grid of %s",
                    path, r_.line(), t_.input_name.c_str());
      case Reader::kCut:
        return r_.Failed() || Fail("%s: line %zu: cut off, the line has no end", path, r_.line());
      case Reader::kDiffers:
        if (r_.blank_line())
          return Fail("%s: line %zu: a blank line where the row \"%s\" of %s should be", path,
                      r_.line(), Shown(label).c_str(), t_.input_name.c_str());
        return Fail("%s: line %zu: \"%s\" does not start with the row label \"%s\" of %s", path,
                    r_.line(), r_.found().c_str(), Shown(label).c_str(), t_.input_name.c_str());
    }
    beta_ = P_.beta_min;
    std::uint64_t column = 0;
    for (;; ++column) {
      const std::size_t line = r_.line();
      int c = r_.Get();
      if (c == '\n') break;
      if (c == EOF)
        return r_.Failed() || Fail("%s: line %zu: cut off, the line has no end", path, line);
      // The cell runs up to its separator.
      const char* separator = layout_.cell_separator;
      bool too_long = false;
      cell_.clear();
      for (; c != EOF && c != '\n' && c != separator[0]; c = r_.Get()) {
        if (cell_.size() < kLongestCell)
          cell_.push_back(static_cast<char>(c));
        else
          too_long = true;
      }
      if (c == EOF)
        return r_.Failed() || Fail("%s: line %zu: cut off, the line has no end", path, line);
      if (too_long || !IsCellText(cell_.data(), cell_.size(), layout_.precision))
        return Fail("%s: line %zu: cell %llu \"%s\" is not a number of this table", path, line,
                    static_cast<unsigned long long>(column + 1), Shown(cell_, kShownStart).c_str());
      std::size_t matched = 0;
      while (c == separator[matched] && separator[++matched] != '\0') c = r_.Get();
      if (separator[matched] != '\0') {
        if (c == EOF)
          return r_.Failed() || Fail("%s: line %zu: cut off, the line has no end", path, line);
        return Fail("%s: line %zu: cell %llu does not end with its separator \"%s\"", path, line,
                    static_cast<unsigned long long>(column + 1), Shown(separator).c_str());
      }
      if (column < t_.columns && !CheckCell(row, column, value, line)) return false;
      model::NextBeta(beta_, P_);
    }
    if (column != t_.columns) {
      const std::size_t line = r_.line() - 1;
      if (row == 0)
        return Fail("%s: line %zu: %llu cells where the beta grid of %s gives %llu", path, line,
                    static_cast<unsigned long long>(column), t_.input_name.c_str(),
                    static_cast<unsigned long long>(t_.columns));
      return Fail("%s: line %zu: %llu cells where the rows before have %llu", path, line,
                  static_cast<unsigned long long>(column),
                  static_cast<unsigned long long>(t_.columns));
    }
    return true;
  }

  // The cell's text against the text the programs write for it.
  bool CheckCell(std::uint64_t row, std::uint64_t column, double value, std::size_t line) {
    if (!recompute_) {
      visitor_.Visit({row, column, value, beta_, cell_.data(), cell_.size()});
      return true;
    }
    char text[support::kFixedTextSize];
    const char* end;
    if (t_.kind == Kind::kInverse) {
      end = support::FixedText(text, fine_.Nearest(static_cast<int>(column) + 1, value), 2);
    } else {
      model::EvaluateCell(S_, terms_, P_.shape, value, beta_, cell_values_);
      end = support::FixedText(text, t_.kind == Kind::kForwardHours ? cell_values_.X2 : cell_values_.X_per,
                             1);
    }
    const std::size_t size = static_cast<std::size_t>(end - text);
    if (size != cell_.size() || std::memcmp(text, cell_.data(), size) != 0)
      return Fail("%s: line %zu: cell %llu \"%s\" is not \"%s\", what %s gives for %s %s, beta %s",
                  t_.shown.c_str(), line, static_cast<unsigned long long>(column + 1),
                  Shown(cell_).c_str(), std::string(text, size).c_str(), t_.input_name.c_str(),
                  RowName(t_.kind), Shortest(value).c_str(), Shortest(beta_).c_str());
    visitor_.Visit({row, column, value, beta_, cell_.data(), cell_.size()});
    return true;
  }

  bool CheckEnd() {
    const char* path = t_.shown.c_str();
    const std::size_t line = r_.line();
    const int c = r_.Get();
    if (c == EOF) return !r_.Failed();
    if (c == '\n')
      return Fail("%s: line %zu: a blank line after the last row of the grid of %s", path, line,
                  t_.input_name.c_str());
    return Fail("%s: line %zu: more rows than the grid of %s (found \"%s\")", path, line,
                t_.input_name.c_str(), r_.RestOfLine().c_str());
  }

  Reader& r_;
  Table& t_;
  const model::Parameters& P_;
  const model::SolarDay& S_;
  const model::ShapeTerms terms_;  // of S_, for every cell
  CellVisitor& visitor_;
  const Layout layout_;
  const bool recompute_;
  std::string cell_;
  double beta_ = 0;                 // the current cell's beta, as the programs accumulate it
  model::CellValues cell_values_{};  // the model's values of the current cell
  FineColumns fine_;                // of the inverse table
};

}  // namespace

const char* FileName(Kind kind) {
  switch (kind) {
    case Kind::kForwardPercentage:
      return model::kPercentageFile;
    case Kind::kForwardHours:
      return model::kHoursFile;
    case Kind::kInverse:
      return model::kInverseFile;
    case Kind::kFineTable:
      break;
  }
  return model::kFineTableFile;
}

bool KindOfName(const std::string& name, Kind& kind) {
  for (Kind k : {Kind::kForwardPercentage, Kind::kForwardHours, Kind::kInverse, Kind::kFineTable})
    if (name == FileName(k)) {
      kind = k;
      return true;
    }
  return false;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Shortest(double value) {
  support::NumberText text;
  return support::ShortestText(value, text);
}

bool IsMissing(const char* text, std::size_t size) {
  for (const char* missing : {"nan", "-nan", "inf", "-inf"})
    if (size == std::strlen(missing) && std::memcmp(text, missing, size) == 0) return true;
  return false;
}

std::string Shown(const std::string& text, std::size_t limit) {
  std::string shown;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = std::min(text.size(), limit);
  char hex[16];
  for (std::size_t i = 0; i < size;) {
    const unsigned char c = s[i];
    char32_t u = c;
    const std::size_t length = c < 0x80 ? 1 : Utf8Sequence(s + i, size - i, u);
    if (c == '\t' || c == '\n' || c == '\r' || c == '\\') {
      shown += c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\\\";
    } else if (length == 0 || c < 0x20 || c == 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else if (IsInvisible(u)) {
      std::snprintf(hex, sizeof hex, "<U+%04X>", static_cast<unsigned>(u));
      shown += hex;
    } else {
      shown.append(text, i, length);
    }
    i += length == 0 ? 1 : length;
  }
  return text.size() > limit ? shown + "..." : shown;
}

bool ReadTableText(std::FILE* in, const model::Parameters& P, Table& table, CellVisitor& visitor,
                   bool recompute) {
  model::SolarDay S{};
  model::ComputeSolarDay(P, S);
  table.day_length = S.DAY1;
  Reader reader(in, table);
  if (table.kind != Kind::kFineTable &&
      (!CheckHeader(reader, table, P, S) || !CheckHeading(reader, table, P)))
    return false;
  return RowReader(reader, table, P, S, visitor, recompute).Read();
}

bool ReadTable(const std::string& path, Table& table, CellVisitor& visitor, bool recompute) {
  table = Table{};
  table.path = path;
  table.shown = Shown(path);
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!KindOfName(name, table.kind))
    return Fail(
        "%s: not one of the system's tables (Quorvane_output_percentage.txt, "
        "Quorvane_output_absolute.txt, Quorvane_output.txt, calculations.txt)",
        table.shown.c_str());
  // Opened without waiting for a FIFO's writer, and refused unless it is a
  // regular file: a FIFO or a device (a link to /dev/zero) has no end.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail("%s: cannot open: %s", table.shown.c_str(), std::strerror(errno));
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return Fail("%s: cannot open: %s", table.shown.c_str(), std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return Fail("%s: is %s, not a regular file", table.shown.c_str(), FileKind(info.st_mode));
  }
  const int flags = fcntl(fd, F_GETFL);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(fdopen(fd, "r"), &std::fclose);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || in == nullptr) {
    const int error = errno;
    if (in == nullptr) close(fd);
    return Fail("%s: cannot open: %s", table.shown.c_str(), std::strerror(error));
  }
  model::Parameters P{};
  if (!ReadInput(FolderOf(path), P, table)) return false;
  const bool forward = table.kind == Kind::kForwardPercentage || table.kind == Kind::kForwardHours;
  if (!model::CheckGrids(P, forward, table.kind == Kind::kInverse, table.input_name.c_str()))
    return false;
  table.opened = StateOf(info);
  if (!ReadTableText(in.get(), P, table, visitor, recompute)) return false;
  if (fstat(fd, &info) != 0)
    return Fail("%s: cannot read: %s", table.shown.c_str(), std::strerror(errno));
  table.read = StateOf(info);
  return true;
}

}  // namespace tables
