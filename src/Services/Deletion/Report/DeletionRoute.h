#pragma once

#include <cstddef>
#include <functional>

namespace vantorel {

// How an item reached the deleter, so a retry can take the same road.
struct DeletionRoute {
    enum class Kind { cache, userSelected, lockedUninstall };

    Kind kind = Kind::cache;
    // Only meaningful for `userSelected`; always false otherwise.
    bool isAIModel = false;
    bool privilegedEligible = false;

    // A junk cache finding.
    static constexpr DeletionRoute cache() { return {Kind::cache, false, false}; }
    // An item the user picked; the flags mark AI-model files and items the
    // privileged helper may move.
    static constexpr DeletionRoute userSelected(bool isAIModel, bool privilegedEligible) {
        return {Kind::userSelected, isAIModel, privilegedEligible};
    }
    // Part of an uninstall that an administrator lock stopped.
    static constexpr DeletionRoute lockedUninstall() { return {Kind::lockedUninstall, false, false}; }

    bool operator==(const DeletionRoute&) const = default;
};

}  // namespace vantorel

template <>
struct std::hash<vantorel::DeletionRoute> {
    std::size_t operator()(const vantorel::DeletionRoute& route) const noexcept {
        return static_cast<std::size_t>(route.kind) * 4 + (route.isAIModel ? 2 : 0) +
               (route.privilegedEligible ? 1 : 0);
    }
};
