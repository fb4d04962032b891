import numpy as np
import numpy.typing as npt

implied_volatility: np.ufunc
black_price: np.ufunc
sabr_vol: np.ufunc

def adfuller(
    x: npt.ArrayLike, regression: str, maxlag: int | None, autolag: str | None,
    with_candidates: bool,
) -> tuple[float, float, int, int, tuple[float, float, float], float, int,
           list[tuple[float, float, float, float, int]] | None]:
    """The augmented Dickey-Fuller test behind cpp_core.stattools.adfuller."""

def kpss(x: npt.ArrayLike, regression: str, rule: str, lags: int) -> tuple[float, float, int]:
    """The KPSS test behind cpp_core.stattools.kpss."""
