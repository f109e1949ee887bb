# Type stubs of the skewgen module: its signatures, for editors and type checkers.
"""Integer keys drawn from a corpus in which a few values, derived from a seed, are
over-represented by fixed fractions; with the exact share of every value."""

import array
from collections.abc import Sequence
from typing import NamedTuple, SupportsFloat, SupportsIndex, overload

import numpy as np
import numpy.typing as npt

__version__: str

_Size = SupportsIndex | Sequence[SupportsIndex]

class SkewedValue(NamedTuple):
    """A value the skew applied, its share as given and the slots it holds in the end."""

    value: int
    percent: float
    slots: int

class Skew:
    def __init__(
        self,
        skewseed: SupportsIndex = 22111100,
        bound: SupportsIndex = 20,
        precision: SupportsIndex = 20,
    ) -> None: ...
    @staticmethod
    def from_map(
        shares: dict[SupportsIndex, SupportsFloat],
        bound: SupportsIndex = 20,
        precision: SupportsIndex = 20,
    ) -> Skew: ...
    @property
    def length(self) -> int: ...
    @property
    def bound(self) -> int: ...
    @property
    def precision(self) -> int: ...
    @property
    def min(self) -> int: ...
    @property
    def max(self) -> int: ...
    def slots(self, value: SupportsIndex) -> int: ...
    def probability(self, value: SupportsIndex) -> float: ...
    @property
    def skewed_values(self) -> list[SkewedValue]: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

class Sampler:
    def __init__(self, skew: Skew, seed: SupportsIndex, stream: SupportsIndex = 0) -> None: ...
    @property
    def skew(self) -> Skew: ...
    @property
    def seed(self) -> int: ...
    @property
    def stream(self) -> int: ...
    @overload
    def draw(self, size: None = None) -> np.int64: ...
    @overload
    def draw(self, size: _Size) -> npt.NDArray[np.int64]: ...
    @overload
    def draw(self, *, n: _Size) -> npt.NDArray[np.int64]: ...
    def fill(self, array: npt.NDArray[np.int64] | memoryview | array.array[int]) -> None: ...
