"""A short tour of _cpp_core and the package cpp_core: each routine on realistic inputs."""

import math
import pathlib
import time
import warnings

import numpy as np

import _cpp_core as core
import cpp_core


def section(title):
    print(f"\n== {title} ==")


def black_price(forward, strike, expiry, vol, put=False):
    """Undiscounted Black price, as a market quote would be."""
    return float(cpp_core.black_price(forward, strike, expiry, vol, -1.0 if put else 1.0))


def implied_vols():
    section("Implied volatility (Jäckel)")
    forward, expiry = 100.0, 0.5
    print(f"Out-of-the-money quotes on a skewed smile, forward {forward:g}, expiry {expiry:g}y:")
    for strike in (60, 80, 90, 100, 110, 125, 150):
        vol = 0.22 - 0.15 * math.log(strike / forward)
        put = strike < forward
        price = black_price(forward, strike, expiry, vol, put)
        implied = core.implied_volatility(price, forward, strike, expiry, -1.0 if put else 1.0)
        kind = "put " if put else "call"
        print(f"  {kind} K={strike:3d}  price {price:9.5f}  vol {vol:.12%} -> {implied:.12%}")
    strike, vol = 90.0, 0.25
    call = black_price(forward, strike, expiry, vol)
    put = black_price(forward, strike, expiry, vol, put=True)
    print(f"A put/call pair at K={strike:g}: call {call:.6f}, put {put:.6f} "
          f"(call - put = F - K = {call - put:.6f})")
    print(f"  call vol {core.implied_volatility(call, forward, strike, expiry, 1.0):.15f}")
    print(f"  put vol  {core.implied_volatility(put, forward, strike, expiry, -1.0):.15f}")
    print("Quotes without a volatility get NaN from cpp_core: price at the forward ->",
          cpp_core.implied_volatility(forward, forward, strike, expiry, 1.0),
          "; below intrinsic ->", cpp_core.implied_volatility(5.0, forward, strike, 1.0, 1.0))
    print("  (_cpp_core keeps its fixed sentinels:",
          core.implied_volatility(5.0, forward, strike, 1.0, 1.0), "below intrinsic)")


def whole_surfaces():
    section("cpp_core: whole smiles and surfaces in one call (NumPy ufuncs)")
    forward = 100.0
    strikes = np.linspace(60.0, 160.0, 11)
    expiries = np.array([[1 / 12], [0.5], [2.0]])  # a column: broadcasts against the strikes
    # A skewed surface: 3 expiries x 11 strikes of out-of-the-money quotes.
    vols = 0.22 - 0.12 * np.log(strikes / forward) / np.sqrt(expiries + 0.25)
    flags = np.where(strikes < forward, -1.0, 1.0)
    prices = cpp_core.black_price(forward, strikes, expiries, vols, flags)
    implied = cpp_core.implied_volatility(prices, forward, strikes, expiries, flags)
    print(f"{prices.size} quotes priced and inverted in two calls; largest round-trip error "
          f"{np.max(np.abs(implied / vols - 1)):.1e} (relative)")
    print("  strike  " + "".join(f"{k:7.0f}" for k in strikes))
    for expiry, row in zip(expiries[:, 0], implied):
        print(f"  {expiry:5.2f}y  " + "".join(f"{v:7.2%}" for v in row))
    sabr = cpp_core.sabr_vol(0.03, np.linspace(0.015, 0.05, 8), 2.0, 0.02, 0.5, -0.2, 0.4)
    print("A SABR smile in one call:", np.array2string(sabr, precision=4))
    n = 1_000_000
    rng = np.random.default_rng(3)
    strikes = forward * np.exp(rng.uniform(-0.7, 0.7, n))
    expiries = rng.uniform(1 / 52, 5.0, n)
    flags = np.where(strikes < forward, -1.0, 1.0)
    prices = cpp_core.black_price(forward, strikes, expiries, rng.uniform(0.05, 1.0, n), flags)
    start = time.perf_counter()
    cpp_core.implied_volatility(prices, forward, strikes, expiries, flags)
    elapsed = time.perf_counter() - start
    print(f"A million implied volatilities on every core: {elapsed * 1e3:.0f} ms "
          f"({elapsed / n * 1e9:.0f} ns per quote; OMP_NUM_THREADS or threadpoolctl limits it)")


def sabr_smile():
    section("SABR implied volatility (Hagan 2002)")
    forward, expiry = 0.03, 2.0
    params = dict(alpha=0.02, beta=0.5, rho=-0.2, nu=0.4)
    print(f"A rates smile: forward {forward:.2%}, expiry {expiry:g}y, {params}")
    for strike in (0.015, 0.02, 0.025, 0.03, 0.035, 0.04, 0.05):
        vol = core.sabr_implied_vol_hagan(forward, strike, expiry, **params)
        print(f"  strike {strike:6.2%}  Black vol {vol:7.2%}")
    print("Negative rho skews the smile: low strikes carry higher volatility.")


def black_scholes_call(spot, strike, expiry, rate, vol):
    discount = math.exp(-rate * expiry)
    return discount * black_price(spot / discount, strike, expiry, vol)


def heston_ladder():
    section("Heston call prices (200-interval trapezoid)")
    spot, expiry, rate = 100.0, 1.0, 0.05
    v0, kappa, theta, sigma, rho = 0.03, 2.0, 0.05, 0.4, -0.7
    # The variance the model expects on average over the option's life.
    mean_variance = theta + (v0 - theta) * (1.0 - math.exp(-kappa * expiry)) / (kappa * expiry)
    vol = math.sqrt(mean_variance)
    print(f"Spot {spot:g}, expiry {expiry:g}y, rate {rate:.0%}; "
          f"v0 {v0}, kappa {kappa}, theta {theta}, sigma {sigma}, rho {rho}")
    print(f"Black-Scholes at the same mean variance: volatility {vol:.2%}")
    for strike in (70.0, 85.0, 100.0, 115.0, 130.0):
        heston = core.heston_call_price(spot, strike, expiry, rate, v0, kappa, theta, sigma, rho)
        black = black_scholes_call(spot, strike, expiry, rate, vol)
        print(f"  strike {strike:5.0f}  Heston {heston:8.4f}  Black-Scholes {black:8.4f}  "
              f"difference {heston - black:+.4f}")
    print("Negative rho fattens the left tail and thins the right one: against Black-Scholes,")
    print("low strikes are worth more and high strikes less (the equity skew).")


def rolling_hedge_ratio():
    section("Rolling OLS (3 regressors)")
    rng = np.random.default_rng(42)
    days, window = 500, 60
    index = rng.normal(0.0, 0.010, days).cumsum()
    sector = 0.6 * index + rng.normal(0.0, 0.008, days).cumsum()
    # The stock's loading on its sector jumps from 0.8 to 1.4 half way through.
    loading = np.where(np.arange(days) < days // 2, 0.8, 1.4)
    stock = 0.02 + loading * sector + 0.5 * index + rng.normal(0.0, 0.004, days)
    stock[[123, 124]] = np.nan  # a trading halt: these rows drop out of their windows
    fit = core.rolling_ols(stock, sector, index, window=window, min_obs=40)
    print(f"Hedge ratios of a stock on its sector and the index, {window}-day window")
    print("   day  beta_sector  beta_index     r2")
    for day in (59, 124, 200, 249, 310, 400, 499):
        print(f"  {day:4d}  {fit['beta_B'][day]:11.3f}  {fit['beta_Index'][day]:10.3f}"
              f"  {fit['r2'][day]:6.3f}")
    print("Once its window has passed the jump, the sector loading reads 1.4 instead of 0.8.")
    print("On the halted day 124 the betas come from the other 58 rows; r2 is NaN.")


def unit_root_tests():
    section("ADF and KPSS tests")
    rng = np.random.default_rng(0)
    shocks = rng.standard_normal(1000)
    ar1 = np.zeros_like(shocks)
    for i in range(1, len(shocks)):
        ar1[i] = 0.5 * ar1[i - 1] + shocks[i]
    print("ADF's null is a unit root, KPSS's is stationarity; small p rejects.")
    for name, y in (("random walk", np.cumsum(shocks)), ("AR(1), phi 0.5", ar1)):
        adf = core.fast_adf(y, 12)
        kpss = core.fast_kpss(y)
        print(
            f"  {name:15s} ADF stat {adf['adf_stat']:7.2f} (lag {adf['used_lag']:2.0f}, "
            f"p {adf['p_value']:.2f})   KPSS stat {kpss['kpss_stat']:6.3f} "
            f"(p {kpss['p_value']:.2f})"
        )
    print("The walk keeps its unit root under ADF and fails KPSS; the AR(1) is the reverse.")


def statsmodels_drop_ins():
    section("cpp_core.stattools: statsmodels' adfuller and kpss, same numbers, faster")
    from cpp_core.stattools import adfuller, kpss  # in place of statsmodels.tsa.stattools

    rng = np.random.default_rng(1)
    walk = np.cumsum(rng.standard_normal(2000))
    stat, pvalue, usedlag, nobs, critvalues, icbest = adfuller(walk)
    print(f"adfuller(walk): stat {stat:.4f}, MacKinnon p {pvalue:.4f}, lag {usedlag} by AIC, "
          f"nobs {nobs}, 5 % critical value {critvalues['5%']:.4f}")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)  # its p-value lies beyond the table
        kpss_stat, p_value, lags, crit = kpss(walk)
    print(f"kpss(walk): stat {kpss_stat:.4f}, p {p_value:.2f} (table end), {lags} lags "
          "by Hobijn, Franses and Ooms")
    calls = []
    for _ in range(5):
        start = time.perf_counter()
        adfuller(walk)
        calls.append(time.perf_counter() - start)
    print(f"One adfuller call on {len(walk):,} values, lag search and tuple included: "
          f"{min(calls) * 1e6:.0f} µs (make bench times statsmodels beside it)")
    try:
        from statsmodels.tsa.stattools import adfuller as statsmodels_adfuller
    except ImportError:
        return
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FutureWarning)  # its notice of a new result type
        theirs = statsmodels_adfuller(walk)
    print(f"statsmodels' adfuller: stat {theirs[0]:.4f}, p {theirs[1]:.4f}, lag {theirs[2]}")


def heston_surface():
    section("Heston: an accurate smile and a surface calibration (cpp_core)")
    truth = (0.04, 1.5, 0.06, 0.6, -0.65)  # v0, kappa, theta, sigma, rho
    forward = 100.0
    expiries = np.array([1 / 12, 0.25, 0.5, 1.0, 2.0, 3.0])[:, None]
    strikes = forward * np.linspace(0.7, 1.3, 11)
    flag = np.where(strikes < forward, -1.0, 1.0)
    prices = cpp_core.heston_price(forward, strikes, expiries, *truth, flag)
    quotes = cpp_core.implied_volatility(prices, forward, strikes, expiries, flag)
    noisy = quotes + np.random.default_rng(7).uniform(-0.002, 0.002, quotes.shape)
    started = time.perf_counter()
    fit = cpp_core.heston_calibrate(forward, strikes, expiries, noisy)
    elapsed = time.perf_counter() - started
    print("Fitted to quotes with ±0.2 vol-point noise in "
          f"{elapsed * 1e3:.0f} ms ({fit.nfev} evaluations): "
          + ", ".join(f"{name} {value:.4f}" for name, value in
                      zip(("v0", "kappa", "theta", "sigma", "rho"), fit.params)))
    print(f"RMSE {fit.rmse * 100:.3f} vol points, largest error {fit.max_error * 100:.3f}")
    fine = forward * np.linspace(0.7, 1.3, 61)
    fine_flag = np.where(fine < forward, -1.0, 1.0)
    fitted = cpp_core.implied_volatility(
        cpp_core.heston_price(forward, fine, expiries, *fit.params, fine_flag), forward, fine,
        expiries, fine_flag)
    smiles = [(f"T = {T:.2g}y", fine / forward, fitted[row], strikes / forward, noisy[row])
              for row, T in enumerate(expiries[:, 0])]
    plot_smiles(smiles, "K / F", "implied volatility (%)",
                "Heston fit (lines) to noisy quotes (dots)", "heston_smile.png")


def plot_smiles(smiles, xlabel, ylabel, title, filename):
    """Fitted smiles as lines over their quotes as dots, into a png beside
    this file; smiles: (label, x, fitted vols, quoted x, quoted vols)."""
    try:
        import matplotlib
    except ImportError:
        print("(install matplotlib for the picture)")
        return
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(6.4, 4.2))
    for label, x, fitted, quoted_x, quoted in smiles:
        line, = ax.plot(x, fitted * 100, label=label)
        ax.plot(quoted_x, quoted * 100, "o", color=line.get_color(), ms=4)
    ax.set_xlabel(xlabel)
    ax.set_ylabel(ylabel)
    ax.set_title(title)
    ax.legend(fontsize=8)
    fig.tight_layout()
    path = pathlib.Path(__file__).with_name(filename)
    fig.savefig(path, dpi=100)
    plt.close(fig)
    print(f"Smile plot written to {path}")


def sabr_cube():
    section("SABR: many smiles fitted at once (cpp_core)")
    rng = np.random.default_rng(3)
    expiries = np.array([0.25, 1.0, 2.0, 5.0, 10.0])
    forwards = np.array([0.02, 0.025, 0.03, 0.032, 0.035])
    strikes = forwards[:, None] * np.exp(np.linspace(-0.8, 0.8, 11))
    truth = np.array([0.025, -0.35, 0.6])  # alpha, rho, nu at beta 0.5
    quotes = cpp_core.sabr_vol(forwards[:, None], strikes, expiries[:, None], truth[0], 0.5,
                               truth[1], truth[2])
    noisy = quotes + rng.normal(0, 0.002, quotes.shape)
    noisy[0, :2] = np.nan  # strikes not quoted
    started = time.perf_counter()
    fit = cpp_core.sabr_calibrate(forwards, strikes, expiries, noisy, beta=0.5)
    elapsed = time.perf_counter() - started
    print(f"{len(expiries)} smiles fitted in {elapsed * 1e3:.1f} ms, with 0.2 vol-point noise:")
    for T, alpha, rho, nu, rmse in zip(expiries, fit.alpha, fit.rho, fit.nu, fit.rmse):
        print(f"  T {T:5.2f}y  alpha {alpha:.4f}  rho {rho:+.3f}  nu {nu:.3f}  "
              f"RMSE {rmse * 100:.3f} vol points")
    fine = forwards[:, None] * np.exp(np.linspace(-0.8, 0.8, 61))
    fitted = fit.vols(forwards, fine, expiries)
    smiles = [(f"T = {T:g}y", fine[row] * 100, fitted[row], strikes[row] * 100, noisy[row])
              for row, T in enumerate(expiries)]
    plot_smiles(smiles, "strike (%)", "Black volatility (%)",
                "SABR fits (lines) to noisy quotes (dots), one per expiry", "sabr_smiles.png")


def panels():
    section("cpp_core: panels of series in one call (time along axis 0)")
    rng = np.random.default_rng(7)
    # 1,000 days of 500 simulated log prices, one column each: 250 random
    # walks, then 250 that revert to a mean (AR(1), phi 0.95).
    phi = np.repeat([1.0, 0.95], 250)
    shocks = 0.01 * rng.standard_normal((1000, 500))
    prices = np.zeros_like(shocks)
    for t in range(1, len(prices)):
        prices[t] = phi * prices[t - 1] + shocks[t]
    start = time.perf_counter()
    adf = cpp_core.adf(prices, max_lag=12)  # statsmodels' adfuller per column
    kpss = cpp_core.kpss(prices)
    elapsed = time.perf_counter() - start
    print(f"ADF and KPSS of {prices.shape[1]} series of {len(prices):,} days in two calls: "
          f"{elapsed * 1e3:.1f} ms, with statsmodels' numbers (MacKinnon p-values)")
    print("  share of series    ADF rejects a unit root   KPSS keeps stationarity   both")
    for name, columns in (("random walks", slice(0, 250)), ("mean-reverting", slice(250, 500))):
        rejects = adf.p_value[columns] <= 0.05
        keeps = kpss.p_value[columns] >= 0.1
        print(f"  {name:16s} {rejects.mean():24.0%} {keeps.mean():25.0%} "
              f"{(rejects & keeps).mean():6.0%}")
    print(f"AIC chose from 0 to {adf.lag.max()} lagged differences per series; KPSS's "
          f"data-dependent bandwidth from {kpss.lags.min()} to {kpss.lags.max()} lags.")
    fast = cpp_core.adf(prices, max_lag=12, method="fast")
    print(f"method='fast' gives _cpp_core.fast_adf's fixed numbers, step p-values among "
          f"{sorted(set(np.round(fast.p_value, 2).tolist()))}")
    try:
        import pandas as pd
    except ImportError:
        pd = None
    if pd is not None:
        frame = pd.DataFrame(prices[:, 245:255], columns=[f"S{i:03d}" for i in range(245, 255)],
                             index=pd.bdate_range("2022-01-03", periods=len(prices)))
        labelled = cpp_core.adf(frame, 12).p_value
        print("A DataFrame of dates x tickers gives results by ticker:",
              ", ".join(f"{name} {p:.3f}" for name, p in labelled.items()))
    # Each stock's hedge ratios on its sector and the index, all 500 at once.
    days, stocks = 2500, 500
    sector, index = 0.01 * rng.standard_normal((2, days))
    betas = rng.uniform(0.5, 1.5, stocks)
    returns = betas * sector[:, None] + 0.3 * index[:, None] + 0.01 * rng.standard_normal(
        (days, stocks))
    start = time.perf_counter()
    fit = cpp_core.rolling_ols(returns, sector, index, window=60, min_obs=40)
    elapsed = time.perf_counter() - start
    error = np.abs(fit.beta_x1[-1] - betas)
    print(f"Rolling 60-day regressions of {stocks} stocks over {days:,} days: "
          f"{elapsed * 1e3:.0f} ms; the last sector betas lie within {error.max():.2f} of the "
          f"truth (median {np.median(error):.2f}).")


def cointegration_screen():
    section("cpp_core: a cointegration screen of every pair of a universe")
    # A pairs-trading screen: 100 simulated log prices of 1,000 days, random
    # walks but for three planted pairs whose spread reverts (AR(1), phi 0.9,
    # a half-life of 6.6 days), all 4,950 pairs tested in one call.
    rng = np.random.default_rng(22)
    prices = np.cumsum(0.01 * rng.standard_normal((1000, 100)), axis=0)
    planted = [(3, 41), (17, 88), (60, 72)]
    for i, j in planted:
        spread = np.zeros(1000)
        for t in range(1, 1000):
            spread[t] = 0.9 * spread[t - 1] + 0.005 * rng.standard_normal()
        prices[:, j] = 0.8 * prices[:, i] + spread
    start = time.perf_counter()
    screen = cpp_core.coint_pairs(prices)
    elapsed = time.perf_counter() - start
    print(f"Engle-Granger screen of {len(screen.p_value):,} pairs: {elapsed * 1e3:.0f} ms; "
          f"planted {planted}")
    print("  pair       p-value   hedge ratio   half-life (days)")
    for k in np.argsort(screen.p_value)[:5]:
        print(f"  ({screen.i[k]:2d}, {screen.j[k]:2d})   {screen.p_value[k]:8.1e}   "
              f"{screen.hedge_ratio[k]:11.3f}   {screen.half_life[k]:16.2f}")


def book_risk():
    section("cpp_core: the risk of a small book, and normal volatilities")
    spot, rate, dividend = 100.0, 0.04, 0.015
    strikes = np.array([90.0, 100.0, 110.0, 120.0])
    expiries = np.array([0.25, 0.5, 1.0, 2.0])
    vols = np.array([0.24, 0.21, 0.20, 0.22])
    flags = np.array([-1.0, 1.0, 1.0, 1.0])
    contracts = np.array([-50.0, 100.0, -80.0, 40.0])
    greeks = cpp_core.bs_greeks(spot, strikes, expiries, rate, dividend, vols, flags)
    names = ("value", "delta", "gamma", "vega", "theta", "rho", "epsilon", "vanna", "volga")
    print(f"Spot {spot:g}, rate {rate:.1%}, dividend yield {dividend:.1%}; "
          "a short put, long and short calls, 100 shares a contract:")
    for name, greek in zip(names, greeks):
        print(f"  {name:8s} {100 * contracts @ greek:14,.2f}")
    implied = cpp_core.bs_implied_volatility(greeks[0], spot, strikes, expiries, rate, dividend,
                                             flags)
    print(f"The prices give back their vols to {np.max(np.abs(implied - vols)):.0e}.")
    strikes = np.array([-0.01, -0.005, 0.0, 0.005, 0.01])
    premiums = cpp_core.bachelier_price(-0.002, strikes, 1.0, 0.008, 1.0)
    normal = cpp_core.bachelier_implied_volatility(premiums, -0.002, strikes, 1.0, 1.0)
    print("Calls on a forward of -0.20 % at 80 bp normal vol, strikes",
          np.array2string(strikes * 100, precision=1), "%:")
    print("  premiums", np.array2string(premiums, precision=6))
    print(f"  and their normal vols back, within {np.max(np.abs(normal / 0.008 - 1)):.0e} "
          "relative of 80 bp.")


def factor_betas():
    section("Rolling five-factor betas with t-values (cpp_core.rolling_lstsq)")
    from cpp_core.regression import add_constant

    rng = np.random.default_rng(21)
    days, stocks, window = 2500, 200, 60
    factors = 0.01 * rng.standard_normal((days, 5))
    loadings = rng.normal(1.0, 0.3, (5, stocks))
    returns = factors @ loadings + 0.02 * rng.standard_normal((days, stocks))
    X = add_constant(factors)
    start = time.perf_counter()
    fit = cpp_core.rolling_lstsq(returns, X, window)
    elapsed = time.perf_counter() - start
    print(f"{stocks} stocks x {days} days on an intercept and five factors, {window}-day windows: "
          f"{elapsed * 1e3:.0f} ms for params, bse, t-values, R² of "
          f"{stocks * (days - window + 1):,} windows")
    last = fit.params[-1, 0]
    print("  last window, stock 0: betas", np.array2string(last[1:], precision=2),
          "(true", np.array2string(loadings[:, 0], precision=2) + ")")
    print("  t-values", np.array2string(fit.tvalues[-1, 0, 1:], precision=1),
          f" R² {fit.rsquared[-1, 0]:.2f}")


def main():
    print(core.__doc__)
    implied_vols()
    whole_surfaces()
    heston_ladder()
    heston_surface()
    sabr_smile()
    sabr_cube()
    book_risk()
    rolling_hedge_ratio()
    unit_root_tests()
    statsmodels_drop_ins()
    panels()
    cointegration_screen()
    factor_betas()


if __name__ == "__main__":
    main()
