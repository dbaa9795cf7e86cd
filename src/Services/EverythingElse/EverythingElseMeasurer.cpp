/*
 * Measures the folders of a root plan and reports what it finds as a stream of events. Each run
 * first announces the plan, then the command-line tools and the used size of the system volume if
 * they are available, and then measures the roots on several threads. Each root ends as measured
 * or skipped, unless the run is stopped, and a Steam games folder also yields the games its
 * manifests name. The results of the roots arrive in plan order, while progress is sent straight
 * from the worker threads.
 */
#include "Services/EverythingElse/EverythingElseMeasurer.h"

#include <algorithm>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Platform/AppBundles.h"
#include "Platform/PlatformRoots.h"
#include "Platform/ToolPaths.h"
#include "Services/Apps/AppDotFolderCatalog.h"
#include "Services/CommandLineTools/Scan/CommandLineToolCatalog.h"
#include "Services/CommandLineTools/Scan/CommandLineToolScanPolicy.h"
#include "Services/EverythingElse/EverythingElseRootPlan.h"
#include "Platform/AsciiCase.h"
#include "Services/EverythingElse/SteamLibrary.h"
#include "Services/LargeFiles/AIModelScanPolicy.h"
#include "Services/Safety/ProtectedLocations.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/ProcessRunner.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace fs = std::filesystem;
namespace E = EverythingElseMeasureEvents;
using Root = EverythingElseMeasureRoot;
using Kind = Root::Kind;
using Events = std::vector<EverythingElseMeasureEvent>;
using Sink = EventStream<EverythingElseMeasureEvent>::Sink;

namespace {

constexpr size_t rootsAtOnce = 3;
constexpr double diskutilTimeout = 30;

// Any error, even halfway through, gives an empty list, so callers never work with part of a
// folder. An unreadable folder therefore looks the same as an empty one.
std::vector<std::string> entryNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (error) names.clear();
    return names;
}

// Follows symbolic links, so the answer is the device of the target. A path that doesn't exist
// gives no device.
std::optional<dev_t> deviceOf(const fs::path& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status.st_dev;
}

bool isDirectory(const fs::path& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// An empty file gives an empty string, while a file that can't be opened or read gives nullopt.
std::optional<std::string> readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

bool keepsByName(const Root& root, std::string_view name) {
    switch (root.kind) {
    case Kind::hiddenChildren:
        return name.starts_with('.') && !EverythingElseRootPlan::ignoredHiddenFolders().contains(std::string(name));
    case Kind::childrenExcept:
        // The entry's name is lowercased before the lookup, so the names in exceptNames must be
        // stored in lowercase to have an effect.
        return !root.exceptNames.contains(lowercased(name));
    case Kind::children:
    case Kind::whole:
        return true;
    }
    return true;
}

// One level of the root: its child folders sized, its loose files summed.
// None when the root cannot be listed.
std::optional<EverythingElseMeasuredRoot> measureChildren(const Root& root, ScanAccess access, const fs::path& home,
                                                          const std::function<void(double)>& progress,
                                                          std::stop_token stop) {
    const auto rootPath = standardizedPath(root.url);
    DIR* folder = ::opendir(rootPath.c_str());
    if (!folder) return std::nullopt;
    const bool listsHidden = root.kind == Kind::hiddenChildren;
    // Loose files count for the children kind alone. The other two kinds listed here take just a
    // selection of a folder's entries, and their loose files are left out of the result.
    const bool countsLoose = root.kind == Kind::children;
    int64_t loose = 0;
    std::vector<fs::path> folders;
    const int descriptor = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        // Dotted names pass for hiddenChildren only, so for the other kinds hidden files are
        // missing from the loose total too.
        if (!listsHidden && name.starts_with('.')) continue;
        if (!keepsByName(root, name)) continue;
        struct stat status;
        // Looks the entry up relative to the open folder and doesn't follow links, so a link to a
        // large folder is never walked or counted as that folder. An entry that vanished since it
        // was listed is passed over.
        if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(status.st_mode)) {
            if (countsLoose) loose += static_cast<int64_t>(status.st_size);
        } else if (!S_ISDIR(status.st_mode)) {
            // st_blocks counts units of 512 bytes whatever the file system's block size, so this
            // is the space taken on disk and not the length of the file. A file of 100 bytes in a
            // 4096-byte block has 8 units and counts as 4096.
            if (countsLoose) loose += static_cast<int64_t>(status.st_blocks) * 512;
        } else {
            fs::path child = fs::path(rootPath) / std::string(name);
            // With limited access, folders outside the permitted set are dropped here, before the
            // sizing below would walk into them.
            if (access == ScanAccess::full || EverythingElseRootPlan::isReadableByLimitedWalk(child, home))
                folders.push_back(std::move(child));
        }
    }
    ::closedir(folder);
    if (stop.stop_requested()) return std::nullopt;

    FolderSizing::Sizes sizes;
    if (!folders.empty())
        sizes = FolderSizing::directorySizes(
            folders, FolderSizing::Split::adaptive, true, {},
            [&progress](size_t finished, size_t count) {
                // The lower bound of one avoids dividing by zero if the count is ever reported as
                // zero.
                progress(static_cast<double>(finished) / static_cast<double>(std::max<size_t>(count, 1)));
            },
            stop);
    std::vector<OverviewSizedItem> items;
    items.reserve(folders.size());
    // Goes through the folders and not the size table, so the items keep the order of the listing.
    // A folder without a size is left out instead of being shown as zero.
    for (const auto& child : folders) {
        const auto found = sizes.find(child.native());
        if (found != sizes.end()) items.emplace_back(child.native(), found->second);
    }
    return EverythingElseMeasuredRoot(root, std::move(items), loose);
}

// Runs on a worker thread and returns the events that close one root. An empty list means that the
// run was stopped. The flag in Skipped tells a root locked for lack of access from one that is
// absent or couldn't be measured.
Events measure(const Root& root, ScanAccess access, const fs::path& home, Sink& sink) {
    const auto stop = sink.stopToken();
    if (stop.stop_requested()) return {};
    if (root.isLockedWithoutAccess) return {E::Skipped{root, true}};
    if (!isDirectory(root.url)) return {E::Skipped{root, false}};
    if (root.kind == Kind::whole) {
        const auto size = FolderSizing::directoryByteSizeIfMeasurable(root.url, true, stop);
        if (stop.stop_requested()) return {};
        if (!size) return {E::Skipped{root, false}};
        return {E::Measured{EverythingElseMeasuredRoot(root, *size)}};
    }
    auto measured = measureChildren(
        root, access, home,
        [&](double fraction) {
            // Progress bypasses the ordered delivery, so a later root can report progress before
            // the results of an earlier one have been sent. The sink is used from several threads
            // at once here.
            sink.send(E::Progress{root, fraction});
        },
        stop);
    // This must come before the check of the result. A stopped measurement also returns nullopt
    // and would otherwise be reported as a skipped root.
    if (stop.stop_requested()) return {};
    if (!measured) return {E::Skipped{root, false}};
    Events events{E::Measured{std::move(*measured)}};
    if (auto games = EverythingElseMeasurer::steamGames(root.url); !games.empty())
        events.push_back(E::SteamGames{std::move(games)});
    return events;
}

// Measures the roots at most three at a time and yields their events in
// plan order; a root that ends early waits for the ones before it.
void measureRoots(const std::vector<Root>& roots, ScanAccess access, const fs::path& home, Sink& sink) {
    std::mutex lock;
    std::condition_variable finishedOne;
    std::map<size_t, Events> pending;
    // Declared after the lock, the condition and the table, because the threads use all three.
    // Locals are destroyed in reverse order, so the threads are joined before those go away, even
    // when an exception ends the function.
    std::vector<std::jthread> children;
    children.reserve(roots.size());
    size_t started = 0;
    size_t finished = 0;
    size_t handled = 0;
    size_t nextToDeliver = 0;

    // The index is captured by value, since started has moved on by the time the thread runs. The
    // other captures are references to locals, which is why every thread must end before this
    // function returns.
    const auto start = [&] {
        const size_t index = started++;
        children.emplace_back([&, index] {
            auto events = measure(roots[index], access, home, sink);
            std::lock_guard guard(lock);
            pending.emplace(index, std::move(events));
            ++finished;
            finishedOne.notify_all();
        });
    };
    std::unique_lock guard(lock);
    while (started < std::min(roots.size(), rootsAtOnce)) start();
    bool cancelled = false;
    while (handled < started) {
        // Each pass accounts for one finished root, even if several finished during the wait.
        // Comparing the two counters means that a notification sent while nobody was waiting is
        // not lost.
        finishedOne.wait(guard, [&] { return finished > handled; });
        ++handled;
        // Once the consumer has gone, no later root starts and nothing more
        // is delivered; the roots under way are still awaited.
        cancelled = cancelled || sink.isCancelled();
        if (cancelled) continue;
        // Suppose roots 0, 1 and 2 are running and 2 ends first. Its events stay in pending, yet
        // root 3 may start at once. When 0 ends its events go out, and when 1 ends those of 1 and
        // 2 follow in the same loop.
        for (auto found = pending.find(nextToDeliver); found != pending.end(); found = pending.find(nextToDeliver)) {
            auto events = std::move(found->second);
            pending.erase(found);
            ++nextToDeliver;
            // The lock is released while sending, so a slow consumer doesn't hold up workers that
            // want to hand in results. The events were moved out and the entry erased beforehand,
            // and the table is searched again afterwards because it may have changed.
            guard.unlock();
            for (auto& event : events) sink.send(std::move(event));
            guard.lock();
        }
        // One root starts for each one accounted for, which keeps the number running within the
        // limit.
        if (started < roots.size()) start();
    }
    guard.unlock();
    for (auto& child : children) child.join();
}

}  // namespace

EverythingElseMeasurer::Environment EverythingElseMeasurer::Environment::live() {
    return {
        [](const fs::path& home) {
            return CommandLineToolScanPolicy::pairedInstalls(home, CommandLineToolCatalog::shared(),
                                                             AppDotFolderCatalog::shared(),
                                                             AIModelScanPolicy::processEnvironment());
        },
        [](const fs::path& home) { return EverythingElseMeasurer::systemVolumeUsedBytes(home); },
    };
}

EverythingElseMeasurer::EverythingElseMeasurer(Environment environment) : environment_(std::move(environment)) {}

EventStream<EverythingElseMeasureEvent> EverythingElseMeasurer::measureStream(
    ScanAccess access, std::optional<fs::path> homeArgument, std::optional<std::vector<fs::path>> steamLibraryArgument,
    std::optional<std::vector<fs::path>> otherHomesArgument, std::optional<fs::path> usersFolderArgument,
    bool readsSystemVolume) const {
    // The lambda takes copies of the arguments and of the environment, so the stream doesn't
    // depend on this measurer staying alive. Finding the folders happens inside it, as part of the
    // stream's work and not of the call.
    return EventStream<EverythingElseMeasureEvent>::make([=, environment = environment_](Sink& sink) {
        const fs::path home = standardizedPath(homeArgument.value_or(PlatformRoots::current().home));
        const fs::path usersFolder = usersFolderArgument.value_or(home.parent_path());
        const auto homeNames = entryNames(home);
        // A list passed in replaces the search on disk, even when it is empty. Only a missing
        // argument starts the search.
        const auto libraries = steamLibraryArgument ? *steamLibraryArgument : steamLibraries(home, access);
        const auto otherHomes = otherHomesArgument ? *otherHomesArgument : otherUserHomes(home, usersFolder);
        const auto roots = EverythingElseRootPlan::roots(home, access, libraries, otherHomes, homeNames, usersFolder);
        run(environment, access, home, roots, readsSystemVolume, sink);
    });
}

// Takes a finished list of roots and skips the planning. The home folder is standardised while the
// lambda is being created, so the run sees the same form as in the other overload.
EventStream<EverythingElseMeasureEvent> EverythingElseMeasurer::measureStream(ScanAccess access, const fs::path& home,
                                                                              std::vector<Root> roots,
                                                                              bool readsSystemVolume) const {
    return EventStream<EverythingElseMeasureEvent>::make(
        [=, environment = environment_, home = fs::path(standardizedPath(home))](Sink& sink) {
            run(environment, access, home, roots, readsSystemVolume, sink);
        });
}

void EverythingElseMeasurer::run(const Environment& environment, ScanAccess access, const fs::path& home,
                                 const std::vector<Root>& roots, bool readsSystemVolume, Sink& sink) {
    // The plan goes first so that the consumer knows the roots before any event refers to one.
    // When a send in this function returns false, the run ends without starting the remaining
    // work.
    if (!sink.send(E::Planned{roots})) return;
    if (environment.pairedInstalls) {
        std::map<std::string, std::string> tools;
        // Keys are brought to normal form because the map's hints look tools up by exact path. If
        // two installs share a folder, emplace keeps the first name.
        for (const auto& install : environment.pairedInstalls(home))
            tools.emplace(OverviewSizedItem::normalized(install.folder.string()), install.name);
        if (!tools.empty() && !sink.send(E::CommandLineTools{std::move(tools)})) return;
    }
    if (readsSystemVolume && environment.systemVolumeUsedBytes) {
        if (const auto bytes = environment.systemVolumeUsedBytes(home))
            if (!sink.send(E::MacOS{*bytes})) return;
    }
    measureRoots(roots, access, home, sink);
}

std::optional<int64_t> EverythingElseMeasurer::parseSystemVolumeUsedBytes(std::string_view data) {
    const auto list = AppBundles::parsePropertyList(data);
    if (!list || !list->is_object()) return std::nullopt;
    const auto found = list->find("CapacityInUse");
    if (found == list->end() || !found->is_number()) return std::nullopt;
    if (found->is_number_float()) return static_cast<int64_t>(found->get<double>());
    // An unsigned value can exceed what int64_t holds, so it is capped first. 9223372036854775808
    // becomes 9223372036854775807 instead of turning negative.
    if (found->is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(found->get<uint64_t>(), INT64_MAX));
    return found->get<int64_t>();
}

std::optional<int64_t> EverythingElseMeasurer::diskutilUsedBytes() {
    const auto output = ProcessRunner::run(ToolPaths::path("diskutil"), {"info", "-plist", "/"}, diskutilTimeout);
    // A timeout or a failed exit discards the output, even if some was written, and the caller
    // then falls back to adding up folders.
    if (!output || output->timedOut || output->status != 0) return std::nullopt;
    return parseSystemVolumeUsedBytes(output->stdout);
}

const std::vector<fs::path>& EverythingElseMeasurer::systemShareFolders() {
    static const std::vector<fs::path> folders{"/usr", "/opt", "/boot"};
    return folders;
}

std::optional<int64_t> EverythingElseMeasurer::systemShareBytes(const fs::path& home,
                                                                const std::vector<fs::path>& folders) {
    const auto homeDevice = deviceOf(home);
    if (!homeDevice) return std::nullopt;
    // Stays empty until a folder has been measured, which keeps "nothing could be measured" apart
    // from a total of zero.
    std::optional<int64_t> total;
    for (const auto& folder : folders) {
        // Space on another device doesn't belong to the volume that holds the home folder. If
        // /boot is a separate partition it is left out, and so is a folder that doesn't exist,
        // because it has no device to compare.
        if (deviceOf(folder) != homeDevice) continue;
        if (const auto size = FolderSizing::directoryByteSizeIfMeasurable(folder, true))
            total = total.value_or(0) + *size;
    }
    return total;
}

std::optional<int64_t> EverythingElseMeasurer::systemVolumeUsedBytes(const fs::path& home) {
    if (auto bytes = diskutilUsedBytes()) return bytes;
    return systemShareBytes(home, systemShareFolders());
}

std::vector<SteamGame> EverythingElseMeasurer::steamGames(const fs::path& commonFolder) {
    const fs::path folder(standardizedPath(commonFolder));
    // Lets callers pass any root. A folder that doesn't end in steamapps/common returns no games,
    // and no manifest is looked for.
    if (folder.filename() != "common" || folder.parent_path().filename() != "steamapps") return {};
    const auto steamapps = folder.parent_path();
    auto names = entryNames(steamapps);
    std::erase_if(names,
                  [](const std::string& name) { return !name.starts_with("appmanifest_") || !name.ends_with(".acf"); });
    // Directory order isn't defined, so sorting gives the games the same order on each run.
    std::sort(names.begin(), names.end());
    std::vector<SteamGame> games;
    for (const auto& name : names) {
        const auto text = readText(steamapps / name);
        if (!text) continue;
        if (auto game = SteamLibraryFolders::parseManifest(*text, folder)) games.push_back(std::move(*game));
    }
    return games;
}

std::vector<fs::path> EverythingElseMeasurer::steamLibraries(const fs::path& home, ScanAccess access) {
    const auto homeDevice = deviceOf(home);
    if (!homeDevice) return {};
    std::vector<fs::path> libraries;
    for (const auto& list : {SteamLibraryFolders::vdfURL(home), SteamLibraryFolders::linuxVDFURL(home)}) {
        // Checked before the file is opened, so a run with limited access doesn't touch a list it
        // may not read.
        if (access == ScanAccess::limited && !ProtectedLocations::isReadable(list, ScanAccess::limited, home)) continue;
        const auto text = readText(list);
        if (!text) continue;
        for (const auto& root : SteamLibraryFolders::libraryRoots(*text)) {
            std::error_code error;
            // Resolves links, so a library reached by two spellings or named in both lists
            // compares equal and is added once. It fails for a path that doesn't exist, such as a
            // library on a drive that isn't connected, and that entry is skipped.
            const auto resolved = fs::canonical(root, error);
            if (error || deviceOf(resolved) != homeDevice) continue;
            if (std::find(libraries.begin(), libraries.end(), resolved) == libraries.end())
                libraries.push_back(resolved);
        }
    }
    return libraries;
}

// The names are read here and the choice among them is left to the plan. If the users folder can't
// be listed, the plan receives no names.
std::vector<fs::path> EverythingElseMeasurer::otherUserHomes(const fs::path& home, const fs::path& usersFolder) {
    return EverythingElseRootPlan::otherUserHomes(usersFolder, entryNames(usersFolder), home);
}

}  // namespace vantorel
