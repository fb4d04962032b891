"""Property-based tests: any input gives a specified value or error, never a crash."""

import math

import numpy as np
import pytest
from hypothesis import assume, given
from hypothesis import strategies as st

import _cpp_core as core
from iv_reference import DBL_MAX, black_price
from strategies import INT32, any_float, any_layout, option_text, series

ROLLING_KEYS = ["alpha", "beta_B", "beta_Index", "r2", "yhat"]
# The steps of the p-values (see test_adf.py and test_kpss.py).
ADF_P_VALUES = {0.01, 0.05, 0.1, 0.45, 0.99}
KPSS_P_VALUES = {0.01, 0.05, 0.1, 0.2}


@given(st.tuples(*[any_float] * 5))
def test_implied_volatility_is_nan_a_volatility_or_a_sentinel(args):
    # Volatilities and the sentinels DBL_MAX, +inf and 0 are not negative. The
    # negative answers are sentinels over sqrt(T): -DBL_MAX/sqrt(T) below the
    # intrinsic value (-inf by overflow for T < 1), and DBL_MAX/sqrt(T) at
    # T = -0, whose square root is -0.
    vol = core.implied_volatility(*args)
    with np.errstate(all="ignore"):
        sentinels = DBL_MAX / np.sqrt(np.float64(args[3])) * np.array([-1.0, 1.0])
    assert math.isnan(vol) or vol >= 0.0 or vol in sentinels


@given(F=st.floats(0.01, 1e4), moneyness=st.floats(-1.0, 1.0), s=st.floats(0.05, 2.0),
       T=st.floats(0.01, 10.0))
def test_implied_volatility_inverts_black_prices(F, moneyness, s, T):
    K = F * math.exp(moneyness)
    is_call = K >= F
    price = float(black_price(F, K, 1.0, s, 1.0 if is_call else -1.0))  # σ = s at T = 1
    sigma = core.implied_volatility(price, F, K, T, 1.0 if is_call else -1.0)
    # Out of the money the price is all time value, so its few ulps of
    # rounding move the volatility by about as little.
    assert sigma * math.sqrt(T) == pytest.approx(s, rel=1e-9)


@given(st.tuples(*[any_float] * 9))
def test_heston_call_price_is_nan_for_meaningless_spot_strike_or_vol_of_vol(args):
    S, K, *_, sigma, _ = args
    assume(S <= 0.0 or K <= 0.0 or sigma == 0.0)
    assert math.isnan(core.heston_call_price(*args))


@given(st.tuples(*[any_float] * 7))
def test_sabr_is_zero_for_invalid_inputs_whatever_the_others(args):
    F, K, T, alpha, _, _, nu = args
    assume(F <= 0.0 or K <= 0.0 or T <= 0.0 or alpha <= 0.0 or nu < 0.0)
    assert core.sabr_implied_vol_hagan(*args) == 0.0


@given(F=st.floats(1e-6, 1e6), K=st.floats(1e-6, 1e6), T=st.floats(1e-6, 100),
       alpha=st.floats(1e-6, 10), beta=st.floats(-2, 2), rho=any_float, nu=st.floats(0, 100))
def test_sabr_is_floored_off_the_money(F, K, T, alpha, beta, rho, nu):
    assume(abs(F - K) >= 1e-7)
    value = core.sabr_implied_vol_hagan(F, K, T, alpha, beta, rho, nu)
    assert math.isnan(value) or value >= 1e-4


@st.composite
def rolling_inputs(draw):
    n = draw(st.integers(0, 300))
    values = [draw(st.lists(st.one_of(any_float, st.floats(-10, 10)), min_size=n, max_size=n))
              for _ in range(3)]
    window = draw(st.one_of(st.integers(-3, n + 3), INT32))
    min_obs = draw(st.one_of(st.integers(-3, 70), INT32))
    ridge = draw(st.one_of(st.just(0.0), any_float))
    return [np.array(v, dtype=np.float64) for v in values], window, min_obs, ridge


def assert_same_result(a, b):
    """Same keys in the same order and equal values, NaN matching NaN."""
    assert list(a) == list(b)
    for key in a:
        np.testing.assert_array_equal(a[key], b[key])


@given(rolling_inputs(), st.data())
def test_rolling_ols_shapes_and_layout_independence(inputs, data):
    arrays, window, min_obs, ridge = inputs
    n = len(arrays[0])
    assume(window < 200 or window > n)  # keep n·window small for the test budget
    views = [data.draw(any_layout(a)) for a in arrays]
    before = [v.copy() for v in views]
    result = core.rolling_ols(*views, window, min_obs, ridge)
    assert list(result) == ROLLING_KEYS
    for values in result.values():
        assert values.dtype == np.float64 and values.shape == (n,)
    for view, copy in zip(views, before):
        np.testing.assert_array_equal(view, copy)
    assert_same_result(result, core.rolling_ols(*[a.tolist() for a in arrays], window, min_obs,
                                                ridge))


@given(st.integers(0, 50), st.integers(0, 50), st.integers(0, 50))
def test_rolling_ols_unequal_lengths_raise_runtime_error(n1, n2, n3):
    assume(len({n1, n2, n3}) > 1)
    with pytest.raises(RuntimeError, match="^Input arrays must have the same length$"):
        core.rolling_ols(np.zeros(n1), np.zeros(n2), np.zeros(n3), 5, 3)


@given(st.lists(st.integers(-1000, 1000), max_size=200), st.integers(1, 30), st.integers(-2, 30))
def test_rolling_ols_conversion_path_does_not_matter(values, window, min_obs):
    rng = np.random.default_rng(len(values))
    x1 = rng.integers(-50, 50, len(values))
    x2 = rng.integers(-50, 50, len(values))
    reference = core.rolling_ols(np.array(values, float), x1.astype(float), x2.astype(float),
                                 window, min_obs)
    assert_same_result(reference, core.rolling_ols(np.array(values), x1, x2, window, min_obs))
    assert_same_result(reference, core.rolling_ols(np.array(values, np.float32),
                                                   x1.astype(np.float32), x2.astype(np.float32),
                                                   window, min_obs))


# A huge max_lag on a long series would cost max_lag⁴ work; large values are
# drawn where they reach the short-series guard.
@st.composite
def adf_inputs(draw):
    y = draw(series(max_size=600))
    max_lag = draw(st.one_of(st.integers(-3, 12), INT32))
    assume(max_lag <= 12 or max_lag > len(y) - 2)
    return y, max_lag


@given(adf_inputs(), option_text, option_text, st.data())
def test_fast_adf_result_shape(inputs, regression, autolag, data):
    y, max_lag = inputs
    view = data.draw(any_layout(y))
    before = view.copy()
    if len(y) == 0 and max_lag <= -2:
        with pytest.raises(ValueError, match="^vector too long$"):
            core.fast_adf(view, max_lag, regression, autolag)
        return
    result = core.fast_adf(view, max_lag, regression, autolag)
    np.testing.assert_array_equal(view, before)
    assert list(result) in (["adf_stat", "best_aic", "p_value", "used_lag"],
                            ["adf_stat", "p_value", "used_lag"])
    assert math.isnan(result["p_value"]) or result["p_value"] in ADF_P_VALUES
    assert -1 <= result["used_lag"] <= max(max_lag, -1)
    assert result["used_lag"] == int(result["used_lag"])
    assert_same_result(result, core.fast_adf(y.copy(), max_lag, regression, autolag))


def parsed_lags(text):
    """Leading white space, one sign, digits up to the first non-digit; None if no
    digit or outside 32 bits."""
    raw = text.encode() if isinstance(text, str) else bytes(text)
    i = 0
    while i < len(raw) and raw[i] in b" \t\n\v\f\r":
        i += 1
    sign = 1
    if i < len(raw) and raw[i] in b"+-":
        sign = -1 if raw[i] == ord("-") else 1
        i += 1
    start = i
    while i < len(raw) and 48 <= raw[i] <= 57:
        i += 1
    if i == start:
        return None
    value = sign * int(raw[start:i])
    return value if -(2**31) <= value < 2**31 else None


def auto_lags(n):
    return math.ceil(12.0 * (n / 100.0) ** 0.25)


@given(series(), option_text, st.one_of(option_text, INT32.map(str)), st.data())
def test_fast_kpss_lags_and_shape(y, regression, nlags, data):
    view = data.draw(any_layout(y))
    before = view.copy()
    result = core.fast_kpss(view, regression, nlags)
    np.testing.assert_array_equal(view, before)
    assert list(result) == ["kpss_stat", "lags", "p_value"]
    assert math.isnan(result["p_value"]) or result["p_value"] in KPSS_P_VALUES
    keyword = nlags in ("auto", "legacy", b"auto", b"legacy", bytearray(b"auto"),
                        bytearray(b"legacy"))
    parsed = None if keyword else parsed_lags(nlags)
    assert result["lags"] == (auto_lags(len(y)) if parsed is None else parsed)
    assert_same_result(result, core.fast_kpss(y.copy(), regression, nlags))
