/*
 * Checks the rules that decide which locations may be deleted at all, one rule per test, mostly
 * through tables of paths with the expected answer. Some rules go by the path's text and take an
 * invented home. Others look at files on disk, such as an Info.plist or a browser's marker file,
 * and those tests build the files in a temporary home first. The refusals matter most: they hold
 * near misses that a looser comparison would let through.
 */
#include <gtest/gtest.h>

#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::DeletionSafetyPolicy;

namespace {

// A home that need not exist; it serves the rules that are given the home as an argument.
const std::string h = "/Users/a";

struct Case {
    std::string path;
    bool expected;
};

// The failure message carries the path, so a wrong row in a table can be told from the others.
void expectAll(const std::vector<Case>& cases, const std::function<bool(const std::string&)>& rule) {
    for (const auto& c : cases) EXPECT_EQ(rule(c.path), c.expected) << c.path;
}

// The smallest property list that still yields a bundle identifier. The identifier is inserted
// unescaped, so it must hold no XML special characters.
std::string infoPlist(const std::string& identifier) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
           "<string>" +
           identifier + "</string></dict></plist>\n";
}

}  // namespace

TEST(AllowListedLocations, EightySevenPrefixesAllInsideTheHome) {
    const auto prefixes = whitelistedAbsolutePrefixes(h);
    // The exact count and the two ends make any added, dropped or reordered entry show up here, so
    // a change to the list has to be made in this test as well.
    ASSERT_EQ(prefixes.size(), 87u);
    EXPECT_EQ(prefixes.front(), h + "/Library/Caches");
    EXPECT_EQ(prefixes.back(), h + "/Library/Containers/com.apple.mail/Data/Library/Mail Downloads");
    // The slash belongs to the check: without it a path in `/Users/ab` would pass as being inside
    // `/Users/a`.
    for (const auto& prefix : prefixes) EXPECT_TRUE(prefix.starts_with(h + "/")) << prefix;
}

// Names are compared as whole path components, so `CachesOld` does not pass for `Caches`, and
// `Data` must come directly below the container. A protected container such as Safari's is refused
// even for its cache folder.
TEST(AllowListedLocations, ContainerCachesUnlessTheContainerIsProtected) {
    const std::string c = h + "/Library/Containers/";
    expectAll({{c + "com.example.app/Data/Library/Caches", true},
               {c + "com.example.app/Data/Library/Caches/x/y", true},
               {c + "com.example.app/Data/Library/Preferences", false},
               {c + "com.example.app/Data/Library/CachesOld", false},
               {c + "com.example.app/Other/Data/Library/Caches", false},
               {c + "com.apple.Safari/Data/Library/Caches", false}},
              [](const std::string& p) { return isWhitelistedContainerCachePath(p, h); });
}

// One folder such as `stable` may stand before the account folder. The media folder and what is
// below it are allowed, but not the database beside it or the folders above.
TEST(AllowListedLocations, TelegramMediaCaches) {
    const std::string t = h + "/Library/Group Containers/6N38VWS5BX.ru.keepcoder.Telegram/";
    expectAll({{t + "account-123/postbox/media/x", true},
               {t + "stable/account-123/postbox/media", true},
               {t + "account-123/postbox/db", false},
               {t + "account-123/postbox", false},
               {t, false}},
              [](const std::string& p) { return isWhitelistedTelegramMediaCachePath(p, h); });
}

// The ending is compared without regard to case and needs a name before it, so a file called just
// `.part` is refused. A `.download` is a folder, so paths inside it count, while `x.part/inner`
// does not. The same ending outside Downloads means nothing.
TEST(AllowListedLocations, UnfinishedDownloads) {
    const std::string d = h + "/Downloads/";
    expectAll({{d + "movie.mp4.part", true},
               {d + "setup.crdownload", true},
               {d + "X.CRDOWNLOAD", true},
               {d + "vm.prlupd-part", true},
               {d + ".part", false},
               {d + "x.part/inner", false},
               {d + "big.download/inner", true},
               {d + "movie.mp4", false},
               {h + "/Documents/movie.part", false}},
              [](const std::string& p) { return isWhitelistedUnfinishedDownloadPath(p, h); });
}

// A version folder has to stand between `ruby` and `cache`, so `ruby/cache` is refused.
TEST(AllowListedLocations, GemDownloadCaches) {
    expectAll({{h + "/.gem/ruby/3.2.0/cache/rake.gem", true},
               {h + "/.gem/ruby/3.2.0/cache", true},
               {h + "/.gem/ruby/cache", false},
               {h + "/.gem/ruby/3.2.0/gems", false}},
              [](const std::string& p) { return isWhitelistedGemDownloadCachePath(p, h); });
}

// On macOS `/var` is a link to `/private/var`, so one folder can be reported in either form. The
// given spelling comes first and the other second; a path outside both comes back alone.
TEST(AllowListedLocations, ClangModuleCacheUnderEitherVarSpelling) {
    EXPECT_EQ(bothVarSpellings("/private/var/folders/x"),
              (std::vector<std::string>{"/private/var/folders/x", "/var/folders/x"}));
    EXPECT_EQ(bothVarSpellings("/var/folders/x"),
              (std::vector<std::string>{"/var/folders/x", "/private/var/folders/x"}));
    EXPECT_EQ(bothVarSpellings("/tmp/x"), std::vector<std::string>{"/tmp/x"});

    const auto reported = bothVarSpellings("/private/var/folders/zz/abc/C/clang/ModuleCache");
    // The folder was reported as `/private/var` and the path is asked about as `/var`; comparing
    // against one spelling only would refuse it.
    EXPECT_TRUE(isWhitelistedClangModuleCachePath("/var/folders/zz/abc/C/clang/ModuleCache/x.pcm", reported));
    EXPECT_TRUE(isWhitelistedClangModuleCachePath("/private/var/folders/zz/abc/C/clang/ModuleCache", reported));
    EXPECT_FALSE(isWhitelistedClangModuleCachePath("/var/folders/zz/abc/C/other", reported));

    fixtures::TempHome home;
    const auto cache = home.roots().darwinUserCacheDir / "clang/ModuleCache";
    EXPECT_EQ(darwinUserCacheDirectory(), home.roots().darwinUserCacheDir.string());
    // Asks the whole policy, not just the single rule, using the cache folder of the temporary
    // roots.
    EXPECT_EQ(evaluate(cache / "abc.pcm"), DeletionSafetyDecision::allowed);

    auto outside = home.roots();
    // A reported cache folder that is not below the var folders is not believed: no directory is
    // given, and so no path can be allowed through it.
    outside.darwinUserCacheDir = "/tmp/not-var-folders";
    PlatformRoots::setCurrent(outside);
    EXPECT_EQ(darwinUserCacheDirectory(), std::nullopt);
    EXPECT_TRUE(clangModuleCachePaths().empty());
    // Later code reads the current roots, so the changed ones must not stay in force.
    PlatformRoots::setCurrent(home.roots());
}

// Both the name and the identifier have to fit. Helper has the right name but a foreign
// identifier, and Sonoma.app the right identifier but the wrong name. A broken or absent
// Info.plist counts as no proof, so the app is refused.
TEST(AllowListedLocations, MacOSInstallersOnlyWithTheInstallAssistantIdentifier) {
    fixtures::TempHome home;
    const auto apps = home.roots().applications;
    home.writeFile((apps / "Install macOS Sonoma.app/Contents/Info.plist").string(),
                   infoPlist("com.apple.InstallAssistant.macOSSonoma"));
    home.writeFile((apps / "Install macOS Helper.app/Contents/Info.plist").string(), infoPlist("com.example.helper"));
    home.writeFile((apps / "Install macOS Broken.app/Contents/Info.plist").string(), "garbage");
    home.writeFile((apps / "Sonoma.app/Contents/Info.plist").string(), infoPlist("com.apple.InstallAssistant.x"));

    expectAll({{(apps / "Install macOS Sonoma.app").string(), true},
               {(apps / "Install macOS Sonoma.app/Contents/SharedSupport/x").string(), true},
               {(apps / "Install macOS Helper.app").string(), false},
               {(apps / "Install macOS Broken.app").string(), false},
               {(apps / "Install macOS Missing.app").string(), false},
               {(apps / "Sonoma.app").string(), false},
               {"/Applications/Install macOS Sonoma.app", false}},
              [](const std::string& p) { return isWhitelistedMacOSInstallerPath(p); });
}

TEST(AllowListedLocations, ApplicationSupportRuleNeverAllowsTheAppFolderItself) {
    fixtures::TempHome home;
    const std::string app = "Library/Application Support/Chatter/";
    // Local State marks Chatter as a browser-style data folder, which is what makes its GPUCache
    // count as a cache.
    home.writeFile(app + "Local State", "{}");
    home.makeFolder(app + "GPUCache");
    const auto hp = home.homePath();
    EXPECT_FALSE(isWhitelistedApplicationSupportCachePath(home.path("Library/Application Support/Chatter"), hp));
    EXPECT_TRUE(isWhitelistedApplicationSupportCachePath(home.path(app + "GPUCache"), hp));
    // The crash-report folder is named by its shape alone; what lies inside
    // it goes with it, not one by one.
    EXPECT_FALSE(isWhitelistedApplicationSupportCachePath(home.path(app + "Crashpad/completed/x.dmp"), hp));
    // Neither Crashpad folder was created here, so this answer cannot depend on what is on disk.
    EXPECT_TRUE(isWhitelistedApplicationSupportCachePath(home.path(app + "Crashpad/completed"), hp));
}

TEST(AllowListedLocations, ChromiumUserDataStoreCaches) {
    fixtures::TempHome home;
    const std::string store = ".gemini/antigravity-browser-profile/";
    home.writeFile(store + "Local State", "{}");
    home.makeFolder(store + "Default/GPUCache");
    // This Cache folder stays empty. The name alone is too common, so without the HTTP cache
    // layout inside it the path is refused below.
    home.makeFolder(store + "Default/Cache");
    const auto hp = home.homePath();
    EXPECT_EQ(chromiumUserDataRoots("/h"), std::vector<std::string>{"/h/.gemini/antigravity-browser-profile"});
    // A path below a cache is allowed along with the cache, even though no `x` exists.
    EXPECT_TRUE(isWhitelistedChromiumUserDataCachePath(home.path(store + "Default/GPUCache/x"), hp));
    EXPECT_FALSE(isWhitelistedChromiumUserDataCachePath(home.path(store + "Default/Cache"), hp));
    EXPECT_FALSE(isWhitelistedChromiumUserDataCachePath(home.path(store + "Default"), hp));
    // Refused because `.gemini/other` is not one of the known user data roots.
    EXPECT_FALSE(isWhitelistedChromiumUserDataCachePath(home.path(".gemini/other/Default/GPUCache"), hp));
}
