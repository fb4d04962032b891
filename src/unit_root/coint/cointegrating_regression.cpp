#include "unit_root/coint/cointegrating_regression.hpp"

#include <cmath>
#include <limits>

#include "unit_root/product_sums.hpp"

namespace cpp_core::coint {
namespace {

// v -= c·q with c = q·v, twice over every column; the coefficients taken
// out are added to `coefficients` when given.
void project_out(double* v, const std::vector<const double*>& columns, std::size_t count,
                 double* coefficients) {
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t j = 0; j < columns.size(); ++j) {
            const double* q = columns[j];
            const double c = dot(q, v, count);
            for (std::size_t r = 0; r < count; ++r) v[r] -= c * q[r];
            if (coefficients) coefficients[j] += c;
        }
    }
}

// v divided by its length, which is returned.
double normalise(const double* v, std::size_t count, double* unit) {
    const double length = std::sqrt(dot(v, v, count));
    for (std::size_t r = 0; r < count; ++r) unit[r] = v[r] / length;
    return length;
}

}  // namespace

TrendBasis::TrendBasis(Trend trend, std::size_t rows)
    : rows(rows), terms(static_cast<std::size_t>(trend_terms(trend))), polynomials(rows),
      values(terms * rows) {
    polynomials.write(terms, values.data());
    for (std::size_t q = 0; q < terms; ++q) columns.push_back(values.data() + q * rows);
}

void DetrendedSeries::assign(const StridedView& x, const TrendBasis& basis) {
    const std::size_t n = basis.rows;
    values_.resize(n);
    unit_.resize(n);
    for (std::size_t r = 0; r < n; ++r) values_[r] = x[static_cast<std::ptrdiff_t>(r)];
    raw_length_ = std::sqrt(dot(values_.data(), values_.data(), n));
    double coefficients[3] = {0.0, 0.0, 0.0};
    project_out(values_.data(), basis.columns, n, coefficients);
    origin_ = 0.0;
    for (std::size_t q = 0; q < basis.terms; ++q) {
        origin_ += coefficients[q] * basis.polynomials.value(q, -1.0);
    }
    length_ = normalise(values_.data(), n, unit_.data());
}

bool DetrendedSeries::varies() const noexcept { return !lost_to_rounding(length_, raw_length_); }

bool lost_to_rounding(double length, double raw_length) noexcept {
    static const double kRoot = std::sqrt(std::numeric_limits<double>::epsilon());
    // Also false for a NaN length, which nothing should be fitted on.
    return !(length > kRoot * raw_length);
}

void residuals_on_units(const DetrendedSeries& y, const std::vector<const double*>& units,
                        std::vector<double>& residuals, double* coefficients) {
    residuals = y.values();
    project_out(residuals.data(), units, residuals.size(), coefficients);
}

bool orthonormal_columns(const std::vector<DetrendedSeries>& columns,
                         std::vector<double>& storage, std::vector<const double*>& units) {
    const std::size_t n = columns.front().values().size();
    storage.resize((columns.size() - 1) * n);
    units.assign(1, columns.front().unit().data());
    bool independent = columns.front().varies();
    std::vector<double> v;
    for (std::size_t j = 1; j < columns.size(); ++j) {
        v = columns[j].values();
        project_out(v.data(), units, n, nullptr);
        double* unit = storage.data() + (j - 1) * n;
        const double length = normalise(v.data(), n, unit);
        independent = independent && !lost_to_rounding(length, columns[j].raw_length());
        units.push_back(unit);
    }
    return independent;
}

}  // namespace cpp_core::coint
