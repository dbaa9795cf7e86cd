#include "Services/Deletion/Report/DeletionItems.h"

#include "Utilities/Formatting.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

namespace vantorel {

std::string fallbackDisplayName(const std::string& path) {
    const std::string name = lastComponent(standardizedPath(path));
    return name.empty() ? path : name;
}

DeletedItem DeletedItem::make(std::string path, std::int64_t sizeBytes, std::optional<std::string> displayName,
                              bool movedToTrash) {
    return DeletedItem{makeUuidString(), std::move(path), sizeBytes, std::move(displayName), movedToTrash};
}

FailedDeletionItem FailedDeletionItem::make(std::string path, const std::optional<std::string>& displayName,
                                            CleanFailureReason reason, std::int64_t sizeBytes, DeletionRoute route,
                                            std::string refusedBy) {
    std::string name = displayName ? *displayName : fallbackDisplayName(path);
    return FailedDeletionItem{makeUuidString(), std::move(path), std::move(name),     reason,
                              sizeBytes,        route,           std::move(refusedBy)};
}

FailedDeletionItem FailedDeletionItem::replacingReason(CleanFailureReason newReason) const {
    FailedDeletionItem copy = *this;
    copy.id = makeUuidString();
    copy.reason = newReason;
    return copy;
}

SkippedDeletionItem SkippedDeletionItem::make(std::string path, const std::optional<std::string>& displayName,
                                              std::string reason, bool isUserVisible, DeletionRoute route) {
    std::string name = displayName ? *displayName : fallbackDisplayName(path);
    return SkippedDeletionItem{makeUuidString(),  std::move(path), std::move(name),
                               std::move(reason), isUserVisible,   route};
}

std::string KeptRuntimeDownload::note() const {
    if (bytes)
        return formatLocalized("macOS kept the %@ download (%@), so that space is still in use.",
                               {displayName, formatBytes(*bytes)});
    return formatLocalized("macOS kept the %@ download, so that space is still in use.", {displayName});
}

}  // namespace vantorel
