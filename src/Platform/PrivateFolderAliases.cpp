/*
 * Gives a fixed list on Apple builds and an empty span elsewhere.
 */
#include "Platform/PrivateFolderAliases.h"

namespace vantorel::PrivateFolderAliases {

std::span<const std::string_view> roots() {
#ifdef __APPLE__
    // Static, because the returned span only points at the array.
    static constexpr std::string_view linked[] = {"/var", "/tmp", "/etc"};
    return linked;
#else
    return {};
#endif
}

}  // namespace vantorel::PrivateFolderAliases
