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
    // Part of an uninstall: checked by the uninstall guard alone.
    bool isUninstall = false;

    // A junk cache finding.
    static constexpr DeletionRoute cache() { return {Kind::cache, false, false, false}; }
    // An item the user picked; the flags mark AI-model files, items the
    // privileged helper may move and apps and leftovers of an uninstall.
    static constexpr DeletionRoute userSelected(bool isAIModel, bool privilegedEligible, bool isUninstall = false) {
        return {Kind::userSelected, isAIModel, privilegedEligible, isUninstall};
    }
    // Part of an uninstall that an administrator lock stopped.
    static constexpr DeletionRoute lockedUninstall() { return {Kind::lockedUninstall, false, false, false}; }

    bool operator==(const DeletionRoute&) const = default;
};

}  // namespace vantorel

template <>
struct std::hash<vantorel::DeletionRoute> {
    std::size_t operator()(const vantorel::DeletionRoute& route) const noexcept {
        return static_cast<std::size_t>(route.kind) * 8 + (route.isUninstall ? 4 : 0) + (route.isAIModel ? 2 : 0) +
               (route.privilegedEligible ? 1 : 0);
    }
};
