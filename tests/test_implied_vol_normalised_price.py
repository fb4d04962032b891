"""The normalised Black function b(x, s) in its three regimes, and its split form."""

import math

import mpmath as mp
import numpy as np
import pytest

import _cpp_core_testing as k
from iv_reference import DIGITS, EPS, EPS_ROOT16, normalised_price, ulps, vega

def exponent(x, s):
    """(h² + t²)/2: the Gaussian factor's exponent, whose rounding bounds the accuracy."""
    return ((x / s) ** 2 + (0.5 * s) ** 2) / 2


@pytest.mark.parametrize(
    "x, s, expected_regime",
    [
        (-1.0, 0.5, "short-time"),
        (-30.0, 1.0, "asymptotic"),
        (-5.0, 3.0, "direct"),
        # Either side of the border between the asymptotic and short-time regimes.
        (math.nextafter(-13.0, -math.inf), 1.0, "asymptotic"),
        (math.nextafter(-13.0, 0.0), 1.0, "short-time"),
        # At the money: 2Φ(s/2) − 1, by the series below s = 4ε^(1/16), directly above.
        (0.0, 0.1, "short-time"),
        (0.0, math.nextafter(4 * EPS_ROOT16, 0.0), "short-time"),
        (0.0, 4 * EPS_ROOT16, "direct"),
        (0.0, 5.0, "direct"),
    ],
)
def test_each_regime_and_its_borders(x, s, expected_regime):
    assert k.normalised_price_regime(x, s) == expected_regime
    assert k.normalised_price(x, s) == pytest.approx(float(normalised_price(x, s)), rel=1e-14)


def test_matches_high_precision_in_every_regime():
    xs = [0.0, -1e-8, -1e-4, -0.01, -0.1, -0.5, -1, -3, -8, -13, -20, -40, -100, -300, -600]
    seen = set()
    for x in xs:
        for s in np.geomspace(0.001, 40, 40):
            want = normalised_price(x, s)
            if want < 2.2250738585072014e-308:
                continue
            seen.add(k.normalised_price_regime(x, s))
            assert ulps(k.normalised_price(x, s), want) <= 4 * (8 + exponent(x, s)), (x, s)
    assert seen == {"asymptotic", "short-time", "direct"}


def test_series_mantissas_keep_full_precision():
    # μ = b/b′ excludes the Gaussian factor, so the two series must deliver it to
    # a few ulps. In the asymptotic regime v = −h − t + 2ε^(1/16) + ½ runs over
    # every band of the truncation order, the highest ones reachable only where
    # b itself underflows.
    cases = []
    for v in np.linspace(13.05, 130, 90):
        for s in (0.01, 1.0, 10.0):
            h = -(v - 0.5 - 2 * EPS_ROOT16) - 0.5 * s
            if h < -13:
                cases.append((h * s, s))
    short_xs = (0.0, -1e-8, -1e-3, -0.1, -1, -5, -12.9)
    cases += [(x, s) for x in short_xs for s in np.geomspace(1e-3, 0.4, 12)]
    for x, s in cases:
        assert k.normalised_price_regime(x, s) != "direct"
        with mp.workdps(DIGITS):
            want = normalised_price(x, s) / vega(x, s)
        assert ulps(k.normalised_price_split(x, s)[1], want) <= 4, (x, s)


def test_split_form_survives_underflow():
    x, s = -20.0, 0.5
    assert k.normalised_price(x, s) == 0.0
    log_scale, mantissa = k.normalised_price_split(x, s)
    h, t = x / s, s / 2
    log_vega = -math.log(math.sqrt(2 * math.pi)) - (h * h + t * t) / 2
    assert log_scale == pytest.approx(log_vega, rel=EPS)
    assert 1e-4 < mantissa < 1e-3
    with mp.workdps(DIGITS):
        log_b = mp.log(normalised_price(x, s))
    assert ulps(log_scale + math.log(mantissa), log_b) <= 2

