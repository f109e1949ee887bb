"""Fixtures of the Python module's tests: the C++ library's own draws."""

import os

import pytest

from support import run_child


@pytest.fixture(scope="session")
def reference():
    """reference(skewseed, bound, precision, seed, stream, count): the first count values
    the C++ library draws for them, as a list, or its refusal's message, as a str."""
    program = os.environ.get("SKEWGEN_REFERENCE_DRAWS")
    if not program:
        pytest.skip("SKEWGEN_REFERENCE_DRAWS does not name the build's reference_draws")

    def draws(skewseed, bound, precision, seed, stream, count):
        # A value is at most 20 characters and a space; a refusal is one short line.
        out = run_child([program, *map(str, (skewseed, bound, precision, seed, stream, count))],
                        21 * count + 256)
        if out.startswith("refused: "):
            return out[len("refused: "):].rstrip("\n")
        return [int(v) for v in out.split()]

    return draws
