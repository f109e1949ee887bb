"""Zipf, Hotspot, Histogram and KeySampler from Python: the C++ library's known answers, one stream
however it is drawn, the ground truth and the arguments turned down. What KeySampler
shares with Sampler, threads, Ctrl-C, fork, pickling and the collector,
test_shared_sampler.py tests."""

import copy
import pickle

import numpy as np
import pytest

import skewgen
from chi_square import chi_square_bounds

MAX_KEYS = 2**63 - 1

# What the C++ library draws for seed 42, stream 0 (KeyDistributionTest.KnownAnswers).
KNOWN = [
    (lambda: skewgen.Zipf(10**9, 0.99),
     [5496, 2848311, 237825, 5988077, 13354649, 44725, 28431692, 5130265]),
    (lambda: skewgen.Zipf(1000, 1.0, scramble=7), [511, 384, 27, 735, 39, 637, 533, 800]),
    (lambda: skewgen.Zipf(MAX_KEYS, 1.5), [5496, 4, 329, 5, 7, 4, 10, 5]),
    (lambda: skewgen.Hotspot(10**6, 1000, 0.9), [378, 924, 769969, 850, 583, 290, 321, 877]),
    (lambda: skewgen.Hotspot(10**6, 1000, 0.9, scramble=7),
     [294791, 689773, 354313, 293785, 975391, 506691, 226710, 155810]),
    # HistogramTest.KnownAnswers, from a dict and from arrays.
    (lambda: skewgen.Histogram({17: 120, 3: 80, 1000000: 40, 42: 10, 5: 1}),
     [17, 17, 17, 3, 3, 17, 17, 3]),
    (lambda: skewgen.Histogram(np.array([17, 3, 1000000, 42, 5]),
                               np.array([120, 80, 40, 10, 1.0]), n=2**40, rest=0.5),
     [17, 1000000, 1016710645508, 17, 790833169755, 837139985007, 750364865549, 3]),
    (lambda: skewgen.Histogram({}, n=1000, rest=1), [378, 924, 769, 850, 583, 290, 321, 877]),
]


@pytest.mark.parametrize("make, keys", KNOWN)
def test_known_answers(make, keys):
    distribution = make()
    assert skewgen.KeySampler(distribution, 42).draw(len(keys)).tolist() == keys
    assert distribution.sampler(42, 0).draw(len(keys)).tolist() == keys
    # A pickled distribution is the same one, by every protocol.
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        again = pickle.loads(pickle.dumps(distribution, protocol))
        assert repr(again) == repr(distribution)
        assert skewgen.KeySampler(again, 42).draw(len(keys)).tolist() == keys


def test_equal_and_hashed_by_value():
    # Equal where the arguments are, however they were given, and their copies too.
    same = [
        (skewgen.Zipf(10, 1.0), skewgen.Zipf(np.int64(10), 1)),
        (skewgen.Zipf(10**9, 0.99, scramble=7), skewgen.Zipf(10**9, 0.99, 7)),
        (skewgen.Hotspot(10, 2, 0.5), skewgen.Hotspot(10, 2, np.float32(0.5))),
        (skewgen.Hotspot(10, 2, 0.5, scramble=0), skewgen.Hotspot(10, 2, 0.5, 0)),
        # A histogram's pairs in any order, as a dict or as arrays of any numbers.
        (skewgen.Histogram({3: 1, 9: 0.5}), skewgen.Histogram([9, 3], [0.5, 1])),
        (skewgen.Histogram({3: 1, 9: 0.5}, n=20, rest=0.25),
         skewgen.Histogram(np.array([3, 9], np.uint8), np.array([1, 0.5], np.float32), 20, 0.25)),
        (skewgen.Histogram({3: 1, 9: 0.0}), skewgen.Histogram({9: -0.0, 3: 1})),
    ]
    for a, b in same:
        for other in (b, pickle.loads(pickle.dumps(a)), copy.deepcopy(a)):
            assert a == other and hash(a) == hash(other), (a, other)
    others = [skewgen.Zipf(10, 1.0), skewgen.Zipf(11, 1.0), skewgen.Zipf(10, 1.5),
              skewgen.Zipf(10, 1.0, scramble=0), skewgen.Zipf(10, 1.0, scramble=1),
              skewgen.Hotspot(10, 2, 0.5), skewgen.Hotspot(10, 3, 0.5),
              skewgen.Hotspot(10, 2, 0.25), skewgen.Hotspot(10, 2, 0.5, scramble=1),
              skewgen.Histogram({3: 1, 9: 0.5}), skewgen.Histogram({3: 1, 9: 0.25}),
              skewgen.Histogram({3: 1, 8: 0.5}), skewgen.Histogram({3: 1, 9: 0.5}, n=20),
              skewgen.Histogram({3: 1, 9: 0.5}, n=20, rest=0.5)]
    assert len(set(others)) == len(others)
    assert all(a != b for i, a in enumerate(others) for b in others[i + 1:])
    assert skewgen.Zipf(10, 1.0) != (10, 1.0, None) and skewgen.Zipf(10, 1.0) != skewgen.Skew()


class TaggedZipf(skewgen.Zipf):
    def __init__(self, tag):  # other arguments than the base's: a pickle calls it not
        super().__init__(1000, 1.0, scramble=5)
        self.tag = tag


class TaggedHotspot(skewgen.Hotspot):
    pass


def tagged_hotspot():
    hotspot = TaggedHotspot(10**6, 1000, 0.9)
    hotspot.tag = {"owner": [1, 2]}
    return hotspot


class TaggedHistogram(skewgen.Histogram):
    pass


def tagged_histogram():
    histogram = TaggedHistogram({5: 2.0, 1: 1.0}, n=10**6, rest=0.5)
    histogram.tag = ("owner", 7)
    return histogram


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
@pytest.mark.parametrize("make", [lambda: TaggedZipf("a"), tagged_hotspot, tagged_histogram],
                         ids=["Zipf", "Hotspot", "Histogram"])
def test_a_subclass_pickles_with_its_attributes(make, protocol):
    distribution = make()
    again = pickle.loads(pickle.dumps(distribution, protocol))
    assert type(again) is type(distribution) and again == distribution
    assert again.__dict__ == distribution.__dict__
    assert np.array_equal(skewgen.KeySampler(again, 3).draw(100),
                          skewgen.KeySampler(distribution, 3).draw(100))
    assert copy.copy(distribution).__dict__ == distribution.__dict__


def test_one_stream_however_it_is_drawn():
    zipf = skewgen.Zipf(10**9, 0.99, scramble=3)
    whole = skewgen.KeySampler(zipf, 9, 4).draw(100000)
    sampler = skewgen.KeySampler(zipf, 9, 4)
    pieces = [sampler.draw(1), sampler.draw(999)]
    grid = np.empty((99, 1000), np.int64)
    sampler.fill(grid)
    assert np.array_equal(np.concatenate(pieces + [grid.ravel()]), whole)
    assert not np.array_equal(skewgen.KeySampler(zipf, 9, 5).draw(100), whole[:100])


def test_ground_truth():
    zipf = skewgen.Zipf(1000, 1.0, scramble=5)
    harmonic = sum(1 / k for k in range(1000, 0, -1))
    assert zipf.harmonic_number == pytest.approx(harmonic, rel=1e-15)
    top = zipf.most_likely(3)
    assert [key for key, _ in top] == [zipf.key_of_rank(r) for r in range(3)]
    for rank, (key, probability) in enumerate(top):
        assert probability == pytest.approx(1 / (rank + 1) / harmonic, rel=1e-15)
        assert zipf.probability(key) == probability
    assert sum(zipf.probability(k) for k in range(1000)) == pytest.approx(1, rel=1e-13)
    assert zipf.probability(-1) == zipf.probability(1000) == zipf.probability(2**80) == 0.0
    assert len(zipf.most_likely(10**6)) == 1000
    hotspot = skewgen.Hotspot(1000, 10, 0.8)
    assert hotspot.probability(3) == pytest.approx(0.08)
    assert hotspot.most_likely(1) == [(0, pytest.approx(0.08))]
    with pytest.raises(IndexError):
        zipf.key_of_rank(1000)


def test_draws_follow_the_ground_truth():
    zipf = skewgen.Zipf(50, 1.2, scramble=1)
    keys = skewgen.KeySampler(zipf, 3).draw(10**6)
    counts = np.bincount(keys, minlength=50)
    expected = 10**6 * np.array([zipf.probability(k) for k in range(50)])
    assert ((counts - expected) ** 2 / expected).sum() < chi_square_bounds(49)[1]


def test_a_histogram_from_a_dict_or_arrays():
    # The same distribution either way; the arrays are copied once, so that changing
    # them afterwards changes nothing, and read back as given.
    keys = np.array([40, 2, 17], np.int64)
    weights = np.array([0.5, 3.0, 1.5])
    histogram = skewgen.Histogram(keys, weights, n=100, rest=0.2)
    from_dict = skewgen.Histogram({40: 0.5, 2: 3.0, 17: 1.5}, n=100, rest=0.2)
    drawn = skewgen.KeySampler(histogram, 8).draw(1000)
    assert np.array_equal(skewgen.KeySampler(from_dict, 8).draw(1000), drawn)
    keys[0], weights[0] = 41, 99.0
    assert np.array_equal(skewgen.KeySampler(histogram, 8).draw(1000), drawn)
    assert histogram.keys.tolist() == [40, 2, 17] and histogram.weights.tolist() == [0.5, 3, 1.5]
    assert not histogram.keys.flags.writeable and not histogram.weights.flags.writeable
    assert histogram.n == 100 and histogram.rest == 0.2
    assert skewgen.Histogram({40: 1, 2: 3}).n == 41
    assert repr(from_dict) == "skewgen.Histogram({40: 0.5, 2: 3.0, 17: 1.5}, n=100, rest=0.2)"
    assert eval(repr(from_dict), {"skewgen": skewgen}) == from_dict
    many = skewgen.Histogram(np.arange(20), np.ones(20))
    assert repr(many).endswith(", 7: 1.0, ... (20 keys)}, n=20, rest=0.0)")


def test_histogram_ground_truth_and_draws():
    histogram = skewgen.Histogram({3: 9, 17: 0.05, 29: 3, 40: 1, 41: 6}, n=50, rest=0.3)
    assert [key for key, _ in histogram.most_likely(6)] == [3, 41, 29, 40, 0, 1]
    assert histogram.probability(3) == pytest.approx(0.7 * 9 / 19.05, rel=1e-15)
    assert histogram.probability(0) == pytest.approx(0.3 / 45, rel=1e-15)
    assert histogram.key_of_rank(49) == 17
    assert histogram.probability(50) == histogram.probability(-1) == 0.0
    assert sum(histogram.probability(k) for k in range(50)) == pytest.approx(1, rel=1e-14)
    counts = np.bincount(skewgen.KeySampler(histogram, 3).draw(10**6), minlength=50)
    expected = 10**6 * np.array([histogram.probability(k) for k in range(50)])
    assert ((counts - expected) ** 2 / expected).sum() < 49 + 6 * (98**0.5)


@pytest.mark.parametrize("make, error, message", [
    (lambda: skewgen.Zipf(0, 1), ValueError, "key count must be from 1"),
    (lambda: skewgen.Zipf(2**63, 1), ValueError, "key count must be from 1"),
    (lambda: skewgen.Zipf(10, 0), ValueError, "exponent must be a finite number above 0"),
    (lambda: skewgen.Zipf(10, float("nan")), ValueError, "exponent"),
    (lambda: skewgen.Zipf(10, "1"), TypeError, ""),
    (lambda: skewgen.Zipf(10.5, 1), TypeError, ""),
    (lambda: skewgen.Zipf(10, 1, scramble=-1), ValueError, "scramble must be from 0"),
    (lambda: skewgen.Hotspot(10, 11, 0.5), ValueError, "hot key count"),
    (lambda: skewgen.Hotspot(10, 2, 1.5), ValueError, "hot share"),
    (lambda: skewgen.Hotspot(10, 10, 0.5), ValueError, "with every key hot"),
    (lambda: skewgen.Histogram({3: -1.0}), ValueError, "key 3, weight -1.0: a weight must be"),
    (lambda: skewgen.Histogram({3: float("nan")}), ValueError, "key 3, weight nan: a weight"),
    (lambda: skewgen.Histogram([3], [float("inf")]), ValueError, "a weight must be"),
    (lambda: skewgen.Histogram([3, 4, 3], [1, 2, 5]), ValueError,
     "key 3, weight 5.0: a key must be listed once"),
    (lambda: skewgen.Histogram({3: 1, 10: 2}, n=10), ValueError,
     "key 10, weight 2.0: a key must be from 0"),
    (lambda: skewgen.Histogram({-1: 1}), ValueError, "key -1, weight 1.0: a key must be from 0"),
    (lambda: skewgen.Histogram({2**64: 1}), ValueError, "key 18446744073709551616: a key must"),
    (lambda: skewgen.Histogram(np.array([2**63], np.uint64), [1]), ValueError, "a key must be"),
    (lambda: skewgen.Histogram({3: 0, 4: 0}), ValueError, "the weights must not all be 0"),
    (lambda: skewgen.Histogram({}), ValueError, "the weights must not all be 0"),
    (lambda: skewgen.Histogram({3: 1}, n=10, rest=1.5), ValueError,
     "the remaining probability must be from 0 to 1"),
    (lambda: skewgen.Histogram({0: 1, 1: 1}, n=2, rest=0.5), ValueError,
     "with every key listed, the remaining probability must be 0"),
    (lambda: skewgen.Histogram({3: 1}, rest=0.5), ValueError, "needs the key count n"),
    (lambda: skewgen.Histogram({3: 1}, n=0), ValueError, "key count must be from 1"),
    (lambda: skewgen.Histogram([1, 2], [1.0]), ValueError, "keys and weights must be as many"),
    (lambda: skewgen.Histogram([1.5], [1.0]), TypeError, "keys must be integers"),
    (lambda: skewgen.Histogram([1], ["a"]), TypeError, "weights must be numbers"),
    (lambda: skewgen.Histogram({3: "a"}), TypeError, ""),
    (lambda: skewgen.Histogram([[1]], [[1.0]]), ValueError, "one-dimensional"),
    (lambda: skewgen.Histogram(5), TypeError, "Histogram takes a dict"),
    (lambda: skewgen.KeySampler(skewgen.Skew(), 1), TypeError, "KeySampler takes"),
    (lambda: skewgen.KeySampler(skewgen.Zipf(10, 1), -1), ValueError, "seed must be"),
    (lambda: skewgen.KeySampler(skewgen.Zipf(10, 1), 1).draw(-1), ValueError, "not be negative"),
    (lambda: skewgen.Zipf(10**9, 1).most_likely(2**20 + 1), ValueError, "at most 2[*][*]20"),
    (lambda: skewgen.Zipf(10, 1).most_likely(-1), ValueError, "m must be from 0"),
    (lambda: skewgen.Zipf.__new__(skewgen.Zipf).probability(0), TypeError, "without __init__"),
    (lambda: skewgen.Zipf.__new__(skewgen.Zipf).__reduce__(), TypeError, ""),
])
def test_arguments_turned_down(make, error, message):
    with pytest.raises(error, match=message):
        make()


@pytest.mark.parametrize("array", [
    np.empty(10, np.int32), np.empty(10, np.uint64), np.empty(20, np.int64)[::2],
    np.empty((4, 4), np.int64, order="F"), bytearray(80), [0] * 10,
    np.frombuffer(bytearray(89), np.int64, offset=1, count=11),
    np.zeros(4, "M8[s]"), np.zeros(4, "m8[ns]"),
], ids=["int32", "uint64", "strided", "Fortran", "bytes", "list", "unaligned", "datetime64",
        "timedelta64"])
def test_fill_of_an_array_turned_down(array):
    sampler = skewgen.KeySampler(skewgen.Zipf(10, 1), 1)
    with pytest.raises(TypeError):
        sampler.fill(array)
    read_only = np.zeros(10, np.int64)
    read_only.flags.writeable = False
    with pytest.raises(TypeError, match="read-only"):
        sampler.fill(read_only)
