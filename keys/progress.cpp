/*
 * Builds progress lines and limits how often they appear. Update hands each count to Show, which
 * drops it while the last line is under 250 ms old; otherwise ProgressText makes the text and
 * WriteText sends it. Finish forces a last line or erases the terminal's.
 */
#include "keys/progress.h"

#include <cmath>
#include <cstdio>

#include "keys/output.h"

namespace skewgen_keys {

std::string ProgressText(uint64_t done, uint64_t total, double seconds) {
  std::string text = std::to_string(done) + " of " + std::to_string(total) + " keys";
  if (total > 0) {
    text += " (" +
            std::to_string(static_cast<uint64_t>(100.0 * static_cast<double>(done) /
                                                 static_cast<double>(total))) +
            " %)";
  }
  // Zero seconds would divide by zero, and zero keys would make the time left infinite.
  if (seconds > 0 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, ", %.1f M keys/s", rate / 1e6);
    text += buffer;
    // 25 of 100 keys in 5 s is a rate of 5, so 75 / 5 gives 15 s left. The test also keeps the
    // unsigned subtraction from wrapping.
    if (done < total) {
      const double left = static_cast<double>(total - done) / rate;
      text += ", " + std::to_string(static_cast<uint64_t>(std::ceil(left))) + " s left";
    }
  }
  return text;
}

Progress::Progress(int fd, bool enabled, bool terminal, uint64_t total)
    : fd_(fd),
      enabled_(enabled),
      terminal_(terminal),
      total_(total),
      start_(Clock::now()),
      shown_(start_) {}

void Progress::Show(uint64_t done, bool last) {
  const Clock::time_point now = Clock::now();
  // shown_ starts equal to start_, so the first quarter second shows nothing unless last is set.
  if (!last && now - shown_ < std::chrono::milliseconds(250)) return;
  shown_ = now;
  any_shown_ = true;
  const std::string text =
      ProgressText(done, total_, std::chrono::duration<double>(now - start_).count());
  // A failed write of the progress line is no reason to stop writing the data set.
  const int status = WriteText(fd_, terminal_ ? "\r" + text + "\x1b[K" : text + "\n");
  static_cast<void>(status);
}

void Progress::Finish(uint64_t done, bool written) {
  if (!enabled_) return;
  if (!terminal_) {
    if (written) Show(done, true);
  } else if (any_shown_) {
    const int status = WriteText(fd_, "\r\x1b[K");
    static_cast<void>(status);
  }
}

}  // namespace skewgen_keys
