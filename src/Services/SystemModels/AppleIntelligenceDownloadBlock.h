#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The configuration profile that stops the system downloading removed model
// sets: one forced download-server override per blocked asset type, each
// pointing at a dead endpoint, in the managed preference domain of the
// model-asset service. The user installs and removes it in the system's
// settings; the system then keeps the forced keys in the domain's managed
// preferences file, the only evidence of an installed block read here.
// Stateless, any thread.
namespace vantorel::AppleIntelligenceDownloadBlock {

inline constexpr std::string_view overrideKeyPrefix = "DownloadServerBaseURLOverride-";
// One fixed string, byte-identical wherever it is written or compared.
inline constexpr std::string_view deadEndpoint = "https://127.0.0.1:9/kestro-blocked/";
inline constexpr std::string_view profileIdentifier = "local.vantorel.app.apple-intelligence-models";
// The name System Settings lists the profile under; guides quote it as is.
inline constexpr std::string_view profileDisplayName = "Vantorel: Apple Intelligence models removed";
inline constexpr std::string_view payloadIdentifier = "local.vantorel.app.apple-intelligence-models.mobileasset";
inline constexpr std::string_view profileFileName = "Vantorel Apple Intelligence Models.mobileconfig";
inline constexpr std::string_view profileFolderName = "local.vantorel.app.profiles";
inline constexpr std::array<std::string_view, 2> profilesPaneURLs{
    "x-apple.systempreferences:com.apple.Profiles-Settings.extension",
    "x-apple.systempreferences:com.apple.preferences.configurationprofiles",
};

// The union of both lists, without duplicates, in ascending order.
std::vector<std::string> typesToBlock(const std::vector<std::string>& installed,
                                      const std::vector<std::string>& adding);

// A name-based UUID (upper-case 8-4-4-4-12) that is always the same for the
// same text, so a new profile replaces the installed one instead of adding
// a second.
std::string stableUUID(std::string_view text);

// The whole profile as an XML property list; none when it cannot be
// serialized.
std::optional<std::string> profileData(const std::vector<std::string>& types);

// The folder the profile is written to: in the user's private runtime
// folder ($XDG_RUNTIME_DIR) when there is one, else in the temporary folder.
std::filesystem::path profileDirectory();

// Writes the profile atomically into `folder`, creating it (0700) when
// missing. The folder must be a real folder that only this user owns and
// may write: a link, a folder of another user or one that others may write
// to is refused (another user could swap the profile before it is
// installed), and nothing is written. Gives the file's path or the reason.
std::variant<std::filesystem::path, std::string> writeProfile(std::string_view bytes,
                                                              const std::filesystem::path& folder);

// "/Library/Managed Preferences/com.apple.MobileAsset.plist" of the current
// roots.
std::filesystem::path managedPreferencesFile();
// The asset types the managed preferences file blocks with the dead
// endpoint, ascending; none on any failure.
std::vector<std::string> installedBlocks(const std::filesystem::path& file);

// Deletes the written profile when it is a regular file; never follows a
// link, never reports.
void removeProfile(const std::filesystem::path& file);

}  // namespace vantorel::AppleIntelligenceDownloadBlock
