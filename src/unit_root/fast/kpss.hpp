#pragma once

#include <cstddef>
#include <vector>

#include "common/scratch.hpp"
#include "common/strided_view.hpp"
#include "unit_root/product_sums.hpp"
#include "unit_root/trend.hpp"

namespace cpp_core {

struct FastKpssResult {
    double stat;
    double p_value;
    int lags;  // the lag count the long-run variance used
};

// The buffers of the KPSS test, kept from one series to the next: a run of
// series with one length allocates for the first only. One per thread; a
// workspace is never shared by concurrent calls.
struct FastKpssWorkspace {
    Scratch residuals;
    std::vector<double> lagged;
    ProductSumPasses passes;
};

// KPSS test of `y` for stationarity around a level (terms: a constant),
// around a linear trend (a constant and a trend) or, without terms, of the
// series as it is, with a Bartlett long-run variance over `lags` lags (a
// non-positive count gives the plain variance). `terms` is one of those
// three, never a quadratic trend. Never throws but for memory; a degenerate
// series gives a NaN or infinite statistic.
FastKpssResult fast_kpss(const StridedView& y, Trend terms, int lags,
                         FastKpssWorkspace& workspace);

// Writes the y.size() residuals of `y` after removing its mean or its
// least-squares line; without terms the series is left as it is.
void kpss_residuals(const StridedView& y, Trend terms, double* residuals);

}  // namespace cpp_core
