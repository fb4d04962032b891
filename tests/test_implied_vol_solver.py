"""implied_volatility: reductions, sentinels and the solver's segment borders."""

import math

import mpmath as mp
import pytest

import _cpp_core as core
import _cpp_core_testing as k
from iv_reference import (DBL_MAX, DIGITS, black_price, brackets, normal_quantile, root, segment,
                          ulps)

INF = math.inf
NAN = math.nan


@pytest.mark.parametrize("q", [1.0, -1.0])
def test_at_the_money_closed_form(q):
    beta = 8.0 / (math.sqrt(100.0) * math.sqrt(100.0))
    with mp.workdps(DIGITS):
        want = 2 * normal_quantile((1 + mp.mpf(beta)) / 2)  # 2Φ⁻¹(0.54)
    assert ulps(core.implied_volatility(8.0, 100.0, 100.0, 1.0, q), want) <= 2


@pytest.mark.parametrize("beta", [1e-12, 0.3, 0.6826894921370859, 0.9, 0.999])
def test_at_the_money_inversion(beta):
    # Both forms of the quantile, either side of b(0, 2) = 2Φ(1) − 1.
    with mp.workdps(DIGITS):
        want = 2 * normal_quantile((1 + mp.mpf(beta)) / 2)
    assert ulps(k.invert_normalised_price(beta, 0.0), want) <= 4


def test_three_forms_of_one_normalised_problem():
    # Time value 2 and |ln(F/K)| = ln 1.1 each time: an out-of-the-money call,
    # an in-the-money put at the same strike, an in-the-money call at F/K = 1.1.
    vols = [
        core.implied_volatility(2.0, 100.0, 110.0, 0.5, 1.0),
        core.implied_volatility(12.0, 100.0, 110.0, 0.5, -1.0),
        core.implied_volatility(12.0, 110.0, 100.0, 0.5, 1.0),
    ]
    beta = 2.0 / (math.sqrt(100.0) * math.sqrt(110.0))
    want = root(beta, -math.log(1.1), 0.135) / math.sqrt(0.5)
    for vol in vols:
        assert ulps(vol, want) <= 4
    assert vols[0] == pytest.approx(0.191, abs=1e-3)


@pytest.mark.parametrize(
    "F, K, T, vol, put",
    [
        (100.0, 80.0, 0.5, 0.3, False),   # in the money
        (100.0, 130.0, 2.0, 0.25, False),
        (100.0, 80.0, 0.02, 0.6, True),
        (100.0, 125.0, 5.0, 0.15, True),  # in the money
        (0.03, 0.035, 10.0, 0.004, False),
    ],
)
def test_recovers_the_volatility_of_black_prices(F, K, T, vol, put):
    price = float(black_price(F, K, T, vol, -1.0 if put else 1.0))
    got = core.implied_volatility(price, F, K, T, -1.0 if put else 1.0)
    assert got == pytest.approx(vol, rel=1e-13)


@pytest.mark.parametrize("price, vol", [(1e-300, 0.0187), (1e-310, 0.0184)])
def test_tiny_prices_converge(price, vol):
    # Far below b_lo the solver iterates on ln b, which the split form keeps
    # finite although b itself underflows; 1e-310 is even subnormal.
    F, K = 100.0, 200.0
    beta = price / (math.sqrt(F) * math.sqrt(K))
    got = core.implied_volatility(price, F, K, 1.0, 1.0)
    assert got == pytest.approx(vol, abs=1e-4)
    assert got == pytest.approx(float(root(beta, -math.log(2.0), got)), rel=1e-14)


@pytest.mark.parametrize(
    "price, F, K, T, q, expected",
    [
        # At or above the upper bound: DBL_MAX, not divided by √T.
        (100.0, 100.0, 90.0, 1.0, 1.0, DBL_MAX),
        (100.0, 100.0, 90.0, 4.0, 1.0, DBL_MAX),
        (90.0, 100.0, 90.0, 1.0, -1.0, DBL_MAX),
        (0.0, 0.0, 100.0, 1.0, 1.0, DBL_MAX),
        (1.0, -5.0, 100.0, 1.0, 1.0, DBL_MAX),
        # Exactly the intrinsic value (or 0 out of the money): 0/√T.
        (10.0, 110.0, 100.0, 1.0, 1.0, 0.0),
        (0.0, 100.0, 110.0, 1.0, 1.0, 0.0),
        (10.0, 110.0, 100.0, 0.0, 1.0, NAN),
        # Below the intrinsic value: −DBL_MAX/√T.
        (9.0, 110.0, 100.0, 1.0, 1.0, -DBL_MAX),
        (9.0, 110.0, 100.0, 0.25, 1.0, -INF),
        (9.0, 110.0, 100.0, 4.0, 1.0, -DBL_MAX / 2),
        (9.0, 110.0, 100.0, 0.0, 1.0, -INF),
        (-1.0, 100.0, 110.0, 1.0, 1.0, -DBL_MAX),
        # F = 0 for a put or K = 0 for a call: x = −∞ and a time value of −∞.
        (5.0, 0.0, 100.0, 1.0, -1.0, -DBL_MAX),
        (5.0, 100.0, 0.0, 1.0, 1.0, -DBL_MAX),
        # Valid price, no time: +∞; negative time: NaN.
        (2.0, 100.0, 110.0, 0.0, 1.0, INF),
        (2.0, 100.0, 110.0, -1.0, 1.0, NAN),
        # NaN price; negative F or K that passes the bound.
        (NAN, 100.0, 110.0, 1.0, 1.0, NAN),
        (5.0, -100.0, 100.0, 1.0, -1.0, NAN),
        (5.0, 100.0, -100.0, 1.0, 1.0, NAN),
    ],
)
def test_sentinels(price, F, K, T, q, expected):
    got = core.implied_volatility(price, F, K, T, q)
    if math.isnan(expected):
        assert math.isnan(got)
    else:
        assert got == expected


def test_price_reaching_the_bound_by_rounding():
    # The price is below F, but β = price/(√F·√K) rounds up to b_max = e^(x/2).
    F, K, price = 100.0, 102.96, math.nextafter(100.0, 0.0)
    assert price / (math.sqrt(F) * math.sqrt(K)) >= math.exp(0.5 * -abs(math.log(F / K)))
    assert core.implied_volatility(price, F, K, 4.0, 1.0) == DBL_MAX / 2


@pytest.mark.parametrize("q", [0.0, -0.0, NAN, 1.0, 5e-324])
def test_anything_not_below_zero_is_a_call(q):
    # Price 2 is all time value for the call but below the put's intrinsic 10.
    assert core.implied_volatility(2.0, 100.0, 110.0, 0.5, q) == pytest.approx(0.191, abs=1e-3)


@pytest.mark.parametrize("q", [-1.0, -5e-324, -INF])
def test_negative_flags_are_puts(q):
    assert core.implied_volatility(2.0, 100.0, 110.0, 0.5, q) == -DBL_MAX / math.sqrt(0.5)


@pytest.mark.parametrize("x", [-1e-6, -0.5, -3.0, -50.0, -400.0])
@pytest.mark.parametrize("border", ["b_lo", "b_mid", "b_hi"])
def test_segment_borders(x, border):
    b_lo, b_mid, b_hi, _ = brackets(x)
    beta = {"b_lo": b_lo, "b_mid": b_mid, "b_hi": b_hi}[border]
    got = k.invert_normalised_price(beta, x)
    assert ulps(got, root(beta, x, got)) <= 8


@pytest.mark.parametrize(
    "x, s, expected_segment",
    [
        # Lowest segment: the third-order step down to −190, fourth order below.
        (-190.0, 15.0, 1), (math.nextafter(-190.0, -INF), 15.0, 1), (-250.0, 17.0, 1),
        # Highest segment, iterating on ln(b_max − b): likewise at −580.
        (-580.0, 36.5, 4), (math.nextafter(-580.0, -INF), 36.5, 4), (-600.0, 37.0, 4),
    ],
)
def test_order_switches(x, s, expected_segment):
    beta = k.normalised_price(x, s)
    assert segment(beta, x) == expected_segment
    assert ulps(k.invert_normalised_price(beta, x), root(beta, x, s)) <= 8


def test_non_positive_and_saturated_normalised_prices():
    assert k.invert_normalised_price(0.0, -1.0) == 0.0
    assert k.invert_normalised_price(-1e-300, -1.0) == -DBL_MAX
    assert k.invert_normalised_price(math.exp(-0.5), -1.0) == DBL_MAX
    assert math.isnan(k.invert_normalised_price(NAN, -1.0))
    assert math.isnan(k.invert_normalised_price(NAN, 0.0))
