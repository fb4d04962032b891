#pragma once

// Docstrings of the SABR volatility ufuncs.
namespace cpp_core::package {

#define CPP_CORE_SABR_INPUTS                                                             \
    "Inputs are float64, or what NumPy casts to it safely (float32, float16,\n"         \
    "integers, bools); longdouble, complex and object inputs are refused with\n"        \
    "NumPy's TypeError.\n"                                                              \
    "\n"                                                                                \
    "Parameters\n"                                                                      \
    "----------\n"                                                                      \
    "F : array_like\n"                                                                  \
    "    Forward.\n"                                                                    \
    "K : array_like\n"                                                                  \
    "    Strike.\n"                                                                     \
    "T : array_like\n"                                                                  \
    "    Time to expiry in years.\n"                                                    \
    "alpha : array_like\n"                                                              \
    "    Initial volatility of the forward, positive.\n"                                \
    "beta : array_like\n"                                                               \
    "    CEV exponent, in [0, 1].\n"                                                    \
    "rho : array_like\n"                                                                \
    "    Correlation of the forward and its volatility, in [-1, 1] (clamped to\n"       \
    "    +-0.9999 inside).\n"                                                           \
    "nu : array_like\n"                                                                 \
    "    Volatility of volatility, non-negative.\n"

#define CPP_CORE_SABR_SHIFT                                                              \
    "shift : array_like\n"                                                              \
    "    Added to F and K (shifted SABR, for negative rates): F + shift and\n"          \
    "    K + shift must be positive.\n"

#define CPP_CORE_SABR_BLACK_RETURNS                                                      \
    "\n"                                                                                \
    "Returns\n"                                                                         \
    "-------\n"                                                                         \
    "ndarray or scalar\n"                                                               \
    "    The Black volatility (of the shifted forward, if shifted). NaN where\n"        \
    "    the expansion breaks down (large nu^2 T with strong correlation gives\n"       \
    "    non-positive values): where it is not positive at the money, or at or\n"       \
    "    below 0.0001 away from it; where it overflows; and for F, K, T, alpha not\n"     \
    "    positive and finite, beta\n"                                                   \
    "    outside [0, 1], rho outside [-1, 1], nu negative or not finite, or NaN.\n"

#define CPP_CORE_SABR_NORMAL_RETURNS                                                     \
    "\n"                                                                                \
    "Returns\n"                                                                         \
    "-------\n"                                                                         \
    "ndarray or scalar\n"                                                               \
    "    The normal (Bachelier) volatility, in units of F. NaN where the\n"             \
    "    expansion is not positive and finite (it breaks down for large nu^2 T with strong\n"      \
    "    correlation), and for F, K, T, alpha not positive and finite, beta\n"          \
    "    outside [0, 1], rho outside [-1, 1], nu negative or not finite, or NaN.\n"

inline constexpr char kSabrVolDoc[] =
    "sabr_vol(F, K, T, alpha, beta, rho, nu, /, out=None, *, where=True)\n"
    "\n"
    "SABR Black implied volatility by Hagan et al. (2002), \"Managing Smile Risk\".\n"
    "\n"
    "Where the expansion gives a possible volatility, per element the same double\n"
    "as ``_cpp_core.sabr_implied_vol_hagan``. It differs where that returns an\n"
    "impossible one: NaN in place of its 0.0 for invalid inputs, of its 0.0001\n"
    "floor away from the money (where an exact 0.0001 cannot be told from it) and of a non-positive value at the money.\n"
    "``sabr_vol_shifted`` takes a shift for negative rates.\n"
    "\n" CPP_CORE_SABR_INPUTS CPP_CORE_SABR_BLACK_RETURNS;

inline constexpr char kSabrVolShiftedDoc[] =
    "sabr_vol_shifted(F, K, T, alpha, beta, rho, nu, shift, /, out=None, *, where=True)\n"
    "\n"
    "Shifted-SABR Black implied volatility: ``sabr_vol`` of F + shift, K + shift.\n"
    "\n"
    "The volatility is that of the shifted (displaced) Black model; shift = 0\n"
    "gives ``sabr_vol``'s double.\n"
    "\n" CPP_CORE_SABR_INPUTS CPP_CORE_SABR_SHIFT CPP_CORE_SABR_BLACK_RETURNS;

inline constexpr char kSabrNormalVolDoc[] =
    "sabr_normal_vol(F, K, T, alpha, beta, rho, nu, /, out=None, *, where=True)\n"
    "\n"
    "SABR normal (Bachelier) implied volatility by Hagan et al. (2002),\n"
    "\"Managing Smile Risk\", eq. (B.69a), zeta with the geometric-mean forward.\n"
    "\n"
    "Evaluated without cancellation near the money and for beta near 1: within\n"
    "about 1e-14 of the expansion in exact arithmetic where the expansion is\n"
    "well away from zero. ``sabr_normal_vol_shifted`` takes a shift.\n"
    "\n" CPP_CORE_SABR_INPUTS CPP_CORE_SABR_NORMAL_RETURNS;

inline constexpr char kSabrNormalVolShiftedDoc[] =
    "sabr_normal_vol_shifted(F, K, T, alpha, beta, rho, nu, shift, /, out=None, *, where=True)\n"
    "\n"
    "Shifted-SABR normal volatility: ``sabr_normal_vol`` of F + shift, K + shift.\n"
    "\n"
    "shift = 0 gives ``sabr_normal_vol``'s double.\n"
    "\n" CPP_CORE_SABR_INPUTS CPP_CORE_SABR_SHIFT CPP_CORE_SABR_NORMAL_RETURNS;

#undef CPP_CORE_SABR_INPUTS
#undef CPP_CORE_SABR_SHIFT
#undef CPP_CORE_SABR_BLACK_RETURNS
#undef CPP_CORE_SABR_NORMAL_RETURNS

}  // namespace cpp_core::package
