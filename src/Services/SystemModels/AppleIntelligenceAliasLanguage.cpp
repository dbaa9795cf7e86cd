/*
 * Chooses the language value to send for a usage alias. Siri's stored language is expanded into
 * candidate values from specific to general, the alias key's folder shows which values exist, and
 * the first candidate that exists wins, with a fixed fallback otherwise. The choosing function
 * reads no files itself: its caller passes in the language and a lookup, for which the folder
 * listing here is made.
 */
#include "Services/SystemModels/AppleIntelligenceAliasLanguage.h"

#include <algorithm>
#include <vector>

#include "Platform/PlatformRoots.h"
#include "Platform/PropertyList.h"
#include "Platform/AsciiCase.h"

namespace vantorel::AppleIntelligenceAliasLanguage {
namespace {

namespace fs = std::filesystem;

// Compares plain ASCII ranges, so the result does not depend on the C locale, and an empty text is
// refused.
bool isLetters(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// Two letters such as "US" or three digits such as "419". A four-letter script such as "Hans" fits
// neither, which is how candidates() steps over it.
bool isRegion(const std::string& text) {
    if (text.size() == 2) return isLetters(text);
    return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string uppercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), asciiUpper);
    return text;
}

}  // namespace

std::optional<std::string> siriLanguage(const fs::path& home) {
    const auto preferences = PropertyList::read(home / "Library/Preferences/com.apple.assistant.backedup.plist");
    if (!preferences) return std::nullopt;
    const auto* language = preferences->find("Session Language");
    if (!language || !language->string()) return std::nullopt;
    return *language->string();
}

std::optional<std::string> siriLanguage() {
    return siriLanguage(PlatformRoots::current().home);
}

std::vector<std::string> candidates(const std::string& localeIdentifier) {
    // A locale identifier: a language code, then optionally a script and a
    // region, separated by "-" or "_"; anything after "@" or "." is options.
    auto identifier = localeIdentifier.substr(0, localeIdentifier.find_first_of("@."));
    std::vector<std::string> parts;
    std::size_t start = 0;
    // With <= even an empty identifier produces one part, an empty one, which the check on the
    // language code then rejects.
    while (start <= identifier.size()) {
        const auto end = identifier.find_first_of("-_", start);
        parts.push_back(identifier.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // A code of two or three letters is required, so "C" or an empty identifier gives no
    // candidates.
    if (parts.empty() || !isLetters(parts[0]) || parts[0].size() < 2 || parts[0].size() > 3) return {};
    const std::string language = lowercased(parts[0]);
    std::optional<std::string> region;
    // Looks at no more than the two parts after the language, enough for a script and a region.
    // "zh-Hans_CN" skips "Hans", takes "CN" and gives language_zh_CN, then language_zh.
    for (std::size_t i = 1; i < parts.size() && i <= 2; ++i) {
        if (isRegion(parts[i])) {
            region = uppercased(parts[i]);
            break;
        }
    }
    std::vector<std::string> result;
    // The order matters: value() takes the first match, so the regional value has to precede the
    // general one.
    if (region) result.push_back("language_" + language + "_" + *region);
    result.push_back("language_" + language);
    return result;
}

// A missing or unreadable folder sets the error at once, the loop does not start and the set stays
// empty.
std::set<std::string> defined(const std::string& aliasKey, const fs::path& directory) {
    std::set<std::string> values;
    std::error_code error;
    constexpr std::string_view extension = ".plist";
    // Stepped with an error code: a listing that fails half-way keeps what
    // it read and never throws.
    for (fs::directory_iterator entry(directory / aliasKey, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto name = entry->path().filename().string();
        // "language_en.plist" becomes "language_en", the same form candidates() produces, so the
        // two can be compared directly.
        if (name.ends_with(extension)) values.insert(name.substr(0, name.size() - extension.size()));
    }
    return values;
}

fs::path usageAliasFolder() {
    return PlatformRoots::current().system / "Library/UnifiedAssetFramework/UsageAliases";
}

std::string value(const std::string& aliasKey, const std::optional<std::string>& siriLanguage,
                  const std::function<std::set<std::string>(const std::string&)>& definedValues) {
    // Returns before `definedValues` is called. The parameter hides the functions of the same
    // name, so Siri's preferences are not read here.
    if (!siriLanguage) return fallbackValue;
    const auto values = definedValues(aliasKey);
    // For "de-AT" with only language_de and language_en defined, language_de_AT is missed and
    // language_de returned.
    for (const auto& candidate : candidates(*siriLanguage))
        if (values.contains(candidate)) return candidate;
    return fallbackValue;
}

}  // namespace vantorel::AppleIntelligenceAliasLanguage
