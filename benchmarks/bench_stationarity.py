"""fast_adf and fast_kpss against statsmodels' adfuller and kpss.

ADF: lag chosen by AIC among 0..12. KPSS: the same lag count for both, the
rule ceil(12·(n/100)^(1/4)) ("legacy" in statsmodels). Both sides run on
one thread: _cpp_core has no other, and a multi-threaded BLAS makes
statsmodels' timings swing wildly on a small, busy machine.
"""

import os

for _variable in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_variable, "1")

import timeit  # noqa: E402
import warnings  # noqa: E402

import numpy as np  # noqa: E402
from statsmodels.tsa.stattools import adfuller, kpss  # noqa: E402

import _cpp_core as core  # noqa: E402

MAX_LAG = 12


def seconds_per_call(call, budget=1.0):
    """Best of five timings, each averaged over enough calls to fill budget / 5."""
    timer = timeit.Timer(call)
    once = min(timer.repeat(repeat=3, number=1))
    number = max(1, int(budget / 5 / max(once, 1e-9)))
    return min(timer.repeat(repeat=5, number=number)) / number


def main():
    warnings.simplefilter("ignore")  # statsmodels' notices about its return types
    print(f"{'n':>7} {'test':5} {'_cpp_core':>11} {'statsmodels':>12} {'speed-up':>9}")
    for n in (10**3, 10**4, 10**5):
        y = np.cumsum(np.random.default_rng(n).standard_normal(n))
        cases = {
            "adf": (
                lambda: core.fast_adf(y, MAX_LAG),
                lambda: adfuller(y, maxlag=MAX_LAG, autolag="AIC"),
            ),
            "kpss": (
                lambda: core.fast_kpss(y),
                lambda: kpss(y, "c", nlags="legacy"),
            ),
        }
        for name, (ours, theirs) in cases.items():
            fast, slow = seconds_per_call(ours), seconds_per_call(theirs)
            print(f"{n:>7} {name:5} {fast * 1e6:9.1f}us {slow * 1e6:10.1f}us {slow / fast:8.0f}x")


if __name__ == "__main__":
    main()
