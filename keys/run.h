// skewgen-keys from its command line to its exit status: checks everything it was
// given (options, the map, what the library refuses) before it writes a byte, then
// writes the ground truth and the data set.
#pragma once

namespace skewgen_keys {

// Runs the program with standard input, output and error on in_fd, out_fd and
// err_fd; returns its exit status (options.h).
int Run(int argc, const char* const* argv, int in_fd, int out_fd, int err_fd);

}  // namespace skewgen_keys
