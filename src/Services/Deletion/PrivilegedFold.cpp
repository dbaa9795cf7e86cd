/*
 * Turns the answer of a privileged move into final entries of a deletion pass. The fold walks the
 * pass's failed items once and matches each by standardized path against the helper's lists; the
 * moved list wins over the indeterminate one, and that over being a candidate. Items that are gone
 * leave the failures for the deleted items and the byte total, while the rest are put back, some
 * with a new reason. The pass must have recorded its failures before the fold runs, since a path
 * in the answer that matches no failure is ignored.
 */
#include <set>

#include "Services/Deletion/FileDeleter.h"
#include "Services/Deletion/Report/FileProtection.h"
#include "Utilities/ByteCount.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;

CleanFailureReason FileDeleter::reasonAfterHelperFailure(const std::string& path, std::optional<int> code,
                                                         HelperMoveRefusal refusal) {
    if (refusal == HelperMoveRefusal::notAdministrator) return CleanFailureReason::needsAdministratorAccount;
    // An accepted request without a code for this path tells nothing about the cause, so it ends
    // as unknown too.
    if (refusal != HelperMoveRefusal::accepted || !code) return CleanFailureReason::unknown;
    if (*code == 16) return CleanFailureReason::inUse;  // EBUSY
    // A refused permission alone does not prove system protection: code 13 gives systemProtected
    // when FileProtection blocks the path and unknown when it does not.
    if (*code == 1 || *code == 13)                      // EPERM, EACCES
        return FileProtection::blocksRemoval(path) ? CleanFailureReason::systemProtected : CleanFailureReason::unknown;
    return CleanFailureReason::unknown;
}

void FileDeleter::foldPrivilegedResult(const PrivilegedMoveResult& result, const std::set<std::string>& candidateIDs,
                                       Accumulators& run, const NameMap& pathToDisplayName,
                                       const DeletionProgressHandler& onProgress) {
    auto standardizedSet = [](const std::vector<fs::path>& urls) {
        std::set<std::string> paths;
        for (const auto& url : urls) paths.insert(standardizedPath(url));
        return paths;
    };
    const auto moved = standardizedSet(result.moved);
    const auto indeterminate = standardizedSet(result.indeterminate);
    const auto ownershipIncomplete = standardizedSet(result.ownershipIncomplete);
    std::map<std::string, int> codes;
    // emplace keeps the first code when two URLs standardize to the same path.
    for (const auto& [url, code] : result.failureCodes) codes.emplace(standardizedPath(url), code);

    auto recordMoved = [&](const FailedDeletionItem& item, const std::string& standardized) {
        run.bytesMovedToTrash = ByteCount::sum(run.bytesMovedToTrash, item.sizeBytes);
        const auto named = pathToDisplayName.find(standardized);
        run.deletedItems.push_back(DeletedItem::make(
            item.path, item.sizeBytes, named == pathToDisplayName.end() ? item.displayName : named->second, true));
        if (ownershipIncomplete.count(standardized)) run.ownershipWarningPaths.push_back(item.path);
        if (onProgress) onProgress(DeletionProgressEvent::itemFinished(item.sizeBytes));
    };

    std::vector<FailedDeletionItem> stillFailed;
    for (const auto& item : run.failedItems) {
        const std::string standardized = standardizedPath(item.path);
        if (moved.count(standardized)) {
            recordMoved(item, standardized);
        } else if (indeterminate.count(standardized)) {
            // An answer in doubt is settled by looking at the disk itself.
            if (!stillOnDisk(item.path)) {
                recordMoved(item, standardized);
            } else if (item.reason == CleanFailureReason::needsFullDiskAccess) {
                stillFailed.push_back(item.replacingReason(CleanFailureReason::unknown));
            } else {
                stillFailed.push_back(item);
            }
        } else if (candidateIDs.count(item.id)) {
            // The helper's code and refusal count only if it was there to give them; otherwise the
            // candidate still needs an administrator.
            if (result.helperAvailable) {
                const auto code = codes.find(standardized);
                stillFailed.push_back(item.replacingReason(reasonAfterHelperFailure(
                    item.path, code == codes.end() ? std::nullopt : std::optional<int>(code->second), result.refusal)));
            } else {
                stillFailed.push_back(item.replacingReason(CleanFailureReason::needsAdministrator));
            }
        } else {
            stillFailed.push_back(item);
        }
    }
    // Replaced only after the loop, which iterates over this same vector; failures that stay keep
    // their order.
    run.failedItems = std::move(stillFailed);
}

}  // namespace vantorel
