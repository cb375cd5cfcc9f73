#include "support/progress.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/console.hpp"

namespace support {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kQuietSeconds = 1;                              // nothing before, by default
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);    // ten a second

// The progress line of the process (one at a time), for BeforeMessage.
Progress* current = nullptr;

// The seconds of work before a line is drawn: QUORVANE_PROGRESS_AFTER when
// it holds a number from 0 to 3600, else one.
Clock::duration QuietStart() {
  double seconds = kQuietSeconds;
  if (const char* text = std::getenv("QUORVANE_PROGRESS_AFTER")) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end != text && *end == '\0' && value >= 0 && value <= 3600) seconds = value;
  }
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

void Progress::BeforeMessage() {
  if (current != nullptr) current->Finish();
}

Progress::Progress(const char* command, const char* unit, long total, bool shown)
    : command_(command),
      unit_(unit),
      total_(total),
      shown_(shown && IsTerminal(Stream::kError)),
      start_(Clock::now()),
      last_(start_),
      looked_(start_),
      quiet_start_(QuietStart()) {
  if (shown_) current = this;
}

Progress::~Progress() {
  Finish();
  if (current == this) current = nullptr;
}

void Progress::SetTotal(long total) { total_ = total; }

// Doubles the stride while the calls between two looks take less than
// half of kClockEvery, up to kMostStride; cuts it in proportion when they
// take longer than kClockEvery, down to every call.  A slow phase after a
// quick one is seen at the next look, at most kMostStride calls away.
void Progress::Adapt(Clock::duration took) {
  const Clock::duration every = kClockEvery;
  if (took < every / 2) {
    stride_ = stride_ * 2 < kMostStride ? stride_ * 2 : kMostStride;
  } else if (took > every) {
    const long scaled = static_cast<long>(stride_ * (every / std::chrono::duration<double>(took)));
    stride_ = scaled > 1 ? scaled : 1;
  }
  countdown_ = stride_;
}

void Progress::Tick(long done) {
  const Clock::time_point now = Clock::now();
  Adapt(now - looked_);
  looked_ = now;
  if (now - start_ < quiet_start_ || (drawn_ && now - last_ < kRedrawEvery)) return;
  last_ = now;
  const long seconds =
      static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(now - start_).count());
  char line[160];
  if (total_ >= 0) {
    const long percent = total_ > 0 ? done * 100 / total_ : 100;
    std::snprintf(line, sizeof line, "%s: %ld %% (%ld of %ld %s), %ld:%02ld", command_.c_str(),
                  percent, done, total_, unit_.c_str(), seconds / 60, seconds % 60);
  } else {
    std::snprintf(line, sizeof line, "%s: %ld %s read, %ld:%02ld", command_.c_str(), done,
                  unit_.c_str(), seconds / 60, seconds % 60);
  }
  // Carriage return, the line, and the rest of the old line erased.
  WriteStream(Stream::kError, (std::string("\r") + line + "\033[K").c_str());
  drawn_ = true;
}

void Progress::Finish() {
  if (!drawn_) return;
  WriteStream(Stream::kError, "\r\033[K");
  drawn_ = false;
}

}  // namespace support
