"""The building blocks of cpp_core.stattools, through the private test
extension: NumPy's summation order, lagged product sums, nested least-squares
fits, and MacKinnon's and Kwiatkowski et al.'s tables."""

import math

import numpy as np
import pytest
from scipy.special import ndtr
from statsmodels.tsa.adfvalues import mackinnoncrit, mackinnonp

import _cpp_core_testing as testing
from cpp_core import stattools

REGRESSIONS = ["n", "c", "ct", "ctt"]


@pytest.mark.parametrize("n", [0, 1, 7, 8, 9, 127, 128, 129, 255, 256, 1000, 4099, 100_003])
@pytest.mark.parametrize("step", [1, 3, -1])
def test_pairwise_sum_is_numpys_to_the_bit(n, step):
    rng = np.random.default_rng(n)
    # Magnitudes over ten decades around an offset make every rounding count.
    base = rng.standard_normal(abs(step) * n) * 10.0 ** rng.uniform(-5, 5, abs(step) * n) + 7.0
    x = base[::step]
    assert testing.pairwise_sum(x) == np.sum(x)


@pytest.mark.parametrize("rows, lanes", [(1, 1), (5, 3), (40, 16), (40, 17), (33, 31), (9, 70)])
def test_product_sums_match_the_plain_loop(rows, lanes):
    rng = np.random.default_rng(rows * 100 + lanes)
    factor = rng.standard_normal(rows)
    window = rng.standard_normal(rows + lanes - 1)
    expected = []
    for k in range(lanes):
        total = 0.0
        for r in range(rows):
            total += factor[r] * window[r + k]
        expected.append(total)
    assert testing.product_sums(list(factor), list(window), lanes) == expected


def test_normal_cdf_matches_scipy():
    z = np.linspace(-14.0, 6.0, 4001)
    ours = np.array([testing.normal_cdf(v) for v in z])
    np.testing.assert_allclose(ours, ndtr(z), rtol=1e-13, atol=0)
    assert math.isnan(testing.normal_cdf(math.nan))


def lstsq_fit(X, y):
    beta, *_ = np.linalg.lstsq(X, y, rcond=None)
    resid = y - X @ beta
    ssr = resid @ resid
    return beta, ssr


def test_nested_fits_match_least_squares():
    rng = np.random.default_rng(5)
    X = rng.standard_normal((60, 5)) @ np.triu(rng.uniform(0.5, 2.0, (5, 5)))
    y = X @ rng.standard_normal(5) + rng.standard_normal(60)
    A = np.column_stack([X, y])
    fits = testing.nested_fits((A.T @ A).tolist(), 0.0)
    for s, (ssr, rank, independent, projection) in enumerate(fits, start=1):
        beta, expected_ssr = lstsq_fit(X[:, :s], y)
        assert (rank, independent) == (s, True)
        assert ssr == pytest.approx(expected_ssr, rel=1e-12)
        # The t-statistic of the last regressor is projection / residual scale.
        cov = np.linalg.inv(X[:, :s].T @ X[:, :s]) * expected_ssr / (60 - s)
        t_last = beta[-1] / math.sqrt(cov[-1, -1])
        assert projection / math.sqrt(ssr / (60 - s)) == pytest.approx(t_last, rel=1e-11)


def test_nested_fits_skip_a_regressor_that_adds_nothing():
    rng = np.random.default_rng(6)
    a, b, y = rng.standard_normal((3, 40))
    X = np.column_stack([a, b, 2.0 * a - b, rng.standard_normal(40)])
    A = np.column_stack([X, y])
    fits = testing.nested_fits((A.T @ A).tolist(), 0.0)
    assert [(rank, independent) for _, rank, independent, _ in fits] == [
        (1, True), (2, True), (2, False), (3, True)]
    assert fits[2][3] == 0.0 and fits[2][0] == fits[1][0]
    _, expected_ssr = lstsq_fit(X[:, [0, 1, 3]], y)
    assert fits[3][0] == pytest.approx(expected_ssr, rel=1e-12)


@pytest.mark.parametrize("variables", range(1, 7))
@pytest.mark.parametrize("regression", REGRESSIONS)
def test_mackinnon_p_values_match_statsmodels(regression, variables):
    # The grid crosses both ends of the surfaces and the switch between the
    # small-p and large-p fits.
    taus = np.concatenate([np.linspace(-25.0, 5.0, 3001),
                           [-1.04, -1.61, -2.89, -3.21, 2.74, 0.7, 0.54,
                            -19.04, -18.83, -16.18, -17.17]])
    for tau in taus:
        ours = testing.mackinnon_p_value(tau, regression, variables)
        theirs = mackinnonp(tau, regression, variables)
        assert ours == pytest.approx(theirs, rel=1e-12, abs=0), tau
    assert math.isnan(testing.mackinnon_p_value(math.nan, regression, variables))


# MacKinnon's tables give "n" for one series only.
@pytest.mark.parametrize("regression, variables",
                         [("n", 1)] + [(r, v) for r in REGRESSIONS[1:] for v in range(1, 7)])
@pytest.mark.parametrize("nobs", [4, 10, 25, 249, 1000, 12_345, 100_000, math.inf])
def test_mackinnon_critical_values_are_statsmodels_to_the_bit(regression, variables, nobs):
    ours = testing.mackinnon_critical_values(regression, nobs, variables)
    assert list(ours) == list(mackinnoncrit(variables, regression, nobs))


@pytest.mark.parametrize("regression, table", [
    ("c", [0.347, 0.463, 0.574, 0.739]),
    ("ct", [0.119, 0.146, 0.176, 0.216]),
])
def test_kpss_p_values_interpolate_like_numpy(regression, table):
    p_values = [0.10, 0.05, 0.025, 0.01]
    stats = np.concatenate([np.linspace(0.0, 1.0, 2001), table, np.nextafter(table, 0)])
    for stat in stats:
        ours = testing.kpss_interpolated_p_value(stat, regression)
        assert ours == np.interp(stat, table, p_values)
    assert math.isnan(testing.kpss_interpolated_p_value(math.nan, regression))


def exact_kpss_statistic(x, lags):
    """kpss' level statistic with every sum of the long-run variance exact."""
    e = x - np.mean(x)
    n = len(e)
    eta = math.fsum(np.cumsum(e) ** 2) / n**2
    products = [math.fsum(e * e)] + [2 * (1 - k / (lags + 1)) * math.fsum(e[k:] * e[:-k])
                                     for k in range(1, lags + 1)]
    return eta / (math.fsum(products) / n)


@pytest.mark.filterwarnings("ignore::UserWarning")  # p-values at the table's ends
@pytest.mark.parametrize("kind", ["random walk", "over-differenced noise"])
@pytest.mark.parametrize("n, lags", [(7, 6), (3000, 1), (3003, 40), (3001, 700), (3000, 2999),
                                     (20_002, 300)])
def test_kpss_long_run_variance_in_one_pass_keeps_every_digit_it_should(kind, n, lags):
    # The windows move from row to row, in four runs summed side by side
    # (the last taking the remainder), and are summed afresh every 512 rows:
    # lags past that, and a variance that nearly cancels (noise differenced
    # once too often has none at frequency zero), show any drift.
    rng = np.random.default_rng(lags)
    noise = rng.standard_normal(n + 1)
    x = np.cumsum(noise[1:]) if kind == "random walk" else np.diff(noise)
    ours = stattools.kpss(x, nlags=lags)[0]
    assert ours == pytest.approx(exact_kpss_statistic(x, lags), rel=1e-11)
