"""The bounded least-squares solver and the Heston calibration built on it."""

import math
import warnings

import numpy as np
import pytest
from scipy.optimize import least_squares

import _cpp_core_testing as internal
import cpp_core
from bench import calibration_surfaces

NAN, INF = math.nan, math.inf

# --- Least squares --------------------------------------------------------------

GRADIENT, STEP, COST, MAX_EVALUATIONS, NOT_FINITE, NO_PROGRESS = range(6)
TOLERANCES = (1e-12, 1e-12, 1e-12)


def rosenbrock(x):
    return [10 * (x[1] - x[0] ** 2), 1 - x[0]], [[-20 * x[0], 10.0], [-1.0, 0.0]]


def linear(J, b):
    """Residuals J x - b for the solver's binding, and for SciPy."""
    J, b = np.asarray(J, float), np.asarray(b, float)
    return (lambda x: ((J @ np.asarray(x) - b).tolist(), J.tolist())), (lambda x: J @ x - b)


def scipy_fit(residuals, start, lower, upper, jac=None):
    return least_squares(residuals, start, jac=jac or "2-point", bounds=(lower, upper),
                         method="trf", ftol=1e-15, xtol=1e-15, gtol=1e-15)


def test_least_squares_solves_rosenbrocks_valley():
    x, cost, evaluations, iterations, status = internal.bounded_least_squares(
        rosenbrock, 2, [-1.2, 1.0], [-5.0, -5.0], [5.0, 5.0], *TOLERANCES, 200)
    assert status in (GRADIENT, STEP, COST) and evaluations >= iterations >= 5
    np.testing.assert_allclose(x, [1.0, 1.0], rtol=1e-10)
    assert cost <= 1e-20


def test_least_squares_matches_scipy_on_a_noisy_fit_with_an_active_bound():
    """y = a exp(-b t) + c with noise; c is held below its best value."""
    t = np.linspace(0.0, 4.0, 40)
    y = 2.0 * np.exp(-1.3 * t) + 0.5 + np.random.default_rng(7).normal(0.0, 0.01, t.size)

    def residuals(p):
        a, b, c = p
        e = np.exp(-b * t)
        return a * e + c - y, np.column_stack([e, -a * t * e, np.ones_like(t)])

    lower, upper = [0.0, 0.0, -1.0], [10.0, 10.0, 0.3]
    expected = scipy_fit(lambda p: residuals(p)[0], [1.0, 1.0, 0.0], lower, upper,
                         jac=lambda p: residuals(p)[1])
    x, cost, *_ = internal.bounded_least_squares(
        lambda p: tuple(map(np.ndarray.tolist, residuals(np.array(p)))), t.size, [1.0, 1.0, 0.0],
        lower, upper, *TOLERANCES, 200)
    assert x[2] == 0.3  # exactly on the bound
    np.testing.assert_allclose(x, expected.x, rtol=1e-6)
    assert cost <= expected.cost * (1 + 1e-12)


# Linear fits whose unconstrained step leaves the box: nearly collinear
# columns, so that a step clipped into the box raises the cost.
BOXED = [
    # J, b, lower, upper, start
    ([[1.0, 1.0], [1.0, 1.1]], [2.0, 1.7], [-1.0, -10.0], [1.0, 10.0], [0.0, 0.0]),
    ([[1.0, 1.0, 0.0], [1.0, 1.05, 0.2], [0.0, 0.3, 1.0], [0.5, 0.0, 1.0]], [3.0, 2.0, -1.0, 4.0],
     [-2.0, -2.0, -2.0], [2.0, 2.0, 2.0], [0.5, -0.5, 0.0]),
]


@pytest.mark.parametrize("J, b, lower, upper, start", BOXED)
def test_least_squares_reaches_the_constrained_minimum_when_steps_leave_the_box(
        J, b, lower, upper, start):
    ours, theirs = linear(J, b)
    expected = scipy_fit(theirs, start, lower, upper, jac=lambda x: np.asarray(J))
    x, cost, evaluations, _, status = internal.bounded_least_squares(
        ours, len(b), start, lower, upper, *TOLERANCES, 200)
    assert status in (GRADIENT, STEP, COST) and evaluations > 1
    np.testing.assert_allclose(x, expected.x, rtol=1e-9, atol=1e-12)
    assert cost <= expected.cost * (1 + 1e-12) + 1e-30


@pytest.mark.parametrize("J, b, lower, upper, start", BOXED)
def test_least_squares_without_tolerances_never_claims_convergence(J, b, lower, upper, start):
    """ftol = xtol = gtol = 0: no test can hold, so the run ends on its
    budget or when nothing lowers the cost, never on "cost" untried."""
    ours, theirs = linear(J, b)
    x, _, evaluations, _, status = internal.bounded_least_squares(
        ours, len(b), start, lower, upper, 0.0, 0.0, 0.0, 60)
    assert status in (MAX_EVALUATIONS, NO_PROGRESS) and evaluations > 1
    np.testing.assert_allclose(x, scipy_fit(theirs, start, lower, upper).x, rtol=1e-7, atol=1e-9)


def test_least_squares_converges_at_a_minimum_whose_cost_is_flat_to_its_rounding():
    """Ill-conditioned linear fits with residuals left, started at their
    least-squares solution: no step lowers the cost there, and the damping
    grows; the fit must still be told converged."""
    rng = np.random.default_rng(1)
    for _ in range(100):
        J = rng.standard_normal((11, 1)) + 10.0 ** rng.uniform(-6, -2) * rng.standard_normal((11, 3))
        b = rng.standard_normal(11)
        solution = np.linalg.lstsq(J, b, rcond=None)[0]
        ours, _ = linear(J, b)
        x, cost, _, _, status = internal.bounded_least_squares(
            ours, 11, solution.tolist(), [-1e9] * 3, [1e9] * 3, 1e-12, 1e-10, 1e-14, 500)
        assert status in (GRADIENT, STEP, COST)
        assert cost <= 0.5 * np.sum((J @ solution - b) ** 2) * (1 + 1e-12)


def test_least_squares_reports_a_non_finite_start_and_exhausted_evaluations():
    nan_at_start = lambda x: ([NAN, 0.0], [[1.0, 0.0], [0.0, 1.0]])  # noqa: E731
    assert internal.bounded_least_squares(nan_at_start, 2, [0.0, 0.0], [-1, -1], [1, 1],
                                          *TOLERANCES, 50)[4] == NOT_FINITE
    fit = internal.bounded_least_squares(rosenbrock, 2, [-1.2, 1.0], [-5.0, -5.0], [5.0, 5.0],
                                         *TOLERANCES, 3)
    assert fit[4] == MAX_EVALUATIONS and fit[2] == 3


@pytest.mark.parametrize("unknowns, lower, upper, match", [
    (9, 0.0, 1.0, "9 unknowns .* 1 to 8 unknowns"),
    (0, 0.0, 1.0, "0 unknowns"),
    (2, 1.0, 0.0, "bounds of unknown 0 are not ordered"),
    (2, NAN, 1.0, "bounds of unknown 0 are not ordered"),
])
def test_least_squares_rejects_too_many_unknowns_and_unordered_bounds(unknowns, lower, upper,
                                                                       match):
    residuals = lambda x: (list(x), np.eye(len(x)).tolist())  # noqa: E731
    with pytest.raises(ValueError, match=match):
        internal.bounded_least_squares(residuals, max(unknowns, 1), [0.5] * unknowns,
                                       [lower] * unknowns, [upper] * unknowns, *TOLERANCES, 50)


# --- Calibration ----------------------------------------------------------------

TRUTH = (0.04, 1.5, 0.06, 0.6, -0.65)


@pytest.fixture(scope="module")
def surface():
    """8 expiries x 11 strikes priced by the model, as Black volatilities."""
    T = np.array([1 / 12, 2 / 12, 0.25, 0.5, 1.0, 1.5, 2.0, 3.0])[:, None]
    K = 100.0 * np.linspace(0.7, 1.3, 11)[None, :]
    flag = np.where(K < 100.0, -1.0, 1.0)
    prices = cpp_core.heston_price(100.0, K, T, *TRUTH, flag)
    return K, T, cpp_core.implied_volatility(prices, 100.0, K, T, flag)


@pytest.mark.parametrize("initial", [None, (0.1, 3.0, 0.1, 1.0, -0.2), (0.01, 0.5, 0.02, 0.2, -0.9),
                                     (0.2, 5.0, 0.2, 1.5, 0.3)])
def test_calibration_recovers_the_parameters_of_a_clean_surface(surface, initial):
    K, T, vols = surface
    fit = cpp_core.heston_calibrate(100.0, K, T, vols, initial=initial)
    assert fit.success and fit.on_bound == ()
    assert fit.rmse <= 1e-8 and fit.max_error <= 1e-7
    np.testing.assert_allclose(fit.params, TRUTH, rtol=1e-5)
    assert fit.nfev >= fit.iterations >= 1


def test_calibration_to_noisy_quotes_reaches_the_noise_floor(surface):
    K, T, vols = surface
    noise = np.random.default_rng(5).uniform(-0.002, 0.002, vols.shape)
    fit = cpp_core.heston_calibrate(100.0, K, T, vols + noise)
    assert fit.success
    floor = np.sqrt(np.mean(noise**2))
    assert 0.8 * floor <= fit.rmse <= floor
    np.testing.assert_allclose(fit.params, TRUTH, rtol=0.1)


def test_calibration_ending_on_a_bound_warns_and_says_so(surface):
    K, T, vols = surface
    bounds = ([1e-6, 1e-4, 1e-6, 1e-4, -0.5], [4.0, 50.0, 4.0, 10.0, 0.5])  # rho cannot reach -0.65
    with pytest.warns(RuntimeWarning, match="rho"):
        fit = cpp_core.heston_calibrate(100.0, K, T, vols, bounds=bounds)
    assert not fit.success and fit.on_bound == ("rho",) and fit.rho == pytest.approx(-0.5)


def test_calibration_weights_and_flags_broadcast(surface):
    K, T, vols = surface
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        fit = cpp_core.heston_calibrate(100.0, K, T, vols, flag=1.0, weights=np.ones(11))
    np.testing.assert_allclose(fit.params, TRUTH, rtol=1e-5)


def is_false_success(fit):
    return fit.success and not fit.rmse <= 1e-8


def test_calibration_sweep_of_clean_surfaces_has_no_false_success():
    fits = []
    for params in calibration_surfaces.random_parameters(40, seed=11):
        K, T, vols = calibration_surfaces.surface(params)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            fits.append(cpp_core.heston_calibrate(calibration_surfaces.FORWARD, K, T, vols))
    assert not [fit for fit in fits if is_false_success(fit)]
    assert sum(fit.success for fit in fits) >= 36


@pytest.mark.parametrize("K, T, vols", [
    # Three quotes of one expiry: the fit once stopped after two steps on a
    # clipped step's predicted reduction, at an RMSE of 7e-3.
    ([90.0, 100.0, 110.0], 1.0, [0.25, 0.2, 0.18]),
    # Steps pushing rho towards -1 leave far out-of-the-money calls below the
    # pricer's resolution; the cost is rough there, and tiny steps that only
    # the damping held back must not pass the step test.
    calibration_surfaces.surface([0.12113968925303777, 2.5076743136927564,
                                  0.08794125930460474, 1.2010793982765, -0.8705012450290371]),
])
def test_calibration_never_reports_a_poor_fit_as_a_success(K, T, vols):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        fit = cpp_core.heston_calibrate(100.0, K, T, vols)
    assert not is_false_success(fit)
    if not fit.success:
        with pytest.warns(RuntimeWarning, match="bound|did not converge"):
            cpp_core.heston_calibrate(100.0, K, T, vols)


QUOTES = dict(F=100.0, K=[90.0, 100.0, 110.0], T=1.0, vols=[0.25, 0.2, 0.18])


@pytest.mark.parametrize("changes, match", [
    (dict(vols=[-0.2, 0.2, 0.18]), r"vols must be positive and finite, or NaN .*got -0.2"),
    (dict(vols=[0.25, 0.0, 0.18]), r"vols must be positive .*got 0.0"),
    (dict(vols=[INF, 0.2, 0.18]), r"vols must be positive and finite.*got inf"),
    (dict(weights=[1.0, -1.0, 1.0]), r"weights must be finite and non-negative; got -1.0"),
    (dict(weights=[1.0, NAN, 1.0]), r"weights must be finite .*got nan"),
    (dict(weights=0.0), r"no quote to fit: of 3, 0 have a NaN vol and 3 a zero weight"),
    (dict(vols=[NAN, NAN, 0.2], weights=[1.0, 1.0, 0.0]), r"no quote to fit: of 3, 2 .* 1 a zero"),
    (dict(T=0.0), r"T must be positive and finite; got 0.0 \(at 3 of 3 quotes\)"),
    (dict(T=-1.0), r"T must be positive"),
    (dict(T=NAN), r"T must be positive and finite; got nan"),
    (dict(K=[90.0, 0.0, 110.0]), r"K must be positive and finite; got 0.0"),
    (dict(F=0.0), r"F must be positive"),
    (dict(F=-100.0), r"F must be positive"),
    (dict(F=INF), r"F must be positive and finite; got inf"),
    (dict(K=[], vols=[]), r"no quotes: the inputs are empty"),
    (dict(K=[90.0, 110.0]),
     r"must broadcast together; got shapes F \(\), K \(2,\), T \(\), vols \(3,\)"),
    (dict(bounds=([0.0] * 5, [1.0, 1.0, 1.0, 1.0, -1.0])),
     r"bounds of rho must satisfy lower <= upper; got lower 0.0, upper -1.0"),
    (dict(bounds=([0.0] * 4, [1.0] * 4)), r"bounds must be two sequences of 5 values"),
    (dict(initial=[0.04, 1.5, 0.04, 0.5, -1.5]), r"initial rho must lie within its bounds"),
    (dict(initial=[0.04, 1.5, 0.04]), r"initial must hold 5 values"),
])
def test_calibration_rejects_invalid_input_naming_it(changes, match):
    quotes = {**QUOTES, **changes}
    with pytest.raises(ValueError, match=match):
        cpp_core.heston_calibrate(quotes.pop("F"), quotes.pop("K"), quotes.pop("T"),
                                  quotes.pop("vols"), **quotes)


@pytest.mark.parametrize("vol, weight", [(NAN, 1.0), (NAN, 0.0), (5.0, 0.0)])
def test_calibration_leaves_out_missing_and_zero_weight_quotes(surface, vol, weight):
    """A NaN vol, with any weight, or a zero weight on any vol is as if the
    quote were not given."""
    K, T, vols = (np.broadcast_to(a, surface[2].shape).ravel() for a in surface)
    weights = np.ones_like(vols)
    vols, weights = vols.copy(), weights.copy()
    vols[40], weights[40] = vol, weight
    fit = cpp_core.heston_calibrate(100.0, K, T, vols, weights=weights)
    keep = np.arange(vols.size) != 40
    assert fit == cpp_core.heston_calibrate(100.0, K[keep], T[keep], vols[keep])
    assert fit.success and fit.rmse <= 1e-8
