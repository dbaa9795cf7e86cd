/*
 * Adapts the concrete file deleter and the iCloud download remover to the interfaces the cleaning
 * flows call. The two factory functions at the end are the way in: each hides its adapter behind
 * the interface pointer it returns. Calls then pass straight through on the caller's thread, and
 * results come back unchanged. Only the uninstall deletion does work of its own, building an extra
 * path set before it joins the user-selected pass.
 */
#include "Services/Store/CleaningServices.h"

#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace {

class FileDeleterForCleaning final : public CleaningDeleter {
public:
    // Shares ownership, so the deleter lives at least as long as this adapter; it must not be
    // null, since every call dereferences it unchecked.
    explicit FileDeleterForCleaning(std::shared_ptr<FileDeleter> deleter) : deleter_(std::move(deleter)) {}

    DeletionReport deleteItems(const std::vector<std::filesystem::path>& urls, const FileDeleter::NameMap& names,
                               const FileDeleter::SizeMap& sizes, const FileDeleter::NameMap& runtimeIDs,
                               const DeletionProgressHandler& onProgress) override {
        return deleter_->deleteItems(urls, names, sizes, runtimeIDs, onProgress);
    }
    DeletionReport deleteUserSelectedFiles(const std::vector<std::filesystem::path>& urls,
                                           const FileDeleter::NameMap& names, const FileDeleter::SizeMap& sizes,
                                           const FileDeleter::PathSet& aiModelPaths,
                                           const FileDeleter::PathSet& privilegedEligiblePaths,
                                           const DeletionProgressHandler& onProgress) override {
        // The empty set fills the position of the privileged bundle paths, so a user-selected pass
        // never names a bundle for privileged removal.
        return deleter_->deleteUserSelectedFiles(urls, names, sizes, aiModelPaths, privilegedEligiblePaths, {},
                                                 onProgress);
    }
    RetryOutcome retryDeleteItem(const std::filesystem::path& url, const std::string& displayName,
                                 int64_t expectedSizeBytes, DeletionRoute route,
                                 const std::optional<std::string>& runtimeID) override {
        return deleter_->retryDeleteItem(url, displayName, expectedSizeBytes, route, runtimeID);
    }
    // Overrides the base version because that one drops `privilegedBundlePaths` and cannot tell
    // the deleter which paths belong to an uninstall.
    DeletionReport deleteUninstallItems(const std::vector<std::filesystem::path>& urls,
                                        const FileDeleter::NameMap& names, const FileDeleter::SizeMap& sizes,
                                        const FileDeleter::PathSet& privilegedEligiblePaths,
                                        const FileDeleter::PathSet& privilegedBundlePaths,
                                        const DeletionProgressHandler& onProgress) override {
        FileDeleter::PathSet uninstallPaths;
        // Every requested path goes in, in standardized form; `urls` itself is passed on as given,
        // with its order and any repeats.
        for (const auto& url : urls) uninstallPaths.insert(standardizedPath(url));
        return deleter_->deleteUserSelectedFiles(urls, names, sizes, {}, privilegedEligiblePaths, privilegedBundlePaths,
                                                 onProgress, uninstallPaths);
    }

private:
    std::shared_ptr<FileDeleter> deleter_;
};

class ICloudRemoverForCleaning final : public CloudDownloadRemover {
public:
    // Takes the options over and builds a remover owned by this adapter alone, so two adapters
    // share no remover object.
    explicit ICloudRemoverForCleaning(ICloudDownloadRemover::Options options) : remover_(std::move(options)) {}

    ICloudDownloadReport removeDownloads(const std::vector<std::filesystem::path>& urls) override {
        return remover_.removeDownloads(urls);
    }

private:
    ICloudDownloadRemover remover_;
};

}  // namespace

std::shared_ptr<CloudDownloadRemover> cloudDownloadRemoverOver(ICloudDownloadRemover::Options options) {
    return std::make_shared<ICloudRemoverForCleaning>(std::move(options));
}

std::shared_ptr<CleaningDeleter> cleaningDeleterOver(std::shared_ptr<FileDeleter> deleter) {
    return std::make_shared<FileDeleterForCleaning>(std::move(deleter));
}

}  // namespace vantorel
