#include "platform/output.h"

#include <poll.h>

#include <cerrno>

namespace {

// Waits until `fd` takes more bytes; 0, or the errno of a failed wait. A descriptor
// that reports an error or a hang-up is left to the next write to name it.
int WaitWritable(int fd) {
  pollfd entry{.fd = fd, .events = POLLOUT, .revents = 0};
  for (;;) {
    if (poll(&entry, 1, -1) >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

int WriteRest(int fd, std::string_view text, ssize_t written) {
  for (;;) {
    if (written < 0) {
      if (errno != EINTR) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        // A non-blocking descriptor whose reader is behind: wait, then go on.
        if (const int error = WaitWritable(fd)) return error;
      }
    } else if (written == 0) {
      return EIO;  // no progress: stop rather than spin
    } else {
      text.remove_prefix(static_cast<size_t>(written));
      if (text.empty()) return 0;
    }
    written = WriteOnce(fd, text.data(), text.size());
  }
}
