"""GrowingKeySampler from Python: the C++ library's known answers through growths, one
stream however it is drawn and grown, the ground truth of the distribution made at
the count, and the arguments turned down. What it shares with KeySampler (threads,
Ctrl-C, fork, pickling and the collector) test_shared_sampler.py tests."""

import numpy as np
import pytest

import skewgen

MAX_KEYS = 2**63 - 1

# What the C++ library draws for seed 42, stream 0, through four draws, a growth to
# 10**6, four draws, three inserts and four draws (GrowingKeySamplerTest.KnownAnswers).
KNOWN = [
    (skewgen.Zipf(1000, 0.99), "oldest",
     [85, 0, 6, 946, 981548, 984, 2243, 44725, 88176, 862, 219, 814]),
    (skewgen.Zipf(1000, 0.99), "newest",
     [914, 999, 993, 53, 18451, 999015, 997756, 955274, 911826, 999140, 999783, 999188]),
    (skewgen.Zipf(1000, 0.5, scramble=7), "oldest",
     [511, 878, 89, 735, 607746, 664249, 44725, 714878, 598653, 474245, 587899, 74189]),
    (skewgen.Hotspot(1000, 10, 0.9), "newest",
     [996, 990, 227, 991, 999994, 999997, 999996, 999991, 999994, 999995, 1000001, 999996]),
]


@pytest.mark.parametrize("distribution, likeliest, keys", KNOWN)
def test_known_answers(distribution, likeliest, keys):
    sampler = skewgen.GrowingKeySampler(distribution, 42, likeliest=likeliest)
    drawn = [int(sampler.draw()) for _ in range(4)]
    sampler.grow(10**6)
    drawn += sampler.draw(4).tolist()
    assert [sampler.insert() for _ in range(3)] == [10**6, 10**6 + 1, 10**6 + 2]
    out = np.empty(4, np.int64)
    sampler.fill(out)
    assert drawn + out.tolist() == keys
    assert sampler.n == 10**6 + 3 and sampler.likeliest == likeliest
    assert sampler.distribution is distribution


def test_one_stream_however_it_is_drawn_and_grown():
    # Inserts one at a time with draws between them, against growths to the same
    # counts and fills of the same sizes.
    by_one = skewgen.GrowingKeySampler(skewgen.Zipf(60000, 0.8), 5, 2, likeliest="newest")
    at_once = skewgen.GrowingKeySampler(skewgen.Zipf(60000, 0.8), 5, 2, likeliest="newest")
    one, pieces = [], []
    for step in range(40):
        for _ in range(250):
            by_one.insert()
        at_once.grow(by_one.n)
        one += [int(by_one.draw()) for _ in range(7)]
        pieces += at_once.draw((7,)).tolist()
        assert max(one[-7:]) < by_one.n
    assert one == pieces and by_one.n == 70000


@pytest.mark.parametrize("n", [1, 1000, 65536, 65537, 10**6 + 3, 2**62 + 1, MAX_KEYS])
def test_the_ground_truth_is_the_distributions_at_the_count(n):
    grown = skewgen.GrowingKeySampler(skewgen.Zipf(1, 0.99), 1)
    newest = skewgen.GrowingKeySampler(skewgen.Zipf(1, 0.99), 1, likeliest="newest")
    hotspot = skewgen.GrowingKeySampler(skewgen.Hotspot(1, 1, 1.0), 1)
    for sampler in (grown, newest, hotspot):
        sampler.grow(n)
        assert sampler.n == n
    fixed = skewgen.Zipf(n, 0.99)
    assert grown.harmonic_number == fixed.harmonic_number
    assert grown.most_likely(3) == fixed.most_likely(3)
    assert newest.most_likely(3) == [(n - 1 - k, p) for k, p in fixed.most_likely(3)]
    for rank in {0, n // 2, n - 1}:
        assert grown.probability(rank) == fixed.probability(rank)
        assert newest.probability(n - 1 - rank) == fixed.probability(rank)
        assert grown.key_of_rank(rank) == rank and newest.key_of_rank(rank) == n - 1 - rank
    assert hotspot.probability(0) == 1.0 and hotspot.harmonic_number == 0.0
    assert grown.probability(-1) == grown.probability(n) == 0.0
    with pytest.raises(IndexError):
        grown.key_of_rank(n)


def test_draws_follow_the_law_at_the_count():
    # The share of the newest key against its probability, after growths: within six
    # standard deviations.
    sampler = skewgen.GrowingKeySampler(skewgen.Zipf(10, 1.0), 3, likeliest="newest")
    sampler.draw(1000)
    sampler.grow(5000)
    keys = sampler.draw(10**6)
    assert keys.min() >= 0 and keys.max() == 4999
    p = sampler.probability(4999)
    assert abs((keys == 4999).mean() - p) < 6 * np.sqrt(p * (1 - p) / keys.size)


def test_refusals():
    sampler = skewgen.GrowingKeySampler(skewgen.Zipf(10, 1.0), 1)
    with pytest.raises(ValueError, match="^a key count can only grow$"):
        sampler.grow(9)
    with pytest.raises(ValueError, match="^key count must be from 1 to 9223372036854775807$"):
        sampler.grow(2**63)
    with pytest.raises(TypeError):
        sampler.grow(10.5)
    assert sampler.n == 10
    sampler.grow(MAX_KEYS)
    with pytest.raises(ValueError, match="^key count must be from 1"):
        sampler.insert()
    with pytest.raises(ValueError, match="^scrambled keys need the oldest keys the likeliest$"):
        skewgen.GrowingKeySampler(skewgen.Zipf(10, 1.0, scramble=1), 1, likeliest="newest")
    with pytest.raises(ValueError, match="likeliest must be 'oldest' or 'newest'"):
        skewgen.GrowingKeySampler(skewgen.Zipf(10, 1.0), 1, likeliest="latest")
    with pytest.raises(TypeError, match="takes a skewgen.Zipf or skewgen.Hotspot"):
        skewgen.GrowingKeySampler(skewgen.Skew(), 1)
    with pytest.raises(TypeError, match="without __init__"):
        skewgen.GrowingKeySampler.__new__(skewgen.GrowingKeySampler).insert()
