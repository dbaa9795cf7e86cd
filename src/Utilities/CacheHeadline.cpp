/*
 * Recognises the shape of a cache headline by its fixed English words and rebuilds it from a
 * localized format around the untouched app name. The tests in pattern run from the most specific
 * to the plain " Cache" ending, and the first match wins, so their order decides which words count
 * as part of the app name.
 */
#include "Utilities/CacheHeadline.h"

#include <array>
#include <string_view>

#include "Utilities/Formatting.h"

namespace vantorel::CacheHeadline {
namespace {

constexpr std::string_view oldVersionMarker = " Old Version ";

// The app part before `suffix`, when the headline ends with it and has
// something before it.
std::optional<std::string> before(const std::string& headline, std::string_view suffix) {
    // The size test is not strict by accident of style: a headline that is nothing but the suffix
    // has no app part and gives none.
    if (headline.size() <= suffix.size() || !headline.ends_with(suffix)) return std::nullopt;
    return headline.substr(0, headline.size() - suffix.size());
}

struct SuffixRule {
    std::string_view suffix;
    Pattern::Kind kind;
};

// Longest suffixes first: " Service Worker Script Cache" also ends in " Cache".
constexpr std::array<SuffixRule, 2> serviceWorkerRules{{
    {" Service Worker Script Cache", Pattern::Kind::serviceWorkerScriptCache},
    {" Service Worker Cache", Pattern::Kind::serviceWorkerCache},
}};

}  // namespace

std::optional<Pattern> pattern(const std::string& headline, const std::string& cacheFolder,
                               const std::optional<std::string>& appFolder) {
    // A known app folder settles the split before any suffix is tried: with folder "Foo Code", the
    // headline "Foo Code Cache" keeps "Foo Code" whole even in a "Code Cache" folder.
    if (appFolder && !appFolder->empty() && headline == *appFolder + " Cache") return Pattern::cache(*appFolder);

    // The last marker splits the headline, and both sides must hold text. "Foo Old Version 1.2"
    // has it at 3, and 3 + 13 is below the length of 19, giving "Foo" and "1.2".
    if (const auto at = headline.rfind(oldVersionMarker);
        at != std::string::npos && at >= 1 && at + oldVersionMarker.size() < headline.size())
        return Pattern::oldVersion(headline.substr(0, at), headline.substr(at + oldVersionMarker.size()));

    for (const auto& rule : serviceWorkerRules)
        if (auto app = before(headline, rule.suffix)) return Pattern{rule.kind, *app, {}};

    // Without this folder name, "Foo Code Cache" falls through to the plain rule below and its app
    // part is "Foo Code".
    if (cacheFolder == "Code Cache")
        if (auto app = before(headline, " Code Cache")) return Pattern::codeCache(*app);

    if (auto app = before(headline, " Cache")) return Pattern::cache(*app);
    return std::nullopt;
}

std::string localized(const std::string& headline, const std::string& cacheFolder,
                      const std::optional<std::string>& appFolder) {
    const auto shape = pattern(headline, cacheFolder, appFolder);
    if (!shape) return headline;
    switch (shape->kind) {
    case Pattern::Kind::cache:
        return formatLocalized("%@ Cache", {shape->app});
    case Pattern::Kind::codeCache:
        return formatLocalized("%@ Code Cache", {shape->app});
    case Pattern::Kind::serviceWorkerCache:
        return formatLocalized("%@ Service Worker Cache", {shape->app});
    case Pattern::Kind::serviceWorkerScriptCache:
        return formatLocalized("%@ Service Worker Script Cache", {shape->app});
    case Pattern::Kind::oldVersion:
        return formatLocalized("%@ Old Version %@", {shape->app, shape->version});
    }
    return headline;
}

}  // namespace vantorel::CacheHeadline
