// The command line of every quorvane-* command, read one way (options.cpp,
// over the C library's getopt_long).
//
// Options and operands may come in any order; "--" ends the options (for
// operands starting with '-'); "-" is an operand (standard input or
// output, as the command says).  A long option takes its value as
// "--name VALUE" or "--name=VALUE", and may be shortened to any prefix
// that names it alone ("--beta" for --beta-range where nothing else starts
// so); a short one as "-o VALUE" or "-oVALUE".  Every command takes -h,
// --help (the usage on standard output, status 0) and --version ("NAME
// VERSION" on standard output, status 0).
//
// A wrong command line gives one line on standard error and the hint
// "Try 'NAME --help'.", status 2: an unknown option, named as given ("-ab",
// "--sight"); an option whose name fits several; a value missing or empty
// ("-o needs a file"); a value given to an option that takes none; an
// option given twice ("--beta is given twice") unless it is one that
// gathers its values (--missing, --rename).
#pragma once

#include <string>
#include <vector>

namespace support {

// One option a command takes.
struct OptionSpec {
  int code;           // what the command switches on: the letter, or a number of 256 and up
  const char* name;   // the long name with its dashes ("--output"), or null
  char letter;        // the short letter ('o'), or 0
  const char* value;  // what the value is, for "needs ..." ("a file"); null: it takes none
  bool gathers;       // may be given again, each value kept in order
};

// An option as the command line gives it.
struct GivenOption {
  int code;
  std::string name;   // as the command line spells it: "-o", or the whole long name
  std::string value;  // empty for one that takes none
};

struct CommandLine {
  std::vector<GivenOption> options;   // in the order given
  std::vector<std::string> operands;  // in the order given
};

// The project's version (CMake's PROJECT_VERSION), as --version prints it.
const char* Version();

// ReadCommandLine: reads argv[1..argc) against `specs` (-h, --help and
// --version need no spec).
//   Given:    argc, argv   the command's arguments
//             usage        the text of --help
//             specs        OptionSpec[count]
//   Returned: -1 with `line` filled, to run; 0 after --help or --version
//             printed (1 after "standard output: cannot write: <reason>");
//             2 after a wrong command line (WrongCommandLine).
//   The command's name in messages is the one SetProgramName gave.
int ReadCommandLine(int argc, char** argv, const char* usage, const OptionSpec* specs, int count,
                    CommandLine& line);

// WrongCommandLine: "<program>: <message>" (formatted as printf formats it)
// and "Try '<program> --help'." on standard error; returns 2, the status of
// a wrong command line.
int WrongCommandLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// IsStandardStream: "-", which names standard input for an input and
// standard output for an output.
inline bool IsStandardStream(const std::string& path) { return path == "-"; }

// The programs that the commands running many stations and days run in
// every folder or compute for every station and day (quorvane-batch's
// helper and quorvane-cube).
struct Programs {
  bool cover2sd;
  bool sd2cover;
};

// ParseProgramsOption: the value of --programs.
//   Given:    text  "cover2sd", "sd2cover" or "both", exactly
//   Returned: programs  the programs it names; true
//   Prints, and returns false (a wrong command line): "--programs: \"<text>\"
//   is none of cover2sd, sd2cover, both" (control characters shown visibly)
bool ParseProgramsOption(const std::string& text, Programs& programs);

}  // namespace support
