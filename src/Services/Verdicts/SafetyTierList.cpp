#include "Services/Verdicts/SafetyTierList.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/PlatformRoots.h"
#include "Platform/ProgramLocations.h"
#include "Services/DevPolicies/AgentWorktreeScanPolicy.h"
#include "Services/Safety/CacheDiscoveryPaths.h"
#include "Services/Safety/PolicyContext.h"
#include "Platform/AsciiCase.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::SafetyTierList {
namespace {

constexpr std::array<std::string_view, 36> definitelySafe{
    "node_modules",
    "DerivedData",
    ".next",
    ".nuxt",
    ".turbo",
    ".parcel-cache",
    "__pycache__",
    ".gradle",
    "target",
    "build",
    "dist",
    "out",
    ".cache",
    "venv",
    ".venv",
    "_cacache",
    "_npx",
    "_logs",
    "GPUCache",
    "ShaderCache",
    "CachedData",
    "Code Cache",
    "DawnWebGPUCache",
    "component_crx_cache",
    "DocumentationCache",
    "LinkThumbnail",
    "ChatMedia",
    "AppInstallationBinaryDeltas",
    "corepack",
    "Homebrew",
    "yarn",
    "pnpm",
    "pip",
    "cocoapods",
    "Pods",
    ".dart_tool",
};

// Tried in this order; plain text prefixes, not identifier components.
constexpr std::array<std::string_view, 21> definitelySafeBundlePrefixes{
    "com.google.Chrome",
    "org.mozilla.firefox",
    "com.brave.Browser",
    "company.thebrowser.Browser",
    "com.spotify.client",
    "com.tinyspeck.slackmacgap",
    "com.figma.desktop",
    "us.zoom.xos",
    "com.microsoft.VSCode",
    "com.todesktop",
    "com.raycast.macos",
    "com.runningwithcrayons.Alfred",
    "com.hnc.Discord",
    "net.whatsapp.WhatsApp",
    "ru.keepcoder.Telegram",
    "notion.id",
    "com.linear",
    "com.loom.desktop",
    "com.grammarly",
    "com.ollama.ollama",
    "com.microsoft.teams",
};

// System, mail, photo, music, map, sync and password services.
constexpr std::array<std::string_view, 13> checkFirst{
    "com.apple.Spotlight", "com.apple.mail",         "com.apple.Photos",    "com.apple.Music",
    "com.apple.Maps",      "com.apple.GeoServices",  "com.dropbox.client2", "com.google.GoogleDrive",
    "com.google.drivefs",  "com.microsoft.OneDrive", "com.apple.cloudd",    "com.1password.1password",
    "com.apple.icloud",
};

constexpr std::array<std::string_view, 9> safePathFragments{
    "/gpucache",      "/shadercache",         "/code cache",
    "/cacheddata",    "/component_crx_cache", "/crashpad/completed",
    "/linkthumbnail", "/chatmedia",           "/appinstallationbinarydeltas",
};

// Each is looked for only where a path has a slash.
static_assert(std::ranges::all_of(safePathFragments,
                                  [](std::string_view fragment) { return fragment.starts_with('/'); }));

struct Tables {
    std::unordered_set<std::string> definitelySafe;
    std::vector<std::string> safePrefixes;
    std::unordered_set<std::string> checkFirst;
};

const Tables& tables() {
    static const Tables shared = [] {
        Tables built;
        for (auto name : definitelySafe) built.definitelySafe.insert(lowercased(name));
        for (auto prefix : definitelySafeBundlePrefixes) built.safePrefixes.push_back(lowercased(prefix));
        for (auto identifier : checkFirst) built.checkFirst.insert(lowercased(identifier));
        return built;
    }();
    return shared;
}

// The same for a fragment that begins with "/", tried only where the text
// has one: a path has a handful, and a dozen fragments are asked about every
// folder a scan finds.
class Slashes {
public:
    explicit Slashes(std::string_view text) : text_(text) {
        for (std::size_t at = text.find('/'); at != std::string_view::npos; at = text.find('/', at + 1))
            if (count_ < positions_.size())
                positions_[count_++] = at;
            else
                overflow_ = true;
    }

    bool contain(std::string_view fragment) const {
        if (overflow_) return text_.find(fragment) != std::string_view::npos;
        // The byte after the slash turns nearly every place down before
        // the rest is compared.
        const char second = fragment.size() > 1 ? fragment[1] : '\0';
        for (std::size_t index = 0; index < count_; ++index) {
            const std::size_t at = positions_[index];
            if (fragment.size() > 1 && (at + 1 >= text_.size() || text_[at + 1] != second)) continue;
            if (text_.substr(at).starts_with(fragment)) return true;
        }
        return false;
    }

private:
    std::string_view text_;
    std::array<std::size_t, 64> positions_{};
    std::size_t count_ = 0;
    bool overflow_ = false;  // more slashes than kept: searched as text
};

// `path` lies below `root` (not the root itself), neither built anew.
bool isBelow(std::string_view path, std::string_view root) {
    return path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/';
}

// The same rule in a Linux config home: the user's, or a Flatpak app's.
bool isConfigHomeChromiumCache(const std::string& path, const DeletionSafetyPolicy::PolicyContext& context) {
    // The places come standardized and guarded from the rules' context,
    // built once per set of roots: the scans ask about every folder they
    // find, and most lie in neither place.
    const auto& places = context.linux;
    std::string configHome;
    if (!places.configHome.empty() && isBelow(path, places.configHome)) {
        configHome = places.configHome;
    } else if (isBelow(path, places.flatpakApps)) {
        const auto app = path.find('/', places.flatpakApps.size() + 1);
        if (app == std::string::npos) return false;
        configHome = path.substr(0, app) + "/config";
        if (!isBelow(path, configHome)) return false;
    } else {
        return false;
    }
    std::vector<std::string> rest;
    for (const auto& part : std::filesystem::path(path.substr(configHome.size() + 1))) rest.push_back(part.string());
    if (rest.size() < 2) return false;
    const auto appRoot = std::filesystem::path(configHome) / rest.front();
    rest.erase(rest.begin());
    return CacheDiscoveryPaths::isApplicationSupportCachePath(rest, appRoot, true);
}

// A Chromium-style cache inside an app's own folder of
// ~/Library/Application Support (any Library on the path); `standardized`
// is the path's standardized form.
bool isApplicationSupportChromiumCache(const std::string& standardized,
                                       const DeletionSafetyPolicy::PolicyContext& context) {
    // Nearly every path asked about holds no such pair of components: those
    // go to the config-home rule without being split.
    if (standardized.find("Library/Application Support") == std::string::npos)
        return isConfigHomeChromiumCache(standardized, context);
    std::vector<std::string> components;
    for (const auto& part : std::filesystem::path(standardized)) components.push_back(part.string());
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        if (components[i] != "Library" || components[i + 1] != "Application Support") continue;
        if (components.size() < i + 4) return false;
        std::filesystem::path appRoot;
        for (size_t j = 0; j <= i + 2; ++j) appRoot /= components[j];
        const std::vector<std::string> rest(components.begin() + static_cast<std::ptrdiff_t>(i + 3), components.end());
        return CacheDiscoveryPaths::isApplicationSupportCachePath(rest, appRoot);
    }
    return isConfigHomeChromiumCache(standardized, context);
}

// The path rules after the service-worker exclusion; `p` is the lower-cased
// standardized path.
std::optional<SafetyLevel> evaluatePath(const std::string& standardized, std::string_view p, const Slashes& slashes) {
    for (auto fragment : safePathFragments)
        if (slashes.contain(fragment)) return SafetyLevel::safe;
    // The context is fetched once for the rules that read it: every fetch
    // takes a lock and a reference that all scanning threads share.
    const auto context = DeletionSafetyPolicy::policyContext();
    if (isApplicationSupportChromiumCache(standardized, *context)) return SafetyLevel::safe;
    if (slashes.contain("/spotlight/") || p.find("com.apple.spotlight") != std::string_view::npos)
        return SafetyLevel::medium;
    if (p.find(".app/contents/frameworks/") != std::string_view::npos && slashes.contain("/versions/"))
        return SafetyLevel::medium;
    if (slashes.contain("/.cursor/projects/")) return SafetyLevel::medium;
    if (AgentWorktreeScanPolicy::looksLikeAgentWorktreePath(standardized, context->home)) return SafetyLevel::medium;
    return std::nullopt;
}

// `text` lowercased into this thread's buffer, which the next call on the
// thread overwrites: the rules ask about thousands of paths in a scan, and
// each would otherwise allocate its lowercased copies.
std::string_view lowercasedInto(std::string& buffer, std::string_view text) {
    buffer.assign(text);
    std::transform(buffer.begin(), buffer.end(), buffer.begin(), asciiLower);
    return buffer;
}

}  // namespace

std::optional<SafetyLevel> evaluate(std::string_view folderName, const std::optional<std::filesystem::path>& path) {
    if (!path) return evaluateStandardized(folderName, nullptr);
    const auto standardized = standardizedPath(*path);
    return evaluateStandardized(folderName, &standardized);
}

std::optional<SafetyLevel> evaluateStandardized(std::string_view folderName, const std::string* standardized) {
    thread_local std::string lowered;
    if (standardized) {
        const auto p = lowercasedInto(lowered, *standardized);
        // Service-worker storage holds sites' offline data and is never
        // rated, whatever the later rules would say.
        const Slashes slashes(p);
        if (slashes.contain("/service worker/")) return std::nullopt;
        if (auto level = evaluatePath(*standardized, p, slashes)) return level;
    }
    const auto name = lowercasedInto(lowered, folderName);
    const auto& table = tables();
    if (name == "stale-browser-framework") return SafetyLevel::medium;
    if (name.ends_with(".shipit")) return SafetyLevel::safe;
    if (table.definitelySafe.contains(lowered)) return SafetyLevel::safe;
    if (std::any_of(table.safePrefixes.begin(), table.safePrefixes.end(),
                    [&](const std::string& prefix) { return name.starts_with(prefix); }))
        return SafetyLevel::safe;
    if (table.checkFirst.contains(lowered)) return SafetyLevel::medium;
    return std::nullopt;
}

}  // namespace vantorel::SafetyTierList
