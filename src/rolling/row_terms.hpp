#pragma once

#include <cstddef>
#include <vector>

#include "common/lanes.hpp"
#include "common/strided_view.hpp"

namespace cpp_core {

// What one row adds to the window sums that contain it. The regressor terms
// are the same for every series fitted on x1 and x2; the response terms
// are each series' own.
enum class RegressorTerm { x1, x2, x1x1, x1x2, x2x2 };
constexpr std::ptrdiff_t kRegressorTermCount = 5;
enum class ResponseTerm { y, x1y, x2y, yy };
constexpr std::ptrdiff_t kResponseTermCount = 4;

// Rows of zeros after the last held row, for the lanes of the last windows
// that run past it: up to two vectors of windows are summed side by side.
constexpr std::ptrdiff_t kTermPadding = 2 * lanes::kWidth - 1;

// Terms of a run of consecutive rows, one contiguous column per term, so
// that neighbouring windows read their rows with one vector load. A row that
// is not usable holds zeros: the sums start at +0 and can never become -0,
// so adding +0 leaves them exactly as skipping the row would. Every column
// is followed by kTermPadding rows of zeros, and the running count by as
// many copies of the total. Reusable: loading again keeps the storage.
class TermColumns {
public:
    // Rows first .. first + count - 1 of x1 and x2: usable where both are
    // finite.
    void load_regressors(StridedView x1, StridedView x2, std::ptrdiff_t first,
                         std::ptrdiff_t count);

    // The same rows of y, held rows 0 … count-1 of `y`, with the regressor
    // terms of those rows: usable where y and both regressors are finite.
    void load_response(StridedView y, const TermColumns& regressors);

    // Term of every held row, from the first one.
    const double* column(RegressorTerm term) const { return column(static_cast<int>(term)); }
    const double* column(ResponseTerm term) const { return column(static_cast<int>(term)); }

    // Entry r is the number of usable rows among the first r held rows, kept
    // as a double (integers this size are exact) for vector subtraction.
    const double* usable_before() const { return usable_before_.data(); }

private:
    void resize(std::ptrdiff_t terms, std::ptrdiff_t count);
    const double* column(int term) const { return data_.data() + term * column_length_; }
    double* column(int term) { return data_.data() + term * column_length_; }
    // Zeros past the last row and the count carried past it.
    void pad(std::ptrdiff_t terms, double usable);

    std::ptrdiff_t count_ = 0;
    std::ptrdiff_t column_length_ = 0;
    std::vector<double> data_;
    std::vector<double> usable_before_;
};

}  // namespace cpp_core
