/*
 * Checks the rules that rate a folder as safe or medium from its name and path, or give no rating
 * at all. A table of single cases comes first, then tests that build folders on disk, because the
 * rule for Chromium caches depends on a "Local State" file in the app's folder. The last test
 * draws random paths and compares the answers with plainTextRules, a slow and simple second
 * version of the text rules. It also checks that raw and standardized paths lead to the same
 * rating and the same verdict.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Services/Verdicts/ExplanationResolver.h"
#include "Services/Verdicts/SafetyTierList.h"
#include "Utilities/StandardizedPath.h"
#include "support/TempHome.h"

using namespace vantorel;

namespace {

constexpr auto safe = SafetyLevel::safe;
constexpr auto medium = SafetyLevel::medium;
// An empty optional means that no rule applied. It is a different answer from
// SafetyLevel::unknown, which the resolver gives once nothing else has rated the folder.
constexpr std::optional<SafetyLevel> nothing;

// One question and its expected answer. Name and path are handed over separately and need not
// agree: "Frameworks" is asked about with a path that ends in "Versions/120".
struct Case {
    const char* name;
    const char* path;  // below the home folder; null for a name alone
    std::optional<SafetyLevel> expected;
};

// GoogleTest finds this overload through the namespace of Case and uses it to show the parameter;
// without it the raw bytes of the struct would be printed.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name << " at " << (c.path ? c.path : "-");
}

class SafetyTierListTest : public ::testing::TestWithParam<Case> {};

TEST_P(SafetyTierListTest, RatesTheFolder) {
    fixtures::TempHome home;
    const auto& c = GetParam();
    std::optional<std::filesystem::path> path;
    // A null path must not reach home.path. The optional then stays empty and the name rules
    // decide alone.
    if (c.path) path = home.path(c.path);
    EXPECT_EQ(SafetyTierList::evaluate(c.name, path), c.expected) << c.name << " at " << (c.path ? c.path : "-");
}

// Neighbouring rows mark the edges of a rule. Below ".cursor/worktrees" the rated folder is two
// levels down, so "repo/feature" is medium and "repo/feature/deep" is nothing, while below
// ".t3/worktrees" it is one level down. ".codex/worktrees" itself gets no rating, nor does a repo
// in a ".codex" that is not directly in the home folder, yet ".claude/worktrees" is also found
// inside a project such as "code/app".
INSTANTIATE_TEST_SUITE_P(
    Rules, SafetyTierListTest,
    ::testing::Values(
        // names
        Case{"node_modules", nullptr, safe}, Case{"NODE_MODULES", "Projects/app/NODE_MODULES", safe},
        Case{"com.google.Chrome.helper", nullptr, safe}, Case{"com.linearity", nullptr, safe},
        Case{"com.apple.mail", nullptr, medium}, Case{"com.apple.MAIL", nullptr, medium},
        Case{"com.apple.mail.extra", nullptr, nothing}, Case{"Update.ShipIt", nullptr, safe},
        Case{"com.example.app.SHIPIT", nullptr, safe}, Case{"stale-browser-framework", "Anywhere/at/all", medium},
        Case{"com.example.unknown", nullptr, nothing},
        Case{"com.example.unknown", "Library/Caches/com.example.unknown", nothing},
        // service-worker storage is never rated, whatever else would apply
        Case{"GPUCache", "Library/Application Support/Google/Chrome/Default/Service Worker/GPUCache", nothing},
        Case{"node_modules", "Library/Application Support/App/SERVICE WORKER/node_modules", nothing},
        // path fragments
        Case{"GPUCache", "Library/Application Support/Slack/GPUCache", safe},
        Case{"Default", "Library/Application Support/BraveSoftware/Default/Code Cache", safe},
        Case{"completed", "Library/Application Support/Foo/Crashpad/completed", safe},
        Case{"Frameworks", "Applications/Foo.app/Contents/Frameworks/Bar.framework/Versions/120", medium},
        Case{"Frameworks", "Applications/Foo.app/Contents/Frameworks/Bar.framework", nothing},
        Case{"x", "Library/Metadata/com.apple.Spotlight/x", medium}, Case{"proj", ".cursor/projects/proj", medium},
        Case{"feature", ".cursor/worktrees/repo/feature", medium},
        Case{"deep", ".cursor/worktrees/repo/feature/deep", nothing}, Case{"repo", ".t3/worktrees/repo", medium},
        Case{"ws", "conductor/workspaces/app/ws", medium}, Case{"repo", ".cursor/worktreesX/repo", nothing},
        Case{"worktrees", ".codex/worktrees", nothing}, Case{"repo", "elsewhere/.codex/worktrees/repo", nothing},
        Case{"fix", "code/app/.claude/worktrees/fix", medium},
        Case{"sub", "code/app/.claude/worktrees/fix/sub", nothing}));

// The path fragments are found wherever a component begins with them, at
// any depth, also in a path of more components than any real layout has.
TEST(SafetyTierList, PathFragmentsAreFoundAtAnyDepth) {
    fixtures::TempHome home;
    std::string deep;
    // Puts 80 components between the home folder and the part under test. The trailing slash lets
    // each case append its own components directly.
    for (int level = 0; level < 80; ++level) deep += "level/";
    // A fragment has to start right after a slash but may end inside a component: "GPUCacheOld"
    // matches, "My GPUCache" and "xgpucache" do not. "Crashpad" counts only together with
    // "completed" below it.
    const struct {
        std::string path;
        std::optional<SafetyLevel> expected;
    } cases[] = {
        {deep + "GPUCache", safe},
        {deep + "GPUCacheOld/x", safe},
        {deep + "Service Worker/GPUCache", nothing},
        {deep + "Notes/My GPUCache", nothing},
        {deep + "Foo/Crashpad/completed", safe},
        {deep + "Foo/Crashpad/pending", nothing},
        {deep + "Foo.app/Contents/Frameworks/Bar.framework/Versions/1", medium},
        {"Library/Caches/com.example/GPUCache", safe},
        {"Library/Caches/com.example/gpucache", safe},
        {"Library/Caches/com.example/xgpucache", nothing},
        {"Library/Caches/com.example/Spotlight/index", medium},
        {"Library/Caches/com.example/aspotlight/index", nothing},
    };
    // No name rule knows "folder", so the path alone decides.
    for (const auto& c : cases) EXPECT_EQ(SafetyTierList::evaluate("folder", home.path(c.path)), c.expected) << c.path;
}

TEST(SafetyTierList, ChromiumCachesInsideAnAppFolderNeedTheAppToBeAChromiumDataFolder) {
    fixtures::TempHome home;
    home.makeFolder("Library/Application Support/Chatty/DawnCache");
    home.makeFolder("Library/Application Support/Plain/DawnCache");
    // The two apps have the same cache folder, and this file is what sets Chatty apart from Plain.
    home.writeFile("Library/Application Support/Chatty/Local State", "{}");
    EXPECT_EQ(SafetyTierList::evaluate("Chatty", home.path("Library/Application Support/Chatty/DawnCache")), safe);
    EXPECT_EQ(SafetyTierList::evaluate("Plain", home.path("Library/Application Support/Plain/DawnCache")), nothing);
    // The marker makes the cache inside the app's folder safe to rate, not the folder itself,
    // which holds the app's other data too.
    EXPECT_EQ(SafetyTierList::evaluate("Chatty", home.path("Library/Application Support/Chatty")), nothing);
}

}  // namespace

TEST(SafetyTierList, ChromiumCachesOfAConfigHomeAppFolderAreRatedLikeTheMacs) {
    fixtures::TempHome home;
    home.writeFile(".config/Chatter/Local State", "{}");
    home.makeFolder(".config/Chatter/Cache/Cache_Data");
    home.makeFolder(".config/notes/Cache/Cache_Data");  // no markers: not an app's cache
    // A sandboxed app has its own config folder below ".var/app", and the same marker is looked
    // for in the app's folder there.
    home.writeFile(".var/app/org.example.Chat/config/Chat/Local State", "{}");
    home.makeFolder(".var/app/org.example.Chat/config/Chat/Cache/Cache_Data");
    EXPECT_EQ(SafetyTierList::evaluate("Cache", home.path(".config/Chatter/Cache")), SafetyLevel::safe);
    EXPECT_EQ(SafetyTierList::evaluate("Cache", home.path(".var/app/org.example.Chat/config/Chat/Cache")),
              SafetyLevel::safe);
    EXPECT_EQ(SafetyTierList::evaluate("Cache", home.path(".config/notes/Cache")), std::nullopt);
}

// A path that spells "Library/Application Support" without those two being
// folders of their own is still asked the config home's rule; a real pair,
// even inside the config home, makes the app folder the one below it.
TEST(SafetyTierList, OnlyALibraryFolderHoldingApplicationSupportMakesAPathAnAppFoldersOne) {
    fixtures::TempHome home;
    // This folder's name merely begins with "Application Support", so it is no app folder of a
    // Library, and its cache is still rated by the marker beside it.
    home.writeFile(".config/Library/Application Support Tool/Local State", "{}");
    home.makeFolder(".config/Library/Application Support Tool/Cache/Cache_Data");
    home.writeFile(".config/Library/Application Support/Tool/Local State", "{}");
    home.makeFolder(".config/Library/Application Support/Tool/Cache/Cache_Data");
    // Other lies next to Tool under the same pair but has no marker. Their different answers show
    // that the marker of one app does not speak for its neighbour.
    home.makeFolder(".config/Library/Application Support/Other/Cache/Cache_Data");
    EXPECT_EQ(SafetyTierList::evaluate("Cache", home.path(".config/Library/Application Support Tool/Cache")),
              SafetyLevel::safe);
    EXPECT_EQ(SafetyTierList::evaluate("Cache", home.path(".config/Library/Application Support/Tool/Cache")),
              SafetyLevel::safe);
    EXPECT_EQ(SafetyTierList::evaluate("Cache", home.path(".config/Library/Application Support/Other/Cache")),
              std::nullopt);
}

namespace {

// The text rules read plainly: each fragment searched for anywhere in the
// lowercased standardized path, the names compared whole.
std::optional<SafetyLevel> plainTextRules(const std::string& name, const std::string& standardized) {
    std::string p = standardized;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (auto& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto has = [&](const char* fragment) { return p.find(fragment) != std::string::npos; };
    // This comes first so that "/Service Worker/GPUCache" is refused before "/gpucache" can call
    // it safe. The closing slash means that something must lie below the folder; a path ending in
    // "Service Worker" goes on to the other rules.
    if (has("/service worker/")) return std::nullopt;
    for (const char* fragment : {"/gpucache", "/shadercache", "/code cache", "/cacheddata", "/component_crx_cache",
                                 "/crashpad/completed", "/linkthumbnail", "/chatmedia", "/appinstallationbinarydeltas"})
        if (has(fragment)) return SafetyLevel::safe;
    // "/spotlight/" needs a whole component with something below it, so "spotlights" fails. The
    // second fragment has no slashes and matches anywhere, as in "com.apple.Spotlight.x".
    if (has("/spotlight/") || has("com.apple.spotlight")) return SafetyLevel::medium;
    // The two fragments are searched for separately, so other components may stand between them.
    if (has(".app/contents/frameworks/") && has("/versions/")) return SafetyLevel::medium;
    if (has("/.cursor/projects/")) return SafetyLevel::medium;
    std::string n = name;
    for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (n == "node_modules" || n == "gpucache") return SafetyLevel::safe;
    // Unlike the other names this one is a prefix, so "com.google.Chrome.beta" is safe while
    // "com.apple.mail.x" gets nothing.
    if (n.starts_with("com.google.chrome")) return SafetyLevel::safe;
    if (n == "com.apple.mail") return SafetyLevel::medium;
    return std::nullopt;
}

}  // namespace

// Random paths far from every folder the app-folder and worktree rules look
// at, in any letter case, with doubled and trailing slashes, "." and "..",
// and sometimes more slashes than the quick search keeps: the rules give
// what the plain text search gives, and the path asked about as it is and
// in its standardized form give one answer, in the verdict too.
TEST(SafetyTierList, RandomPathsAgreeWithThePlainTextRulesInEveryForm) {
    fixtures::TempHome home;
    // Real fragments are mixed with near misses such as "xGPUCache" and "Shader Cache". The empty
    // part yields a doubled slash, and ".." removes the component before it, so a fragment in the
    // raw path may be gone from the standardized one.
    const std::vector<std::string> parts{"GPUCache",
                                         "gpucacheX",
                                         "xGPUCache",
                                         "Shader Cache",
                                         "ShaderCache",
                                         "Code Cache",
                                         "CODE CACHE",
                                         "Code",
                                         "Cache",
                                         "CachedData",
                                         "Crashpad",
                                         "completed",
                                         "Completed",
                                         "pending",
                                         "Spotlight",
                                         "spotlights",
                                         "com.apple.Spotlight.x",
                                         "Foo.app",
                                         "Contents",
                                         "Frameworks",
                                         "Versions",
                                         "versions2",
                                         ".cursor",
                                         "projects",
                                         "Service Worker",
                                         "service worker",
                                         "Service",
                                         "Worker",
                                         "LinkThumbnail",
                                         "ChatMedia",
                                         "component_crx_cache",
                                         "AppInstallationBinaryDeltas",
                                         "plain",
                                         "x",
                                         ".",
                                         "..",
                                         "",
                                         "node_modules",
                                         "com.apple.mail",
                                         "com.google.Chrome.helper"};
    const std::vector<std::string> names{"node_modules",           "NODE_MODULES", "GPUCache",        "com.apple.MAIL",
                                         "com.google.Chrome.beta", "plain",        "com.apple.mail.x"};
    // The fixed seed draws the same paths in every run, so a failure can be repeated. Unsigned
    // arithmetic wraps around by definition, which the generator relies on.
    std::uint32_t seed = 93;
    const auto next = [&](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after a short cycle, so the lowest eight are
        // dropped. The result lies between 0 and bound - 1, and bound must not be zero.
        return (seed >> 8) % bound;
    };
    int rated = 0;
    int refused = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string path = "/elsewhere";
        // About one path in five gets 60 to 79 parts, the others 1 to 9.
        const auto count = next(5) == 0 ? 60 + next(20) : 1 + next(9);
        for (std::uint32_t part = 0; part < count; ++part) path += "/" + parts[next(parts.size())];
        if (next(4) == 0) path += "/";
        const auto& name = names[next(names.size())];
        const auto standardized = standardizedPath(path);
        // The yardstick has no handling for dots or doubled slashes, so it is given the
        // standardized path, while evaluate receives the raw one.
        const auto expected = plainTextRules(name, standardized);
        const auto asked = SafetyTierList::evaluate(name, std::filesystem::path(path));
        // ASSERT ends the test at the first mismatch, so one broken rule does not report thousands
        // of rounds.
        ASSERT_EQ(asked, expected) << name << " at " << path;
        ASSERT_EQ(SafetyTierList::evaluateStandardized(name, &standardized), expected) << name << " at " << path;
        ASSERT_EQ(ExplanationResolver::initialSafetyForStandardizedPath(name, "Headline", standardized),
                  ExplanationResolver::initialSafetyForCacheFolder(name, "Headline", std::filesystem::path(path)))
            << name << " at " << path;
        rated += expected.has_value();
        // Two spellings suffice here, as the parts contain no others.
        refused += standardized.find("/service worker/") != std::string::npos ||
                   standardized.find("/Service Worker/") != std::string::npos;
    }
    // The draw reaches every kind of answer.
    EXPECT_GT(rated, 1000);
    EXPECT_GT(refused, 50);
}
