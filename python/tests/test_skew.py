"""Skews from Python: their ground truth against a corpus written out slot by slot
here, the library's refusals, and the arguments the module turns down."""

import math
import pickle

import numpy as np
import pytest

import skewgen

INT64_MAX = 2**63 - 1
INT64_MIN = -(2**63)


def round_half_away(x):
    whole = math.floor(abs(x))
    return int(math.copysign(whole + (abs(x) - whole >= 0.5), x))


def materialise(shares, bound, precision, ties=()):
    """The corpus row of bound x precision slots, slot p holding p mod bound, with the
    skew of shares written over it block by block as the command line writes it; and
    the values applied, in order. Values of equal share are applied in the order of
    ties (the library's, which is free to choose), the others after them."""
    length = bound * precision
    row = np.arange(length, dtype=np.int64) % bound
    tie = {value: i for i, value in enumerate(ties)}
    ordered = sorted(shares, key=lambda v: (not math.isnan(shares[v]), shares[v],
                                            tie.get(v, math.inf)))
    # A share that differs from the one before it (0 before the first; NaN differs from
    # every share, itself included) collects its values; NaN collects none.
    order, previous = [], 0.0
    for value in ordered:
        share = shares[value]
        if share != previous or math.isnan(share):
            order += [v for v in ordered if shares[v] == share and v not in order]
            previous = share
    applied, start = [], 0
    for value in order:
        k = round_half_away(length * shares[value])
        if length < start + k:
            break  # refused: the skew ends here
        end = min(start + max(k, 0), length - 1)
        row[start:end + 1] = value
        start = end
        applied.append(value)
    return row, applied


def check_ground_truth(skew, shares, bound, precision):
    applied_by_skew = [v.value for v in skew.skewed_values]
    row, applied = materialise(shares, bound, precision, ties=applied_by_skew)
    assert applied_by_skew == applied
    assert (skew.length, skew.bound, skew.precision) == (bound * precision, bound, precision)
    values, counts = np.unique(row, return_counts=True)
    assert (skew.min, skew.max) == (values[0], values[-1])
    held = dict(zip(values.tolist(), counts.tolist()))
    for value, slots in held.items():
        assert skew.slots(value) == slots, value
        assert skew.probability(value) == slots / skew.length, value
    assert [(v.percent, v.slots) for v in skew.skewed_values] == [
        (shares[v], held.get(v, 0)) for v in applied]
    for never in (bound, -1, INT64_MAX, INT64_MIN, 2**64, -(2**70)):
        if never not in held:
            assert (skew.slots(never), skew.probability(never)) == (0, 0.0), never


NAN = float("nan")
MAPS = [
    ({10: 0.0555, 15: 0.0665}, 20, 20),  # the defaults' map
    ({0: 0.222}, 5, 20),
    ({0: 1.11}, 1, 10),  # runs past the end: refused, nothing applied
    ({5: 0.5, 6: 0.6}, 20, 10),  # the second is refused, the first stays
    ({3: 1.0}, 20, 10),  # ends one past the last slot: cut there
    ({-9: 0.05, 2**62: 0.1, 3: 0.1}, 20, 20),  # outside the base values; a tie
    ({4: 0.05, 7: 0.05, 9: 0.05}, 20, 20),  # three of one share
    ({1: 0.0, 2: 0.1}, 20, 20),  # a share of 0 is left out
    ({1: NAN, 2: 0.0, 3: 0.1}, 20, 20),  # ... unless NaN comes first: then it takes a slot
    ({1: -0.5, 2: 0.0, 3: 0.1}, 20, 20),  # as after a negative share
    ({123456: 0.25, 7: 0.01, 99999: 0.0004}, 10**5, 20),  # a long row
]


@pytest.mark.parametrize("shares, bound, precision", MAPS)
def test_from_map_ground_truth(shares, bound, precision):
    skew = skewgen.Skew.from_map(shares, bound, precision)
    check_ground_truth(skew, shares, bound, precision)


@pytest.mark.parametrize("skewseed, bound, precision", [
    (22111100, 20, 20),
    (22111100, 5, 20),
    (22111100, 1, 10),  # its one value runs past the end
    (2**58, 20, 20),  # the first value is -9
    (3, 20, 20),  # no pairs: no skew
    (0xDEADBEEF, 10**5, 37),  # a long row
])
def test_seed_ground_truth(skewseed, bound, precision):
    skew = skewgen.Skew(skewseed, bound, precision)
    shares = {v.value: v.percent for v in skew.skewed_values}
    check_ground_truth(skew, shares, bound, precision)


def test_defaults():
    skew = skewgen.Skew()
    assert repr(skew) == "skewgen.Skew(skewseed=22111100, bound=20, precision=20)"
    assert [(v.value, v.slots) for v in skew.skewed_values] == [(10, 40), (15, 46)]
    assert [skew.slots(v) for v in range(20)] == [17] * 10 + [40] + [18] * 4 + [46] + [18] * 4
    assert (skew.probability(10), skew.probability(15)) == (0.1, 0.115)
    assert skew.skewed_values[0]._fields == ("value", "percent", "slots")


@pytest.mark.parametrize("bound, precision", [
    (0, 20), (-5, 20), (20, 9), (20, 300), (20, -20),
    (461168601842738791, 20),  # one past 2^63 - 1 slots
    # Beyond 64 bits: refused as the nearest 64-bit number is.
    (2**70, 20), (-(2**70), 20), (20, 2**70), (20, -(2**70)),
])
def test_refusals_are_the_librarys(reference, bound, precision):
    nearest = [min(max(n, INT64_MIN), INT64_MAX) for n in (bound, precision)]
    message = reference(22111100, *nearest, 0, 0, 0)
    assert isinstance(message, str), "the library made this skew"
    with pytest.raises(ValueError) as seed_error:
        skewgen.Skew(22111100, bound, precision)
    with pytest.raises(ValueError) as map_error:
        skewgen.Skew.from_map({3: 0.1}, bound, precision)
    assert str(seed_error.value) == str(map_error.value) == message


@pytest.mark.parametrize("make, error", [
    (lambda: skewgen.Skew(-1), ValueError),
    (lambda: skewgen.Skew(2**64), ValueError),
    (lambda: skewgen.Skew(1.5), TypeError),
    (lambda: skewgen.Skew(bound="20"), TypeError),
    (lambda: skewgen.Skew.from_map([(3, 0.1)], 20), TypeError),
    (lambda: skewgen.Skew.from_map({2**63: 0.1}, 20), ValueError),
    (lambda: skewgen.Skew.from_map({1.5: 0.1}, 20), TypeError),
    (lambda: skewgen.Skew.from_map({3: "0.1"}, 20), TypeError),
    # Made by __new__ alone: no skew to read, and no crash.
    (lambda: skewgen.Skew.__new__(skewgen.Skew).length, TypeError),
    (lambda: skewgen.Skew.__new__(skewgen.Skew).slots(3), TypeError),
    (lambda: pickle.dumps(skewgen.Skew.__new__(skewgen.Skew)), TypeError),
])
def test_arguments_turned_down(make, error):
    with pytest.raises(error):
        make()


def test_numbers_of_numpy_types_are_taken():
    skew = skewgen.Skew(np.uint64(2**64 - 1), bound=np.int64(1000), precision=np.int16(30))
    assert (repr(skew), skew.length) == (
        f"skewgen.Skew(skewseed={2**64 - 1}, bound=1000, precision=30)", 30000)
    assert skew.slots(np.int32(999)) == skew.slots(999)


@pytest.mark.parametrize("skew", [
    skewgen.Skew(0xDEADBEEF, 10**6, 11),
    skewgen.Skew.from_map({-9: 0.05, 7: 0.1, 8: NAN}, 20, 20),
], ids=["seed", "map"])
def test_pickles_to_the_same_skew(skew):
    copy = pickle.loads(pickle.dumps(skew))
    assert (copy.length, copy.bound, copy.precision) == (skew.length, skew.bound, skew.precision)
    assert copy.skewed_values == skew.skewed_values
    a, b = skewgen.Sampler(skew, 5, 2), skewgen.Sampler(copy, 5, 2)
    assert np.array_equal(a.draw(1000), b.draw(1000))
