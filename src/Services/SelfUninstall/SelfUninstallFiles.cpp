/*
 * Moves the application's settings, history and bundle to the Trash and deletes its defaults file
 * at quit. A data move lists what exists, hands the list to the policy's all-or-nothing mover with
 * callbacks for trashing, staging and restoring, and keeps the record in `moved_`, which a later
 * put-back uses up. The bundle is judged and moved separately. The quit part shares nothing with
 * the class: a process-wide path is marked first, then acted on by `finishQuit`.
 */
#include "Services/SelfUninstall/SelfUninstallFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "Platform/AppBundles.h"
#include "Platform/PlatformRoots.h"

namespace vantorel {

namespace fs = std::filesystem;
using namespace SelfUninstallPolicy;

namespace {

// A folder of our own beside the home trash, removed with what is left in it.
class StagingFolder {
public:
    // No failure here throws: without a folder `folder_` stays empty, `copy` returns none, and the
    // data move fails and is undone.
    explicit StagingFolder(const fs::path& parent) {
        std::error_code ignored;
        fs::create_directories(parent, ignored);
        std::string pattern = (parent / "kestro-uninstall-XXXXXX").string();
        if (::mkdtemp(pattern.data())) folder_ = pattern;  // mkdtemp makes it 0700
    }
    ~StagingFolder() {
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // The copy keeps the file's own name, and `copy_options::none` makes an already staged file of
    // that name an error instead of overwriting it.
    std::optional<fs::path> copy(const fs::path& file) const {
        if (folder_.empty()) return std::nullopt;
        const fs::path staged = folder_ / file.filename();
        std::error_code error;
        if (!fs::copy_file(file, staged, fs::copy_options::none, error)) return std::nullopt;
        return staged;
    }

private:
    fs::path folder_;
};

}  // namespace

SelfUninstallPlaces SelfUninstallPlaces::live() {
    SelfUninstallPlaces places;
    if (auto bundle = runningBundle()) {
        places.bundle = *bundle;
        places.bundleIdentifier = AppBundles::bundleIdentifier(*bundle).value_or("");
    }
    places.homes = {.data = PlatformRoots::current().dataHome, .cache = PlatformRoots::current().cacheHome};
    places.configHome = PlatformRoots::current().configHome;
    places.stagingParent = Trash::homeTrashFolder().parent_path();
    places.owner = ::geteuid();
    return places;
}

// `calls_` is a reference, so a caller passing its own system calls must keep them alive as long
// as this object.
SelfUninstallFiles::SelfUninstallFiles(SelfUninstallPlaces places, const TrashSystemCalls& calls, BundleProbes probes)
    : places_(std::move(places)), calls_(calls), probes_(std::move(probes)) {}

// ---- Settings and history -----------------------------------------------------------

std::optional<std::vector<DataItem>> SelfUninstallFiles::dataItems() const {
    std::vector<DataItem> items;
    // A cache home that is a link to the data home shows one folder under
    // two paths; moving it twice would fail the whole move.
    std::set<std::pair<dev_t, ino_t>> taken;
    for (const auto& folder : dataFolders(places_.homes)) {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0) continue;
        // One unfit folder voids the whole list, so `moveData` fails before anything has moved.
        // The parent is probed because a rename changes the directory that holds the entry.
        if (!isOwnDataFolder(folder, places_.homes, places_.owner) || ::access(folder.parent_path().c_str(), W_OK) != 0)
            return std::nullopt;
        if (!taken.insert({info.st_dev, info.st_ino}).second) continue;
        items.push_back({DataItem::Kind::folder, folder});
    }
    const fs::path defaults = preferencesFile(places_.configHome);
    struct stat info {};
    // A missing file or a link is left out without failing. The copy is listed last because
    // `moveAllOrNothing` does not record copies: no later item can fail and leave one behind in
    // the Trash.
    if (::lstat(defaults.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        items.push_back({DataItem::Kind::copyOf, defaults});
    return items;
}

SelfUninstallDataMove SelfUninstallFiles::moveData() {
    // Cleared first, since `moveAllOrNothing` fills the record on success alone; a failed move
    // must not leave older entries for `putDataBack`.
    moved_.clear();
    const auto items = dataItems();
    if (!items) return SelfUninstallDataMove::failed;
    if (items->empty()) return SelfUninstallDataMove::moved;
    // Must outlive the move below, whose copy callback writes into this folder.
    const StagingFolder staging(places_.stagingParent);
    return moveAllOrNothing(
        *items, [this](const fs::path& item) { return trash(item); },
        [&staging](const fs::path& file) { return staging.copy(file); },
        [this](const fs::path& inTrash, const fs::path& original) { return putBack(inTrash, original); }, &moved_);
}

bool SelfUninstallFiles::putDataBack() {
    const bool allBack = putBackAll(
        moved_, [this](const fs::path& inTrash, const fs::path& original) { return putBack(inTrash, original); });
    moved_.clear();
    return allBack;
}

TrashedItem SelfUninstallFiles::trash(const fs::path& item) const {
    const auto outcome = Trash::moveToTrash(item, calls_);
    if (!outcome.moved()) return {};
    // An empty path means moved but place unknown, which `putBackAll` later counts as not back.
    return {true, outcome.trashedItem.empty() ? std::nullopt : std::optional(outcome.trashedItem)};
}

bool SelfUninstallFiles::putBack(const fs::path& inTrash, const fs::path& original) const {
    // Never over something that took the folder's place meanwhile.
    if (calls_.renameAt(AT_FDCWD, inTrash.c_str(), AT_FDCWD, original.c_str()) != 0) return false;
    // For "T/files/Vantorel" this is "T/info/Vantorel.trashinfo". The unlink result is ignored, as
    // the folder is already back by then.
    const fs::path info = inTrash.parent_path().parent_path() / "info" / (inTrash.filename().string() + ".trashinfo");
    calls_.unlinkAt(AT_FDCWD, info.c_str(), 0);
    return true;
}

// ---- The bundle ---------------------------------------------------------------------

std::optional<Refusal> SelfUninstallFiles::appRefusal() const {
    if (places_.bundle.empty()) return Refusal::notAnApp;
    return evaluateApp(readFacts(places_.bundle, probes_), places_.bundleIdentifier);
}

SelfUninstallAppMove SelfUninstallFiles::moveApp() const {
    if (places_.bundle.empty()) return SelfUninstallAppMove::refused(Refusal::notAnApp);
    // Judged anew even if `appRefusal` has just passed, as the disk may have changed in between.
    const auto facts = readFacts(places_.bundle, probes_);
    if (auto refusal = evaluateApp(facts, places_.bundleIdentifier)) return SelfUninstallAppMove::refused(*refusal);
    // The folder judged above, and no other put at its path since.
    const auto outcome = Trash::moveToTrash(places_.bundle, Trash::ExpectedItem{facts.device, facts.inode}, calls_);
    return outcome.moved() ? SelfUninstallAppMove::moved() : SelfUninstallAppMove::failed();
}

// ---- Quitting -----------------------------------------------------------------------

namespace SelfUninstallQuit {

namespace {

std::mutex markLock;
std::optional<fs::path> marked;
// Read by the exit handler, when other statics may already be gone.
char fileAtExit[4096];
std::atomic<bool> exitHandlerRegistered{false};

void removeDefaults(const char* file) {
    if (!file || !*file) return;
    ::unlink(file);
    const fs::path folder = fs::path(file).parent_path();
    ::rmdir(folder.c_str());  // only when empty
}

void removeAtExit() {
    removeDefaults(fileAtExit);
}

}  // namespace

void markDefaultsForRemoval(const fs::path& defaultsFile) {
    std::lock_guard lock(markLock);
    marked = defaultsFile;
}

void unmarkDefaults() {
    std::lock_guard lock(markLock);
    marked.reset();
}

bool clearsDefaultsOnQuit() {
    std::lock_guard lock(markLock);
    return marked.has_value();
}

void finishQuit() {
    std::optional<fs::path> file;
    {
        std::lock_guard lock(markLock);
        file = marked;
    }
    // 4095 bytes is the longest path that fits with its terminator; a longer one is removed
    // neither now nor at exit.
    if (!file || file->string().size() >= sizeof(fileAtExit)) return;
    removeDefaults(file->c_str());
    // `strncpy` fills the rest with zeros, so a shorter path leaves no tail of an earlier one, and
    // the array's last byte is not written and stays zero.
    std::strncpy(fileAtExit, file->c_str(), sizeof(fileAtExit) - 1);
    // `exchange` returns the old value, so repeated calls register the handler once.
    if (!exitHandlerRegistered.exchange(true)) std::atexit(removeAtExit);
}

}  // namespace SelfUninstallQuit

}  // namespace vantorel
