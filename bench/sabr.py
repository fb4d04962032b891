"""SABR smile fitting (issue 25's goals): recovery of random parameter sets
from the automatic start, fits of noisy smiles against the noise floor, every
reported failure checked against a multi-start, the time of a 22 x 14
swaption cube against SciPy's least_squares on a NumPy Hagan formula (its
BLAS on one thread), and sabr_normal_vol's time per element."""

import numpy as np
import scipy.optimize
from threadpoolctl import threadpool_limits

import cpp_core
from cpp_core._native import sabr_start
from cpp_core.sabr import DEFAULT_BOUNDS
from .quiet import quietly
from .sabr_smiles import BETAS, random_smiles, relative_errors
from .timing import format_seconds, per_call_seconds

RECOVERY_SETS = 10_000
NOISE_SETS, NOISE = 2000, 0.002  # 0.2 vol points
CUBE_EXPIRIES, CUBE_TENORS, CUBE_STRIKES = 22, 14, 11
ELEMENTS = 1_000_000
MULTI_START = [(rho, nu) for rho in (-0.9, -0.5, 0.0, 0.5, 0.9) for nu in (0.1, 0.4, 1.0, 2.0)]
GOALS = {"cube_ms": 30.0, "speedup": 100.0, "normal_ns": 60.0}

calibrate = quietly(cpp_core.sabr_calibrate)


def multi_start_rmse(F, K, T, vols, beta, normal, alpha):
    """The lowest RMSE of converged interior fits from a grid of starts per
    expiry, alpha as given (a fit's) or 0.01 where that is NaN; inf where none
    converged."""
    best = np.full(F.size, np.inf)
    if F.size == 0:
        return best
    alpha = np.where(np.isfinite(alpha), alpha, 0.01)
    for rho, nu in MULTI_START:
        start = np.column_stack([alpha, np.full(F.size, rho), np.full(F.size, nu)])
        other = calibrate(F, K, T, vols, beta=beta, normal=normal, initial=start)
        best = np.where(other.success, np.fmin(best, other.rmse), best)
    return best


def real_failures(fit, failed, best):
    """How many of the failed expiries no converged interior fit from the
    multi-start (RMSE `best`) beats or equals: there the least-squares
    minimum itself failed or lies on a bound."""
    ours = np.where(np.isnan(fit.rmse[failed]), np.inf, fit.rmse[failed])
    return int(np.sum(~(best <= ours * (1 + 1e-9))))


def recovery(report):
    rows = []
    per_case = RECOVERY_SETS // (2 * len(BETAS))
    for normal in (False, True):
        for beta in BETAS:
            F, K, T, vols, truth = random_smiles(per_case, seed=int(10 * beta) + 100 * normal,
                                                 beta=beta, normal=normal)
            fit = calibrate(F, K, T, vols, beta=beta, normal=normal)
            errors = relative_errors(fit, truth)
            failed = ~fit.success
            wrong = fit.success & (errors.max(axis=1) > 1e-8)
            best = multi_start_rmse(F[failed], K[failed], T[failed], vols[failed], beta, normal,
                                    fit.alpha[failed])
            real = real_failures(fit, failed, best)
            rows.append(["normal" if normal else "Black", beta, per_case, int(failed.sum()),
                         int(real), int(wrong.sum()), *(f"{e:.1e}" for e in errors.max(axis=0))])
    report.add(f"SABR recovery from the automatic start ({RECOVERY_SETS:,} random sets)",
               ["vols", "beta", "sets", "reported failures", "of them real (multi-start)",
                "wrong but reported fine", "max rel alpha", "max rel rho", "max rel nu"], rows,
               "Goal: no failure, every parameter within 1e-8 relative. Sets: "
               "bench/sabr_smiles.py (alpha from an ATM vol in [0.05, 0.6], rho in "
               "(-0.95, 0.95), nu in [0.05, 2], T in [0.1, 10], 5-15 strikes over +-3 sd; sets "
               "whose expansion has no vol, or whose expiry term is at most 2/3 and so has an "
               "exact or near twin, redrawn).")


def noise(report):
    rows = []
    rng = np.random.default_rng(3)
    for normal in (False, True):
        F, K, T, vols, truth = random_smiles(NOISE_SETS, seed=40 + normal, beta=0.5,
                                             normal=normal, strikes=(CUBE_STRIKES,) * 2)
        size = NOISE * (F[:, None] if normal else 1.0)
        noisy = vols + size * rng.standard_normal(vols.shape)
        fit = calibrate(F, K, T, noisy, beta=0.5, normal=normal)
        floor = (NOISE * (F if normal else 1.0)) * np.sqrt((CUBE_STRIKES - 3) / CUBE_STRIKES)
        true_rmse = np.sqrt(np.mean((noisy - vols) ** 2, axis=1))
        ok = fit.success
        failed = np.flatnonzero(~ok)
        best = multi_start_rmse(F[failed], K[failed], T[failed], noisy[failed], 0.5, normal,
                                fit.alpha[failed])
        rows.append(["normal" if normal else "Black", NOISE_SETS,
                     f"{np.median(fit.rmse[ok] / np.broadcast_to(floor, ok.shape)[ok]):.3f}",
                     f"{np.mean(fit.rmse[ok] <= true_rmse[ok] * (1 + 1e-9)):.4f}",
                     int((~ok).sum()), real_failures(fit, failed, best)])
    report.add("SABR fits of noisy smiles (0.2 vol points, 11 strikes, beta 0.5)",
               ["vols", "smiles", "median RMSE / noise floor", "share with RMSE <= the truth's",
                "reported failures", "of them real (multi-start)"], rows,
               "Noise floor: the noise's RMSE times sqrt((11 - 3) / 11); goal: RMSE at it. A "
               "reported failure is real where a multi-start (20 starts at the fit's alpha) finds "
               "no converged fit away from the bounds with an RMSE as low.")


def hagan_numpy(F, K, T, alpha, beta, rho, nu):
    """Hagan's Black volatility in NumPy, the peer's model."""
    m = 1 - beta
    L = np.log(F / K)
    P = (F * K) ** (m / 2)
    z = nu / alpha * P * L
    safe = np.where(np.abs(z) < 1e-7, 1.0, z)
    x = np.log((np.sqrt(1 - 2 * rho * safe + safe**2) + safe - rho) / (1 - rho))
    zx = np.where(np.abs(z) < 1e-7, 1.0, safe / x)
    D = 1 + m**2 / 24 * L**2 + m**4 / 1920 * L**4
    B = 1 + T * (m**2 * alpha**2 / (24 * P**2) + rho * beta * nu * alpha / (4 * P)
                 + (2 - 3 * rho**2) * nu**2 / 24)
    return alpha / (P * D) * zx * B


def cube():
    """A 22 x 14 swaption cube: 308 smiles of 11 strikes, beta 0.5."""
    F, K, T, vols, _ = random_smiles(CUBE_EXPIRIES * CUBE_TENORS, seed=77, beta=0.5,
                                     strikes=(CUBE_STRIKES,) * 2, expiries=(0.1, 10.0))
    return F, K, T, vols + 0.0005 * np.random.default_rng(1).standard_normal(vols.shape)


def scipy_fit(F, K, T, vols, start):
    lower, upper = DEFAULT_BOUNDS[0][:3], np.minimum(DEFAULT_BOUNDS[1][:3], 1e3)
    results = []
    for i in range(F.size):
        def residuals(x, i=i):
            return hagan_numpy(F[i], K[i], T[i], x[0], 0.5, x[1], x[2]) - vols[i]
        results.append(scipy.optimize.least_squares(
            residuals, np.clip(start[i], lower, upper), bounds=(lower, upper)).x)
    return np.array(results)


def speed(report):
    F, K, T, vols = cube()
    w = np.ones_like(vols)
    # SciPy starts where ours does, before our search.
    start = sabr_start(F, T, K, vols, w, 0.5, False, False, DEFAULT_BOUNDS[0][:3],
                       DEFAULT_BOUNDS[1][:3])
    rows = []
    ours = {}
    for threads in (1, 2):
        with threadpool_limits(threads, user_api="openmp"):
            ours[threads] = per_call_seconds(lambda: calibrate(F, K, T, vols, beta=0.5))
    with threadpool_limits(1, user_api="blas"):
        peer = per_call_seconds(lambda: scipy_fit(F, K, T, vols, start), repeats=3)
    fit = calibrate(F, K, T, vols, beta=0.5)
    theirs = scipy_fit(F, K, T, vols, start)
    peer_rmse = np.sqrt(np.mean((hagan_numpy(F[:, None], K, T[:, None], theirs[:, :1], 0.5,
                                             theirs[:, 1:2], theirs[:, 2:3]) - vols) ** 2, axis=1))
    for threads in (1, 2):
        rows.append([f"cpp_core.sabr_calibrate, {threads} thread{'s' * (threads > 1)}",
                     format_seconds(ours[threads]), f"{peer / ours[threads]:.0f}x",
                     f"{np.mean(fit.rmse):.2e}"])
    rows.append(["scipy least_squares + NumPy Hagan, one smile at a time (BLAS 1 thread)",
                 format_seconds(peer), "1x", f"{np.mean(peer_rmse):.2e}"])
    report.add(f"SABR cube of {CUBE_EXPIRIES} x {CUBE_TENORS} smiles of {CUBE_STRIKES} strikes",
               ["fit", "time", "speed-up", "mean RMSE"], rows,
               f"Goals: <= {GOALS['cube_ms']:.0f} ms on 2 threads, >= {GOALS['speedup']:.0f}x "
               "SciPy. Quotes with 0.05 vol-point noise.")


def normal_vol(report):
    rng = np.random.default_rng(9)
    F = rng.uniform(0.01, 0.05, ELEMENTS)
    args = (F, F * np.exp(rng.uniform(-1, 1, ELEMENTS)), rng.uniform(0.1, 10, ELEMENTS),
            rng.uniform(0.002, 0.05, ELEMENTS), 0.5, rng.uniform(-0.9, 0.9, ELEMENTS),
            rng.uniform(0.05, 1.5, ELEMENTS))
    out = np.empty(ELEMENTS)
    rows = []
    for name in ("sabr_normal_vol", "sabr_vol"):
        ufunc = getattr(cpp_core, name)
        for threads in (1, 2):
            with threadpool_limits(threads, user_api="openmp"):
                seconds = per_call_seconds(lambda: ufunc(*args, out=out), calls=ELEMENTS)
            rows.append([name, threads, f"{seconds * 1e9:.1f} ns"])
    report.add(f"SABR volatility ufuncs at {ELEMENTS:,} elements", ["ufunc", "threads",
                                                                    "per element"], rows,
               f"Goal: sabr_normal_vol <= {GOALS['normal_ns']:.0f} ns per element on 2 threads.")


def run(report):
    recovery(report)
    noise(report)
    speed(report)
    normal_vol(report)
