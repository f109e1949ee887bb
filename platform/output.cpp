#include "platform/output.h"

#include <unistd.h>

#include <cerrno>

int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;  // no progress: stop rather than spin
    text.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}
