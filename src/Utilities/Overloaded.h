#pragma once

namespace vantorel {

// One visitor out of several lambdas, for std::visit over a variant:
// std::visit(Overloaded{[](const A&) {...}, [](const B&) {...}}, value).
template <typename... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

// clang 14 does not deduce an aggregate's template arguments by itself.
template <typename... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

}  // namespace vantorel
