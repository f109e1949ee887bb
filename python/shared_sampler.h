// A C++ sampler that several Python threads may share, for skewgen.Sampler and
// skewgen.KeySampler alike: one draw at a time, with the GIL released while it draws;
// Ctrl-C honoured during a long draw and during the wait for another thread's; a draw
// all or nothing; and the child of os.fork() able to draw whatever the threads of its
// parent were doing.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "python/module_support.h"

namespace skewgen::python_module {

// Which process of a line of forks this is: one more in each child of os.fork(), in
// which a sampler's lock that a thread of the parent held has no one to give it back.
// A count, not a process id, which a child may share with an ancestor long gone, and
// looked at by each sampler's next draw, so that no list of samplers is kept for the
// fork. Under the GIL.
inline uint64_t fork_generation = 0;

// Registers with os.register_at_fork the count of forks that SharedSampler goes by.
// Call once, at import.
inline void CountForks() {
  py::module_::import("os").attr("register_at_fork")(
      py::arg("after_in_child") = py::cpp_function([] { ++fork_generation; }));
}

// Returns whether this is the thread that handles signals. REQUIRES: the GIL held.
inline bool InMainThread() {
  const py::module_ threading = py::module_::import("threading");
  const py::object main = threading.attr("main_thread")().attr("ident");
  return main.equal(threading.attr("get_ident")());
}

// A thread that waits for a sampler another one draws from looks for signals this
// often, so that Ctrl-C stops the wait too.
inline constexpr std::chrono::milliseconds kLockWait{20};

// Raises what a signal handler raised (KeyboardInterrupt for Ctrl-C), if a signal came.
inline void CheckSignals() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// A draw in the main thread takes the GIL back to look for signals about this often,
// at the clock after each piece of kPieceValues values. Elsewhere a draw is one piece: only the
// main thread handles signals.
inline constexpr std::chrono::milliseconds kSignalInterval{50};
inline constexpr size_t kPieceValues = size_t{1} << 18;

// A sampler of the library, S (skewgen::Sampler, skewgen::KeySampler: a copyable
// value with Fill(std::span<int64_t>)), that Python threads share. Its lock keeps two
// threads from drawing into its state at once while the GIL is released; a thread
// waits for it without the GIL, looking for signals every kLockWait.
//
// A draw is all or nothing, for it keeps a copy of the sampler from where it began:
// one that a signal's exception ends (Ctrl-C's KeyboardInterrupt) leaves the sampler
// where it was before the call, never part of the way through its values, and so does
// one that another thread of the parent had under way for the child of a fork, whose
// sampler goes on from where that draw began, never from state half written. (A fill
// may have written part of its array.) The child finds the lock free: its first draw
// makes it anew, seeing a new fork_generation.
template <class S>
class SharedSampler {
 public:
  explicit SharedSampler(S sampler) : sampler_(sampler), start_(std::move(sampler)) {}
  SharedSampler(const SharedSampler&) = delete;
  SharedSampler& operator=(const SharedSampler&) = delete;

  // Writes the stream's next out.size() values into `out`, after the draws of other
  // threads under way, with the GIL released. Raises a signal's exception, the
  // sampler where it was before the call; and RuntimeError for a draw from within
  // this thread's own draw from it (a signal handler's), which could never begin.
  // REQUIRES: the GIL held.
  void Fill(std::span<int64_t> out) {
    const bool in_pieces = out.size() > kPieceValues && InMainThread();
    std::unique_lock<std::timed_mutex> turn = TakeTurn();
    start_ = sampler_;
    drawing_ = true;
    drawer_ = PyThread_get_thread_ident();
    bool whole = true;
    if (in_pieces) {
      whole = FillInPieces(out);
    } else {
      const py::gil_scoped_release release;
      sampler_.Fill(out);
    }
    if (!whole) sampler_ = start_;
    drawing_ = false;
    turn.unlock();
    if (!whole) throw py::error_already_set();
  }

  // Returns f(sampler) for f, a quick call (a growth, the ground truth), made under
  // the lock after the draws of other threads under way, with the GIL held.
  // REQUIRES: the GIL held.
  template <class F>
  decltype(auto) Apply(F f) {
    const std::unique_lock<std::timed_mutex> turn = TakeTurn();
    return f(sampler_);
  }

 private:
  // Returns the lock, once the draw under way (another thread's) is done; raises a
  // signal's exception that comes while it waits. REQUIRES: the GIL held.
  std::unique_lock<std::timed_mutex> TakeTurn() {
    // Before the fork's check: in the child, the thread that forked is the only one
    // whose draw can be under way still.
    if (drawing_ && drawer_ == PyThread_get_thread_ident()) {
      PyErr_SetString(PyExc_RuntimeError,
                      "the sampler is drawing in this thread: a signal handler cannot draw "
                      "from the sampler whose draw it interrupted");
      throw py::error_already_set();
    }
    if (generation_ != fork_generation) {
      // The first draw in the child of a fork, in which the threads of the parent
      // whose draw or wait held the lock are gone.
      new (&lock_) std::timed_mutex;
      if (drawing_) sampler_ = start_;
      drawing_ = false;
      generation_ = fork_generation;
    }
    std::unique_lock<std::timed_mutex> turn(lock_, std::try_to_lock);
    while (!turn.owns_lock()) {
      {
        const py::gil_scoped_release release;
        if (turn.try_lock_for(kLockWait)) break;
      }
      CheckSignals();
    }
    return turn;
  }

  // Fills `out` in pieces, the GIL released but for a look for signals every
  // kSignalInterval. Returns false, a signal's exception set, where one came before
  // the end. REQUIRES: the GIL held.
  bool FillInPieces(std::span<int64_t> out) {
    for (size_t done = 0; done < out.size();) {
      {
        const py::gil_scoped_release release;
        const auto until = std::chrono::steady_clock::now() + kSignalInterval;
        do {
          const size_t n = std::min(kPieceValues, out.size() - done);
          sampler_.Fill(out.subspan(done, n));
          done += n;
        } while (done < out.size() && std::chrono::steady_clock::now() < until);
      }
      if (done < out.size() && PyErr_CheckSignals() != 0) return false;
    }
    return true;
  }

  std::timed_mutex lock_;
  S sampler_;
  // Under the GIL and the lock: where the draw under way began, whether one is, and
  // the thread (its Python ident) that draws.
  S start_;
  bool drawing_ = false;
  unsigned long drawer_ = 0;
  uint64_t generation_ = fork_generation;  // under the GIL: when lock_ was last good
};

// Returns the shape that `size` gives, as numpy's Generator.integers takes it (an int,
// or a sequence of ints), and the number of values it holds.
inline std::pair<std::vector<py::ssize_t>, size_t> Shape(const py::handle& size) {
  py::list dimensions;
  if (PyIndex_Check(size.ptr()) != 0) {
    dimensions.append(size);
  } else if (PySequence_Check(size.ptr()) != 0 && PyUnicode_Check(size.ptr()) == 0 &&
             PyBytes_Check(size.ptr()) == 0 && PyByteArray_Check(size.ptr()) == 0) {
    dimensions = py::list(py::reinterpret_borrow<py::object>(size));
  } else {
    throw py::type_error("size must be an int or a tuple of ints, not " + TypeName(size));
  }
  std::vector<py::ssize_t> shape;
  constexpr auto kMost = static_cast<size_t>(std::numeric_limits<int64_t>::max());
  size_t count = 1;
  bool too_large = false;
  for (const py::handle dimension : dimensions) {
    const py::int_ index = Index(dimension);
    if (index < py::int_(0)) throw py::value_error("size must not be negative");
    const std::optional<int64_t> extent = ExactInt64(index);
    if (!extent) throw py::value_error("size is too large for an array");
    shape.push_back(static_cast<py::ssize_t>(*extent));
    const auto n = static_cast<size_t>(*extent);
    if (n != 0 && count > kMost / n) too_large = true;
    count = too_large ? kMost : count * n;
  }
  // An array of no values may have any other extents; numpy refuses those it cannot.
  if (std::find(shape.begin(), shape.end(), 0) != shape.end()) return {shape, 0};
  if (too_large) throw py::value_error("size is too large for an array");
  return {shape, count};
}

// A Python sampler over S: the Python object it was made from (a Skew, a Zipf, ...),
// which it keeps alive and shows to the garbage collector, its seed and stream, and
// the C++ sampler its threads share. The C++ sampler keeps its own share of what it
// draws from, so letting the Python object go (a cycle's clearing) leaves it whole.
template <class S>
class PythonSampler {
 public:
  PythonSampler(py::object source, uint64_t seed, uint64_t stream, S sampler)
      : source_(std::move(source)), seed_(seed), stream_(stream), sampler_(std::move(sampler)) {}

  const py::object& source() const { return source_; }
  uint64_t seed() const { return seed_; }
  uint64_t stream() const { return stream_; }

  // The Python objects it holds, for the garbage collector.
  int Traverse(visitproc visit, void* arg) {
    Py_VISIT(source_.ptr());
    return 0;
  }
  void Clear() { source_ = py::none(); }

  // SharedSampler::Fill, into `out` or into a writable numpy array of int64.
  // REQUIRES: the GIL held.
  void Fill(std::span<int64_t> out) { sampler_.Fill(out); }
  // SharedSampler::Apply.
  template <class F>
  decltype(auto) Apply(F f) {
    return sampler_.Apply(std::move(f));
  }
  void FillBuffer(const py::handle& array) {
    const Int64Buffer buffer(array);
    sampler_.Fill(buffer.items());
  }

  // Returns the stream's next values as numpy's Generator.integers does for `size`:
  // one value, a numpy.int64, for None; otherwise a new array of that size or shape.
  py::object Draw(const py::handle& size) {
    if (size.is_none()) {
      int64_t value = 0;
      Fill({&value, 1});
      return py::module_::import("numpy").attr("int64")(value);
    }
    auto [shape, count] = Shape(size);
    // numpy's own refusal, MemoryError or ValueError, where it cannot have the array.
    py::array_t<int64_t> out(shape);
    Fill({out.mutable_data(), count});
    return out;
  }

 private:
  py::object source_;
  uint64_t seed_;
  uint64_t stream_;
  SharedSampler<S> sampler_;
};

// Defines on `type`, the Python class of a PythonSampler P, what every sampler type
// has besides its draws: a property `source` for the object it was made from, with
// `source_doc`; seed and stream; fill; the refusal to pickle; and the repr, in which
// source_repr(object) stands for that object. `items` names what it draws ("values",
// "keys").
template <class P, class SourceRepr>
void DefineSamplerBasics(py::class_<P>* type, const std::string& source,
                         const std::string& source_doc, const std::string& items,
                         SourceRepr source_repr) {
  const std::string name = py::str(type->attr("__name__"));
  // pybind11 copies what a definition says into the objects it makes; these last
  // only as long as the definitions.
  const std::string draw_doc =
      "draw(size=None)\n\nThe stream's next " + items +
      " as numpy's Generator.integers gives them: for a\nsize of n, a new numpy.ndarray of n "
      "of dtype int64; for a shape such as\n(1000, 10), one of that shape, filled in C order; "
      "for None, a\nsingle numpy.int64.";
  const std::string fill_doc =
      "fill(array)\n\nWrites the stream's next array.size " + items +
      " into array, in place, in C\norder: a writable, aligned, C-contiguous array of int64 of "
      "any shape.\nRaises TypeError for any other.";
  type->def_property_readonly(
          source.c_str(), [](const py::handle& self) { return Initialised<P>(self).source(); },
          source_doc.c_str())
      .def_property_readonly(
          "seed", [](const py::handle& self) { return Initialised<P>(self).seed(); },
          "The seed it was made with, or the one drawn from the OS for it.")
      .def_property_readonly(
          "stream", [](const py::handle& self) { return Initialised<P>(self).stream(); },
          "The stream of the seed that it draws.")
      .def(
          "draw",
          [](const py::handle& self, const py::handle& size) {
            return Initialised<P>(self).Draw(size);
          },
          py::arg("size") = py::none(), draw_doc.c_str())
      // draw(n=...), as it was before it took numpy's name.
      .def(
          "draw",
          [](const py::handle& self, const py::handle& n) {
            if (n.is_none()) throw py::type_error("n must be an int or a tuple of ints");
            return Initialised<P>(self).Draw(n);
          },
          py::arg("n"))
      .def(
          "fill",
          [](const py::handle& self, const py::handle& array) {
            Initialised<P>(self).FillBuffer(array);
          },
          py::arg("array"), fill_doc.c_str())
      .def("__reduce_ex__",
           RefusedPickle<const py::handle&>(name + "(" + source + ", seed, stream)"),
           py::arg("protocol"))
      .def("__reduce__", RefusedPickle<>(name + "(" + source + ", seed, stream)"))
      .def("__repr__", [name, source_repr](const py::handle& self) {
        const P& s = Initialised<P>(self);
        return "skewgen." + name + "(" + source_repr(s.source()) +
               ", seed=" + std::to_string(s.seed()) + ", stream=" + std::to_string(s.stream()) +
               ")";
      });
}

}  // namespace skewgen::python_module
