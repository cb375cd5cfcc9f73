/*
 * Checks the cached stop first, then the atomic flag, then the caller's test once its interval has
 * passed.
 */
#include "support/cancel.hpp"

namespace support {

bool Cancel::Stopped() {
  if (stopped_) return true;
  if (stop_.load(std::memory_order_relaxed)) return stopped_ = true;
  if (!test_) return false;
  const Clock::time_point now = Clock::now();
  if (now < next_test_) return false;
  stopped_ = test_();
  // The clock is read again after the test, so the test's own running time never shortens the next
  // interval.
  next_test_ = Clock::now() + every_;
  return stopped_;
}

}  // namespace support
