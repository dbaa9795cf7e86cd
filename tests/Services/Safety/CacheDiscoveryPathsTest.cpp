#include <gtest/gtest.h>

#include "Services/Safety/CacheDiscoveryPaths.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace CDP = CacheDiscoveryPaths;
namespace fs = std::filesystem;

namespace {

class ChromiumCaches : public ::testing::Test {
protected:
    fixtures::TempHome home;
    const std::string support = "Library/Application Support/";

    std::vector<fs::path> paths(std::initializer_list<std::string> relative) const {
        std::vector<fs::path> result;
        for (const auto& r : relative) result.push_back(home.path(r));
        return result;
    }
};

}  // namespace

TEST_F(ChromiumCaches, UserDataWithoutMarkerYieldsNothing) {
    home.makeFolder(support + "Browser/User Data/GPUCache");
    home.makeFolder(support + "Browser/User Data/Default/Code Cache");
    EXPECT_TRUE(CDP::chromiumUserDataCacheURLs(home.path(support + "Browser/User Data"), ScanAccess::full).empty());
    EXPECT_TRUE(CDP::chromiumUserDataCacheURLs(home.path(support + "Missing/User Data"), ScanAccess::full).empty());
}

TEST_F(ChromiumCaches, ProfileCacheCountsOnlyWithTheHttpCacheLayout) {
    const std::string userData = support + "Browser/User Data/";
    home.writeFile(userData + "Local State", "{}");
    home.makeFolder(userData + "GPUCache");
    home.makeFolder(userData + "CachedData");
    home.makeFolder(userData + "Default/Cache/Cache_Data");  // real cache
    home.writeFile(userData + "Profile 1/Cache/index");      // index without data_0
    home.writeFile(userData + "Profile 2/Cache/index");
    home.writeFile(userData + "Profile 2/Cache/data_0");   // index plus data_0
    home.makeFolder(userData + "Profile 2/CachedData");    // a direct-only name, not a profile cache
    home.makeFolder(userData + ".hidden/GPUCache");        // hidden folders are no profiles
    home.makeFolder(userData + "Default/Service Worker");  // not a cache name

    const auto found = CDP::chromiumUserDataCacheURLs(home.path(userData), ScanAccess::full);
    EXPECT_EQ(found, paths({userData + "CachedData", userData + "Default/Cache", userData + "GPUCache",
                            userData + "Profile 2/Cache"}));

    // Every folder a finder returns passes the matching path test.
    const fs::path root = home.path(userData);
    EXPECT_TRUE(CDP::isChromiumUserDataCachePath({"Default", "Cache"}, root));
    EXPECT_TRUE(CDP::isChromiumUserDataCachePath({"GPUCache"}, root));
    EXPECT_FALSE(CDP::isChromiumUserDataCachePath({"Profile 1", "Cache"}, root));
    EXPECT_FALSE(CDP::isChromiumUserDataCachePath({"Profile 2", "CachedData"}, root));
    EXPECT_FALSE(CDP::isChromiumUserDataCachePath({"Default", "Cache", "x"}, root));
    EXPECT_FALSE(CDP::isChromiumUserDataCachePath({}, root));
}

TEST_F(ChromiumCaches, ApplicationSupportFindsEachCacheOnceInDiscoveryOrder) {
    const std::string app = support + "Chatter/";
    home.writeFile(app + "Network Persistent State", "{}");  // the app folder is a data folder
    home.makeFolder(app + "Code Cache");
    home.makeFolder(app + "Crashpad/completed");
    home.writeFile(app + "User Data/Local State", "{}");
    home.makeFolder(app + "User Data/Default/GPUCache");
    home.makeFolder(app + "User Data/ShaderCache");             // found under User Data, then again as nested
    home.writeFile(app + "Partitions/main/Local State", "{}");  // a nested data folder two levels down
    home.makeFolder(app + "Partitions/main/GPUCache");
    home.makeFolder(app + "Partitions/main/Cache");  // "Cache" without the layout does not count

    const auto found = CDP::applicationSupportCacheURLs(home.path(app), ScanAccess::full);
    EXPECT_EQ(found, paths({app + "Code Cache", app + "Crashpad/completed", app + "User Data/Default/GPUCache",
                            app + "User Data/ShaderCache", app + "Partitions/main/GPUCache"}));

    const fs::path root = home.path(app);
    for (const auto& components : std::vector<std::vector<std::string>>{{"Code Cache"},
                                                                        {"Crashpad", "completed"},
                                                                        {"User Data", "Default", "GPUCache"},
                                                                        {"User Data", "ShaderCache"},
                                                                        {"Partitions", "main", "GPUCache"}})
        EXPECT_TRUE(CDP::isApplicationSupportCachePath(components, root)) << components.back();
    EXPECT_FALSE(CDP::isApplicationSupportCachePath({"Partitions", "main", "Cache"}, root));
    EXPECT_FALSE(CDP::isApplicationSupportCachePath({"Preferences"}, root));
    EXPECT_FALSE(CDP::isApplicationSupportCachePath({}, root));
}

TEST_F(ChromiumCaches, NestedStorageNeedsRealVisibleFolders) {
    const std::string app = support + "Linked/";
    home.writeFile("elsewhere/store/Local State", "{}");
    home.makeFolder("elsewhere/store/GPUCache");
    home.makeFolder(app);
    home.makeSymlink(app + "store", home.path("elsewhere/store"));
    home.writeFile(app + ".hidden/Local State", "{}");
    home.makeFolder(app + ".hidden/GPUCache");

    const fs::path root = home.path(app);
    EXPECT_FALSE(CDP::isNestedChromiumStorageCachePath({"store", "GPUCache"}, root));
    EXPECT_FALSE(CDP::isNestedChromiumStorageCachePath({".hidden", "GPUCache"}, root));
    EXPECT_TRUE(CDP::nestedChromiumStorageFolders(root, ScanAccess::full).empty());
}

TEST_F(ChromiumCaches, LimitedAccessSkipsProtectedPlaces) {
    const std::string userData = "Library/Containers/com.example/Data/Library/Application Support/B/User Data/";
    home.writeFile(userData + "Local State", "{}");
    home.makeFolder(userData + "GPUCache");
    EXPECT_TRUE(CDP::chromiumUserDataCacheURLs(home.path(userData), ScanAccess::limited).empty());
    EXPECT_FALSE(CDP::isChromiumDataFolder(home.path(userData), ScanAccess::limited));
    EXPECT_EQ(CDP::chromiumUserDataCacheURLs(home.path(userData), ScanAccess::full).size(), 1u);
}

TEST_F(ChromiumCaches, HttpCacheLayout) {
    home.makeFolder("a/Cache_Data");
    home.writeFile("b/Cache_Data");  // a file, not a folder
    home.writeFile("c/index");
    home.writeFile("c/data_0");
    home.writeFile("d/data_0");
    EXPECT_TRUE(CDP::hasChromiumHTTPCacheLayout(home.path("a")));
    EXPECT_FALSE(CDP::hasChromiumHTTPCacheLayout(home.path("b")));
    EXPECT_TRUE(CDP::hasChromiumHTTPCacheLayout(home.path("c")));
    EXPECT_FALSE(CDP::hasChromiumHTTPCacheLayout(home.path("d")));
}
