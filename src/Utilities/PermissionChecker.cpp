/*
 * Answers the access question by trying real reads: one readable database is enough, otherwise
 * every required folder must list. The answer is not cached, so a later call can see a changed
 * permission.
 */
#include "Utilities/PermissionChecker.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "Platform/PlatformRoots.h"

namespace vantorel {

PermissionChecker::Probes PermissionChecker::Probes::standard() {
    const auto& roots = PlatformRoots::current();
    constexpr const char* database = "Application Support/com.apple.TCC/TCC.db";
    return Probes{
        {roots.home / "Library" / database, roots.library / database},
        {roots.home / "Library/Safari", roots.home / "Library/Containers", roots.home / "Library/Application Support"},
    };
}

bool PermissionChecker::platformGatesAccess() {
#ifdef __APPLE__
    return true;
#else
    return false;
#endif
}

bool PermissionChecker::hasFullDiskAccess() const {
    // Probes handed in are run on any platform; only a default-constructed checker takes this
    // shortcut.
    if (!probes_ && !platformGatesAccess()) return true;
    const Probes probes = probes_.value_or(Probes::standard());
    if (std::any_of(probes.privacyDatabases.begin(), probes.privacyDatabases.end(), canOpenForReading)) return true;
    // all_of is true for an empty list, so probes without databases or folders report full access.
    return std::all_of(probes.requiredFolders.begin(), probes.requiredFolders.end(), canList);
}

bool PermissionChecker::canList(const std::filesystem::path& folder) {
    // Constructing the iterator opens the folder and reads its first entry,
    // which is what a refused access fails on.
    std::error_code error;
    // The error_code overload reports failure without throwing. An empty folder gives no error,
    // while a missing one counts as not listable.
    std::filesystem::directory_iterator first(folder, error);
    return !error;
}

bool PermissionChecker::canOpenForReading(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO without a writer.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    ::close(descriptor);  // a failure to close changes nothing about the answer
    return true;
}

}  // namespace vantorel
