#pragma once

#include <cstddef>
#include <vector>

#include "unit_root/fast/linear_solver.hpp"
#include "unit_root/fast/normal_equations.hpp"

namespace cpp_core {

// The candidates' systems G_k·β = h_k and G_k·z = e, with e the unit vector
// of the lagged level: z's entry there is the diagonal entry of G_k⁻¹ that
// the statistic takes if the candidate is selected. Both come from one
// elimination, shared by every smaller candidate that it covers.
class CandidateSystems {
public:
    // Forgets the last series' elimination and makes room for `eq`'s, whose
    // lagged level is regressor `level`.
    void reset(const AdfNormalEquations& eq, std::size_t level);

    // Solves the candidate with k regressors; false when its matrix is
    // singular.
    bool solve(std::size_t k);

    const std::vector<double>& beta() const { return beta_; }
    double inverse_diagonal() const { return z_[level_]; }

private:
    const AdfNormalEquations* eq_ = nullptr;
    std::size_t level_ = 0;
    SquareMatrix eliminated_{0};
    std::vector<double> h_, unit_, beta_, z_;
    double* right_hand_sides_[2] = {};
    double* solutions_[2] = {};
    Elimination elimination_;
};

}  // namespace cpp_core
