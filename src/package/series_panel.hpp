#pragma once

#include <pybind11/numpy.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "package/last_axis_series.hpp"
#include "package/thread_team.hpp"
#include "unit_root/unit_root.hpp"

namespace cpp_core::package {

// NumPy arrays handed over by the Python layer, which has converted them to
// float64 already: any layout is read in place.
using Values = pybind11::array_t<double, 0>;

// Panels of fewer values run on the calling thread: waking the team costs
// about as much as a test of a few thousand values.
inline constexpr std::ptrdiff_t kMinParallelValues = 20000;

inline bool worth_threads(std::ptrdiff_t values) { return values >= kMinParallelValues; }

inline LastAxisSeries series_of(const Values& y) {
    if (y.ndim() < 1) throw std::invalid_argument("y must have at least one dimension");
    return LastAxisSeries(y.data(), {y.shape(), y.shape() + y.ndim()},
                          {y.strides(), y.strides() + y.ndim()});
}

inline std::vector<pybind11::ssize_t> shape_without_last_axis(const Values& y) {
    return {y.shape(), y.shape() + y.ndim() - 1};
}

// Whether a unit-root or stationarity test can say anything about y: it has
// values, not all equal, and all finite. The panels give the others NaN and
// lag -1 in place of the placeholders the kernels answer them with (a
// statistic of 0 and a p-value of 0.99, a NaN statistic and a p-value of
// 0.2), which read like results.
inline bool testable(const StridedView& y) noexcept {
    return stattools::adf_series_fault(y) == stattools::SeriesFault::none;
}

// Calls body(workspace, series s, s) for every series, in parallel once the
// panel is large enough, with the interpreter lock released once.
template <class Workspace, class Body>
void for_each_series(const LastAxisSeries& series, const Body& body) {
    pybind11::gil_scoped_release release;
    for_each_item<Workspace>(series.count(), worth_threads(series.count() * series.length()),
                             [&](Workspace& workspace, std::ptrdiff_t s) {
                                 body(workspace, series[s], s);
                             });
}

// The arrays of an ADF panel's result over the other axes, in
// cpp_core.AdfResult's order: statistic, p-value, lag, criterion, nobs.
class AdfPanelResult {
public:
    explicit AdfPanelResult(const std::vector<pybind11::ssize_t>& shape)
        : stat_(shape), p_value_(shape), lag_(shape), criterion_(shape), nobs_(shape) {}

    // Fills the slot of series s; safe from any thread, one writer per slot.
    void set(std::ptrdiff_t s, double stat, double p_value, std::int64_t lag, double criterion,
             std::int64_t nobs) noexcept {
        stat_out_[s] = stat;
        p_value_out_[s] = p_value;
        lag_out_[s] = lag;
        criterion_out_[s] = criterion;
        nobs_out_[s] = nobs;
    }

    pybind11::tuple arrays() const {
        return pybind11::make_tuple(stat_, p_value_, lag_, criterion_, nobs_);
    }

private:
    pybind11::array_t<double> stat_, p_value_;
    pybind11::array_t<std::int64_t> lag_;
    pybind11::array_t<double> criterion_;
    pybind11::array_t<std::int64_t> nobs_;
    double* stat_out_ = stat_.mutable_data();
    double* p_value_out_ = p_value_.mutable_data();
    std::int64_t* lag_out_ = lag_.mutable_data();
    double* criterion_out_ = criterion_.mutable_data();
    std::int64_t* nobs_out_ = nobs_.mutable_data();
};

}  // namespace cpp_core::package
