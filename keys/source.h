// What skewgen-keys draws from: the distribution its options name, made by the
// library (or refused, in the library's words with the numbers typed), and the
// stream of each block of the data set.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "keys/map_file.h"
#include "keys/options.h"
#include "skewgen/distributions.h"
#include "skewgen/skewgen.h"

namespace skewgen_keys {

// Zipf's law with the newest key the likeliest (latest): over the keys 0 .. n - 1
// inserted in order, the key of Zipf's rank r is n - 1 - r, drawn as n - 1 minus the
// key of `zipf`, which is r.
struct LatestKeys {
  skewgen::KeyDistribution zipf;
};

// A skew (skew, map), a key distribution (zipf, hotspot, uniform, histogram) or latest.
using Source = std::variant<skewgen::Skew, skewgen::KeyDistribution, LatestKeys>;

// The library's refusal of what the options or the map ask for.
struct SourceRefusal {
  std::string message;
  bool of_options = true;  // else of an entry of the map or the histogram's file
};

// Makes the distribution of `options`; for a map, of `map`; for a histogram, of
// `histogram`, whose refused entry is named by its file, line and column. Uniform over n keys is
// the hotspot of n keys all hot, whose draw is a key uniform below n, every one exactly as likely.
// Returns nothing with *refusal_out set to the library's reason, after the options it refuses as
// typed ("--keys 0: key count must be from 1 to ..."), or the map's file, line and entry.
std::optional<Source> MakeSource(const Options& options, const MapFile* map,
                                 SourceRefusal* refusal_out,
                                 const HistogramFile* histogram = nullptr);

// What messages call the map's file: its name, or "standard input" for "-".
std::string MapName(const std::string& path);

// The keys of one block, drawn from the block's own stream of the seed.
class BlockStream {
 public:
  BlockStream(const Source& source, uint64_t seed, uint64_t block);

  // Fills out with the stream's next out.size() keys.
  void Fill(std::span<int64_t> out) {
    std::visit([out](auto& sampler) { sampler.Fill(out); }, sampler_);
    if (newest_ >= 0) {
      for (int64_t& key : out) key = newest_ - key;
    }
  }

 private:
  std::variant<skewgen::Sampler, skewgen::KeySampler> sampler_;
  int64_t newest_ = -1;  // latest: the newest key, n - 1; else -1
};

}  // namespace skewgen_keys
