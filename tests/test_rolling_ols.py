import math

import numpy as np
import pytest

from _cpp_core import rolling_ols
from layouts import LAYOUTS

KEYS = ["alpha", "beta_B", "beta_Index", "r2", "yhat"]
INT_MIN, INT_MAX = -(2**31), 2**31 - 1


def reference(y, x1, x2, window, min_obs, ridge_lambda=0.0):
    """The fit in plain Python floats, one window at a time, each sum added
    row by row in increasing order: the rounding the library promises."""
    n = len(y)
    out = {key: [math.nan] * n for key in KEYS}
    if window < 1 or window - 1 >= n:
        return out
    need = max(min_obs, 3)
    for t in range(window - 1, n):
        count = 0
        s00 = s01 = s02 = s11 = s12 = s22 = b0 = b1 = b2 = syy = 0.0
        for k in range(t - window + 1, t + 1):
            a, b, v = float(x1[k]), float(x2[k]), float(y[k])
            if not (math.isfinite(a) and math.isfinite(b) and math.isfinite(v)):
                continue
            count += 1
            s00 += 1.0
            s01 += a
            s02 += b
            s11 += a * a
            s12 += a * b
            s22 += b * b
            b0 += v
            b1 += a * v
            b2 += b * v
            syy += v * v
        if count < need:
            continue
        if ridge_lambda > 0:
            s00 += ridge_lambda
            s11 += ridge_lambda
            s22 += ridge_lambda
        c00 = s11 * s22 - s12 * s12
        c01 = s02 * s12 - s01 * s22
        c02 = s01 * s12 - s11 * s02
        c11 = s00 * s22 - s02 * s02
        c12 = s01 * s02 - s00 * s12
        c22 = s00 * s11 - s01 * s01
        det = s00 * c00 + s01 * c01 + s02 * c02
        if abs(det) < 1e-12:
            continue
        inv = 1.0 / det
        alpha = inv * c00 * b0 + inv * c01 * b1 + inv * c02 * b2
        beta_b = inv * c11 * b1 + inv * c01 * b0 + inv * c12 * b2
        beta_i = inv * c22 * b2 + (inv * c02 * b0 + inv * c12 * b1)
        out["alpha"][t], out["beta_B"][t], out["beta_Index"][t] = alpha, beta_b, beta_i
        a, b, v = float(x1[t]), float(x2[t]), float(y[t])
        if math.isfinite(a) and math.isfinite(b) and math.isfinite(v):
            out["yhat"][t] = a * beta_b + alpha + b * beta_i
            ssr = syy - (b1 * beta_b + b0 * alpha + b2 * beta_i)
            mean = b0 / count
            tss = syy - count * mean * mean
            out["r2"][t] = 1.0 - ssr / tss if tss > 1e-9 else 1.0
    return out


def assert_identical(got, expected):
    """Same keys in the same order, and every entry the same double bit for
    bit (any NaN matches any NaN)."""
    assert list(got) == list(expected)
    for key in expected:
        g = np.asarray(got[key], dtype=np.float64)
        e = np.asarray(expected[key], dtype=np.float64)
        assert g.shape == e.shape, key
        both_nan = np.isnan(g) & np.isnan(e)
        same = g.view(np.uint64) == e.view(np.uint64)
        bad = np.flatnonzero(~(same | both_nan))
        assert bad.size == 0, f"{key} differs at rows {bad[:10]}: {g[bad[:3]]} vs {e[bad[:3]]}"


def assert_all_nan(result, n):
    assert list(result) == KEYS
    for key in KEYS:
        assert result[key].shape == (n,) and np.isnan(result[key]).all(), key


def series(n, seed=0, bad_fraction=0.0):
    """y, x1, x2 with a linear relation plus noise; bad_fraction of the
    entries of each replaced by NaN, +inf or -inf."""
    rng = np.random.default_rng(seed)
    x1 = rng.normal(size=n).cumsum()
    x2 = rng.normal(scale=3.0, size=n)
    y = 0.5 + 1.5 * x1 - 0.7 * x2 + rng.normal(size=n)
    for column in (y, x1, x2):
        hit = rng.random(n) < bad_fraction
        column[hit] = rng.choice([np.nan, np.inf, -np.inf], size=hit.sum())
    return y, x1, x2


# ---- the rounding order, lane by lane and across chunk boundaries ----------


@pytest.mark.parametrize(
    "n, window, min_obs, ridge_lambda, bad_fraction",
    [
        (40, 3, 0, 0.0, 0.0),
        (41, 4, 3, 0.0, 0.1),
        (43, 5, 5, 0.0, 0.2),
        (57, 7, 4, 0.25, 0.1),
        (30, 30, 3, 0.0, 0.05),  # one window, ending at the last row
        (33, 9, 9, 0.0, 0.3),  # often too few usable rows
        (2600, 6, 3, 0.0, 0.05),  # several refills of the row buffer
        (1500, 1100, 1000, 1e-3, 0.01),  # window longer than a refill
    ],
)
def test_matches_sequential_reference_bit_for_bit(n, window, min_obs, ridge_lambda, bad_fraction):
    y, x1, x2 = series(n, seed=n + window, bad_fraction=bad_fraction)
    got = rolling_ols(y, x1, x2, window, min_obs, ridge_lambda)
    assert_identical(got, reference(y, x1, x2, window, min_obs, ridge_lambda))


def test_overflowing_sums_pass_through_as_in_the_reference():
    # Squares of 1e200 overflow: det turns NaN, which the singularity test
    # does not catch, so NaN coefficients are written; 1e160 overflows only
    # some products.
    y, x1, x2 = series(30, seed=3)
    x1[10] = 1e200
    y[20] = 1e160
    x2[25] = -1e155
    got = rolling_ols(y, x1, x2, 6, 3)
    assert_identical(got, reference(y, x1, x2, 6, 3))
    assert np.isnan(got["alpha"][10:16]).all()


# ---- agreement with independent least-squares solutions --------------------


def usable_window(y, x1, x2, t, window):
    rows = np.arange(t - window + 1, t + 1)
    keep = rows[np.isfinite(y[rows]) & np.isfinite(x1[rows]) & np.isfinite(x2[rows])]
    design = np.column_stack([np.ones(keep.size), x1[keep], x2[keep]])
    return design, y[keep]


def test_agrees_with_lstsq_on_each_windows_usable_rows():
    window, min_obs = 25, 8
    y, x1, x2 = series(400, seed=7, bad_fraction=0.08)
    got = rolling_ols(y, x1, x2, window, min_obs)
    fitted = 0
    for t in range(window - 1, len(y)):
        design, target = usable_window(y, x1, x2, t, window)
        if target.size < min_obs:
            assert np.isnan(got["alpha"][t]) and np.isnan(got["r2"][t])
            continue
        coef, *_ = np.linalg.lstsq(design, target, rcond=None)
        np.testing.assert_allclose(
            [got["alpha"][t], got["beta_B"][t], got["beta_Index"][t]], coef, rtol=1e-8, atol=1e-8
        )
        row_usable = np.isfinite([y[t], x1[t], x2[t]]).all()
        if row_usable:
            residual = target - design @ coef
            r2 = 1 - residual @ residual / ((target - target.mean()) ** 2).sum()
            assert got["r2"][t] == pytest.approx(r2, rel=1e-8)
            assert got["yhat"][t] == pytest.approx(coef @ [1.0, x1[t], x2[t]], rel=1e-10, abs=1e-10)
        else:
            assert np.isnan(got["r2"][t]) and np.isnan(got["yhat"][t])
        fitted += 1
    assert fitted > 300


def test_ridge_shrinks_all_three_diagonal_entries():
    window, ridge_lambda = 20, 3.0
    y, x1, x2 = series(120, seed=11, bad_fraction=0.05)
    got = rolling_ols(y, x1, x2, window, 3, ridge_lambda)
    for t in range(window - 1, len(y)):
        design, target = usable_window(y, x1, x2, t, window)
        normal = design.T @ design + ridge_lambda * np.eye(3)
        coef = np.linalg.solve(normal, design.T @ target)
        np.testing.assert_allclose(
            [got["alpha"][t], got["beta_B"][t], got["beta_Index"][t]], coef, rtol=1e-9, atol=1e-10
        )


# ---- degenerate inputs and windows ----------------------------------------


def test_empty_input_gives_five_empty_arrays():
    result = rolling_ols([], [], [], 3, 3)
    assert list(result) == KEYS
    for key in KEYS:
        assert result[key].dtype == np.float64 and result[key].shape == (0,)


def test_noise_free_data_is_recovered_and_early_rows_stay_nan():
    rng = np.random.default_rng(5)
    x1, x2 = rng.normal(size=50), rng.normal(size=50)
    y = 2.0 - 3.0 * x1 + 0.25 * x2
    window = 8
    result = rolling_ols(y, x1, x2, window, 3)
    assert np.isnan(np.column_stack([result[k][: window - 1] for k in KEYS])).all()
    rest = slice(window - 1, None)
    np.testing.assert_allclose(result["alpha"][rest], 2.0, atol=1e-12)
    np.testing.assert_allclose(result["beta_B"][rest], -3.0, atol=1e-12)
    np.testing.assert_allclose(result["beta_Index"][rest], 0.25, atol=1e-12)
    np.testing.assert_allclose(result["yhat"][rest], y[rest], atol=1e-12)
    np.testing.assert_allclose(result["r2"][rest], 1.0, atol=1e-12)


def test_constant_y_has_r2_exactly_one():
    rng = np.random.default_rng(6)
    x1, x2 = rng.normal(size=12), rng.normal(size=12)
    result = rolling_ols(np.full(12, 3.0), x1, x2, 5, 3)
    assert (result["r2"][4:] == 1.0).all()
    np.testing.assert_allclose(result["alpha"][4:], 3.0, atol=1e-12)
    np.testing.assert_allclose(result["beta_B"][4:], 0.0, atol=1e-12)


def test_collinear_regressors_need_the_ridge():
    rng = np.random.default_rng(8)
    x = rng.normal(size=30)
    y = 1.0 + x + rng.normal(scale=0.1, size=30)
    assert_all_nan(rolling_ols(y, x, x, 10, 3), 30)
    ridged = rolling_ols(y, x, x, 10, 3, 0.5)
    assert np.isfinite(ridged["beta_B"][9:]).all()
    # Equal up to rounding only: the two sums of three products associate
    # differently.
    np.testing.assert_allclose(ridged["beta_B"][9:], ridged["beta_Index"][9:], rtol=1e-13)
    assert_identical(ridged, reference(y, x, x, 10, 3, 0.5))


def test_unusable_row_leaves_its_windows_and_keeps_its_coefficients():
    y, x1, x2 = series(30, seed=9)
    x2[12] = np.inf
    window = 6
    result = rolling_ols(y, x1, x2, window, 3)
    # The window of row t without row 12 is, bit for bit, the window of row
    # t - 1 of the series with row 12 cut out.
    kept = np.delete(np.arange(30), 12)
    shortened = rolling_ols(y[kept], x1[kept], x2[kept], window - 1, 3)
    for key in ["alpha", "beta_B", "beta_Index"]:
        assert np.isfinite(result[key][12 : 12 + window]).all()
        assert (result[key][12 : 12 + window] == shortened[key][11 : 11 + window]).all()
    assert np.isnan(result["yhat"][12]) and np.isnan(result["r2"][12])
    assert np.isfinite(result["yhat"][13]) and np.isfinite(result["r2"][13])


@pytest.mark.parametrize("min_obs", [INT_MIN, -1, 0, 1, 2])
def test_min_obs_below_three_acts_as_three(min_obs):
    y, x1, x2 = series(40, seed=12, bad_fraction=0.2)
    assert_identical(rolling_ols(y, x1, x2, 5, min_obs), rolling_ols(y, x1, x2, 5, 3))


@pytest.mark.parametrize("ridge_lambda", [-1.0, -0.0, float("nan"), float("-inf")])
def test_ridge_that_is_not_positive_is_ignored(ridge_lambda):
    y, x1, x2 = series(40, seed=13)
    assert_identical(rolling_ols(y, x1, x2, 6, 3, ridge_lambda), rolling_ols(y, x1, x2, 6, 3))


@pytest.mark.parametrize(
    "window, min_obs",
    [
        (INT_MIN, 3),
        (-1, 3),
        (0, 3),
        (1, 3),
        (2, 0),
        (21, 3),  # longer than the series
        (INT_MAX, 3),
        (10, 11),  # more usable rows asked for than a window holds
        (10, INT_MAX),
    ],
)
def test_windows_that_cannot_fit_give_all_nan(window, min_obs):
    y, x1, x2 = series(20, seed=14)
    assert_all_nan(rolling_ols(y, x1, x2, window, min_obs), 20)


# ---- the Python face --------------------------------------------------------


def test_result_arrays_are_new_contiguous_float64():
    y, x1, x2 = series(15, seed=15)
    result = rolling_ols(y, x1, x2, 5, 3)
    assert list(result) == KEYS
    arrays = list(result.values())
    for a in arrays:
        assert a.dtype == np.float64 and a.shape == (15,)
        assert a.flags.c_contiguous and a.flags.writeable and a.flags.owndata
    assert len({a.ctypes.data for a in arrays}) == 5


def test_any_layout_or_dtype_gives_the_contiguous_float64_result():
    y, x1, x2 = series(60, seed=16)
    expected = rolling_ols(y, x1, x2, 7, 3, 0.1)

    for make in LAYOUTS.values():
        assert_identical(rolling_ols(*map(make, (y, x1, x2)), 7, 3, 0.1), expected)
    assert_identical(rolling_ols(y.tolist(), x1.tolist(), x2.tolist(), 7, 3, 0.1), expected)

    whole = tuple(np.round(a * 100).astype(np.int64) for a in (y, x1, x2))
    assert_identical(
        rolling_ols(*whole, window=7, min_obs=3, ridge_lambda=0.1),
        rolling_ols(*(a.astype(np.float64) for a in whole), 7, 3, 0.1),
    )


@pytest.mark.parametrize(
    "y, x1, x2, message",
    [
        (np.ones((2, 5)), np.ones(3), np.ones(4), "dimensions: 2; expected 1"),
        (np.ones(5), np.float64(1.0), np.ones((5, 1)), "dimensions: 0; expected 1"),
        (np.ones(5), np.ones(5), np.ones((1, 1, 5)), "dimensions: 3; expected 1"),
    ],
)
def test_dimensions_are_checked_in_argument_order_before_lengths(y, x1, x2, message):
    with pytest.raises(ValueError, match=f"^array has incorrect number of {message}$"):
        rolling_ols(y, x1, x2, 3, 3)


@pytest.mark.parametrize("lengths", [(10, 9, 10), (10, 10, 11), (0, 1, 1)])
def test_unequal_lengths_raise(lengths):
    y, x1, x2 = (np.ones(k) for k in lengths)
    with pytest.raises(RuntimeError, match="^Input arrays must have the same length$"):
        rolling_ols(y, x1, x2, 3, 3)


def test_window_beyond_32_bits_is_refused():
    with pytest.raises(TypeError):
        rolling_ols([1.0], [1.0], [1.0], INT_MAX + 1, 3)
