"""
Optimization module with Jackel IV and Heston Calibration
"""

from typing import Annotated, SupportsFloat, SupportsIndex, SupportsInt

import numpy
import numpy.typing

_Float = SupportsFloat | SupportsIndex
_Int = SupportsInt | SupportsIndex
_FloatArray = Annotated[numpy.typing.ArrayLike, numpy.float64]

def fast_adf(y: _FloatArray, max_lag: _Int, regression: str = "c",
             autolag: str = "AIC") -> dict[str, float]:
    """Fast Augmented Dickey-Fuller Test"""

def fast_kpss(y: _FloatArray, regression: str = "c", nlags: str = "auto") -> dict[str, float]:
    """Fast KPSS Test"""

def heston_call_price(arg0: _Float, arg1: _Float, arg2: _Float, arg3: _Float, arg4: _Float,
                      arg5: _Float, arg6: _Float, arg7: _Float, arg8: _Float, /) -> float:
    """Heston Pricing (Trapezoidal)"""

def implied_volatility(arg0: _Float, arg1: _Float, arg2: _Float, arg3: _Float, arg4: _Float,
                       /) -> float:
    """Jäckel IV"""

def rolling_ols(y: _FloatArray, x1: _FloatArray, x2: _FloatArray, window: _Int, min_obs: _Int,
                ridge_lambda: _Float = 0.0) -> dict[str, numpy.typing.NDArray[numpy.float64]]:
    """Rolling OLS (3 Regressors)"""

def sabr_implied_vol_hagan(F: _Float, K: _Float, T: _Float, alpha: _Float, beta: _Float,
                           rho: _Float, nu: _Float) -> float:
    """SABR Implied Volatility (Hagan 2002)"""
