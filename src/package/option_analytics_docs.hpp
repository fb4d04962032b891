#pragma once

// Docstrings of the option-analytics ufuncs, whose rows are in ufuncs.cpp.
namespace cpp_core::package {

inline constexpr char kBlackGreeksDoc[] =
    R"(black_greeks(F, K, T, sigma, flag, /, out=(None,)*7, *, where=True)

Undiscounted Black prices on the forward with their Greeks.

The price is the same double as ``black_price`` (through the same normalised
Black function); the Greeks are formed from the normal density
F*phi(d1) = K*phi(d2) = sqrt(F*K)*b'(sigma*sqrt(T)) and from Phi of the small
side, so that they keep their relative precision far from the money.

Parameters
----------
F : array_like
    Forward of the underlying.
K : array_like
    Strike.
T : array_like
    Time to expiry in years.
sigma : array_like
    Black volatility.
flag : array_like
    Option kind: negative for a put, otherwise (zero and NaN included) a call.

Returns
-------
tuple of seven ndarrays or scalars
    price, delta (d/dF), gamma (d2/dF2), vega (d/dsigma), theta (-d/dT, per
    year), vanna (d2/dF dsigma), volga (d2/dsigma2); multiply each by the
    discount factor for present values. All NaN where ``black_price`` is NaN
    (F or K not positive and finite, negative sigma or T, NaN). Where
    sigma*sqrt(T) = 0, the limits: delta 1, 0 or 1/2 at the money for a call
    (the put's less 1), gamma +inf at the money, vega F*sqrt(T)/sqrt(2*pi)
    and vanna sqrt(T)/(2*sqrt(2*pi)) at the money, theta -inf at the money
    when T = 0 < sigma, and every other Greek 0. An infinite sigma*sqrt(T)
    gives the bound with delta 1 (call) or 0 (put) and the rest 0.)";

inline constexpr char kBsPriceDoc[] =
    R"(bs_price(S, K, T, r, q, sigma, flag, /, out=None, *, where=True)

Black-Scholes-Merton prices of European options on spot.

With continuous rate r and dividend yield q (negative ones included),
``bs_price = exp(-r*T) * black_price`` at the forward F = S*exp((r - q)*T).

Parameters
----------
S : array_like
    Spot price of the underlying.
K : array_like
    Strike.
T : array_like
    Time to expiry in years.
r : array_like
    Continuously compounded interest rate.
q : array_like
    Continuously compounded dividend yield (or foreign rate, or carry cost).
sigma : array_like
    Black volatility.
flag : array_like
    Option kind: negative for a put, otherwise (zero and NaN included) a call.

Returns
-------
ndarray or scalar
    The present value. NaN where ``black_price`` at the forward is NaN and
    for r or q not finite; sigma*sqrt(T) = 0 gives the discounted intrinsic
    value of the forward.)";

inline constexpr char kBsGreeksDoc[] =
    R"(bs_greeks(S, K, T, r, q, sigma, flag, /, out=(None,)*9, *, where=True)

Black-Scholes-Merton prices on spot with their Greeks.

The forward forms of ``black_greeks`` at F = S*exp((r - q)*T) carried through
the chain rule: delta = exp(-q*T)*delta_F, gamma = exp(-q*T)*exp((r-q)*T)*
gamma_F, vega, volga = exp(-r*T) times the forward's, vanna =
exp(-q*T)*vanna_F; rho = T*exp(-r*T)*K*Phi(d2) for a call, epsilon =
-T*S*exp(-q*T)*delta_F, and theta = exp(-r*T)*(theta_F + q*F*delta_F -
r*K*Phi(d2)) for a call (Phi(-d2) with the sign turned for a put).

Parameters are those of ``bs_price``.

Returns
-------
tuple of nine ndarrays or scalars
    price (the same double as ``bs_price``), delta (d/dS), gamma (d2/dS2),
    vega (d/dsigma), theta (-d/dT per year, S, r and q held), rho (d/dr),
    epsilon (d/dq), vanna (d2/dS dsigma), volga (d2/dsigma2). All NaN where
    the price is NaN; where sigma*sqrt(T) = 0, the limits of
    ``black_greeks`` carried through the same relations.)";

inline constexpr char kBsImpliedVolatilityDoc[] =
    R"(bs_implied_volatility(price, S, K, T, r, q, flag, /, out=None, *, where=True)

Black-Scholes-Merton implied volatility of European option prices on spot.

``implied_volatility(price*exp(r*T), S*exp((r - q)*T), K, T, flag)``: the
same solver on the undiscounted price at the forward.

Parameters
----------
price : array_like
    Present value of the option.
S, K, T, r, q, flag : array_like
    As for ``bs_price``.

Returns
-------
ndarray or scalar
    The volatility; 0 at the intrinsic value. NaN where no volatility gives
    the price: at or above the bound (S*exp(-q*T) for a call, K*exp(-r*T) for
    a put) or below the intrinsic value, for T <= 0, and for NaN or invalid
    inputs.)";

inline constexpr char kBachelierPriceDoc[] =
    R"(bachelier_price(F, K, T, sigma, flag, /, out=None, *, where=True)

Undiscounted Bachelier (normal model) prices of European options.

The forward moves as F + sigma*W_T, so F and K may be zero or negative and
sigma is a normal (absolute) volatility. The time value is formed as
sigma*sqrt(T)*phi(y)*(1 + y*Phi(y)/phi(y)) at y = -|F - K|/(sigma*sqrt(T)),
without the cancellation of the textbook formula away from the money.

Parameters
----------
F : array_like
    Forward.
K : array_like
    Strike.
T : array_like
    Time to expiry in years.
sigma : array_like
    Normal volatility.
flag : array_like
    Option kind: negative for a put, otherwise (zero and NaN included) a call.

Returns
-------
ndarray or scalar
    The price; sigma*sqrt(T) = 0 gives the intrinsic value. NaN for F, K,
    sigma or T not finite, negative sigma or T.)";

inline constexpr char kBachelierGreeksDoc[] =
    R"(bachelier_greeks(F, K, T, sigma, flag, /, out=(None,)*5, *, where=True)

Undiscounted Bachelier prices with their Greeks.

Parameters are those of ``bachelier_price``.

Returns
-------
tuple of five ndarrays or scalars
    price (the same double as ``bachelier_price``), delta (d/dF), gamma
    (d2/dF2), vega (d/dsigma), theta (-d/dT per year). All NaN where the
    price is NaN. Where sigma*sqrt(T) = 0: delta 1, 0 or 1/2 at the money
    for a call (the put's less 1), gamma +inf and vega sqrt(T)/sqrt(2*pi) at
    the money, theta -inf at the money when T = 0 < sigma, and 0 otherwise.)";

inline constexpr char kBachelierImpliedVolatilityDoc[] =
    R"(bachelier_implied_volatility(price, F, K, T, flag, /, out=None, *, where=True)

Bachelier (normal) implied volatility of undiscounted European option prices.

After Jaeckel's reduction ("Implied Normal Volatility", 2017) to the time
value of the out-of-the-money option, two Halley steps on the logarithm of
the normalised time value from a starting value within 1e-3, the second's
residual formed from exact products: within a few ulps of the exact inverse
(3 in our tests), in a fixed number of steps. F and K may be zero
or negative.

Parameters
----------
price : array_like
    Undiscounted option price.
F, K, T, flag : array_like
    As for ``bachelier_price``.

Returns
-------
ndarray or scalar
    The normal volatility; 0 at the intrinsic value. NaN below the intrinsic
    value (the Bachelier price has no upper bound), for T <= 0, and for NaN
    or non-finite inputs.)";

}  // namespace cpp_core::package
