// What the Python module's two units share: the conversions of Python numbers, the
// check that an object was made by __init__, and the array a fill writes into.
#pragma once

#include <pybind11/pybind11.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace skewgen::python_module {

namespace py = pybind11;

// Returns the name of the type of `object`, for messages.
inline std::string TypeName(const py::handle& object) {
  return py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>();
}

// Returns operator.index(number): a Python int, or a TypeError for what is none.
inline py::int_ Index(const py::handle& number) {
  PyObject* index = PyNumber_Index(number.ptr());
  if (index == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::int_>(index);
}

// Returns `number` as a signed 64-bit integer, or nothing where it lies outside.
inline std::optional<int64_t> ExactInt64(const py::handle& number) {
  const py::int_ index = Index(number);
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0) return std::nullopt;
  if (value == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
  return value;
}

// Returns `number` as an unsigned 64-bit integer; a ValueError names `what` where it
// lies outside 0 .. 2**64 - 1.
inline uint64_t Uint64(const py::handle& number, const char* what) {
  const py::int_ index = Index(number);
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.ptr());
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
    if (PyErr_ExceptionMatches(PyExc_OverflowError) == 0) throw py::error_already_set();
    PyErr_Clear();
    throw py::value_error(std::string(what) + " must be from 0 to 2**64 - 1");
  }
  return value;
}

// Returns `seed` as Uint64 does, or for None one drawn from the OS (os.urandom), so
// that a sampler made without one draws anew in each run and its seed says how to
// draw the same again.
inline uint64_t SeedOrFresh(const py::handle& seed) {
  if (!seed.is_none()) return Uint64(seed, "seed");
  const auto random = py::module_::import("os").attr("urandom")(sizeof(uint64_t));
  const py::object integer = py::module_::import("builtins").attr("int");
  return Uint64(integer.attr("from_bytes")(random, "little"), "seed");
}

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

// Returns the object of type T that the Python object `self` holds, or nullptr where
// it holds none (yet, or any more): for the collector's calls, which need no checks
// of type and must not raise.
template <class T>
T* HeldOrNull(PyObject* self) {
  const py::detail::type_info* type = py::detail::get_type_info(typeid(T));
  if (type == nullptr) return nullptr;
  auto* instance = reinterpret_cast<py::detail::instance*>(self);
  const py::detail::value_and_holder held = instance->get_value_and_holder(type, false);
  if (!held || !held.holder_constructed()) return nullptr;
  return held.value_ptr<T>();
}

// Makes a type whose objects hold a T take part in the garbage collector: T's
// Traverse(visit, arg) visits the Python objects it holds, and Clear() lets them go,
// so that a cycle through one (an attribute of a subclass's instance) is collected.
// For py::custom_type_setup.
template <class T>
void TakePartInCollection(PyHeapTypeObject* heap_type) {
  PyTypeObject* type = &heap_type->ht_type;
  type->tp_flags |= Py_TPFLAGS_HAVE_GC;
  type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    T* held = HeldOrNull<T>(self);
    return held != nullptr ? held->Traverse(visit, arg) : 0;
  };
  type->tp_clear = [](PyObject* self) {
    if (T* held = HeldOrNull<T>(self)) held->Clear();
    return 0;
  };
}

// Returns a __reduce_ex__ (or, with no protocol, a __reduce__) for a type that does
// not pickle: a TypeError under every protocol, which says to make one by the call
// `make` where it is needed. Without them, protocols 0 and 1, and a direct call of
// __reduce__, would reach copyreg's reduction of a plain object, which cannot make a
// pybind11 type.
template <class... Protocol>
auto RefusedPickle(std::string make) {
  return [make = std::move(make)](const py::handle& self, Protocol... /*protocol*/) -> py::object {
    throw py::type_error("cannot pickle " + TypeName(self) + ": make " + make +
                         " where it is needed");
  };
}

// A __reduce_ex__ (or, with no protocol, a __reduce__) that pickles an object as
// __getstate__ has it: under every protocol the copy is made by __new__ and then
// __setstate__, as protocol 2 makes it. Its type's __init__ is not called, so that a
// subclass's own arguments do not matter; its attributes go in the state.
template <class... Protocol>
py::object ReduceAsNewObject(const py::handle& self, Protocol... /*protocol*/) {
  return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"),
                        py::make_tuple(py::type::handle_of(self)), self.attr("__getstate__")());
}

// pybind11's base of every bound type, pybind11_object, throws a C++ exception out of
// its __new__ when asked for an object of no bound type, which ends the interpreter;
// copyreg's reduction of a plain object asks it so (object.__reduce__(skew),
// copyreg._reduce_ex(skew, 0)), as does a call of the base itself. GuardBaseNew puts
// in its place a __new__ that raises TypeError instead, and otherwise does the same.
// Call once, at import.
inline newfunc base_new = nullptr;

inline PyObject* GuardedBaseNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  try {
    return base_new(type, args, kwargs);
  } catch (const std::exception& refusal) {
    PyErr_SetString(PyExc_TypeError, refusal.what());
    return nullptr;
  }
}

inline void GuardBaseNew() {
  auto* base = reinterpret_cast<PyTypeObject*>(py::detail::get_internals().instance_base);
  if (base->tp_new == GuardedBaseNew || base->tp_new == nullptr) return;
  base_new = base->tp_new;
  base->tp_new = GuardedBaseNew;
}

// The array that a fill writes into, taken from an object as a buffer and released
// when it goes: a writable, aligned, C-contiguous array of native int64, of any
// shape. Anything else is refused with a TypeError that says what is wrong with it.
// REQUIRES: the GIL held, to make and to destroy it.
class Int64Buffer {
 public:
  explicit Int64Buffer(const py::handle& object) : view_() {
    // Read-only and strided buffers too, so that the refusal can say what is wrong.
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_FULL_RO) != 0) {
      // numpy raises ValueError for the arrays it cannot show as a buffer
      // (datetime64, timedelta64): of the wrong type as much as the others.
      if (PyErr_ExceptionMatches(PyExc_TypeError) == 0 &&
          PyErr_ExceptionMatches(PyExc_ValueError) == 0) {
        throw py::error_already_set();
      }
      PyErr_Clear();
      const py::object dtype = py::getattr(object, "dtype", py::none());
      if (!dtype.is_none()) {
        throw py::type_error("fill takes an array of int64, not of " +
                             py::str(dtype).cast<std::string>());
      }
      throw py::type_error("fill takes a numpy array of int64, not " + TypeName(object));
    }
    // Released by the destructor from here on, whatever is refused below.
    taken_ = true;
    if (!HoldsInt64(view_)) {
      const py::object dtype = py::getattr(object, "dtype", py::none());
      const std::string kind =
          dtype.is_none() ? "items of format '" +
                                std::string(view_.format != nullptr ? view_.format : "B") + "'"
                          : py::str(dtype).cast<std::string>();
      Release();
      throw py::type_error("fill takes an array of int64, not of " + kind);
    }
    const char* refusal = nullptr;
    if (view_.readonly != 0) {
      refusal = "fill takes a writable array: this one is read-only";
    } else if (PyBuffer_IsContiguous(&view_, 'C') == 0) {
      refusal = "fill takes a C-contiguous array: this one is strided or in Fortran order";
    } else if (reinterpret_cast<uintptr_t>(view_.buf) % alignof(int64_t) != 0) {
      refusal = "fill takes an aligned array: this one's items are not at multiples of 8";
    }
    if (refusal != nullptr) {
      Release();
      throw py::type_error(refusal);
    }
  }
  Int64Buffer(const Int64Buffer&) = delete;
  Int64Buffer& operator=(const Int64Buffer&) = delete;
  ~Int64Buffer() { Release(); }

  // The array's items, in C order.
  std::span<int64_t> items() const {
    return {static_cast<int64_t*>(view_.buf), static_cast<size_t>(view_.len / view_.itemsize)};
  }

 private:
  // Whether a buffer's items are native signed 64-bit integers, as a numpy int64
  // array's are ("l" on Linux, "q" elsewhere; "=q" and "<q" as the struct module
  // writes them).
  static bool HoldsInt64(const Py_buffer& view) {
    if (view.itemsize != 8 || view.format == nullptr) return false;
    const std::string format(view.format);
    if (format == "q" || format == "@q" || format == "=q") return true;
    if (format == "<q") return std::endian::native == std::endian::little;
    if (format == ">q" || format == "!q") return std::endian::native == std::endian::big;
    return (format == "l" || format == "@l") && sizeof(long) == 8;
  }

  void Release() {
    if (taken_) PyBuffer_Release(&view_);
    taken_ = false;
  }

  Py_buffer view_;
  bool taken_ = false;
};

}  // namespace skewgen::python_module
