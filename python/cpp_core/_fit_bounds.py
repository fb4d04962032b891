"""The (lower, upper) bounds argument of the calibrations, checked."""

from __future__ import annotations

import numpy as np
from numpy.typing import ArrayLike


def parameter_bounds(bounds: tuple[ArrayLike, ArrayLike] | None, names: tuple[str, ...],
                     default: tuple[np.ndarray, np.ndarray]) -> tuple[np.ndarray, np.ndarray]:
    """`default` for None; otherwise two float arrays of one value per name,
    lower <= upper, or ValueError naming what is wrong."""
    if bounds is None:
        return default
    n = len(names)
    lower, upper = (np.asarray(b, dtype=np.float64) for b in bounds)
    if lower.shape != (n,) or upper.shape != (n,):
        raise ValueError(f"bounds must be two sequences of {n} values in the order {names}; "
                         f"got shapes {lower.shape} and {upper.shape}")
    for name, low, high in zip(names, lower, upper):
        if not low <= high:
            raise ValueError(f"the bounds of {name} must satisfy lower <= upper; "
                             f"got lower {float(low)!r}, upper {float(high)!r}")
    return lower, upper
