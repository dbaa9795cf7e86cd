/*
 * Checks how browser-style cache folders are found below an app's support folder, and the file
 * helpers that make the search cheap. A folder counts as a data folder by a marker file, and
 * certain names directly in it or in its profiles are then caches. Finders list such folders,
 * while path tests answer for one path; the two are checked against each other. One test compares
 * the finder with a plain reference version over random folders, because the finder works from
 * listings and must still give the same answers in the same order.
 */
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/vfs.h>
#include <unistd.h>

#include "Services/Safety/CacheDiscoveryPaths.h"
#include "Services/Safety/FileChecks.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace CDP = CacheDiscoveryPaths;
namespace fs = std::filesystem;

namespace {

class ChromiumCaches : public ::testing::Test {
protected:
    fixtures::TempHome home;
    const std::string support = "Library/Application Support/";

    // Keeps the order given. The vectors are compared element by element, so a finder returning
    // the right folders in another order fails.
    std::vector<fs::path> paths(std::initializer_list<std::string> relative) const {
        std::vector<fs::path> result;
        for (const auto& r : relative) result.push_back(home.path(r));
        return result;
    }
};

}  // namespace

// The names below would count as caches, but without a marker file beside them the folder is not
// taken for browser data. A missing folder gives an empty list as well, not an error.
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
    // Profile folders are mixed in with the direct caches by path, so Default/Cache stands between
    // CachedData and GPUCache. Profile 1 is missing because it has an index but no data_0.
    EXPECT_EQ(found, paths({userData + "CachedData", userData + "Default/Cache", userData + "GPUCache",
                            userData + "Profile 2/Cache"}));

    // Every folder a finder returns passes the matching path test.
    const fs::path root = home.path(userData);
    EXPECT_TRUE(CDP::isChromiumUserDataCachePath({"Default", "Cache"}, root));
    EXPECT_TRUE(CDP::isChromiumUserDataCachePath({"GPUCache"}, root));
    EXPECT_FALSE(CDP::isChromiumUserDataCachePath({"Profile 1", "Cache"}, root));
    EXPECT_FALSE(CDP::isChromiumUserDataCachePath({"Profile 2", "CachedData"}, root));
    // The test accepts the cache folder itself but nothing below it, and an empty list of
    // components, which means the root, is no cache either.
    EXPECT_FALSE(CDP::isChromiumUserDataCachePath({"Default", "Cache", "x"}, root));
    EXPECT_FALSE(CDP::isChromiumUserDataCachePath({}, root));
}

// Discovery goes through the app folder's direct names, then the fixed relative paths, then User
// Data, then nested data folders. User Data has a marker of its own and so is also a nested
// folder; its ShaderCache is met twice and must be kept only at its first place.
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
    // Partitions/main/GPUCache comes last because nested folders are searched last. Partitions has
    // no marker itself, and the search still looks one level below it.
    EXPECT_EQ(found, paths({app + "Code Cache", app + "Crashpad/completed", app + "User Data/Default/GPUCache",
                            app + "User Data/ShaderCache", app + "Partitions/main/GPUCache"}));

    const fs::path root = home.path(app);
    // The path test has to accept each folder the finder returned; if the two rules drift apart, a
    // folder could be found and then refused.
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

// The link leads to a genuine data folder with a cache, and the hidden folder has both marker and
// cache. They are refused only for being a link and being hidden, so a search does not leave the
// app folder through a link.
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

// The path lies in another app's container. With limited access even the marker must not be
// honoured, while full access finds the single cache in the very same folder.
TEST_F(ChromiumCaches, LimitedAccessSkipsProtectedPlaces) {
    const std::string userData = "Library/Containers/com.example/Data/Library/Application Support/B/User Data/";
    home.writeFile(userData + "Local State", "{}");
    home.makeFolder(userData + "GPUCache");
    EXPECT_TRUE(CDP::chromiumUserDataCacheURLs(home.path(userData), ScanAccess::limited).empty());
    EXPECT_FALSE(CDP::isChromiumDataFolder(home.path(userData), ScanAccess::limited));
    EXPECT_EQ(CDP::chromiumUserDataCacheURLs(home.path(userData), ScanAccess::full).size(), 1u);
}

// Two layouts count: a Cache_Data folder, or an index together with data_0. A file named
// Cache_Data is not enough, and neither is data_0 alone.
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

namespace {

// The app-folder finder as it reads without listings: one status call per
// candidate. The finder must answer exactly this on any layout.
std::vector<fs::path> plainApplicationSupportCacheURLs(const fs::path& appRoot) {
    // The forms that take an error code turn a failed status call into false instead of an
    // exception. Both this and the next helper follow links, so a link to a folder counts as a
    // folder and a dangling link as absent.
    const auto isFolder = [](const fs::path& path) {
        std::error_code error;
        return fs::is_directory(path, error);
    };
    const auto exists = [](const fs::path& path) {
        std::error_code error;
        return fs::exists(path, error);
    };
    // Any existing entry with a marker's name is enough, even a folder, since only its existence
    // is asked.
    const auto isDataFolder = [&](const fs::path& folder) {
        return exists(folder / "Local State") || exists(folder / "Network Persistent State");
    };
    const auto realSubfolders = [](const fs::path& folder) {
        std::vector<fs::path> found;
        std::error_code error;
        // is_directory() follows links, so the separate link check is what keeps linked folders
        // out. The result keeps the order of the directory listing, so the finder has to visit
        // folders in that order as well to give equal results.
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (!entry.path().filename().string().starts_with(".") && entry.is_directory() && !entry.is_symlink())
                found.push_back(entry.path());
        return found;
    };
    std::vector<fs::path> result;
    // Adds a folder once, at the place where it was first found. With a set of names the name must
    // be in it and a folder called Cache must also have the HTTP layout; a null set means the
    // caller has already settled that the path counts.
    const auto add = [&](const fs::path& url, const CDP::NameSet* names) {
        if (std::find(result.begin(), result.end(), url) != result.end() || !isFolder(url)) return;
        const auto name = url.filename().string();
        if (names && (!names->contains(name) || (name == "Cache" && !CDP::hasChromiumHTTPCacheLayout(url)))) return;
        result.push_back(url);
    };
    const auto addDirect = [&](const fs::path& folder) {
        for (const auto& name : CDP::applicationSupportDirectCacheNames())
            add(folder / name, &CDP::applicationSupportDirectCacheNames());
    };
    if (!exists(appRoot)) return result;
    // The direct names count only beside a marker; the relative paths in the next step are looked
    // up without one.
    if (isDataFolder(appRoot)) addDirect(appRoot);
    for (const auto& relative : CDP::applicationSupportRelativeCachePaths()) add(appRoot / relative, nullptr);
    // User Data is read by the finder's own function, so for those folders this comparison covers
    // their place in the order and the removal of duplicates.
    for (const auto& cache : CDP::chromiumUserDataCacheURLs(appRoot / "User Data", ScanAccess::full))
        add(cache, nullptr);
    std::vector<fs::path> nested;
    // Nested folders are gathered level by level: first those directly in the app folder, then
    // those below them. A parent without a marker is still searched, as with Partitions/main.
    const auto levelOne = realSubfolders(appRoot);
    for (const auto& folder : levelOne)
        if (isDataFolder(folder)) nested.push_back(folder);
    for (const auto& parent : levelOne)
        for (const auto& folder : realSubfolders(parent))
            if (isDataFolder(folder)) nested.push_back(folder);
    for (const auto& folder : nested) addDirect(folder);
    return result;
}

}  // namespace

// Every kind of entry under every name the finder asks about, and under
// names spelled otherwise: absent, a folder, a file, a link to either, a
// dangling link; over many random app folders the finder that reads
// listings finds what status calls find.
TEST_F(ChromiumCaches, ApplicationSupportFinderMatchesOneStatusCallPerCandidate) {
    const std::vector<std::string> names{"Local State", "Network Persistent State", "Cache", "Code Cache", "GPUCache",
                                         "CachedData", "Crashpad", "User Data", "Partitions", "main", "Default",
                                         ".hidden",
                                         // the same entries where letter case is ignored
                                         "local state", "GPUCACHE", "Cach\u00e9"};
    // A fixed seed gives the same layouts on every run, so a failure named by its app number can
    // be repeated.
    std::mt19937 random(7);
    const auto place = [&](const std::string& where) {
        // Zero leaves the entry absent; the other five values make a folder, a file, a link to a
        // folder, a link to a file or a dangling link.
        switch (random() % 6) {
        case 0:
            return;
        case 1:
            home.makeFolder(where);
            return;
        case 2:
            home.writeFile(where);
            return;
        case 3:
            // Link targets lie outside the app folder, so they add nothing to it except through
            // the link.
            home.makeSymlink(where, home.makeFolder("targets/" + std::to_string(random())));
            return;
        case 4:
            home.makeSymlink(where, home.writeFile("targets/" + std::to_string(random())));
            return;
        default:
            home.makeSymlink(where, home.path("targets/missing"));
            return;
        }
    };
    for (int seed = 0; seed < 40; ++seed) {
        const std::string app = support + "App " + std::to_string(seed) + "/";
        home.makeFolder(app);
        // The app folder, the folders one and two levels down and their
        // caches' own layouts.
        for (const std::string& level : {std::string(), std::string("Partitions/"), std::string("Partitions/main/"),
                                         std::string("User Data/"), std::string("User Data/Default/")})
            for (const auto& name : names)
                if (fs::is_directory(home.path(app + level)) && !fs::is_symlink(home.path(app + level)) &&
                    !fs::exists(fs::symlink_status(home.path(app + level + name))))
                    place(app + level + name);
        // Adds the inner parts of caches about half the time, where their parent is a folder.
        // Otherwise hardly any Cache would have the HTTP layout, and the rule for it would go
        // almost untested.
        for (const std::string& inner :
             {"Crashpad/completed", "Cache/Cache_Data", "Cache/index", "Cache/data_0",
              "Partitions/main/Cache/Cache_Data", "Partitions/main/Cache/index", "Partitions/main/Cache/data_0"})
            if (fs::is_directory(home.path(app + inner).parent_path()) && random() % 2) home.makeFolder(app + inner);
        const auto root = home.path(app);
        // Order counts as well as content, which is why the reference version repeats the finder's
        // sequence of steps.
        EXPECT_EQ(CDP::applicationSupportCacheURLs(root, ScanAccess::full), plainApplicationSupportCacheURLs(root))
            << "app " << seed;
    }
}

// A level-one folder of files only is not read for its subfolders, yet it
// still counts as a data folder by its markers (a file, or a link to one),
// and a sibling holding a subfolder is still read for it.
TEST_F(ChromiumCaches, NestedStorageWithoutSubfoldersIsFoundByItsMarkers) {
    const std::string app = support + "Leaves/";
    // Thousands of files and no subfolder: the case in which leaving out the listing pays off. The
    // marker added next must still be noticed.
    for (int file = 0; file < 3000; ++file) home.writeFile(app + "Files/f" + std::to_string(file));
    home.writeFile(app + "Files/Local State", "{}");
    home.writeFile(app + "Linked/data");
    home.makeSymlink(app + "Linked/Network Persistent State", home.writeFile("elsewhere/state", "{}"));
    home.writeFile(app + "Plain/data");
    home.writeFile(app + "Parent/Local State", "{}");
    home.writeFile(app + "Parent/Inner/Local State", "{}");
    home.makeFolder(app + "Parent/Inner/GPUCache");

    const fs::path root = home.path(app);
    auto nested = CDP::nestedChromiumStorageFolders(root, ScanAccess::full);
    // Nested folders come in the order of the directory listing, which no file system promises, so
    // they are sorted before comparing.
    std::sort(nested.begin(), nested.end());
    EXPECT_EQ(nested, paths({app + "Files", app + "Linked", app + "Parent", app + "Parent/Inner"}));
    // All four nested folders are data folders, but only the inner one holds a cache.
    EXPECT_EQ(CDP::applicationSupportCacheURLs(root, ScanAccess::full), paths({app + "Parent/Inner/GPUCache"}));
}

namespace {

// Whether the file system below `folder` keeps a folder's link count at two
// plus its subfolders (ext2/3/4, XFS, tmpfs).
bool countsSubfolders(const fs::path& folder) {
    struct statfs status {};
    // If the file system cannot be asked, the answer is no, and the test then expects each folder
    // to be read.
    if (::statfs(folder.c_str(), &status) != 0) return false;
    // The type field is signed and differs in width between platforms; keeping the low 32 bits
    // lets a value with the top bit set still equal its constant.
    const auto type = static_cast<unsigned long>(status.f_type) & 0xFFFFFFFFul;
    return type == 0xEF53 || type == 0x58465342 || type == 0x01021994;
}

}  // namespace

// Only a real folder with no subfolder of any kind is answered for without
// reading it; everything else says "read it".
TEST(FileChecks, SurelyHoldsNoSubfolderOnlyForARealFolderOfFiles) {
    fixtures::TempHome home;
    home.writeFile("files/a");
    // On a counting file system a folder without subfolders has two links and each subfolder adds
    // one, so `with` and `hidden` have three. A symbolic link to a folder adds none, so `files`
    // still has two.
    home.writeFile("files/b");
    home.makeSymlink("files/link", home.makeFolder("target"));
    home.makeFolder("with/sub");
    home.makeFolder("hidden/.sub");
    home.makeFolder("empty");
    home.makeSymlink("linkToFiles", home.path("files"));
    home.writeFile("plain");
    // The expected answer depends on the file system: where links are not counted, `files` and
    // `empty` must be reported as needing a read.
    const bool counts = countsSubfolders(home.path("files"));
    if (!counts) GTEST_LOG_(INFO) << "this file system keeps no subfolder count: every folder is read";
    const struct {
        const char* name;
        bool expected;
    } cases[] = {
        {"files", counts},      {"empty", counts}, {"with", false},    {"hidden", false},
        {"linkToFiles", false}, {"plain", false},  {"missing", false},
    };
    // A link to a folder, a plain file and a missing path all give false, so a caller falls back
    // to the ordinary read, which deals with them.
    for (const auto& c : cases) EXPECT_EQ(FileChecks::surelyHoldsNoSubfolder(home.path(c.name)), c.expected) << c.name;
}

// A folder listed over many reads of the buffer gives every name once, and
// a folder that cannot be opened gives none.
TEST(FileChecks, ListingAFolderLargerThanOneReadGivesEveryName) {
    fixtures::TempHome home;
    std::vector<std::string> expected;
    // The names alone come to about 280,000 bytes, so the listing needs many reads and any entry
    // lost or repeated between two of them would show.
    for (int file = 0; file < 6000; ++file) {
        expected.push_back("a fairly long file name to fill the buffer " + std::to_string(file));
        home.writeFile("many/" + expected.back());
    }
    auto names = FileChecks::listNames(home.path("many"));
    // No value means the folder could not be read, which is different from an empty list for an
    // empty folder.
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    std::sort(expected.begin(), expected.end());
    // Comparing the sorted lists finds a repeated name as well as a missing one.
    EXPECT_EQ(*names, expected);
    EXPECT_FALSE(FileChecks::listNames(home.path("missing")));
    EXPECT_FALSE(FileChecks::listNames(home.writeFile("plain")));

    const int folder = ::open(home.path("many").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::size_t count = 0;
    // The caller opens the folder and closes it afterwards. The equal count below shows that the
    // entries `.` and `..` are not passed on.
    EXPECT_TRUE(FileChecks::readEntries(folder, [&](std::string_view, unsigned char) { ++count; }));
    ::close(folder);
    EXPECT_EQ(count, expected.size());
    // A bad descriptor gives false, so it cannot be mistaken for a folder without entries.
    EXPECT_FALSE(FileChecks::readEntries(-1, [](std::string_view, unsigned char) {}));
}

// A listed entry is a real folder exactly when a status call on its path
// says so, also when the listing could not type it.
TEST(FileChecks, AListedEntryIsARealFolderAsItsStatusSays) {
    fixtures::TempHome home;
    home.makeFolder("listed/folder");
    home.writeFile("listed/file");
    home.makeSymlink("listed/linkToFolder", home.makeFolder("target"));
    home.makeSymlink("listed/dangling", home.path("missing"));
    const auto entries = FileChecks::listEntries(home.path("listed"));
    ASSERT_TRUE(entries);
    // The folder, the file and both links; `.` and `..` are left out, and the dangling link is
    // listed like any other entry.
    ASSERT_EQ(entries->size(), 4u);
    for (const auto& entry : *entries) {
        const auto path = home.path("listed") / entry.name;
        EXPECT_EQ(FileChecks::isRealFolder(entry, path), entry.name == "folder") << entry.name;
        // Some file systems give no type in their listings. Passing DT_UNKNOWN forces that case,
        // in which the answer has to come from the path and must not follow the link to a folder.
        EXPECT_EQ(FileChecks::isRealFolder({entry.name, DT_UNKNOWN}, path), entry.name == "folder") << entry.name;
    }
    EXPECT_FALSE(FileChecks::listEntries(home.path("missing")));
}
