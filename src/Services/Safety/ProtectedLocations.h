#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Models/ScanAccess.h"
#include "Services/DevPolicies/PolicyDefinitions.h"

namespace vantorel::ProtectedLocations {

// The one file-system question these rules ask: the destination of the
// symbolic link at a path (one level), or none when the path is no link,
// is missing or cannot be read. An empty reader means the real one.
using LinkReader = std::function<std::optional<std::string>(const std::string& path)>;
std::optional<std::string> readLink(const std::string& path);

// The protected places relative to the home folder, in table order: the ten
// privacy roots, then the eight caches of the system's media apps.
const std::vector<std::string>& homeRelativeRoots();
const std::vector<std::string>& mediaCacheRoots();

// The roots under the standardized home path, table order, then the
// desktop's localized names of the desktop, documents and download folders
// where they differ from the Mac names; no file access.
std::vector<std::string> rootPaths(const std::filesystem::path& home);
// The roots under the home as given and, when it differs, under the home
// with its links resolved (18 or 36 entries).
std::vector<std::string> resolvedRootPaths(const std::filesystem::path& home, const LinkReader& reader = {});

// Whether the path equals or lies inside one of the roots, ignoring letter
// case (the Mac's file system does). An empty list contains nothing.
bool isPath(const std::string& path, const std::vector<std::string>& roots);

// The path with every link resolved, or none when it, anything met on the
// way, or the result lies in a protected place, or when more than eight
// links are followed. Nothing inside a protected place is ever looked up.
std::optional<std::string> readablePath(const std::string& path, const std::filesystem::path& home,
                                        const LinkReader& reader = {});

struct StoppedResolution {
    std::optional<std::string> path;
    bool stoppedAtOther = false;  // one of the caller's roots ended the resolution
};
// The same with the caller's own stop roots, tested before the protected ones.
StoppedResolution readablePath(const std::string& path, const std::filesystem::path& home,
                               const std::vector<std::string>& alsoStoppingAt, const LinkReader& reader = {});

// Under full access always true, without touching the file system; under
// limited access true exactly when the path resolves outside every
// protected place.
bool isReadable(const std::filesystem::path& url, ScanAccess access, const std::filesystem::path& home,
                const LinkReader& reader = {});

// The two questions above for many paths of one home under one access, as
// a restore or a filter pass asks them: the roots are prepared once and each
// link on the way is read once per check. One thread at a time.
class ReadabilityCheck {
public:
    ReadabilityCheck(ScanAccess access, const std::filesystem::path& home, LinkReader reader = {});
    // Same answer as `isReadable(url, access, home, reader)`.
    bool isReadable(const std::string& url) const;
    // Same answer as `contains(url, home)`.
    bool contains(const std::string& url) const;

private:
    ScanAccess access_;
    LinkReader reader_;  // the given reader, each answer kept for the check
    std::vector<std::string> lexicalRoots_;
    std::vector<std::string> resolvedRoots_;
};

// These rules in the form the developer policies take them.
PrivacyRules privacyRules(const std::filesystem::path& home);

// Lexical tests: no link followed, only the standardized home path used.
bool containsPath(const std::string& path, const std::filesystem::path& home);
// Normalizes "." and ".." (the parent of "/" is "/") before testing.
bool contains(const std::filesystem::path& url, const std::filesystem::path& home);

}  // namespace vantorel::ProtectedLocations
