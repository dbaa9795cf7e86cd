#pragma once

#include <optional>
#include <string>
#include <variant>

namespace vantorel::CacheHeadline {

// The recognised shapes of a cache headline. Each carries the app part of
// the headline (and the old version's version part), which passes through
// translation unchanged while the fixed words are translated.
struct Pattern {
    enum class Kind { cache, codeCache, serviceWorkerCache, serviceWorkerScriptCache, oldVersion };

    Kind kind;
    std::string app;
    std::string version;  // only for oldVersion

    static Pattern cache(std::string app) { return {Kind::cache, std::move(app), {}}; }
    static Pattern codeCache(std::string app) { return {Kind::codeCache, std::move(app), {}}; }
    static Pattern serviceWorkerCache(std::string app) { return {Kind::serviceWorkerCache, std::move(app), {}}; }
    static Pattern serviceWorkerScriptCache(std::string app) {
        return {Kind::serviceWorkerScriptCache, std::move(app), {}};
    }
    static Pattern oldVersion(std::string app, std::string version) {
        return {Kind::oldVersion, std::move(app), std::move(version)};
    }

    bool operator==(const Pattern&) const = default;
};

// The shape of `headline`, given the name of the finding's cache folder and
// the optional app folder (the finding's bundle identifier). Case-sensitive;
// none when the headline has no recognised shape.
std::optional<Pattern> pattern(const std::string& headline, const std::string& cacheFolder,
                               const std::optional<std::string>& appFolder);

// The headline in the user's language; a headline of no recognised shape is
// returned as it is.
std::string localized(const std::string& headline, const std::string& cacheFolder,
                      const std::optional<std::string>& appFolder);

}  // namespace vantorel::CacheHeadline
