// Runs gnuplot safely, for every command that draws.
//
// gnuplot's script, its data, its messages and the pictures it writes live
// under fixed names in a private folder made by mkdtemp in $TMPDIR (else
// /tmp), which is gnuplot's working directory: no path of the user's ever
// enters gnuplot's command language (where a backquote inside double
// quotes runs a command), so a path may hold any byte a file name may.
// The caller reads the pictures back and writes them where they belong
// with the staged outputs (support::OpenOutputs, support/files.hpp).
//
// On a cleanup signal (support/signals.hpp) gnuplot is ended and the folder
// and its files removed first (the child's layer, active from Create to
// Remove), then the staged folders and outputs go and the program ends by
// the signal, whatever order they were made in.  Signals ignored when the
// program started stay ignored, by gnuplot too.
//
// One folder at a time in a process.  Text for gnuplot's language:
// GnuplotText.
#pragma once

#include <string>

namespace plotting {

// GnuplotText: `text` as a gnuplot string expression in single quotes, in
// which nothing is expanded (no backquote, macro or escape): a quote is
// doubled, a line end joins two such strings as '...'."\n".'...', and any
// other control character (bytes 0x00 to 0x1F and 0x7F) becomes '?'.
std::string GnuplotText(const std::string& text);

class GnuplotFolder {
 public:
  GnuplotFolder() = default;
  GnuplotFolder(const GnuplotFolder&) = delete;
  GnuplotFolder& operator=(const GnuplotFolder&) = delete;
  ~GnuplotFolder() { Remove(); }

  // Create: makes the folder "<program>-XXXXXX" in $TMPDIR (else /tmp) and
  // makes it and gnuplot the top layer of the cleanup signals.
  //   Prints, and returns false with nothing made: "<TMPDIR>: cannot create
  //   a temporary folder: <reason>", or "<folder>: cannot open: <reason>";
  //   "a folder for gnuplot is already in use" when one exists.
  bool Create(const char* program);

  // Register: names a file that gnuplot will write into the folder (a
  // picture), so that a signal removes it too (Write and Run register their
  // own files).  `name`: letters, digits, '.', '_' and '-', not starting
  // with '.', at most 31 bytes; at most 32 names in all.
  //   Prints, and returns false: "\"<name>\" is no name for a file of
  //   gnuplot's", or "too many files for gnuplot".
  bool Register(const char* name);

  // Write: `text` (a script, data) as the whole of the folder's file
  // `name` (registered here), never through a link.
  //   Prints, and returns false: "<folder>/<name>: cannot create: <reason>"
  //   or "<folder>/<name>: cannot write: <reason>" (a full $TMPDIR: "No space
  //   left on device").
  bool Write(const char* name, const std::string& text);

  // Run: runs "gnuplot -d SCRIPT" (gnuplot's defaults, no initialisation
  // file) in the folder, standard input and output /dev/null, its messages
  // into the folder's "messages.txt", with the program's signal mask, and
  // waits for it.  `what` begins the messages (the picture, shown).
  //   Prints, and returns false: "<what>: cannot run gnuplot (Debian package
  //   gnuplot-nox): <reason>"; "<what>: gnuplot failed: <line>", the first
  //   line of gnuplot's messages that holds more than blanks, control
  //   characters shown visibly, at most 200 bytes ("no message" without
  //   one, "ended by signal N (<name>)" when a signal ended it).
  bool Run(const char* script, const std::string& what);

  // ReadPicture: the whole of the picture gnuplot wrote as `name`; a name
  // ending in ".png" must end in the PNG's IEND chunk, one in ".svg" hold
  // the closing tag, so that a picture cut short (a full disk) is refused.
  //   Prints, and returns false: "<what>: gnuplot wrote no picture", "...
  //   an empty picture", "... an incomplete picture", or "<what>: cannot
  //   read <folder>/<name>: <reason>".
  bool ReadPicture(const char* name, std::string& bytes, const std::string& what);

  // Clear: removes the registered files (the script, data, messages and
  // pictures of the drawing before), leaving the folder and the names.
  void Clear();

  // Remove: removes every file of the folder and the folder, and ends the
  // layer (the signals' handlers are those from before Create again).  Nothing to do when the
  // folder is gone; the destructor calls it.
  void Remove();

 private:
  bool created_ = false;  // this object made the folder, which exists
};

}  // namespace plotting
