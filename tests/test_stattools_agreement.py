"""cpp_core.stattools against statsmodels: the same numbers, return shapes,
warnings and errors, over random series of every kind a user may test."""

import math
import warnings
import zlib

import numpy as np
import pytest
from threadpoolctl import threadpool_limits
from statsmodels.tools.sm_exceptions import InterpolationWarning as StatsmodelsInterpolationWarning
from statsmodels.tsa import stattools as sm
from statsmodels.tsa.adfvalues import mackinnonp

from cpp_core import stattools

# statsmodels announces a change of its results' type.
pytestmark = pytest.mark.filterwarnings("ignore::FutureWarning")

EPSILON = np.finfo(float).eps
ADF_REGRESSIONS = ["c", "ct", "ctt", "n"]
AUTOLAGS = ["AIC", "BIC", "t-stat", None]


@pytest.fixture(autouse=True, scope="module")
def one_blas_thread():
    """statsmodels' many small least-squares fits run many times slower when
    its BLAS spreads each over threads on a busy machine."""
    with threadpool_limits(1, user_api="blas"):
        yield


def rng_for(*key):
    return np.random.default_rng(zlib.crc32(repr(key).encode()))


# Series generators: n values from a generator. Each draws its scale and
# offset too, so that no result depends on unit-variance data.
def random_walk(n, rng):
    return rng.uniform(-50, 50) + rng.uniform(0.1, 10) * np.cumsum(rng.standard_normal(n))


def stationary_ar(n, rng):
    phi = rng.uniform(-0.6, 0.97)
    noise = rng.standard_normal(n)
    x = np.empty(n)
    x[0] = noise[0]
    for t in range(1, n):
        x[t] = phi * x[t - 1] + noise[t]
    return rng.uniform(-5, 5) + x


def trending(n, rng):
    t = np.arange(n)
    drift = rng.uniform(-0.5, 0.5) * t + rng.uniform(-1e-4, 1e-4) * t * t
    shocks = rng.standard_normal(n)
    return drift + (np.cumsum(shocks) if rng.random() < 0.5 else 3.0 * shocks)


def near_constant(n, rng):
    """A price that hardly moves: 0.1 % noise around its level."""
    level = rng.uniform(10, 1000)
    return level + 1e-3 * level * rng.standard_normal(n)


def integer_valued(n, rng):
    """Counts, or a walk on whole ticks."""
    if rng.random() < 0.5:
        return rng.poisson(rng.uniform(3, 50), n).astype(float)
    return np.cumsum(rng.integers(-3, 4, n)).astype(float) + 100.0


GENERATORS = {f.__name__: f for f in [random_walk, stationary_ar, trending, near_constant,
                                      integer_valued]}

# statsmodels' default maximum lag up to n = 1000; beyond, a small explicit
# one, since statsmodels takes about 90 s per call at n = 10⁵ with its default.
ADF_SIZES = [(n, None) for n in [20, 21, 22, 25, 30, 38, 50, 64, 100, 150, 251, 500, 1000]]
ADF_LARGE_SIZES = [(3_000, 8), (10_000, 4), (100_000, 2)]
KPSS_SIZES = [20, 21, 23, 27, 30, 35, 41, 50, 64, 80, 100, 127, 160, 200, 256, 320, 400, 512,
              640, 800, 1000, 1500, 2000, 3000, 5000, 100_000]


def statsmodels_design(x, lag, regression):
    """The final regression's design matrix as statsmodels builds it."""
    differences = np.diff(x)
    m = len(x) - 1 - lag
    columns = [x[lag:lag + m]] + [differences[lag - j:lag - j + m] for j in range(1, lag + 1)]
    t = np.arange(1.0, m + 1.0)
    columns += [t**0, t, t * t][:len(regression) if regression != "n" else 0]
    return np.column_stack(columns)


def statistic_tolerance(x, lag, regression, stat):
    """1e-9 relative, or statsmodels' own rounding error where that is
    larger. Its least-squares solution carries an error of about
    ε·cond(X)·max(1, |t|) in the t-statistic (at most 6 ε·cond in every case
    measured against a 50-digit reference, see
    test_ill_conditioned_regressions_are_exact): the trend squared beside a
    constant, or a level far above its noise, costs it digits as n grows."""
    condition = np.linalg.cond(statsmodels_design(x, lag, regression))
    return max(1e-9 * abs(stat), 10 * EPSILON * condition * max(1.0, abs(stat)))


def statsmodels_adfuller(x, maxlag, regression, autolag, **options):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # its saturated fits divide by zero
        return sm.adfuller(x, maxlag=maxlag, regression=regression, autolag=autolag, **options)


def assert_same_p_value(ours, theirs, stat, regression):
    """Within 1e-12, beyond what the statistics' own difference moves the
    p-value: statsmodels' p-value function at our statistic."""
    moved = abs(mackinnonp(stat, regression) - theirs)
    assert abs(ours - theirs) <= moved + 1e-12 * abs(theirs)


def assert_same_adf(ours, theirs, x, regression):
    assert len(ours) == len(theirs)
    assert ours[2:4] == theirs[2:4]  # used lag, nobs
    assert ours[4] == theirs[4]  # critical values, to the bit
    assert abs(ours[0] - theirs[0]) <= statistic_tolerance(x, ours[2], regression, theirs[0])
    assert_same_p_value(ours[1], theirs[1], ours[0], regression)
    if len(ours) == 6 and ours[5] == -math.inf:
        # A saturated candidate (as many regressors as rows, n ≤ 20 without
        # deterministic terms) has no residuals: statsmodels' criterion is
        # the logarithm of its rounding noise, ours the exact -inf.
        assert theirs[5] < -200
    elif len(ours) == 6:
        # The criteria add nobs·log(ssr/nobs) to counts: near zero, relative
        # agreement gives way to the sum's rounding.
        assert ours[5] == pytest.approx(theirs[5], rel=1e-9, abs=1e-12 * ours[3])


@pytest.mark.parametrize("generator", GENERATORS)
@pytest.mark.parametrize("autolag", AUTOLAGS)
@pytest.mark.parametrize("regression", ADF_REGRESSIONS)
def test_adfuller_gives_statsmodels_numbers(regression, autolag, generator):
    rng = rng_for("adf", regression, autolag, generator)
    sizes = ADF_SIZES + (ADF_LARGE_SIZES if generator in ("random_walk", "trending") else [])
    for n, maxlag in sizes:
        x = GENERATORS[generator](n, rng)
        theirs = statsmodels_adfuller(x, maxlag, regression, autolag)
        ours = stattools.adfuller(x, maxlag, regression, autolag)
        assert_same_adf(ours, theirs, x, regression)


@pytest.mark.parametrize("generator", GENERATORS)
@pytest.mark.parametrize("nlags", ["auto", "legacy", "given"])
@pytest.mark.parametrize("regression", ["c", "ct"])
def test_kpss_gives_statsmodels_numbers_and_warnings(regression, nlags, generator):
    rng = rng_for("kpss", regression, nlags, generator)
    for n in KPSS_SIZES:
        x = GENERATORS[generator](n, rng)
        lags = int(rng.integers(-1, min(n, 40))) if nlags == "given" else nlags
        with warnings.catch_warnings(record=True) as their_warnings:
            warnings.simplefilter("always")
            theirs = sm.kpss(x, regression=regression, nlags=lags)
        with warnings.catch_warnings(record=True) as our_warnings:
            warnings.simplefilter("always")
            ours = stattools.kpss(x, regression=regression, nlags=lags)
        assert ours[2:] == theirs[2:]  # lags, critical values
        assert ours[0] == pytest.approx(theirs[0], rel=1e-9, abs=0)
        assert ours[1] == pytest.approx(theirs[1], rel=1e-12 + 3 * abs(ours[0] / theirs[0] - 1))
        expected = [str(w.message) for w in their_warnings
                    if issubclass(w.category, StatsmodelsInterpolationWarning)]
        assert [str(w.message) for w in our_warnings] == expected
        assert all(w.category is stattools.InterpolationWarning for w in our_warnings)
