"""Random option quotes for tests that want many realistic ones."""

import math

import numpy as np


def realistic_options(n, seed):
    """Calls and puts, strikes 50-200 % of the forward, one week to five years."""
    rng = np.random.default_rng(seed)
    F = rng.uniform(50.0, 150.0, n)
    K = F * np.exp(rng.uniform(math.log(0.5), math.log(2.0), n))
    T = np.exp(rng.uniform(math.log(1 / 52), math.log(5.0), n))
    sigma = rng.uniform(0.05, 1.0, n)
    flag = np.where(rng.random(n) < 0.5, -1.0, 1.0)
    return F, K, sigma, T, flag
