// Messages, and output files that replace their earlier versions whole
// (files.cpp).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/signals.hpp"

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

// InstallCleanupHandlers: makes the staged outputs' temporary files a
// layer of what the cleanup signals remove (support/signals.hpp) before
// they end the process (OpenOutputs calls it; later calls do nothing).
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
// same name in the same folder.  An output that is a device or a FIFO
// (written into, never replaced: WrittenInPlace) may be any other file of
// the run: two outputs both /dev/null, or the terminal that is an input.
//   Given:    files  every file of the run that has a name
//   Returned: true when no output is another of the files
//   Prints, and returns false (a wrong command line, status 2):
//   "<output>: is <what> <path>; give <option> another file" and the usage
//   hint (WrongCommandLine), names with control characters shown visibly.
bool DistinctFiles(const std::vector<RunFile>& files);

// WrittenInPlace: whether an output named `path` is written into what the
// name leads to rather than staged and renamed over it: a device, a FIFO or
// a socket (named or behind links), or a regular file reached through
// /proc, as /dev/stdout, /dev/stderr and /dev/fd/N are (the file, pipe or
// terminal the shell opened).  Such a name is never replaced.  Nothing, a
// regular file, a link to one or to nothing, and a folder are not.
//   Returned: true also sets `append` for a regular file reached through
//   /proc (written at its end, as the shell's ">" or ">>" left it).
bool WrittenInPlace(const char* path, bool& append);

// What stands at an output's final name, as CheckFinalName finds it.
struct FinalName {
  mode_t mode = 0;        // of the new file: the replaced regular file's bits,
                          // else 0666 less the umask
  bool in_place = false;  // WrittenInPlace
  bool append = false;    // WrittenInPlace's `append`
};

// CheckFinalName: what may stand at an output's final name: nothing, a
// regular file the user may write, a link to one or to nothing, or another
// kind of link (a new file replaces the name: the link itself, never what
// it points to), or what WrittenInPlace takes.  A folder, or a regular
// file the user may not write, is refused.
//   Prints, and returns false: "<name>: cannot open for writing: <reason>".
bool CheckFinalName(const char* name, FinalName& found);

// TemporaryFolder: $TMPDIR where set and not empty, else /tmp.
std::string TemporaryFolder();

// OpenInPlace: `path` (an output WrittenInPlace) opened for writing as it is:
// never created, never cut to nothing.  A FIFO is opened as a shell's
// redirection opens it: the call waits for a reader.
//   Returned: the descriptor (close-on-exec), or -1 with errno set.
int OpenInPlace(const char* path, bool append);

// SyncIfRegular: fsync for a regular file; nothing for a device or a FIFO,
// which the system cannot sync.  Returns 0, or the error of fsync.
int SyncIfRegular(int fd);

// An output file of a run.  Staged: written under a temporary name beside
// its final name ("<name>.unfinished-XXXXXX.tmp", created new, never
// through a link; the name cut short where the whole would pass the
// folder's name limit) and renamed over the final name only when the whole
// run has succeeded.  In place (WrittenInPlace: a device, a FIFO, an open
// stream): written into as the run goes, so that a failed run may have
// written part of its bytes; or, with whole_file, written whole under a
// temporary name in TemporaryFolder() and copied into it when the run has
// succeeded.
struct Output {
  const char* name;  // final name, in the working directory
  std::FILE* file;   // open for writing until closed
  int slot;          // its temporary file; -1 when there is none
  // Given: the run reads the file back (TempName) or hands its name to a
  // library, so it must be a file of its own even where the name is a device.
  bool whole_file = false;
  int device = -1;  // set by OpenOutputs: where whole_file's copy goes
};
// The most outputs one process stages at once (the programs stage 3,
// quorvane-plot up to 6 pictures).
constexpr int kMaxStagedOutputs = 6;
constexpr const char* kTempSuffixPattern = ".unfinished-XXXXXX.tmp";
constexpr int kTempSuffixLength = 4;  // ".tmp", after the random part

// OpenOutputs: before anything is written, refuses a folder at a final name,
// or a file the user may not write, creates the temporary files (keeping
// the permission bits of a regular file they will replace) and opens the
// outputs written in place.
//   Given:    outputs  Output[count]  the final names and whole_file (file,
//                                     slot and device are set)
//             count    int            at most kMaxStagedOutputs
//   Returned: true with every file open for writing
//   Prints, and returns false with nothing left behind: "<name>: cannot open
//   for writing: <reason>", or "<name>: cannot create a temporary file in
//   <TMPDIR>: <reason>" (whole_file in place).
//   Notes: makes the temporary files a layer of the cleanup signals
//   (InstallCleanupHandlers): they are removed before a signal ends the
//   process.  A FIFO in place waits for its reader.
bool OpenOutputs(Output* outputs, int count);
// TempName: the temporary name, to read back what this run wrote (an
// output in place without whole_file has none: its own name).
const char* TempName(const Output& output);
// CheckOutput: false, after "<name>: cannot write: <reason>", if a write to
// the output has failed.
bool CheckOutput(const Output& output);
// CloseOutput: flushes, syncs (a staged file) and closes the file (if
// open); false after "<name>: cannot write: <reason>".
bool CloseOutput(Output& output);
// CommitOutputs: closes every output, copies each whole_file in place into
// what its name leads to, then renames each staged one over its final name;
// on failure removes what is left and returns false after a message
// ("<name>: cannot write: ..." or "<name>: cannot replace: ...").
bool CommitOutputs(Output* outputs, int count);
// DiscardOutputs: closes every output and removes the temporary files of a
// failed run.
void DiscardOutputs(Output* outputs, int count);

}  // namespace support
