/*
 * Builds throwaway folder trees in a temporary home, runs the scanner's project walk over them and
 * compares the roots, project types and artefacts it reports with expected sets. A test writes its
 * marker files and links first and only then starts the walk, since the result depends on what is
 * on disk at that moment. Later tests pass the walk's candidates on to artefact collection, or run
 * the whole discovery including its stop token. The last test stands apart: it reads the staleness
 * setting from in-memory defaults and touches no files.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "Services/Developer/DevScanner.h"
#include "Services/Developer/DevToolsStaleness.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
using T = ProjectType;

namespace {

// GoogleTest constructs a new fixture object for every test, so each one starts with its own
// temporary home and leaves no markers behind for the next.
class ProjectDiscovery : public ::testing::Test {
protected:
    // Runs the walk with a depth limit of 4 and returns the roots relative to the home.
    // fs::relative resolves symlinks, so a root reached through a link appears under its real
    // location, and the set then merges it with a direct find. A test that must notice duplicates
    // or order has to look at the returned roots themselves.
    std::set<std::string> found(ScanAccess access = ScanAccess::full) const {
        std::set<std::string> roots;
        for (const auto& candidate :
             DevScanner::findProjectRoots(DevScanner::projectSearchRoots(home.home()), home.home(), access, 4).roots)
            roots.insert(fs::relative(candidate.root, home.home()).string());
        return roots;
    }
    // Makes the folder first, so it exists even for a count of zero, then adds files f0, f1 and so
    // on. None of these names is a project marker; they only raise the number of entries.
    void fill(const std::string& folder, int files) const {
        home.makeFolder(folder);
        for (int i = 0; i < files; ++i) home.writeFile(folder + "/f" + std::to_string(i));
    }

    fixtures::TempHome home;
};

// Gives every entry the same three flags, so the cases built from it differ in their names alone.
std::vector<DevScanner::ListingEntry> entries(std::initializer_list<const char*> names) {
    std::vector<DevScanner::ListingEntry> listing;
    for (const auto* name : names) listing.push_back({name, false, false, true});
    return listing;
}

}  // namespace

TEST_F(ProjectDiscovery, WalksTheHomeOneLevelAndTheNamedRootsFourLevels) {
    // A marker in the home itself yields nothing. web lies one level below the home and is found,
    // while stash/deeper lies two levels below and is not, because stash is no named search root.
    home.writeFile("package.json", "{}");
    home.writeFile("web/package.json", "{}");
    home.writeFile("stash/deeper/package.json", "{}");
    // Counted from Developer, folder 4 is the fourth level and the last one reached; its child 5
    // holds the same marker but stays out of the result.
    home.writeFile("Developer/1/2/3/4/Cargo.toml");
    home.writeFile("Developer/1/2/3/4/5/Cargo.toml");
    home.writeFile("Developer/.hidden/app/package.json", "{}");
    home.writeFile("Developer/node_modules/app/package.json", "{}");
    // The ios and android subfolders count as markers of the flutter folder above them. The result
    // is one root with three types, not three projects.
    home.writeFile("Developer/flutter/pubspec.yaml");
    home.writeFile("Developer/flutter/ios/Podfile");
    home.writeFile("Developer/flutter/android/build.gradle");
    // Two levels below the home, this project could only be reached through the link in Developer.
    // It is missing from the expected set, which shows that the walk does not follow links to
    // folders.
    home.writeFile("elsewhere/linked/package.json", "{}");
    home.makeSymlink("Developer/link", home.path("elsewhere"));
    // Finding a project does not end the descent: both mono and the package nested inside it are
    // expected.
    home.writeFile("Projects/mono/package.json", "{}");
    home.writeFile("Projects/mono/packages/a/package.json", "{}");
    // The listing limit is 2,000 entries. Here 2,000 files plus app make 2,001 and the project in
    // app is not reported; in full, 1,999 plus app make exactly 2,000 and it is.
    fill("Projects/crowded", 2000);
    home.writeFile("Projects/crowded/app/package.json", "{}");  // the 2,001st entry
    fill("Projects/full", 1999);
    home.writeFile("Projects/full/app/package.json", "{}");  // the 2,000th entry

    EXPECT_EQ(found(), (std::set<std::string>{"web", "Developer/1/2/3/4", "Developer/flutter", "Projects/mono",
                                              "Projects/mono/packages/a", "Projects/full/app"}));
    const auto candidates =
        DevScanner::findProjectRoots(DevScanner::projectSearchRoots(home.home()), home.home(), ScanAccess::full, 4)
            .roots;
    // Roots come back ordered by path length, shortest first. A folder's path is shorter than that
    // of anything inside it, so an outer project precedes the ones nested in it.
    for (std::size_t i = 1; i < candidates.size(); ++i)
        EXPECT_LE(candidates[i - 1].root.native().size(), candidates[i].root.native().size());
    const auto flutter = std::find_if(candidates.begin(), candidates.end(), [&](const auto& candidate) {
        return candidate.root == home.path("Developer/flutter");
    });
    ASSERT_NE(flutter, candidates.end());
    // Compared as a vector, so the order of the types is part of what is checked.
    EXPECT_EQ(flutter->types, (std::vector<T>{T::androidGradle, T::flutter, T::xcode}));
}

TEST_F(ProjectDiscovery, TheHomeAndItsUserFoldersAreNeverProjectsButWhatLiesBelowThemIs) {
    home.makeMacStyleHome();
    // Stray markers loose in the home and its user folders, beside the user's own folders.
    for (const char* marker : {"Downloaded.sln", "CMakeLists.txt", "composer.json", "package.json"}) {
        home.writeFile(marker, "{}");
        for (const char* folder : {"Desktop", "Documents", "Downloads", "Videos", "Movies", "Public", "Templates"})
            home.writeFile(std::string(folder) + "/" + marker, "{}");
    }
    // These names match build output, and the markers written above lie right beside them. If the
    // home or a user folder counted as a project, the user's own files here would be offered for
    // deletion.
    for (const char* folder : {"bin", "build", "vendor", "obj", "node_modules", "Downloads/build", "Desktop/bin"})
        home.writeFile(std::string(folder) + "/mine.txt", "keep");
    // A localised desktop names its documents folder in its own words.
    home.writeFile(".config/user-dirs.dirs",
                   "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                   "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    // Dokumente and Bureau are user folders only through the configuration file just written. An
    // ordinary folder one level below the home with a marker would be a project, as web is in the
    // first test.
    for (const char* folder : {"Dokumente", "Bureau"}) home.writeFile(std::string(folder) + "/CMakeLists.txt");
    home.makeSymlink("Code", home.home());  // a search root that is the home under another name
    // The one project here with build output to offer. Downloads/app and Dokumente/thesis have
    // markers but no artefact folder, so they are found by the walk yet add nothing to the offers
    // below.
    home.writeFile("Documents/tool/CMakeLists.txt");
    home.writeFile("Documents/tool/build/CMakeCache.txt");
    home.writeFile("Downloads/app/package.json", "{}");
    home.writeFile("Dokumente/thesis/CMakeLists.txt");

    EXPECT_EQ(found(), (std::set<std::string>{"Documents/tool", "Downloads/app", "Dokumente/thesis"}));

    // Long untouched, so activity holds nothing back.
    const auto old = fs::file_time_type::clock::now() - std::chrono::days(400);
    // Setting a time through a symlink would change its target, so links are skipped. The iterator
    // does not descend into linked folders by default, so Code, which points back at the home,
    // causes no endless loop.
    for (const auto& entry : fs::recursive_directory_iterator(home.home()))
        if (!entry.is_symlink()) fs::last_write_time(entry.path(), old);
    // The recursive iterator yields what lies below its start but not the start itself, so the
    // home needs its own call.
    fs::last_write_time(home.home(), old);
    const auto groups = DevScanner::make({})->discoverProjects(ScanAccess::full, 4, std::nullopt, home.home(), {});
    std::set<std::string> offered;
    for (const auto& group : groups)
        for (const auto& artifact : group.artifacts) offered.insert(fs::relative(artifact.path, home.home()).string());
    EXPECT_EQ(offered, (std::set<std::string>{"Documents/tool/build"}));
    // Handed in directly, the home still gives nothing.
    std::vector<T> everyType;
    // Covers the whole enumeration only as long as unreal is its last value and the values have no
    // gaps; a type added after it would be left out here.
    for (int type = 0; type <= static_cast<int>(T::unreal); ++type) everyType.push_back(static_cast<T>(type));
    // With every type passed in, an empty result cannot come from a type that was missing. Code
    // leads to the home through a link, so comparing path spellings alone would not recognise it.
    for (const char* folder : {"", "Downloads", "Desktop", "Code"})
        EXPECT_TRUE(DevScanner::collectArtifacts(home.path(folder), everyType, ScanAccess::full).empty()) << folder;
}

TEST_F(ProjectDiscovery, ProtectedRootsAreLeftAloneWithoutFullAccess) {
    home.makeMacStyleHome();
    home.writeFile("Documents/report/package.json", "{}");
    home.writeFile("Developer/app/package.json", "{}");
    // A way into Documents from a root that limited access may walk. Following it would show up as
    // Documents/report, because found() resolves links, and the limited run must not contain that.
    home.makeSymlink("Developer/docs", home.path("Documents"));
    EXPECT_EQ(found(ScanAccess::full), (std::set<std::string>{"Documents/report", "Developer/app"}));
    EXPECT_EQ(found(ScanAccess::limited), (std::set<std::string>{"Developer/app"}));
}

TEST_F(ProjectDiscovery, ARootReachedTwiceIsWalkedOnce) {
    home.writeFile("Developer/app/package.json", "{}");
    // The baseline is taken with a single root, before the second name for it exists.
    const auto once =
        DevScanner::findProjectRoots({home.path("Developer")}, home.home(), ScanAccess::full, 4).directoriesWalked;
    home.makeSymlink("developer", home.path("Developer"));
    const auto walked = DevScanner::findProjectRoots({home.path("Developer"), home.path("developer")}, home.home(),
                                                     ScanAccess::full, 4);
    // An equal count shows that the second name was not walked at all, rather than walked and its
    // results dropped. The size of roots is checked directly because a set would hide a duplicate.
    EXPECT_EQ(walked.directoriesWalked, once);
    EXPECT_EQ(walked.roots.size(), 1u);
}

TEST_F(ProjectDiscovery, MarkersTellTheKindsOfProject) {
    home.writeFile("gradle/build.gradle");
    home.writeFile("android/android/build.gradle");
    home.writeFile("both/package.json", "{}");
    home.writeFile("both/Cargo.toml");
    home.writeFile("unlisted/package.json", "{}");
    // With a listing, types are judged from the names in it; with none, the folder on disk is
    // read. The folder x is not created, so its cases rest on the listing alone.
    struct Case {
        const char* folder;
        std::optional<std::vector<DevScanner::ListingEntry>> listing;
        std::vector<T> types;
    };
    // Some markers imply two types, as build.gradle does. Case matters for some patterns and not
    // for others: App.XCODEPROJ is ignored, while main.TF and App.CsProj count. A leading dot also
    // rules out .App.xcodeproj.
    const Case cases[] = {
        {"gradle", entries({"build.gradle"}), {T::androidGradle, T::gradleJVM}},
        {"android", entries({"android"}), {T::androidGradle}},
        {"both", entries({"package.json", "Cargo.toml"}), {T::node, T::rust}},
        {"both", entries({"Cargo.toml"}), {T::rust}},  // a marker not listed is not looked up
        {"x", entries({".App.xcodeproj", "App.XCODEPROJ"}), {}},
        {"x", entries({"App.xcodeproj", "main.TF", "App.CsProj"}), {T::dotnet, T::terraform, T::xcode}},
        {"unlisted", std::nullopt, {T::node}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DevScanner::projectTypes(home.path(c.folder), c.listing), c.types) << c.folder;
}

// The walk looks markers up through the folder it has open; a marker counts
// there exactly when it counts by its path.
TEST_F(ProjectDiscovery, TheWalkJudgesMarkersAsTheirPathsDo) {
    // A marker that is a link counts if its target exists, so linked is a project and dangling is
    // not. A folder named package.json counts as well, but PACKAGE.JSON does not, and an ios
    // folder needs its Podfile.
    home.writeFile("Developer/linked/real.json", "{}");
    home.makeSymlink("Developer/linked/package.json", home.path("Developer/linked/real.json"));
    home.makeFolder("Developer/dangling");
    home.makeSymlink("Developer/dangling/package.json", home.path("Developer/dangling/missing.json"));
    home.makeFolder("Developer/folder/package.json");
    home.writeFile("Developer/cased/PACKAGE.JSON", "{}");
    home.writeFile("Developer/nested/ios/Podfile");
    home.makeFolder("Developer/nested-missing/ios");

    EXPECT_EQ(found(), (std::set<std::string>{"Developer/linked", "Developer/folder", "Developer/nested"}));
    for (const char* folder : {"linked", "dangling", "folder", "cased", "nested", "nested-missing"}) {
        const auto path = home.path("Developer") / folder;
        // Checks that both routes agree for each folder: types read from the path are empty
        // exactly when the walk leaves the folder out.
        EXPECT_EQ(DevScanner::projectTypes(path, std::nullopt).empty(),
                  !found().contains(std::string("Developer/") + folder))
            << folder;
    }
}

// A project found by the walk has its artefacts looked up in the listing
// the walk read; what is offered, and how it comes back, is what the paths
// themselves give.
TEST_F(ProjectDiscovery, ArtefactsFromTheWalksListingAreThoseOfTheirPaths) {
    home.writeFile("elsewhere/lock.yaml");
    home.makeFolder("elsewhere/modules");
    const auto project = [&](const std::string& name, std::initializer_list<const char*> files) {
        for (const auto* file : files) home.writeFile("Developer/" + name + "/" + file, "{}");
    };
    // The Vite cache inside node_modules is not listed separately, since removing the outer folder
    // takes it along.
    project("plain", {"package.json", "node_modules/a.js", "node_modules/.vite/deps.json", "src/index.js"});
    project("pnpm", {"package.json", "node_modules/a.js"});
    home.makeSymlink("Developer/pnpm/pnpm-lock.yaml", home.path("elsewhere/lock.yaml"));
    project("dangling", {"package.json", "node_modules/a.js"});
    home.makeSymlink("Developer/dangling/yarn.lock", home.path("elsewhere/missing.lock"));
    project("yarn", {"package.json", "yarn.lock", "node_modules/a.js", ".next/cache"});
    // Three projects whose node_modules must not be offered: here it is a link, in file it is a
    // plain file, and in cased its name is in capitals.
    project("linked", {"package.json"});
    home.makeSymlink("Developer/linked/node_modules", home.path("elsewhere/modules"));
    project("file", {"package.json", "node_modules"});
    project("cased", {"package.json", "NODE_MODULES/a.js", "Yarn.lock"});
    project("vite", {"package.json", "node_modules/.vite/deps.json"});
    project("rust", {"Cargo.toml", "target/debug/app"});
    project("dotnet", {"App.csproj", "bin/App.dll", "obj/App.o"});
    project("pods", {"ios/Podfile", "ios/Pods/x", "App.xcodeproj/project.pbxproj"});
    project("sbt", {"build.sbt", "target/x", "project/target/y"});
    // The state file inside .terraform keeps that folder from being offered. The infra project has
    // no such file, and its .terraform is.
    project("terraform", {"main.tf", ".terraform/plugins", ".terraform/terraform.tfstate"});
    project("infra", {"main.TF", ".terraform/plugins"});

    using Offer = std::tuple<std::string, DeletableArtifactKind, ReinstallSafetyStatus, std::string>;
    // Flattens each item into a tuple so that two collections can be compared in one step, order
    // included. A missing reinstall command becomes an empty string.
    const auto offers = [&](const std::vector<DevScanner::SizedArtifactIntermediate>& collected) {
        std::vector<Offer> list;
        for (const auto& item : collected)
            list.emplace_back(fs::relative(item.path, home.path("Developer")).string(), item.kind, item.reinstallSafety,
                              item.safetyInfo.reinstallCommand.value_or(""));
        return list;
    };
    std::set<std::string> offered;
    const auto found = DevScanner::findProjectRoots({home.path("Developer")}, home.home(), ScanAccess::full, 4);
    ASSERT_EQ(found.roots.size(), 14u);
    for (const auto& candidate : found.roots) {
        // The candidate has to carry what the walk saw; otherwise the comparison below would say
        // nothing about artefacts taken from the walk's listing.
        ASSERT_TRUE(candidate.seen) << candidate.root;
        const auto listed = offers(DevScanner::collectArtifacts(candidate, ScanAccess::full));
        EXPECT_EQ(listed, offers(DevScanner::collectArtifacts(candidate.root, candidate.types, ScanAccess::full)))
            << candidate.root;
        for (const auto& offer : listed) offered.insert(std::get<0>(offer));
    }
    EXPECT_EQ(offered, (std::set<std::string>{"plain/node_modules", "pnpm/node_modules", "dangling/node_modules",
                                              "yarn/node_modules", "yarn/.next", "vite/node_modules", "rust/target",
                                              "dotnet/bin", "dotnet/obj", "pods/ios/Pods", "sbt/target",
                                              "sbt/project/target", "infra/.terraform"}));
}

TEST_F(ProjectDiscovery, AStoppedDiscoveryBuildsNoGroup) {
    home.writeFile("Developer/app/package.json", "{}");
    home.makeFolder("Developer/app/node_modules");
    std::stop_source stop;
    // Requested before discovery starts, so the outcome does not depend on timing.
    stop.request_stop();
    int groups = 0;
    const auto scanner = DevScanner::make({});
    EXPECT_TRUE(scanner
                    ->discoverProjects(
                        ScanAccess::full, 4, std::nullopt, home.home(), [&](const ProjectGroup&) { ++groups; }, {},
                        stop.get_token())
                    .empty());
    EXPECT_EQ(groups, 0);
}

TEST(DevToolsStalenessOption, UnsetIsHalfAYearAndZeroIsOff) {
    InMemoryUserDefaults defaults;
    EXPECT_EQ(DevToolsStalenessOption::currentThresholdDays(defaults), 180);
    // Only the listed choices are accepted. 45 and -1 are not among them and fall back to 180,
    // whereas 0 is a valid choice and stays 0.
    for (const auto& [stored, days] : std::vector<std::pair<int, int>>{
             {0, 0}, {30, 30}, {90, 90}, {180, 180}, {365, 365}, {730, 730}, {45, 180}, {-1, 180}}) {
        defaults.set(DevToolsStalenessOption::key, stored);
        EXPECT_EQ(DevToolsStalenessOption::currentThresholdDays(defaults), days) << stored;
    }
    // A value that is no number reads as 0, the switched-off choice.
    defaults.set(DevToolsStalenessOption::key, std::string("often"));
    EXPECT_EQ(DevToolsStalenessOption::currentThresholdDays(defaults), 0);
    // A stored fraction counts by its whole part, a vast number as none of the choices.
    defaults.set(DevToolsStalenessOption::key, 90.5);
    EXPECT_EQ(DevToolsStalenessOption::currentThresholdDays(defaults), 90);
    // Far outside the range of int, where a plain cast is undefined in C++. The expected answer is
    // the default of 180, not 0.
    defaults.set(DevToolsStalenessOption::key, 1e300);
    EXPECT_EQ(DevToolsStalenessOption::currentThresholdDays(defaults), 180);
    EXPECT_FALSE(DevToolsStalenessOption::fromRawValue(45));
    EXPECT_EQ(DevToolsStalenessOption::fromRawValue(365), 365);
}
