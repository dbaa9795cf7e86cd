#pragma once

#include <concepts>

namespace vantorel {

// Where findings merge into one, the state that asks more care holds for
// them all; `held` among equals. A state type ranks its values with a
// `cautionRank` of its own, least care first.
template <typename Status>
requires requires(Status status) {
    { cautionRank(status) } -> std::convertible_to<int>;
}
constexpr Status moreCautious(Status held, Status next) {
    return cautionRank(next) > cautionRank(held) ? next : held;
}

}  // namespace vantorel
