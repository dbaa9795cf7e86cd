#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Clock.h"

namespace vantorel::MacOSInstallLeftovers {

// The folder where system upgrades stage their install data
// ("macOS Install Data" on the data volume).
std::filesystem::path root();
// The property list naming the running system's version.
std::filesystem::path systemVersionFile();
// The system's install history.
std::filesystem::path installHistoryFile();

// Whether the path is an offerable direct entry of the root: not hidden,
// not "." or "..", not "Locked Files".
bool isEntryPath(const std::string& path, const std::filesystem::path& root);

// The offerable entries of the root, sorted by path; empty when the root
// cannot be listed.
std::vector<std::filesystem::path> entries(const std::filesystem::path& root);

// When the running system was installed: the newest install-history date of
// that version, when it is later than the version file's own date and not
// in the future; otherwise the version file's modification date. None when
// the version file cannot be examined.
std::optional<Date> systemInstalledDate(const std::filesystem::path& systemVersionFile,
                                        const std::filesystem::path& installHistoryFile, Date now);

// Whether the root as a whole is left over from a finished installation:
// it and every item below it (hidden ones and "Locked Files" included) are
// older than the installation, and it has offerable entries. Any doubt
// answers false.
bool isLeftover(const std::filesystem::path& root, const std::filesystem::path& systemVersionFile,
                const std::filesystem::path& installHistoryFile, Date now);

}  // namespace vantorel::MacOSInstallLeftovers
