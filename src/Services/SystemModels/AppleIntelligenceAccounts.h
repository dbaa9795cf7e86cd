#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "Models/AppleIntelligence.h"

// The other local accounts of this machine and whether each uses Apple
// Intelligence: the models are shared by every account, so removing them
// affects the others too. Nothing here reports an error.
namespace vantorel::AppleIntelligenceAccounts {

// Lowest user ID of a person's account; below are the system's own.
inline constexpr long long lowestUserID = 500;
inline constexpr double listingTimeout = 15;

// The other accounts with their usage, sorted by name; none when the
// accounts cannot be listed. Lists the user database through "getent" of
// the tool-path table; homes are the users folder of the current roots
// plus the name.
std::vector<AppleIntelligenceAccount> others();
std::vector<AppleIntelligenceAccount> others(long long currentUID);

// The "name uid" lines of the directory listing from getent's passwd
// lines ("name:x:uid:gid:..."); lines that do not have that shape go.
std::string directoryLines(std::string_view passwd);

// The other accounts' short names from lines of a name, spaces and a
// numeric user ID: IDs below 500 and the current user's are left out;
// sorted by Unicode scalar values, duplicates kept.
std::vector<std::string> parse(std::string_view text, long long currentUID);

// The account's choice, from its opt-in preferences file under `home`.
AppleIntelligenceAccount::Usage usage(const std::filesystem::path& home);

}  // namespace vantorel::AppleIntelligenceAccounts

namespace vantorel::VolumeRawCapacityReader {

// The available bytes of the volume holding `path` as the file system
// itself counts them; none when the volume cannot be asked.
std::optional<std::int64_t> readAvailableBytes(const std::filesystem::path& path);

}  // namespace vantorel::VolumeRawCapacityReader
