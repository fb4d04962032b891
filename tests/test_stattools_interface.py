"""cpp_core.stattools as a drop-in for statsmodels: return shapes and types,
the results store, input layouts, small and degenerate samples, and errors."""

import dataclasses
import math
import warnings

import mpmath
import numpy as np
import pandas as pd
import pytest
from statsmodels.tsa import stattools as sm
from threadpoolctl import threadpool_limits

from cpp_core import stattools
from layouts import backwards, read_only, strided

pytestmark = [
    pytest.mark.filterwarnings("ignore::FutureWarning"),  # statsmodels' result-type notice
    pytest.mark.filterwarnings("ignore::UserWarning"),  # both InterpolationWarnings
    pytest.mark.filterwarnings("ignore::RuntimeWarning"),  # statsmodels' 0/0 on tiny samples
]


@pytest.fixture(autouse=True, scope="module")
def one_blas_thread():
    with threadpool_limits(1, user_api="blas"):
        yield


def walk(n=200, seed=0):
    return np.cumsum(np.random.default_rng(seed).standard_normal(n))


def outcome(function, *args, **kwargs):
    """("ok", result) or ("raised", exception type)."""
    try:
        return "ok", function(*args, **kwargs)
    except Exception as error:  # noqa: BLE001 - any exception is an outcome to compare
        return "raised", type(error)


def same_number(ours, theirs, rel=1e-9):
    if math.isnan(theirs):
        return math.isnan(ours)
    return ours == pytest.approx(theirs, rel=rel, abs=0)


def assert_same_store(ours, theirs, names):
    for name in names:
        mine, their = getattr(ours, name), getattr(theirs, name)
        if isinstance(their, float):
            assert same_number(mine, their), name
        else:
            assert mine == their, name
    assert str(ours) == str(theirs)


@pytest.mark.parametrize("options", [
    {}, {"autolag": None}, {"autolag": "t-stat", "regression": "ct"},
    {"store": True}, {"store": True, "autolag": None, "maxlag": 3},
])
def test_adfuller_returns_statsmodels_shapes_and_types(options):
    x = walk()
    ours, theirs = stattools.adfuller(x, **options), sm.adfuller(x, **options)
    assert [type(v) for v in ours[:-1]] == [type(v) for v in theirs[:-1]]
    critical = ours[2] if options.get("store") else ours[4]
    assert [type(v) for v in critical.values()] == [np.float64] * 3
    if options.get("store"):
        assert_same_store(ours[-1], theirs[-1], ["maxlag", "usedlag", "adfstat", "critvalues",
                                                 "nobs", "icbest", "H0", "HA"])
    else:
        assert type(ours[-1]) is type(theirs[-1])


@pytest.mark.parametrize("regression", ["c", "n"])
def test_regresults_keep_each_candidate_of_the_lag_search(regression):
    x = walk(300, seed=3)
    ours = stattools.adfuller(x, regression=regression, regresults=True)[-1].autolag_results
    theirs = sm.adfuller(x, regression=regression, regresults=True)[-1].autolag_results
    assert list(ours) == list(theirs)
    for key, fit in ours.items():
        their = theirs[key]
        assert (fit.nobs, fit.rank) == (their.nobs, their.df_model + their.k_constant)
        for mine, expected in [(fit.aic, their.aic), (fit.bic, their.bic), (fit.ssr, their.ssr),
                               (fit.last_tvalue, their.tvalues[-1])]:
            assert mine == pytest.approx(expected, rel=1e-9)


@pytest.mark.parametrize("options", [
    {}, {"nlags": "legacy"}, {"nlags": 3, "regression": "ct"},
    {"store": True}, {"store": True, "regression": "ct"},
])
def test_kpss_returns_statsmodels_shapes_and_types(options):
    x = walk()
    ours, theirs = stattools.kpss(x, **options), sm.kpss(x, **options)
    assert [type(v) for v in ours[:-1]] == [type(v) for v in theirs[:-1]]
    if options.get("store"):
        assert ours[2] == theirs[2]
        assert_same_store(ours[-1], theirs[-1], ["lags", "nobs", "H0", "HA"])
    else:
        assert ours[-1] == theirs[-1]


RESULT_OBJECT_CALLS = [
    ("adfuller", {}), ("adfuller", {"autolag": None, "maxlag": 3}),
    ("adfuller", {"store": True}), ("adfuller", {"regresults": True, "regression": "ct"}),
    ("kpss", {}), ("kpss", {"store": True, "nlags": 4}),
]


@pytest.mark.parametrize("name, options", RESULT_OBJECT_CALLS)
@pytest.mark.parametrize("result_object", [True, False, None])
def test_result_object_is_statsmodels_0_15s(name, options, result_object):
    x = walk(250, seed=4)
    ours = getattr(stattools, name)(x, **options, result_object=result_object)
    theirs = getattr(sm, name)(x, **options, result_object=result_object)
    if not result_object:  # the tuples
        assert type(ours) is tuple and len(ours) == len(theirs)
        assert same_number(ours[0], theirs[0]) and same_number(ours[1], theirs[1])
        return
    assert type(ours).__name__ == type(theirs).__name__
    assert len(ours) == len(theirs) == 2
    statistic, pvalue = ours
    assert same_number(statistic, theirs.statistic) and same_number(pvalue, theirs.pvalue)
    assert (ours[0], ours[1]) == (statistic, pvalue)
    with pytest.raises(IndexError):
        ours[2]
    fields = [f.name for f in dataclasses.fields(theirs)]
    assert [f.name for f in dataclasses.fields(ours)] == fields
    for field in fields:
        mine, their = getattr(ours, field), getattr(theirs, field)
        if field == "resstore" and their is not None:
            assert type(mine).__name__ == type(their).__name__
            assert str(mine) == str(their) and mine.nobs == their.nobs
            continue
        assert type(mine) is type(their), field
        if isinstance(their, float):
            assert same_number(mine, their), field
        elif field not in ("statistic", "pvalue"):
            assert mine == their, field
    with pytest.raises(dataclasses.FrozenInstanceError):
        ours.lags = 0


def test_interpolation_warning_is_a_user_warning_with_statsmodels_text():
    with pytest.warns(stattools.InterpolationWarning) as ours:
        stattools.kpss(walk(500))
    with pytest.warns(UserWarning) as theirs:
        sm.kpss(walk(500))
    assert issubclass(stattools.InterpolationWarning, UserWarning)
    their_messages = [str(w.message) for w in theirs if issubclass(w.category, UserWarning)]
    assert [str(w.message) for w in ours] == their_messages


LAYOUTS = {
    "list": lambda x: list(x),
    "integers": lambda x: np.round(10 * x).astype(np.int64),
    "float32": lambda x: x.astype(np.float32),
    "strided": strided,
    "reversed": backwards,
    "read-only": read_only,
    "pandas": lambda x: pd.Series(x),
    "column": lambda x: x.reshape(-1, 1),
}


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("name", ["adfuller", "kpss"])
def test_every_input_layout_gives_statsmodels_answer(name, layout):
    # kpss (unlike adfuller) does not take a column: both raise for it.
    data = LAYOUTS[layout](walk(120, seed=7))
    ours, theirs = outcome(getattr(stattools, name), data), outcome(getattr(sm, name), data)
    assert ours[0] == theirs[0]
    if ours[0] == "ok":
        assert same_number(ours[1][0], theirs[1][0])
        assert ours[1][2] == theirs[1][2]
    else:
        assert issubclass(ours[1], ValueError) and issubclass(theirs[1], ValueError)


def unaligned(values):
    buffer = np.zeros(len(values) * 8 + 1, np.uint8)
    array = np.frombuffer(buffer[1:].data, np.float64)
    array[...] = values
    assert not array.flags.aligned
    return array


EXACT_LAYOUTS = {
    "pandas": pd.Series, "strided": strided, "reversed": backwards, "read-only": read_only,
    "unaligned": unaligned, "big-endian": lambda x: x.astype(">f8"),
    "column": lambda x: x.reshape(-1, 1),
}


@pytest.mark.parametrize("layout", EXACT_LAYOUTS)
@pytest.mark.parametrize("name", ["adfuller", "kpss"])
def test_every_layout_gives_the_contiguous_arrays_result_to_the_bit(name, layout):
    # A contiguous float64 array is taken as it is; the others are converted first.
    x = walk(150, seed=8)
    ours = outcome(getattr(stattools, name), EXACT_LAYOUTS[layout](x))
    expected = outcome(getattr(stattools, name), x)
    if layout == "column" and name == "kpss":
        assert ours == ("raised", ValueError)
    else:
        assert ours[0] == "ok" and ours[1][:2] == expected[1][:2]


@pytest.mark.parametrize("name, spelled, respelled", [
    ("adfuller", {"regression": "ct", "autolag": "BIC"}, {"regression": "CT", "autolag": "bic"}),
    ("adfuller", {"autolag": "t-stat"}, {"autolag": np.str_("T-STAT")}),
    ("adfuller", {"autolag": None, "maxlag": 4}, {"autolag": None, "maxlag": np.int8(4)}),
    ("kpss", {"regression": "ct", "nlags": "legacy"}, {"regression": "cT", "nlags": "LEGACY"}),
    ("kpss", {"nlags": "auto"}, {"regression": np.str_("C"), "nlags": "Auto"}),
])
def test_option_spellings_statsmodels_accepts_give_one_result(name, spelled, respelled):
    x = walk(150, seed=9)
    ours = getattr(stattools, name)(x, **respelled)
    assert ours == getattr(stattools, name)(x, **spelled)


def saturated(result, regression):
    """A final regression with as many regressors as rows: statsmodels' t is
    its rounding noise over zero degrees of freedom, 0 or NaN; ours is 0."""
    terms = 0 if regression == "n" else len(regression)
    return result[3] == terms + result[2] + 1


@pytest.mark.parametrize("autolag", ["AIC", "t-stat", None])
@pytest.mark.parametrize("regression", ["c", "ct", "ctt", "n"])
def test_small_samples_answer_or_raise_as_statsmodels(regression, autolag):
    for n in range(0, 27):
        x = walk(n, seed=n)
        for maxlag in [None, 0, 1, 2, 5]:
            ours = outcome(stattools.adfuller, x, maxlag, regression, autolag)
            theirs = outcome(sm.adfuller, x, maxlag, regression, autolag)
            assert ours[0] == theirs[0], (n, maxlag)
            if ours[0] == "raised":
                assert ours[1] is ValueError and issubclass(theirs[1], ValueError)
            elif saturated(ours[1], regression):
                assert ours[1][0] == 0.0
                assert theirs[1][0] == 0.0 or math.isnan(theirs[1][0])
            else:
                assert ours[1][2:5] == theirs[1][2:5], (n, maxlag)
                assert same_number(ours[1][0], theirs[1][0]), (n, maxlag)


@pytest.mark.parametrize("regression", ["c", "ct"])
def test_small_kpss_samples_answer_or_raise_as_statsmodels(regression):
    for n in range(0, 27):
        if regression == "ct" and n == 2:
            continue  # a line through two points: both libraries see only rounding noise
        x = walk(n, seed=n)
        for nlags in ["auto", "legacy", 0, 1, 3, -1]:
            ours = outcome(stattools.kpss, x, regression, nlags)
            theirs = outcome(sm.kpss, x, regression, nlags)
            assert ours[0] == theirs[0], (n, nlags)
            if ours[0] == "raised":
                assert ours[1] is ValueError and issubclass(theirs[1], ArithmeticError | ValueError)
            else:
                assert ours[1][2:] == theirs[1][2:], (n, nlags)
                assert same_number(ours[1][0], theirs[1][0]), (n, nlags)


@pytest.mark.parametrize("x, nlags", [
    (np.full(50, 0.1), 3),  # np.mean rounds: the residuals are a tiny constant
    (np.full(50, 0.1), "legacy"),
    (np.ones(50), 3),  # exact mean: 0/0
    (np.r_[np.full(49, 2.0), 2.5], "auto"),
])
def test_constant_kpss_series_follow_numpys_mean(x, nlags):
    ours, theirs = stattools.kpss(x, nlags=nlags), sm.kpss(x, nlags=nlags)
    assert same_number(ours[0], theirs[0], rel=1e-12)
    assert ours[2] == theirs[2]


ERROR_CASES = [
    ("adfuller", (walk().reshape(5, 40),), {}),
    ("adfuller", (walk().reshape(1, 200),), {}),
    ("adfuller", ([],), {}),
    ("adfuller", (np.full(30, 4.0),), {}),
    ("adfuller", ([1.0, 2.0, 4.0],), {}),
    ("adfuller", (walk(),), {"maxlag": 99}),
    ("adfuller", (walk(),), {"maxlag": -1}),
    ("adfuller", (walk(),), {"maxlag": 2.5}),
    ("adfuller", (walk(),), {"maxlag": True}),
    ("adfuller", (walk(),), {"maxlag": 2**63}),  # beyond the kernel's 64 bits
    ("adfuller", (walk(),), {"maxlag": -2**63 - 1}),
    ("adfuller", (walk(),), {"maxlag": "2"}),
    ("adfuller", (walk(),), {"regression": "nc"}),
    ("adfuller", (walk(),), {"regression": None}),
    ("adfuller", (walk(),), {"autolag": "hqic"}),
    ("adfuller", (walk(),), {"autolag": 1}),
    ("kpss", (walk().reshape(5, 40),), {}),
    ("kpss", (walk(),), {"regression": "ctt"}),
    ("kpss", (walk(),), {"regression": None}),
    ("kpss", (walk(),), {"nlags": "schwert"}),
    ("kpss", (walk(),), {"nlags": None}),
    ("kpss", (walk(),), {"nlags": 2.5}),
    ("kpss", (walk(),), {"nlags": True}),
    ("kpss", (walk(),), {"nlags": 200}),
    ("kpss", (walk(),), {"nlags": 2**63}),
    ("kpss", (np.ones(40),), {}),
    ("kpss", ([],), {"regression": "ct", "nlags": -1}),
]


@pytest.mark.parametrize("name, args, kwargs", ERROR_CASES)
def test_errors_are_statsmodels(name, args, kwargs):
    theirs = outcome(getattr(sm, name), *args, **kwargs)
    assert theirs[0] == "raised"
    with pytest.raises(theirs[1]):
        getattr(stattools, name)(*args, **kwargs)


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf])
@pytest.mark.parametrize("name", ["adfuller", "kpss"])
def test_non_finite_series_raise_value_error(name, value):
    # statsmodels raises too, as MissingDataError, LinAlgError or
    # OverflowError from deep inside; ours says what is wrong.
    x = walk()
    x[50] = value
    assert outcome(getattr(sm, name), x)[0] == "raised"
    with pytest.raises(ValueError, match="NaN|not finite"):
        getattr(stattools, name)(x)


@pytest.mark.parametrize("nlags", [-1, -5, -2**63 - 1])
def test_negative_kpss_lag_counts_mean_none_and_are_reported_as_given(nlags):
    theirs, ours = sm.kpss(walk(), nlags=nlags), stattools.kpss(walk(), nlags=nlags)
    assert ours[0] == pytest.approx(theirs[0], rel=1e-12) and ours[2] == theirs[2] == nlags


def test_kpss_with_a_given_lag_count_answers_nan_for_nan_data():
    x = walk()
    x[10] = math.nan
    ours, theirs = stattools.kpss(x, nlags=4), sm.kpss(x, nlags=4)
    assert math.isnan(ours[0]) and math.isnan(ours[1]) and math.isnan(theirs[0])


def exact_adf_statistic(x, lag, regression):
    """The t-statistic of the lagged level from 50-digit normal equations."""
    with mpmath.workdps(50):
        m = len(x) - 1 - lag
        differences = np.diff(x)
        t = np.arange(1.0, m + 1.0)
        columns = [x[lag:lag + m]] + [differences[lag - j:lag - j + m] for j in range(1, lag + 1)]
        columns += [t**0, t, t * t][:len(regression)]
        columns = [[mpmath.mpf(float(v)) for v in c] for c in columns]
        y = [mpmath.mpf(float(v)) for v in differences[lag:lag + m]]
        k = len(columns)
        gram = mpmath.matrix(k, k)
        for i in range(k):
            for j in range(i, k):
                gram[i, j] = gram[j, i] = mpmath.fdot(columns[i], columns[j])
        beta = mpmath.lu_solve(gram, mpmath.matrix([mpmath.fdot(c, y) for c in columns]))
        residuals = [y[r] - mpmath.fsum(beta[i] * columns[i][r] for i in range(k))
                     for r in range(m)]
        scale = mpmath.fdot(residuals, residuals) / (m - k)
        return float(beta[0] / mpmath.sqrt(scale * (gram**-1)[0, 0]))


@pytest.mark.parametrize("kind, regression", [
    ("quadratic trend terms at n = 10⁴", "ctt"),
    ("a level 10⁷ times its noise", "c"),
])
def test_ill_conditioned_regressions_are_exact(kind, regression):
    """Where statsmodels' design matrix is ill-conditioned (its own error
    reaches 1e-8 here) the statistic is still exact to about 1e-13."""
    rng = np.random.default_rng(11)
    if regression == "ctt":
        x = np.cumsum(rng.standard_normal(10_000))
    else:
        x = 100.0 + 1e-5 * rng.standard_normal(400)
    ours = stattools.adfuller(x, maxlag=1, regression=regression, autolag=None)[0]
    assert ours == pytest.approx(exact_adf_statistic(x, 1, regression), rel=1e-12)
