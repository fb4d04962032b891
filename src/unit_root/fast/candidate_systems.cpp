#include "unit_root/fast/candidate_systems.hpp"

#include <algorithm>

namespace cpp_core {

void CandidateSystems::reset(const AdfNormalEquations& eq, std::size_t level) {
    eq_ = &eq;
    level_ = level;
    const std::size_t size = eq.regressors();
    for (std::vector<double>* v : {&h_, &unit_, &beta_, &z_}) v->resize(size);
    right_hand_sides_[0] = h_.data();
    right_hand_sides_[1] = unit_.data();
    solutions_[0] = beta_.data();
    solutions_[1] = z_.data();
    elimination_.clear();
}

bool CandidateSystems::solve(std::size_t k) {
    if (!elimination_.covers(k)) {
        eliminated_.assign_leading_block(eq_->sums(), k);
        for (std::size_t i = 0; i < k; ++i) h_[i] = eq_->h(i);
        std::fill_n(unit_.begin(), k, 0.0);
        unit_[level_] = 1.0;
        elimination_.eliminate(eliminated_, right_hand_sides_, 2);
    }
    return elimination_.solve(k, solutions_);
}

}  // namespace cpp_core
