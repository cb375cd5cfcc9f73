// Runs gnuplot safely: its data, script and pictures live under fixed names
// in a private temporary folder (mkdtemp) that is gnuplot's working
// directory, so that no path of the user's ever enters gnuplot's command
// language (where a backquote inside double quotes runs a command); the
// caller reads the pictures back and writes them where they belong with
// the staged outputs.  On SIGINT, SIGTERM or SIGHUP the gnuplot child is
// ended, the folder removed, and the signal delivered to what handled it
// before (the default: the program ends by it).
//
// One folder at a time, and no staged outputs opened while it exists (they
// install their own handlers).  Text for gnuplot's language: GnuplotText.
#pragma once

#include <string>

namespace plotting {

// `text` as a gnuplot string in single quotes, where nothing is expanded
// (no backquote, macro or escape); a quote is doubled and control
// characters become '?'.
std::string GnuplotText(const std::string& text);

class GnuplotFolder {
 public:
  GnuplotFolder() = default;
  GnuplotFolder(const GnuplotFolder&) = delete;
  GnuplotFolder& operator=(const GnuplotFolder&) = delete;
  ~GnuplotFolder() { Remove(); }

  // Creates the folder under $TMPDIR (or /tmp) and installs the signal
  // handlers; false after a message.
  bool Create();
  // Names a file that will be in the folder (a data file, a picture the
  // script writes), so that it is removed with it: letters, digits, '.',
  // '_' and '-', at most 31 characters, at most 32 names.
  bool Register(const char* name);
  // Writes `text` to the file `name` of the folder (registered here).
  bool Write(const char* name, const std::string& text);
  // Runs "gnuplot -d SCRIPT" (no initialisation file) in the folder and
  // waits for it; false after a message starting with `what` and giving
  // gnuplot's first line on standard error.
  bool Run(const char* script, const std::string& what);
  // The bytes of the file `name` of the folder; false after a message
  // when it cannot be read or is empty.
  bool Read(const char* name, std::string& bytes, const std::string& what);
  // Removes the files and the folder and restores the signal handlers.
  void Remove();
};

}  // namespace plotting
