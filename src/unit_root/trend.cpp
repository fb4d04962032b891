#include "unit_root/trend.hpp"

namespace cpp_core {

std::optional<Trend> trend_from_name(std::string_view name) noexcept {
    if (name == "n") return Trend::none;
    if (name == "c") return Trend::constant;
    if (name == "ct") return Trend::linear;
    if (name == "ctt") return Trend::quadratic;
    return std::nullopt;
}

}  // namespace cpp_core
