"""The one chi-square limit of the module's statistical tests, the same as the C++
tests' in tests/test_support.h: each bound is reached by chance with probability
SIGNIFICANCE, by Wilson and Hilferty's approximation, which at this tail lies a
little beyond the exact value. The tests draw from fixed seeds, so each passes or
fails the same way on every run."""

import math
from statistics import NormalDist

SIGNIFICANCE = 1e-6


def chi_square_bounds(dof):
    """Returns the values below and above which a chi-square statistic of dof degrees of
    freedom falls, each with probability SIGNIFICANCE: the upper one tells counts that
    stray from the expected ones, the lower one counts that keep too close to them."""
    z = NormalDist().inv_cdf(1 - SIGNIFICANCE)
    variance = 2 / (9 * dof)

    def quantile(z):
        return dof * max(0, 1 - variance + z * math.sqrt(variance)) ** 3

    return quantile(-z), quantile(z)
