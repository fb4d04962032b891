"""rolling_ols against statsmodels' RollingOLS on the same data (window 60)."""

import timeit

import numpy as np
from statsmodels.regression.rolling import RollingOLS

from _cpp_core import rolling_ols

WINDOW = 60


def best_seconds(call, budget=1.0):
    """Fastest of several runs, with at least `budget` seconds in total."""
    once = timeit.timeit(call, number=1)
    repeats = max(3, min(50, int(budget / max(once, 1e-9))))
    return min(timeit.repeat(call, number=1, repeat=repeats))


def data(n):
    rng = np.random.default_rng(n)
    x1 = rng.normal(size=n).cumsum()
    x2 = rng.normal(size=n)
    y = 0.5 + 1.2 * x1 - 0.4 * x2 + rng.normal(size=n)
    return y, x1, x2


def main():
    print(f"rolling_ols vs statsmodels RollingOLS, window {WINDOW}, best of several runs")
    print(f"{'n':>8}  {'rolling_ols':>12}  {'RollingOLS':>12}  {'ratio':>6}  {'params only':>12}  {'ratio':>6}")
    for n in (10_000, 100_000):
        y, x1, x2 = data(n)
        exog = np.column_stack([np.ones(n), x1, x2])
        ours = rolling_ols(y, x1, x2, WINDOW, 3)
        theirs = RollingOLS(y, exog, window=WINDOW).fit()
        # Same fits, or the timings compare different work. r2 only roughly:
        # the residual sum from Syy - beta'X'y cancels digits when the
        # random walk x1 sits far from zero.
        np.testing.assert_allclose(ours["beta_B"], theirs.params[:, 1], rtol=1e-6, atol=1e-9)
        np.testing.assert_allclose(ours["r2"], theirs.rsquared, atol=1e-3)

        t_ours = best_seconds(lambda: rolling_ols(y, x1, x2, WINDOW, 3))
        t_full = best_seconds(lambda: RollingOLS(y, exog, window=WINDOW).fit())
        t_params = best_seconds(lambda: RollingOLS(y, exog, window=WINDOW).fit(params_only=True))
        print(
            f"{n:>8}  {t_ours * 1e3:>9.2f} ms  {t_full * 1e3:>9.2f} ms  {t_full / t_ours:>5.0f}x"
            f"  {t_params * 1e3:>9.2f} ms  {t_params / t_ours:>5.0f}x"
        )
    print("ratio: RollingOLS time over rolling_ols time; RollingOLS with its default fit,")
    print("then with fit(params_only=True), which skips r2 and the covariances")


if __name__ == "__main__":
    main()
