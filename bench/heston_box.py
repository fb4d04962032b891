"""The box of Heston parameter sets on which accuracy is measured, and its
high-precision reference prices (mpmath, cached in heston_reference.json).

S = F = 100, K/F 0.5-2, T one week to 10 years, v0 and theta 0.005-0.5,
kappa 0.1-10, sigma 0.05-2, rho -0.99 to 0.5: log-uniform random draws plus
the hard corners (short expiry far from the money, long expiry with sigma >= 1
and rho near -1, strongly violated Feller condition, near Black-Scholes).
"""

import json
import math
import pathlib
import sys

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
CACHE = HERE / "heston_reference.json"
FORWARD = 100.0


def _log_uniform(rng, low, high):
    return float(math.exp(rng.uniform(math.log(low), math.log(high))))


def _random_sets(count, seed=20240614):
    rng = np.random.default_rng(seed)
    sets = []
    for _ in range(count):
        sets.append((FORWARD, FORWARD * _log_uniform(rng, 0.5, 2.0), _log_uniform(rng, 1 / 52, 10.0),
                     _log_uniform(rng, 0.005, 0.5), _log_uniform(rng, 0.1, 10.0),
                     _log_uniform(rng, 0.005, 0.5), _log_uniform(rng, 0.05, 2.0),
                     float(rng.uniform(-0.99, 0.5))))
    return sets


def _corner_sets():
    week = 1 / 52
    sets = []
    for K in (50.0, 70.0, 130.0, 200.0):  # short expiry, far from the money
        sets += [(FORWARD, K, week, 0.04, 1.5, 0.04, 1.0, -0.7),
                 (FORWARD, K, week, 0.2, 3.0, 0.1, 0.5, -0.3)]
    for K in (60.0, 100.0, 180.0):  # long expiry, sigma >= 1, rho near -1
        sets += [(FORWARD, K, 10.0, 0.1, 0.5, 0.2, 1.5, -0.95),
                 (FORWARD, K, 10.0, 0.05, 1.0, 0.1, 2.0, -0.99)]
    for K in (80.0, 100.0, 125.0):  # Feller badly violated: 2 kappa theta << sigma^2
        sets += [(FORWARD, K, 1.0, 0.01, 0.1, 0.01, 2.0, -0.5),
                 (FORWARD, K, 3.0, 0.3, 0.2, 0.005, 1.5, 0.3)]
    for K in (70.0, 100.0, 140.0):  # near Black-Scholes
        sets += [(FORWARD, K, 2.0, 0.04, 1.0, 0.04, 0.05, -0.2),
                 (FORWARD, K, 0.5, 0.09, 5.0, 0.09, 0.08, 0.4)]
    return sets


def parameter_sets():
    """(F, K, T, v0, kappa, theta, sigma, rho) tuples: random draws then corners."""
    return _random_sets(200) + _corner_sets()


def reference_prices():
    """Call prices of parameter_sets(), from the cache or computed (slow)."""
    sets = parameter_sets()
    if CACHE.exists():
        cached = json.loads(CACHE.read_text())
        if [tuple(s) for s in cached["sets"]] == sets:
            return cached["prices"]
    sys.path.insert(0, str(HERE.parent / "tests"))
    import heston_reference  # noqa: E402

    prices = [heston_reference.price(*s) for s in sets]
    CACHE.write_text(json.dumps({"sets": sets, "prices": prices}, indent=0))
    return prices


if __name__ == "__main__":
    reference_prices()
