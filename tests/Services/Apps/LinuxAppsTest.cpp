/*
 * Runs the Linux app listing, its leftovers, the removal guard, icon lookup and install identities
 * against a temporary home with made-up programs, desktop entries, dpkg lists and Flatpak folders.
 * Most tests lay out files first, list the apps from home.roots(), pick one by name and compare
 * what LinuxApps::leftovers offers for it. The same paths are also put to AppUninstallScanPolicy,
 * which judges a path by itself without the app. Flatpak removal goes through a stub executable
 * and a fake runner, so no real package manager is started.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Services/Apps/LinuxApps.h"
#include "Platform/ToolPaths.h"
#include "Services/CommandLineTools/PackageManagerUninstaller.h"
#include "support/FlatpakDeployment.h"
#include "Platform/AsciiCase.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using Kind = LinuxInstall::Kind;

// Shared helpers that write programs and desktop entries and query the results. Each test gets its
// own temporary home, so files laid out by one test are not seen by another.
class LinuxAppsFixture : public ::testing::Test {
protected:
    // Writes a tiny shell script, marks it executable and hands the path back, so that a caller
    // can put it straight into an Exec line.
    fs::path program(const fs::path& path) const {
        home.writeFile(path.string(), "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // The id becomes the file name, and "applications" is added to the folder here, so callers
    // pass a data directory such as dataHome. The keys follow the fixed header unchanged and must
    // bring their own line ends.
    void entry(const fs::path& folder, const std::string& id, const std::string& keys) const {
        home.writeFile((folder / "applications" / (id + ".desktop")).string(),
                       "[Desktop Entry]\nType=Application\n" + keys);
    }
    LinuxApps::Homes homes() const { return LinuxApps::Homes::of(home.home()); }
    // The pointer leads into the given vector and is valid while that vector lives unchanged. It
    // is null when no app has the name, so tests assert on it before use.
    const InstalledApp* find(const std::vector<InstalledApp>& apps, const std::string& name) const {
        const auto found = std::find_if(apps.begin(), apps.end(), [&](const auto& app) { return app.name == name; });
        return found == apps.end() ? nullptr : &*found;
    }
    // Answers that no package owns the path, which keeps an rpm database on the test machine from
    // influencing the result.
    static LinuxApps::RpmQuery noRpm() {
        return [](const fs::path&) { return std::nullopt; };
    }
    // Keeps the order of the items, which the Flatpak test compares without sorting.
    std::vector<fs::path> urls(const std::vector<LinuxApps::Leftover>& items) const {
        std::vector<fs::path> result;
        for (const auto& item : items) result.push_back(item.url);
        return result;
    }

    fixtures::TempHome home;
};

TEST_F(LinuxAppsFixture, DpkgListsThenRpmNameTheOwningPackages) {
    const auto info = home.roots().dpkgInfo;
    // The list's file name carries an architecture, and the expected package is plain "tool", so
    // the part from the colon on has to be cut. Directories in the list are harmless because they
    // were not asked about.
    home.writeFile((info / "tool:amd64.list").string(), "/.\n/usr\n/usr/bin\n/usr/bin/tool\n");
    // The package lists the file under /bin, but the question is about /usr/bin/merged. On systems
    // where /bin is a link to /usr/bin both are the same file, so the lookup has to match the two
    // spellings.
    home.writeFile((info / "merged.list").string(), "/bin/merged\n");
    // Files other than .list are ignored, so this line does not make "tool" the owner of
    // /usr/bin/other.
    home.writeFile((info / "tool.md5sums").string(), "/usr/bin/other\n");
    const LinuxApps::RpmQuery rpm = [](const fs::path& path) -> std::optional<std::string> {
        if (path == "/usr/bin/rpmtool") return "rpm-package";
        return std::nullopt;
    };
    const auto owners = LinuxApps::systemPackages(
        {"/usr/bin/tool", "/usr/bin/merged", "/usr/bin/other", "/usr/bin/rpmtool"}, info, rpm);
    // A path without an owner is left out of the map and not mapped to an empty name: four paths
    // go in and three come back.
    EXPECT_EQ(owners,
              (std::map<std::string, std::string>{
                  {"/usr/bin/tool", "tool"}, {"/usr/bin/merged", "merged"}, {"/usr/bin/rpmtool", "rpm-package"}}));
}

TEST_F(LinuxAppsFixture, OwnershipFollowsTheSource) {
    // No desktop entry exists for this AppImage, so its name is taken from the file, with "-1.0"
    // and the extension cut to give "Foo".
    program(home.path("Applications/Foo-1.0.AppImage"));
    fixtures::writeFlatpakMetadata(home.makeFolder(".local/share/flatpak/app/org.example.Flat"));
    fixtures::writeFlatpakMetadata(home.makeFolder((home.roots().flatpakSystem / "app/org.example.Sys").string()));
    // Both programs lie outside the home and get an entry in the same system data folder. What
    // sets them apart is the dpkg list written below, which names just the first.
    const auto packaged = program(home.base() / "usr/bin/packaged");
    const auto loose = program(home.base() / "usr/local/bin/loose");
    entry(home.roots().dataDirs.back(), "packaged", "Name=Packaged\nExec=" + packaged.string() + "\n");
    entry(home.roots().dataDirs.back(), "loose", "Name=Loose\nExec=" + loose.string() + "\n");
    home.writeFile((home.roots().dpkgInfo / "packaged.list").string(), packaged.string() + "\n");

    const auto apps = LinuxApps::installedApps(home.roots(), noRpm());
    const std::pair<std::string, Kind> expected[] = {
        {"Foo", Kind::userFiles},
        {"org.example.Flat", Kind::flatpakUser},
        {"org.example.Sys", Kind::flatpakSystem},
        {"Packaged", Kind::systemPackage},
        {"Loose", Kind::systemFiles},
    };
    // The count catches an app listed twice or one that was not expected, which the lookup by name
    // below would miss.
    ASSERT_EQ(apps.size(), std::size(expected));
    for (const auto& [name, kind] : expected) {
        const auto* app = find(apps, name);
        ASSERT_NE(app, nullptr) << name;
        ASSERT_TRUE(app->linuxInstall);
        EXPECT_EQ(app->linuxInstall->kind, kind) << name;
    }
    EXPECT_EQ(find(apps, "Packaged")->linuxInstall->package, "packaged");
    EXPECT_EQ(find(apps, "org.example.Flat")->linuxInstall->package, "org.example.Flat");
    EXPECT_FALSE(find(apps, "Packaged")->linuxInstall->isRemovable());
    // The note shown for a packaged app has to contain the package name.
    EXPECT_FALSE(LinuxApps::ownershipNote(*find(apps, "Packaged")->linuxInstall).find("packaged") == std::string::npos);
}

TEST_F(LinuxAppsFixture, AnAppImageTakesItsEntriesIconsAutostartAndDataAlong) {
    const auto image = program(home.path("Applications/Foo-1.0-x86_64.AppImage"));
    entry(home.roots().dataHome, "appimagekit-foo", "Name=Foo\nExec=" + image.string() + " %U\nIcon=foo\n");
    // The id "foo-start" is not the app's own entry id. This file belongs to the app because its
    // Exec starts the same image, while other.desktop starts /bin/true and stays behind.
    home.writeFile(".config/autostart/foo-start.desktop",
                   "[Desktop Entry]\nType=Application\nName=Foo\nExec=" + image.string() + " --tray\n");
    home.writeFile(".config/autostart/other.desktop", "[Desktop Entry]\nType=Application\nName=O\nExec=/bin/true\n");
    home.writeFile(".local/share/icons/hicolor/48x48/apps/foo.png", "png");
    home.writeFile(".config/Foo/settings.json", "{}");
    // Data folders are matched by the entry's id as well as by the app's name, and without regard
    // to case: .config/Foo, .cache/foo and this folder are all taken.
    home.writeFile(".config/appimagekit-foo/x", "x");
    home.writeFile(".cache/foo/c", "c");
    // Starts with "Foo" but is another name, so a comparison by prefix would wrongly take it.
    home.writeFile(".config/Food/x", "x");

    const auto apps = LinuxApps::installedApps(home.roots(), noRpm());
    ASSERT_EQ(apps.size(), 1u);
    const auto items = LinuxApps::leftovers(apps.front(), homes());
    ASSERT_FALSE(items.empty());
    // The program itself leads the list; the order of the rest is not checked, hence the sorting
    // below.
    EXPECT_EQ(items.front().url, image);
    EXPECT_EQ(items.front().category, UninstallCategory::bundle);
    auto found = urls(items);
    std::sort(found.begin(), found.end());
    std::vector<fs::path> expected{image,
                                   home.path(".local/share/applications/appimagekit-foo.desktop"),
                                   home.path(".config/autostart/foo-start.desktop"),
                                   home.path(".local/share/icons/hicolor/48x48/apps/foo.png"),
                                   home.path(".config/Foo"),
                                   home.path(".config/appimagekit-foo"),
                                   home.path(".cache/foo")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    // What the search offers and what the guard lets go must agree, or an offered item could not
    // be removed. The bundle is exempt here because a Flatpak installation, for one, is offered as
    // a bundle but refused by the guard.
    for (const auto& item : items)
        EXPECT_TRUE(item.category == UninstallCategory::bundle ||
                    AppUninstallScanPolicy::isLinuxAppItem(item.url, home.home()))
            << item.url;
}

TEST_F(LinuxAppsFixture, APackagedAppOffersOnlyItsFilesInTheHome) {
    const auto packaged = program(home.base() / "usr/bin/gizmo");
    entry(home.roots().dataDirs.back(), "org.example.Gizmo", "Name=Gizmo\nExec=" + packaged.string() + "\n");
    home.writeFile((home.roots().dpkgInfo / "gizmo.list").string(), packaged.string() + "\n");
    // This folder matches the program's name, the next one the desktop entry's id.
    home.writeFile(".config/gizmo/rc", "x");
    home.writeFile(".local/share/org.example.Gizmo/db", "x");
    // A sandbox home belongs to a Flatpak. The app here is a packaged program with the same id, so
    // this folder is not offered.
    home.makeFolder(".var/app/org.example.Gizmo");

    const auto apps = LinuxApps::installedApps(home.roots(), noRpm());
    ASSERT_EQ(apps.size(), 1u);
    const auto items = LinuxApps::leftovers(apps.front(), homes());
    auto found = urls(items);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<fs::path>{home.path(".config/gizmo"), home.path(".local/share/org.example.Gizmo")}));
    // The program belongs to the package and lies outside the home, so the guard refuses it even
    // when asked directly.
    EXPECT_FALSE(AppUninstallScanPolicy::isLinuxAppItem(packaged, home.home()));
}

TEST_F(LinuxAppsFixture, AFlatpakOffersItsSandboxHomeAndGoesThroughFlatpak) {
    fixtures::writeFlatpakMetadata(home.makeFolder(".local/share/flatpak/app/org.example.Flat"));
    home.makeFolder(".var/app/org.example.Flat/config");
    fixtures::writeFlatpakMetadata(home.makeFolder((home.roots().flatpakSystem / "app/org.example.Sys").string()));
    const auto apps = LinuxApps::installedApps(home.roots(), noRpm());
    const auto* user = find(apps, "org.example.Flat");
    const auto* system = find(apps, "org.example.Sys");
    ASSERT_TRUE(user && system);
    const auto items = LinuxApps::leftovers(*user, homes());
    // Compared unsorted: the installation comes first and the sandbox home second, and the next
    // check relies on that by taking the front item.
    EXPECT_EQ(urls(items), (std::vector<fs::path>{home.path(".local/share/flatpak/app/org.example.Flat"),
                                                  home.path(".var/app/org.example.Flat")}));
    // The installation itself never reaches the Trash.
    EXPECT_FALSE(AppUninstallScanPolicy::isLinuxAppItem(items.front().url, home.home()));

    const auto stub = program(home.base() / "bin/flatpak");
    // The tool paths are shared through static calls, so the override would outlast this test.
    // They are restored before the next ASSERT, which leaves the function when it fails.
    const auto saved = ToolPaths::snapshot();
    ToolPaths::set("flatpak", stub.string());
    const auto userTool = LinuxApps::flatpakUninstallTool(*user);
    const auto systemTool = LinuxApps::flatpakUninstallTool(*system);
    ToolPaths::restore(saved);
    ASSERT_TRUE(userTool && systemTool);
    EXPECT_EQ(userTool->executable, stub);
    EXPECT_EQ(userTool->arguments,
              (std::vector<std::string>{"uninstall", "--user", "--noninteractive", "org.example.Flat"}));
    // The scope follows the install kind: --user for the installation in the home, --system for
    // the shared one. With the wrong scope flatpak would look in the other installation.
    EXPECT_EQ(systemTool->arguments,
              (std::vector<std::string>{"uninstall", "--system", "--noninteractive", "org.example.Sys"}));

    std::vector<std::string> ran;
    const PackageManagerUninstaller::Runner runner = [&](const std::string& executable,
                                                         const std::vector<std::string>& arguments,
                                                         const ProcessRunner::Environment&) {
        // The fake run notes its command line, executable first, and deletes the installation
        // folder as a real removal would.
        ran = arguments;
        ran.insert(ran.begin(), executable);
        fs::remove_all(home.path(".local/share/flatpak/app/org.example.Flat"));
        return std::optional<ProcessRunner::Output>(ProcessRunner::Output{});
    };
    EXPECT_EQ(PackageManagerUninstaller::uninstall(*userTool, runner).kind,
              PackageManagerUninstaller::Outcome::Kind::removed);
    EXPECT_EQ(ran,
              (std::vector<std::string>{stub.string(), "uninstall", "--user", "--noninteractive", "org.example.Flat"}));

    // An id flatpak would read as an option never reaches it.
    auto hostile = *user;
    // The identifier is refused in uninstall and not earlier: flatpakUninstallTool still returns a
    // tool for it, as the ASSERT below shows.
    hostile.linuxInstall->package = "--delete-data";
    // Still holds the command of the first removal, which would make the final check fail.
    ran.clear();
    auto tool = LinuxApps::flatpakUninstallTool(hostile);
    ASSERT_TRUE(tool);
    // The stub path was taken out of ToolPaths above, so it is set by hand here.
    tool->executable = stub;
    EXPECT_EQ(PackageManagerUninstaller::uninstall(*tool, runner).kind,
              PackageManagerUninstaller::Outcome::Kind::refused);
    EXPECT_TRUE(ran.empty());
}

// The guard gets a path and the home and no app, so it has to decide from the place of the path
// and from what lies on the disk, such as the desktop entries written here.
TEST_F(LinuxAppsFixture, TheGuardLetsOnlyTheUsersOwnFilesGo) {
    program(home.path("Applications/Foo.AppImage"));
    program(home.path("apps/tool"));
    entry(home.roots().dataHome, "tool", "Name=Tool\nExec=" + home.path("apps/tool").string() + "\n");
    // Unlike apps/tool, no entry starts this program. Both are refused, so an entry makes no
    // difference in a folder that is no application place.
    program(home.path("apps/stray"));
    program(home.path(".local/bin/mine"));
    entry(home.roots().dataHome, "mine", "Name=Mine\nExec=" + home.path(".local/bin/mine").string() + "\n");
    home.writeFile(".config/kdeglobals", "[General]\n");
    home.makeFolder(".local/opt/Zed");
    home.makeFolder("outside");
    // The link's target also lies in the home, and the link is refused all the same, while the
    // real folder .config/Foo beside it is allowed.
    home.makeSymlink(".config/linked", home.path("outside"));
    home.writeFile(".config/Foo/x");
    home.writeFile(".local/share/icons/hicolor/16x16/apps/foo.png");
    home.makeFolder(".local/share/Trash/files");
    home.makeFolder(".local/share/flatpak/app/org.example.Flat");
    // Paths are relative to the home and paired with the expected answer. Base folders such as
    // .config and .local/share/icons are refused as a whole while things inside them may go. An
    // entry is judged apart from its program: tool.desktop may go although apps/tool may not. The
    // Flatpak installation is refused and its sandbox home allowed, because flatpak itself removes
    // the former.
    const std::pair<std::string, bool> cases[] = {
        {"Applications/Foo.AppImage", true},
        // A program an entry starts is the app's only in an application place.
        {"apps/tool", false},
        {".local/bin/mine", true},
        {"apps/stray", false},
        {".config/kdeglobals", false},
        {".local/opt/Zed", true},
        {".config/Foo", true},
        {".config/linked", false},
        {".config", false},
        {".config/autostart", false},
        {".local/share/applications/tool.desktop", true},
        {".local/share/icons/hicolor/16x16/apps/foo.png", true},
        {".local/share/icons", false},
        {".local/share/Trash", false},
        {".local/share/flatpak/app/org.example.Flat", false},
        {".local/share/flatpak", false},
        {".var/app/org.example.Flat", true},
        {"Documents/report.pdf", false},
    };
    for (const auto& [relative, allowed] : cases)
        EXPECT_EQ(AppUninstallScanPolicy::isLinuxAppItem(home.path(relative), home.home()), allowed) << relative;
    EXPECT_FALSE(AppUninstallScanPolicy::isLinuxAppItem("/usr/bin/true", home.home()));
}

// Which parts each app of one home may claim, and which start ticked: the
// app's own icons, entries and data, never the desktop's files, the user's,
// a theme's, another app's or another program's; everything of an app that
// stays installed unticked.
TEST_F(LinuxAppsFixture, EachAppClaimsOnlyItsOwnPartsAndAnAppThatStaysKeepsItsDataUnticked) {
    // PATH holds one program, called like an app's data folder.
    const auto stubs = home.makeFolder("stubs");
    // Makes "git" a program on PATH, so .config/git counts as that program's settings and not as
    // data of the AppImage of the same name.
    program(stubs / "git");
    // Narrows PATH to one folder while the object lives, so programs installed on the test machine
    // cannot change which data folders an app may claim. The destructor puts the old value back
    // even when an ASSERT leaves the test early.
    struct OnlyOnPath {
        // The old value is saved in the initialiser, before the body overwrites the variable.
        explicit OnlyOnPath(const fs::path& folder) : saved(std::getenv("PATH") ? std::getenv("PATH") : "") {
            ::setenv("PATH", folder.c_str(), 1);
        }
        ~OnlyOnPath() { ::setenv("PATH", saved.c_str(), 1); }
        std::string saved;
    } path(stubs);
    const auto data = home.roots().dataHome;
    const auto system = home.roots().dataDirs.back();
    const auto outside = home.base() / "usr/bin";
    // Sets up an AppImage with its menu entry. For "Owned" that is
    // Applications/Owned-1.0-x86_64.AppImage and appimagekit-owned.desktop, the very two items
    // that own("Owned") expects further down.
    const auto image = [&](const std::string& name, const std::string& keys) {
        const auto file = program(home.path("Applications/" + name + "-1.0-x86_64.AppImage"));
        entry(data, "appimagekit-" + lowercased(name), "Name=" + name + "\nExec=" + file.string() + "\n" + keys);
        return file;
    };
    // Four loose files of the desktop and one picture of the user. Glint, Placer, Statey and
    // Avatar each name one of them as their icon by its full path, and must not get it for that.
    home.writeFile(".config/kdeglobals", "[General]\n");
    home.writeFile(".config/monitors.xml", "<monitors/>");
    home.writeFile(".local/share/user-places.xbel", "<xbel/>");
    home.writeFile(".local/state/lasttab", "3");
    home.writeFile("Pictures/avatar.png", "me");
    // Has the name of Owned's icon but sits in another theme's folder, so it stays with the theme.
    // The copies in hicolor and pixmaps are the app's.
    home.writeFile(".local/share/icons/Papirus/48x48/apps/owned.svg", "<svg/>");
    // A generic icon name that Termy uses without owning the file.
    home.writeFile(".local/share/icons/hicolor/48x48/apps/utilities-terminal.png", "t");
    home.writeFile(".local/share/icons/hicolor/64x64/apps/owned.png", "o");
    home.writeFile(".local/share/icons/hicolor/32x32/apps/pathed-logo.png", "p");
    home.writeFile(".local/share/icons/hicolor/32x32/apps/shared-logo.png", "s");
    home.writeFile(".local/share/pixmaps/owned.xpm", "x");
    home.writeFile(".config/Owned/settings.ini", "x");
    home.writeFile(".config/git/config", "x");
    home.writeFile(".config/Code/User/settings.json", "{}");
    home.writeFile(".config/webbrowser/Default/Bookmarks", "{}");
    home.writeFile(".local/share/Steam/config.vdf", "x");
    image("Owned", "Icon=owned\n");
    image("Glint", "Icon=" + home.path(".config/kdeglobals").string() + "\n");
    image("Placer", "Icon=" + home.path(".local/share/user-places.xbel").string() + "\n");
    image("Statey", "Icon=" + home.path(".local/state/lasttab").string() + "\n");
    image("Avatar", "Icon=" + home.path("Pictures/avatar.png").string() + "\n");
    image("Termy", "Icon=utilities-terminal\n");
    // An icon given by full path is the app's when it lies in the hicolor apps folder and no other
    // entry uses it.
    image("Pathed", "Icon=" + home.path(".local/share/icons/hicolor/32x32/apps/pathed-logo.png").string() + "\n");
    // Sharer names this icon by path and Cosharer by its theme name. The two forms have to be
    // recognised as one file, which Sharer then does not get because Cosharer still needs it.
    image("Sharer", "Icon=" + home.path(".local/share/icons/hicolor/32x32/apps/shared-logo.png").string() + "\n");
    program(outside / "cosharer");
    entry(system, "cosharer", "Name=Cosharer\nExec=" + (outside / "cosharer").string() + "\nIcon=shared-logo\n");
    const auto git = program(home.path("Applications/git.AppImage"));
    entry(data, "git", "Name=GitBrowser\nExec=" + git.string() + "\n");
    const auto screens = program(home.path("Applications/Screens-1.0-x86_64.AppImage"));
    // The id equals the name of .config/monitors.xml, a file of the desktop. A match by id must
    // not take it.
    entry(data, "monitors.xml", "Name=Screens\nExec=" + screens.string() + "\n");
    program(home.path(".local/opt/VSCode/bin/code"));
    // Two entries share the id "code", one in the home and one in the system folder, and both apps
    // are listed. The settings in .config/Code go to the system app, so removing the unpacked copy
    // leaves them alone.
    entry(data, "code", "Name=CodeTarball\nExec=" + home.path(".local/opt/VSCode/bin/code").string() + "\n");
    program(outside / "code");
    entry(system, "code", "Name=Code\nExec=" + (outside / "code").string() + "\n");
    // The script lies among the user's documents. Its entry may go, the script itself is not
    // offered.
    program(home.path("Documents/report.sh"));
    entry(data, "report", "Name=Report\nExec=" + home.path("Documents/report.sh").string() + "\n");
    program(outside / "steam");
    entry(system, "steam", "Name=Steam\nExec=" + (outside / "steam").string() + " %U\n");
    // The game's entry starts Steam with an argument. It is an app of its own with nothing but
    // this entry, and Steam's data and autostart file stay with Steam.
    entry(data, "steam_app_620", "Name=Portal\nExec=" + (outside / "steam").string() + " steam://rungameid/620\n");
    home.writeFile(".config/autostart/steam.desktop", "[Desktop Entry]\nType=Application\nName=Steam\nExec=" +
                                                          (outside / "steam").string() + " -silent\n");
    const auto browser = program(home.path(".local/opt/Browsr/browsr"));
    entry(data, "browsr", "Name=Browsr\nExec=" + browser.string() + " %U\n");
    // A web app started through the browser's program. Removing it takes its entry alone, and
    // removing the browser does not offer this entry.
    entry(data, "browsr-mail", "Name=MailWeb\nExec=" + browser.string() + " --app-id=mail\n");
    program(outside / "syncer");
    // Carries Browsr's id as its file name but starts another program, so what counts for an
    // autostart file is its Exec line.
    home.writeFile(".config/autostart/browsr.desktop",
                   "[Desktop Entry]\nType=Application\nName=Syncer\nExec=" + (outside / "syncer").string() + "\n");
    program(outside / "webbrowser");
    entry(system, "webbrowser", "Name=Webbrowser\nExec=" + (outside / "webbrowser").string() + "\n");
    // Makes this app a packaged one, while Code and Steam have no package list. The data of all
    // three is offered unticked, since their programs lie outside the home and stay.
    home.writeFile((home.roots().dpkgInfo / "webbrowser.list").string(), (outside / "webbrowser").string() + "\n");

    const auto apps = LinuxApps::installedApps(home.roots(), noRpm());
    // The two items that an app made by image() has in any case, both ticked.
    const auto own = [&](const std::string& name) {
        return std::vector<std::pair<std::string, bool>>{
            {"Applications/" + name + "-1.0-x86_64.AppImage", true},
            {".local/share/applications/appimagekit-" + lowercased(name) + ".desktop", true}};
    };
    const auto plus = [](std::vector<std::pair<std::string, bool>> items,
                         std::vector<std::pair<std::string, bool>> more) {
        items.insert(items.end(), more.begin(), more.end());
        return items;
    };
    // Each app with the complete list of what it may offer; the flag says whether the item may
    // start ticked. Anything missing from a list must not be offered, so the files above that
    // belong to others are checked by their absence.
    const std::pair<std::string, std::vector<std::pair<std::string, bool>>> cases[] = {
        {"Owned", plus(own("Owned"), {{".local/share/icons/hicolor/64x64/apps/owned.png", true},
                                      {".local/share/pixmaps/owned.xpm", true},
                                      {".config/Owned", true}})},
        {"Glint", own("Glint")},
        {"Placer", own("Placer")},
        {"Statey", own("Statey")},
        {"Avatar", own("Avatar")},
        {"Termy", own("Termy")},
        {"Pathed", plus(own("Pathed"), {{".local/share/icons/hicolor/32x32/apps/pathed-logo.png", true}})},
        {"Sharer", own("Sharer")},
        {"GitBrowser", {{"Applications/git.AppImage", true}, {".local/share/applications/git.desktop", true}}},
        {"Screens",
         {{"Applications/Screens-1.0-x86_64.AppImage", true},
          {".local/share/applications/monitors.xml.desktop", true}}},
        {"CodeTarball", {{".local/opt/VSCode", true}, {".local/share/applications/code.desktop", true}}},
        {"Code", {{".config/Code", false}}},
        {"Report", {{".local/share/applications/report.desktop", true}}},
        {"Portal", {{".local/share/applications/steam_app_620.desktop", true}}},
        {"Steam", {{".config/autostart/steam.desktop", false}, {".local/share/Steam", false}}},
        {"Browsr", {{".local/opt/Browsr", true}, {".local/share/applications/browsr.desktop", true}}},
        {"MailWeb", {{".local/share/applications/browsr-mail.desktop", true}}},
        {"Webbrowser", {{".config/webbrowser", false}}},
    };
    for (const auto& [name, expected] : cases) {
        const auto* app = find(apps, name);
        ASSERT_NE(app, nullptr) << name;
        std::vector<std::pair<std::string, bool>> offered;
        // Compared as paths relative to the home and sorted on both sides, so the order of the
        // search does not matter.
        for (const auto& item : LinuxApps::leftovers(*app, homes()))
            offered.emplace_back(item.url.lexically_relative(home.home()).string(), item.mayStartTicked);
        std::sort(offered.begin(), offered.end());
        auto wanted = expected;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(offered, wanted) << name;
    }
}

TEST_F(LinuxAppsFixture, ThemeIconsAreFoundLargestFirstInTheDataHomeThenTheDataFolders) {
    const auto system = home.roots().dataDirs.back();
    // The icon files are added step by step, and each lookup sees just those written before it.
    // Moving a write ahead of a lookup changes the expected answer.
    home.writeFile((system / "icons/hicolor/256x256/apps/tool.png").string(), "png");
    home.writeFile((system / "pixmaps/legacy.xpm").string(), "xpm");
    EXPECT_EQ(LinuxApps::iconFile("tool", home.roots()), system / "icons/hicolor/256x256/apps/tool.png");
    home.writeFile(".local/share/icons/hicolor/16x16/apps/tool.png", "png");
    home.writeFile(".local/share/icons/hicolor/48x48/apps/tool.png", "png");
    // The 48x48 icon in the home wins over the 256x256 one in the system folder: the place is
    // decided first, the size within it second.
    EXPECT_EQ(LinuxApps::iconFile("tool", home.roots()), home.path(".local/share/icons/hicolor/48x48/apps/tool.png"));
    // A scalable icon counts as larger than the fixed sizes.
    home.writeFile(".local/share/icons/hicolor/scalable/apps/tool.svg", "<svg/>");
    EXPECT_EQ(LinuxApps::iconFile("tool", home.roots()),
              home.path(".local/share/icons/hicolor/scalable/apps/tool.svg"));
    EXPECT_EQ(LinuxApps::iconFile("legacy", home.roots()), system / "pixmaps/legacy.xpm");
    EXPECT_FALSE(LinuxApps::iconFile("missing", home.roots()));
    // An icon name with a path in it is turned down, even though a "tool" icon exists.
    EXPECT_FALSE(LinuxApps::iconFile("../tool", home.roots()));
}

TEST_F(LinuxAppsFixture, TheScannerOffersAFlatpakAndItsSandboxHomeSayingFlatpakRemovesIt) {
    fixtures::writeFlatpakMetadata(home.makeFolder(".local/share/flatpak/app/org.example.Flat"));
    home.writeFile(".var/app/org.example.Flat/config/settings", "x");
    const auto apps = LinuxApps::installedApps(home.roots(), noRpm());
    ASSERT_EQ(apps.size(), 1u);
    // The dot folder catalog and the last argument are empty, so the items below come from the
    // app's own Linux install.
    const AppUninstallScanner scanner(AppFolders::Places::live(home.home()), AppDotFolderCatalog{}, {});
    auto stream = scanner.leftoverStream(apps.front());
    std::vector<UninstallItem> items;
    while (auto item = stream.next()) items.push_back(std::move(*item));
    // The order is part of the check: the installation first, then the sandbox home, which starts
    // selected.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].category, UninstallCategory::bundle);
    EXPECT_NE(items[0].safetyInfo.explanation.str().find("Flatpak removes it"), std::string::npos);
    EXPECT_EQ(items[1].path, home.path(".var/app/org.example.Flat"));
    EXPECT_TRUE(items[1].isSelected);
}

// What an uninstall reads again before it acts: a file replaced under the
// same name, an update of its bytes or a Flatpak deployed again is another
// app; a home install's folder changing inside as it runs is not; an app
// that is gone has not changed (the removal finds it gone), and apps the
// uninstaller never removes carry no identity.
TEST_F(LinuxAppsFixture, AnAppsIdentityChangesWhenItIsReplacedOrReinstalledAndOnlyThen) {
    // Builds an app as the listing would, with the identity read from the disk at this moment. It
    // has to be called before the test changes the files, because changedSinceListed compares with
    // what was read here.
    const auto record = [](const fs::path& path, Kind kind) {
        InstalledApp app;
        app.bundleURL = path;
        LinuxInstall install;
        install.kind = kind;
        install.identity = LinuxApps::installIdentity(path, kind);
        app.linuxInstall = install;
        return app;
    };
    const auto image = program(home.path("Applications/Tool.AppImage"));
    const auto listedImage = record(image, Kind::userFiles);
    ASSERT_FALSE(listedImage.linuxInstall->identity.empty());
    EXPECT_FALSE(LinuxApps::changedSinceListed(listedImage));
    // Same path, other content: the script grows from 10 to 32 bytes.
    home.writeFile("Applications/Tool.AppImage", "#!/bin/sh\necho updated in place\n");
    EXPECT_TRUE(LinuxApps::changedSinceListed(listedImage));

    const auto zed = home.makeFolder(".local/opt/Zed");
    const auto listedZed = record(zed, Kind::userFiles);
    // A new file inside also moves the folder's own modification time, so that time cannot be part
    // of a folder's identity.
    home.writeFile(".local/opt/Zed/cache.db", "grows as it runs");
    EXPECT_FALSE(LinuxApps::changedSinceListed(listedZed));
    fs::remove_all(zed);
    EXPECT_FALSE(LinuxApps::changedSinceListed(listedZed));
    home.makeFolder(".local/opt/Other");
    // Another folder takes over the old name. The path is the same as when listed, so the identity
    // has to rest on more than the path.
    fs::rename(home.path(".local/opt/Other"), zed);
    EXPECT_TRUE(LinuxApps::changedSinceListed(listedZed));

    const auto flat = home.makeFolder(".local/share/flatpak/app/org.example.Flat");
    fs::create_directories(flat / "x86_64/stable");
    // Imitates a deployment: "current" leads to the branch, and "active" inside it names the
    // deployed commit. The target aaa111 is not created, so the identity must be readable from the
    // link itself.
    fs::create_symlink("x86_64/stable", flat / "current");
    fs::create_symlink("aaa111", flat / "x86_64/stable/active");
    const auto listedFlat = record(flat, Kind::flatpakUser);
    EXPECT_FALSE(LinuxApps::changedSinceListed(listedFlat));
    // A link cannot be created over an existing one, so the old one goes first. The app folder and
    // "current" stay untouched, and the change of "active" alone has to be noticed.
    fs::remove(flat / "x86_64/stable/active");
    fs::create_symlink("bbb222", flat / "x86_64/stable/active");
    EXPECT_TRUE(LinuxApps::changedSinceListed(listedFlat));

    // Empty for two different reasons: the first by its kind, since the package manager looks
    // after it, the second because the file is missing.
    EXPECT_TRUE(LinuxApps::installIdentity("/usr/bin/env", Kind::systemPackage).empty());
    EXPECT_TRUE(LinuxApps::installIdentity(home.path("Applications/Gone.AppImage"), Kind::userFiles).empty());
}

}  // namespace
}  // namespace vantorel
