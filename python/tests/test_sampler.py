"""Samplers from Python: the C++ library's values, however the stream is drawn; their
distribution; the arrays and numbers turned down; two threads drawing at once; and
memory. What Sampler shares with KeySampler, threads sharing one, Ctrl-C, fork,
pickling and the collector, test_shared_sampler.py tests."""

import array
import math
import os
import threading

import numpy as np
import pytest

import skewgen
from chi_square import chi_square_bounds
from support import run_python

# The cases that the C++ library's known answers pin (SamplerTest.KnownAnswers), and
# a few more: (skewseed, bound, precision, seed, stream).
STREAMS = [
    (22111100, 20, 20, 0, 0),
    (22111100, 20, 20, 22111100, 1),
    (22111100, 1000000, 20, 42, 2**40),
    (0xDEADBEEF, 1000000000, 20, 7, 3),
    (22111100, 1000000000000000, 20, 1, 0),
    (22111100, 1, 10, 2**64 - 1, 2**64 - 1),  # one value, 0, whatever the engine gives
    (2**58, 4096 // 16, 16, 9, 5),  # the longest row drawn from a table; a negative value
    (2**58, 4097, 10, 9, 5),  # the shortest one worked out slot by slot
]
COUNT = 3000

# Each type of sampler, as the Python that makes one.
SAMPLERS = {
    "Sampler": "skewgen.Sampler(skewgen.Skew(bound=1000), 8)",
    "KeySampler": "skewgen.KeySampler(skewgen.Zipf(10, 1.0), 1)",
}
EACH_TYPE = pytest.mark.parametrize("make", SAMPLERS.values(), ids=SAMPLERS.keys())


def made(make):
    return eval(make, {"skewgen": skewgen})


@pytest.mark.parametrize("skewseed, bound, precision, seed, stream", STREAMS)
def test_draws_are_the_librarys(reference, skewseed, bound, precision, seed, stream):
    expected = np.array(reference(skewseed, bound, precision, seed, stream, COUNT), np.int64)
    skew = skewgen.Skew(skewseed, bound, precision)

    drawn = skewgen.Sampler(skew, seed, stream).draw(COUNT)
    assert (drawn.dtype, drawn.shape, drawn.flags.c_contiguous) == (np.int64, (COUNT,), True)
    assert np.array_equal(drawn, expected)

    # The same stream by draws and fills of every size from 0 to 10, one sampler.
    sampler = skewgen.Sampler(skew, seed, stream)
    parts, size, total = [], 0, 0
    while total < COUNT:
        n = min(size, COUNT - total)
        if size % 2:
            parts.append(sampler.draw(n))
        else:
            part = np.full(n, -1, np.int64)
            sampler.fill(part)
            parts.append(part)
        total += n
        size = (size + 1) % 11
    assert np.array_equal(np.concatenate(parts), expected)

    # A C-contiguous array of any shape is filled in C order.
    block = np.empty((3, 10, COUNT // 30), np.int64)
    skewgen.Sampler(skew, seed, stream).fill(block)
    assert np.array_equal(block.reshape(-1), expected)


def test_draw_returns_a_new_array_each_time():
    sampler = skewgen.Sampler(skewgen.Skew(), 1)
    first, second = sampler.draw(100), sampler.draw(100)
    assert first.base is None and second.base is None and first.flags.writeable
    assert not np.shares_memory(first, second)
    assert sampler.draw(0).shape == (0,)


@pytest.mark.parametrize("bound", [20, 10**6])
def test_chi_square_against_the_exact_probabilities(bound):
    skew = skewgen.Skew(bound=bound)
    n = 10**7
    values = np.empty(n, np.int64)
    skewgen.Sampler(skew, seed=2024).fill(values)
    assert values.min() >= skew.min and values.max() <= skew.max
    observed = np.bincount(values - skew.min, minlength=skew.max - skew.min + 1)
    expected = n * np.array([skew.probability(v) for v in range(skew.min, skew.max + 1)])
    held = expected > 0
    assert not observed[~held].any(), "drew a value that holds no slot"
    statistic = (((observed - expected)[held]) ** 2 / expected[held]).sum()
    low, high = chi_square_bounds(held.sum() - 1)
    assert low < statistic < high


@pytest.mark.parametrize("n, error", [
    (-1, ValueError),
    (-(2**70), ValueError),
    (2**63, ValueError),  # more than an array can count
    (2**61, ValueError),  # numpy: more bytes than an array can have
    (10**12, MemoryError),  # 7.3 TiB, past the child's limit whatever the machine
    (2.0, TypeError),
    ("3", TypeError),
    ((2, -1), ValueError),
    ((2**32, 2**32), ValueError),  # 2^64 values
    ([3, 2.0], TypeError),
    ({3: 1}, TypeError),
])
@EACH_TYPE
def test_draw_of_a_number_turned_down(make, n, error):
    # In a child bounded in memory, should an allocation of 10^12 values succeed.
    said = run_python(
        "import sys, skewgen\n"
        f"sampler = {make}\n"
        "try:\n"
        f"    sampler.draw({n!r})\n"
        "    print('drew')\n"
        "except Exception as e:\n"
        "    print(next(c.__name__ for c in (MemoryError, ValueError, TypeError)\n"
        "               if isinstance(e, c)), e)\n"
        "print(*sampler.draw(3))\n")
    first, after = said.splitlines()
    assert first.split()[0] == error.__name__, said
    # Nothing was drawn: the stream goes on from its start.
    assert after.split() == [str(v) for v in made(make).draw(3)]


@EACH_TYPE
@pytest.mark.parametrize("size, shape", [
    (0, (0,)),
    (5, (5,)),
    (np.int64(4), (4,)),
    ((5,), (5,)),
    ((2, 3), (2, 3)),
    ([2, np.int8(3), 4], (2, 3, 4)),
    ((), ()),
    ((0, 4), (0, 4)),
    ((2**40, 0), (2**40, 0)),
])
def test_draw_takes_a_size_as_numpy_does(make, size, shape):
    count = math.prod(shape)
    stream = made(make).draw(count + 1)
    for call in ("draw(size)", "draw(size=size)", "draw(n=size)"):
        sampler = made(make)
        drawn = eval("sampler." + call, {"sampler": sampler, "size": size})
        assert (drawn.dtype, drawn.shape, drawn.flags.c_contiguous) == (np.int64, shape, True)
        assert np.array_equal(drawn.reshape(-1), stream[:count]), call
        # The stream goes on after the values drawn; draw() is one value, as numpy's.
        one = sampler.draw()
        assert type(one) is np.int64 and one == stream[count]


def read_only():
    a = np.zeros(8, np.int64)
    a.flags.writeable = False
    return a


@pytest.mark.parametrize("make", [
    lambda: np.zeros(8),
    lambda: np.zeros(8, np.int32),
    lambda: np.zeros(8, np.uint64),
    lambda: np.zeros(8, ">i8"),
    lambda: np.zeros(16, np.int64)[::2],
    lambda: np.zeros((4, 6), np.int64, order="F"),
    lambda: np.zeros((6, 4), np.int64).T,
    read_only,
    lambda: np.broadcast_to(np.int64(0), (8,)),
    lambda: memoryview(bytes(64)).cast("q"),
    lambda: [0] * 8,
    lambda: bytearray(64),
    lambda: None,
    lambda: np.frombuffer(bytearray(89), np.int64, offset=1, count=11),
    lambda: np.zeros(4, "M8[s]"),
    lambda: np.zeros(4, "m8[ns]"),
], ids=["float64", "int32", "uint64", "big-endian", "strided", "Fortran", "transposed",
        "read-only", "broadcast", "read-only-buffer", "list", "bytes", "None", "unaligned",
        "datetime64", "timedelta64"])
def test_fill_of_an_array_turned_down(make):
    target = make()
    before = np.array(target, copy=True) if target is not None else None
    sampler = skewgen.Sampler(skewgen.Skew(), 1)
    with pytest.raises(TypeError):
        sampler.fill(target)
    if before is not None:
        assert np.array_equal(np.asarray(target), before), "a refused array was written"
    assert np.array_equal(sampler.draw(5), skewgen.Sampler(skewgen.Skew(), 1).draw(5))


def flagged_unaligned():
    # numpy shows an array not flagged aligned as items of standard size, "=q", whether
    # they are aligned or not; these are.
    target = np.zeros(6, np.int64)
    target.flags.aligned = False
    return target


@pytest.mark.parametrize("make, form", [
    (lambda: memoryview(bytearray(48)).cast("q"), "q"),
    (lambda: memoryview(bytearray(48)).cast("@q"), "@q"),
    (flagged_unaligned, "=q"),
])
def test_fill_of_each_format_of_native_int64(make, form):
    target = make()
    assert memoryview(target).format == form
    skewgen.Sampler(skewgen.Skew(), 3).fill(target)
    filled = np.frombuffer(memoryview(target).cast("B"), np.int64)
    assert np.array_equal(filled, skewgen.Sampler(skewgen.Skew(), 3).draw(6))


@pytest.mark.parametrize("make", [
    lambda: array.array("q", bytes(8 * 6)),
    lambda: memoryview(bytearray(48)).cast("q"),
    lambda: np.zeros(6, np.longlong),
    lambda: np.zeros((), np.int64).reshape(1, 1, 1).repeat(6, axis=2),
], ids=["array.array", "memoryview", "longlong", "3-D"])
def test_fill_of_other_int64_buffers(make):
    target = make()
    skewgen.Sampler(skewgen.Skew(), 3).fill(target)
    assert list(np.asarray(target).reshape(-1)) == list(skewgen.Sampler(skewgen.Skew(), 3).draw(6))


@pytest.mark.parametrize("make, error", [
    (lambda skew: skewgen.Sampler(object(), 1), TypeError),
    (lambda skew: skewgen.Sampler(skew, -1), ValueError),
    (lambda skew: skewgen.Sampler(skew, 2**64), ValueError),
    (lambda skew: skewgen.Sampler(skew, 1, -1), ValueError),
    (lambda skew: skewgen.Sampler(skew, 1.0), TypeError),
    # Made by __new__ alone: no crash.
    (lambda skew: skewgen.Sampler(skewgen.Skew.__new__(skewgen.Skew), 1), TypeError),
    (lambda skew: skewgen.Sampler.__new__(skewgen.Sampler).draw(3), TypeError),
    (lambda skew: skewgen.Sampler.__new__(skewgen.Sampler).fill(np.empty(3, np.int64)),
     TypeError),
])
def test_sampler_arguments_turned_down(make, error):
    with pytest.raises(error):
        make(skewgen.Skew())


@pytest.mark.parametrize("source, make", [
    (lambda: skewgen.Skew(bound=1000), skewgen.Sampler),
    (lambda: skewgen.Zipf(10**6, 1.0), skewgen.KeySampler),
    (lambda: skewgen.Hotspot(10**6, 10, 0.5), lambda source, *a, **k: source.sampler(*a, **k)),
], ids=["Sampler", "KeySampler", "sampler"])
def test_a_seed_left_out_is_drawn_from_the_os_and_reported(source, make, monkeypatch):
    source = source()
    samplers = [make(source), make(source, None), make(source, seed=None, stream=5),
                make(source, stream=5)]
    seeds = [sampler.seed for sampler in samplers]
    assert all(0 <= seed < 2**64 for seed in seeds)
    assert len(set(seeds)) == len(seeds), "64 bits from the OS repeated"
    assert [sampler.stream for sampler in samplers] == [0, 0, 5, 5]
    for sampler in samplers:
        # The seed reported draws the same again.
        again = make(source, sampler.seed, sampler.stream)
        assert np.array_equal(sampler.draw(100), again.draw(100))
    # The OS's 8 bytes, as a little-endian number.
    monkeypatch.setattr(os, "urandom", lambda n: bytes(range(1, n + 1)))
    assert make(source).seed == 0x0807060504030201


def test_sampler_keeps_its_skew():
    skew = skewgen.Skew(bound=1000)
    sampler = skewgen.Sampler(skew, seed=np.uint64(2**64 - 1), stream=np.int8(3))
    assert sampler.skew is skew and (sampler.seed, sampler.stream) == (2**64 - 1, 3)
    assert repr(sampler) == (
        f"skewgen.Sampler({skew!r}, seed={2**64 - 1}, stream=3)")
    del skew
    assert sampler.draw(10).max() < 1000


N_THREADED = 10**7


def test_two_threads_fill_at_once():
    skew = skewgen.Skew(bound=10**6)
    arrays = [np.empty(N_THREADED, np.int64) for _ in range(2)]
    samplers = [skewgen.Sampler(skew, 11, stream) for stream in range(2)]
    barrier = threading.Barrier(2)

    def fill(i):
        barrier.wait()
        samplers[i].fill(arrays[i])

    threads = [threading.Thread(target=fill, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for stream, got in enumerate(arrays):
        expected = np.empty(N_THREADED, np.int64)
        skewgen.Sampler(skew, 11, stream).fill(expected)
        assert np.array_equal(got, expected), stream


@pytest.mark.parametrize("bound", [20, 10**9])
def test_peak_memory_of_a_large_draw_is_the_array(bound):
    n = 10**8
    # The child's own peak, VmHWM: ru_maxrss would count the pages it had from this
    # process before its exec. Linux sets the peak back to the current size on "5" in
    # clear_refs; where that is not allowed, the peak before the draw stands in.
    said = run_python(
        "import sys, skewgen\n"
        "def status(field):\n"
        "    with open('/proc/self/status') as f:\n"
        "        return next(int(l.split()[1]) << 10 for l in f if l.startswith(field + ':'))\n"
        "sampler = skewgen.Sampler(skewgen.Skew(bound=int(sys.argv[1])), 1)\n"
        "sampler.draw(1000)\n"
        "try:\n"
        "    with open('/proc/self/clear_refs', 'w') as f:\n"
        "        f.write('5')\n"
        "    before = status('VmRSS')\n"
        "except OSError:\n"
        "    before = status('VmHWM')\n"
        "values = sampler.draw(int(sys.argv[2]))\n"
        "print(before, status('VmHWM'), values.nbytes)\n", bound, n)
    before, after, nbytes = map(int, said.split())
    assert nbytes == 8 * n
    # Every page of the array was written, and nothing of any size besides it.
    assert 0.9 * nbytes <= after - before <= nbytes + (16 << 20), said
