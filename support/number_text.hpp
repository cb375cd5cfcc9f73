// Number text of the tables: fixed-point output as "%1.1f" and "%1.2f" write
// it, and input as "%lf" reads it, without a formatted-I/O call per number;
// the shortest text of a double for messages and CSV.
#pragma once

#include <cstddef>
#include <cstdio>

namespace support {

// Room for the fixed-point text of any double at one or two decimals.
constexpr std::size_t kFixedTextSize = 330;

// FixedText: `value` as "%1.1f" (precision 1) or "%1.2f" (precision 2)
// writes it, the same bytes (halves to even on the exact binary value; NaN and
// infinity as the C library writes them, e.g. "-nan").
//   Given:    out        char*   room for kFixedTextSize characters
//             value      double
//             precision  int     1 or 2
//   Returned: the end of the text; no terminating NUL is written
char* FixedText(char* out, double value, int precision);

// PutFixed: FixedText of `value`, then `separator`, written to `out` in one
// fwrite.  Write errors show in the stream's error flag.
void PutFixed(std::FILE* out, double value, int precision, const char* separator);

// ShortestText: the shortest text that reads back as `value` ("0.1",
// "1e+300", "-nan"), NUL-terminated in `text`, which it returns.
using NumberText = char[32];
const char* ShortestText(double value, NumberText text);

// ScanNumber: reads a number from the start of `text` as "%lf" reads it from
// a stream.
//   Given:    text, size  the characters (no white space at the start)
//   Returned: value       double  the number read
//             how many characters it took; 0 when the text there is no
//             number (value is then unspecified)
std::size_t ScanNumber(const char* text, std::size_t size, double& value);

// ReadNumber: a number that is the whole of `text` (`size` characters, no
// white space), as "%lf" reads it in "input.txt".
//   Returned: value  double  the number read
//             false when the text is not one number as a whole
bool ReadNumber(const char* text, std::size_t size, double& value);

}  // namespace support
