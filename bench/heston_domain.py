"""Heston prices over the whole valid domain: bounds, parity, NaN, the methods
used, per-call cost, and accuracy on the short-expiry, strong-correlation
corner against an independent quadrature.

Run standalone: .venv/bin/python -m bench.heston_domain [sets] [corner sets]
(defaults 10**6 and 40; the reference takes up to a minute a set). The wide
box (shared with tests/test_heston_accurate.py): F = 1, K 0.2-5, T 1e-4-30
years, v0 and theta 1e-6-4, sigma 1e-4-10 (log-uniform), kappa 0-50, rho -1-1.
The methods are counted through the private test module when it is installed
(make test builds it).
"""

import collections
import math
import sys
import time

import numpy as np

import cpp_core

from . import heston_reference


def wide_box(n, seed):
    """F = 1, K 0.2-5, T 1e-4-30, v0 and theta 1e-6-4, kappa 0-50, sigma 1e-4-10,
    rho -1-1 (log-uniform but kappa and rho)."""
    rng = np.random.default_rng(seed)
    log_uniform = lambda lo, hi: np.exp(rng.uniform(math.log(lo), math.log(hi), n))  # noqa: E731
    return np.column_stack([
        np.ones(n), log_uniform(0.2, 5.0), log_uniform(1e-4, 30.0), log_uniform(1e-6, 4.0),
        rng.uniform(0.0, 50.0, n), log_uniform(1e-6, 4.0), log_uniform(1e-4, 10.0),
        rng.uniform(-1.0, 1.0, n)])


def short_expiry_strong_correlation(n, seed):
    """The corner where the fuzzed failures lay: T 1e-4-0.1, |rho| 0.9-1."""
    sets = wide_box(n, seed)
    rng = np.random.default_rng(seed + 1)
    sets[:, 2] = np.exp(rng.uniform(math.log(1e-4), math.log(0.1), n))
    sets[:, 7] = rng.uniform(0.9, 1.0, n) * rng.choice([-1.0, 1.0], n)
    return sets


def check_domain(sets):
    F, K = sets[:, 0], sets[:, 1]
    calls, puts = (cpp_core.heston_price(*sets.T, flag) for flag in (1.0, -1.0))
    nan = np.isnan(calls) | np.isnan(puts)
    outside = ~nan & ((calls < np.maximum(F - K, 0)) | (calls > F) | (puts < np.maximum(K - F, 0))
                      | (puts > K))
    parity = ~nan & (np.abs((calls - puts) - (F - K)) > 1e-12 * F)
    gradient = cpp_core.heston_price_gradient(*sets.T, 1.0)
    gradient_nan = np.zeros(len(sets), bool)
    for g in gradient[1:]:
        gradient_nan |= ~np.isfinite(g)
    print(f"{len(sets)} sets: {nan.sum()} NaN prices, {outside.sum()} outside the bounds, "
          f"{parity.sum()} parity breaks beyond 1e-12 F, {(gradient_nan & ~nan).sum()} "
          "non-finite gradients where the price is finite")


def count_methods(sets):
    try:
        import _cpp_core_testing as internal
    except ImportError:
        print("methods: _cpp_core_testing not installed (make test builds it)")
        return
    methods = collections.Counter(internal.heston_price_method(*row, 1.0)[1]
                                  for row in sets.tolist())
    shares = (f"{name} {count / len(sets):.2%}" for name, count in methods.most_common())
    print("methods:", ", ".join(shares))


def time_calls(sets, retimed=2000):
    """Each call alone; the slowest are timed again (best of repeats), as a
    busy machine's preemptions would otherwise pass for slow calls."""
    price, clock = cpp_core.heston_price, time.perf_counter
    rows = sets.tolist()
    times = np.empty(len(rows))
    for i, row in enumerate(rows):
        start = clock()
        price(*row, 1.0)
        times[i] = clock() - start
    for count, repeats in ((retimed, 5), (retimed // 20, 40)):
        for i in np.argsort(times)[-count:]:
            for _ in range(repeats):
                start = clock()
                price(*rows[i], 1.0)
                times[i] = min(times[i], clock() - start)
    median, slowest = np.median(times), int(np.argmax(times))
    print(f"per call: median {median * 1e6:.1f} us, slowest {times[slowest] / median:.1f}x "
          f"the median ({', '.join(f'{v:.4g}' for v in sets[slowest])})")


def corner_accuracy(count):
    sets = short_expiry_strong_correlation(count, seed=2024)
    worst = 0.0
    start = time.perf_counter()
    for row in sets.tolist():  # puts: the calls follow by parity, checked above
        error = abs(cpp_core.heston_price(*row, -1.0) - heston_reference.damped_price(*row, -1.0))
        worst = max(worst, error)
    print(f"corner (T 1e-4-0.1, |rho| 0.9-1), {count} sets: largest difference "
          f"from the damped quadrature {worst:.1e} (F = 1), {time.perf_counter() - start:.0f} s")


def main():
    sets_count = int(sys.argv[1]) if len(sys.argv) > 1 else 10**6
    corner_count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    sets = wide_box(sets_count, seed=20250101)
    check_domain(sets)
    count_methods(sets)
    time_calls(sets)
    if corner_count:
        corner_accuracy(corner_count)


if __name__ == "__main__":
    main()
