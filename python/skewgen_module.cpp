// The Python module skewgen: the library's skews with their ground truth, and
// samplers that draw into numpy arrays with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "python/distributions_module.h"
#include "python/module_support.h"
#include "python/shared_sampler.h"
#include "skewgen/skewgen.h"

namespace skewgen::python_module {

namespace {

// Returns `number` as a signed 64-bit integer, one outside that range as the nearest
// end of it: the library refuses a bound or precision of 2**70 as it refuses 2**63 - 1.
int64_t SaturatedInt64(const py::handle& number) {
  if (std::optional<int64_t> value = ExactInt64(number)) return *value;
  return Index(number) > py::int_(0) ? std::numeric_limits<int64_t>::max()
                                     : std::numeric_limits<int64_t>::min();
}

// A skew and how it was made, which is what a pickle of it keeps: its seed, or the
// map it was made from.
struct PySkew {
  skewgen::Skew skew;
  std::optional<uint64_t> skewseed;
  skewgen::SkewMap map;
};

// Returns repr(share) as Python has it, one that is no number written so that it
// evaluates back.
std::string ShareRepr(double share) {
  if (std::isnan(share)) return "float('nan')";
  if (std::isinf(share)) return share > 0 ? "float('inf')" : "float('-inf')";
  return py::repr(py::float_(share)).cast<std::string>();
}

// Returns the skew of `result`, made from `bound` and `precision`, or raises the
// library's refusal: MemoryError for want of memory, ValueError with the library's
// message for anything else, which names the entry of the map it refuses, and for a
// corpus too large its size as the command line gives it, from the numbers given.
skewgen::Skew SkewOrRefusal(skewgen::SkewResult result, const py::int_& bound,
                            const py::int_& precision) {
  if (result.error) {
    std::string message(result.error.message);
    switch (result.error.code) {
      case skewgen::ErrorCode::kOutOfMemory:
        PyErr_SetString(PyExc_MemoryError, message.c_str());
        throw py::error_already_set();
      case skewgen::ErrorCode::kCorpusTooLarge:
        message = "corpus of " + py::str(py::handle(precision)).cast<std::string>() + " \u00d7 " +
                  py::str(py::handle(bound)).cast<std::string>() + " values is larger than " +
                  std::to_string(std::numeric_limits<int64_t>::max()) + " slots";
        break;
      case skewgen::ErrorCode::kShareOutOfRange:
      case skewgen::ErrorCode::kSkewDoesNotFit:
        message = "value " + std::to_string(result.error.value) + ", share " +
                  py::repr(py::float_(result.error.share)).cast<std::string>() + ": " + message;
        break;
      default:
        break;
    }
    throw py::value_error(message);
  }
  return *std::move(result.skew);
}

PySkew SkewFromSeed(const py::handle& skewseed, const py::handle& bound,
                    const py::handle& precision) {
  const uint64_t seed = Uint64(skewseed, "skewseed");
  // Converted once, so that a refusal names the numbers the skew was asked for.
  const py::int_ bound_number = Index(bound);
  const py::int_ precision_number = Index(precision);
  return {SkewOrRefusal(skewgen::MakeSkew(seed, SaturatedInt64(bound_number),
                                          SaturatedInt64(precision_number)),
                        bound_number, precision_number),
          seed,
          {}};
}

PySkew SkewFromMap(const py::handle& shares, const py::handle& bound, const py::handle& precision) {
  if (!py::isinstance<py::dict>(shares)) {
    throw py::type_error("from_map takes a dict of values to shares, not " + TypeName(shares));
  }
  // The items first, each key and share held: converting them runs their own code
  // (__index__, __float__), which may change the dict.
  const auto items = py::reinterpret_steal<py::list>(PyDict_Items(shares.ptr()));
  if (!items) throw py::error_already_set();
  skewgen::SkewMap map;
  for (const py::handle item : items) {
    const auto pair = py::reinterpret_borrow<py::tuple>(item);
    const std::optional<int64_t> value = ExactInt64(pair[0]);
    if (!value) throw py::value_error("a skewed value must fit in a signed 64-bit integer");
    const double percent = PyFloat_AsDouble(pair[1].ptr());
    if (percent == -1.0 && PyErr_Occurred() != nullptr) throw py::error_already_set();
    map[*value] = percent;
  }
  const py::int_ bound_number = Index(bound);
  const py::int_ precision_number = Index(precision);
  skewgen::Skew skew = SkewOrRefusal(
      skewgen::MakeSkewFromMap(map, SaturatedInt64(bound_number), SaturatedInt64(precision_number)),
      bound_number, precision_number);
  return {skew, std::nullopt, std::move(map)};
}

py::dict MapAsDict(const skewgen::SkewMap& map) {
  py::dict shares;
  for (const auto& [value, percent] : map) shares[py::int_(value)] = py::float_(percent);
  return shares;
}

// Returns the map as a dict's repr, in ascending order of value.
std::string MapRepr(const skewgen::SkewMap& map) {
  std::vector<std::pair<int64_t, double>> entries(map.begin(), map.end());
  std::sort(entries.begin(), entries.end());
  std::string text = "{";
  for (const auto& [value, percent] : entries) {
    if (text.size() > 1) text += ", ";
    text += std::to_string(value) + ": " + ShareRepr(percent);
  }
  return text + "}";
}

// A sampler of the library and the skew it was made from; threads share it as
// SharedSampler says.
class PySampler : public PythonSampler<skewgen::Sampler> {
 public:
  PySampler(const py::object& skew, uint64_t seed, uint64_t stream)
      : PythonSampler(skew, seed, stream,
                      skewgen::Sampler(Initialised<PySkew>(skew).skew, seed, stream)) {}
};

std::string SkewRepr(const PySkew& skew) {
  const std::string bound = std::to_string(skew.skew.bound());
  const std::string precision = std::to_string(skew.skew.precision());
  if (skew.skewseed) {
    return "skewgen.Skew(skewseed=" + std::to_string(*skew.skewseed) + ", bound=" + bound +
           ", precision=" + precision + ")";
  }
  return "skewgen.Skew.from_map(" + MapRepr(skew.map) + ", bound=" + bound +
         ", precision=" + precision + ")";
}

}  // namespace

// Adds the skews and their samplers to `module`, with its docstring and version.
void RegisterSkews(py::module_& module) {
  module.doc() =
      "Integer keys drawn from a corpus in which a few values, derived from a seed, are\n"
      "over-represented by fixed fractions; with the exact share of every value.\n\n"
      "    skew = skewgen.Skew()                    # the command line's defaults\n"
      "    sampler = skewgen.Sampler(skew, seed=42, stream=0)\n"
      "    keys = sampler.draw(1_000_000)           # numpy.ndarray of int64\n"
      "    skew.probability(10)                     # exactly 0.1\n\n"
      "The same (skew, seed, stream) draws the same values as the C++ library, on every\n"
      "machine and in every release of the same major version.";
  module.attr("__version__") = SKEWGEN_VERSION;

  const py::object named_tuple = py::module_::import("collections").attr("namedtuple");
  const py::object skewed_value =
      named_tuple("SkewedValue", "value share slots", py::arg("module") = "skewgen");
  skewed_value.attr("__doc__") =
      "A value the skew applied, its share of the corpus as given (a fraction: 0.0555\n"
      "is 5.55 %) and the slots it holds in the end.";
  // The share's name before it said that it is a fraction.
  skewed_value.attr("percent") =
      py::module_::import("builtins")
          .attr("property")(py::module_::import("operator").attr("itemgetter")(1), py::none(),
                            py::none(), "Alias of share, the fraction of the corpus.");
  module.attr("SkewedValue") = skewed_value;

  // A child of os.fork() may have been made while another thread held a sampler.
  skewgen::python_module::CountForks();

  // The signatures name the library's defaults; the strings live as long as the module.
  static const std::string skew_doc =
      "Skew(skewseed=" + std::to_string(skewgen::kDefaultSkewSeed) +
      ", bound=" + std::to_string(skewgen::kDefaultBound) +
      ", precision=" + std::to_string(skewgen::kDefaultPrecision) +
      ")\n\n"
      "The skew the command line makes from its seed, bound and precision: a corpus\n"
      "of bound x precision slots in which slot p holds p mod bound, with the seed's\n"
      "values written over blocks at its start. Raises ValueError with the library's\n"
      "message for a bound below 1 or a precision outside 10 .. 299, and with the\n"
      "command line's for a corpus of more than 2**63 - 1 slots (corpus of 20 x\n"
      "10**18 values ...). Immutable; pickles.";
  static const std::string from_map_doc =
      "from_map(shares, bound=" + std::to_string(skewgen::kDefaultBound) +
      ", precision=" + std::to_string(skewgen::kDefaultPrecision) +
      ")\n\n"
      "The skew of a dict of values to shares of the corpus (0.0555 is 5.55 % of its\n"
      "slots), applied as the command line applies a seed's: in ascending order of\n"
      "share, values of share 0 left out. Refuses as Skew() does, and with a\n"
      "ValueError that names the value for a share that is not a number from 0 to 1\n"
      "and for the first value whose block would run past the corpus's end.";
  py::class_<PySkew>(module, "Skew", skew_doc.c_str())
      .def(py::init(&SkewFromSeed), py::arg("skewseed") = skewgen::kDefaultSkewSeed,
           py::arg("bound") = skewgen::kDefaultBound,
           py::arg("precision") = skewgen::kDefaultPrecision)
      .def_static("from_map", &SkewFromMap, py::arg("shares"),
                  py::arg("bound") = skewgen::kDefaultBound,
                  py::arg("precision") = skewgen::kDefaultPrecision, from_map_doc.c_str())
      .def_property_readonly(
          "length", [](const py::handle& self) { return Initialised<PySkew>(self).skew.length(); },
          "The number of slots, bound x precision.")
      .def_property_readonly(
          "bound", [](const py::handle& self) { return Initialised<PySkew>(self).skew.bound(); },
          "The values of the base sequence are 0 .. bound - 1.")
      .def_property_readonly(
          "precision",
          [](const py::handle& self) { return Initialised<PySkew>(self).skew.precision(); },
          "How many times the base sequence is repeated.")
      .def_property_readonly(
          "min", [](const py::handle& self) { return Initialised<PySkew>(self).skew.min(); },
          "The smallest value that some slot holds.")
      .def_property_readonly(
          "max", [](const py::handle& self) { return Initialised<PySkew>(self).skew.max(); },
          "The largest value that some slot holds.")
      .def(
          "slots",
          [](const py::handle& self, const py::handle& value) {
            const PySkew& s = Initialised<PySkew>(self);
            const std::optional<int64_t> exact = ExactInt64(value);
            return exact ? s.skew.Slots(*exact) : 0;
          },
          py::arg("value"),
          "slots(value)\n\nThe number of slots that hold value; 0 for a value never drawn.")
      .def(
          "probability",
          [](const py::handle& self, const py::handle& value) {
            const PySkew& s = Initialised<PySkew>(self);
            const std::optional<int64_t> exact = ExactInt64(value);
            return exact ? s.skew.Probability(*exact) : 0.0;
          },
          py::arg("value"),
          "probability(value)\n\nslots(value) / length: the probability that a draw gives "
          "value.")
      .def_property_readonly(
          "skewed_values",
          [skewed_value](const py::handle& self) {
            py::list values;
            for (const skewgen::SkewedValue& v : Initialised<PySkew>(self).skew.skewed_values()) {
              values.append(skewed_value(v.value, v.percent, v.slots));
            }
            return values;
          },
          "The values the skew applied, in the order it applied them, as SkewedValue\n"
          "(value, share, slots) with their final slot counts.")
      .def("__repr__", [](const py::handle& self) { return SkewRepr(Initialised<PySkew>(self)); })
      // Equal where the corpora are, however the skews were made.
      .def(
          "__eq__",
          [](const py::handle& self, const py::handle& other) -> py::object {
            if (!py::isinstance<PySkew>(other))
              return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(Initialised<PySkew>(self).skew == Initialised<PySkew>(other).skew);
          },
          py::arg("other"))
      .def("__hash__",
           [](const py::handle& self) {
             // What equal corpora share.
             const skewgen::Skew& skew = Initialised<PySkew>(self).skew;
             return py::hash(py::make_tuple(skew.bound(), skew.precision(), skew.min(), skew.max(),
                                            skew.Slots(skew.min()), skew.Slots(skew.max())));
           })
      // A skew pickles as how it was made, and its subclass's attributes; under every
      // protocol the copy is made by __new__ and then __setstate__, as protocol 2 makes
      // it (the copy module's default, for protocols 0 and 1, would reach
      // object.__new__, which cannot make this type).
      .def("__reduce_ex__", ReduceAsNewObject<const py::handle&>, py::arg("protocol"))
      .def("__reduce__", ReduceAsNewObject<>)
      .def(py::pickle(
          [](const py::handle& self) {
            const PySkew& s = Initialised<PySkew>(self);
            const py::object origin =
                s.skewseed ? py::object(py::int_(*s.skewseed)) : py::object(MapAsDict(s.map));
            const py::object attributes = py::getattr(self, "__dict__", py::dict());
            return py::make_tuple(origin, s.skew.bound(), s.skew.precision(), attributes);
          },
          [](const py::tuple& state) {
            if (state.size() != 3 && state.size() != 4) {
              throw py::value_error("not the state of a skewgen.Skew");
            }
            const py::dict attributes = state.size() == 4 ? state[3].cast<py::dict>() : py::dict();
            if (py::isinstance<py::dict>(state[0])) {
              return std::make_pair(SkewFromMap(state[0], state[1], state[2]), attributes);
            }
            return std::make_pair(SkewFromSeed(state[0], state[1], state[2]), attributes);
          }));

  py::class_<PySampler> sampler(
      module, "Sampler",
      "Sampler(skew, seed=None, stream=0)\n\n"
      "Reproducible draws from a skew, every slot exactly as likely as every\n"
      "other: the values are fixed by (skew, seed, stream), and are those the\n"
      "C++ library's Sampler draws. A seed left out (None) is drawn from the OS\n"
      "(os.urandom); .seed says which it was, to draw the same again. Different\n"
      "streams of one seed never overlap, so that the workers of one job can take\n"
      "streams 0, 1, 2, ... Draws release the GIL; threads that share a sampler\n"
      "draw one after another. Ctrl-C stops a long draw within a fraction of a\n"
      "second, and leaves the sampler where it was before the draw. In the child\n"
      "of os.fork() a draw that another thread had under way is undone likewise.\n"
      "A sampler does not pickle: make Sampler(skew, seed, stream) where it is\n"
      "needed.",
      // The sampler holds its Skew, which may hold it in turn.
      py::custom_type_setup(skewgen::python_module::TakePartInCollection<PySampler>));
  sampler.def(
      py::init([](const py::object& skew, const py::handle& seed, const py::handle& stream) {
        if (!py::isinstance<PySkew>(skew)) {
          throw py::type_error("Sampler takes a skewgen.Skew, not " + TypeName(skew));
        }
        return new PySampler(skew, SeedOrFresh(seed), Uint64(stream, "stream"));
      }),
      py::arg("skew"), py::arg("seed") = py::none(), py::arg("stream") = 0);
  DefineSamplerBasics(&sampler, "skew", "The skew it draws from.", "values",
                      [](const py::handle& skew) { return SkewRepr(Initialised<PySkew>(skew)); });
}

}  // namespace skewgen::python_module

PYBIND11_MODULE(skewgen, module) {
  // The docstrings state each signature as Python's own functions show theirs; the
  // arguments are taken as Python objects, to give their own errors.
  pybind11::options options;
  options.disable_function_signatures();
  skewgen::python_module::GuardBaseNew();
  skewgen::python_module::RegisterSkews(module);
  skewgen::python_module::RegisterDistributions(module);
}
