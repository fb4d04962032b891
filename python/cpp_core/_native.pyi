import enum
from typing import Any

import numpy as np
import numpy.typing as npt

class Trend(enum.Enum):
    """Deterministic terms of a unit-root test regression."""
    __pybind11_native_enum__: object  # pybind11's record of the C++ enum
    none = 0
    constant = 1
    linear = 2
    quadratic = 3

class LagRule(enum.Enum):
    """How adfuller chooses its lag count."""
    __pybind11_native_enum__: object  # pybind11's record of the C++ enum
    aic = 0
    bic = 1
    t_stat = 2
    fixed = 3

class KpssLagRule(enum.Enum):
    """How kpss chooses its bandwidth."""
    __pybind11_native_enum__: object  # pybind11's record of the C++ enum
    automatic = 0
    legacy = 1
    given = 2

class Missing(enum.Enum):
    """How a window treats rows holding NaN."""
    __pybind11_native_enum__: object  # pybind11's record of the C++ enum
    drop = 0
    skip = 1

class Covariance(enum.Enum):
    """The parameters' covariance estimator."""
    __pybind11_native_enum__: object  # pybind11's record of the C++ enum
    nonrobust = 0
    hc0 = 1

implied_volatility: np.ufunc
black_price: np.ufunc
sabr_vol: np.ufunc
sabr_vol_shifted: np.ufunc
sabr_normal_vol: np.ufunc
sabr_normal_vol_shifted: np.ufunc
heston_price: np.ufunc
heston_price_gradient: np.ufunc
black_greeks: np.ufunc
bs_price: np.ufunc
bs_greeks: np.ufunc
bs_implied_volatility: np.ufunc
bachelier_price: np.ufunc
bachelier_greeks: np.ufunc
bachelier_implied_volatility: np.ufunc

def adf_shortest_series(max_lag: int) -> int: ...
def adf_panel(y: npt.NDArray[np.float64], max_lag: int, terms: Trend) -> tuple[
    npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.int64],
    npt.NDArray[np.float64], npt.NDArray[np.int64]]: ...
def kpss_panel(y: npt.NDArray[np.float64], terms: Trend, lags: int | None) -> tuple[
    npt.NDArray[np.float64], npt.NDArray[np.float64], int]: ...
def rolling_ols_panel(y: npt.NDArray[np.float64], x1: npt.NDArray[np.float64],
                      x2: npt.NDArray[np.float64], window: int, min_obs: int, ridge_lambda: float,
                      alpha: npt.NDArray[np.float64], beta_x1: npt.NDArray[np.float64],
                      beta_x2: npt.NDArray[np.float64], r2: npt.NDArray[np.float64],
                      yhat: npt.NDArray[np.float64]) -> None: ...

def adfuller(
    x: npt.ArrayLike, trend: Trend, maxlag: int | None, rule: LagRule, with_candidates: bool,
) -> tuple[float, float, int, int, dict[str, np.float64], np.float64, int,
           list[tuple[float, float, float, float, int]] | None]:
    """The augmented Dickey-Fuller test behind cpp_core.stattools.adfuller."""

def kpss(x: npt.ArrayLike, trend: Trend, rule: KpssLagRule,
         lags: int) -> tuple[np.float64, np.float64, int]:
    """The KPSS test behind cpp_core.stattools.kpss."""

def adfuller_panel(y: npt.NDArray[np.float64], trend: Trend, maxlag: int | None,
                   rule: LagRule) -> tuple[
    npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.int64],
    npt.NDArray[np.float64], npt.NDArray[np.int64]]:
    """stattools.adfuller over every series along y's last axis."""

def adfuller_shortest_series(trend: Trend, maxlag: int | None) -> int:
    """The fewest values of a series adfuller_panel can test."""

def kpss_stattools_panel(y: npt.NDArray[np.float64], trend: Trend, rule: KpssLagRule,
                         lags: int) -> tuple[
    npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.int64]]:
    """stattools.kpss over every series along y's last axis."""
def heston_fit(F: npt.ArrayLike, K: npt.ArrayLike, T: npt.ArrayLike, vols: npt.ArrayLike,
               flag: npt.ArrayLike, weights: npt.ArrayLike, start: npt.ArrayLike,
               lower: npt.ArrayLike, upper: npt.ArrayLike, ftol: float, xtol: float,
               gtol: float, max_evaluations: int) -> tuple[list[float], int, int, str]: ...
def sabr_fit(F: npt.ArrayLike, T: npt.ArrayLike, K: npt.ArrayLike, vols: npt.ArrayLike,
             weights: npt.ArrayLike, beta: float, free_beta: bool, normal: bool,
             start: npt.ArrayLike | None, lower: npt.ArrayLike, upper: npt.ArrayLike,
             ftol: float, xtol: float, gtol: float, max_evaluations: int) -> tuple[
    npt.NDArray[np.float64], npt.NDArray[np.int64], npt.NDArray[np.int64], list[str],
    npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
def sabr_start(F: npt.ArrayLike, T: npt.ArrayLike, K: npt.ArrayLike, vols: npt.ArrayLike,
               weights: npt.ArrayLike, beta: float, free_beta: bool, normal: bool,
               lower: npt.ArrayLike, upper: npt.ArrayLike) -> npt.NDArray[np.float64]: ...
def constant_column(x: npt.NDArray[np.float64]) -> int:
    """The index of x's first column whose finite values are one nonzero value, or -1."""
def rolling_lstsq_panel(
    y: npt.NDArray[np.float64], x: npt.NDArray[np.float64], weights: npt.NDArray[np.float64] | None,
    window: int, min_nobs: int, expanding: bool, missing: Missing, cov_type: Covariance,
    params: npt.NDArray[np.float64] | None, bse: npt.NDArray[np.float64] | None,
    tvalues: npt.NDArray[np.float64] | None, cov: npt.NDArray[np.float64] | None,
    ssr: npt.NDArray[np.float64] | None, centered_tss: npt.NDArray[np.float64] | None,
    uncentered_tss: npt.NDArray[np.float64] | None, rsquared: npt.NDArray[np.float64] | None,
    nobs: npt.NDArray[np.int64] | None,
) -> int:
    """Windowed least squares of every column of the n-by-m y on the n-by-k x, into the given C-order result arrays (None: not wanted); returns x's constant column or -1."""

def coint(y0: npt.NDArray[np.float64], y1: npt.NDArray[np.float64], trend: Trend,
          maxlag: int | None, rule: LagRule) -> tuple[float, float,
                                                     tuple[float, float, float]]:
    """The Engle-Granger test behind cpp_core.stattools.coint: y0 on the rows of y1."""
def coint_pairs(y: npt.NDArray[np.float64], pairs: npt.NDArray[np.int64], trend: Trend,
                maxlag: int | None, rule: LagRule) -> tuple[
    npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.int64],
    npt.NDArray[np.int64], npt.NDArray[np.float64], npt.NDArray[np.float64],
    npt.NDArray[np.float64]]:
    """The Engle-Granger test of row i of y on row j for every (i, j) row of pairs."""

def build_info() -> dict[str, Any]:
    """The compiler, instruction sets and OpenMP runtime of this build."""
