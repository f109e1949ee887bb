// The progress line on standard error: keys written, rate and time left, a few times
// a second. On a terminal it is one line rewritten in place and cleared at the end;
// elsewhere (where --progress asks for it) a line each time and one at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace skewgen_keys {

// "12345678 of 100000000 keys (12 %), 45.6 M keys/s, 2 s left", from the keys done so
// far of `total` and the seconds since the start.
std::string ProgressText(uint64_t done, uint64_t total, double seconds);

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // A progress that shows nothing where `enabled` is false.
  Progress(int fd, bool enabled, bool terminal, uint64_t total);

  // Notes that `done` keys are written; shows the line where the last was shown a
  // quarter of a second ago or more.
  void Update(uint64_t done) {
    if (enabled_) Show(done, false);
  }

  // Once all `done` keys are written: clears the line on a terminal, or shows the
  // last line elsewhere. Where the run failed, only clears the line, so that the
  // message that says why begins a line of its own.
  void Finish(uint64_t done, bool written);

 private:
  void Show(uint64_t done, bool last);

  int fd_;
  bool enabled_;
  bool terminal_;
  uint64_t total_;
  Clock::time_point start_;
  Clock::time_point shown_;
  bool any_shown_ = false;
};

}  // namespace skewgen_keys
