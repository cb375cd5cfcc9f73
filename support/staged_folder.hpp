// Many new files of one folder, put in place together only when the whole
// run has succeeded (staged_folder.cpp).
//
// Each file is written whole into a private hidden folder inside the folder
// (".<program>-XXXXXX", by mkdtemp: the same file system, so that a rename
// moves it) under a short name of its own, so that any final name the
// folder takes fits.  Install renames them all over their final names,
// keeping each earlier version aside in the private folder; Restore puts
// the earlier versions back (an output of the run that came later failed);
// Finish lets them go.  A failed run leaves the folder as it was: Discard
// (and the destructor) removes the private folder, and the folder itself
// where Open made it.  So do the cleanup signals (support/signals.hpp: the
// folders' layer, active while one is open) before they end the program.
// Only SIGKILL or a power cut can leave the private folder.  At most
// kMostStagedFolders folders are open at a time.
//
// A name that leads to a device or a FIFO (support::WrittenInPlace) is
// never replaced: Add writes its file into it at once, and neither Restore
// nor Discard can take that back.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

constexpr int kMostStagedFolders = 4;

class StagedFolder {
 public:
  StagedFolder() = default;
  StagedFolder(const StagedFolder&) = delete;
  StagedFolder& operator=(const StagedFolder&) = delete;
  ~StagedFolder() { Discard(); }

  // Open: makes the folder `dir` when it is missing, and the private
  // folder in it.
  //   Prints, and returns false with nothing made: "<dir>: cannot make the
  //   folder: <reason>", "<dir>: is no folder", "<dir>: cannot write into
  //   the folder: <reason>", or "too many staged folders".
  bool Open(const std::string& dir, const char* program);

  // Add: `bytes` as the file `name` of the folder (no '/'), written whole
  // and synced.  A regular file at the name keeps its permission bits; a
  // device or a FIFO there gets the bytes now.
  //   Prints, and returns false: "<dir>/<name>: cannot open for writing:
  //   <reason>" (a folder there, a file the user may not write, a name too
  //   long) or "<dir>/<name>: cannot write: <reason>" (a full disk).
  bool Add(const std::string& name, const std::string& bytes);

  // Install: renames every file over its final name.  Call it with the
  // cleanup signals held (support::SignalsHeld) until Finish or Restore.
  //   Prints, and returns false with the folder as it was: "<dir>/<name>:
  //   cannot replace: <reason>".
  bool Install();
  // Restore: after Install, the earlier version of each name back, or the
  // name gone where there was none.
  void Restore();
  // Finish: after Install, the earlier versions and the private folder go.
  void Finish();
  // Discard: the private folder and its files go (after Restore where
  // Install has run), and the folder where Open made it and it is empty.
  void Discard();

  // Whether `path` names this folder (device and inode).
  bool Is(const std::string& path) const;
  const std::string& dir() const { return dir_; }
  // The names added, in order.
  const std::vector<std::string>& names() const { return names_; }

 private:
  int slot_ = -1;  // in the signal handler's table; -1 when not open
  std::string dir_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::vector<std::string> names_;
  std::vector<bool> kept_;      // Install kept an earlier version aside
  std::vector<bool> in_place_;  // written into a device or FIFO by Add
  int installed_ = 0;       // names renamed into place
  bool finished_ = false;
};

}  // namespace support
