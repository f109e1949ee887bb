/*
 * Turns the command line into an Options value in two passes. CLI11 first splits the arguments and
 * stores each value as plain text; the second pass then finds the distribution, checks which
 * parameters go with it, converts the texts and last compares options with each other. An error of
 * either pass becomes a Refusal, caught in one place that writes the message and the hint. The
 * result is built in a local value and moved to the caller at the end, so help, version and
 * refusals leave the caller's Options untouched.
 */
#include "keys/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <thread>
#include <utility>

#include "keys/output.h"

namespace skewgen_keys {

namespace {

constexpr std::string_view kDescription =
    "Writes a data set of integer keys drawn from one of the skewgen library's\n"
    "distributions: the same bytes for the same options on every machine.\n";

constexpr std::string_view kFooter =
    "The data set is --count rows of --columns keys, read row by row, in consecutive\n"
    "blocks of 65536 keys, block i drawn from the stream i of --seed. So any --threads\n"
    "gives the same bytes, and the shards 0/K to K-1/K, each a run of whole rows, are\n"
    "in order byte for byte the whole data set (a CSV or .npy header is in shard 0).\n"
    "Counts are written 1000000, 1_000_000 or 1e6.\n"
    "\n"
    "Exit status: 0 written, 1 a write failed (or memory ran out), 2 input refused,\n"
    "141 the reader went away while SIGPIPE was ignored.";

struct Distribution {
  std::string_view name;
  DistributionKind kind;
};
// The names here must be spelled as in the lists of kParameters, which are searched for them. A
// new distribution also has to be added to the messages in ParseOptions that spell out the
// choices.
constexpr std::array<Distribution, 7> kDistributions = {
    {{"zipf", DistributionKind::kZipf},
     {"hotspot", DistributionKind::kHotspot},
     {"uniform", DistributionKind::kUniform},
     {"latest", DistributionKind::kLatest},
     {"skew", DistributionKind::kSkew},
     {"map", DistributionKind::kMap},
     {"histogram", DistributionKind::kHistogram}}};
constexpr std::array<Format, 4> kFormats = {Format::kCsv, Format::kTsv, Format::kRaw, Format::kNpy};

// The options that name a parameter of a distribution, and the distributions each
// belongs to, required or optional.
struct Parameter {
  std::string_view name;
  std::string_view required_for;  // distribution names, space-separated
  std::string_view optional_for;
};
// A parameter in neither list of a distribution is refused when given: --keys is required for
// zipf, optional for histogram and refused for skew. The order of the rows decides which missing
// option is reported first, so zipf with no parameters is told about --keys, not --exponent. Each
// name must also stand in the texts table of ParseOptions.
constexpr std::array<Parameter, 10> kParameters = {{
    {"--keys", "zipf hotspot uniform latest", "histogram"},
    {"--exponent", "zipf latest", ""},
    {"--hot-keys", "hotspot", ""},
    {"--hot-share", "hotspot", ""},
    {"--scramble", "", "zipf hotspot"},
    {"--skew-seed", "skew", ""},
    {"--bound", "", "skew map"},
    {"--precision", "", "skew map"},
    {"--map", "map histogram", ""},
    {"--rest", "", "histogram"},
}};

// Compares whole words, so a name that is part of a longer one does not match. For "map histogram"
// and "histogram", the first word ends at 3 and differs; the search goes on from 4, finds no more
// spaces, and takes the end of the list, 13, as the end of the word.
bool Names(std::string_view list, std::string_view name) {
  for (size_t at = 0; at <= list.size();) {
    const size_t space = std::min(list.find(' ', at), list.size());
    if (list.substr(at, space - at) == name) return true;
    at = space + 1;
  }
  return false;
}

// An option error: the message, then the hint line.
struct Refusal {
  // Holds the message alone; the program's name and the hint are added where the Refusal is
  // caught.
  std::string message;
};

// Only the value is escaped. The option and the reason go in as they are, so they must be text
// that is fit for one line.
std::string InvalidValue(std::string_view option, std::string_view value, std::string_view why) {
  return "invalid value " + Quoted(value) + " for " + std::string(option) + ": " + std::string(why);
}

// The cast keeps the value only if max fits in T, which is why the int64_t callers pass INT64_MAX
// and not UINT64_MAX.
template <class T>
T Whole(std::string_view option, const std::string& text, uint64_t max) {
  const WholeResult result = ParseWhole(text, max);
  if (result.error != WholeError::kNone) {
    throw Refusal{InvalidValue(option, text, WholeErrorText(result.error, max))};
  }
  return static_cast<T>(result.value);
}

// Checks the form of the number and not its size: --hot-share 7 passes here.
double Number(std::string_view option, const std::string& text) {
  const std::optional<double> value = ParseDouble(text);
  if (!value) throw Refusal{InvalidValue(option, text, "not a number")};
  return *value;
}

// A whole number within min .. max, the range said in the refusal.
uint64_t InRange(std::string_view option, const std::string& text, uint64_t min, uint64_t max) {
  const std::string range = "must be from " + std::to_string(min) + " to " + std::to_string(max);
  const WholeResult result = ParseWhole(text, max);
  // Both ends of the range get the same message: for 1 to 1000000, the text 0 parses but is below
  // min, and 1000001 fails with kRange. Other errors, such as the syntax error of "ten", fall
  // through to Whole below, which reads the text again and throws with their own wording.
  if (result.error == WholeError::kRange ||
      (result.error == WholeError::kNone && result.value < min)) {
    throw Refusal{InvalidValue(option, text, range)};
  }
  return Whole<uint64_t>(option, text, max);
}

}  // namespace

std::string Options::Typed(std::string_view name) const {
  // Flags are never in this list, and an option typed with an empty value gives the same result as
  // one not given.
  for (const auto& [option, value] : typed) {
    if (option == name) return value;
  }
  return "";
}

std::string HintLine() {
  return "Try '" + std::string(kProgram) + " --help' for more information.\n";
}

std::optional<int> ParseOptions(int argc, const char* const* argv, Options* options, int out_fd,
                                int err_fd) {
  // The standard lets this be 0 where the number of cores is not known, hence the maximum with 1
  // wherever it is used.
  const unsigned cores = std::thread::hardware_concurrency();
  const std::string threads_help =
      "threads that draw (default: every core, here " + std::to_string(std::max(cores, 1U)) + ")";

  CLI::App app{std::string(kDescription), std::string(kProgram)};
  // A repeated option takes its last value, so --count 5 --count 6 means 6; CLI11 would otherwise
  // refuse the repetition. Options copy these defaults when they are added, so this has to come
  // before the loop that adds them.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.footer(std::string(kFooter));
  app.set_version_flag("--version", std::string(kProgram) + " " +
                                        std::to_string(skewgen::kVersionMajor) + "." +
                                        std::to_string(skewgen::kVersionMinor) + "." +
                                        std::to_string(skewgen::kVersionPatch));

  // Every value is read as text and checked here, so that each refusal says what it
  // refuses in this program's words.
  struct Text {
    std::string_view name;
    std::string_view type;
    std::string help;
    std::string value;
    // Owned by the CLI::App. Its count() tells an option that was given from one that was not,
    // even when the value is empty.
    CLI::Option* option = nullptr;
    bool flag = false;
    bool set = false;
  };
  // The order of the rows is the order of the help text and of Options::typed.
  std::vector<Text> texts = {
      {"--distribution",
       "NAME",
       "zipf, hotspot, uniform, latest, skew, map or\nhistogram (required)",
       {}},
      {"--keys",
       "N",
       "zipf, hotspot, uniform, latest: draw the keys\n0 .. N-1; histogram: its keys",
       {}},
      {"--exponent", "S", "zipf, latest: the exponent, above 0", {}},
      {"--hot-keys", "H", "hotspot: the number of hot keys, 1 .. N", {}},
      {"--hot-share", "F", "hotspot: the share of the draws they take, 0 .. 1", {}},
      {"--scramble", "SEED", "zipf, hotspot: keys scrambled by a bijection of SEED", {}},
      {"--skew-seed", "N", "skew: the skew's seed, as skewgen's -skewseed", {}},
      {"--bound", "N", "skew, map: the base values 0 .. N-1 (default 20)", {}},
      {"--precision", "N", "skew, map: their repetitions, 10 .. 299 (default 20)", {}},
      {"--map",
       "FILE",
       "map: lines key,share, histogram: lines key,weight,\nfrom FILE (- standard input)",
       {}},
      {"--rest",
       "F",
       "histogram: the share of the draws that the keys\n0 .. N-1 it does not list take (default "
       "0)",
       {}},
      {"--seed", "N", "the seed of the draws (default 1)", {}},
      {"--count", "N", "the number of rows (default 1000000)", {}},
      {"--columns", "K", "keys a row (default 1)", {}},
      {"--format", "FORMAT", "csv, tsv, raw (little-endian int64), npy (default csv)", {}},
      {"--header", "", "a first line of column names (csv, tsv)", {}, nullptr, true},
      {"--threads", "T", threads_help, {}},
      {"--shard", "I/K", "write slice I of K consecutive ones, 0 <= I < K", {}},
      {"--truth",
       "FILE",
       "write the likeliest keys, their probabilities and\nexpected counts in the data set to "
       "FILE, as CSV",
       {}},
      {"--truth-keys", "M", "how many keys --truth lists (default 10)", {}},
      {"--progress",
       "",
       "show the progress line where standard error is\nnot a terminal too",
       {},
       nullptr,
       true},
      {"--no-progress", "", "never show the progress line", {}, nullptr, true},
      {"--output", "FILE", "write to FILE (default: standard output)", {}},
  };
  // CLI11 keeps references to value and set and writes through them while parsing. The vector must
  // therefore not grow or be reallocated between this loop and the parse.
  for (Text& text : texts) {
    if (text.flag) {
      text.option = app.add_flag(std::string(text.name), text.set, text.help);
    } else {
      text.option = app.add_option(std::string(text.name), text.value, text.help);
      text.option->type_name(std::string(text.type));
    }
  }
  app.get_formatter()->column_width(24);

  std::string error;
  try {
    // Help and version arrive as exceptions too. Their classes and ArgumentMismatch derive from
    // ParseError, so the general handler has to stay last or it would report them as plain errors.
    // Values are still unchecked text here, which lets --help win over a bad value such as
    // --columns 0.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return WriteText(out_fd, app.help()) == 0 ? kExitOk : kExitFailed;
  } catch (const CLI::CallForVersion& version) {
    return WriteText(out_fd, std::string(version.what()) + "\n") == 0 ? kExitOk : kExitFailed;
  } catch (const CLI::ArgumentMismatch& mismatch) {
    // "--count: 1 required N missing" for an option given no value.
    const std::string_view text = mismatch.what();
    const size_t colon = text.find(':');
    error = text.starts_with("--") && text.ends_with(" missing") && colon != std::string::npos
                ? std::string(text.substr(0, colon)) + " needs a value"
                : OneLine(text);
  } catch (const CLI::ParseError& parse_error) {
    // CLI11 quotes arguments as they were typed.
    error = OneLine(parse_error.what());
  }

  Options parsed;
  // Options itself defaults to one thread; the default of one per core is set here.
  parsed.threads = std::max(cores, 1U);
  try {
    // A parser error joins the other refusals here, before any option is looked at. An empty error
    // means that the parse succeeded.
    if (!error.empty()) throw Refusal{error};
    // The result of the search is used without a test for the end, so the name must be one in
    // texts.
    auto given = [&texts](std::string_view name) -> const Text& {
      return *std::find_if(texts.begin(), texts.end(),
                           [name](const Text& text) { return text.name == name; });
    };
    auto is_given = [&given](std::string_view name) { return given(name).option->count() > 0; };
    for (const Text& text : texts) {
      if (text.option->count() > 0 && !text.flag) parsed.typed.emplace_back(text.name, text.value);
    }

    if (!is_given("--distribution")) {
      throw Refusal{
          "--distribution is required: zipf, hotspot, uniform, latest, skew, map or histogram"};
    }
    const std::string& name = given("--distribution").value;
    const auto* const distribution =
        std::find_if(kDistributions.begin(), kDistributions.end(),
                     [&name](const Distribution& d) { return d.name == name; });
    if (distribution == kDistributions.end()) {
      throw Refusal{
          InvalidValue("--distribution", name,
                       "not one of zipf, hotspot, uniform, latest, skew, map, histogram")};
    }
    parsed.distribution = distribution->kind;
    // Runs before any parameter's value is read, so an option that does not belong is refused as
    // such, even if its value is malformed as well.
    for (const Parameter& parameter : kParameters) {
      const bool required = Names(parameter.required_for, distribution->name);
      const bool belongs = required || Names(parameter.optional_for, distribution->name);
      if (required && !is_given(parameter.name)) {
        throw Refusal{"--distribution " + name + " needs " + std::string(parameter.name)};
      }
      if (!belongs && is_given(parameter.name)) {
        throw Refusal{std::string(parameter.name) + " does not apply to --distribution " + name};
      }
    }

    constexpr auto kInt64Max = static_cast<uint64_t>(INT64_MAX);
    auto value = [&given](std::string_view n) -> const std::string& { return given(n).value; };
    if (is_given("--keys")) parsed.keys = Whole<int64_t>("--keys", value("--keys"), kInt64Max);
    if (is_given("--exponent")) parsed.exponent = Number("--exponent", value("--exponent"));
    if (is_given("--hot-keys")) {
      parsed.hot_keys = Whole<int64_t>("--hot-keys", value("--hot-keys"), kInt64Max);
    }
    if (is_given("--hot-share")) parsed.hot_share = Number("--hot-share", value("--hot-share"));
    if (is_given("--scramble")) {
      parsed.scramble = Whole<uint64_t>("--scramble", value("--scramble"), UINT64_MAX);
    }
    if (is_given("--skew-seed")) {
      parsed.skew_seed = Whole<uint64_t>("--skew-seed", value("--skew-seed"), UINT64_MAX);
    }
    if (is_given("--bound")) parsed.bound = Whole<int64_t>("--bound", value("--bound"), kInt64Max);
    if (is_given("--precision")) {
      parsed.precision = Whole<int64_t>("--precision", value("--precision"), kInt64Max);
    }
    if (is_given("--map")) {
      parsed.map = value("--map");
      if (parsed.map.empty()) throw Refusal{InvalidValue("--map", "", "no file named")};
    }
    if (is_given("--rest")) {
      // The table can only say that --keys is optional for histogram; that --rest makes it
      // necessary is checked here.
      if (!is_given("--keys")) throw Refusal{"--rest needs --keys N, the keys it shares"};
      parsed.rest = Number("--rest", value("--rest"));
    }
    if (is_given("--seed")) parsed.seed = Whole<uint64_t>("--seed", value("--seed"), UINT64_MAX);
    if (is_given("--count")) parsed.count = Whole<uint64_t>("--count", value("--count"), kInt64Max);
    if (is_given("--columns")) {
      parsed.columns = InRange("--columns", value("--columns"), 1, kMaxColumns);
    }
    if (is_given("--format")) {
      const std::string& format = value("--format");
      // Matching against FormatName keeps the accepted words the same as those used in messages.
      const auto* const found = std::find_if(kFormats.begin(), kFormats.end(), [&format](Format f) {
        return FormatName(f) == format;
      });
      if (found == kFormats.end()) {
        throw Refusal{InvalidValue("--format", format, "not one of csv, tsv, raw, npy")};
      }
      parsed.format = *found;
    }
    parsed.header = is_given("--header");
    if (is_given("--threads")) {
      parsed.threads = InRange("--threads", value("--threads"), 1, kMaxThreads);
    }
    if (is_given("--shard")) {
      std::string why;
      const std::optional<Shard> shard = ParseShard(value("--shard"), &why);
      if (!shard) throw Refusal{InvalidValue("--shard", value("--shard"), why)};
      parsed.shard = *shard;
    }
    if (is_given("--truth")) {
      parsed.truth = value("--truth");
      if (parsed.truth.empty()) throw Refusal{InvalidValue("--truth", "", "no file named")};
    }
    if (is_given("--truth-keys")) {
      if (!is_given("--truth")) throw Refusal{"--truth-keys needs --truth FILE"};
      parsed.truth_keys = InRange("--truth-keys", value("--truth-keys"), 1, kMaxTruthKeys);
    }
    if (is_given("--progress") && is_given("--no-progress")) {
      throw Refusal{"--progress and --no-progress exclude each other"};
    }
    if (is_given("--progress")) parsed.progress = ProgressMode::kOn;
    if (is_given("--no-progress")) parsed.progress = ProgressMode::kOff;
    // An empty output stands for standard output, so "-" leaves the field alone. An empty name has
    // to be refused, or it would quietly mean standard output too.
    if (is_given("--output") && value("--output") != "-") {
      parsed.output = value("--output");
      if (parsed.output.empty()) throw Refusal{InvalidValue("--output", "", "no file named")};
    }

    // Waits until --format has been read, so the order in which the two options were typed does
    // not matter.
    if (parsed.header && !IsText(parsed.format)) {
      throw Refusal{"--header does not apply to --format " +
                    std::string(FormatName(parsed.format)) +
                    (parsed.format == Format::kNpy ? " (which has a header of its own)" : "")};
    }
    uint64_t total = 0;
    // Both tests are needed. A product above 64 bits is caught by the builtin, but
    // 9223372036854775807 rows of 2 keys make 18446744073709551614, which still fits in uint64_t
    // and is refused only by the comparison with INT64_MAX.
    if (__builtin_mul_overflow(parsed.count, parsed.columns, &total) || total > kInt64Max) {
      throw Refusal{"--count " + std::to_string(parsed.count) + " rows of --columns " +
                    std::to_string(parsed.columns) + " keys is more than 9223372036854775807 keys"};
    }
  } catch (const Refusal& refusal) {
    const int status =
        WriteText(err_fd, std::string(kProgram) + ": " + refusal.message + "\n" + HintLine());
    static_cast<void>(status);  // the refusal's status says enough
    return kExitRefused;
  }
  *options = std::move(parsed);
  return std::nullopt;
}

}  // namespace skewgen_keys
