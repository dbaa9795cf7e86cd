#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The language values of the model sets' usage aliases: which language Siri
// uses, the values worth trying for it, the values the system defines for
// an alias key, and the one to send. Stateless, any thread.
namespace vantorel::AppleIntelligenceAliasLanguage {

// Used when nothing better is known.
inline constexpr const char* fallbackValue = "language_en";

// The "Session Language" of Siri's preferences under the home folder
// ("Library/Preferences/com.apple.assistant.backedup.plist"); none when
// missing or not a text.
std::optional<std::string> siriLanguage(const std::filesystem::path& home);
// The same for the current home folder.
std::optional<std::string> siriLanguage();

// Most specific first: "en-US" gives language_en_US, then language_en; none
// without a language code.
std::vector<std::string> candidates(const std::string& localeIdentifier);

// The values defined for an alias key: the ".plist" files of its subfolder
// of the usage-alias folder, without the extension.
std::set<std::string> defined(const std::string& aliasKey, const std::filesystem::path& directory);
// "/System/Library/UnifiedAssetFramework/UsageAliases" of the current roots.
std::filesystem::path usageAliasFolder();

// The value to send for an alias key: the first candidate of the Siri
// language that the system defines (asked once), else the fallback.
std::string value(const std::string& aliasKey, const std::optional<std::string>& siriLanguage,
                  const std::function<std::set<std::string>(const std::string&)>& definedValues);

}  // namespace vantorel::AppleIntelligenceAliasLanguage
