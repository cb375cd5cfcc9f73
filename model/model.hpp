// Shared model and report core of cover2sd and sd2cover: the model itself.
//
// The model: at a site and on a date, clouds of cover CF (fraction 0..1) and
// shape parameter beta leave the fraction (1 - CF)^E of the astronomically
// possible sunshine, E being the cloud shape factor.  The core reads the
// parameter file, computes the solar day once per run, computes one table cell
// at a time and writes the report header and heading row of every table.
//
// How the programs use it.  main reads the parameters (ReadParameters),
// checks the grids it uses (CheckGrids, grid_check.hpp), computes the solar
// day once into the working value S (ComputeSolarDay), writes the report
// header and heading row of each table (WriteReportHeader, WriteHeading), then
// walks its grids with the grid rules (NextN, NextBeta, NextSD, NextFineCover),
// setting the working values CF and beta and calling ComputeCell per cell.
// The working values are file-scope variables with the short names of the
// formulas (defined once, in state.cpp); main, ComputeCell and the integrand
// f share them.
//
// How other commands use it.  A command that evaluates the model row by row
// or cell by cell with variables of its own (a daily series, a cube of many
// sites and days, on several threads) calls ComputeSolarDay, ShapeTermsOf and
// EvaluateCell, which read and write only their arguments and give the same
// doubles as ComputeCell; it walks the grids with the grid rules on its own
// variables.  The fine table of the inverse program and its nearest-cover
// rule are in inversion.hpp (FineColumn, NearestRow); per_row.hpp has the
// pieces of the model of one row on a caller's own values (RowDayOf,
// CellOf, ShapeFactor, BuildFineColumn, NearestCover), row_values.hpp the
// one entry for a row's values (RowValuesOf) built on them, and diurnal.hpp
// the model with the shape factor at every hour angle of the day instead of
// once at C2.
//
// Units.  Angles inside the model are radians, except the longitude lambda and
// the printed latitude (degrees); times of day and durations are hours, at 15
// degrees of hour angle to the hour; X_per and the SD grid are percent of the
// day length; the cloud cover (CF, the N grid) is a fraction from 0 to 1;
// beta and the shape factors have no unit.
//
// The rest of the core has headers of its own: accumulate.hpp (repeated
// addition in closed form), files.hpp (messages, and outputs that replace
// their earlier versions whole), number_text.hpp (fixed-point text of the
// tables), grid_check.hpp (the checks of the grids before anything is
// written).
#pragma once

#include <cstdio>

namespace model {

// ---------------------------------------------------------------- constants
//
// Each constant is used in place, as one factor where its formula has it, so
// that every expression keeps the order of its operations and its factors.

constexpr double kPi = 3.141592653589793;                   // pi as a double
constexpr double kTwoPi = 6.283185307179586;                // 2 pi as one constant (C2)
constexpr double kFourPi = 12.566370614359172;              // 4 pi as one constant (C2)
constexpr double kFourOverPi = 1.2732395447351628;          // 4/pi as one constant (E2)
constexpr double kRadiansPerDegree = 0.017453292519943295;  // pi/180 as one constant (T1, T2)
constexpr double kDegreesPerHalfTurn = 180;  // with kPi, from degrees to radians and back
constexpr double kDegreesPerTurn = 360;      // the yearly circle of the day's angle d
constexpr double kDegreesPerHour = 15;       // hour angle per hour of the day
constexpr double kHoursPerHalfTurn = 12;     // hours per pi of hour angle (T_sr)
constexpr double kHoursPerDay = 24;          // sunset T_ss = 24 - T_sr; the polar day
constexpr double kMinutesPerDegree = 60;     // arc minutes of the site
constexpr double kSecondsPerDegree = 3600;   // arc seconds of the site
constexpr double kDaysPerYear = 365.245;     // the model's year, days (d)
constexpr double kDayOfZeroAngle = 81;       // day of the year at which d is zero
constexpr double kObliquity = 23.44;         // tilt of the earth's axis, degrees (delta)
constexpr double kFirstSummerDay = 80;       // polar rule: days 80 to 265 of the year
constexpr double kLastSummerDay = 265;       //   are the northern summer, both included
// The equation-of-time term C2 = sin((J - 80) 4 pi / 373) 0.17 - sin((J - 8)
// 2 pi / 355) 0.129: two waves in 373 days, and one in 355 days.
constexpr double kHalfYearWaveDay = 80, kHalfYearWaveDays = 373, kHalfYearWaveAmplitude = 0.17;
constexpr double kYearWaveDay = 8, kYearWaveDays = 355, kYearWaveAmplitude = 0.129;
constexpr double kCuboidal = 1, kCylindrical = 2, kSemiEllipsoidal = 3;  // the codes of shape
constexpr double kPolarDayLength = 23.8;        // hours; from this day length on U = -1
constexpr double kPercent = 100;                // X_per and SD: percent of the day length
constexpr unsigned int kSimpsonPanels = 10000;  // panels of every cell's integral

// ---------------------------------------------------------------- parameters

constexpr int kParameterCount = 19;
constexpr const char* kInputFile = "input.txt";

// The 19 values of "input.txt", in file order (positions 0 to 18).
struct Parameters {
  double lat_deg, lat_min, lat_sec;      // latitude; the sign of lat_deg is the hemisphere's
  double lon_deg, lon_min, lon_sec;      // longitude; the sign of lon_deg gives G
  double day, month;                     // date; month is compared with 1..12 exactly
  double beta_min, beta_max, beta_step;  // beta grid (columns)
  double N_min, N_max, N_step;           // cloud cover grid (cover2sd rows), fraction
  double SD_min, SD_max, SD_step;        // sunshine duration grid (sd2cover rows), percent
  double year;                           // printed only
  double shape;  // 1 cuboidal, 2 cylindrical, 3 semi-ellipsoidal; compared exactly
};

// ParameterName, ParameterAt: the name and the value of a position.
//   Given:    position  int         0..18 (no other value is allowed)
//             input     Parameters  (ParameterAt only)
//   Returned: the name, e.g. "month" for 7; the value at that position.
const char* ParameterName(int position);
double ParameterAt(const Parameters& input, int position);

// ReadParameters: reads "input.txt" of the working directory.
// ReadParametersFrom: the same from an open stream.
//   Given:    inp     FILE*        open for reading (ReadParametersFrom)
//             name    const char*  the file's name in messages (ReadParametersFrom)
//   Returned: input   Parameters   the 19 numbers, each read as "%lf" reads it
//             true on success
//   Prints, and returns false, on the first failure (one line on standard
//   error, after the program's name):
//     "input.txt: cannot open: <reason>"
//     "input.txt: cannot read: <reason>"
//     "input.txt: position 7 (month): no number (end of file)"
//     "input.txt: position 1 (lat_min): no number (found ",5")"
//   Notes: positions after a failure are left as they were and never used.
//   Whatever follows the 19th number is not read.  ReadParameters closes the
//   file before it returns.
bool ReadParameters(Parameters& input);
bool ReadParametersFrom(std::FILE* inp, const char* name, Parameters& input);

// ---------------------------------------------------------------- solar day

// Values computed once per run from the site and the date.  Angles in
// radians, lambda in degrees, times and durations in hours.
struct SolarDay {
  int H, G;           // sign switches of latitude and longitude (-1 or +1)
  double theta;       // latitude, radians
  double lambda;      // longitude, degrees
  int p;              // days of a common year before the first of the month
  double J;           // day of the year
  double d;           // the day's angle on the yearly circle, zero at J = 81
  double delta;       // solar declination
  double h;           // hour angle of sunrise from midnight; NaN without sunrise
  bool Q;             // IsNumber(h)
  double T_sr, T_ss;  // sunrise and sunset after the polar rule, hours
  double A, B;        // sin(delta) sin(theta), cos(delta) cos(theta)
  double C2;          // equation-of-time term
  double T1, T2;      // sunrise and sunset as hour angles, the integration bounds
  double DAY;         // day length, radians
  double DAY1;        // day length, hours
};

// True unless x is not a number (infinities are numbers).
bool IsNumber(double x);

// DaysBeforeMonth: the month table of the common year (no leap years).
//   Given:    month  double  1..12, compared exactly
//   Returned: the days of a common year before the first of that month (0
//             for January); 0 when month is not exactly one of 1..12
//   Notes: a pure computation; ComputeSolarDay's p.  The user commands take
//   their calendar of the common year from it (station_list.hpp).
int DaysBeforeMonth(double month);

// ConvertSite: the site's sign switches and angles (lives in parameters.cpp).
//   Given:    input  Parameters  lat_deg, lon_deg (degrees), lat_min, lon_min
//                                (arc minutes), lat_sec, lon_sec (arc seconds)
//   Returned: solar  SolarDay    H, G (-1 or +1: -1 where lat_deg, lon_deg
//                                carry the minus sign, -0 included), theta
//                                (latitude, radians), lambda (longitude,
//                                degrees); nothing else
//   Notes: the sign of the degrees is the hemisphere's and applies to the
//   minutes and seconds as they stand (-46 3 0 is -46.05 degrees; 0 -30 0
//   and -0 30 0 are both -0.5).  A pure computation: no working value, no
//   file, no message.
void ConvertSite(const Parameters& input, SolarDay& solar);

// LatitudeDegrees: the site's latitude in decimal degrees, as the report
// header prints it ("%1.4f" of this value).
//   Given:    solar  SolarDay  theta (radians), as ConvertSite leaves it
//   Returned: theta 180 / pi, degrees (negative in the south)
//   Notes: a pure computation; the header and the commands that state a
//   site's latitude share it.
double LatitudeDegrees(const SolarDay& solar);

// ComputeSolarDay: the astronomical day at the site on the date.
//   Given:    input  Parameters  the site (as ConvertSite), day (day of the
//                                month) and month (1..12, compared exactly;
//                                any other value counts from 1 January)
//   Returned: solar  SolarDay    every field: ConvertSite's, then the day of
//                                the year J, declination delta, sunrise hour
//                                angle h and Q, sunrise and sunset T_sr, T_ss
//                                after the polar rule (hours), A, B, C2, the
//                                integration bounds T1, T2 and the day length
//                                DAY (radians), DAY1 (hours)
//   Notes:
//   1. Reads only positions 0..7 of input; a pure computation: no working
//      value, no file, no message.  The programs pass their working values
//      (ComputeSolarDay(P, S)); other commands their own.
//   2. Each formula runs left to right, one rounding per operation, with the
//      constants above as written, so the same input gives the same bits.
//   3. Polar rule: where the sun neither rises nor sets (h is NaN), the day
//      is 0 to 24 h (polar day) or 0 to 0 h (polar night) by hemisphere
//      (theta > 0 is north) and season (days 80 to 265 are the northern
//      summer).  A polar night has DAY = DAY1 = 0, so every cell's X_per is
//      NaN.
void ComputeSolarDay(const Parameters& input, SolarDay& solar);

// ---------------------------------------------------------------- report

enum HeaderVariant { ForwardPercentage, ForwardHours, InverseOutput };

// WriteReportHeader: the report header that opens every output file.
//   Given:    out      FILE*          open for writing
//             variant  HeaderVariant  which file it opens (mode, axes, units)
//             input    Parameters     day, month, year, shape
//             solar    SolarDay       theta, lambda, T_sr, T_ss, DAY1
//   Writes the header lines into out (title, mode, axes, latitude in degrees
//   "%1.4f", longitude, date, sunrise, sunset, day length "%1.2f", the rule
//   and, for shapes 1, 2, 3, the shape line).  Prints nothing; write errors
//   show in the stream's error flag (CheckOutput, files.hpp).
void WriteReportHeader(std::FILE* out, HeaderVariant variant, const Parameters& input,
                       const SolarDay& solar);

enum HeadingVariant { ForwardHeading, InverseHeading };

// The files the programs leave in the working directory.
constexpr const char* kPercentageFile = "Quorvane_output_percentage.txt";  // cover2sd
constexpr const char* kHoursFile = "Quorvane_output_absolute.txt";         // cover2sd
constexpr const char* kInverseFile = "Quorvane_output.txt";                // sd2cover
constexpr const char* kFineTableFile = "calculations.txt";                 // sd2cover
constexpr const char* kColumnCountFile = "ncol";                           // both

}  // namespace model

namespace support {
struct Output;  // files.hpp
}  // namespace support

namespace model {

// WriteHeading: the heading row of a program's tables, with the column count
// derived through the file "ncol".
//   Given:    variant  HeadingVariant  forward ("beta/N    ", cells "%1.2f \t ")
//                                      or inverse ("beta/SD    ", "%1.2f \t")
//             out      FILE*           open for writing
//             out1     FILE*           the forward program's hours file, or null
//             input    Parameters      beta_min, beta_max, beta_step
//             stl      Output          "ncol", open and empty
//   Returned: ncol     double          the column count as read back from "ncol"
//             true on success
//   Writes: the raw count ((beta_max - beta_min) / beta_step) + 1 with "%1.0f"
//   into stl, which it closes; then the heading row into out (and out1).
//   Prints, and returns false: "ncol: cannot write: <reason>", "ncol: cannot
//   open for reading: <reason>", "ncol: cannot read: <reason>", "ncol: holds
//   no number".
//   Notes: the count is rounded by passing through the file, as the C
//   library prints "%1.0f" (halves to even: 2.5 is "2"), and read back from
//   what this run wrote (the temporary file of stl).  The heading counts its
//   cells on its own: the rows of a table may have more or fewer (see
//   NextBeta).  CheckGrids keeps the count finite and within an int.
bool WriteHeading(HeadingVariant variant, std::FILE* out, std::FILE* out1, const Parameters& input,
                  support::Output& stl, double& ncol);

// WriteHeadingRow: the heading row itself for a count ncol already derived.
//   Given:    variant, out, out1, input  as WriteHeading (out1 may be null)
//             ncol  double  the column count (finite, at most INT_MAX)
//   Writes the label, the cell i * beta_step + beta_min for i = 0, 1, ...
//   while i < ncol (computed from the counter, not accumulated), and "\n\n"
//   into out and, for the forward variant, out1.  Prints nothing.
void WriteHeadingRow(HeadingVariant variant, std::FILE* out, std::FILE* out1,
                     const Parameters& input, double ncol);

// ReadColumnCount: reads the column count back from `path`, the file this run
// wrote as "ncol".
//   Given:    path  const char*  the file's path
//   Returned: ncol  double       the first number, read as "%lf"
//             true on success
//   Prints, and returns false: "ncol: cannot open for reading: <reason>",
//   "ncol: cannot read: <reason>", "ncol: holds no number".
bool ReadColumnCount(const char* path, double& ncol);

// RoundedColumnCount: the count that the heading derives through "ncol",
// without the file.
//   Given:    input  Parameters  beta_min, beta_max, beta_step
//   Returned: ((beta_max - beta_min) / beta_step) + 1 rounded as "%1.0f"
//             writes it and "%lf" reads it back (infinite or NaN as they are)
//   No file, no working value, no message.
double RoundedColumnCount(const Parameters& input);

// ---------------------------------------------------------------- grid rules
//
// Every grid accumulates: its first value is given, each next value is the
// previous one plus the step, rounded to double, and each loop tests its bound
// after its body, so the first value is always used.  The programs add every
// step and test every bound with these functions, which read and write only
// their arguments; CheckGrids counts the same loops before a run (GridFault).
// A grid's first value: beta_min, N_min, SD_min, and kFineCoverFirst for the
// fine table.

// The beta bound allowance, and the fine table of sd2cover: covers 0, 0.01,
// ... while <= 1.  The hundredth sum of 0.01 lies just above 1
// (1.0000000000000007), so the fine table has kFineRows lines, 0.00 to 0.99.
constexpr double kBetaAllowance = 0.01;  // a row's last beta may pass beta_max by this
constexpr double kFineCoverFirst = 0;    // first cover of the fine table
constexpr double kFineCoverStep = 0.01;  // its step
constexpr double kFineCoverBound = 1;    // its bound, without allowance
constexpr int kFineRows = 100;           // its lines, as the rule above gives them

// BetaBound: the bound of every beta row, beta_max + 0.01 with the 64-bit
// significand of long double (x87), never rounded to double.
//   Given:    beta_max  double  the last beta of the grid
//   Returned: beta_max + kBetaAllowance in extended precision
//   Notes: rounded to double, 0.03 + 0.01 would be the double 0.04 and admit
//   a fifth cell for an accumulated 0.04 on the grid 0 to 0.03 by 0.01; in
//   extended precision it lies just below that double.
long double BetaBound(double beta_max);

// WithinBetaBound: whether a row goes on to a cell for `value`.
//   Given:    value     double  an accumulated beta
//             beta_max  double
//   Returned: BetaBound(beta_max) >= value (false for a NaN on either side)
bool WithinBetaBound(double value, double beta_max);

// NextBeta, NextN, NextSD: advance a value of the beta, N or SD grid by its
// step and tell whether the loop goes on.
//   Given:    input  Parameters  the grid's step and last value (beta_step and
//                                beta_max; N_step and N_max; SD_step, SD_max)
//   Given and returned:
//             value  double      the current value (beta: none; N: fraction;
//                                SD: percent), replaced by value + step
//   Returned: true while the new value is within the bound: for beta
//             WithinBetaBound; for N, N_max >= value; for SD, SD_max >= value
//   Notes: the programs pass their working values (NextBeta(beta, P),
//   NextN(CF, P)); other commands their own.  A row's beta cells need not
//   match the heading's ncol cells: beta 0 to 1 by 0.35 gives rows of 3
//   under 4 heading cells, 0 to 0.05 by 0.005 rows of 13 under 11.
bool NextBeta(double& value, const Parameters& input);
bool NextN(double& value, const Parameters& input);
bool NextSD(double& value, const Parameters& input);

// NextFineCover: advances a cover of the fine table by kFineCoverStep.
//   Given and returned: value  double  the cover (fraction), replaced by
//                                      value + 0.01
//   Returned: value <= kFineCoverBound
bool NextFineCover(double& value);

// ---------------------------------------------------------------- cell

// simpson: the composite Simpson integral.
//   Given:    integrand  double (*)(double)  a plain function of the node
//             a, b       double              the bounds
//             n          unsigned int        the panels (n + 1 when n is odd)
//   Returned: the integral over [a, b]
//   Notes: the nodes are advanced by addition (x = x + 2 step), and the sum
//   is formed in a fixed order, so that results are reproducible to the bit:
//   the integrand is called 10001 times for 10000 panels, at x and x + step
//   of each pass, then at a, b and a + step.
inline double simpson(double (*integrand)(double), double a, double b, unsigned int n) {
  n += n & 1U;
  const double step = (b - a) / static_cast<double>(n);
  const double twostep = step + step;
  double sum = 0;
  double x = a;
  for (unsigned int i = 2; i < n; i += 2) {
    x = x + twostep;
    const double v = integrand(x);
    const double u = integrand(x + step);
    sum = (4 * u + (v + v)) + sum;
  }
  double r = integrand(a) + sum;
  r = integrand(b) + r;
  return ((4 * integrand(a + step) + r) * step) / 3;
}

// SimpsonOfConstant: simpson for an integrand that is `value` at every node,
// to the bit, with the loop's additions of 4 value + 2 value made at once
// (RepeatedSum, accumulate.hpp).  Lives in integral.cpp.
//   Given:    value  double        the integrand at every node
//             a, b   double        the bounds
//             n      unsigned int  the panels (n + 1 when odd)
//   Returned: simpson(integrand, a, b, n), the same double
double SimpsonOfConstant(double value, double a, double b, unsigned int n);

// IntegrateCell: the integral X of one cell (lives in integral.cpp).
//   Given:    cover     double  cloud cover, fraction
//             factor    double  the shape factor E
//             T1, T2    double  the bounds, hour angles in radians
//   Returned: integrand double  pow(1 - cover, factor), the same at every node
//             simpson of it over [T1, T2] with kSimpsonPanels panels, radians
//   Notes: the integrand does not depend on the node, so it is formed once
//   and Simpson's sum in closed form, the same double as simpson(f, T1, T2,
//   kSimpsonPanels) with pow at every node.  The benchmark links its own
//   version that does exactly that.
double IntegrateCell(double cover, double factor, double T1, double T2, double& integrand);

// f: the integrand of the current cell, as simpson takes it.
//   Given:    node  double  the integration node (not used)
//   Returned: the working value F, which ComputeCell sets to pow(1 - CF, E)
//   Notes: simpson takes a plain function, so f reads the cell from the
//   working values.  The integrand is the same at every node because the
//   shape factor is evaluated once per cell, at the hour angle C2.
double f(double node);

// The terms of the shape factors that depend on the day alone: z = A -
// cos(w) B at the evaluation hour angle w = C2, tan(z) and tan(tan(z) z).
struct ShapeTerms {
  double tan_z;
  double tan_tan_z_z;
};

// ShapeTermsOf: the day's terms of the shape factors.
//   Given:    solar  SolarDay  A, B, C2
//   Returned: ShapeTerms       the same doubles for every cell of that day
ShapeTerms ShapeTermsOf(const SolarDay& solar);

// The values of one cell, named as the working values.
struct CellValues {
  int U;              // -1 from a day length of 23.8 h, else +1
  double E1, E2, E3;  // shape factors: cuboidal, cylindrical, semi-ellipsoidal
  double E;           // the selected shape factor
  double F;           // the integrand (1 - cover)^E
  double X;           // the integral, radians
  double X_per;       // X in percent of the day length
  double X2;          // X in hours
};

// EvaluateShapeFactors: the shape factors of a cell, which depend on the day,
// the shape and beta but not on the cover.
//   Given:    solar  SolarDay    DAY1 (hours)
//             terms  ShapeTerms  ShapeTermsOf(solar)
//             shape  double      1, 2, 3 (compared exactly)
//             cloud_beta  double  the cloud parameter beta
//   Given and returned:
//             cell   CellValues  E as EvaluateCell takes it; returned are U,
//                                E1, E2, E3 and E (the one of the shape; kept
//                                for any other shape); nothing else
//   Notes: the first half of EvaluateCell (its note 1), the same doubles; a
//   pure computation.  model::ShapeFactor (per_row.hpp) is the shape factor
//   of a row through it.
void EvaluateShapeFactors(const SolarDay& solar, const ShapeTerms& terms, double shape,
                          double cloud_beta, CellValues& cell);

// EvaluateCell: one cell of the model, from its arguments alone.
//   Given:    solar  SolarDay    DAY1 (hours), T1, T2, DAY (radians)
//             terms  ShapeTerms  ShapeTermsOf(solar)
//             shape  double      1, 2, 3 (compared exactly)
//             cover  double      cloud cover, fraction
//             cloud_beta  double  the cloud parameter beta
//   Given and returned:
//             cell   CellValues  E is given as the factor an unknown shape
//                                keeps (0 where nothing set it, as in a
//                                program); every field is returned
//   Notes:
//   1. U = -1 when DAY1 >= 23.8, else +1; E1 = 1 - tan(z) (U beta); E2 = 1 -
//      tan(z) ((U 4/pi) beta); E3 = (sqrt(tan(tan(z) z) ((beta 4) beta) + 1) +
//      1) 0.5; E the one of the shape; X = IntegrateCell; X_per = 100 -
//      ((DAY - X) 100) / DAY; X2 = ((X 180) / pi) / 15.
//   2. Reads and writes no working value, no file, no message: safe to call
//      from several threads with their own arguments.  ComputeCell is this
//      function on the working values, so both give the same doubles.
//   3. DAY = 0 (polar night) gives X = 0, X2 = 0 and X_per NaN; cover 1 with
//      E < 0 gives infinities; cover above 1 a NaN.
void EvaluateCell(const SolarDay& solar, const ShapeTerms& terms, double shape, double cover,
                  double cloud_beta, CellValues& cell);

// ComputeCell: one table cell on the working values.
//   Reads:  CF (fraction) and beta, which the caller sets before each cell;
//           P.shape; S.DAY1 (hours), S.A, S.B, S.C2, S.T1, S.T2, S.DAY
//           (radians); E (kept where the shape is not 1, 2 or 3)
//   Writes: U, E1, E2, E3, E, F, X (radians), X_per (percent), X2 (hours)
//   Prints nothing, touches no file.
//   Notes: EvaluateCell on the working values.  The terms of the day
//   (ShapeTermsOf) are kept in cell.cpp between calls and formed again when
//   S.A, S.B or S.C2 change in any bit.  E is written only for a shape of 1,
//   2 or 3; under any other shape it stays 0 for the whole run, and every
//   cell of a day with a length is 100 percent of it.
void ComputeCell();

// ---------------------------------------------------------------- working values

extern Parameters P;  // parameters, read once
extern SolarDay S;    // solar day, computed once

// The current cell; the caller sets CF and beta, ComputeCell the rest.
extern double CF;          // cloud cover, fraction
extern double beta;        // cloud parameter
extern int U;              // -1 from a day length of 23.8 h, else +1
extern double E1, E2, E3;  // shape factors: cuboidal, cylindrical, semi-ellipsoidal
extern double E;           // the selected shape factor; keeps 0 for an unknown shape
extern double F;           // the integrand (1 - CF)^E of the cell
extern double X;           // the integral, radians
extern double X_per;       // X in percent of the day length
extern double X2;          // X in hours

}  // namespace model
