#pragma once

// The unit-root tests, augmented Dickey-Fuller and KPSS, in two faces over
// pieces they share:
//
//   unit_root/            shared by both: the deterministic terms (trend),
//                         the vectorised lagged-product kernel (product_sums),
//                         the residuals' lagged products and the Bartlett
//                         long-run variance (long_run_variance), and
//                         Schwert's lag rule (schwert_lags).
//   unit_root/fast/       the fixed-contract tests behind _cpp_core.fast_adf
//                         and fast_kpss and cpp_core's method="fast": one
//                         AIC lag search on normal equations solved by
//                         Gaussian elimination, coarse tabulated p-values.
//                         _cpp_core's contract pins their results bit for
//                         bit: they must never change.
//   unit_root/stattools/  statsmodels' adfuller and kpss as cpp_core.stattools
//                         and method="statsmodels" compute them: nested
//                         Cholesky fits, MacKinnon's p-values and critical
//                         values.
//
// A shared piece serves the fast tests too, so a change to it must leave
// their results as they are, bit for bit.

#include "unit_root/fast/adf.hpp"
#include "unit_root/fast/kpss.hpp"
#include "unit_root/schwert_lags.hpp"
#include "unit_root/stattools/adfuller.hpp"
#include "unit_root/stattools/kpss.hpp"
