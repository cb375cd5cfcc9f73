// The one owner of the cleanup signals' handlers: the layers' cleanups,
// run from the top down, then the end by the signal.
#include "support/signals.hpp"

#include <csignal>
#include <cstring>

namespace support {
namespace {

using Cleanup = void (*)();

// Written with the signals held, read by the handlers.
Cleanup cleanups[kCleanupLayerCount];
volatile std::sig_atomic_t active[kCleanupLayerCount];

// The handlers the signals had before the first activation.
struct sigaction original[kCleanupSignalCount];
bool recorded = false;

// Runs the cleanups of the active layers from `top` down, then ends the
// process by the signal: raised again with its default action, it arrives
// when the handler returns.  Safe in a signal handler.
void CleanUpAndEnd(int top, int signal_number) {
  for (int layer = top; layer >= 0; --layer)
    if (active[layer]) cleanups[layer]();
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The handler of each layer as the highest active one.
extern "C" void CleanUpFromFiles(int signal_number) { CleanUpAndEnd(0, signal_number); }
extern "C" void CleanUpFromFolders(int signal_number) { CleanUpAndEnd(1, signal_number); }
extern "C" void CleanUpFromChild(int signal_number) { CleanUpAndEnd(2, signal_number); }

using Handler = void (*)(int);
constexpr Handler kHandlers[kCleanupLayerCount] = {CleanUpFromFiles, CleanUpFromFolders,
                                                   CleanUpFromChild};

// Installs the handler of the highest active layer on every signal not
// ignored at the start, or the original handlers where no layer is active.
// With the signals held.
void InstallTopHandler() {
  int top = -1;
  for (int layer = 0; layer < kCleanupLayerCount; ++layer)
    if (active[layer]) top = layer;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_mask = CleanupSignalSet();
  if (top >= 0) action.sa_handler = kHandlers[top];
  for (int i = 0; i < kCleanupSignalCount; ++i) {
    if (original[i].sa_handler == SIG_IGN) continue;
    sigaction(kCleanupSignals[i], top >= 0 ? &action : &original[i], nullptr);
  }
}

}  // namespace

sigset_t CleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kCleanupSignals) sigaddset(&set, s);
  return set;
}

void ActivateCleanup(CleanupLayer layer, void (*cleanup)()) {
  SignalsHeld held;
  if (!recorded) {
    for (int i = 0; i < kCleanupSignalCount; ++i)
      sigaction(kCleanupSignals[i], nullptr, &original[i]);
    recorded = true;
  }
  const int l = static_cast<int>(layer);
  cleanups[l] = cleanup;
  active[l] = 1;
  InstallTopHandler();
}

void DeactivateCleanup(CleanupLayer layer) {
  SignalsHeld held;
  active[static_cast<int>(layer)] = 0;
  if (recorded) InstallTopHandler();
}

}  // namespace support
