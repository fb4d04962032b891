"""The same values in the memory layouts a caller may hand a routine; each must
give the contiguous array's result. Series run along the last axis."""

import numpy as np

# Fills the gaps of a strided view: a routine that reads them gets another result.
GAP = 12345.0


def strided(values):
    """A view of every second value of a larger buffer."""
    values = np.asarray(values)
    buffer = np.full(values.shape[:-1] + (2 * values.shape[-1],), GAP)
    buffer[..., ::2] = values
    return buffer[..., ::2]


def backwards(values):
    """A view that reads a reversed copy backwards: a negative stride."""
    return np.ascontiguousarray(np.asarray(values)[..., ::-1])[..., ::-1]


def strided_backwards(values):
    return strided(np.asarray(values)[..., ::-1])[..., ::-1]


def read_only(values):
    array = np.array(values)
    array.flags.writeable = False
    return array


LAYOUTS = {
    "contiguous": np.ascontiguousarray,
    "fortran": np.asfortranarray,
    "strided": strided,
    "backwards": backwards,
    "strided backwards": strided_backwards,
    "read-only": read_only,
}


def layouts(values):
    """{layout name: the values in that layout}."""
    return {name: make(values) for name, make in LAYOUTS.items()}
