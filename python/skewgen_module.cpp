// The Python module skewgen: the library's skews with their ground truth, and
// samplers that draw into numpy arrays with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "skewgen/skewgen.h"

namespace py = pybind11;

namespace {

// Returns the name of the type of `object`, for messages.
std::string TypeName(const py::handle& object) {
  return py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>();
}

// Returns operator.index(number): a Python int, or a TypeError for what is none.
py::int_ Index(const py::handle& number) {
  PyObject* index = PyNumber_Index(number.ptr());
  if (index == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::int_>(index);
}

// Returns `number` as a signed 64-bit integer, or nothing where it lies outside.
std::optional<int64_t> ExactInt64(const py::handle& number) {
  const py::int_ index = Index(number);
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0) return std::nullopt;
  if (value == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
  return value;
}

// Returns `number` as a signed 64-bit integer, one outside that range as the nearest
// end of it: the library refuses a bound or precision of 2**70 as it refuses 2**63 - 1.
int64_t SaturatedInt64(const py::handle& number) {
  if (std::optional<int64_t> value = ExactInt64(number)) return *value;
  return Index(number) > py::int_(0) ? std::numeric_limits<int64_t>::max()
                                     : std::numeric_limits<int64_t>::min();
}

// Returns `number` as an unsigned 64-bit integer; a ValueError names `what` where it
// lies outside 0 .. 2**64 - 1.
uint64_t Uint64(const py::handle& number, const char* what) {
  const py::int_ index = Index(number);
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.ptr());
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
    if (PyErr_ExceptionMatches(PyExc_OverflowError) == 0) throw py::error_already_set();
    PyErr_Clear();
    throw py::value_error(std::string(what) + " must be from 0 to 2**64 - 1");
  }
  return value;
}

// A skew and how it was made, which is what a pickle of it keeps: its seed, or the
// map it was made from.
struct PySkew {
  skewgen::Skew skew;
  std::optional<uint64_t> skewseed;
  skewgen::SkewMap map;
};

// Returns the object of type T that `self` holds. pybind11 would hand a method of one
// that only __new__ made (skewgen.Skew.__new__(skewgen.Skew)) uninitialised memory:
// a TypeError instead.
template <class T>
T& Initialised(const py::handle& self) {
  const py::detail::type_info* type = py::detail::get_type_info(typeid(T));
  if (type == nullptr || !py::isinstance<T>(self)) {
    throw py::type_error("not a skewgen object of the expected type: " + TypeName(self));
  }
  auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
  const py::detail::value_and_holder held = instance->get_value_and_holder(type);
  if (!held.holder_constructed()) {
    throw py::type_error(TypeName(self) + " object was made without __init__");
  }
  return *held.value_ptr<T>();
}

// Returns the skew of `result`, or raises the library's refusal: MemoryError for want
// of memory, ValueError with the library's message for anything else.
skewgen::Skew SkewOrRefusal(skewgen::SkewResult result) {
  if (result.error) {
    const std::string message(result.error.message);
    if (result.error.message == skewgen::kOutOfMemory) {
      PyErr_SetString(PyExc_MemoryError, message.c_str());
      throw py::error_already_set();
    }
    throw py::value_error(message);
  }
  return *std::move(result.skew);
}

PySkew SkewFromSeed(const py::handle& skewseed, const py::handle& bound,
                    const py::handle& precision) {
  const uint64_t seed = Uint64(skewseed, "skewseed");
  return {SkewOrRefusal(skewgen::MakeSkew(seed, SaturatedInt64(bound), SaturatedInt64(precision))),
          seed,
          {}};
}

PySkew SkewFromMap(const py::handle& shares, const py::handle& bound, const py::handle& precision) {
  if (!py::isinstance<py::dict>(shares)) {
    throw py::type_error("from_map takes a dict of values to shares, not " + TypeName(shares));
  }
  skewgen::SkewMap map;
  for (const auto& [key, share] : shares.cast<py::dict>()) {
    const std::optional<int64_t> value = ExactInt64(key);
    if (!value) throw py::value_error("a skewed value must fit in a signed 64-bit integer");
    const double percent = PyFloat_AsDouble(share.ptr());
    if (percent == -1.0 && PyErr_Occurred() != nullptr) throw py::error_already_set();
    map[*value] = percent;
  }
  skewgen::Skew skew = SkewOrRefusal(
      skewgen::MakeSkewFromMap(map, SaturatedInt64(bound), SaturatedInt64(precision)));
  return {skew, std::nullopt, std::move(map)};
}

py::dict MapAsDict(const skewgen::SkewMap& map) {
  py::dict shares;
  for (const auto& [value, percent] : map) shares[py::int_(value)] = py::float_(percent);
  return shares;
}

// A sampler of the library, one draw at a time: the lock keeps two threads that share
// a sampler from drawing into its state at once, while the GIL is released.
class PySampler {
 public:
  PySampler(py::object skew, uint64_t seed, uint64_t stream)
      : skew_(std::move(skew)),
        seed_(seed),
        stream_(stream),
        sampler_(Initialised<PySkew>(skew_).skew, seed, stream) {}

  const py::object& skew() const { return skew_; }
  uint64_t seed() const { return seed_; }
  uint64_t stream() const { return stream_; }

  py::array_t<int64_t> Draw(const py::handle& n) {
    const py::int_ index = Index(n);
    if (index < py::int_(0)) throw py::value_error("n must be at least 0");
    const std::optional<int64_t> count = ExactInt64(index);
    if (!count) throw py::value_error("n is too large for an array");
    // numpy's own refusal, MemoryError or ValueError, where it cannot have the array.
    py::array_t<int64_t> out(static_cast<py::ssize_t>(*count));
    Fill({out.mutable_data(), static_cast<size_t>(*count)});
    return out;
  }

  void FillBuffer(const py::handle& array);

 private:
  void Fill(std::span<int64_t> out) {
    const py::gil_scoped_release release;
    const std::lock_guard<std::mutex> lock(mutex_);
    sampler_.Fill(out);
  }

  py::object skew_;  // the Python Skew, whose skew the sampler shares
  uint64_t seed_;
  uint64_t stream_;
  std::mutex mutex_;
  skewgen::Sampler sampler_;
};

// A buffer taken from an object, released when it goes.
class Buffer {
 public:
  explicit Buffer(const py::handle& object) : view_() {
    // Read-only and strided buffers too, so that the refusal can say what is wrong.
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_FULL_RO) != 0) {
      if (PyErr_ExceptionMatches(PyExc_TypeError) == 0) throw py::error_already_set();
      PyErr_Clear();
      throw py::type_error("fill takes a numpy array of int64, not " + TypeName(object));
    }
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { PyBuffer_Release(&view_); }

  const Py_buffer& view() const { return view_; }

 private:
  Py_buffer view_;
};

// Whether a buffer's items are native signed 64-bit integers, as a numpy int64 array's
// are ("l" on Linux, "q" elsewhere; "=q" and "<q" as the struct module writes them).
bool HoldsInt64(const Py_buffer& view) {
  if (view.itemsize != 8 || view.format == nullptr) return false;
  const std::string format(view.format);
  if (format == "q" || format == "@q" || format == "=q") return true;
  if (format == "<q") return std::endian::native == std::endian::little;
  if (format == ">q" || format == "!q") return std::endian::native == std::endian::big;
  return (format == "l" || format == "@l") && sizeof(long) == 8;
}

void PySampler::FillBuffer(const py::handle& array) {
  const Buffer buffer(array);
  const Py_buffer& view = buffer.view();
  if (!HoldsInt64(view)) {
    const py::object dtype = py::getattr(array, "dtype", py::none());
    const std::string kind =
        dtype.is_none()
            ? "items of format '" + std::string(view.format != nullptr ? view.format : "B") + "'"
            : py::str(dtype).cast<std::string>();
    throw py::type_error("fill takes an array of int64, not of " + kind);
  }
  if (view.readonly != 0) {
    throw py::type_error("fill takes a writable array: this one is read-only");
  }
  if (PyBuffer_IsContiguous(&view, 'C') == 0) {
    throw py::type_error(
        "fill takes a C-contiguous array: this one is strided or in Fortran order");
  }
  Fill({static_cast<int64_t*>(view.buf), static_cast<size_t>(view.len / view.itemsize)});
}

std::string SkewRepr(const PySkew& skew) {
  const std::string bound = std::to_string(skew.skew.bound());
  const std::string precision = std::to_string(skew.skew.precision());
  if (skew.skewseed) {
    return "skewgen.Skew(skewseed=" + std::to_string(*skew.skewseed) + ", bound=" + bound +
           ", precision=" + precision + ")";
  }
  return "skewgen.Skew.from_map(" + py::repr(MapAsDict(skew.map)).cast<std::string>() +
         ", bound=" + bound + ", precision=" + precision + ")";
}

}  // namespace

void RegisterDistributions(py::module_& module);  // python/distributions_module.cpp

PYBIND11_MODULE(skewgen, module) {
  // The docstrings state each signature as Python's own functions show theirs; the
  // arguments are taken as Python objects, to give their own errors.
  py::options options;
  options.disable_function_signatures();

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
      named_tuple("SkewedValue", "value percent slots", py::arg("module") = "skewgen");
  skewed_value.attr("__doc__") =
      "A value the skew applied, its share as given and the slots it holds in the end.";
  module.attr("SkewedValue") = skewed_value;

  // The signatures name the library's defaults; the strings live as long as the module.
  static const std::string skew_doc =
      "Skew(skewseed=" + std::to_string(skewgen::kDefaultSkewSeed) +
      ", bound=" + std::to_string(skewgen::kDefaultBound) +
      ", precision=" + std::to_string(skewgen::kDefaultPrecision) +
      ")\n\n"
      "The skew the command line makes from its seed, bound and precision: a corpus\n"
      "of bound x precision slots in which slot p holds p mod bound, with the seed's\n"
      "values written over blocks at its start. Raises ValueError with the library's\n"
      "message for a bound below 1, a precision outside 10 .. 299 or a corpus of more\n"
      "than 2**63 - 1 slots. Immutable; pickles.";
  static const std::string from_map_doc =
      "from_map(shares, bound, precision=" + std::to_string(skewgen::kDefaultPrecision) +
      ")\n\n"
      "The skew of a dict of values to shares of the corpus (0.0555 is 5.55 % of its\n"
      "slots), applied as the command line applies a seed's: in ascending order of\n"
      "share, values of share NaN left out and those of share 0 too (unless a NaN or a\n"
      "negative share comes first, after which they take one slot), ended at the first\n"
      "value whose block would run past the corpus's end. Refuses as Skew() does.";
  py::class_<PySkew>(module, "Skew", skew_doc.c_str())
      .def(py::init(&SkewFromSeed), py::arg("skewseed") = skewgen::kDefaultSkewSeed,
           py::arg("bound") = skewgen::kDefaultBound,
           py::arg("precision") = skewgen::kDefaultPrecision)
      .def_static("from_map", &SkewFromMap, py::arg("shares"), py::arg("bound"),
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
          "(value, percent, slots) with their final slot counts.")
      .def("__repr__", [](const py::handle& self) { return SkewRepr(Initialised<PySkew>(self)); })
      .def(py::pickle(
          [](const py::handle& self) {
            const PySkew& s = Initialised<PySkew>(self);
            const py::object origin =
                s.skewseed ? py::object(py::int_(*s.skewseed)) : py::object(MapAsDict(s.map));
            return py::make_tuple(origin, s.skew.bound(), s.skew.precision());
          },
          [](const py::tuple& state) {
            if (state.size() != 3) throw py::value_error("not the state of a skewgen.Skew");
            if (py::isinstance<py::dict>(state[0])) {
              return SkewFromMap(state[0], state[1], state[2]);
            }
            return SkewFromSeed(state[0], state[1], state[2]);
          }));

  py::class_<PySampler>(
      module, "Sampler",
      "Sampler(skew, seed, stream=0)\n\n"
      "Reproducible draws from a skew, every slot exactly as likely as every\n"
      "other: the values are fixed by (skew, seed, stream), and are those the\n"
      "C++ library's Sampler draws. Different streams of one seed never overlap,\n"
      "so that the workers of one job can take streams 0, 1, 2, ... Draws\n"
      "release the GIL; threads that share a sampler draw one after another.")
      .def(py::init([](const py::object& skew, const py::handle& seed, const py::handle& stream) {
             if (!py::isinstance<PySkew>(skew)) {
               throw py::type_error("Sampler takes a skewgen.Skew, not " + TypeName(skew));
             }
             return new PySampler(skew, Uint64(seed, "seed"), Uint64(stream, "stream"));
           }),
           py::arg("skew"), py::arg("seed"), py::arg("stream") = 0)
      .def_property_readonly(
          "skew", [](const py::handle& self) { return Initialised<PySampler>(self).skew(); },
          "The skew it draws from.")
      .def_property_readonly(
          "seed", [](const py::handle& self) { return Initialised<PySampler>(self).seed(); })
      .def_property_readonly(
          "stream", [](const py::handle& self) { return Initialised<PySampler>(self).stream(); })
      .def(
          "draw",
          [](const py::handle& self, const py::handle& n) {
            return Initialised<PySampler>(self).Draw(n);
          },
          py::arg("n"),
          "draw(n)\n\nA new numpy.ndarray of the stream's next n values, of dtype int64.")
      .def(
          "fill",
          [](const py::handle& self, const py::handle& array) {
            Initialised<PySampler>(self).FillBuffer(array);
          },
          py::arg("array"),
          "fill(array)\n\nWrites the stream's next array.size values into array, in place,\n"
          "in C order: a writable, C-contiguous array of int64 of any shape. Raises\n"
          "TypeError for any other.")
      .def("__repr__", [](const py::handle& self) {
        const PySampler& s = Initialised<PySampler>(self);
        return "skewgen.Sampler(" + SkewRepr(Initialised<PySkew>(s.skew())) +
               ", seed=" + std::to_string(s.seed()) + ", stream=" + std::to_string(s.stream()) +
               ")";
      });
  RegisterDistributions(module);
}
