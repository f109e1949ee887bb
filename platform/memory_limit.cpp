#include "platform/memory_limit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>

namespace {

// What a lookup gives where it finds no bound; kept apart from any real figure by
// the optional that MemoryAvailableToProcess returns.
constexpr uint64_t kUnbounded = std::numeric_limits<uint64_t>::max();

// Small files of /proc and /sys only; a file that cannot be read gives "".
std::string ReadSmallFile(const std::string& path) {
  std::string content;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0 || content.size() > 1 << 20) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return content;
}

uint64_t LeadingNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() ? value : kUnbounded;
}

// "MemAvailable:   12345 kB" from /proc/meminfo.
uint64_t SystemAvailable() {
  const std::string meminfo = ReadSmallFile("/proc/meminfo");
  constexpr std::string_view kKey = "MemAvailable:";
  const size_t at = meminfo.find(kKey);
  if (at == std::string::npos) return kUnbounded;
  const uint64_t kib = LeadingNumber(std::string_view(meminfo).substr(at + kKey.size()));
  return kib == kUnbounded ? kib : kib * 1024;
}

// cgroup v2: memory.max less memory.current of this process's group and of every
// group above it, whichever leaves least.
uint64_t CgroupRemaining() {
  // The v2 hierarchy's line is "0::/path", at the start of a line.
  const std::string membership = ReadSmallFile("/proc/self/cgroup");
  size_t at = membership.starts_with("0::") ? 0 : membership.find("\n0::");
  if (at == std::string::npos) return kUnbounded;
  if (membership[at] == '\n') ++at;
  std::string group = membership.substr(at + 3);
  group = group.substr(0, group.find('\n'));

  uint64_t remaining = kUnbounded;
  for (;;) {
    const std::string dir = "/sys/fs/cgroup" + group;
    const uint64_t max =
        LeadingNumber(ReadSmallFile(dir + "/memory.max"));  // "max" reads as unbounded
    if (max != kUnbounded) {
      const uint64_t current = LeadingNumber(ReadSmallFile(dir + "/memory.current"));
      const uint64_t used = current == kUnbounded ? 0 : current;
      remaining = std::min(remaining, max > used ? max - used : 0);
    }
    if (group.empty() || group == "/") break;
    group = group.substr(0, group.rfind('/'));
  }
  return remaining;
}

uint64_t RlimitBound(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnbounded;
  return limit.rlim_cur;
}

}  // namespace

std::optional<uint64_t> MemoryAvailableToProcess() {
  const uint64_t available = std::min(
      {SystemAvailable(), CgroupRemaining(), RlimitBound(RLIMIT_AS), RlimitBound(RLIMIT_DATA)});
  if (available == kUnbounded) return std::nullopt;
  return available;
}
