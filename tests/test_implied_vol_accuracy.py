"""Accuracy of the inversion against a 60-digit reference, over x from −1e-8 to −600
and s from 0.001 to 40: every segment of the solver, every regime of b."""

import math

import mpmath as mp
import numpy as np
import pytest

import _cpp_core_testing as k
from iv_reference import DIGITS, normalised_price, segment, vega

XS = [-1e-8, -1e-6, -1e-4, -1e-3, -0.01, -0.05, -0.1, -0.3, -0.7, -1.0, -2.0, -3.0, -5.0,
      -8.0, -13.0, -20.0, -30.0, -50.0, -80.0, -120.0, -190.0, -191.0, -250.0, -400.0,
      -580.0, -581.0, -600.0]
SS = np.geomspace(0.001, 40.0, 60)


@pytest.fixture(scope="module")
def grid():
    """Every (x, s) whose price β = b(x, s), rounded to a double, is a normal
    number below b_max; with the error of its inversion in ulps of the exact
    root s* of b(x, s*) = β, and its conditioning: how many ulps of s one ulp
    of β is worth."""
    points, error, conditioning = [], [], []
    with mp.workdps(DIGITS):
        for x in XS:
            b_max = math.exp(0.5 * x)
            for s in map(float, SS):
                b = normalised_price(x, s)
                beta = float(b)
                if not 2.2250738585072014e-308 <= beta < b_max:
                    continue
                b_prime = vega(x, s)
                s_star = s + (beta - b) / b_prime  # one Newton step is exact here
                ulp = math.ulp(float(s_star))
                points.append((x, s, beta))
                error.append(float(abs(k.invert_normalised_price(beta, x) - s_star)) / ulp)
                conditioning.append(float(math.ulp(beta) / b_prime) / ulp)
    return points, np.array(error), np.array(conditioning)


def test_grid_covers_every_segment_regime_and_order(grid):
    points, _, _ = grid
    segments = [(segment(beta, x), x) for x, _, beta in points]
    assert {seg for seg, _ in segments} == {1, 2, 3, 4}
    assert any(seg == 1 and x < -190 for seg, x in segments)  # fourth-order steps
    assert any(seg == 4 and x < -580 for seg, x in segments)
    assert {k.normalised_price_regime(x, s) for x, s, _ in points} == {"asymptotic", "short-time", "direct"}


def test_well_conditioned_inversions_are_exact_to_a_few_ulps(grid):
    _, error, conditioning = grid
    well = error[conditioning <= 1]
    assert len(well) > 300
    assert well.max() <= 8
    assert np.percentile(well, 99) <= 4


def test_error_stays_within_the_conditioning(grid):
    # Towards b_max one ulp of β moves s by many ulps of its own.
    _, error, conditioning = grid
    assert np.all(error <= 8 + 4 * conditioning)
