/*
 * Walks a set of root folders and streams a row for each file, virtual machine bundle or Safari
 * download bundle that is large and old enough, then sends one closing summary. The options move
 * into a Run, which fills in defaults, resolves all roots and then walks them in order. Within a
 * walk, entries go through handle or handleFolder, and whatever may qualify passes offer and
 * listed on its way to the sink. The walks share the summary, the set of rows already sent and the
 * apps seen. walkFolder has to set the current walk and its exclusions before entries are handled.
 * A cancelled run ends without a summary, though rows may already have been sent.
 */
#include "Services/LargeFiles/Scan/LargeFileScanner.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "Platform/AppBundles.h"
#include "Platform/CloudItemState.h"
#include "Platform/Descriptor.h"
#include "Platform/LocalDisk.h"
#include "Platform/PlatformRoots.h"
#include "Platform/RunningApps.h"
#include "Services/Apps/DriveAppMemory.h"
#include "Services/Deletion/Report/FileProtection.h"
#include "Services/LargeFiles/ICloudDownloadPolicy.h"
#include "Services/LargeFiles/LargeFileScanPolicy.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Utilities/FileIdentity.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/Formatting.h"
#include "Utilities/PackageNames.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/TestHost.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace {

// O_NOFOLLOW refuses a folder that was replaced by a link after it was listed, and O_CLOEXEC keeps
// the descriptor out of programs started meanwhile.
constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// This is only a request: a file system may leave fields out, so blocks and times are used only
// after testing stx_mask.
constexpr unsigned fileMask = STATX_TYPE | STATX_SIZE | STATX_BLOCKS | STATX_ATIME | STATX_MTIME;

Date dateOf(const statx_timestamp& time) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(time.tv_sec) +
                                                           std::chrono::nanoseconds(time.tv_nsec)));
}

// A link to an existing folder counts as existing and a dangling link does not. Any failure of
// stat, such as a denied parent folder, also reads as missing.
bool existsFollowingLinks(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Seconds of local wall-clock time, so whole days follow the calendar.
long long localSeconds(Date date) {
    const time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    struct tm local {};
    if (!::localtime_r(&seconds, &local)) return seconds;
    // At UTC+2 the offset is 7200, so 1,000,000 becomes 1,007,200. If the local time cannot be
    // worked out, the line above falls back to plain UTC seconds.
    return static_cast<long long>(seconds) + local.tm_gmtoff;
}

// The mount a folder lies on: the kernel's mount id where it tells it (a
// bind mount shares its device with the folder it shows), else the device.
struct WalkMount {
    // Part of the comparison, so a mount id never equals a device number that happens to have the
    // same value.
    bool byMountID = false;
    uint64_t value = 0;
    bool operator==(const WalkMount&) const = default;
};

// AT_EMPTY_PATH asks about the open descriptor itself, so the answer belongs to the folder being
// read even if its path changes. Without an answer walkFolder skips its mount check.
std::optional<WalkMount> walkMountOf(int folder) {
    struct statx status {};
    if (::statx(folder, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0) return std::nullopt;
    if (status.stx_mask & STATX_MNT_ID) return WalkMount{true, status.stx_mnt_id};
    // Major and minor share one value without overlapping: device 8:1 gives 8 * 2^32 + 1 =
    // 34,359,738,369.
    return WalkMount{false, (uint64_t(status.stx_dev_major) << 32) | status.stx_dev_minor};
}

// One root and how to treat it. bundlesOnly lists virtual machine bundles and no plain files;
// downloadOnly lists only items whose iCloud download can be removed. The last three fields are
// filled in before walking starts; exists without walked means the root is there but must not be
// walked.
struct Walk {
    fs::path root;
    bool bundlesOnly = false;
    bool downloadOnly = false;
    bool exists = false;
    std::optional<fs::path> walked;
    std::optional<FileIdentity> identity;
};

// An item known by its parent folder's identity and its own name, so reaching it by two different
// paths gives equal entries. Hard links in different folders stay separate.
struct ListedEntry {
    FileIdentity folder;
    std::string name;
    bool operator==(const ListedEntry&) const = default;
};

struct ListedEntryHash {
    size_t operator()(const ListedEntry& entry) const {
        return std::hash<FileIdentity>{}(entry.folder) ^ (std::hash<std::string>{}(entry.name) << 1);
    }
};

// One run of the scan: its fixed values, what it has listed so far and the
// summary it builds.
class Run {
public:
    Run(LargeFileScanner::Options options, EventStream<LargeFileScanEvent>::Sink& sink)
        : options_(std::move(options)), sink_(sink), summary_(options_.minBytes) {}

    // Serves one call per Run, because the summary is moved out at the end.
    void operator()() {
        const fs::path home = options_.home.value_or(PlatformRoots::current().home);
        home_ = home;
        now_ = options_.now.value_or(Clock::shared()->now());
        // Must be set before the first walk: listed reads it without testing whether it holds a
        // value.
        if (!options_.installedApps) options_.installedApps = LargeFileScanner::installedVirtualMachineApps();
        if (!options_.isAppRunning)
            options_.isAppRunning = [](const std::string& id) { return RunningApps::shared()->isAppRunning(id); };
        if (!options_.isExcluded)
            options_.isExcluded = [](const fs::path& path) { return ExcludedPathsStore::isExcluded(path); };
        // Exclusions are tested in two ways: these are narrowed to each root and matched by
        // relative path while walking, whereas isExcluded is asked with the full path shortly
        // before something is listed or counted.
        const auto exclusions = options_.exclusions.value_or(ScanExclusions{ExcludedPathsStore::allExcludedPaths()});
        const fs::path volumes = options_.volumes.value_or(PlatformRoots::current().volumes);
        const auto isLocalDisk = options_.isLocalDisk ? options_.isLocalDisk : isOnLocalDisk;

        const auto environment = options_.environment.value_or(AIModelScanPolicy::processEnvironment());
        // handleFolder passes over these folders by comparing text with the walked path, hence the
        // resolved spellings.
        for (const auto& root : AIModelScanPolicy::rootsInsideLargeFileScan(home, environment)) {
            const std::string resolved = resolvedPath(root);
            aiRoots_.insert(resolved);
            aiRoots_.insert("/private" + resolved);
        }

        std::vector<Walk> walks;
        // A caller that names its own roots gets just those; the iCloud and virtual machine roots
        // are then empty unless they are given too.
        const bool rootsGiven = options_.roots.has_value();
        for (const auto& root : options_.roots.value_or(LargeFileScanPolicy::scanRoots(home)))
            walks.push_back(Walk{root, false, false, false, {}, {}});
        const auto iCloudRoots = options_.iCloudDriveRoots.value_or(
            rootsGiven ? std::vector<fs::path>{} : std::vector<fs::path>{LargeFileScanPolicy::iCloudDriveRoot(home)});
        for (const auto& root : iCloudRoots) walks.push_back(Walk{root, false, true, false, {}, {}});
        const auto machineRoots = options_.virtualMachineRoots.value_or(
            rootsGiven ? std::vector<fs::path>{} : LargeFileScanPolicy::virtualMachineRoots(home));
        for (const auto& root : machineRoots) walks.push_back(Walk{root, true, false, false, {}, {}});

        // All roots are resolved before any is walked, because isCovered also compares a root with
        // those later in the list.
        for (auto& walk : walks) {
            walk.exists = existsFollowingLinks(walk.root);
            if (walk.exists) walk.walked = LargeFileScanPolicy::walkedFolder(walk.root, home, volumes, isLocalDisk);
            if (walk.walked) walk.identity = FileIdentity::of(walk.walked->string());
        }

        for (size_t index = 0; index < walks.size(); ++index) {
            if (sink_.isCancelled()) return;
            const Walk& walk = walks[index];
            if (!walk.exists) continue;
            const auto scoped = exclusions.scoped(resolvedPath(walk.root));
            // A root that is excluded as a whole is reported neither as checked nor as unreadable.
            if (scoped.coversRoot) continue;
            if (!walk.walked) {
                // Roots searched only for bundles stay out of the summary here and below, whatever
                // becomes of them.
                if (!walk.bundlesOnly)
                    summary_.unreadableRoots.push_back(
                        {walk.root, LargeFileScanner::unwalkedLinkReason(walk.root, home)});
                continue;
            }
            if (isCovered(walks, index)) {
                // The covering walk handles this root's files, so it still counts as checked.
                if (!walk.bundlesOnly) summary_.checkedRoots.push_back(walk.root);
                continue;
            }
            const auto failure = walkFolder(walk, scoped);
            // walkFolder returns no failure when cancelled, just as when it finishes, so this test
            // must come before the root is marked as checked.
            if (sink_.isCancelled()) return;
            if (walk.bundlesOnly) continue;
            if (failure)
                summary_.unreadableRoots.push_back({walk.root, *failure});
            else
                summary_.checkedRoots.push_back(walk.root);
        }
        if (sink_.isCancelled()) return;
        // Reached only when the run was not cancelled, so a list of apps cut short is not handed
        // on.
        if (options_.appBundlesFound)
            options_.appBundlesFound(appBundles_);
        else
            DriveAppMemory::recordFound(appBundles_, AppFolders::Places::live(), now_, TestHost::isActive());
        sink_.send(LargeFileScanEvents::Finished{std::move(summary_)});
    }

private:
    struct Folder {
        std::string path;      // standardized, as walked
        std::string relative;  // below the walked folder, "" for it
    };

    // Folders are read whole while open and closed before their sub-folders
    // are opened, so a walk of any depth holds one descriptor; only the
    // names still to visit are kept.
    std::optional<std::string> walkFolder(const Walk& walk, const ScanExclusions::Scoped& scoped) {
        // Both point at the caller's objects for the length of this walk; handle, handleFolder and
        // listed read them instead of taking them as arguments.
        walk_ = &walk;
        scoped_ = &scoped;
        std::vector<Folder> pending;
        const std::string top = standardizedPath(*walk.walked);
        std::optional<WalkMount> rootMount;
        {
            // The enclosing block closes the root's descriptor before the first sub-folder is
            // opened.
            Descriptor folder(open(AT_FDCWD, top.c_str()));
            if (!folder.valid()) {
                const int error = errno;
                // An empty reason is still a failure: a root that vanished since the existence
                // check is reported as unreadable, without a message.
                if (error == ENOENT || error == ENOTDIR) return std::string();
                return std::string(std::strerror(error));
            }
            rootMount = walkMountOf(folder.get());
            // The descriptor is still open here, so errno is the one the failed listing left. Rows
            // sent from earlier entries stay sent.
            if (!read(folder, {top, ""}, pending)) return std::string(std::strerror(errno));
        }
        while (!pending.empty() && !sink_.isCancelled()) {
            // Taking from the back makes this depth first: the sub-folder found last is visited
            // next.
            Folder next = std::move(pending.back());
            pending.pop_back();
            Descriptor folder(open(AT_FDCWD, next.path.c_str()));
            if (!folder.valid()) continue;  // errors below the root are passed over
            // A folder mounted below the root (a drive, or an overlay or
            // mirror of a folder already walked) would show files twice or
            // reach where no root was named: like `find -xdev`, the walk
            // stays on its root's mount.
            if (const auto mount = walkMountOf(folder.get()); rootMount && mount && *mount != *rootMount) continue;
            // The result is ignored on purpose, as with a failed open: one unreadable sub-folder
            // does not make the whole root unreadable.
            read(folder, next, pending);
        }
        return std::nullopt;
    }

    // A replacement from the options must set errno when it fails, since walkFolder turns it into
    // the reason for an unreadable root.
    int open(int at, const char* name) const {
        if (options_.openFolder) return options_.openFolder(at, name);
        return ::openat(at, name, folderOpenFlags);
    }

    // Handles every entry of one folder; false when the listing failed.
    bool read(const Descriptor& folder, const Folder& where, std::vector<Folder>& pending) {
        // One buffer per thread is enough because read never calls itself: sub-folders go to
        // pending. The alignment suits the 64-bit fields of dirent64.
        alignas(8) static thread_local char buffer[64 * 1024];
        for (;;) {
            const auto length = ::getdents64(folder.get(), buffer, sizeof buffer);
            if (length < 0) return false;
            if (length == 0) return true;
            for (long offset = 0; offset < length;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
                // Records differ in length. Stepping on before the tests below matters: otherwise
                // skipping a hidden entry would read the same record forever.
                offset += entry->d_reclen;
                // Stopping is not a failed listing, so this returns true and leaves it to the
                // callers to test the sink.
                if (sink_.isCancelled()) return true;
                // Hidden entries (and "." and "..") are not part of the walk.
                if (entry->d_name[0] == '.') continue;
                handle(folder.get(), where, entry->d_name, entry->d_type, pending);
            }
        }
    }

    void handle(int folder, const Folder& where, const char* name, unsigned char type, std::vector<Folder>& pending) {
        struct statx status;
        bool hasStatus = false;
        // Some file systems do not tell the type while listing. Anything that is neither folder
        // nor regular file is then treated like a link and dropped; if statx fails, the type stays
        // unknown and the entry is dropped too. A status read here is reused below.
        if (type == DT_UNKNOWN) {
            hasStatus = ::statx(folder, name, AT_SYMLINK_NOFOLLOW, fileMask, &status) == 0;
            if (hasStatus) type = S_ISDIR(status.stx_mode) ? DT_DIR : S_ISREG(status.stx_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) return handleFolder(where, name, pending);
        // Folders have already left by now, so a walk for bundles alone still descends but ignores
        // plain files.
        if (walk_->bundlesOnly || type != DT_REG) return;
        if (isUserExcluded(where, name)) return;
        if (!hasStatus && ::statx(folder, name, AT_SYMLINK_NOFOLLOW, fileMask, &status) != 0) return;
        // The entry may have been replaced between the listing and the status call.
        if (!S_ISREG(status.stx_mode)) return;
        // Size means space taken on disk. statx counts blocks in units of 512 bytes, so 2048
        // blocks are 1,048,576 bytes. The logical length stands in only where no block count is
        // given.
        const bool hasBlocks = status.stx_mask & STATX_BLOCKS;
        const int64_t allocated = hasBlocks ? static_cast<int64_t>(status.stx_blocks) * 512 : 0;
        const int64_t logical = static_cast<int64_t>(status.stx_size);
        const int64_t size = hasBlocks ? allocated : logical;
        // Almost every file is smaller than the threshold: it costs nothing
        // more than its status.
        if (size < options_.minBytes && !(hasBlocks && allocated == 0 && logical >= options_.minBytes)) return;
        // The later of access and modification counts as last use; a time the file system did not
        // supply becomes the distant past and cannot win.
        const Date lastUsed = std::max(status.stx_mask & STATX_ATIME ? dateOf(status.stx_atime) : distantPast(),
                                       status.stx_mask & STATX_MTIME ? dateOf(status.stx_mtime) : distantPast());
        const fs::path path = where.path + "/" + name;
        // With minBytes at 100,000,000, a file of 5,000,000,000 logical bytes and no blocks gets
        // here, while one with 8 blocks (4096 bytes) has already returned.
        if (size < options_.minBytes) {
            // No block on disk. Only a cloud drive's placeholder holds its
            // content elsewhere: counted, never listed. Any other such file
            // is sparse, and like every file it is judged by the space it
            // takes, which is none: neither listed nor counted.
            const bool ubiquitous = CloudItemState::isUbiquitousItem(path).value_or(false);
            if (!ubiquitous) return;
            if (options_.staleDays >= 1 && !LargeFileScanner::passesStaleFilter(lastUsed, options_.staleDays, now_))
                return;
            if (options_.isExcluded(path)) return;
            // The logical length is added, since the space taken is zero.
            summary_.addCloudOnly(LargeFileScanSummary::CloudProvider::provider(path, ubiquitous, home_), logical);
            return;
        }
        offer(path, size, lastUsed);
    }

    // The first case that settles a folder ends the method, so the special kinds stand before the
    // general drops, and only a folder that passes them all is queued.
    void handleFolder(const Folder& where, const char* name, std::vector<Folder>& pending) {
        const std::string path = where.path + "/" + name;
        const std::string extension = lowercasedExtension(name);
        // An app is never a row nor entered, but where it lies tells that it
        // is installed.
        if (extension == "app") appBundles_.push_back(path);
        // Applies to each kind of walk. handleBundle tests the user's exclusions itself.
        if (virtualMachineApp(extension)) return handleBundle(where, name, path, true);
        const bool userExcluded = isUserExcluded(where, name);
        if (!walk_->bundlesOnly) {
            if (extension == "download" && LargeFileScanPolicy::isSafariDownloadBundle(path, home_))
                return handleBundle(where, name, path, false);
            if (!userExcluded && LargeFileScanSummary::isSkippedLibraryExtension(extension)) {
                if (options_.isExcluded(path)) return;
                // Libraries are measured for the summary and never become rows. Cancelling may
                // leave a partial sum here, but a cancelled run does not send its summary.
                const auto measured = FolderSizing::walkedSize(path, false, [this] { return sink_.isCancelled(); });
                if (measured.bytes >= options_.minBytes) summary_.skippedLibraries.push_back({path, measured.bytes});
                return;
            }
        }
        // Leaving a folder out of pending leaves out everything below it as well.
        if (userExcluded || LargeFileScanPolicy::isExcludedDirectory(path)) return;
        if (!aiRoots_.empty() && aiRoots_.contains(path)) return;
        // Packages are items, never entered.
        if (PackageNames::isPackageName(name)) return;
        pending.push_back({path, relativeOf(where, name)});
    }

    // Turns a whole bundle into one candidate row. The exclusion and in-use tests come first
    // because measuring walks the entire bundle.
    void handleBundle(const Folder& where, const char* name, const std::string& path, bool isVirtualMachine) {
        if (isUserExcluded(where, name)) return;
        if (isVirtualMachine && LargeFileScanPolicy::virtualMachineIsInUse(path, options_.isAppRunning)) return;
        const auto measured = FolderSizing::walkedSize(path, false, [this] { return sink_.isCancelled(); });
        offer(path, measured.bytes, measured.lastUsed);
    }

    // Only rows that passed listed are remembered, so an item turned down by a downloadOnly walk
    // can still be listed by another walk that reaches it.
    void offer(const fs::path& path, int64_t size, Date lastUsed) {
        auto row = listed(path, size, lastUsed);
        if (row && isFirstListing(*row)) sink_.send(LargeFileScanEvents::File{std::move(*row)});
    }

    std::optional<LargeFile> listed(const fs::path& path, int64_t size, Date lastUsed) {
        // Files were tested against this already, but bundles arrive here straight from measuring.
        if (size < options_.minBytes) return std::nullopt;
        if (!LargeFileScanner::passesStaleFilter(lastUsed, options_.staleDays, now_)) return std::nullopt;
        if (FileProtection::blocksRemoval(path.string())) return std::nullopt;
        if (options_.isExcluded(path)) return std::nullopt;
        const bool downloadOnly = walk_->downloadOnly;
        bool syncs = false, removable = false;
        const auto ubiquitous = CloudItemState::isUbiquitousItem(path);
        // No value means the cloud state could not be told. A downloadOnly walk drops such an
        // item; other walks list it as one that does not sync.
        if (!ubiquitous && downloadOnly) return std::nullopt;
        if (ubiquitous && *ubiquitous) {
            syncs = true;
            removable = ICloudDownloadPolicy::evaluate(path, home_, now_).decision == ICloudDownloadDecision::evictable;
        }
        // In a downloadOnly walk this also drops items known not to be in the cloud, whose
        // removable is still false.
        if (downloadOnly && !removable) return std::nullopt;

        const std::string name = path.filename().string();
        const std::string extension = lowercasedExtension(name);
        auto kind = LargeFileKinds::forExtension(extension);
        if (kind)
            if (auto* machine = std::get_if<LargeFileKinds::VirtualMachine>(&*kind))
                machine->appInstalled = options_.installedApps->contains(machine->app);
        LargeFile::Fields fields;
        fields.path = path;
        fields.sizeBytes = size;
        fields.lastUsed = lastUsed;
        fields.category = largeFileCategory(extension);
        fields.syncsWithICloud = syncs;
        // Rows from a downloadOnly walk offer removal of the download alone; the test above made
        // sure that it is possible.
        fields.canMoveToTrash = !downloadOnly;
        fields.canRemoveDownload = removable;
        fields.kind = std::move(kind);
        return LargeFile::make(std::move(fields), home_);
    }

    // Drops an item that overlapping walks reach twice. If its folder cannot be identified the row
    // goes through, at the risk of a duplicate rather than a lost row.
    bool isFirstListing(const LargeFile& row) {
        const auto folder = FileIdentity::of(parentPath(row.id));
        if (!folder) return true;
        return listed_.insert({*folder, lastComponent(row.id)}).second;
    }

    // Gives "c" directly below the walked folder and "a/b/c" inside "a/b", with no leading slash,
    // the form in which the scoped exclusions are asked.
    std::string relativeOf(const Folder& where, const char* name) const {
        return where.relative.empty() ? std::string(name) : where.relative + "/" + name;
    }

    bool isUserExcluded(const Folder& where, const char* name) const {
        // Testing for emptiness first spares building a path for every entry when nothing is
        // excluded.
        return !scoped_->isEmpty() && scoped_->contains(relativeOf(where, name));
    }

    // Another walk already covers this folder: one that walks a folder
    // holding it, or an earlier one of the same folder.
    static bool isCovered(const std::vector<Walk>& walks, size_t index) {
        const Walk& walk = walks[index];
        // A walk for bundles always runs; isFirstListing drops rows it would repeat.
        if (walk.bundlesOnly || !walk.walked || !walk.identity) return false;
        std::unordered_set<FileIdentity> ancestors;
        std::string current = resolvedPath(*walk.walked);
        // From /a/b/c this collects /a/b, /a and /, not the folder itself. Comparing identities
        // rather than text also matches a root that is spelled differently.
        while (current != "/" && !current.empty()) {
            current = parentPath(current);
            if (auto identity = FileIdentity::of(current)) ancestors.insert(*identity);
        }
        for (size_t other = 0; other < walks.size(); ++other) {
            const Walk& candidate = walks[other];
            // Walks limited to bundles or downloads list too little to stand in for another.
            if (other == index || candidate.bundlesOnly || candidate.downloadOnly || !candidate.identity) continue;
            if (ancestors.contains(*candidate.identity)) return true;
            // The index decides between equal folders: if walks 0 and 2 share one, 2 is covered
            // and 0 runs. Without it each would cover the other and neither would run.
            if (*candidate.identity == *walk.identity && other < index) return true;
        }
        return false;
    }

    // Must stay declared before summary_, which the constructor builds from options_.minBytes:
    // members are initialised in declaration order.
    LargeFileScanner::Options options_;
    EventStream<LargeFileScanEvent>::Sink& sink_;
    LargeFileScanSummary summary_;
    fs::path home_;
    Date now_{};
    std::unordered_set<std::string> aiRoots_;
    // Kept for the whole run, not per walk, so repeats are caught across roots.
    std::unordered_set<ListedEntry, ListedEntryHash> listed_;
    std::vector<fs::path> appBundles_;
    const Walk* walk_ = nullptr;
    const ScanExclusions::Scoped* scoped_ = nullptr;
};

}  // namespace

// The closure is mutable so that it can move its options on into the Run, which makes it good for
// one call.
EventStream<LargeFileScanEvent> LargeFileScanner::scanEvents(Options options) {
    return EventStream<LargeFileScanEvent>::make(
        [options = std::move(options)](EventStream<LargeFileScanEvent>::Sink& sink) mutable {
            Run(std::move(options), sink)();
        });
}

EventStream<LargeFileScanEvent> LargeFileScanner::scanEvents(int64_t minBytes, int staleDays) const {
    Options options;
    options.minBytes = minBytes;
    options.staleDays = staleDays;
    return scanEvents(std::move(options));
}

std::set<VirtualMachineApp> LargeFileScanner::installedVirtualMachineApps() {
    std::set<VirtualMachineApp> installed;
    for (const auto app : allVirtualMachineApps)
        if (AppBundles::urlForBundleIdentifier(std::string(bundleID(app)))) installed.insert(app);
    return installed;
}

// Both paths are resolved so that the home prefix can be recognised even when home is itself
// reached through a link.
std::string LargeFileScanner::unwalkedLinkReason(const fs::path& root, const fs::path& home) {
    return formatLocalized("It links to %@, which Large Files doesn't scan.",
                           {abbreviatingHome(resolvedPath(root), resolvedPath(home))});
}

bool LargeFileScanner::passesStaleFilter(Date lastUsed, int staleDays, Date now) {
    if (staleDays <= 0) return true;
    // Noon to noon across a spring clock change is 23 real hours but 86,400 local seconds, so it
    // still counts as one day.
    const long long seconds = localSeconds(now) - localSeconds(lastUsed);
    // Rounds down on both sides of zero. Last used 9 days and 23 hours ago gives 9 and fails a
    // limit of 10; one second in the future gives -(86400 / 86400) = -1, which passes no positive
    // limit.
    const long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    return days >= staleDays;
}

}  // namespace vantorel
