#include "keys/generate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace skewgen_keys {
namespace {

const Source& Zipf() {
  static const Source zipf(*skewgen::MakeZipf(1000000, 1.1, 5).distribution);
  return zipf;
}

std::string Write(Job job) {
  const MemoryStream out(size_t{64} << 20);
  job.fd = out.fd();
  EXPECT_EQ(WriteDataSet(job), 0);
  EXPECT_FALSE(out.Overflowed());
  return out.Contents();
}

Job MakeJob(const Source& source, Format format, uint64_t columns, KeyRange keys,
            uint64_t threads) {
  Job job;
  job.source = &source;
  job.seed = 42;
  job.format = format;
  job.columns = columns;
  job.keys = keys;
  job.threads = threads;
  return job;
}

TEST(WriteDataSetTest, BlockIIsTheStreamIOfTheSeed) {
  const uint64_t keys = 3 * kBlockKeys + 123;
  const std::string raw = Write(MakeJob(Zipf(), Format::kRaw, 1, {0, keys}, 1));
  ASSERT_EQ(raw.size(), keys * 8);
  std::vector<int64_t> want;
  for (uint64_t block = 0; block * kBlockKeys < keys; ++block) {
    skewgen::KeySampler sampler(std::get<skewgen::KeyDistribution>(Zipf()), 42, block);
    std::vector<int64_t> drawn(std::min(kBlockKeys, keys - block * kBlockKeys));
    sampler.Fill(drawn);
    want.insert(want.end(), drawn.begin(), drawn.end());
  }
  EXPECT_EQ(std::memcmp(raw.data(), want.data(), raw.size()), 0);

  // A skew's blocks are its Sampler's streams.
  const Source skew(*skewgen::MakeSkew(22111100).skew);
  const std::string text = Write(MakeJob(skew, Format::kCsv, 2, {0, kBlockKeys + 2}, 1));
  skewgen::Sampler first(std::get<skewgen::Skew>(skew), 42, 0);
  skewgen::Sampler second(std::get<skewgen::Skew>(skew), 42, 1);
  const int64_t a = first.Next();
  const int64_t b = first.Next();
  const int64_t c = second.Next();
  const int64_t d = second.Next();
  EXPECT_TRUE(text.starts_with(std::to_string(a) + "," + std::to_string(b) + "\n"));
  EXPECT_TRUE(text.ends_with("\n" + std::to_string(c) + "," + std::to_string(d) + "\n"));
}

TEST(WriteDataSetTest, ThreadsWriteTheSameBytesAsOne) {
  const KeyRange whole = {0, 20 * kBlockKeys + 777};
  // A range that begins and ends inside blocks, as a shard's does.
  const KeyRange inside = {kBlockKeys / 2 + 7, 9 * kBlockKeys + 5};
  for (const Format format : {Format::kCsv, Format::kTsv, Format::kRaw}) {
    for (const KeyRange& range : {whole, inside}) {
      const std::string one = Write(MakeJob(Zipf(), format, 7, range, 1));
      for (const uint64_t threads : {2, 3, 8, 64}) {
        EXPECT_EQ(Write(MakeJob(Zipf(), format, 7, range, threads)), one)
            << FormatName(format) << " " << threads;
      }
    }
  }
}

TEST(WriteDataSetTest, ARangeIsItsPartOfTheWhole) {
  const uint64_t columns = 3;
  const KeyRange whole = {0, 4 * kBlockKeys + 30};
  const std::string all = Write(MakeJob(Zipf(), Format::kRaw, columns, whole, 4));
  for (const KeyRange& part :
       {KeyRange{0, 5}, KeyRange{5, kBlockKeys}, KeyRange{kBlockKeys - 1, kBlockKeys + 1},
        KeyRange{kBlockKeys + 3, 3 * kBlockKeys + 9}, KeyRange{whole.end - 1, whole.end}}) {
    EXPECT_EQ(Write(MakeJob(Zipf(), Format::kRaw, columns, part, 3)),
              all.substr(part.first * 8, part.size() * 8))
        << part.first;
  }
  // In text, a range that begins inside a row begins in that row's column.
  const std::string text = Write(MakeJob(Zipf(), Format::kCsv, columns, {0, 12}, 1));
  const std::string tail = Write(MakeJob(Zipf(), Format::kCsv, columns, {4, 12}, 1));
  EXPECT_TRUE(text.ends_with(tail));
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 3);
}

TEST(WriteDataSetTest, WritesTheHeadFirstAndAloneForNoKeys) {
  Job job = MakeJob(Zipf(), Format::kCsv, 2, {0, 4}, 2);
  job.head = "key1,key2\n";
  const std::string text = Write(job);
  EXPECT_TRUE(text.starts_with("key1,key2\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  job.keys = {0, 0};
  EXPECT_EQ(Write(job), "key1,key2\n");
}

TEST(WriteDataSetTest, StopsAtAFailedWrite) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0) << std::strerror(errno);
  for (const uint64_t threads : {1, 4}) {
    Job job = MakeJob(Zipf(), Format::kCsv, 1, {0, 50 * kBlockKeys}, threads);
    job.fd = full;
    EXPECT_EQ(WriteDataSet(job), ENOSPC);
  }
  close(full);
}

}  // namespace
}  // namespace skewgen_keys
