#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "Services/Apps/AppUninstallScanPolicy.h"
#include "Services/Apps/AppUninstallScanner.h"
#include "Services/Apps/LinuxApps.h"
#include "Platform/ToolPaths.h"
#include "Services/CommandLineTools/PackageManagerUninstaller.h"
#include "support/FlatpakDeployment.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using Kind = LinuxInstall::Kind;

class LinuxAppsFixture : public ::testing::Test {
protected:
    fs::path program(const fs::path& path) const {
        home.writeFile(path.string(), "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    void entry(const fs::path& folder, const std::string& id, const std::string& keys) const {
        home.writeFile((folder / "applications" / (id + ".desktop")).string(),
                       "[Desktop Entry]\nType=Application\n" + keys);
    }
    LinuxApps::Homes homes() const { return LinuxApps::Homes::of(home.home()); }
    const InstalledApp* find(const std::vector<InstalledApp>& apps, const std::string& name) const {
        const auto found = std::find_if(apps.begin(), apps.end(), [&](const auto& app) { return app.name == name; });
        return found == apps.end() ? nullptr : &*found;
    }
    static LinuxApps::RpmQuery noRpm() {
        return [](const fs::path&) { return std::nullopt; };
    }
    std::vector<fs::path> urls(const std::vector<LinuxApps::Leftover>& items) const {
        std::vector<fs::path> result;
        for (const auto& item : items) result.push_back(item.url);
        return result;
    }

    fixtures::TempHome home;
};

TEST_F(LinuxAppsFixture, DpkgListsThenRpmNameTheOwningPackages) {
    const auto info = home.roots().dpkgInfo;
    home.writeFile((info / "tool:amd64.list").string(), "/.\n/usr\n/usr/bin\n/usr/bin/tool\n");
    home.writeFile((info / "merged.list").string(), "/bin/merged\n");
    home.writeFile((info / "tool.md5sums").string(), "/usr/bin/other\n");
    const LinuxApps::RpmQuery rpm = [](const fs::path& path) -> std::optional<std::string> {
        if (path == "/usr/bin/rpmtool") return "rpm-package";
        return std::nullopt;
    };
    const auto owners = LinuxApps::systemPackages(
        {"/usr/bin/tool", "/usr/bin/merged", "/usr/bin/other", "/usr/bin/rpmtool"}, info, rpm);
    EXPECT_EQ(owners,
              (std::map<std::string, std::string>{
                  {"/usr/bin/tool", "tool"}, {"/usr/bin/merged", "merged"}, {"/usr/bin/rpmtool", "rpm-package"}}));
}

TEST_F(LinuxAppsFixture, OwnershipFollowsTheSource) {
    program(home.path("Applications/Foo-1.0.AppImage"));
    fixtures::writeFlatpakMetadata(home.makeFolder(".local/share/flatpak/app/org.example.Flat"));
    fixtures::writeFlatpakMetadata(home.makeFolder((home.roots().flatpakSystem / "app/org.example.Sys").string()));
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
    EXPECT_FALSE(LinuxApps::ownershipNote(*find(apps, "Packaged")->linuxInstall).find("packaged") == std::string::npos);
}

TEST_F(LinuxAppsFixture, AnAppImageTakesItsEntriesIconsAutostartAndDataAlong) {
    const auto image = program(home.path("Applications/Foo-1.0-x86_64.AppImage"));
    entry(home.roots().dataHome, "appimagekit-foo", "Name=Foo\nExec=" + image.string() + " %U\nIcon=foo-icon\n");
    home.writeFile(".config/autostart/foo-start.desktop",
                   "[Desktop Entry]\nType=Application\nName=Foo\nExec=" + image.string() + " --tray\n");
    home.writeFile(".config/autostart/other.desktop", "[Desktop Entry]\nType=Application\nName=O\nExec=/bin/true\n");
    home.writeFile(".local/share/icons/hicolor/48x48/apps/foo-icon.png", "png");
    home.writeFile(".config/Foo/settings.json", "{}");
    home.writeFile(".config/appimagekit-foo/x", "x");
    home.writeFile(".cache/foo/c", "c");
    home.writeFile(".config/Food/x", "x");

    const auto apps = LinuxApps::installedApps(home.roots(), noRpm());
    ASSERT_EQ(apps.size(), 1u);
    const auto items = LinuxApps::leftovers(apps.front(), homes());
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front().url, image);
    EXPECT_EQ(items.front().category, UninstallCategory::bundle);
    auto found = urls(items);
    std::sort(found.begin(), found.end());
    std::vector<fs::path> expected{image,
                                   home.path(".local/share/applications/appimagekit-foo.desktop"),
                                   home.path(".config/autostart/foo-start.desktop"),
                                   home.path(".local/share/icons/hicolor/48x48/apps/foo-icon.png"),
                                   home.path(".config/Foo"),
                                   home.path(".config/appimagekit-foo"),
                                   home.path(".cache/foo")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    for (const auto& item : items)
        EXPECT_TRUE(item.category == UninstallCategory::bundle ||
                    AppUninstallScanPolicy::isLinuxAppItem(item.url, home.home()))
            << item.url;
}

TEST_F(LinuxAppsFixture, APackagedAppOffersOnlyItsFilesInTheHome) {
    const auto packaged = program(home.base() / "usr/bin/gizmo");
    entry(home.roots().dataDirs.back(), "org.example.Gizmo", "Name=Gizmo\nExec=" + packaged.string() + "\n");
    home.writeFile((home.roots().dpkgInfo / "gizmo.list").string(), packaged.string() + "\n");
    home.writeFile(".config/gizmo/rc", "x");
    home.writeFile(".local/share/org.example.Gizmo/db", "x");
    home.makeFolder(".var/app/org.example.Gizmo");

    const auto apps = LinuxApps::installedApps(home.roots(), noRpm());
    ASSERT_EQ(apps.size(), 1u);
    const auto items = LinuxApps::leftovers(apps.front(), homes());
    auto found = urls(items);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<fs::path>{home.path(".config/gizmo"), home.path(".local/share/org.example.Gizmo")}));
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
    EXPECT_EQ(urls(items), (std::vector<fs::path>{home.path(".local/share/flatpak/app/org.example.Flat"),
                                                  home.path(".var/app/org.example.Flat")}));
    // The installation itself never reaches the Trash.
    EXPECT_FALSE(AppUninstallScanPolicy::isLinuxAppItem(items.front().url, home.home()));

    const auto stub = program(home.base() / "bin/flatpak");
    const auto saved = ToolPaths::snapshot();
    ToolPaths::set("flatpak", stub.string());
    const auto userTool = LinuxApps::flatpakUninstallTool(*user);
    const auto systemTool = LinuxApps::flatpakUninstallTool(*system);
    ToolPaths::restore(saved);
    ASSERT_TRUE(userTool && systemTool);
    EXPECT_EQ(userTool->executable, stub);
    EXPECT_EQ(userTool->arguments,
              (std::vector<std::string>{"uninstall", "--user", "--noninteractive", "org.example.Flat"}));
    EXPECT_EQ(systemTool->arguments,
              (std::vector<std::string>{"uninstall", "--system", "--noninteractive", "org.example.Sys"}));

    std::vector<std::string> ran;
    const PackageManagerUninstaller::Runner runner = [&](const std::string& executable,
                                                         const std::vector<std::string>& arguments,
                                                         const ProcessRunner::Environment&) {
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
    hostile.linuxInstall->package = "--delete-data";
    ran.clear();
    auto tool = LinuxApps::flatpakUninstallTool(hostile);
    ASSERT_TRUE(tool);
    tool->executable = stub;
    EXPECT_EQ(PackageManagerUninstaller::uninstall(*tool, runner).kind,
              PackageManagerUninstaller::Outcome::Kind::refused);
    EXPECT_TRUE(ran.empty());
}

TEST_F(LinuxAppsFixture, TheGuardLetsOnlyTheUsersOwnFilesGo) {
    program(home.path("Applications/Foo.AppImage"));
    program(home.path("apps/tool"));
    entry(home.roots().dataHome, "tool", "Name=Tool\nExec=" + home.path("apps/tool").string() + "\n");
    program(home.path("apps/stray"));
    home.makeFolder(".local/opt/Zed");
    home.makeFolder("outside");
    home.makeSymlink(".config/linked", home.path("outside"));
    home.writeFile(".config/Foo/x");
    home.writeFile(".local/share/icons/hicolor/16x16/apps/foo.png");
    home.makeFolder(".local/share/Trash/files");
    home.makeFolder(".local/share/flatpak/app/org.example.Flat");
    const std::pair<std::string, bool> cases[] = {
        {"Applications/Foo.AppImage", true},
        {"apps/tool", true},
        {"apps/stray", false},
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

TEST_F(LinuxAppsFixture, ThemeIconsAreFoundLargestFirstInTheDataHomeThenTheDataFolders) {
    const auto system = home.roots().dataDirs.back();
    home.writeFile((system / "icons/hicolor/256x256/apps/tool.png").string(), "png");
    home.writeFile((system / "pixmaps/legacy.xpm").string(), "xpm");
    EXPECT_EQ(LinuxApps::iconFile("tool", home.roots()), system / "icons/hicolor/256x256/apps/tool.png");
    home.writeFile(".local/share/icons/hicolor/16x16/apps/tool.png", "png");
    home.writeFile(".local/share/icons/hicolor/48x48/apps/tool.png", "png");
    EXPECT_EQ(LinuxApps::iconFile("tool", home.roots()), home.path(".local/share/icons/hicolor/48x48/apps/tool.png"));
    home.writeFile(".local/share/icons/hicolor/scalable/apps/tool.svg", "<svg/>");
    EXPECT_EQ(LinuxApps::iconFile("tool", home.roots()),
              home.path(".local/share/icons/hicolor/scalable/apps/tool.svg"));
    EXPECT_EQ(LinuxApps::iconFile("legacy", home.roots()), system / "pixmaps/legacy.xpm");
    EXPECT_FALSE(LinuxApps::iconFile("missing", home.roots()));
    EXPECT_FALSE(LinuxApps::iconFile("../tool", home.roots()));
}

TEST_F(LinuxAppsFixture, TheScannerOffersAFlatpakAndItsSandboxHomeSayingFlatpakRemovesIt) {
    fixtures::writeFlatpakMetadata(home.makeFolder(".local/share/flatpak/app/org.example.Flat"));
    home.writeFile(".var/app/org.example.Flat/config/settings", "x");
    const auto apps = LinuxApps::installedApps(home.roots(), noRpm());
    ASSERT_EQ(apps.size(), 1u);
    const AppUninstallScanner scanner(AppFolders::Places::live(home.home()), AppDotFolderCatalog{}, {});
    auto stream = scanner.leftoverStream(apps.front());
    std::vector<UninstallItem> items;
    while (auto item = stream.next()) items.push_back(std::move(*item));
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
    home.writeFile("Applications/Tool.AppImage", "#!/bin/sh\necho updated in place\n");
    EXPECT_TRUE(LinuxApps::changedSinceListed(listedImage));

    const auto zed = home.makeFolder(".local/opt/Zed");
    const auto listedZed = record(zed, Kind::userFiles);
    home.writeFile(".local/opt/Zed/cache.db", "grows as it runs");
    EXPECT_FALSE(LinuxApps::changedSinceListed(listedZed));
    fs::remove_all(zed);
    EXPECT_FALSE(LinuxApps::changedSinceListed(listedZed));
    home.makeFolder(".local/opt/Other");
    fs::rename(home.path(".local/opt/Other"), zed);
    EXPECT_TRUE(LinuxApps::changedSinceListed(listedZed));

    const auto flat = home.makeFolder(".local/share/flatpak/app/org.example.Flat");
    fs::create_directories(flat / "x86_64/stable");
    fs::create_symlink("x86_64/stable", flat / "current");
    fs::create_symlink("aaa111", flat / "x86_64/stable/active");
    const auto listedFlat = record(flat, Kind::flatpakUser);
    EXPECT_FALSE(LinuxApps::changedSinceListed(listedFlat));
    fs::remove(flat / "x86_64/stable/active");
    fs::create_symlink("bbb222", flat / "x86_64/stable/active");
    EXPECT_TRUE(LinuxApps::changedSinceListed(listedFlat));

    EXPECT_TRUE(LinuxApps::installIdentity("/usr/bin/env", Kind::systemPackage).empty());
    EXPECT_TRUE(LinuxApps::installIdentity(home.path("Applications/Gone.AppImage"), Kind::userFiles).empty());
}

}  // namespace
}  // namespace vantorel
