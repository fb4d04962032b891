#include "package/heston.hpp"

#include <algorithm>
#include <cfenv>

#include "package/numpy_ufunc.hpp"
#include "stochvol/heston_lewis.hpp"

namespace py = pybind11;

namespace cpp_core::package {
namespace {

// A price costs tens of microseconds, so a second thread pays off early.
constexpr npy_intp kHestonMinParallel = 8;

// Operands in ufunc order.
enum Operand { kF, kK, kT, kV0, kKappa, kTheta, kSigma, kRho, kFlag, kInputs };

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

double input(char** args, const npy_intp* steps, int operand, npy_intp i) {
    return *reinterpret_cast<const double*>(args[operand] + i * steps[operand]);
}

double& output(char** args, const npy_intp* steps, int k, npy_intp i) {
    return *reinterpret_cast<double*>(args[kInputs + k] + i * steps[kInputs + k]);
}

bool same_expiry(char** args, const npy_intp* steps, npy_intp i, npy_intp j) {
    for (int operand = kT; operand <= kRho; ++operand) {
        if (!(input(args, steps, operand, i) == input(args, steps, operand, j))) return false;
    }
    return true;
}

// Elements are taken a window at a time; the starts of the runs within one
// fit on the stack.
constexpr npy_intp kWindow = 1024;

// Where the runs of elements first..last-1 with equal expiry and parameters
// start, each run cut after kBatch elements, followed by last; returns the
// number of runs. Runs are the units of work, so that no chain is split
// between threads.
npy_intp find_runs(char** args, const npy_intp* steps, npy_intp first, npy_intp last,
                   npy_intp* starts) {
    npy_intp runs = 0;
    for (npy_intp i = first; i < last; ++i) {
        if (runs == 0 || i - starts[runs - 1] == HestonExpiry::kBatch ||
            !same_expiry(args, steps, starts[runs - 1], i)) {
            starts[runs++] = i;
        }
    }
    starts[runs] = last;
    return runs;
}

// Elements first..last-1, which share the expiry and the parameters.
template <bool kGradient>
void price_run(char** args, const npy_intp* steps, npy_intp first, npy_intp last) {
    HestonOption options[HestonExpiry::kBatch];
    const HestonParams params{input(args, steps, kV0, first), input(args, steps, kKappa, first),
                              input(args, steps, kTheta, first), input(args, steps, kSigma, first),
                              input(args, steps, kRho, first)};
    const int count = static_cast<int>(last - first);
    for (int k = 0; k < count; ++k) {
        options[k] = HestonOption{input(args, steps, kF, first + k), input(args, steps, kK, first + k),
                                  input(args, steps, kFlag, first + k), 0.0, {}};
    }
    HestonExpiry(input(args, steps, kT, first), params).evaluate(options, count, kGradient);
    for (int k = 0; k < count; ++k) {
        output(args, steps, 0, first + k) = options[k].price;
        if constexpr (kGradient) {
            for (int p = 0; p < kHestonParameterCount; ++p) {
                output(args, steps, 1 + p, first + k) = options[k].gradient[p];
            }
        }
    }
}

// The ufunc loop: each window's runs spread over the OpenMP team. Every
// element's result is independent of how the elements were grouped, so of
// the thread count too.
template <bool kGradient>
void heston_loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) {
    const npy_intp n = dimensions[0];
    npy_intp starts[kWindow + 1];
    for (npy_intp first = 0; first < n; first += kWindow) {
        const npy_intp runs = find_runs(args, steps, first, std::min(n, first + kWindow), starts);
#pragma omp parallel for if (n >= kHestonMinParallel) schedule(dynamic)
        for (npy_intp r = 0; r < runs; ++r) price_run<kGradient>(args, steps, starts[r], starts[r + 1]);
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

PyUFuncGenericFunction price_loops[] = {&heston_loop<false>};
PyUFuncGenericFunction gradient_loops[] = {&heston_loop<true>};
char price_types[kInputs + 1];
char gradient_types[kInputs + 1 + kHestonParameterCount];
void* no_data[] = {nullptr};

void add_ufunc(py::module_& m, PyUFuncGenericFunction* loops, char* types, int nout,
               const char* name, const char* doc) {
    std::fill(types, types + kInputs + nout, static_cast<char>(NPY_DOUBLE));
    PyObject* ufunc = PyUFunc_FromFuncAndData(loops, no_data, types, 1, kInputs, nout,
                                              PyUFunc_None, name, doc, 0);
    if (ufunc == nullptr) throw py::error_already_set();
    m.add_object(name, py::reinterpret_steal<py::object>(ufunc));
}

}  // namespace

void register_heston(py::module_& m) {
    add_ufunc(m, price_loops, price_types, 1, "heston_price", kHestonPriceDoc);
    add_ufunc(m, gradient_loops, gradient_types, 1 + kHestonParameterCount,
              "heston_price_gradient", kHestonGradientDoc);
}

}  // namespace cpp_core::package
