"""Skews from Python: their ground truth against a corpus written out slot by slot
here, the library's refusals, and the arguments the module turns down."""

import copy as copy_module
import math
import os
import pickle

import numpy as np
import pytest

import skewgen
from support import reductions, run_child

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
    assert [(v.share, v.slots) for v in skew.skewed_values] == [
        (shares[v], held.get(v, 0)) for v in applied]
    for never in (bound, -1, INT64_MAX, INT64_MIN, 2**64, -(2**70)):
        if never not in held:
            assert (skew.slots(never), skew.probability(never)) == (0, 0.0), never


NAN = float("nan")
INF = float("inf")
MAPS = [
    ({10: 0.0555, 15: 0.0665}, 20, 20),  # the defaults' map
    ({0: 0.222}, 5, 20),
    ({5: 0.5, 6: 0.5}, 20, 10),  # the second ends at the last slot
    ({3: 1.0}, 20, 10),  # ends one past the last slot: cut there
    ({-9: 0.05, 2**62: 0.1, 3: 0.1}, 20, 20),  # outside the base values; a tie
    ({4: 0.05, 7: 0.05, 9: 0.05}, 20, 20),  # three of one share
    ({1: 0.0, 2: 0.1}, 20, 20),  # a share of 0 is left out
    ({123456: 0.25, 7: 0.01, 99999: 0.0004}, 10**5, 20),  # a long row
]


@pytest.mark.parametrize("shares, bound, precision", MAPS)
def test_from_map_ground_truth(shares, bound, precision):
    skew = skewgen.Skew.from_map(shares, bound, precision)
    check_ground_truth(skew, shares, bound, precision)


@pytest.mark.parametrize("shares, message", [
    ({1: NAN, 2: 0.1}, "value 1, share nan: a share must be a number from 0 to 1"),
    ({1: INF}, "value 1, share inf: a share must be a number from 0 to 1"),
    ({1: -INF}, "value 1, share -inf: a share must be a number from 0 to 1"),
    ({1: -0.5, 2: 0.0}, "value 1, share -0.5: a share must be a number from 0 to 1"),
    ({7: 1.0000000000000002}, "value 7, share 1.0000000000000002: a share must be a number "
     "from 0 to 1"),
    ({9: 2.0, -3: NAN}, "value -3, share nan: a share must be a number from 0 to 1"),
    ({10: 0.6, 11: 0.6}, "value 11, share 0.6: the skew's blocks do not all fit in the corpus"),
    ({0: 1.11}, "value 0, share 1.11: a share must be a number from 0 to 1"),
])
def test_from_map_refusals_name_the_entry(shares, message):
    with pytest.raises(ValueError) as refusal:
        skewgen.Skew.from_map(shares)
    assert str(refusal.value) == message


def test_from_map_takes_the_items_before_converting_them():
    # The key's __index__ and the share's __float__ empty the dict being read.
    shares = {}

    class Key:
        def __index__(self):
            shares.clear()
            return 3

    class Share:
        def __float__(self):
            shares.clear()
            return 0.25

    shares.update({Key(): 0.1, 4: Share(), 5: 0.05})
    skew = skewgen.Skew.from_map(shares)
    assert not shares
    assert skew == skewgen.Skew.from_map({3: 0.1, 4: 0.25, 5: 0.05})


def test_from_map_defaults_and_repr_evaluate_back():
    skew = skewgen.Skew.from_map({10: 0.0555, 15: 0.0665})
    assert (skew.bound, skew.precision) == (20, 20)
    assert skew == skewgen.Skew()
    for made in (skew, skewgen.Skew.from_map({-2: 0.1, 7: 1 / 3, 2**62: 0.0}, 97, 11),
                 skewgen.Skew.from_map({}, 5), skewgen.Skew(0xDEADBEEF, 10**6, 11)):
        copy = eval(repr(made), {"skewgen": skewgen})
        assert copy == made and repr(copy) == repr(made)


def test_equal_by_corpus_with_a_hash_to_match():
    defaults = skewgen.Skew()
    same = [skewgen.Skew(), skewgen.Skew.from_map({10: 0.0555, 15: 0.0665}),
            skewgen.Skew.from_map({10: 0.0551, 15: 0.0665})]  # both 22 slots of 400
    for skew in same:
        assert skew == defaults and hash(skew) == hash(defaults)
    others = [skewgen.Skew(bound=21), skewgen.Skew(precision=21), skewgen.Skew(3),
              skewgen.Skew.from_map({10: 0.0555, 15: 0.07})]
    for skew in others:
        assert skew != defaults
    assert len({*same, *others}) == 1 + len(others)
    assert defaults != "skewgen.Skew()" and defaults != object()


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
    shares = {v.value: v.share for v in skew.skewed_values}
    check_ground_truth(skew, shares, bound, precision)


def test_defaults():
    skew = skewgen.Skew()
    assert repr(skew) == "skewgen.Skew(skewseed=22111100, bound=20, precision=20)"
    assert [(v.value, v.slots) for v in skew.skewed_values] == [(10, 40), (15, 46)]
    assert [skew.slots(v) for v in range(20)] == [17] * 10 + [40] + [18] * 4 + [46] + [18] * 4
    assert (skew.probability(10), skew.probability(15)) == (0.1, 0.115)
    first = skew.skewed_values[0]
    assert first._fields == ("value", "share", "slots")
    # percent, the share's name before, is kept as an alias of it.
    assert first.percent == first.share == first[1] == pytest.approx(0.0555)
    made = skewgen.SkewedValue(10, 0.0555, 40)
    assert made.percent == made.share == 0.0555 and made == (10, 0.0555, 40)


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
    if message == "corpus of precision x bound slots is larger than 9223372036854775807":
        # With the numbers given, as the command line gives them.
        message = f"corpus of {precision} \u00d7 {bound} values is larger than {INT64_MAX} slots"
    with pytest.raises(ValueError) as seed_error:
        skewgen.Skew(22111100, bound, precision)
    with pytest.raises(ValueError) as map_error:
        skewgen.Skew.from_map({3: 0.1}, bound, precision)
    assert str(seed_error.value) == str(map_error.value) == message


@pytest.mark.parametrize("bound, precision", [
    (10**18, 20), (461168601842738791, 20), (2**63 - 1, 299), (2**62, 10), (10**18, 123),
])
def test_a_corpus_too_large_is_refused_as_the_command_line_refuses_it(bound, precision):
    program = os.environ.get("SKEWGEN_PROGRAM")
    if not program:
        pytest.skip("SKEWGEN_PROGRAM does not name the build's skewgen")
    said = run_child([program, "-randomhighint", str(bound), "-digitcountskew", str(precision)],
                     4096, status=2)
    for make in (lambda: skewgen.Skew(bound=bound, precision=precision),
                 lambda: skewgen.Skew.from_map({3: 0.1}, bound, precision)):
        with pytest.raises(ValueError) as refusal:
            make()
        assert str(refusal.value) + "\n" == said
    if (bound, precision) == (10**18, 20):
        assert said == ("corpus of 20 \u00d7 1000000000000000000 values is larger than "
                        "9223372036854775807 slots\n")


@pytest.mark.parametrize("make", [
    lambda bound: skewgen.Skew(bound=bound),
    lambda bound: skewgen.Skew.from_map({3: 0.1}, bound),
], ids=["Skew", "from_map"])
def test_a_refusal_names_the_number_as_converted_once(make):
    calls = []

    class Bound:
        def __index__(self):  # another number each time
            calls.append(self)
            return 10**18 * len(calls)

    with pytest.raises(ValueError, match="^corpus of 20 \u00d7 1000000000000000000 values"):
        make(Bound())
    assert len(calls) == 1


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


class Tagged(skewgen.Skew):
    pass


def tagged():
    skew = Tagged(bound=50)
    skew.tag = [1, 2]
    return skew


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
@pytest.mark.parametrize("make", [
    lambda: skewgen.Skew(0xDEADBEEF, 10**6, 11),
    lambda: skewgen.Skew.from_map({-9: 0.05, 7: 0.1, 8: 0.0}, 20, 20),
    tagged,
], ids=["seed", "map", "subclass"])
def test_pickles_to_the_same_skew(make, protocol):
    skew = make()
    copy = pickle.loads(pickle.dumps(skew, protocol))
    assert type(copy) is type(skew) and copy == skew and repr(copy) == repr(skew)
    assert copy.skewed_values == skew.skewed_values
    assert getattr(copy, "__dict__", None) == getattr(skew, "__dict__", None)
    a, b = skewgen.Sampler(skew, 5, 2), skewgen.Sampler(copy, 5, 2)
    assert np.array_equal(a.draw(1000), b.draw(1000))
    assert copy_module.deepcopy(skew) == skew


# The objects that pickle, made by __init__ (True) or by __new__ alone (False).
@pytest.mark.parametrize("make, made", [
    ("skewgen.Skew()", True),
    ("skewgen.Skew.from_map({3: 0.5}, 10, 10)", True),
    ("skewgen.Zipf(10, 1.0, scramble=3)", True),
    ("skewgen.Hotspot(10, 2, 0.5)", True),
    ("skewgen.Histogram({3: 1.0}, n=10, rest=0.5)", True),
    ("skewgen.Skew.__new__(skewgen.Skew)", False),
    ("skewgen.Zipf.__new__(skewgen.Zipf)", False),
    ("skewgen.Hotspot.__new__(skewgen.Hotspot)", False),
    ("skewgen.Histogram.__new__(skewgen.Histogram)", False),
])
def test_reductions_called_directly(make, made):
    # __reduce__ and object.__reduce_ex__ give what pickle uses; copyreg's reduction of
    # a plain object, which would make one of pybind11's base type, is refused.
    for call, outcome in reductions(make).items():
        gives = made and (call == "obj.__reduce__()" or call.startswith("object.__reduce_ex__"))
        assert outcome == ("same" if gives else "TypeError"), call
