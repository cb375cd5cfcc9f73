#include "model/inversion.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "model/model.hpp"
#include "support/files.hpp"
#include "support/number_text.hpp"

namespace model::inversion {
namespace {

// Reads the next token of the current line (a run of characters other than
// white space) into `token` and returns 0, with the white space that ended
// it in `terminator` (EOF at the file's end) and left unread; at the line's
// end returns '\n', with the line end read, and at the file's end EOF.
int NextToken(std::FILE* calc1, std::string& token, int& terminator) {
  int c = getc_unlocked(calc1);
  while (c != EOF && c != '\n' && std::isspace(c)) c = getc_unlocked(calc1);
  if (c == EOF || c == '\n') return c;
  token.clear();
  while (c != EOF && !std::isspace(c)) {
    token.push_back(static_cast<char>(c));
    c = getc_unlocked(calc1);
  }
  terminator = c;
  if (c != EOF) std::ungetc(c, calc1);
  return 0;
}

// Whether fscanf("%lf"), failing on `text` followed by `terminator`, reads
// the terminator too, as it does where a word like "nan" breaks off ("-n"
// and a line end): it reads the character that does not match and keeps it.
bool FailureEatsTerminator(const char* text, std::size_t size, int terminator) {
  if (terminator == EOF) return false;
  std::string copy(text, size);
  copy.push_back(static_cast<char>(terminator));
  std::FILE* stream = fmemopen(&copy[0], copy.size(), "r");
  if (stream == nullptr) return false;
  double ignored;
  const bool read = std::fscanf(stream, "%lf", &ignored) == 1;
  const bool eaten = !read && std::ftell(stream) > static_cast<long>(size);
  std::fclose(stream);
  return eaten;
}

// The numbers of one line as fscanf("%lf") takes them, followed, where it
// takes none, by skipping to the next white space: a token may hold several
// numbers ("1.5abc" is 1.5, then text that is no number), and a token, or
// the rest of one, that is no number stands for one NaN.
class LineCells {
 public:
  // Starts the line; false, with `end` set to '\n' or EOF, when it holds no
  // token.
  bool Start(std::FILE* calc1, int& end) {
    calc1_ = calc1;
    position_ = 0;
    end = NextToken(calc1, token_, terminator_);
    return end == 0;
  }
  // The next number of the line; false at the line's end.
  bool Next(double& value) {
    if (position_ == token_.size()) {
      if (NextToken(calc1_, token_, terminator_) != 0) return false;
      position_ = 0;
    }
    const char* text = token_.data() + position_;
    const std::size_t size = token_.size() - position_;
    const std::size_t used = support::ScanNumber(text, size, value);
    if (used > 0) {
      position_ += used;
      return true;
    }
    value = NAN;
    position_ = token_.size();
    if (FailureEatsTerminator(text, size, terminator_)) {
      // The skip to white space then goes on past the eaten character.
      getc_unlocked(calc1_);
      int c = getc_unlocked(calc1_);
      while (c != EOF && !std::isspace(c)) c = getc_unlocked(calc1_);
      if (c != EOF) std::ungetc(c, calc1_);
    }
    return true;
  }

 private:
  std::FILE* calc1_ = nullptr;
  std::string token_;
  std::size_t position_ = 0;
  int terminator_ = EOF;
};

bool ReadLine(LineCells& cells, std::FILE* calc1, const char* name, int line, double* row,
              int width) {
  int end;
  if (!cells.Start(calc1, end) && end == EOF)
    return support::Fail("%s: line %d: missing, the table ends early", name, line);
  double label = NAN;
  if (end == 0) cells.Next(label);
  if (std::isnan(label)) return support::Fail("%s: line %d: no cover label", name, line);
  if (width > 0) row[0] = label;
  int j = 1;
  double cell;
  while (cells.Next(cell)) {
    if (j < width) row[j] = cell;
    ++j;
  }
  for (; j < width; ++j) row[j] = NAN;
  return true;
}

}  // namespace

int MatrixWidth(double ncol) {
  const double width = ncol + 1;
  if (!(width < static_cast<double>(INT_MAX) + 1)) return -1;
  return width < 0 ? 0 : static_cast<int>(width);
}

bool ReadFineTable(std::FILE* calc1, const char* name, double* M, int width) {
  LineCells cells;  // keeps its token buffer from line to line
  for (int i = 0; i < kFineRows; ++i)
    if (!ReadLine(cells, calc1, name, i + 1, M + static_cast<std::ptrdiff_t>(i) * width, width))
      return false;
  int c = std::getc(calc1);
  while (c != EOF && std::isspace(c)) c = std::getc(calc1);
  if (std::ferror(calc1)) return support::Fail("%s: cannot read: %s", name, std::strerror(errno));
  if (c != EOF)
    return support::Fail("%s: line %d: more than %d lines", name, kFineRows + 1, kFineRows);
  return true;
}

namespace {

// One step of the search: row i, holding `value`, against the best so far.
// The distance keeps its 64-bit significand and meets mindiff as stored:
// equal percentages give equal distances, so the first row wins, except
// where rounding mindiff to double raised it (SD 30.1 against 95.5).
//
// The exact distance x rounded to double, d, decides that test unless d
// equals mindiff: rounding is monotonic and mindiff is a double, so d >
// mindiff means x > mindiff, and d < mindiff means x < mindiff with x not
// within half a 64-bit step of mindiff (or d would be mindiff).  Where SD -
// value is itself a double (the error e of the error-free sum is zero, as
// it is whenever the two lie within a factor of two), d is the extended
// distance exactly; only otherwise is the extended distance formed.
inline void Consider(double value, int i, double SD, double& mindiff, int& best) {
  const double difference = SD - value;
  const double d = std::fabs(difference);
  if (d > mindiff || !(d <= mindiff)) return;  // farther, or a NaN
  const double back = difference - SD;
  const double e = (SD - (difference - back)) + (-value - back);
  if (e == 0) {
    if (d < mindiff) mindiff = d, best = i;
    return;
  }
  const long double diff =
      std::fabs(static_cast<long double>(SD) - static_cast<long double>(value));
  if (diff < mindiff) {
    mindiff = static_cast<double>(diff);
    best = i;
  }
}

}  // namespace

int NearestRow(const double* M, int width, int j, double SD) {
  int best = 0;
  double mindiff = std::fabs(SD - M[j]);
  for (int i = 1; i < kFineRows; ++i)
    Consider(M[static_cast<std::ptrdiff_t>(i) * width + j], i, SD, mindiff, best);
  return best;
}

namespace {

// A number as the fine table holds it and the inversion reads it back:
// written with `precision` decimals ("%1.1f", "%1.2f"), read as "%lf" reads.
double ReadBack(double value, int precision) {
  char text[support::kFixedTextSize];
  const char* end = support::FixedText(text, value, precision);
  double read = NAN;
  if (support::ScanNumber(text, static_cast<std::size_t>(end - text), read) == 0) read = NAN;
  return read;
}

}  // namespace

void FineColumn(const model::SolarDay& solar, const model::ShapeTerms& terms, double shape,
                double cloud_beta, model::CellValues& cell, double* M) {
  // The fine grid's rule gives exactly kFineRows covers.
  double cover = model::kFineCoverFirst;
  double* row = M;
  do {
    model::EvaluateCell(solar, terms, shape, cover, cloud_beta, cell);
    row[0] = ReadBack(cover, 2);
    row[1] = ReadBack(cell.X_per, 1);
    row += 2;
  } while (model::NextFineCover(cover));
}

// ---------------------------------------------------------------- FineColumnFast
//
// Why the shortcut gives the text of the whole cell.  Let u = 2^-53, the
// unit roundoff, and g(n) = n u / (1 - n u).  Take a cell of clear fraction
// c = 1 - cover (a double, the same in pow and in the logarithm) and shape
// factor E on a day with DAY (radians) in [2^-600, 16].
//
// 1. The integral.  EvaluateCell's F = pow(c, E) is the same at every node,
//    and SimpsonOfConstant forms t = 4F + 2F, 4999 additions of t from 0,
//    r = F + sum, r = F + r and ((4F + r) step) / 3 with step = DAY / 10000:
//    exactly F DAY without the roundings.  Every operand is positive, so by
//    the bound of recursive summation (Higham, Accuracy and Stability of
//    Numerical Algorithms, 4.2) with one more factor (1 + d), |d| <= u, per
//    further operation, X = F DAY (1 + e) with |e| <= g(5005) < 5.6e-13 --
//    provided no value leaves the normal range, which holds for F in
//    [2^-12, 2^21]: they lie between DAY / 10000 > 2^-615 and 30000 F < 2^36.
// 2. The percentage.  X_per = 100 - ((DAY - X) 100) / DAY.  With q = 100 (1
//    - F (1 + e)), the exact quotient for that X, three roundings give q (1 +
//    h), |h| <= g(3), and the last subtraction one more, so X_per = (100 F (1
//    + e) - q h)(1 + d) and |X_per - 100 F| <= 5.7e-11 F + 3.5e-14 (|q| <=
//    100 (1 + 1.01 F)).  No value is subnormal: DAY - X is 0 or a multiple of
//    2^-664, as both are doubles of at least 2^-612.  In tenths of a percent,
//    T = 1000 F: |10 X_per - T| <= 5.7e-13 T + 3.5e-13.
// 3. The integrand.  Here F' = exp(E log(c)), with log(c) formed once per
//    cover.  Supposing only that exp, log and pow err by less than 1000 ulp
//    (2000 u relative; glibc's analysis gives them less than 0.55 ulp), and
//    with |E log(c)| <= 14 (as below), F' = c^E exp(E log(c) k)(1 + a), |k|
//    <= 2001 u, |a| <= 2000 u, and F = c^E (1 + b), |b| <= 2000 u: so |F' -
//    F| <= 4.0e-12 F.  tenths = (100 F') 10 adds two roundings: |tenths - T|
//    <= 4.1e-12 T.
// 4. Together |tenths - 10 X_per| <= 4.7e-12 tenths + 3.5e-13 (T and tenths
//    agree to 1e-11).  The margin kHalfTenthMargin (1 + tenths), 1e-9 (1 +
//    tenths), is more than a hundred times that.  Where the fraction of
//    tenths lies farther than the margin from one half, the nearest
//    half-integers to tenths are farther from it than 10 X_per is, so 10
//    X_per rounds to the same whole number k as tenths; "%1.1f" prints the
//    decimal k / 10 (no tie can arise), and "%lf" reads it back as the double
//    nearest k / 10, which the division k / 10 gives (k below 2^31 is exact).
//    The test's own roundings are nothing against the factor of a hundred:
//    tenths - floor(tenths) is exact, its distance from one half errs by at
//    most u / 4, the margin's product by 2u relative.
// 5. The range.  tenths in [0.5, 2^30] gives F' in [5e-4, 1.1e6], so F in
//    [2^-12, 2^21] and |E log(c)| <= 14 with room.  k >= 1 there, so the text
//    is positive: at 0 the sign of "-0.0" or "0.0" follows the roundings.
// Everything else is computed whole: tenths outside that range (E large,
// negative E giving more than about a million percent, an E or a logarithm
// that is not a number), within the margin of a half, or a day length
// outside [2^-600, 16] (a polar night's 0, NaN).
namespace {

// The fine grid once: each cover, its label as read back and log(1 -
// cover), the same for every day and beta.
struct FineGrid {
  double cover[kFineRows];
  double label[kFineRows];
  double log_clear[kFineRows];
};

const FineGrid& TheFineGrid() {
  static const FineGrid grid = [] {
    FineGrid g{};
    double cover = model::kFineCoverFirst;
    for (int i = 0; i < kFineRows; ++i) {
      g.cover[i] = cover;
      g.label[i] = ReadBack(cover, 2);
      g.log_clear[i] = std::log(1 - cover);
      model::NextFineCover(cover);
    }
    return g;
  }();
  return grid;
}

// The day lengths, radians, for which the bounds above hold.
constexpr double kShortestDay = 0x1p-600, kLongestDay = 16;
// The tenths of a percent the shortcut decides: from one half (the text 0.1)
// to 2^30 (about a million percent, so whole numbers of tenths are exact).
constexpr double kFewestTenths = 0.5, kMostTenths = 0x1p30;
// How far, per tenth and one, the fraction of the tenths must lie from one
// half: a hundred times the bound on the shortcut's error.
constexpr double kHalfTenthMargin = 1e-9;
constexpr double kTenthsPerPercent = 10;

// The percentage read back from the one-decimal text of 100 F', F' =
// exp(factor log_clear); NaN where the bounds above do not decide it.
double ShortcutPercent(double factor, double log_clear) {
  const double tenths = model::kPercent * std::exp(factor * log_clear) * kTenthsPerPercent;
  if (!(tenths >= kFewestTenths && tenths <= kMostTenths)) return NAN;
  const double whole = std::floor(tenths);
  const double fraction = tenths - whole;
  if (!(std::fabs(fraction - 0.5) > kHalfTenthMargin * (1 + tenths))) return NAN;
  return (fraction > 0.5 ? whole + 1 : whole) / kTenthsPerPercent;
}

}  // namespace

int FineColumnFast(const model::SolarDay& solar, const model::ShapeTerms& terms, double shape,
                   double cloud_beta, model::CellValues& cell, double* M) {
  const FineGrid& grid = TheFineGrid();
  constexpr int last = kFineRows - 1;
  // The last cover whole: its row, and the column's shape factor (E does
  // not depend on the cover).
  model::EvaluateCell(solar, terms, shape, grid.cover[last], cloud_beta, cell);
  M[2 * last] = grid.label[last];
  M[2 * last + 1] = ReadBack(cell.X_per, 1);
  const bool bounded_day = solar.DAY >= kShortestDay && solar.DAY <= kLongestDay;
  int whole = 1;
  model::CellValues other = cell;
  for (int i = 0; i < last; ++i) {
    double percent = bounded_day ? ShortcutPercent(cell.E, grid.log_clear[i]) : NAN;
    if (std::isnan(percent)) {
      model::EvaluateCell(solar, terms, shape, grid.cover[i], cloud_beta, other);
      percent = ReadBack(other.X_per, 1);
      ++whole;
    }
    M[2 * i] = grid.label[i];
    M[2 * i + 1] = percent;
  }
  return whole;
}

double FineCover(int row) { return TheFineGrid().cover[row]; }

double FineLabel(int row) { return TheFineGrid().label[row]; }

double FinePercent(double X_per) { return ReadBack(X_per, 1); }

}  // namespace model::inversion
