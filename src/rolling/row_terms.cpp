#include "rolling/row_terms.hpp"

#include <algorithm>
#include <cmath>

namespace cpp_core {

RowTerms::RowTerms(std::ptrdiff_t capacity)
    : column_length_(capacity + lanes::kWidth - 1),
      data_(static_cast<std::size_t>(kTermCount * column_length_)),
      usable_before_(static_cast<std::size_t>(capacity + lanes::kWidth)) {}

void RowTerms::load(StridedView y, StridedView x1, StridedView x2, std::ptrdiff_t first,
                    std::ptrdiff_t count) {
    const auto put = [this](Term term, std::ptrdiff_t row, double value) {
        data_[static_cast<std::size_t>(offset(term) + row)] = value;
    };
    double usable = 0.0;
    for (std::ptrdiff_t r = 0; r < count; ++r) {
        double a = x1[first + r];
        double b = x2[first + r];
        double v = y[first + r];
        usable_before_[r] = usable;
        if (std::isfinite(a) && std::isfinite(b) && std::isfinite(v)) {
            usable += 1.0;
        } else {
            a = b = v = 0.0;
        }
        put(Term::x1, r, a);
        put(Term::x2, r, b);
        put(Term::y, r, v);
        put(Term::x1x1, r, a * a);
        put(Term::x1x2, r, a * b);
        put(Term::x2x2, r, b * b);
        put(Term::x1y, r, a * v);
        put(Term::x2y, r, b * v);
        put(Term::yy, r, v * v);
    }
    std::fill(usable_before_.begin() + count, usable_before_.end(), usable);
    for (std::ptrdiff_t term = 0; term < kTermCount; ++term) {
        double* const padding = data_.data() + term * column_length_ + count;
        std::fill(padding, padding + lanes::kWidth - 1, 0.0);
    }
}

}  // namespace cpp_core
