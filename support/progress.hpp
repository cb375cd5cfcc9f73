// Progress of long work on standard error: one line redrawn in place
// ("quorvane-cube: 42 % (4200 of 10000 station-days), 0:12"), shown only
// when standard error is a terminal and the work has gone on for more than
// a second (QUORVANE_PROGRESS_AFTER in the environment: other seconds, from
// 0 to 3600), redrawn at most ten times a second, and cleared at the end.
// It never writes to standard output or to a file.
#pragma once

#include <chrono>
#include <string>

namespace support {

class Progress {
 public:
  // Given:    command  the name put first ("quorvane-cube")
  //           unit     what is counted ("stations", "rows")
  //           total    how many there are; -1 when not known (then the
  //                    line says how many are done: "1200000 rows read")
  //           shown    false for --quiet; also false when standard error
  //                    is not a terminal
  Progress(const char* command, const char* unit, long total, bool shown);
  ~Progress();  // Finish
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Update: `done` of the total are done.  Looks at the clock once every
  // `stride_` calls, a number that follows the rate of the calls so that
  // the clock is read about every kClockEvery: every call where they are
  // rare (a block of a cube), one in thousands where they are many (a
  // cheap call per row).
  void Update(long done) {
    if (!shown_ || --countdown_ > 0) return;
    Tick(done);
  }
  // SetTotal: the total, once it is known (before the first Update).
  void SetTotal(long total);
  // Finish: clears the line, if one was drawn.
  void Finish();

  // The most calls between two looks at the clock.
  static constexpr long kMostStride = 4096;
  // The time aimed at between two looks at the clock.
  static constexpr std::chrono::milliseconds kClockEvery{10};

  // BeforeMessage: a message is about to go to standard error (Fail calls
  // it): the line drawn, if any, is cleared first, and drawn again at the
  // next update.  The one progress line of the process is the one last made.
  static void BeforeMessage();

 private:
  void Tick(long done);
  // The calls until the next look at the clock, from the time the last
  // `stride_` calls took.
  void Adapt(std::chrono::steady_clock::duration took);

  std::string command_, unit_;
  long total_;
  bool shown_, drawn_ = false;
  long stride_ = 1, countdown_ = 1;
  std::chrono::steady_clock::time_point start_, last_, looked_;
  std::chrono::steady_clock::duration quiet_start_;
};

}  // namespace support
