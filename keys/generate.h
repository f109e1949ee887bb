// Writes the keys of a data set (dataset.h) in a format: by one thread, or by worker
// threads that each draw and format whole blocks into buffers of their own, which
// the calling thread writes in the order of the blocks. The bytes are the same for
// any number of threads; memory is a buffer of a block's bytes a thread, and two more.
#pragma once

#include <cstdint>
#include <string_view>

#include "keys/dataset.h"
#include "keys/format.h"
#include "keys/progress.h"
#include "keys/source.h"

namespace skewgen_keys {

struct Job {
  const Source* source = nullptr;
  uint64_t seed = 0;
  Format format = Format::kCsv;
  uint64_t columns = 1;
  KeyRange keys;          // the data set's keys to write
  uint64_t threads = 1;   // at most this many workers
  std::string_view head;  // written before the first key
  int fd = -1;
  Progress* progress = nullptr;  // or none
};

// Writes the job's head and keys to job.fd. Returns 0, or the errno of the write that
// failed, after which nothing more is written.
// REQUIRES: job.columns >= 1, job.threads >= 1.
int WriteDataSet(const Job& job);

// The bytes of the keys `keys` of one block, that is of index block x kBlockKeys +
// keys.first .. block x kBlockKeys + keys.end - 1 in the data set, into out, which
// has room for kBlockKeys x MaxKeyBytes(format) bytes and is aligned for int64.
// Returns how many it wrote. `scratch` is room for the keys on their way.
// REQUIRES: keys.end <= kBlockKeys.
size_t FormatBlock(const Job& job, uint64_t block, KeyRange keys, char* out,
                   std::span<int64_t> scratch);

}  // namespace skewgen_keys
