"""Hypothesis strategies for whatever a user's data may hold."""

import numpy as np
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

from layouts import LAYOUTS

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


def any_layout(values):
    """The same values in one of the layouts of layouts.LAYOUTS."""
    return st.sampled_from(sorted(LAYOUTS)).map(lambda name: LAYOUTS[name](values))
