// A caller's way to stop a long run of the library before its end: Ctrl-C
// in the Python and R packages, which run the library inside the
// interpreter's process and must have it back at once, usable.
//
// The caller makes one Cancel for one run and hands it to the run
// (calibration::FitRequest::cancel, records::importer::Options::cancel, or
// its own loop over the model's rows).  The run's long loops ask Stopped()
// between steps of work (a period's fit, a file, a few thousand lines,
// rows or elements); once it holds they end at once, and the run returns
// false with no refusal of its own: what it made is dropped, and the
// caller, who knows why it stopped, says so its own way (KeyboardInterrupt,
// R's interrupt).  The commands hand none: a signal ends them
// (signals.hpp).
//
// The stop is asked for in one of two ways:
//   Stop()  from any thread, or from a signal handler (a lock-free
//           atomic flag);
//   test    a function of the caller's that Stopped() calls on the run's
//           own thread, at most once every kTestEvery of a steady clock
//           (or the caller's interval), for a caller that must look for
//           the stop itself (Python's pending signals and R's interrupt can
//           only be looked at from the interpreter's thread, and the look
//           costs a lock).
// A Cancel belongs to one run: Stopped() is called by the thread of that
// run only.  Once stopped, it stays stopped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace support {

class Cancel {
 public:
  using Test = std::function<bool()>;
  using Clock = std::chrono::steady_clock;

  // The longest time between two calls of the test.
  static constexpr std::chrono::milliseconds kTestEvery{50};
  // The steps a loop of cheap steps (lines, rows, a model's elements) takes
  // between two looks (StoppedAt).
  static constexpr std::uint64_t kCheapSteps = 4096;

  Cancel() = default;  // stopped by Stop() alone
  // Stopped also by `test`, called at most once every `every` (0: at
  // every look).
  explicit Cancel(Test test, Clock::duration every = kTestEvery)
      : test_(std::move(test)), every_(every), next_test_(Clock::now() + every) {}
  Cancel(const Cancel&) = delete;
  Cancel& operator=(const Cancel&) = delete;

  // Stop: the run is to stop at its next look.  Any thread; safe in a
  // signal handler.
  void Stop() { stop_.store(true, std::memory_order_relaxed); }

  // Stopped: whether the run is to stop: Stop() was called, or the test,
  // called when its interval has passed since its last call (or since the
  // Cancel was made), says so.  Reads the clock (some tens of
  // nanoseconds) where there is a test: a loop of cheap steps asks
  // StoppedAt.
  bool Stopped();

  // StoppedAt: Stopped() at every kCheapSteps-th step (step 0 included),
  // false at the others; `step` counts the loop's steps from 0.
  bool StoppedAt(std::uint64_t step) { return step % kCheapSteps == 0 && Stopped(); }

  // Whether a look has found the run stopped (no look is made).
  bool stopped() const { return stopped_; }

 private:
  Test test_;
  Clock::duration every_ = kTestEvery;
  Clock::time_point next_test_;
  std::atomic<bool> stop_{false};
  bool stopped_ = false;
};

// Stopped: `cancel`'s Stopped(), false for none (a caller that cannot stop
// its run).
inline bool Stopped(Cancel* cancel) { return cancel != nullptr && cancel->Stopped(); }
inline bool StoppedAt(Cancel* cancel, std::uint64_t step) {
  return cancel != nullptr && cancel->StoppedAt(step);
}

}  // namespace support
