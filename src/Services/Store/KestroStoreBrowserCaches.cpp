#include "Services/Store/KestroStore.h"

#include <QtConcurrent/QtConcurrentRun>
#include <unordered_set>

#include <qcoro/qcorofuture.h>

#include "Platform/RunningApps.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

// The Browser Caches page's cleanup, run by the store like every other
// cleanup: one at a time, off the main thread, counted and recorded.
namespace vantorel {
namespace {

using CleanBrowserCaches = std::function<BrowserCacheCleanReport(const std::vector<BrowserCacheEntry>&)>;

struct BrowserSplit {
    std::vector<BrowserCacheEntry> toClean;
    std::vector<std::string> blockedNames;
};

// A browser that runs would rewrite its caches while they move; it is left
// for the user to quit. Order is kept on both sides.
BrowserSplit splitByRunning(const std::vector<BrowserCacheEntry>& pending, const RunningApps& apps) {
    std::set<std::string> running;
    for (const auto& process : apps.processes())
        if (process.bundleIdentifier) running.insert(*process.bundleIdentifier);
    BrowserSplit split;
    for (const auto& entry : pending) {
        if (running.contains(entry.id))
            split.blockedNames.push_back(entry.name);
        else
            split.toClean.push_back(entry);
    }
    return split;
}

std::string joinedNames(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// "1 folder", "2 folders".
std::string folders(std::size_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// English only, like the page's other result lines.
std::string resultMessage(const BrowserCacheCleanReport& report, const std::vector<std::string>& blockedNames) {
    auto text = "Moved " + folders(static_cast<std::size_t>(report.moved), "cache folder") + " to the Trash.";
    if (report.failed > 0)
        text += " " + folders(static_cast<std::size_t>(report.failed), "folder") + " could not be moved.";
    if (!blockedNames.empty()) text += " Quit " + joinedNames(blockedNames) + " to clean its caches.";
    return text;
}

DeletionReport deletionReport(const BrowserCacheCleanReport& report, Date at) {
    DeletionReport deletion;
    deletion.id = makeUuidString();
    deletion.timestamp = at;
    deletion.bytesMovedToTrash = report.bytes.value_or(0);
    for (std::size_t i = 0; i < report.movedFolders.size(); ++i)
        deletion.deletedItems.push_back(DeletedItem::make(report.movedFolders[i].string(),
                                                          i < report.movedBytes.size() ? report.movedBytes[i] : 0,
                                                          std::nullopt, true));
    for (const auto* folders : {&report.refusedFolders, &report.failedFolders})
        for (const auto& folder : *folders)
            deletion.failedItems.push_back(
                FailedDeletionItem::make(folder.string(), std::nullopt, CleanFailureReason::unknown, 0, {}));
    return deletion;
}

}  // namespace

QCoro::Task<> KestroStore::cleanBrowserCaches(std::vector<BrowserCacheEntry> pending) {
    if (!claimConfirmedCleanOrExplain()) co_return;
    setIsDeleting(true);
    setBrowserCacheCleanup({true, std::nullopt, std::nullopt});

    const auto apps = runningApps_ ? runningApps_ : RunningApps::shared();
    const auto split = splitByRunning(pending, *apps);
    CleanBrowserCaches clean = cleanBrowserCaches_;
    if (!clean)
        clean = [](const std::vector<BrowserCacheEntry>& entries) { return BrowserCacheCleaner::clean(entries); };
    // The future is made before it is awaited: a temporary inside the
    // awaited expression would be destroyed twice by this compiler.
    auto future = QtConcurrent::run([clean, entries = split.toClean] { return clean(entries); });
    const auto report = co_await future;

    std::optional<CleanupReceipt> receipt;
    if (report.moved > 0 || report.failed > 0) {
        const auto deletion = deletionReport(report, Clock::shared()->now());
        incrementMovedToTrashTotal(deletion.bytesMovedToTrash);
        removeMovedBrowserFolders(report.movedFolders);
        const auto id = recordCleanup(deletion, CleanupTrigger::manual, CleanupSource::clean, true);
        if (report.moved > 0) {
            receipt = CleanupReceipt(report.moved, report.bytes, 0, report.failed,
                                     static_cast<int>(split.blockedNames.size()));
            receipt->id = id;
        }
    }
    setIsDeleting(false);
    setBrowserCacheCleanup({false, resultMessage(report, split.blockedNames), std::move(receipt)});
}

// Every page that listed these folders, or findings inside them, loses
// them now, and the figures drop with them; no rescan is needed.
void KestroStore::removeMovedBrowserFolders(const std::vector<std::filesystem::path>& moved) {
    applyDiskChange(DiskChange::leaving(moved));
}

void KestroStore::dismissBrowserCacheReceipt() {
    auto state = browserCacheCleanup();
    if (!state.receipt) return;
    state.receipt.reset();
    setBrowserCacheCleanup(std::move(state));
}

}  // namespace vantorel
