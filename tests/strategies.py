"""Hypothesis strategies for whatever a user's data may hold."""

import numpy as np
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

INT32 = st.integers(-(2**31), 2**31 - 1)

EXTREMES = [0.0, -0.0, np.nan, np.inf, -np.inf, 5e-324, -5e-324, 2.2250738585072014e-308,
            1.7976931348623157e308, -1.7976931348623157e308]

# Any double, with the special values drawn often.
any_float = st.one_of(st.sampled_from(EXTREMES), st.floats(allow_nan=True, allow_infinity=True))

option_text = st.one_of(st.text(max_size=12), st.binary(max_size=12),
                        st.binary(max_size=12).map(bytearray),
                        st.sampled_from(["c", "ct", "n", "C", "", "auto", "legacy", "AIC"]))


def series(max_size=2000, elements=any_float):
    """Float64 series of any length up to max_size, any values."""
    return hnp.arrays(np.float64, st.integers(0, max_size), elements=elements)


@st.composite
def layouts(draw, values):
    """The same values as a contiguous, strided, reversed or read-only array."""
    layout = draw(st.sampled_from(["contiguous", "strided", "reversed", "readonly"]))
    if layout == "strided":
        padded = np.empty(2 * len(values))
        padded[::2] = values
        padded[1::2] = 12345.0
        return padded[::2]
    if layout == "reversed":
        return values[::-1].copy()[::-1]
    array = values.copy()
    if layout == "readonly":
        array.flags.writeable = False
    return array
