#pragma once

#include <cstddef>
#include <vector>

#include "common/lanes.hpp"
#include "common/strided_view.hpp"

namespace cpp_core {

// What one row adds to each window sum that contains it.
enum class Term { x1, x2, y, x1x1, x1x2, x2x2, x1y, x2y, yy };
constexpr std::ptrdiff_t kTermCount = 9;

// The terms of a run of consecutive rows, one contiguous column per term, so
// that neighbouring windows read their rows with one vector load. A row whose
// y, x1 or x2 is not finite holds zeros: the sums start at +0 and can never
// become -0, so adding +0 leaves them exactly as skipping the row would.
// Every column is followed by lanes::kWidth - 1 rows of zeros for the lanes that run
// past the last row.
class RowTerms {
public:
    // Room for up to `capacity` rows.
    explicit RowTerms(std::ptrdiff_t capacity);

    // Holds rows first .. first + count - 1 of the three series from now on.
    void load(StridedView y, StridedView x1, StridedView x2, std::ptrdiff_t first,
              std::ptrdiff_t count);

    // Term of every held row, from the first one.
    const double* column(Term term) const { return data_.data() + offset(term); }

    // Entry r is the number of usable rows among the first r held rows, kept
    // as a double (integers this size are exact) for vector subtraction.
    const double* usable_before() const { return usable_before_.data(); }

private:
    std::ptrdiff_t offset(Term term) const {
        return static_cast<std::ptrdiff_t>(term) * column_length_;
    }

    std::ptrdiff_t column_length_;
    std::vector<double> data_;
    std::vector<double> usable_before_;
};

}  // namespace cpp_core
