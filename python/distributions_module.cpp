// The Python module's named key distributions: skewgen.Zipf, skewgen.Hotspot,
// skewgen.Histogram and skewgen.KeySampler, over the library's distributions.h. Registered into the
// module by RegisterDistributions (distributions_module.h).
#include "python/distributions_module.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/module_support.h"
#include "python/shared_sampler.h"
#include "skewgen/distributions.h"

namespace skewgen::python_module {

namespace {

// Returns `number` as a signed 64-bit integer; one outside that range is refused with
// `refusal`, the library's message for it.
int64_t Int64OrRefusal(const py::handle& number, std::string_view refusal) {
  // The optional is empty where ExactInt64 has no 64-bit value to give, and that ends here in a
  // ValueError with the wording the library itself uses, so a count too large for int64_t reads to
  // the caller like one that the library refused.
  if (std::optional<int64_t> value = ExactInt64(number)) return *value;
  throw py::value_error(std::string(refusal));
}

// Returns `number` as a float: a TypeError for what is none (a str, say).
double Float(const py::handle& number) {
  // PyFloat_AsDouble reports failure by returning -1.0, which is also a value a caller may pass,
  // so the error indicator decides between the two. The Python exception already set is passed on
  // unchanged.
  const double value = PyFloat_AsDouble(number.ptr());
  if (value == -1.0 && PyErr_Occurred() != nullptr) throw py::error_already_set();
  return value;
}

// None means no scramble at all, which differs from a scramble with seed 0; the optional keeps the
// two apart through the set-up, the repr and the pickle.
std::optional<uint64_t> ScrambleSeed(const py::handle& scramble) {
  if (scramble.is_none()) return std::nullopt;
  return Uint64(scramble, "scramble");
}

// Python's own repr gives the shortest digits that read back as the same double: 1e-09 stays
// 1e-09, where std::to_string would print 0.000000.
std::string FloatRepr(double value) { return py::repr(py::float_(value)).cast<std::string>(); }

// Returns the distribution of `result`, or raises its refusal: MemoryError for want of
// memory, else ValueError with the library's message, after the key and weight of the
// histogram's entry that it names.
skewgen::KeyDistribution DistributionOrRefusal(skewgen::KeyDistributionResult result) {
  // The error is tested before the distribution is touched. The message is copied into a string of
  // its own because the histogram cases below put a prefix before it.
  if (result.error) {
    std::string message(result.error.message);
    switch (result.error.code) {
      case skewgen::ErrorCode::kOutOfMemory:
        // error_already_set takes over the Python error that is pending when it is constructed, so
        // the error must be set first. Raised this way, the MemoryError carries the library's
        // message.
        PyErr_SetString(PyExc_MemoryError, message.c_str());
        throw py::error_already_set();
      case skewgen::ErrorCode::kWeightOutOfRange:
      case skewgen::ErrorCode::kKeyOutOfRange:
      case skewgen::ErrorCode::kKeyListedTwice:
        // For these three codes the error's value and share are read as the key and weight at
        // fault: a weight of -1.0 on key 7 gives "key 7, weight -1.0: " and then the message.
        // Other codes leave the message as it is.
        message = "key " + std::to_string(result.error.value) + ", weight " +
                  FloatRepr(result.error.share) + ": " + message;
        break;
      default:
        break;
    }
    throw py::value_error(message);
  }
  // Reached only when there is no error, as both refusals above throw. The distribution is moved
  // out, since result is this function's own parameter.
  return *std::move(result.distribution);
}

// Both arms are wrapped as py::object because the conditional needs one common type. The unsigned
// seed becomes a Python int of the same value, so one above 2**63 - 1 does not turn negative.
py::object ScrambleObject(const std::optional<uint64_t>& scramble) {
  return scramble ? py::object(py::int_(*scramble)) : py::object(py::none());
}

// Prints the seed as the constructor would take it back, so that the repr of a distribution reads
// as a call that makes an equal one.
std::string ScrambleRepr(const std::optional<uint64_t>& scramble) {
  return scramble ? std::to_string(*scramble) : "None";
}

// A distribution and what it was made from: Arguments(), which fix what it draws, are
// what a pickle of it keeps, and Identity() what it is equal and hashed by; Repr(),
// its __repr__.
struct PyZipf {
  // The fields stand in the order in which MakeZipf's braced return fills them; moving one means
  // changing that return too.
  skewgen::KeyDistribution distribution;
  int64_t n;
  double s;
  std::optional<uint64_t> scramble;

  // The length of the Arguments() tuple. Unpickling accepts a state of this many entries or one
  // more, so this constant, Arguments() and the matching Remade have to change together.
  static constexpr size_t kArguments = 3;
  // The order is that of MakeZipf's parameters, because Remade passes the entries back by
  // position.
  py::tuple Arguments() const { return py::make_tuple(n, s, ScrambleObject(scramble)); }
  // Plain numbers and None compare and hash by value in a Python tuple, so the arguments can serve
  // as the identity without any conversion.
  py::tuple Identity() const { return Arguments(); }

  std::string Repr() const {
    return "skewgen.Zipf(n=" + std::to_string(n) + ", s=" + FloatRepr(s) +
           ", scramble=" + ScrambleRepr(scramble) + ")";
  }
};

// A hotspot follows the same scheme as PyZipf, with four arguments in the order of MakeHotspot's
// parameters.
struct PyHotspot {
  skewgen::KeyDistribution distribution;
  int64_t n;
  int64_t hot_keys;
  double hot_share;
  std::optional<uint64_t> scramble;

  static constexpr size_t kArguments = 4;
  py::tuple Arguments() const {
    return py::make_tuple(n, hot_keys, hot_share, ScrambleObject(scramble));
  }
  // Equality goes by the arguments and not by the probabilities they lead to: Hotspot(10, 5, 0.5)
  // and Hotspot(10, 2, 0.2) both give each key 0.1, yet they are unequal.
  py::tuple Identity() const { return Arguments(); }

  std::string Repr() const {
    return "skewgen.Hotspot(n=" + std::to_string(n) + ", hot_keys=" + std::to_string(hot_keys) +
           ", hot_share=" + FloatRepr(hot_share) + ", scramble=" + ScrambleRepr(scramble) + ")";
  }
};

// A histogram: its own read-only copies of the keys and weights, which a pickle keeps
// (the library keeps no weights as given), the key count and the rest.
struct PyHistogram {
  skewgen::KeyDistribution distribution;
  // The distribution is built over this array's buffer in place, so the array is kept beside it.
  // Moving or copying an array_t passes on a reference to the same numpy array and leaves the
  // buffer where it is.
  py::array_t<int64_t> keys;
  py::array_t<double> weights;
  // Filled from the distribution even where the caller gave no n, so Histogram({3: 1.0}) holds 4
  // here and equals Histogram({3: 1.0}, n=4).
  int64_t n;
  double rest;

  static constexpr size_t kArguments = 4;
  // The arrays go in as they are, in the order given, which suits a pickle. This tuple could not
  // serve as the identity: numpy arrays compare element by element and cannot be hashed.
  py::tuple Arguments() const { return py::make_tuple(keys, weights, n, rest); }

  // The pairs in key order, as bytes, with n and rest: the same listing in another
  // order is the same histogram.
  py::tuple Identity() const {
    // Nothing is cached, so a comparison or a hash sorts and copies all the pairs again, which
    // shows in histograms of millions of keys.
    const auto k = keys.unchecked<1>();
    const auto w = weights.unchecked<1>();
    std::vector<size_t> order(static_cast<size_t>(k.shape(0)));
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Positions are sorted rather than the arrays, since keys and weights must move together and
    // the stored arrays keep the caller's order. Keys 5, 2 with weights 1.0, 3.0 give the order 1,
    // 0, and so the bytes of 2, 5 and of 3.0, 1.0. The sort need not be stable, as a key listed
    // twice is refused when the histogram is made.
    std::sort(order.begin(), order.end(), [&k](size_t a, size_t b) { return k(a) < k(b); });
    std::string key_bytes(order.size() * sizeof(int64_t), '\0');
    std::string weight_bytes(order.size() * sizeof(double), '\0');
    for (size_t i = 0; i < order.size(); ++i) {
      const int64_t key = k(order[i]);
      // The bytes are what is compared, and the two zeros differ there in the sign bit although
      // they are equal as numbers. Adding 0.0 turns -0.0 into 0.0 and changes no other weight.
      const double weight = w(order[i]) + 0.0;  // -0 is 0
      std::memcpy(&key_bytes[i * sizeof key], &key, sizeof key);
      std::memcpy(&weight_bytes[i * sizeof weight], &weight, sizeof weight);
    }
    // n and rest remain Python numbers and compare by value; the listing becomes two bytes
    // objects, which can be compared and hashed.
    return py::make_tuple(py::bytes(key_bytes), py::bytes(weight_bytes), n, rest);
  }

  std::string Repr() const {
    // The listing as a dict, its first few pairs where there are more.
    constexpr ssize_t kShown = 8;
    const auto k = keys.unchecked<1>();
    const auto w = weights.unchecked<1>();
    std::string listing = "{";
    // The bound is the smaller of the two counts, so an empty listing prints as {} and a long one
    // costs no more than eight pairs.
    for (ssize_t i = 0; i < std::min(k.shape(0), kShown); ++i) {
      if (i > 0) listing += ", ";
      listing += std::to_string(k(i)) + ": " + FloatRepr(w(i));
    }
    // With 10 keys the text is the first 8 pairs followed by ", ... (10 keys)"; with exactly 8
    // nothing is added.
    if (k.shape(0) > kShown) listing += ", ... (" + std::to_string(k.shape(0)) + " keys)";
    return "skewgen.Histogram(" + listing + "}, n=" + std::to_string(n) +
           ", rest=" + FloatRepr(rest) + ")";
  }
};

// The bound distributions, each a struct such as PyZipf (the distribution, what it
// was made from, and Repr()) whose class RegisterDistributions defines with
// AddGroundTruth: a new distribution adds its struct here and its class there.
template <class... Bound>
struct BoundDistributions {
  // Calls f with what `object` holds where it is one of them, and says whether it was.
  template <class F>
  static bool Visit(const py::handle& object, F f) {
    // The fold tries the types in turn and stops at the first match, so f runs at most once. The
    // comma expression turns the result of f, which may be void, into true. f is compiled for
    // every type in the list, so its body must be valid for all of them. isinstance also accepts
    // instances of Python subclasses.
    return ((py::isinstance<Bound>(object) && (f(Initialised<Bound>(object)), true)) || ...);
  }
};
using Distributions = BoundDistributions<PyZipf, PyHotspot, PyHistogram>;

PyZipf MakeZipf(const py::handle& n, const py::handle& s, const py::handle& scramble) {
  // The arguments are converted in the order of the signature, so with several wrong ones the
  // first that fails to convert decides the error; the library's range checks come after all the
  // conversions.
  const int64_t keys = Int64OrRefusal(n, skewgen::kKeyCountOutOfRange);
  const double exponent = Float(s);
  const std::optional<uint64_t> seed = ScrambleSeed(scramble);
  // The converted values are stored, not the objects passed in, so that the repr, the pickle and
  // equality work from the same numbers the library was given.
  return {DistributionOrRefusal(skewgen::MakeZipf(keys, exponent, seed)), keys, exponent, seed};
}

PyHotspot MakeHotspot(const py::handle& n, const py::handle& hot_keys, const py::handle& hot_share,
                      const py::handle& scramble) {
  const int64_t keys = Int64OrRefusal(n, skewgen::kKeyCountOutOfRange);
  // hot_keys gets its own refusal text, so that a value beyond int64_t is reported against the
  // right argument.
  const int64_t hot = Int64OrRefusal(hot_keys, skewgen::kHotKeysOutOfRange);
  const double share = Float(hot_share);
  const std::optional<uint64_t> seed = ScrambleSeed(scramble);
  return {DistributionOrRefusal(skewgen::MakeHotspot(keys, hot, share, seed)), keys, hot, share,
          seed};
}

// Returns `array` as a new read-only one-dimensional array of T: the histogram's own
// copy, read by the library in place. Keys must be integers, not floats cut short.
template <class T>
py::array_t<T> OwnCopy(const py::handle& array, const char* what) {
  // After the first time, the import is a lookup in Python's table of loaded modules. asarray
  // accepts lists as well as arrays and leaves an existing array's type alone, so the checks below
  // see what the caller really passed and not the result of a cast.
  const py::module_ numpy = py::module_::import("numpy");
  py::array given = numpy.attr("asarray")(array);
  // The span over the data and the one-dimensional accessors elsewhere rely on this; a single
  // number, which has no dimension, is refused as well as a table.
  if (given.ndim() != 1) {
    throw py::value_error(std::string("Histogram's ") + what + " must be one-dimensional");
  }
  const char kind = given.dtype().kind();
  if constexpr (std::is_same_v<T, int64_t>) {
    // An empty list becomes a float64 array in numpy, so the type is judged only where there are
    // elements; an empty listing goes on to the library. Booleans, floats and arrays of Python
    // objects are refused.
    if (given.size() > 0 && kind != 'i' && kind != 'u') {
      throw py::type_error("Histogram's keys must be integers, not of " +
                           py::str(given.dtype()).cast<std::string>());
    }
    // Unsigned keys beyond int64 would wrap in the cast.
    if (kind == 'u' && given.size() > 0 &&
        numpy.attr("max")(given).cast<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
      // The cast would turn 2**63 into -2**63 without an error. The emptiness test comes before
      // the maximum, which numpy refuses to take of an empty array.
      throw py::value_error(std::string(skewgen::kKeyOutOfRange));
    }
  } else if (given.size() > 0 && kind != 'f' && kind != 'i' && kind != 'u') {
    // Integers are accepted as weights and become doubles in the copy below, so those beyond 2**53
    // may be rounded. Booleans, complex numbers and strings are refused.
    throw py::type_error("Histogram's weights must be numbers, not of " +
                         py::str(given.dtype()).cast<std::string>());
  }
  // The copy is made even where the type already matches, so later changes to the caller's array
  // do not reach the histogram. C order makes the elements contiguous, which the spans need: a
  // slice such as a[::2] has gaps between its elements.
  py::array_t<T> copy = numpy.attr("array")(given, py::arg("dtype") = py::dtype::of<T>(),
                                            py::arg("copy") = true, py::arg("order") = "C");
  // The histogram hands out this very array as a property, while its draws and its hash depend on
  // the contents, so an assignment such as h.keys[0] = 1 has to raise.
  copy.attr("setflags")(py::arg("write") = false);
  return copy;
}

PyHistogram MakeHistogram(const py::handle& keys, const py::handle& weights, const py::handle& n,
                          const py::handle& rest) {
  py::array_t<int64_t> own_keys;
  py::array_t<double> own_weights;
  // Leaving out weights selects the mapping form. Both branches end with two read-only arrays that
  // belong to this call, and the rest of the function does not care which one ran.
  if (weights.is_none()) {
    // A mapping of key to weight.
    if (!py::hasattr(keys, "items")) {
      throw py::type_error("Histogram takes a dict of key to weight, or keys and weights, not " +
                           TypeName(keys));
    }
    // The arrays are sized once from the length, before iteration. Reading the items can run
    // Python code, a custom items() or a weight's __float__, so the count is checked again during
    // the loop and after it.
    const auto size = static_cast<ssize_t>(py::len(keys));
    own_keys = py::array_t<int64_t>(size);
    own_weights = py::array_t<double>(size);
    auto k = own_keys.mutable_unchecked<1>();
    auto w = own_weights.mutable_unchecked<1>();
    ssize_t i = 0;
    for (const py::handle item : keys.attr("items")()) {
      const auto pair = py::reinterpret_borrow<py::tuple>(item);
      // The accessors k and w do no bounds checking, so this test has to come before the writes:
      // one item more than the length promised would land past the end of both arrays.
      if (i == size) throw py::value_error("the mapping changed size while it was read");
      // The message quotes the key's Python repr, as a key that does not fit has no int64_t value
      // to print.
      const std::optional<int64_t> key = ExactInt64(pair[0]);
      if (!key) {
        throw py::value_error("key " + py::repr(pair[0]).cast<std::string>() + ": " +
                              std::string(skewgen::kKeyOutOfRange));
      }
      k(i) = *key;
      w(i) = Float(pair[1]);
      ++i;
    }
    // Too few items would leave the last elements uninitialised, since the arrays are created
    // without being cleared.
    if (i != size) throw py::value_error("the mapping changed size while it was read");
    own_keys.attr("setflags")(py::arg("write") = false);
    own_weights.attr("setflags")(py::arg("write") = false);
  } else {
    own_keys = OwnCopy<int64_t>(keys, "keys");
    own_weights = OwnCopy<double>(weights, "weights");
  }
  // The spans point into the numpy buffers and not into the array_t objects, so they remain valid
  // when the arrays are moved into the result.
  const std::span<const int64_t> key_span(own_keys.data(), static_cast<size_t>(own_keys.size()));
  const std::span<const double> weight_span(own_weights.data(),
                                            static_cast<size_t>(own_weights.size()));
  const double remaining = Float(rest);
  std::optional<int64_t> count;
  if (!n.is_none()) count = Int64OrRefusal(n, skewgen::kKeyCountOutOfRange);
  // Without n the range ends at the largest key listed, and no set of unlisted keys has been named
  // to receive the share. The comparison is also true for NaN, so a NaN rest without n is refused
  // here.
  if (!count && remaining != 0) {
    throw py::value_error("a remaining probability needs the key count n");
  }
  // Declared outside the block so that the result outlives it: turning an error into a Python
  // exception needs the interpreter lock, which is held again once the block ends.
  skewgen::KeyDistributionResult made;
  {
    // The arrays are this call's own, which no other thread can reach yet: the set-up,
    // a second or more for 10^7 keys, leaves the interpreter to the others.
    const py::gil_scoped_release unlocked;
    // The two-argument call leaves the key count to the library; the other passes it together with
    // the rest. Nothing inside this block may touch a Python object.
    made = count ? skewgen::MakeHistogram(key_span, weight_span, *count, remaining)
                 : skewgen::MakeHistogram(key_span, weight_span);
  }
  // Kept as a local because it is used twice: it goes into the struct, and it supplies the key
  // count, which is needed where the caller gave none.
  const skewgen::KeyDistribution distribution = DistributionOrRefusal(std::move(made));
  return {distribution, std::move(own_keys), std::move(own_weights), distribution.key_count(),
          remaining};
}

// Makes T again from its Arguments().
PyZipf Remade(const py::tuple& arguments, const PyZipf* /*type*/) {
  // The unnamed pointer selects the overload by its type and is never read; callers pass null.
  // Going through MakeZipf repeats all the checks on what a pickle holds. Entries after the third,
  // such as the attribute dict, are ignored.
  return MakeZipf(arguments[0], arguments[1], arguments[2]);
}
PyHotspot Remade(const py::tuple& arguments, const PyHotspot* /*type*/) {
  return MakeHotspot(arguments[0], arguments[1], arguments[2], arguments[3]);
}
PyHistogram Remade(const py::tuple& arguments, const PyHistogram* /*type*/) {
  // A pickle holds the weights as an array, so this takes the branch with separate keys and
  // weights, and the unpickled arrays are copied and made read-only again.
  return MakeHistogram(arguments[0], arguments[1], arguments[2], arguments[3]);
}

// Returns the library's distribution of a skewgen.Zipf, skewgen.Hotspot or
// skewgen.Histogram.
const skewgen::KeyDistribution& DistributionOf(const py::handle& object) {
  // Visit passes the struct by reference, so the address stays good after it returns. It points
  // into the Python object, and the caller must keep that object alive while using the reference.
  const skewgen::KeyDistribution* distribution = nullptr;
  if (!Distributions::Visit(object, [&](const auto& d) { distribution = &d.distribution; })) {
    throw py::type_error(
        "KeySampler takes a skewgen.Zipf, skewgen.Hotspot or skewgen.Histogram, not " +
        TypeName(object));
  }
  return *distribution;
}

// Returns the __repr__ of a distribution that DistributionOf takes.
std::string DistributionRepr(const py::handle& object) {
  // The string stays empty for an object of another type. The samplers pass the distribution they
  // were made from, which was checked at construction.
  std::string repr;
  Distributions::Visit(object, [&repr](const auto& d) { repr = d.Repr(); });
  return repr;
}

// A KeySampler of the library and the distribution it was made from; threads share
// it as SharedSampler says.
class PyKeySampler : public PythonSampler<skewgen::KeySampler> {
 public:
  // DistributionOf runs while the base class's arguments are being worked out, so an object of the
  // wrong type raises before any sampler exists. The distribution object is passed along too, for
  // the sampler to keep.
  PyKeySampler(const py::object& distribution, uint64_t seed, uint64_t stream)
      : PythonSampler(distribution, seed, stream,
                      skewgen::KeySampler(DistributionOf(distribution), seed, stream)) {}
};

// Returns the growing sampler that starts from `distribution`'s count, or raises the
// library's refusal.
skewgen::GrowingKeySampler GrowingFrom(const py::handle& distribution, uint64_t seed,
                                       uint64_t stream, skewgen::KeyAge likeliest) {
  // It stays empty in two cases: the object is none of the bound distributions, or it is a
  // Histogram, for which the visitor below assigns nothing. Both end in the same TypeError.
  std::optional<skewgen::GrowingKeySamplerResult> result;
  Distributions::Visit(distribution, [&](const auto& d) {
    using D = std::decay_t<decltype(d)>;
    // The choice must be made at compile time, because the lambda is also compiled for
    // PyHistogram, which has neither s nor hot_keys. The growing sampler is made from the original
    // arguments and not from the finished distribution, which is fixed to one count.
    if constexpr (std::is_same_v<D, PyZipf>) {
      result = skewgen::MakeGrowingZipf(d.n, d.s, seed, stream, likeliest, d.scramble);
    } else if constexpr (std::is_same_v<D, PyHotspot>) {
      result = skewgen::MakeGrowingHotspot(d.n, d.hot_keys, d.hot_share, seed, stream, likeliest,
                                           d.scramble);
    }
  });
  if (!result) {
    throw py::type_error("GrowingKeySampler takes a skewgen.Zipf or skewgen.Hotspot, not " +
                         TypeName(distribution));
  }
  if (result->error) {
    const std::string message(result->error.message);
    if (result->error.code == skewgen::ErrorCode::kOutOfMemory) {
      PyErr_SetString(PyExc_MemoryError, message.c_str());
      throw py::error_already_set();
    }
    throw py::value_error(message);
  }
  return *std::move(result->sampler);
}

skewgen::KeyAge LikeliestOf(const py::handle& likeliest) {
  // Anything that is not a str falls through to the same ValueError as an unknown word. The match
  // is exact, so "Oldest" is refused.
  if (py::isinstance<py::str>(likeliest)) {
    const auto name = likeliest.cast<std::string>();
    if (name == "oldest") return skewgen::KeyAge::kOldest;
    if (name == "newest") return skewgen::KeyAge::kNewest;
  }
  throw py::value_error("likeliest must be 'oldest' or 'newest'");
}

// Raises a growth's refusal, if it is one: MemoryError for want of memory,
// ValueError with the library's message for anything else.
void RaiseRefusal(const skewgen::Error& error) {
  // An Error converts to false when there is nothing to report, so a growth's result can be passed
  // here directly; the call returns normally on success.
  if (!error) return;
  const std::string message(error.message);
  if (error.code == skewgen::ErrorCode::kOutOfMemory) {
    PyErr_SetString(PyExc_MemoryError, message.c_str());
    throw py::error_already_set();
  }
  throw py::value_error(message);
}

// A GrowingKeySampler of the library and the distribution it started from; threads
// share it as SharedSampler says, its growths and ground truth under the same lock
// as its draws.
class PyGrowingKeySampler : public PythonSampler<skewgen::GrowingKeySampler> {
 public:
  PyGrowingKeySampler(const py::object& distribution, uint64_t seed, uint64_t stream,
                      skewgen::KeyAge likeliest)
      : PythonSampler(distribution, seed, stream,
                      GrowingFrom(distribution, seed, stream, likeliest)) {}
};

// The m of most_likely(m): a whole number from 0 on, else ValueError.
int64_t MostLikelyM(const py::handle& m) {
  const std::optional<int64_t> count = ExactInt64(m);
  // Zero is allowed and gives an empty list. The emptiness test comes first, as it guards the
  // dereference after it.
  if (!count || *count < 0) throw py::value_error("m must be from 0 to 2**63 - 1");
  return *count;
}

// How many keys most_likely(m) lists of n: min(m, n), refused past 2**20, since a pair
// in a list takes about 120 bytes.
size_t MostLikelyCount(int64_t m, int64_t n) {
  // The limit applies to the pairs returned, not to m: m = 10**9 over 5 keys gives 5, while m =
  // 2**20 + 1 over 2**30 keys is refused. At about 120 bytes a pair, the largest list takes some
  // 126 MB. Neither argument is negative here, so the cast keeps the value.
  const auto size = static_cast<size_t>(std::min(m, n));
  if (size > (size_t{1} << 20)) {
    throw py::value_error(
        "m must be at most 2**20 where the keys are more; probability(key) gives any key's");
  }
  return size;
}

// The likeliest keys as most_likely returns them: a list of (key, probability).
py::list PairList(const std::vector<skewgen::KeyProbability>& top) {
  py::list pairs;
  for (const skewgen::KeyProbability& p : top) pairs.append(py::make_tuple(p.key, p.probability));
  return pairs;
}

// The methods that Zipf, Hotspot and Histogram share, on T, their C++ type.
template <class T>
void AddGroundTruth(py::class_<T>& type) {
  // The property is defined for types that have a scramble field, so Zipf and Hotspot get it and
  // Histogram does not; a new distribution gets it by having the field.
  if constexpr (requires(const T& t) { t.scramble; }) {
    type.def_property_readonly(
        "scramble",
        [](const py::handle& self) { return ScrambleObject(Initialised<T>(self).scramble); },
        "The seed of the bijection that scrambles the keys, or None.");
  }
  type.def_property_readonly(
          "n", [](const py::handle& self) { return Initialised<T>(self).n; },
          "The number of keys: they are 0 .. n - 1.")
      .def(
          "probability",
          [](const py::handle& self, const py::handle& key) {
            // A key that is not a 64-bit integer cannot be drawn, so the answer is 0.0 and not an
            // error, in line with an integer outside the range.
            const std::optional<int64_t> exact = ExactInt64(key);
            return exact ? Initialised<T>(self).distribution.Probability(*exact) : 0.0;
          },
          py::arg("key"),
          "probability(key)\n\nThe probability that a draw gives key; 0.0 for one outside "
          "0 .. n - 1.")
      .def(
          "key_of_rank",
          [](const py::handle& self, const py::handle& rank) {
            const T& t = Initialised<T>(self);
            const std::optional<int64_t> exact = ExactInt64(rank);
            // With n = 10 the ranks are 0 to 9. A negative rank is an error and does not count
            // from the end as a Python list index would. The test for an empty optional must stay
            // first.
            if (!exact || *exact < 0 || *exact >= t.n) {
              throw py::index_error("rank must be from 0 to n - 1");
            }
            return t.distribution.KeyOfRank(*exact);
          },
          py::arg("rank"),
          "key_of_rank(rank)\n\nThe key of rank rank, 0 the likeliest (ties in rank order).")
      .def(
          "most_likely",
          [](const py::handle& self, const py::handle& m) {
            const T& t = Initialised<T>(self);
            // The vector's length tells MostLikely how many keys to give, so it is sized before
            // the call, and a refused m raises before anything is allocated.
            std::vector<skewgen::KeyProbability> top(MostLikelyCount(MostLikelyM(m), t.n));
            t.distribution.MostLikely(top);
            return PairList(top);
          },
          py::arg("m"),
          "most_likely(m)\n\nThe min(m, n) likeliest keys as a list of (key, probability),\n"
          "likeliest first (ties in rank order); m above 2**20 is refused where n is too.")
      .def("__repr__", [](const py::handle& self) { return Initialised<T>(self).Repr(); })
      // Equal where the arguments are, a subclass's instance too, as skews are.
      .def(
          "__eq__",
          [](const py::handle& self, const py::handle& other) -> py::object {
            // NotImplemented lets Python ask the other operand and then fall back on identity, so
            // comparing with an unrelated object gives False and does not raise.
            if (!py::isinstance<T>(other)) {
              return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            }
            // __hash__ below uses the same Identity(), which keeps equal objects on equal hashes;
            // a change to one has to be made to the other.
            return py::bool_(
                Initialised<T>(self).Identity().equal(Initialised<T>(other).Identity()));
          },
          py::arg("other"))
      .def("__hash__",
           [](const py::handle& self) { return py::hash(Initialised<T>(self).Identity()); })
      // A pickle remakes the distribution from its arguments, by any protocol, and
      // keeps a subclass's attributes, as a skew's does.
      .def("__reduce_ex__", ReduceAsNewObject<const py::handle&>, py::arg("protocol"))
      .def("__reduce__", ReduceAsNewObject<>)
      .def(py::pickle(
          [](const py::handle& self) {
            // The state is the arguments followed by the instance's __dict__, or by an empty dict
            // where it has none: a plain Zipf gives (n, s, scramble, {}).
            const py::tuple arguments = Initialised<T>(self).Arguments();
            return py::tuple(arguments + py::make_tuple(py::getattr(self, "__dict__", py::dict())));
          },
          [](const py::tuple& state) {
            constexpr size_t kCount = T::kArguments;
            // The attribute dict may be missing: a Zipf's state has 3 or 4 entries, a Hotspot's or
            // a Histogram's 4 or 5. The length is checked before Remade indexes into the tuple.
            if (state.size() != kCount && state.size() != kCount + 1) {
              throw py::value_error("not the state of a skewgen distribution");
            }
            const py::dict attributes =
                state.size() == kCount + 1 ? state[kCount].cast<py::dict>() : py::dict();
            // pybind11 takes the first of the pair as the C++ value and sets the second as the new
            // instance's __dict__. Remade reads the leading arguments and leaves the dict alone.
            return std::make_pair(Remade(state, static_cast<const T*>(nullptr)), attributes);
          }))
      .def(
          "sampler",
          [](const py::object& self, const py::handle& seed, const py::handle& stream) {
            // The result is not used: the call stands here so that whatever it raises comes before
            // a seed is drawn or the stream is converted.
            Initialised<T>(self);
            // pybind11 takes ownership of a returned raw pointer by default, so the sampler is
            // built in place and never copied or moved. self is taken as an object, not a handle,
            // because the sampler holds on to its distribution.
            return new PyKeySampler(self, SeedOrFresh(seed), Uint64(stream, "stream"));
          },
          py::arg("seed") = py::none(), py::arg("stream") = 0,
          "sampler(seed=None, stream=0)\n\nKeySampler(self, seed, stream).");
}

}  // namespace

void RegisterDistributions(py::module_& module) {
  // pybind11 finds numpy's API on the first array it makes, under a guard of static
  // initialisation: made here, at import, so that no thread is inside it at a fork,
  // which would leave the guard taken for ever in the child.
  static_cast<void>(py::array_t<int64_t>(0));
  py::class_<PyZipf> zipf(
      module, "Zipf",
      "Zipf(n, s, scramble=None)\n\n"
      "Zipf's law over the keys 0 .. n - 1 (n up to 2**63 - 1): the key of rank r,\n"
      "0 the likeliest, is drawn with probability (r + 1)**-s / H(n, s), for any\n"
      "exponent s > 0. The key of rank r is r itself, or, with a scramble seed, its\n"
      "image under a bijection of 0 .. n - 1 made from that seed. Exact but for the\n"
      "double arithmetic of the weights: each key's probability is within a relative\n"
      "2 x 16 (5 + 4 s ln n) 2**-53 of the formula. Sets up in about a millisecond or\n"
      "less and keeps at most 600 KiB, whatever n. Raises ValueError with the library's\n"
      "message for n below 1 or s not above 0. Equal by its arguments;\n"
      "immutable; pickles.");
  // MakeZipf takes bare handles, so pybind11 converts nothing beforehand: an n of 2**70 gets the
  // library's ValueError, not a complaint that no signature matches.
  zipf.def(py::init(&MakeZipf), py::arg("n"), py::arg("s"), py::arg("scramble") = py::none())
      .def_property_readonly(
          "s", [](const py::handle& self) { return Initialised<PyZipf>(self).s; }, "The exponent.")
      .def_property_readonly(
          "harmonic_number",
          [](const py::handle& self) {
            return Initialised<PyZipf>(self).distribution.harmonic_number();
          },
          "H(n, s), the sum of k**-s over k = 1 .. n, within a relative 2**-48.");
  AddGroundTruth(zipf);

  py::class_<PyHotspot> hotspot(
      module, "Hotspot",
      "Hotspot(n, hot_keys, hot_share, scramble=None)\n\n"
      "The keys 0 .. n - 1, of which the first hot_keys share hot_share of the draws\n"
      "evenly and the others the rest evenly; exact. The key of rank r (0 the\n"
      "likeliest) is r itself, or its image under the scramble seed's bijection; but\n"
      "where hot_share is below hot_keys / n, the hot keys are the least likely: the\n"
      "key of rank r is then (r + hot_keys) mod n, or its image.\n"
      "Raises ValueError with the library's message for n below 1, hot_keys outside\n"
      "1 .. n, hot_share outside 0 .. 1, or every key hot with a share below 1.\n"
      "Equal by its arguments; immutable; pickles.");
  hotspot
      .def(py::init(&MakeHotspot), py::arg("n"), py::arg("hot_keys"), py::arg("hot_share"),
           py::arg("scramble") = py::none())
      .def_property_readonly(
          "hot_keys", [](const py::handle& self) { return Initialised<PyHotspot>(self).hot_keys; })
      .def_property_readonly("hot_share", [](const py::handle& self) {
        return Initialised<PyHotspot>(self).hot_share;
      });
  AddGroundTruth(hotspot);

  py::class_<PyHistogram> histogram(
      module, "Histogram",
      "Histogram(keys, weights=None, n=None, rest=0.0)\n\n"
      "Weighted keys, a measured histogram replayed exactly: each listed key is drawn\n"
      "with probability its weight over the sum of the weights. keys is a dict of key\n"
      "to weight, or, with weights, two sequences or numpy arrays side by side (keys\n"
      "of integers, weights of numbers), read by the library in place from one copy\n"
      "that the histogram keeps. With n, the keys are 0 .. n - 1, and those not\n"
      "listed share rest of the draws evenly, the listed ones the rest, 1 - rest;\n"
      "without it, n is the largest key plus 1 and the keys not listed are never\n"
      "drawn. The key of rank r, 0 the likeliest, ties in key order. Each key's\n"
      "probability is within a relative 2**-49 of its weight's share. Raises\n"
      "ValueError with the library's message, after the key and weight it names, for\n"
      "a weight that is negative, NaN or infinite, a key listed twice or outside\n"
      "0 .. n - 1, weights all 0, or rest outside 0 .. 1. Equal by its pairs (in any\n"
      "order), n and rest; immutable; pickles.");
  histogram
      .def(py::init(&MakeHistogram), py::arg("keys"), py::arg("weights") = py::none(),
           py::arg("n") = py::none(), py::arg("rest") = 0.0)
      .def_property_readonly(
          "keys", [](const py::handle& self) { return Initialised<PyHistogram>(self).keys; },
          "The keys listed, as given: a read-only numpy array of int64.")
      .def_property_readonly(
          "weights", [](const py::handle& self) { return Initialised<PyHistogram>(self).weights; },
          "Their weights, as given: a read-only numpy array of float64.")
      .def_property_readonly(
          "rest", [](const py::handle& self) { return Initialised<PyHistogram>(self).rest; },
          "The probability that the keys not listed share.");
  AddGroundTruth(histogram);

  py::class_<PyKeySampler> sampler(
      module, "KeySampler",
      "KeySampler(distribution, seed=None, stream=0)\n\n"
      "Reproducible draws from a skewgen.Zipf, skewgen.Hotspot or skewgen.Histogram:\n"
      "the keys are fixed\n"
      "by (distribution, seed, stream), and are those the C++ library's KeySampler\n"
      "draws. A seed left out (None) is drawn from the OS (os.urandom); .seed says\n"
      "which it was, to draw the same again. Different streams of one seed never\n"
      "overlap. Draws release the GIL; threads that share a sampler draw one after\n"
      "another. Ctrl-C stops a long draw within a fraction of a second, and leaves\n"
      "the sampler where it was before the draw. In the child of os.fork() a draw\n"
      "that another thread had under way is undone likewise. A sampler does not\n"
      "pickle: make KeySampler(distribution, seed, stream) where it is needed.",
      // The sampler holds its distribution, which may hold it in turn.
      py::custom_type_setup(skewgen::python_module::TakePartInCollection<PyKeySampler>));
  sampler.def(py::init([](const py::object& distribution, const py::handle& seed,
                          const py::handle& stream) {
                // Called for its TypeError alone, so that a wrong distribution is reported before
                // a seed is drawn or the stream converted. The constructor looks the distribution
                // up again.
                DistributionOf(distribution);
                return new PyKeySampler(distribution, SeedOrFresh(seed), Uint64(stream, "stream"));
              }),
              py::arg("distribution"), py::arg("seed") = py::none(), py::arg("stream") = 0);
  DefineSamplerBasics(
      &sampler, "distribution", "The distribution it draws from.", "keys",
      [](const py::handle& distribution) { return DistributionRepr(distribution); });

  using Growing = PyGrowingKeySampler;
  using skewgen::GrowingKeySampler;
  py::class_<Growing> growing(
      module, "GrowingKeySampler",
      "GrowingKeySampler(distribution, seed=None, stream=0, likeliest='oldest')\n\n"
      "Draws from a skewgen.Zipf or skewgen.Hotspot whose key count grows: it starts\n"
      "at distribution.n keys, and grow(n) or insert() adds keys, after which every\n"
      "draw follows the exact law at the new count, as the distribution made at that\n"
      "count has it (a hotspot's hot keys stay; its cold ones grow). likeliest='newest'\n"
      "numbers the keys from the newest: the key of rank r is n - 1 - r, the key\n"
      "inserted last the likeliest. A scramble applies to the starting keys; with\n"
      "'newest' it is refused. The keys are fixed by (distribution, seed, stream,\n"
      "likeliest) and the sequence of draws and growths, and are those the C++\n"
      "library's GrowingKeySampler draws; a count reached by inserts one at a time or\n"
      "by one growth draws the same keys. Threads share it as KeySampler; it does not\n"
      "pickle.",
      py::custom_type_setup(skewgen::python_module::TakePartInCollection<Growing>));
  growing.def(py::init([](const py::object& distribution, const py::handle& seed,
                          const py::handle& stream, const py::handle& likeliest) {
                // likeliest is checked before the seed and the stream, and the distribution's type
                // last, while the sampler is being built. Given both a wrong likeliest and a wrong
                // distribution, the caller sees the ValueError.
                const skewgen::KeyAge age = LikeliestOf(likeliest);
                return new Growing(distribution, SeedOrFresh(seed), Uint64(stream, "stream"), age);
              }),
              py::arg("distribution"), py::arg("seed") = py::none(), py::arg("stream") = 0,
              py::arg("likeliest") = "oldest");
  DefineSamplerBasics(
      &growing, "distribution", "The distribution it started from.", "keys",
      [](const py::handle& distribution) { return DistributionRepr(distribution); });
  growing
      .def_property_readonly(
          "n",
          [](const py::handle& self) {
            // Even a plain read goes through Apply, since another thread may be in the middle of a
            // growth that changes the count.
            return Initialised<Growing>(self).Apply(
                [](GrowingKeySampler& g) { return g.key_count(); });
          },
          "The number of keys now: they are 0 .. n - 1.")
      .def_property_readonly(
          "likeliest",
          [](const py::handle& self) {
            return Initialised<Growing>(self).Apply([](GrowingKeySampler& g) {
              return g.likeliest() == skewgen::KeyAge::kNewest ? "newest" : "oldest";
            });
          },
          "'oldest' or 'newest': which keys are the likeliest.")
      .def(
          "grow",
          [](const py::handle& self, const py::handle& n) {
            const std::optional<int64_t> count = ExactInt64(n);
            // Refused with the constructor's message for a count outside the range, before the
            // sampler is touched.
            if (!count) throw py::value_error(std::string(skewgen::kKeyCountOutOfRange));
            // Grow returns its refusal as a value, which leaves Apply before it is turned into a
            // Python exception.
            RaiseRefusal(Initialised<Growing>(self).Apply(
                [&](GrowingKeySampler& g) { return g.Grow(*count); }));
          },
          py::arg("n"),
          "grow(n)\n\nRaises the key count to n. Raises ValueError for n below the count\n"
          "(the count itself is no change) and MemoryError where the table for n cannot\n"
          "be had, the sampler as it was.")
      .def(
          "insert",
          [](const py::handle& self) {
            // The insertion and the reading of the count share one Apply. In two separate calls,
            // another thread's insert could come between them, and both callers would be told the
            // same key.
            return Initialised<Growing>(self).Apply([](GrowingKeySampler& g) {
              RaiseRefusal(g.Insert());
              // From a count of 10 the insertion makes 11 and the new key is 10. This line is not
              // reached when the insertion is refused, as RaiseRefusal throws.
              return g.key_count() - 1;
            });
          },
          "insert()\n\nAdds one key and returns it: the count before the call.")
      .def(
          "probability",
          [](const py::handle& self, const py::handle& key) {
            const std::optional<int64_t> exact = ExactInt64(key);
            // Answered without waiting for the sampler, since no count could ever include such a
            // key.
            if (!exact) return 0.0;
            return Initialised<Growing>(self).Apply(
                [&](GrowingKeySampler& g) { return g.Probability(*exact); });
          },
          py::arg("key"),
          "probability(key)\n\nThe probability that a draw gives key at the current count;\n"
          "0.0 for one outside 0 .. n - 1.")
      .def(
          "key_of_rank",
          [](const py::handle& self, const py::handle& rank) {
            const std::optional<int64_t> exact = ExactInt64(rank);
            return Initialised<Growing>(self).Apply([&](GrowingKeySampler& g) {
              // The range test belongs inside Apply, so that the rank is checked against the same
              // count that KeyOfRank then uses.
              if (!exact || *exact < 0 || *exact >= g.key_count()) {
                throw py::index_error("rank must be from 0 to n - 1");
              }
              return g.KeyOfRank(*exact);
            });
          },
          py::arg("rank"),
          "key_of_rank(rank)\n\nThe key of rank rank at the current count, 0 the likeliest.")
      .def(
          "most_likely",
          [](const py::handle& self, const py::handle& m) {
            // m is checked before the lock is taken, as its own validity does not depend on the
            // count.
            const int64_t count = MostLikelyM(m);
            std::vector<skewgen::KeyProbability> top;
            Initialised<Growing>(self).Apply([&](GrowingKeySampler& g) {
              // The length depends on the current count, so it is worked out under the same lock
              // as the listing; between two locks a growth could change the count. A refusal for
              // too many pairs is thrown from inside Apply.
              top.resize(MostLikelyCount(count, g.key_count()));
              g.MostLikely(top);
            });
            // The Python list is built after Apply has returned, from a vector of this call's own,
            // so other threads' draws do not wait for it.
            return PairList(top);
          },
          py::arg("m"),
          "most_likely(m)\n\nThe min(m, n) likeliest keys at the current count as a list of\n"
          "(key, probability), likeliest first; m above 2**20 is refused where n is too.")
      .def_property_readonly(
          "harmonic_number",
          [](const py::handle& self) {
            return Initialised<Growing>(self).Apply(
                [](GrowingKeySampler& g) { return g.harmonic_number(); });
          },
          "H(n, s) at the current count for a Zipf, within a relative 2**-48; 0.0 for a\n"
          "hotspot.");
  // In place of DefineSamplerBasics's, which would stay the first overload.
  const auto repr = [](const py::handle& self) {
    auto& g = Initialised<Growing>(self);
    // Both values come from one Apply. The source, seed and stream are read outside it, as growing
    // the sampler does not change what it was made from.
    const auto [n, newest] = g.Apply([](GrowingKeySampler& s) {
      return std::pair{s.key_count(), s.likeliest() == skewgen::KeyAge::kNewest};
    });
    // The inner n is the count at the start and the last one the count now: Zipf(10, 1.0) after
    // two inserts, with seed 1, prints as skewgen.GrowingKeySampler(skewgen.Zipf(n=10, s=1.0,
    // scramble=None), seed=1, stream=0, likeliest='oldest') at n=12.
    return "skewgen.GrowingKeySampler(" + DistributionRepr(g.source()) +
           ", seed=" + std::to_string(g.seed()) + ", stream=" + std::to_string(g.stream()) +
           ", likeliest=" + (newest ? "'newest'" : "'oldest'") + ") at n=" + std::to_string(n);
  };
  // setattr replaces the attribute outright, where def would chain the new function behind the
  // existing one. is_method makes it bind to the instance, so that self is passed in.
  py::setattr(growing, "__repr__",
              py::cpp_function(repr, py::name("__repr__"), py::is_method(growing)));
}

}  // namespace skewgen::python_module
