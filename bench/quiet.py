"""The one warning filter of the benchmark: the notices of a timed call are
not results, and printing them thousands of times would bury the tables."""

import functools
import warnings

from statsmodels.tools.sm_exceptions import InterpolationWarning

from cpp_core import stattools

# statsmodels' result-type notice, both libraries' p-values outside their
# tables, and the Heston fit's note that it ended on a bound or did not
# converge (its table reports both).
MUTED = (FutureWarning, InterpolationWarning, stattools.InterpolationWarning, RuntimeWarning)


def quietly(routine):
    """`routine` with the MUTED warnings ignored."""
    @functools.wraps(routine)
    def run(*args, **kwargs):
        with warnings.catch_warnings():
            for category in MUTED:
                warnings.simplefilter("ignore", category)
            return routine(*args, **kwargs)
    return run
