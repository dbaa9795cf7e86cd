/*
 * Builds, stores, detects and deletes a configuration profile that sends macOS's downloads of
 * chosen model types to a dead endpoint. The types already blocked are merged with the new ones,
 * the result becomes profile XML, and that is written into a folder only the user can change.
 * Writing or deleting the file does not change what is in force; that takes installing or removing
 * the profile, which is not done here. The blocks in force are read back from the managed
 * preferences, using the same key prefix and endpoint the profile was built with, so both sides
 * must change together.
 */
#include "Services/SystemModels/AppleIntelligenceDownloadBlock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "Platform/Descriptor.h"
#include "Platform/PlatformRoots.h"
#include "Platform/PropertyList.h"
#include "Utilities/Localization.h"
#include "Utilities/Uuid.h"

namespace vantorel::AppleIntelligenceDownloadBlock {
namespace {

namespace fs = std::filesystem;

std::string systemError(int error) {
    return std::strerror(error);
}

// A folder only this user owns and may change.
bool isPrivateFolder(const struct stat& status) {
    // Only write permission for others matters: mode 0755 passes and 0775 does not. Given an lstat
    // result, a symbolic link fails the directory test.
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::vector<std::string> typesToBlock(const std::vector<std::string>& installed,
                                      const std::vector<std::string>& adding) {
    // The installed types are included because a profile with the same identifier replaces the
    // earlier one, and a type left out would be unblocked. The set removes repeats and sorts: b, a
    // plus b, c gives a, b, c.
    std::set<std::string> all(installed.begin(), installed.end());
    all.insert(adding.begin(), adding.end());
    return {all.begin(), all.end()};
}

// Derives the UUID from the text alone, so a rebuilt profile keeps its identity. It runs a 64-bit
// FNV-1a hash and spreads the intermediate values over 16 bytes; any change to these steps changes
// the UUIDs.
std::string stableUUID(std::string_view text) {
    std::array<std::uint8_t, 16> bytes{};
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < text.size(); ++i) {
        hash = (hash ^ static_cast<std::uint8_t>(text[i])) * 0x100000001b3ULL;
        // Character i goes into byte i % 16 and takes byte i % 8 of the hash: i = 17 changes
        // bytes[1] with hash bits 8 to 15.
        bytes[i % 16] ^= static_cast<std::uint8_t>((hash >> (8 * (i % 8))) & 0xFF);
    }
    // The final hash goes into both halves. Without this, a text shorter than 16 characters would
    // leave the remaining bytes zero.
    for (std::size_t k = 0; k < 16; ++k) bytes[k] ^= static_cast<std::uint8_t>((hash >> (8 * (k % 8))) & 0xFF);
    // Sets the UUID's version digit to 5 and, on the next line, its variant bits to binary 10:
    // 0xA7 becomes 0x57 and 0xFF becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x50);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string result;
    for (std::size_t k = 0; k < 16; ++k) {
        // Hyphens before these bytes give the usual 8-4-4-4-12 digits.
        if (k == 4 || k == 6 || k == 8 || k == 10) result += '-';
        result += fmt::format("{:02X}", bytes[k]);
    }
    return result;
}

std::optional<std::string> profileData(const std::vector<std::string>& types) {
    using Dictionary = PlistValue::Dictionary;
    // The nested dictionaries are built from the inside out, as each is moved into the next: the
    // overrides lie in "mcx_preference_settings", in the single entry of "Forced", under the
    // "com.apple.MobileAsset" domain.
    Dictionary overrides;
    for (const auto& type : types)
        overrides.insert_or_assign(std::string(overrideKeyPrefix) + type, PlistValue(std::string(deadEndpoint)));
    Dictionary forced{{"mcx_preference_settings", PlistValue::Storage(std::move(overrides))}};
    Dictionary domain{{"Forced", PlistValue::Storage(PlistValue::Array{PlistValue::Storage(std::move(forced))})}};
    Dictionary content{{"com.apple.MobileAsset", PlistValue::Storage(std::move(domain))}};

    // The inner payload and the profile around it carry separate identifiers, and each UUID comes
    // from its own identifier.
    Dictionary payload{
        {"PayloadType", "com.apple.ManagedClient.preferences"},
        {"PayloadVersion", PlistValue::Storage(std::int64_t{1})},
        {"PayloadIdentifier", PlistValue(std::string(payloadIdentifier))},
        {"PayloadUUID", PlistValue(stableUUID(payloadIdentifier))},
        {"PayloadDisplayName", PlistValue(localized("Block Apple Intelligence model downloads"))},
        {"PayloadContent", PlistValue::Storage(std::move(content))},
    };
    // The description tells the user to remove the profile to undo the block, so
    // PayloadRemovalDisallowed has to stay false.
    Dictionary root{
        {"PayloadType", "Configuration"},
        {"PayloadVersion", PlistValue::Storage(std::int64_t{1})},
        {"PayloadIdentifier", PlistValue(std::string(profileIdentifier))},
        {"PayloadUUID", PlistValue(stableUUID(profileIdentifier))},
        {"PayloadDisplayName", PlistValue(std::string(profileDisplayName))},
        {"PayloadDescription",
         PlistValue(localized("Stops macOS downloading the Apple Intelligence models Brisklet removed. Remove this "
                              "profile, or choose Download Again in Brisklet, to let them come back."))},
        {"PayloadOrganization", "Vantorel"},
        {"PayloadScope", "System"},
        {"PayloadRemovalDisallowed", PlistValue::Storage(false)},
        {"PayloadContent", PlistValue::Storage(PlistValue::Array{PlistValue::Storage(std::move(payload))})},
    };
    return PropertyList::xml(PlistValue::Storage(std::move(root)));
}

fs::path profileDirectory() {
    // The runtime folder is used only if the variable holds an absolute path to a private folder.
    // lstat judges the name itself, so a link there leads to the temporary directory instead.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        struct stat status {};
        if (::lstat(runtime, &status) == 0 && isPrivateFolder(status)) return fs::path(runtime) / profileFolderName;
    }
    return PlatformRoots::current().temporaryDirectory / profileFolderName;
}

// Returns the profile's path, or a message on failure. The bytes go to a temporary file that is
// renamed at the end, so a reader of the final name finds the previous profile or the complete new
// one.
std::variant<fs::path, std::string> writeProfile(std::string_view bytes, const fs::path& folder) {
    std::error_code error;
    // The error is not looked at: if the parent is still missing, mkdir fails next and reports
    // why. A folder that already exists is accepted here and judged below.
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return systemError(errno);

    // Opened without following a link, then judged by what was opened, so
    // the folder cannot be swapped between the check and the write.
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // O_NOFOLLOW and O_DIRECTORY make the open fail with these codes for a link or a non-folder,
    // which get the clearer message.
    if (directory.get() < 0)
        return errno == ELOOP || errno == ENOTDIR ? localized("the profile's folder is not a private folder")
                                                  : systemError(errno);
    struct stat status {};
    if (::fstat(directory.get(), &status) != 0) return systemError(errno);
    if (!isPrivateFolder(status)) return localized("the profile's folder is not a private folder");

    const std::string name(profileFileName);
    // Placed in the same folder because a rename works only within one file system; the UUID keeps
    // two writers from sharing a name.
    const std::string temporary = "." + name + "." + makeUuidString();
    {
        Descriptor file(
            ::openat(directory.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0) return systemError(errno);
        // Synced before the rename, so the final name does not come to stand for data that has not
        // reached the disk.
        if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0) {
            // Saved first, since unlinkat may overwrite errno.
            const int failure = errno;
            ::unlinkat(directory.get(), temporary.c_str(), 0);
            return systemError(failure);
        }
    }
    // A rename replaces whatever has the profile's name, a link included,
    // without following it.
    if (::renameat(directory.get(), temporary.c_str(), directory.get(), name.c_str()) != 0) {
        const int failure = errno;
        ::unlinkat(directory.get(), temporary.c_str(), 0);
        return systemError(failure);
    }
    return folder / name;
}

fs::path managedPreferencesFile() {
    // macOS keeps forced values in one file per domain, so this file name must match the domain
    // key used in profileData().
    return PlatformRoots::current().library / "Managed Preferences/com.apple.MobileAsset.plist";
}

std::vector<std::string> installedBlocks(const fs::path& file) {
    std::vector<std::string> types;
    const auto preferences = PropertyList::read(file);
    // A missing or unreadable file counts as no blocks.
    if (!preferences || !preferences->dictionary()) return types;
    for (const auto& [key, value] : *preferences->dictionary()) {
        if (!key.starts_with(overrideKeyPrefix)) continue;
        // An override that points to another address was not set by this profile and is not
        // reported.
        if (!value.string() || *value.string() != deadEndpoint) continue;
        // Without the prefix the names have the form profileData() takes, so the list can go
        // straight back into typesToBlock().
        types.push_back(key.substr(overrideKeyPrefix.size()));
    }
    std::sort(types.begin(), types.end());
    return types;
}

void removeProfile(const fs::path& file) {
    struct stat status {};
    // Only a regular file is deleted; a link or folder with that name stays. A failed removal is
    // not reported.
    if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
    ::unlink(file.c_str());
}

}  // namespace vantorel::AppleIntelligenceDownloadBlock
