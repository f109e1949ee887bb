#include "keys/generate.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "keys/output.h"

namespace skewgen_keys {

namespace {

// Keys drawn at a time into the scratch before they are formatted: small enough to
// stay in the nearest caches.
constexpr size_t kChunkKeys = 4096;

// The part of block b that the range covers, as offsets in the block.
KeyRange InBlock(KeyRange keys, uint64_t block) {
  const uint64_t start = block * kBlockKeys;
  return {std::max(keys.first, start) - start, std::min(keys.end, start + kBlockKeys) - start};
}

// A buffer for one block's bytes, aligned for int64; its pages are touched only as
// they are written.
struct BlockBuffer {
  explicit BlockBuffer(Format format)
      : storage(new int64_t[(kBlockKeys * MaxKeyBytes(format) + 7) / 8]) {}
  char* data() const { return reinterpret_cast<char*>(storage.get()); }
  std::unique_ptr<int64_t[]> storage;
  size_t size = 0;
};

}  // namespace

size_t FormatBlock(const Job& job, uint64_t block, KeyRange keys, char* out,
                   std::span<int64_t> scratch) {
  assert(keys.end <= kBlockKeys && !scratch.empty());
  BlockStream stream(*job.source, job.seed, block);
  // A shard that begins inside the block draws the keys before its own and drops them.
  for (uint64_t skip = keys.first; skip > 0;) {
    const size_t n = std::min<uint64_t>(skip, scratch.size());
    stream.Fill(scratch.first(n));
    skip -= n;
  }
  const bool text = IsText(job.format);
  if (!text && std::endian::native == std::endian::little) {
    // The keys are the bytes: drawn straight into the buffer.
    stream.Fill({reinterpret_cast<int64_t*>(out), keys.size()});
    return keys.size() * 8;
  }
  const char separator = job.format == Format::kTsv ? '\t' : ',';
  uint64_t column = (block * kBlockKeys + keys.first) % job.columns;
  char* end = out;
  for (uint64_t at = keys.first; at < keys.end;) {
    const size_t n = std::min<uint64_t>(keys.end - at, scratch.size());
    const std::span<int64_t> chunk = scratch.first(n);
    stream.Fill(chunk);
    if (text) {
      end = FormatText(chunk, column, job.columns, separator, end);
      column = (column + n) % job.columns;
    } else {
      end = FormatBinary(chunk, end);
    }
    at += n;
  }
  return static_cast<size_t>(end - out);
}

namespace {

int WriteInOneThread(const Job& job, uint64_t first_block, uint64_t blocks) {
  BlockBuffer buffer(job.format);
  std::vector<int64_t> scratch(kChunkKeys);
  uint64_t done = 0;
  for (uint64_t b = first_block; b < first_block + blocks; ++b) {
    const KeyRange keys = InBlock(job.keys, b);
    const size_t size = FormatBlock(job, b, keys, buffer.data(), scratch);
    if (const int error = WriteText(job.fd, {buffer.data(), size})) return error;
    done += keys.size();
    if (job.progress != nullptr) job.progress->Update(done);
  }
  return 0;
}

// Workers take the blocks in order; block j fills slot j mod S once block j - S is
// written, and the writer writes slot after slot in order. The earliest block not
// yet written always has its slot, so the workers never all wait.
int WriteInThreads(const Job& job, uint64_t first_block, uint64_t blocks, uint64_t threads) {
  // A slot a worker, and two that the writer's turn can take while every worker
  // draws.
  const uint64_t slot_count = threads + 2;
  std::vector<BlockBuffer> slots;
  slots.reserve(slot_count);
  for (uint64_t s = 0; s < slot_count; ++s) slots.emplace_back(job.format);
  std::vector<bool> ready(slot_count, false);

  std::mutex mutex;
  std::condition_variable slot_free;
  std::condition_variable slot_ready;
  uint64_t next = 0;     // the next block to take, from 0
  uint64_t written = 0;  // blocks written
  bool stop = false;

  // Allocated here, so that a worker allocates nothing.
  std::vector<std::vector<int64_t>> scratches(threads, std::vector<int64_t>(kChunkKeys));
  auto work = [&](std::vector<int64_t>& scratch) {
    for (;;) {
      uint64_t j = 0;
      {
        std::unique_lock lock(mutex);
        if (stop || next == blocks) return;
        j = next++;
        slot_free.wait(lock, [&] { return stop || written + slot_count > j; });
        if (stop) return;
      }
      BlockBuffer& slot = slots[j % slot_count];
      const uint64_t block = first_block + j;
      slot.size = FormatBlock(job, block, InBlock(job.keys, block), slot.data(), scratch);
      {
        const std::lock_guard lock(mutex);
        ready[j % slot_count] = true;
      }
      slot_ready.notify_one();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (uint64_t t = 0; t < threads; ++t) {
    // Where the system gives fewer threads than asked, the ones it gave do the work.
    try {
      workers.emplace_back(work, std::ref(scratches[t]));
    } catch (const std::system_error&) {
      break;
    }
  }
  if (workers.empty()) return WriteInOneThread(job, first_block, blocks);

  int error = 0;
  uint64_t done = 0;
  for (uint64_t j = 0; j < blocks && error == 0; ++j) {
    BlockBuffer& slot = slots[j % slot_count];
    {
      std::unique_lock lock(mutex);
      slot_ready.wait(lock, [&] { return ready[j % slot_count]; });
    }
    error = WriteText(job.fd, {slot.data(), slot.size});
    done += InBlock(job.keys, first_block + j).size();
    {
      const std::lock_guard lock(mutex);
      ready[j % slot_count] = false;
      written = j + 1;
      if (error != 0) stop = true;
    }
    slot_free.notify_all();
    if (job.progress != nullptr && error == 0) job.progress->Update(done);
  }
  for (std::thread& worker : workers) worker.join();
  return error;
}

}  // namespace

int WriteDataSet(const Job& job) {
  assert(job.columns >= 1 && job.threads >= 1);
  if (const int error = WriteText(job.fd, job.head)) return error;
  if (job.keys.size() == 0) return 0;
  const uint64_t first_block = job.keys.first / kBlockKeys;
  const uint64_t blocks = (job.keys.end + kBlockKeys - 1) / kBlockKeys - first_block;
  const uint64_t threads = std::min(job.threads, blocks);
  return threads <= 1 ? WriteInOneThread(job, first_block, blocks)
                      : WriteInThreads(job, first_block, blocks, threads);
}

}  // namespace skewgen_keys
