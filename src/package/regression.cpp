#include "package/regression.hpp"

#include <pybind11/native_enum.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/series_panel.hpp"
#include "package/thread_team.hpp"
#include "regression/rolling_lstsq.hpp"

namespace py = pybind11;

namespace cpp_core::package {
namespace {

// Results the Python layer allocated: C order, shapes checked here.
template <class T>
using Result = std::optional<py::array_t<T, py::array::c_style>>;

// Series per task at least: enough to share each window's factor over.
constexpr std::ptrdiff_t kMinTileColumns = 16;
// Tasks per thread wanted, for balance when a thread is held up.
constexpr std::ptrdiff_t kTasksPerThread = 4;

template <class T>
T* result_data(Result<T>& result, const char* name, const std::vector<py::ssize_t>& shape) {
    if (!result) return nullptr;
    if (!std::equal(shape.begin(), shape.end(), result->shape(), result->shape() + result->ndim()) ||
        static_cast<std::size_t>(result->ndim()) != shape.size()) {
        throw std::invalid_argument(std::string("the ") + name + " array has the wrong shape");
    }
    return result->mutable_data();
}

// Fits every series of the n-by-m y on the n-by-k x into the given result
// arrays; returns the index of x's constant column, or -1.
std::ptrdiff_t rolling_lstsq_panel(const Values& y, const Values& x,
                                   const std::optional<Values>& weights, std::int64_t window,
                                   std::int64_t min_nobs, bool expanding,
                                   regression::Missing missing, regression::Covariance cov_type,
                                   Result<double> params, Result<double> bse,
                                   Result<double> tvalues, Result<double> cov, Result<double> ssr,
                                   Result<double> centered_tss, Result<double> uncentered_tss,
                                   Result<double> rsquared, Result<std::int64_t> nobs) {
    if (y.ndim() != 2 || x.ndim() != 2) throw std::invalid_argument("y and x must be 2-D");
    const py::ssize_t n = y.shape(0), m = y.shape(1), k = x.shape(1);
    if (x.shape(0) != n) throw std::invalid_argument("x must have y's rows");
    if (k < 1) throw std::invalid_argument("x must have at least one column");
    if (weights && (weights->ndim() != 1 || weights->shape(0) != n)) {
        throw std::invalid_argument("weights must be 1-D with y's rows");
    }
    if (window < 1 || min_nobs < 1) throw std::invalid_argument("window and min_nobs must be >= 1");
    const regression::LstsqSettings settings{window, min_nobs, expanding, missing, cov_type};
    const regression::LstsqOutput out{
        result_data(params, "params", {n, m, k}), result_data(bse, "bse", {n, m, k}),
        result_data(tvalues, "tvalues", {n, m, k}), result_data(cov, "cov", {n, m, k, k}),
        result_data(ssr, "ssr", {n, m}), result_data(centered_tss, "centered_tss", {n, m}),
        result_data(uncentered_tss, "uncentered_tss", {n, m}),
        result_data(rsquared, "rsquared", {n, m}), result_data(nobs, "nobs", {n, m})};
    const StridedColumns columns(y.data(), n, m, y.strides(0), y.strides(1));
    const StridedColumns design_x(x.data(), n, k, x.strides(0), x.strides(1));

    py::gil_scoped_release release;
    const std::ptrdiff_t constant = regression::constant_column(design_x);
    const regression::Design design{
        design_x, weights ? weights->data() : nullptr, weights ? weights->strides(0) : 0,
        constant, constant >= 0 ? regression::constant_value(design_x, constant) : 0.0};
    // A task is a block of rows for every series: the block's windows are
    // factored once, and threads write (and first touch) results rows
    // apart. The series are split too only where the team needs more tasks.
    const std::ptrdiff_t block = regression::block_rows(k);
    const std::ptrdiff_t row_tiles = (n + block - 1) / block;
    const bool parallel = worth_threads(n * m * k);
    const std::ptrdiff_t wanted = parallel ? kTasksPerThread * omp_get_max_threads() : 1;
    const std::ptrdiff_t column_tiles = std::clamp<std::ptrdiff_t>(
        (wanted + row_tiles - 1) / row_tiles, 1,
        std::max<std::ptrdiff_t>(1, (m + kMinTileColumns - 1) / kMinTileColumns));
    const std::ptrdiff_t tile_columns = (m + column_tiles - 1) / column_tiles;
    for_each_item<regression::LstsqWorkspace>(
        row_tiles * column_tiles, parallel,
        [&](regression::LstsqWorkspace& workspace, std::ptrdiff_t tile) {
            const std::ptrdiff_t row_begin = tile / column_tiles * block;
            const std::ptrdiff_t column_begin = tile % column_tiles * tile_columns;
            regression::rolling_lstsq_block(design, columns, settings, row_begin,
                                            std::min<std::ptrdiff_t>(n, row_begin + block),
                                            column_begin,
                                            std::min<std::ptrdiff_t>(m, column_begin + tile_columns),
                                            out, workspace);
        });
    return constant;
}

}  // namespace

void register_regression(py::module_& m) {
    // Decoded from their option strings once, in cpp_core._options.
    py::native_enum<regression::Missing>(m, "Missing", "enum.Enum",
                                         "How a window treats rows holding NaN.")
        .value("drop", regression::Missing::drop)
        .value("skip", regression::Missing::skip)
        .finalize();
    py::native_enum<regression::Covariance>(m, "Covariance", "enum.Enum",
                                            "The parameters' covariance estimator.")
        .value("nonrobust", regression::Covariance::nonrobust)
        .value("hc0", regression::Covariance::hc0)
        .finalize();
    m.def(
        "constant_column",
        [](const Values& x) {
            if (x.ndim() != 2) throw std::invalid_argument("x must be 2-D");
            return regression::constant_column(
                StridedColumns(x.data(), x.shape(0), x.shape(1), x.strides(0), x.strides(1)));
        },
        py::arg("x"),
        "The index of x's first column whose finite values are one nonzero value, or -1.");
    m.def("rolling_lstsq_panel", &rolling_lstsq_panel, py::arg("y"), py::arg("x"),
          py::arg("weights"), py::arg("window"), py::arg("min_nobs"), py::arg("expanding"),
          py::arg("missing"), py::arg("cov_type"), py::arg("params"), py::arg("bse"),
          py::arg("tvalues"), py::arg("cov"), py::arg("ssr"), py::arg("centered_tss"),
          py::arg("uncentered_tss"), py::arg("rsquared"), py::arg("nobs"),
          "Windowed least squares of every column of the n-by-m y on the n-by-k x, into the "
          "given C-order result arrays (None: not wanted); returns x's constant column or -1.");
}

}  // namespace cpp_core::package
