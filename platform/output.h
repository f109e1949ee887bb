// Writing to a file descriptor: the whole text in one write where the system allows,
// continued after short and interrupted writes, and after waits on a descriptor
// that a parent left non-blocking.
#pragma once

#include <string_view>

// Returns 0 once every byte is written, or the errno of the write that failed.
int WriteAll(int fd, std::string_view text);
