// The signals on which a run cleans up after itself, and the one owner of
// their handlers (signals.cpp).
//
// What a signal cleans up comes in layers, each registered by the module
// that makes it and run from the top down, so that nothing is still being
// written into what a lower layer removes:
//   kChild    a child process and its private folder (plotting::GnuplotFolder):
//             the child is ended and the folder removed first;
//   kFolders  the staged folders' private folders (support::StagedFolder);
//   kFiles    the staged output files' temporary files (support::OpenOutputs).
// A layer is active while its module has something to remove.  The handler
// installed is the one of the highest active layer: it runs that layer's
// cleanup and those of the active layers below, then ends the process by
// the signal.  The order is fixed here, whatever order the modules make
// their files in; when no layer is active the handlers the signals had
// before the first one come back.  A signal ignored then (nohup) stays
// ignored.
#pragma once

#include <signal.h>

namespace support {

// Ctrl-C, kill, a closed terminal, a file-size limit, and a pipe whose
// reader has gone (an output written into a pipe or FIFO).
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE};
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

// The layers, from the bottom up.
enum class CleanupLayer { kFiles, kFolders, kChild };
constexpr int kCleanupLayerCount = 3;

// ActivateCleanup: from now on a cleanup signal runs `cleanup` (with the
// active layers above it before and those below after), then ends the
// process by the signal.  `cleanup` may only do what a signal handler may
// (unlink, rmdir, kill, waitpid, close) and must do nothing where nothing
// is left to remove.  Activating an active layer only replaces its cleanup.
void ActivateCleanup(CleanupLayer layer, void (*cleanup)());

// DeactivateCleanup: the layer's cleanup no longer runs; the handler of the
// highest layer still active is installed, or, with none, the handlers from
// before the first activation.
void DeactivateCleanup(CleanupLayer layer);

}  // namespace support
