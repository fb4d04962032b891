#include "rolling/row_terms.hpp"

#include <algorithm>
#include <cmath>

namespace cpp_core {

void TermColumns::resize(std::ptrdiff_t terms, std::ptrdiff_t count) {
    count_ = count;
    column_length_ = count + kTermPadding;
    data_.resize(static_cast<std::size_t>(terms * column_length_));
    usable_before_.resize(static_cast<std::size_t>(count + kTermPadding + 1));
}

void TermColumns::pad(std::ptrdiff_t terms, double usable) {
    std::fill(usable_before_.begin() + count_, usable_before_.end(), usable);
    for (int term = 0; term < terms; ++term) {
        std::fill_n(column(term) + count_, kTermPadding, 0.0);
    }
}

void TermColumns::load_regressors(StridedView x1, StridedView x2, std::ptrdiff_t first,
                                  std::ptrdiff_t count) {
    resize(kRegressorTermCount, count);
    double* const out_x1 = column(static_cast<int>(RegressorTerm::x1));
    double* const out_x2 = column(static_cast<int>(RegressorTerm::x2));
    double* const out_x1x1 = column(static_cast<int>(RegressorTerm::x1x1));
    double* const out_x1x2 = column(static_cast<int>(RegressorTerm::x1x2));
    double* const out_x2x2 = column(static_cast<int>(RegressorTerm::x2x2));
    double usable = 0.0;
    for (std::ptrdiff_t r = 0; r < count; ++r) {
        double a = x1[first + r];
        double b = x2[first + r];
        usable_before_[r] = usable;
        if (std::isfinite(a) && std::isfinite(b)) {
            usable += 1.0;
        } else {
            a = b = 0.0;
        }
        out_x1[r] = a;
        out_x2[r] = b;
        out_x1x1[r] = a * a;
        out_x1x2[r] = a * b;
        out_x2x2[r] = b * b;
    }
    pad(kRegressorTermCount, usable);
}

void TermColumns::load_response(StridedView y, const TermColumns& regressors) {
    const std::ptrdiff_t count = regressors.count_;
    resize(kResponseTermCount, count);
    const double* const x1 = regressors.column(RegressorTerm::x1);
    const double* const x2 = regressors.column(RegressorTerm::x2);
    const double* const regressors_usable_before = regressors.usable_before();
    double* const out_y = column(static_cast<int>(ResponseTerm::y));
    double* const out_x1y = column(static_cast<int>(ResponseTerm::x1y));
    double* const out_x2y = column(static_cast<int>(ResponseTerm::x2y));
    double* const out_yy = column(static_cast<int>(ResponseTerm::yy));
    double usable = 0.0;
    for (std::ptrdiff_t r = 0; r < count; ++r) {
        double v = y[r];
        usable_before_[r] = usable;
        const bool regressors_usable =
            regressors_usable_before[r + 1] != regressors_usable_before[r];
        if (regressors_usable && std::isfinite(v)) {
            usable += 1.0;
        } else {
            v = 0.0;
        }
        out_y[r] = v;
        out_x1y[r] = x1[r] * v;
        out_x2y[r] = x2[r] * v;
        out_yy[r] = v * v;
    }
    pad(kResponseTermCount, usable);
}

}  // namespace cpp_core
