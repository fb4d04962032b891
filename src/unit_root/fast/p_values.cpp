#include "unit_root/fast/p_values.hpp"

#include <initializer_list>
#include <limits>

namespace cpp_core {
namespace {

// The fast tests have no table for a quadratic trend.
constexpr double kNoTable = std::numeric_limits<double>::quiet_NaN();

struct Step {
    double threshold;
    double p_value;
};

// The p-value of the first step whose threshold lies strictly above `stat`.
double first_step_below(double stat, std::initializer_list<Step> steps, double otherwise) {
    for (const Step& step : steps) {
        if (stat < step.threshold) return step.p_value;
    }
    return otherwise;
}

// The p-value of the first step whose threshold lies strictly below `stat`.
double first_step_above(double stat, std::initializer_list<Step> steps, double otherwise) {
    for (const Step& step : steps) {
        if (stat > step.threshold) return step.p_value;
    }
    return otherwise;
}

}  // namespace

double fast_adf_p_value(double stat, Trend terms) {
    switch (terms) {
        case Trend::constant:
            return first_step_below(
                stat, {{-3.43, 0.01}, {-2.86, 0.05}, {-2.57, 0.1}, {-1.62, 0.45}}, 0.99);
        case Trend::linear:
            return first_step_below(stat, {{-3.96, 0.01}, {-3.41, 0.05}, {-3.12, 0.1}}, 0.99);
        case Trend::quadratic:
            return kNoTable;
        case Trend::none:
            break;
    }
    return first_step_below(stat, {{-2.56, 0.01}, {-1.94, 0.05}, {-1.62, 0.1}}, 0.99);
}

double fast_kpss_p_value(double stat, Trend terms) {
    switch (terms) {
        case Trend::constant:
            return first_step_above(stat, {{0.739, 0.01}, {0.463, 0.05}, {0.347, 0.1}}, 0.2);
        case Trend::linear:
            return first_step_above(stat, {{0.216, 0.01}, {0.146, 0.05}, {0.119, 0.1}}, 0.2);
        case Trend::quadratic:
            return kNoTable;
        case Trend::none:
            break;
    }
    return 0.1;
}

}  // namespace cpp_core
