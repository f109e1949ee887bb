"""Zipf, Hotspot and KeySampler from Python: the C++ library's known answers, one stream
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
    ]
    for a, b in same:
        for other in (b, pickle.loads(pickle.dumps(a)), copy.deepcopy(a)):
            assert a == other and hash(a) == hash(other), (a, other)
    others = [skewgen.Zipf(10, 1.0), skewgen.Zipf(11, 1.0), skewgen.Zipf(10, 1.5),
              skewgen.Zipf(10, 1.0, scramble=0), skewgen.Zipf(10, 1.0, scramble=1),
              skewgen.Hotspot(10, 2, 0.5), skewgen.Hotspot(10, 3, 0.5),
              skewgen.Hotspot(10, 2, 0.25), skewgen.Hotspot(10, 2, 0.5, scramble=1)]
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


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
@pytest.mark.parametrize("make", [lambda: TaggedZipf("a"), tagged_hotspot],
                         ids=["Zipf", "Hotspot"])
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
