// Messages, and output files that replace their earlier versions whole
// (files.cpp).
#pragma once

#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

namespace support {

// SetProgramName: the name put before every message ("cover2sd").
void SetProgramName(const char* name);
// ProgramName: the name SetProgramName gave last.
const char* ProgramName();

// Fail: writes "<program>: <message>\n" to standard error, the message
// formatted as printf formats it; returns false, so that a check can end in
// "return Fail(...)".  A refusal of words alone (support::Refuse): under a
// RefusalsCaught the message goes to the catcher instead.
bool Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The signals on which a run removes its unfinished files and then ends by
// that same signal: Ctrl-C, kill, a closed terminal, a file-size limit.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
constexpr int kCleanupSignalCount = sizeof kCleanupSignals / sizeof kCleanupSignals[0];

// CleanupSignalSet: kCleanupSignals as a signal set.
sigset_t CleanupSignalSet();

// SignalsHeld: holds the cleanup signals back for its lifetime (while a set
// of files that a handler removes, or a child it ends, comes or goes), and
// lets them through, pending ones included, when it ends.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = CleanupSignalSet();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  // The mask before it held them, for a child that is to start without.
  const sigset_t& old() const { return old_; }

 private:
  sigset_t old_;
};

// InstallCleanupHandlers: installs, once per process, the handlers that
// remove the staged outputs' temporary files on the cleanup signals and then
// end the process by that signal (OpenOutputs calls it; later calls do
// nothing).  A module with cleanup of its own (a child, a private folder)
// calls it before it installs handlers that pass each signal on to these,
// so that outputs opened afterwards never replace its handlers.
void InstallCleanupHandlers();

// A file a run reads or writes, as the command line names it, for
// DistinctFiles.
struct RunFile {
  std::string path;    // as given; "" and "-" (a standard stream) are no file
  std::string what;    // "the data file", "the station list (--stations)", "the series (-o)"
  std::string option;  // of an output: what names it ("-o", "OUT.nc"); empty for an input
  // An input that the run reads whole before an output replaces it, so
  // that an output may be the same file ("quorvane-series -o FILE FILE").
  bool may_be_replaced = false;
  bool output() const { return !option.empty(); }
};

// DistinctFiles: refuses, before anything is read or written, an output
// that is the same file as an input of the run or as another output: the
// same device and inode after links, or, for an output not there yet, the
// same name in the same folder.
//   Given:    files  every file of the run that has a name
//   Returned: true when no output is another of the files
//   Prints, and returns false (a wrong command line, status 2):
//   "<output>: is <what> <path>; give <option> another file" and the usage
//   hint (WrongCommandLine), names with control characters shown visibly.
bool DistinctFiles(const std::vector<RunFile>& files);

// An output file of a run: written under a temporary name beside its final
// name ("<name>.unfinished-XXXXXX.tmp", created new, never through a link;
// the name cut short where the whole would pass the folder's name limit)
// and renamed over the final name only when the whole run has succeeded.
struct Output {
  const char* name;  // final name, in the working directory
  std::FILE* file;   // open for writing until closed
  int slot;          // its temporary file; -1 when there is none
};
// The most outputs one process stages at once (the programs stage 3,
// quorvane-plot up to 6 pictures).
constexpr int kMaxStagedOutputs = 6;
constexpr const char* kTempSuffixPattern = ".unfinished-XXXXXX.tmp";
constexpr int kTempSuffixLength = 4;  // ".tmp", after the random part

// OpenOutputs: before anything is written, refuses a folder at a final name,
// or a file the user may not write, and creates the temporary files (keeping
// the permission bits of a regular file they will replace).
//   Given:    outputs  Output[count]  the final names (file and slot are set)
//             count    int            at most kMaxStagedOutputs
//   Returned: true with every file open for writing
//   Prints, and returns false with nothing left behind: "<name>: cannot open
//   for writing: <reason>".
//   Notes: installs the handlers that remove the temporary files on SIGINT,
//   SIGTERM, SIGHUP and SIGXFSZ and then end the process by that signal
//   (signals ignored at the start stay ignored).
bool OpenOutputs(Output* outputs, int count);
// TempName: the temporary name, to read back what this run wrote.
const char* TempName(const Output& output);
// CheckOutput: false, after "<name>: cannot write: <reason>", if a write to
// the output has failed.
bool CheckOutput(const Output& output);
// CloseOutput: flushes, syncs and closes the file (if open); false after
// "<name>: cannot write: <reason>".
bool CloseOutput(Output& output);
// CommitOutputs: closes every output and renames each over its final name;
// on failure removes what is left and returns false after a message
// ("<name>: cannot write: ..." or "<name>: cannot replace: ...").
bool CommitOutputs(Output* outputs, int count);
// DiscardOutputs: closes and removes the temporary files of a failed run.
void DiscardOutputs(Output* outputs, int count);

}  // namespace support
