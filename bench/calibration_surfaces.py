"""Noise-free Heston volatility surfaces priced from random parameters, for
the calibration sweep of the tests and of bench.calibration_sweep."""

import numpy as np

import cpp_core

FORWARD = 100.0
# Within the calibration's default bounds, as markets quote them.
BOX = np.array([[0.01, 0.25], [0.2, 5.0], [0.01, 0.25], [0.1, 1.5], [-0.95, 0.5]])
EXPIRIES = np.array([1 / 12, 0.25, 0.75, 1.5, 3.0])
# Strikes at -2..2 of a 20% vol's standard deviation at each expiry.
STANDARD_MONEYNESS = np.linspace(-2.0, 2.0, 7)


def grid():
    """(K, T) of 5 expiries x 7 strikes, one row per expiry."""
    T = EXPIRIES[:, None]
    return FORWARD * np.exp(0.2 * np.sqrt(T) * STANDARD_MONEYNESS[None, :]), T


def random_parameters(count, seed):
    """count (v0, kappa, theta, sigma, rho) uniform in BOX."""
    rng = np.random.default_rng(seed)
    return rng.uniform(BOX[:, 0], BOX[:, 1], size=(count, len(BOX)))


def surface(params):
    """(K, T, vols) priced by the model on the grid, out of the money."""
    K, T = grid()
    flag = np.where(K < FORWARD, -1.0, 1.0)
    prices = cpp_core.heston_price(FORWARD, K, T, *params, flag)
    return K, T, cpp_core.implied_volatility(prices, FORWARD, K, T, flag)
