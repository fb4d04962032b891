"""The box of Heston parameter sets on which accuracy is measured, and its
high-precision reference prices.

The 24-digit mpmath references take about half an hour for the whole box, so
they are computed once and committed in heston_reference.json; `python -m
bench.heston_box` regenerates it (after a change to the box or to
heston_reference.py). Each bench run recomputes a few entries and checks them
against the file.

S = F = 100, K/F 0.5-2, T one week to 10 years, v0 and theta 0.005-0.5,
kappa 0.1-10, sigma 0.05-2, rho -0.99 to 0.5: log-uniform random draws plus
the hard corners (short expiry far from the money, long expiry with sigma >= 1
and rho near -1, strongly violated Feller condition, near Black-Scholes).
"""

import json
import math
import pathlib

import numpy as np

from . import heston_reference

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
    """Call prices of parameter_sets() from the committed file."""
    cached = json.loads(CACHE.read_text())
    if [tuple(s) for s in cached["sets"]] != parameter_sets():
        raise RuntimeError(f"{CACHE.name} is stale: regenerate it with python -m {__name__}")
    return cached["prices"]


# Entries recomputed on every run: a random draw, a long expiry with sigma >= 1
# and rho near -1, a badly violated Feller condition, a near-Black-Scholes set.
SPOT_CHECKS = (0, 210, 216, 224)


def spot_check(tolerance=1e-14):
    """Recomputes SPOT_CHECKS and returns the largest difference from the file."""
    sets, prices = parameter_sets(), reference_prices()
    worst = max(abs(heston_reference.price(*sets[i]) - prices[i]) for i in SPOT_CHECKS)
    if not worst <= tolerance:
        raise RuntimeError(f"{CACHE.name} disagrees with a fresh evaluation by {worst:.1e}")
    return worst


def regenerate():
    sets = parameter_sets()
    prices = [heston_reference.price(*s) for s in sets]
    CACHE.write_text(json.dumps({"sets": sets, "prices": prices}, indent=0))


if __name__ == "__main__":
    regenerate()
