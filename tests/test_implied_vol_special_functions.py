"""Error-function family and normal quantile of the implied-volatility kernels."""

import math

import mpmath as mp
import numpy as np
import pytest

import _cpp_core_testing as k
from iv_reference import DBL_MAX, DIGITS, EPS, normal_quantile, ulps


def erfc(x):
    with mp.workdps(DIGITS):
        return +mp.erfc(x)


def erfcx(x):
    with mp.workdps(DIGITS):
        return mp.exp(mp.mpf(x) ** 2) * mp.erfc(x)


def erfcx_complement(y):
    with mp.workdps(DIGITS):
        return 1 - erfcx(y)


def mills_companion(h):
    with mp.workdps(DIGITS):
        h = mp.mpf(h)
        return 1 + h * mp.ncdf(h) / mp.npdf(h)


def around(*points):
    """Each point and its two neighbouring doubles: the range borders."""
    return [v for p in points
            for v in (math.nextafter(p, -math.inf), p, math.nextafter(p, math.inf))]


CODY_BORDERS = around(-4.0, -0.46875, 0.46875, 4.0)


# The Gaussian factor exp(−x²) comes from one rounded exponent of size x², so
# far out the relative error may grow like x²·ε; the rational parts alone keep
# to a few units in the last place.
@pytest.mark.parametrize(
    "kernel, reference, args, tolerance",
    [
        (k.erfc_rational, erfc, [*np.linspace(-26.5, 26.5, 107), *CODY_BORDERS, 26.54],
         lambda x: 8 + x * x),
        (k.erfcx_rational, erfcx, [*np.linspace(-26.6, 60, 107), *CODY_BORDERS, 1e5, 1e150],
         lambda x: 8 + x * x),
        (k.erfcx_complement, erfcx_complement,
         [*np.linspace(-3, 6, 91), *around(-0.2, 0.3333333333333333)], lambda y: 8),
        (k.mills_companion, mills_companion, [*np.linspace(-60, 0.4, 121), *around(-4.0, -0.46875)],
         lambda h: 8),
    ],
    ids=["erfc_rational", "erfcx_rational", "erfcx_complement", "mills_companion"],
)
def test_matches_high_precision_on_every_range(kernel, reference, args, tolerance):
    for x in map(float, args):
        assert ulps(kernel(x), reference(x)) <= tolerance(x), x


def test_normal_quantile_matches_high_precision():
    central = [*np.linspace(0.01, 0.99, 98), *around(0.5 - 0.3413447460685429, 0.8413447460685429)]
    # Tails down to 1e-308 reach all five pieces in r = √(−ln p).
    tails = [*(10.0 ** -np.arange(3, 309, 5)), *(1 - 10.0 ** -np.arange(3, 16))]
    for p in map(float, central + tails):
        assert ulps(k.normal_quantile(p), normal_quantile(p)) <= 8, p


def test_exact_values_and_saturation():
    assert k.erfc_rational(0.0) == 1.0
    assert k.erfcx_rational(0.0) == 1.0
    assert k.erfc_rational(26.543) == 0.0
    assert k.erfc_rational(-26.543) == 2.0
    assert k.erfc_rational(-30.0) == 2.0
    assert k.erfcx_rational(-26.63) == DBL_MAX
    # The overflow border itself still gives a finite value, just below DBL_MAX.
    assert math.isfinite(k.erfcx_rational(-26.6287357137514))
    assert k.mills_companion(0.0) == 1.0
    assert k.normal_quantile(0.5) == 0.0


def test_known_values_and_asymptotes():
    assert ulps(k.erfc_rational(0.5), erfc(0.5)) <= 2
    assert ulps(k.erfcx_rational(30.0), erfcx(30.0)) <= 2
    assert k.erfcx_rational(30.0) == pytest.approx(1 / (30 * math.sqrt(math.pi)), rel=1e-3)
    assert k.mills_companion(-10.0) == pytest.approx(1 / 100 - 3 / 1e4, rel=2e-3)
    assert k.normal_quantile(1e-300) == pytest.approx(-37.0, abs=0.05)


@pytest.mark.parametrize("y", [0.3333333333333333, -0.2])
def test_erfcx_complement_joins_its_two_forms(y):
    # At the border the cancellation-free form and 1 − erfcx(y) meet.
    inner = k.erfcx_complement(y)
    outer = k.erfcx_complement(math.nextafter(y, math.copysign(math.inf, y)))
    assert abs(outer - inner) <= 4 * math.ulp(inner)


@pytest.mark.parametrize("p", [0.0, 1.0, -0.1, 1.1, math.inf, math.nan])
def test_normal_quantile_outside_the_unit_interval_is_nan(p):
    assert math.isnan(k.normal_quantile(p))


@pytest.mark.parametrize(
    "kernel",
    [k.erfc_rational, k.erfcx_rational, k.erfcx_complement, k.mills_companion,
     k.normal_quantile, k.normal_quantile_central, k.normal_quantile_lower_tail],
)
def test_nan_propagates(kernel):
    assert math.isnan(kernel(math.nan))
