/*
 * Makes the Source that the options name and turns the library's refusals into messages that point
 * at what the user gave. MakeSource calls the library once for the chosen distribution, and on an
 * error picks one of three forms: EntryRefusal for a histogram's entry, a line and key for a map's
 * entry, or About for the options and weights that are all 0. A Source made here is what
 * BlockStream later opens its sampler on, one stream for each seed and block.
 */
#include "keys/source.h"

#include <charconv>

namespace skewgen_keys {

std::string MapName(const std::string& path) { return path == "-" ? "standard input" : path; }

namespace {

// The options a refusal of the library is about, as typed.
std::string TypedOptions(const Options& options, std::initializer_list<std::string_view> names) {
  std::string text;
  for (const std::string_view name : names) {
    const std::string value = options.Typed(name);
    // Options with no typed value are left out: with --keys 5 typed and --hot-keys not, the text
    // is "--keys 5". If none was typed, the text is empty.
    if (value.empty()) continue;
    if (!text.empty()) text.push_back(' ');
    text.append(name);
    text.push_back(' ');
    text.append(value);
  }
  return text;
}

// Gives the words that MakeSource puts before the library's message. A code that depends on
// several numbers lists each option involved, and an empty result leaves the message to stand
// alone.
std::string About(const Options& options, skewgen::ErrorCode code) {
  using skewgen::ErrorCode;
  switch (code) {
    case ErrorCode::kKeyCountOutOfRange:
      return TypedOptions(options, {"--keys"});
    case ErrorCode::kExponentOutOfRange:
      return TypedOptions(options, {"--exponent"});
    case ErrorCode::kHotKeysOutOfRange:
      return TypedOptions(options, {"--keys", "--hot-keys"});
    case ErrorCode::kHotShareOutOfRange:
      return TypedOptions(options, {"--hot-share"});
    case ErrorCode::kAllHotShare:
      return TypedOptions(options, {"--keys", "--hot-keys", "--hot-share"});
    case ErrorCode::kBoundTooSmall:
      return options.Typed("--bound").empty() ? "" : TypedOptions(options, {"--bound"});
    case ErrorCode::kPrecisionOutOfRange:
      return TypedOptions(options, {"--precision"});
    case ErrorCode::kRestOutOfRange:
      return TypedOptions(options, {"--rest"});
    case ErrorCode::kNoKeysRemain:
      return TypedOptions(options, {"--keys", "--rest"});
    case ErrorCode::kAllWeightsZero:
      return MapName(options.map);
    case ErrorCode::kCorpusTooLarge:
      // Taken from the parsed values, not the typed text, so both numbers appear even where
      // neither option was typed.
      return "--bound " + std::to_string(options.bound) + " --precision " +
             std::to_string(options.precision);
    default:
      return TypedOptions(options, {"--distribution"});
  }
}

// The refusal of a histogram's entry: its file, line and column (the key's, or the
// weight's for a weight out of range), then the key and weight as typed.
std::string EntryRefusal(const Options& options, const HistogramFile& histogram,
                         const skewgen::Error& refusal) {
  // The entry that the library names: the first with its key, or, of a key listed
  // twice, the second.
  const bool twice = refusal.code == skewgen::ErrorCode::kKeyListedTwice;
  // One past the last entry stands for not found; the message then names the file without a line
  // or column.
  size_t at = histogram.keys.size();
  bool seen = false;
  for (size_t i = 0; i < histogram.keys.size(); ++i) {
    if (histogram.keys[i] != refusal.value) continue;
    // For keys 4, 9, 4 and a refused value of 4, a key listed twice skips index 0 and picks index
    // 2, the repeat. Another code picks index 0.
    if (!twice || seen) {
      at = i;
      break;
    }
    seen = true;
  }
  std::string where = MapName(options.map) + ":";
  if (at < histogram.keys.size()) {
    const Place& place = histogram.places[at];
    where +=
        std::to_string(place.line) + ":" +
        std::to_string(refusal.code == skewgen::ErrorCode::kWeightOutOfRange ? place.weight_column
                                                                             : place.key_column) +
        ":";
  }
  // Without a format, to_chars writes the shortest decimal that reads back as the same value. It
  // adds no terminating null, so the string is built from the end pointer.
  char weight[32];
  char* const weight_end = std::to_chars(weight, weight + sizeof weight, refusal.share).ptr;
  return where + " key " + std::to_string(refusal.value) + ", weight " +
         std::string(weight, weight_end) + ": " + std::string(refusal.message);
}

}  // namespace

std::optional<Source> MakeSource(const Options& options, const MapFile* map,
                                 SourceRefusal* refusal_out, const HistogramFile* histogram) {
  skewgen::Error refusal;
  std::optional<Source> source;
  // Serves both result types: made is a pointer to the member that holds the distribution, kKeys
  // or kSkew below. That member is read only when there is no error; otherwise source stays empty
  // and refusal keeps the reason for the code after the switch.
  auto take = [&](auto result, auto made) {
    refusal = result.error;
    if (!refusal) source.emplace(*(result.*made));
  };
  constexpr auto kKeys = &skewgen::KeyDistributionResult::distribution;
  constexpr auto kSkew = &skewgen::SkewResult::skew;
  switch (options.distribution) {
    case DistributionKind::kZipf:
      take(skewgen::MakeZipf(options.keys, options.exponent, options.scramble), kKeys);
      break;
    case DistributionKind::kHotspot:
      take(
          skewgen::MakeHotspot(options.keys, options.hot_keys, options.hot_share, options.scramble),
          kKeys);
      break;
    case DistributionKind::kUniform:
      take(skewgen::MakeHotspot(options.keys, options.keys, 1.0), kKeys);
      break;
    case DistributionKind::kLatest: {
      // Not sent through take, which would store a plain KeyDistribution; the LatestKeys type is
      // what tells BlockStream to reverse the ranks.
      skewgen::KeyDistributionResult zipf = skewgen::MakeZipf(options.keys, options.exponent);
      refusal = zipf.error;
      if (!refusal) source.emplace(LatestKeys{*zipf.distribution});
      break;
    }
    case DistributionKind::kSkew:
      take(skewgen::MakeSkew(options.skew_seed, options.bound, options.precision), kSkew);
      break;
    case DistributionKind::kMap:
      // The caller must pass a map for this kind, and a histogram for the next, as both pointers
      // are used unchecked.
      take(skewgen::MakeSkewFromMap(map->map, options.bound, options.precision), kSkew);
      break;
    case DistributionKind::kHistogram:
      // Whether --keys was typed chooses the overload: only the second passes the key count and
      // --rest to the library.
      take(options.Typed("--keys").empty()
               ? skewgen::MakeHistogram(histogram->keys, histogram->weights)
               : skewgen::MakeHistogram(histogram->keys, histogram->weights, options.keys,
                                        options.rest),
           kKeys);
      break;
  }
  if (!refusal) return source;
  // These codes concern a single entry of the histogram, so the message needs histogram to be set.
  if (refusal.code == skewgen::ErrorCode::kWeightOutOfRange ||
      refusal.code == skewgen::ErrorCode::kKeyOutOfRange ||
      refusal.code == skewgen::ErrorCode::kKeyListedTwice) {
    refusal_out->of_options = false;
    refusal_out->message = EntryRefusal(options, *histogram, refusal);
    return std::nullopt;
  }
  if (refusal.code == skewgen::ErrorCode::kShareOutOfRange ||
      refusal.code == skewgen::ErrorCode::kSkewDoesNotFit) {
    // Finds the line that gave the refused key; a key with no recorded line is shown with "?" in
    // its place.
    const auto line = map->line_of.find(refusal.value);
    char share[32];
    char* const share_end = std::to_chars(share, share + sizeof share, refusal.share).ptr;
    refusal_out->of_options = false;
    refusal_out->message =
        MapName(options.map) + ":" +
        (line == map->line_of.end() ? std::string("?") : std::to_string(line->second)) + ": key " +
        std::to_string(refusal.value) + ", share " + std::string(share, share_end) +
        (refusal.code == skewgen::ErrorCode::kSkewDoesNotFit
             ? " (--bound " + std::to_string(options.bound) + " --precision " +
                   std::to_string(options.precision) + ")"
             : "") +
        ": " + std::string(refusal.message);
    return std::nullopt;
  }
  // Weights all 0 are the file's, as an entry's refusal is.
  if (refusal.code == skewgen::ErrorCode::kAllWeightsZero) refusal_out->of_options = false;
  const std::string about = About(options, refusal.code);
  refusal_out->message = (about.empty() ? "" : about + ": ") + std::string(refusal.message);
  return std::nullopt;
}

// The lambda spells out its return type because its branches make different samplers, while
// std::visit needs one type for every alternative.
BlockStream::BlockStream(const Source& source, uint64_t seed, uint64_t block)
    : sampler_(std::visit(
          [seed,
           block](const auto& distribution) -> std::variant<skewgen::Sampler, skewgen::KeySampler> {
            using D = std::decay_t<decltype(distribution)>;
            if constexpr (std::is_same_v<D, skewgen::Skew>) {
              return skewgen::Sampler(distribution, seed, block);
            } else if constexpr (std::is_same_v<D, skewgen::KeyDistribution>) {
              return skewgen::KeySampler(distribution, seed, block);
            } else {
              // Draws plain Zipf ranks; Fill turns them into keys.
              return skewgen::KeySampler(distribution.zipf, seed, block);
            }
          },
          source)) {
  if (const auto* latest = std::get_if<LatestKeys>(&source)) {
    // For 10 keys newest_ is 9, so Fill turns a draw of 0 into key 9 and a draw of 9 into key 0.
    // Other sources keep -1, which leaves the draws as they are.
    newest_ = latest->zipf.key_count() - 1;
  }
}

}  // namespace skewgen_keys
