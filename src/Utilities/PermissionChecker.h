#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace vantorel {

// Tells whether the app holds Full Disk Access by attempting reads that the
// permission guards. This system has no such permission, so the live answer
// is always yes; the probe still works on any paths handed to it, which is
// how tests drive the reduced-access screens.
class PermissionChecker {
public:
    struct Probes {
        // Privacy databases: any one that opens for reading proves access.
        std::vector<std::filesystem::path> privacyDatabases;
        // Otherwise every one of these folders must be listable.
        std::vector<std::filesystem::path> requiredFolders;

        // The user's and the system's privacy databases and the protected
        // folders of the current home, from PlatformRoots::current().
        static Probes standard();
    };

    // The platform's answer: the probe over the standard paths where the
    // platform gates access, full access where it does not.
    PermissionChecker() = default;
    // The probe over the given paths, on any platform.
    explicit PermissionChecker(Probes probes) : probes_(std::move(probes)) {}

    bool hasFullDiskAccess() const;

    // Whether the folder can be opened and its first entry read.
    static bool canList(const std::filesystem::path& folder);
    // Whether the file opens for reading.
    static bool canOpenForReading(const std::filesystem::path& file);
    // Whether this platform has a Full Disk Access gate at all.
    static bool platformGatesAccess();

private:
    std::optional<Probes> probes_;
};

}  // namespace vantorel
