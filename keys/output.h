// Writing skewgen-keys' bytes to a file descriptor: whole texts, continued after
// short and interrupted writes, and after waits on a descriptor left non-blocking.
#pragma once

#include <string_view>

namespace skewgen_keys {

// Writes all of `text` to fd: returns 0, or the errno of the write that failed.
int WriteText(int fd, std::string_view text);

}  // namespace skewgen_keys
