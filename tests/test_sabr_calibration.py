"""cpp_core.sabr_calibrate: recovery of the parameters that made a smile,
fits at the noise floor, ragged and bad input, and thread-count identity."""

import warnings

import numpy as np
import pytest
from threadpoolctl import threadpool_limits

import cpp_core
from cpp_core._native import sabr_start
from cpp_core.sabr import DEFAULT_BOUNDS
from bench.sabr_smiles import BETAS, random_smiles, relative_errors
from identical import bits


def calibrate_quietly(*args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        return cpp_core.sabr_calibrate(*args, **kwargs)


def model_vols(F, K, T, params, normal=False, shift=0.0):
    alpha, rho, nu = (params[:, j, None] for j in range(3))
    model = cpp_core.sabr_normal_vol_shifted if normal else cpp_core.sabr_vol_shifted
    return model(F[:, None], K, T[:, None], alpha, params[:, 3, None] if params.shape[1] > 3
                 else 0.5, rho, nu, shift)


@pytest.fixture
def smile():
    """One expiry's exact smile at beta = 0.5."""
    F, T = np.array([0.03]), np.array([2.0])
    K = F[:, None] * np.exp(0.3 * np.sqrt(2.0) * np.linspace(-2, 2, 9))[None, :]
    vols = cpp_core.sabr_vol(F[:, None], K, T[:, None], 0.04, 0.5, -0.35, 0.6)
    return F, K, T, vols


def assert_recovered(fit, truth):
    assert fit.success.all(), [m for m, ok in zip(fit.message, fit.success) if not ok]
    assert fit.on_bound == ((),) * len(truth)
    np.testing.assert_array_less(relative_errors(fit, truth), 1e-8)


# Long expiries with strong vol of vol have local minima far from the
# global one, and very wide smiles starts far off: the whole box.
@pytest.mark.parametrize("normal", [False, True], ids=["black", "normal"])
@pytest.mark.parametrize("beta", BETAS)
def test_recovers_random_smiles_from_the_automatic_start(beta, normal):
    F, K, T, vols, truth = random_smiles(300, seed=int(10 * beta) + 100 * normal, beta=beta,
                                         normal=normal)
    fit = cpp_core.sabr_calibrate(F, K, T, vols, beta=beta, normal=normal)
    assert_recovered(fit, truth)
    np.testing.assert_array_equal(fit.beta, beta)
    assert (fit.max_error < 1e-12 * np.nanmax(vols, axis=1)).all()


def test_free_beta_is_recovered():
    F, K, T, vols, truth = random_smiles(40, seed=3, beta=0.7, strikes=(9, 15),
                                         expiries=(0.5, 3.0))
    fit = cpp_core.sabr_calibrate(F, K, T, vols, beta=None)
    assert fit.success.all()
    np.testing.assert_allclose(fit.beta, 0.7, rtol=1e-6)
    np.testing.assert_allclose(model_vols(F, K, T, np.column_stack(
        [fit.alpha, fit.rho, fit.nu, fit.beta])), vols, rtol=1e-10)


@pytest.mark.parametrize("normal", [False, True], ids=["black", "normal"])
def test_noisy_smiles_fit_at_least_as_well_as_the_truth(normal):
    F, K, T, vols, truth = random_smiles(200, seed=11 + normal, beta=0.5, normal=normal,
                                         strikes=(11, 11), expiries=(0.1, 3.0))
    noise = 0.002 * (F[:, None] if normal else 1.0)  # 0.2 vol points
    rng = np.random.default_rng(5)
    noisy = vols + noise * rng.standard_normal(vols.shape)
    fit = calibrate_quietly(F, K, T, noisy, beta=0.5, normal=normal)
    true_rmse = np.sqrt(np.mean((vols - noisy) ** 2, axis=1))
    # A least-squares minimum is never worse than the parameters that made the data.
    assert fit.success.mean() > 0.95
    ok = fit.success
    assert (fit.rmse[ok] <= true_rmse[ok] * (1 + 1e-9)).all()
    errors = fit.vols(F, K, T) - noisy
    np.testing.assert_allclose(fit.rmse, np.sqrt(np.mean(errors**2, axis=1)), rtol=1e-12)
    np.testing.assert_allclose(fit.max_error, np.abs(errors).max(axis=1), rtol=1e-12)
    assert not any(fit.on_bound[i] for i in np.flatnonzero(ok))
    # Three parameters fitted to 11 quotes leave sqrt(8/11) of the noise.
    floor = noise * np.sqrt(8 / 11)
    assert np.sqrt(np.mean((fit.rmse[ok] / (floor if np.ndim(floor) == 0 else floor[ok, 0])) ** 2)) \
        == pytest.approx(1.0, abs=0.1)


def test_missing_quotes_are_left_out(smile):
    F, K, T, vols = smile
    ragged = vols.copy()
    ragged[0, [0, 4, 7]] = np.nan
    kept = ~np.isnan(ragged[0])
    fit = cpp_core.sabr_calibrate(F, K, T, ragged)
    alone = cpp_core.sabr_calibrate(F, K[:, kept], T, vols[:, kept])
    np.testing.assert_array_equal(bits(fit.params), bits(alone.params))
    np.testing.assert_allclose(fit.params[0], [0.04, 0.5, -0.35, 0.6], rtol=1e-9)


def test_pandas_expiries_keep_their_labels():
    pd = pytest.importorskip("pandas")
    F, K, T, vols, _ = random_smiles(3, seed=5, beta=0.5, expiries=(0.5, 3.0))
    expiries = pd.Index(["6M", "1Y", "2Y"], name="expiry")
    strikes = [f"K{j}" for j in range(vols.shape[1])]
    plain = cpp_core.sabr_calibrate(F, K, T, vols)
    fit = cpp_core.sabr_calibrate(pd.Series(F, index=expiries), pd.DataFrame(K, expiries, strikes),
                                  T, pd.DataFrame(vols, expiries, strikes))
    for name in ("alpha", "rho", "nu", "rmse", "success", "iterations"):
        field = getattr(fit, name)
        assert isinstance(field, pd.Series) and field.index.equals(expiries) and field.name == name
        np.testing.assert_array_equal(field.to_numpy(), getattr(plain, name))
    assert list(fit.params.columns) == ["alpha", "beta", "rho", "nu"]
    np.testing.assert_array_equal(fit.params.to_numpy(), plain.params)
    smiles = fit.vols(F, pd.DataFrame(K, expiries, strikes), T)
    assert smiles.index.equals(expiries) and list(smiles.columns) == strikes
    np.testing.assert_array_equal(smiles.to_numpy(), plain.vols(F, K, T))


def test_zero_weight_is_a_missing_quote(smile):
    F, K, T, vols = smile
    spoiled = vols.copy()
    spoiled[0, 2] = 0.9
    weights = np.ones_like(vols)
    weights[0, 2] = 0.0
    fit = cpp_core.sabr_calibrate(F, K, T, spoiled, weights=weights)
    np.testing.assert_allclose(fit.params[0], [0.04, 0.5, -0.35, 0.6], rtol=1e-9)
    assert fit.max_error[0] < 1e-12  # the spoiled quote is not among the errors


@pytest.mark.parametrize("quotes", [0, 1, 2])
def test_too_few_quotes_fail_that_expiry_alone(smile, quotes):
    F, K, T, vols = smile
    two = np.vstack([vols, vols])
    two[1, quotes:] = np.nan
    with pytest.warns(RuntimeWarning, match=r"1 of 2 expiries.*expiry 1: fewer quotes"):
        fit = cpp_core.sabr_calibrate(np.repeat(F, 2), np.vstack([K, K]), np.repeat(T, 2), two)
    assert fit.success.tolist() == [True, False]
    assert np.isnan(fit.params[1]).all() and np.isnan(fit.rmse[1])
    assert fit.message[1] == f"fewer quotes ({quotes}) than parameters (3)"
    np.testing.assert_allclose(fit.params[0], [0.04, 0.5, -0.35, 0.6], rtol=1e-9)


def test_a_fit_stopped_by_a_bound_says_so(smile):
    F, K, T, vols = smile
    with pytest.warns(RuntimeWarning, match="ended on the bound of rho"):
        fit = cpp_core.sabr_calibrate(F, K, T, vols, bounds=([1e-6, -0.2, 0.0], [1.0, 0.9, 5.0]))
    assert not fit.success[0] and fit.on_bound == (("rho",),)
    assert fit.rho[0] == -0.2


def test_negative_forwards_need_a_shift():
    F, T = np.array([-0.002, 0.001]), np.array([1.0, 3.0])
    K = F[:, None] + np.linspace(-0.01, 0.01, 7)
    shift = 0.03
    vols = cpp_core.sabr_normal_vol_shifted(F[:, None], K, T[:, None], 0.01, 0.3, 0.2, 0.5,
                                            shift)
    with pytest.raises(ValueError, match=r"F \+ shift must be positive.*give a shift.*-0.002"):
        cpp_core.sabr_calibrate(F, K, T, vols, normal=True, beta=0.3)
    fit = cpp_core.sabr_calibrate(F, K, T, vols, normal=True, beta=0.3, shift=shift)
    np.testing.assert_allclose(fit.params, [[0.01, 0.3, 0.2, 0.5]] * 2, rtol=1e-9)
    np.testing.assert_array_equal(fit.shift, shift)
    np.testing.assert_allclose(fit.vols(F, K, T), vols, rtol=1e-12)


@pytest.mark.parametrize("change, message", [
    ({"bounds": ([1e-6, 0.5, 0.0], [1.0, -0.5, 5.0])}, r"bounds of rho must satisfy lower <= upper"),
    ({"bounds": ([0, 0], [1, 1])}, r"bounds must be two sequences of 3 values"),
    ({"beta": 1.5}, r"beta must be in \[0, 1\], or None"),
    ({"initial": [0.04, -2.0, 0.5]}, r"initial rho must lie within its bounds"),
    ({"initial": [0.04, 0.5]}, r"initial must hold 3 values"),
    ({"vols": -0.2}, r"vols must be positive and finite, or NaN for no quote; got -0.2"),
    ({"T": 0.0}, r"T must be positive and finite; got 0.0"),
    ({"K": -0.01}, r"K \+ shift must be positive and finite where quoted"),
    ({"weights": -1.0}, r"weights must be finite and non-negative; got -1.0"),
    ({"F": [0.03, 0.03]}, r"F must be a scalar or have shape \(1,\)"),
    ({"vols": [0.2, 0.3]}, r"vols must have shape \(expiries, strikes\)"),
    ({"shift": np.nan}, r"shift must be finite"),
])
def test_bad_input_names_what_was_given(smile, change, message):
    F, K, T, vols = smile
    args = {"F": F, "K": K, "T": T, "vols": vols}
    for name in ("vols", "T", "K", "weights"):
        if name in change and np.ndim(change[name]) == 0:
            base = np.ones_like(vols) if name == "weights" else args[name]
            column = np.array(base, dtype=float)
            column.flat[0] = change.pop(name)
            change[name] = column
    kwargs = {**args, **change}
    with pytest.raises(ValueError, match=message):
        cpp_core.sabr_calibrate(kwargs.pop("F"), kwargs.pop("K"), kwargs.pop("T"),
                                kwargs.pop("vols"), **kwargs)


def test_all_quotes_missing_fails_without_raising(smile):
    F, K, T, vols = smile
    with pytest.warns(RuntimeWarning, match="fewer quotes"):
        fit = cpp_core.sabr_calibrate(F, K, T, np.full_like(vols, np.nan))
    assert not fit.success[0] and np.isnan(fit.params[0]).all()


def test_a_start_past_the_expansions_breakdown_is_pulled_back():
    # The issue's point, where the expansion has no volatility near the money,
    # as the start for a smile of a long expiry with strong vol of vol.
    F, T = 0.03172906, 11.04237514
    issue_point = (0.3679475, -0.75715957, 1.93660883)
    K = F * np.exp(np.linspace(-1.5, 1.5, 9))
    assert np.isnan(cpp_core.sabr_vol(F, K, T, issue_point[0], 1.0, *issue_point[1:])).any()
    vols = cpp_core.sabr_vol(F, K, T, 0.3, 1.0, -0.6, 0.7)
    fit = cpp_core.sabr_calibrate([F], K[None, :], [T], vols[None, :], beta=1.0,
                                  initial=issue_point)
    assert fit.success[0]
    np.testing.assert_allclose(fit.params[0], [0.3, 1.0, -0.6, 0.7], rtol=1e-9)


def test_a_smile_whose_read_off_start_has_no_volatility_is_still_fitted():
    # Normal vols at beta = 1 with a long expiry: the start read off the
    # smile's shape puts alpha where the expansion has no volatility even at
    # nu = 0, so the search must find its level from the quotes.
    F, T, truth = 0.0217798, 7.4153, (0.3885948, -0.3804588, 1.8738551)
    K = F * np.exp(truth[0] * np.sqrt(T) * np.linspace(-3, 3, 6))
    vols = cpp_core.sabr_normal_vol(F, K, T, truth[0], 1.0, *truth[1:])
    start = sabr_start([F], [T], K[None, :], vols[None, :], np.ones((1, K.size)), 1.0, False,
                       True, DEFAULT_BOUNDS[0][:3], DEFAULT_BOUNDS[1][:3])[0]
    assert np.isnan(cpp_core.sabr_normal_vol(F, F, T, start[0], 1.0, start[1], 0.0))
    fit = cpp_core.sabr_calibrate([F], K[None, :], [T], vols[None, :], beta=1.0, normal=True)
    assert_recovered(fit, np.array([truth]))


def test_results_do_not_depend_on_the_thread_count():
    F, K, T, vols, _ = random_smiles(64, seed=21, beta=0.5)
    noisy = vols + 0.002 * np.random.default_rng(2).standard_normal(vols.shape)
    fits = []
    for threads in (1, 2, 3):
        with threadpool_limits(threads, user_api="openmp"):
            fits.append(calibrate_quietly(F, K, T, noisy))
    for fit in fits[1:]:
        np.testing.assert_array_equal(bits(fit.params), bits(fits[0].params))
        np.testing.assert_array_equal(fit.nfev, fits[0].nfev)
        assert fit.message == fits[0].message


def test_given_start_is_used_as_is(smile):
    F, K, T, vols = smile
    fit = cpp_core.sabr_calibrate(F, K, T, vols, initial=[0.04, -0.35, 0.6])
    assert fit.iterations[0] <= 1
    np.testing.assert_allclose(fit.params[0], [0.04, 0.5, -0.35, 0.6], rtol=1e-12)
