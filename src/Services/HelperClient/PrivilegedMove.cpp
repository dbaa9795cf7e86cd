/*
 * Prepares the home trash and passes a move request to the client, turning a missing result into
 * one where every item failed. It also converts a refusal's number back into its enumerator.
 */
#include "Services/HelperClient/PrivilegedMove.h"

#include <sys/stat.h>

#include "Platform/PlatformRoots.h"
#include "Services/HelperClient/PrivilegedMoveClient.h"

namespace vantorel {

std::optional<HelperMoveRefusal> helperMoveRefusalFromRawValue(std::int64_t raw) {
    // `approvalUnavailable` serves as the highest number: a refusal added after it would be turned
    // away until this bound moves.
    if (raw < 0 || raw > static_cast<std::int64_t>(HelperMoveRefusal::approvalUnavailable)) return std::nullopt;
    return static_cast<HelperMoveRefusal>(raw);
}

PrivilegedMoveResult PrivilegedMoveResult::unavailable(const std::vector<std::filesystem::path>& urls) {
    PrivilegedMoveResult result;
    result.failed = urls;
    result.helperAvailable = false;
    return result;
}

PrivilegedMoveResult PrivilegedUninstall::moveToTrash(const std::vector<std::filesystem::path>& urls) {
    return moveToTrashThrough(PrivilegedMoveClient::shared(), urls, PlatformRoots::current().homeTrash);
}

PrivilegedMoveResult PrivilegedUninstall::moveToTrashThrough(PrivilegedMoveClient& client,
                                                             const std::vector<std::filesystem::path>& urls,
                                                             const std::filesystem::path& homeTrash) {
    // The default result reads as accepted with the helper available, though nobody was asked.
    if (urls.empty()) return PrivilegedMoveResult{};
    // A folder that already exists, or one that cannot be made, is the
    // helper's to judge; nothing here fails the request.
    std::error_code ignored;
    std::filesystem::create_directories(homeTrash.parent_path(), ignored);
    // `mkdir` makes one level, so the trash itself comes before its subfolders. Folders that
    // already exist keep their mode.
    for (const auto& folder : {homeTrash, homeTrash / "files", homeTrash / "info"}) ::mkdir(folder.c_str(), 0700);
    if (auto result = client.moveToTrash(urls)) return std::move(*result);
    return PrivilegedMoveResult::unavailable(urls);
}

}  // namespace vantorel
