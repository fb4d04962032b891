/*
 * Turns scalar pricing, volatility and Greeks kernels into NumPy ufuncs and puts them on a Python
 * module. A static table pairs each kernel with a name, a docstring and, for the plain elementwise
 * ones, a threading threshold; the templates that build a row derive operand counts and type codes
 * from the kernel's signature. Registration first loads NumPy's C API, then walks the table and
 * creates one ufunc per row. NumPy keeps pointers into the table's loops, types and strings, so
 * all of them have static storage. The macro comes before the includes because it can only affect
 * headers read after it.
 */
#define CPP_CORE_IMPORTS_NUMPY_API
#include "package/ufuncs.hpp"

#include "implied_vol/black_price.hpp"
#include "implied_vol/volatility_or_nan.hpp"
#include "package/heston.hpp"
#include "option_analytics/bachelier.hpp"
#include "option_analytics/black_greeks.hpp"
#include "option_analytics/black_scholes.hpp"
#include "package/numpy_ufunc.hpp"
#include "package/option_analytics_docs.hpp"
#include "package/sabr_docs.hpp"
#include "package/ufunc_table.hpp"
#include "stochvol/sabr_or_nan.hpp"

namespace py = pybind11;

namespace cpp_core::package {
namespace {

// Sizes from which a second thread pays for waking the team, measured on the
// development machine (about 5 µs of fork and join against the kernel's time
// per element).
constexpr npy_intp kImpliedVolatilityMinParallel = 20000;
// Shared by black_price and bs_price, so retuning it for one moves the other as well. It is a
// template argument of the loop, hence fixed at compile time.
constexpr npy_intp kBlackPriceMinParallel = 40000;
// One threshold for all four SABR ufuncs, lognormal and normal, shifted or not.
constexpr npy_intp kSabrVolMinParallel = 40000;
// Besides the three Greeks ufuncs, bachelier_implied_volatility takes this threshold, not the one
// for implied volatilities, so a change here also affects that inversion.
constexpr npy_intp kGreeksMinParallel = 20000;
constexpr npy_intp kBachelierPriceMinParallel = 40000;

// Operands are positional only, so their order here has to follow the kernel's parameter order. By
// the rules below, a call with F = 100 and K = 90 has intrinsic value 10 and bound 100: a price of
// 10 gives 0, while 9 or 100 gives NaN.
constexpr char kImpliedVolatilityDoc[] =
    R"(implied_volatility(price, F, K, T, flag, /, out=None, *, where=True)

Black implied volatility of undiscounted European option prices.

Jäckel's rational-approximation method: full double precision in at most two
Householder steps. Where a volatility exists, per element the same double as
``_cpp_core.implied_volatility``; where none does, NaN in place of its
sentinels, so that ``np.isnan`` finds every quote without an answer.

Inputs are float64, or what NumPy casts to it safely (float32, float16,
integers, bools); longdouble, complex and object inputs are refused with
NumPy's TypeError.

Parameters
----------
price : array_like
    Undiscounted option price (the discounted price divided by the discount
    factor).
F : array_like
    Forward of the underlying.
K : array_like
    Strike.
T : array_like
    Time to expiry in years.
flag : array_like
    Option kind: negative for a put, otherwise (zero and NaN included) a call.

Returns
-------
ndarray or scalar
    The volatility; 0 for a price at the intrinsic value. NaN where no
    volatility exists: a price below the intrinsic value or at or above the
    bound (F for a call, K for a put), T, F or K not positive and finite, a
    NaN price.)";

// The limits in sigma*sqrt(T) mirror those of implied_volatility: with F = 100 and K = 90, a call
// goes from 10 at zero to 100 at infinity, and a put from 0 to 90.
constexpr char kBlackPriceDoc[] =
    R"(black_price(F, K, T, sigma, flag, /, out=None, *, where=True)

Undiscounted Black price of European options.

Computed through the same normalised Black function that
``implied_volatility`` inverts, so ``implied_volatility(black_price(...))``
recovers the volatility to within a few ulps wherever the price carries it.

Inputs are float64, or what NumPy casts to it safely (float32, float16,
integers, bools); longdouble, complex and object inputs are refused with
NumPy's TypeError.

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
ndarray or scalar
    The price; multiply by the discount factor for a present value.
    sigma*sqrt(T) = 0 gives the intrinsic value, an infinite one the bound
    (F for a call, K for a put). F or K not positive and finite, negative
    sigma or T, and NaN give NaN.)";

// Sharing work along a strike chain needs a view of several elements at once, which is why this
// ufunc is built with ufunc_row and a loop of its own instead of elementwise. The text promises
// the same result alone or in a chain, so a change to how elements are grouped must not alter any
// value.
constexpr char kHestonPriceDoc[] =
    R"(heston_price(F, K, T, v0, kappa, theta, sigma, rho, flag, /, out=None, *, where=True)

Undiscounted European option prices under Heston's stochastic-volatility model.

Lewis's single Fourier integral with a Black-Scholes control variate, on a
contour that turns away from the real axis where the integrand would
oscillate, and a trapezoidal rule whose step and truncation follow the
integrand's region of analyticity and decay: within about 1e-15 of sqrt(F*K)
of the exact price. Elements that share T and the five parameters (a strike
chain: zero strides or equal values side by side) share the characteristic
function values; every element's result is the same whether priced alone or
in a chain. Strikes so far from the money that Chernoff's bound on one
moment puts their out-of-the-money price below the tolerance get exactly the
intrinsic value. Each sum is checked for cancellation and for the bounds
below; one that fails is done again on the real axis, where the integrand
is bounded, and is NaN only if that fails too (no such input is known).
``implied_volatility(heston_price(...), F, K, T, flag)`` is the model's smile.

Parameters
----------
F : array_like
    Forward of the underlying.
K : array_like
    Strike.
T : array_like
    Time to expiry in years.
v0 : array_like
    Variance at time 0.
kappa : array_like
    Speed of mean reversion of the variance.
theta : array_like
    Long-run variance.
sigma : array_like
    Volatility of the variance.
rho : array_like
    Correlation of the price and variance shocks, in [-1, 1].
flag : array_like
    Option kind: negative for a put, otherwise (zero and NaN included) a call.

Returns
-------
ndarray or scalar
    The price, within [intrinsic value, F] for calls and [intrinsic value,
    K] for puts, calls and puts in parity to rounding. NaN for sigma <= 0,
    v0, kappa or theta < 0, |rho| > 1, T < 0, F or K <= 0, or any
    non-finite input but flag, and where both integrations fail their
    checks; T = 0 gives the intrinsic value.)";

// A ufunc with several outputs takes out as a tuple, one entry per output, hence the six None. The
// price and gradient ufuncs instantiate the same heston_loop template, so an edit there touches
// both, and their prices have to stay identical doubles.
constexpr char kHestonGradientDoc[] =
    R"(heston_price_gradient(F, K, T, v0, kappa, theta, sigma, rho, flag, /, out=(None,)*6, *, where=True)

Heston prices with their partial derivatives in the five model parameters.

The derivatives are those of the very integral that ``heston_price``
evaluates, differentiated exactly through the characteristic function
(forward mode) and summed on the same nodes, which continue until the
derivatives' integrands have decayed as well.

Parameters are those of ``heston_price``.

Returns
-------
tuple of six ndarrays or scalars
    price (the same double as ``heston_price``), d/dv0, d/dkappa, d/dtheta,
    d/dsigma, d/drho. All NaN where the price is NaN; zeros for T = 0 and
    where Chernoff's bound gives the intrinsic value.)";

// Each ufunc is one row: its kernel (whose signature gives the operands, in
// then out), the size from which it is threaded, its name and docstring.
const UfuncRow kUfuncs[] = {
    elementwise<&cpp_core::implied_volatility_or_nan, kImpliedVolatilityMinParallel>(
        "implied_volatility", kImpliedVolatilityDoc),
    elementwise<&cpp_core::black_price, kBlackPriceMinParallel>("black_price", kBlackPriceDoc),
    elementwise<&cpp_core::sabr_vol_or_nan, kSabrVolMinParallel>("sabr_vol", kSabrVolDoc),
    elementwise<&cpp_core::sabr_vol_shifted, kSabrVolMinParallel>("sabr_vol_shifted",
                                                                   kSabrVolShiftedDoc),
    elementwise<&cpp_core::sabr_normal_vol, kSabrVolMinParallel>("sabr_normal_vol",
                                                                  kSabrNormalVolDoc),
    elementwise<&cpp_core::sabr_normal_vol_shifted, kSabrVolMinParallel>(
        "sabr_normal_vol_shifted", kSabrNormalVolShiftedDoc),
    ufunc_row<HestonPriceShape, &heston_loop<false>>("heston_price", kHestonPriceDoc),
    ufunc_row<HestonGradientShape, &heston_loop<true>>("heston_price_gradient",
                                                       kHestonGradientDoc),
    elementwise<&option_analytics::black_greeks, kGreeksMinParallel>("black_greeks",
                                                                      kBlackGreeksDoc),
    elementwise<&option_analytics::bs_price, kBlackPriceMinParallel>("bs_price", kBsPriceDoc),
    elementwise<&option_analytics::bs_greeks, kGreeksMinParallel>("bs_greeks", kBsGreeksDoc),
    elementwise<&option_analytics::bs_implied_volatility, kImpliedVolatilityMinParallel>(
        "bs_implied_volatility", kBsImpliedVolatilityDoc),
    elementwise<&option_analytics::bachelier_price, kBachelierPriceMinParallel>(
        "bachelier_price", kBachelierPriceDoc),
    elementwise<&option_analytics::bachelier_greeks, kGreeksMinParallel>("bachelier_greeks",
                                                                          kBachelierGreeksDoc),
    elementwise<&option_analytics::bachelier_implied_volatility, kGreeksMinParallel>(
        "bachelier_implied_volatility", kBachelierImpliedVolatilityDoc),
};

// NumPy hands entry i to loop i as its user data. The kernels are compiled into their loops and
// need none, and one null entry serves every row because each ufunc has a single loop. NumPy
// stores the pointer without copying the array, so it must outlive the ufuncs.
void* const no_data[] = {nullptr};

}  // namespace

// Needs the interpreter lock, as it creates Python objects. A failure leaves as a C++ exception,
// with the ufuncs of earlier rows already added to the module.
void register_ufuncs(py::module_& m) {
    // PyUFunc_FromFuncAndData is reached through a table of function pointers that these calls
    // fill; creating a ufunc earlier would call through a null table. The underscored forms return
    // a negative value with a Python error set, whereas the import_array macro contains a return
    // statement of its own. If the first call fails, the second is skipped and the first error is
    // the one raised.
    if (_import_array() < 0 || _import_umath() < 0) throw py::error_already_set();
    for (const UfuncRow& row : kUfuncs) {
        // The 1 is the number of loops, so row.types holds nin + nout codes: five inputs and one
        // output make six NPY_DOUBLE. With only a double loop, NumPy casts float32 or integer
        // input up and refuses what does not cast safely, such as complex. PyUFunc_None declares
        // that the operation has no identity element.
        PyObject* ufunc = PyUFunc_FromFuncAndData(row.loops, no_data, row.types, 1, row.nin,
                                                  row.nout, PyUFunc_None, row.name, row.doc, 0);
        // Null means a Python error is pending; it has to be raised before the pointer is wrapped
        // and added.
        if (ufunc == nullptr) throw py::error_already_set();
        // The new ufunc arrives as an owned reference, so it is stolen; borrowing would leak one.
        // add_object takes a reference for the module and refuses a name that already exists
        // there, so row names must be unique.
        m.add_object(row.name, py::reinterpret_steal<py::object>(ufunc));
    }
}

}  // namespace cpp_core::package
