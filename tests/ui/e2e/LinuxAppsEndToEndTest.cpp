/*
 * Plants an AppImage, a program unpacked in the home, a Flatpak and a program owned by dpkg,
 * checks that the window lists them all, and uninstalls three of them in turn. The AppImage goes
 * to the Trash with its entry and icon, the Flatpak is removed by a stub command, and the packaged
 * program loses only its files in the home. The steps share one running app and one Trash, so only
 * the first removal can compare the Trash's whole content; later ones look for their own path in
 * it. The AppImage is restored at the end, after the app has stopped.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QColor>
#include <QImage>

#include <fstream>
#include <set>

#include "EndToEndSupport.h"
#include "support/FixtureTree.h"
#include "support/FlatpakDeployment.h"

namespace vantorel::e2e {
namespace {

// The helpers that act on the window return false at the first step that fails, so the calling
// test decides whether to stop.
class LinuxAppsEndToEnd : public EndToEnd {
protected:
    static fs::path executable(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        // Mode 0755, without which neither the stub nor the planted programs could be run.
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return path;
    }
    // The group header and type come from here; keys holds the remaining lines, each with its own
    // line break.
    static void desktopEntry(const fs::path& file, const std::string& keys) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "[Desktop Entry]\nType=Application\n" << keys;
    }
    // Ticks one tile, opens its review and waits for it.
    static bool openReview(AppDriver& app, const QString& tile) {
        if (!app.click(tile)) return false;
        const auto primaryEnabled = [&] {
            const auto button = app.find(QStringLiteral("header.primaryButton"));
            // A missing "enabled" value counts as false, so the wait goes on until the button can
            // take a click.
            return button && button->value("enabled").toBool(false);
        };
        if (!AppDriver::waitFor(primaryEnabled)) return false;
        if (!app.click(QStringLiteral("header.primaryButton"))) return false;
        return AppDriver::waitFor([&] { return app.isShown(QStringLiteral("uninstallReview")); });
    }
    static bool confirmAndFinish(AppDriver& app) {
        if (!app.click(QStringLiteral("uninstallReview.confirm"))) return false;
        if (!AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                std::chrono::seconds(60)))
            return false;
        if (!app.click(QStringLiteral("cleanupOverlay.done"))) return false;
        // Waits for the overlay to go, so that the next step finds the app grid uncovered.
        return AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); });
    }
};

TEST_F(LinuxAppsEndToEnd, AppImageFlatpakHomeAndPackagedAppsAreListedAndEachGoesItsOwnWay) {
    const auto runFolder = freshRunFolder("linux-apps");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    const auto applications = home / ".local/share/applications";

    // An AppImage the test builds, with the desktop entry an integrator wrote.
    const auto image = executable(home / "Applications/Fooview-1.4-x86_64.AppImage",
                                  "#!/bin/sh\n# a self-running image\necho fooview\n");
    const auto imageEntry = applications / "appimagekit-fooview.desktop";
    // The quoted path and the trailing %U mean that the program has to be parsed out of Exec; the
    // line as a whole is not a path.
    desktopEntry(imageEntry, "Name=Fooview\nExec=\"" + image.string() + "\" %U\nIcon=fooview\n");
    // Kept for the comparison after trash-restore at the end.
    const auto imageBefore = readText(image);
    // Its icon in the home's icon theme, which the tile draws.
    const auto icon = home / ".local/share/icons/hicolor/48x48/apps/fooview.png";
    fs::create_directories(icon.parent_path());
    QImage drawn(48, 48, QImage::Format_ARGB32);
    drawn.fill(QColor(230, 120, 20));
    // The icon is one of the three items the review must count, so a failed save would spoil that
    // check.
    ASSERT_TRUE(drawn.save(QString::fromStdString(icon.string())));

    // An application unpacked into the home, started by its own entry.
    const auto tally = executable(home / "apps/Tallytool/tallytool", "#!/bin/sh\necho tally\n");
    // This app is only listed, not uninstalled, so it stays beside the others through all the
    // removals.
    desktopEntry(applications / "org.example.Tallytool.desktop", "Name=Tallytool\nExec=" + tally.string() + "\n");

    // A per-user Flatpak installation, its data in its sandbox home, and a
    // stub flatpak that records its arguments and removes the app as flatpak would.
    const auto flatpakApp = home / ".local/share/flatpak/app/org.example.Flatapp";
    desktopEntry(flatpakApp / "current/active/export/share/applications/org.example.Flatapp.desktop",
                 "Name=Flatapp\nExec=flatpak run org.example.Flatapp\n");
    tree.writePatternedFile(".local/share/flatpak/app/org.example.Flatapp/current/active/files/bin/flatapp", 50'000, 3);
    fixtures::writeFlatpakMetadata(flatpakApp);
    tree.writePatternedFile(".var/app/org.example.Flatapp/config/settings", 4'000, 4);
    const auto stubs = runFolder / "stubs";
    const auto recorded = runFolder / "flatpak-arguments";
    // Writes one argument per line, so the check below sees where each argument ends as well as
    // its text. Each call overwrites the record. Deleting the app's folder stands in for the real
    // removal.
    executable(stubs / "flatpak", "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '" +
                                      recorded.string() + "'\nrm -rf '" + flatpakApp.string() + "'\n");

    // A system entry whose program dpkg owns.
    const fs::path packaged = "/usr/bin/jq";
    ASSERT_TRUE(fs::exists(packaged)) << "the bootstrap installs jq";
    // Placed outside the home, as an entry for all users would be, while the app's settings below
    // lie inside it under the entry's Name.
    desktopEntry(runFolder / "share/applications/jqtool.desktop", "Name=Jqtool\nExec=" + packaged.string() + "\n");
    tree.writePatternedFile(".config/Jqtool/history", 3'000, 5);
    // Inode and modification time are compared after the uninstall, to show that the program was
    // neither replaced nor rewritten.
    struct stat packagedBefore {};
    ASSERT_EQ(::stat(packaged.c_str(), &packagedBefore), 0);
    const auto packagedBytes = readText(packaged);

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    auto environment = app.environment(home);
    // Done before the start because the app gets its environment then; with the stubs first on
    // PATH, "flatpak" resolves to the recording script.
    putStubsFirst(environment, stubs);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app));

    // 1. All four are listed, each with its size.
    ASSERT_TRUE(app.click(QStringLiteral("nav.uninstaller")));
    const QStringList tiles{QStringLiteral("appTile.Fooview"), QStringLiteral("appTile.Tallytool"),
                            QStringLiteral("appTile.Flatapp"), QStringLiteral("appTile.Jqtool")};
    // One pass must find all the tiles shown together; if time runs out, the names that did appear
    // are printed.
    ASSERT_TRUE(AppDriver::waitFor(
        [&] {
            for (const auto& tile : tiles)
                if (!app.isShown(tile)) return false;
            return true;
        },
        std::chrono::seconds(60)))
        << app.shownNames(QStringLiteral("appTile")).join(',').toStdString();
    // A tile can appear before its size is known, so the sizes get a wait of their own.
    ASSERT_TRUE(AppDriver::waitFor([&] {
        return app.text(QStringLiteral("appTile.Fooview.size")).contains(aSize) &&
               app.text(QStringLiteral("appTile.Flatapp.size")).contains(aSize);
    }));
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-linux-apps.png")));

    // 2. The AppImage goes to the Trash with its desktop entry and icon.
    ASSERT_TRUE(openReview(app, QStringLiteral("appTile.Fooview")));
    // Three items: the image, its desktop entry and its icon. The label is waited for because the
    // count may arrive after the review opens.
    ASSERT_TRUE(AppDriver::waitFor([&] {
        return app.text(QStringLiteral("uninstallReview.confirm")) == QLatin1String("Move 3 to Trash");
    })) << app.text(QStringLiteral("uninstallReview.confirm")).toStdString();
    ASSERT_TRUE(confirmAndFinish(app));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("appTile.Fooview")); }));
    // The Trash was empty until now, so the whole set can be compared and anything moved by
    // mistake would show.
    EXPECT_EQ(trashedPaths(home), (std::set<std::string>{image.string(), imageEntry.string(), icon.string()}));
    EXPECT_FALSE(fs::exists(image));
    EXPECT_FALSE(fs::exists(imageEntry));

    // 3. The Flatpak goes through flatpak with exactly these arguments; its
    //    sandbox data goes to the Trash.
    ASSERT_TRUE(openReview(app, QStringLiteral("appTile.Flatapp")));
    ASSERT_TRUE(confirmAndFinish(app));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("appTile.Flatapp")); }));
    // The order and the separation of the arguments both count: four lines for four arguments.
    EXPECT_EQ(readText(recorded), "uninstall\n--user\n--noninteractive\norg.example.Flatapp\n");
    // The stub deletes this folder, so its absence fits a removal made through the command.
    EXPECT_FALSE(fs::exists(flatpakApp));
    // Only membership is tested, because the AppImage's three items are already in the Trash.
    EXPECT_TRUE(trashedPaths(home).contains((home / ".var/app/org.example.Flatapp").string()));

    // 4. The packaged app: the review names its package and offers only its
    //    files in the home, unticked, since the app stays installed; the
    //    program itself is never offered.
    ASSERT_TRUE(openReview(app, QStringLiteral("appTile.Jqtool")));
    const QString ownership = QStringLiteral("uninstallReview.app.Jqtool.ownership");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(ownership).contains(QStringLiteral("package jq")); }))
        << app.text(ownership).toStdString();
    EXPECT_TRUE(app.text(ownership).contains(QStringLiteral("system’s package manager")));
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-packaged-review.png")));
    // Rows are named by section and row: 0.0 present and 0.1 absent means that this app offers
    // exactly one item.
    EXPECT_TRUE(app.isShown(QStringLiteral("uninstallReview.item.0.0")));
    EXPECT_FALSE(app.isShown(QStringLiteral("uninstallReview.item.0.1")));
    EXPECT_TRUE(app.text(ownership).contains(QStringLiteral("stays installed")));
    const auto data = app.find(QStringLiteral("uninstallReview.item.0.0"));
    // Stops here if the row is missing, before the optional is read.
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->value("isSelected").toBool());
    // The row starts unticked, so it has to be ticked before there is anything to move; the button
    // then counts 1.
    ASSERT_TRUE(app.click(QStringLiteral("uninstallReview.item.0.0.check")));
    ASSERT_TRUE(AppDriver::waitFor([&] {
        return app.text(QStringLiteral("uninstallReview.confirm")) == QLatin1String("Move 1 to Trash");
    })) << app.text(QStringLiteral("uninstallReview.confirm")).toStdString();
    ASSERT_TRUE(confirmAndFinish(app));
    // Its files in the home went; the app stays installed and listed.
    EXPECT_TRUE(trashedPaths(home).contains((home / ".config/Jqtool").string()));
    // Unlike the other two, this tile must outlast its own uninstall.
    EXPECT_TRUE(app.isShown(QStringLiteral("appTile.Jqtool")));
    app.stop();

    struct stat packagedAfter {};
    ASSERT_EQ(::stat(packaged.c_str(), &packagedAfter), 0);
    EXPECT_EQ(packagedAfter.st_mtim.tv_sec, packagedBefore.st_mtim.tv_sec);
    EXPECT_EQ(packagedAfter.st_ino, packagedBefore.st_ino);
    EXPECT_EQ(readText(packaged), packagedBytes);
    // Covers all the removals at once: nothing of the system's may have reached the Trash.
    for (const auto& path : trashedPaths(home)) EXPECT_FALSE(path.starts_with("/usr/")) << path;

    // trash-restore brings the AppImage back whole.
    const auto answer =
        run(QStringLiteral("trash-restore"), {QString::fromStdString(image.string())}, environment, "0\n");
    // The "0" given as input picks the first entry that trash-restore offers for this path.
    EXPECT_EQ(answer.exitCode, 0) << answer.output.toStdString();
    EXPECT_EQ(readText(image), imageBefore);
}

}  // namespace
}  // namespace vantorel::e2e
