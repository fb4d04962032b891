import numpy as np
import numpy.typing as npt

implied_volatility: np.ufunc
black_price: np.ufunc
sabr_vol: np.ufunc
heston_price: np.ufunc
heston_price_gradient: np.ufunc

def heston_fit(F: npt.ArrayLike, K: npt.ArrayLike, T: npt.ArrayLike, vols: npt.ArrayLike,
               flag: npt.ArrayLike, weights: npt.ArrayLike, start: npt.ArrayLike,
               lower: npt.ArrayLike, upper: npt.ArrayLike, ftol: float, xtol: float,
               gtol: float, max_evaluations: int) -> tuple[list[float], int, int, str]: ...
