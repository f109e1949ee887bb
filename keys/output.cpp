/*
 * Calls write until the whole text is out, retrying after signals and sleeping in poll while a
 * non-blocking descriptor is full.
 */
#include "keys/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace skewgen_keys {

int WriteText(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = write(fd, text.data(), text.size());
    if (put > 0) {
      text.remove_prefix(static_cast<size_t>(put));
    } else if (put == 0) {
      // Without this, a write that accepts nothing would loop forever.
      return EIO;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd waiting{fd, POLLOUT, 0};
      if (poll(&waiting, 1, -1) < 0 && errno != EINTR) return errno;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace skewgen_keys
