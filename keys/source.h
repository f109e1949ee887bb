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

// A skew (skew, map) or a key distribution (zipf, hotspot, uniform, histogram).
using Source = std::variant<skewgen::Skew, skewgen::KeyDistribution>;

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
  }

 private:
  std::variant<skewgen::Sampler, skewgen::KeySampler> sampler_;
};

}  // namespace skewgen_keys
