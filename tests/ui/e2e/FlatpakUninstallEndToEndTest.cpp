#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>

#include "EndToEndSupport.h"
#include "support/FixtureTree.h"
#include "support/FlatpakDeployment.h"

namespace vantorel::e2e {
namespace {

class FlatpakUninstallEndToEnd : public EndToEnd {
protected:
    static void executable(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    // A deployment in the home's installation, with the desktop entry it
    // exports and a program of `bytes`.
    static fs::path deploy(fixtures::FixtureTree& tree, const fs::path& home, const std::string& id,
                           const std::string& name, std::size_t bytes) {
        const auto folder = home / ".local/share/flatpak/app" / id;
        tree.writePatternedFile(".local/share/flatpak/app/" + id + "/current/active/files/bin/program", bytes, 7);
        const auto entry = folder / "current/active/export/share/applications" / (id + ".desktop");
        fs::create_directories(entry.parent_path());
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=flatpak run " << id
                             << "\n";
        return folder;
    }
    // Every file below `folder` with its size.
    static std::map<std::string, std::uintmax_t> filesBelow(const fs::path& folder) {
        std::map<std::string, std::uintmax_t> files;
        for (const auto& item : fs::recursive_directory_iterator(folder))
            if (item.is_regular_file()) files[item.path().string()] = item.file_size();
        return files;
    }
};

// flatpak runs and ends well, and the app is still installed: the uninstall
// did not complete. The result says so and why, the history records a
// failure, and the app stays listed with its size and everything of it.
// Beside it, a runtime deployed under "app/" and a deployment whose
// metadata is a FIFO are no apps: neither is listed, nor holds the listing.
TEST_F(FlatpakUninstallEndToEnd, AFlatpakThatFlatpakLeavesInstalledIsReportedAsNotUninstalledAndStaysListed) {
    const auto runFolder = freshRunFolder("flatpak-left-installed");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);

    const auto stuck = deploy(tree, home, "org.example.Stuckapp", "Stuckapp", 60'000);
    fixtures::writeFlatpakMetadata(stuck);
    tree.writePatternedFile(".var/app/org.example.Stuckapp/config/settings", 4'000, 8);
    const auto runtime = deploy(tree, home, "org.example.Platform", "Platformrt", 30'000);
    fixtures::writeFlatpakMetadata(runtime, fixtures::FlatpakKind::runtime);
    const auto piped = deploy(tree, home, "org.example.Pipedapp", "Pipedapp", 30'000);
    ASSERT_EQ(::mkfifo((piped / "current/active/metadata").c_str(), 0600), 0);

    // A flatpak that records its arguments, says it is done and removes nothing.
    const auto stubs = runFolder / "stubs";
    const auto recorded = runFolder / "flatpak-arguments";
    executable(stubs / "flatpak", "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '" +
                                      recorded.string() + "'\nexit 0\n");
    const auto before = filesBelow(home);

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    auto environment = app.environment(home);
    putStubsFirst(environment, stubs);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app));

    ASSERT_TRUE(app.click(QStringLiteral("nav.uninstaller")));
    const auto tile = QStringLiteral("appTile.Stuckapp");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(tile + QStringLiteral(".size")).contains(aSize); },
                                   std::chrono::seconds(60)))
        << app.shownNames(QStringLiteral("appTile")).join(',').toStdString();
    // The figure is taken once it holds: the app's own folder is measured
    // before its data, so the first size shown can still grow.
    QString sizeBefore;
    auto unchangedSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(AppDriver::waitFor(
        [&] {
            const auto shown = app.text(tile + QStringLiteral(".size"));
            const auto now = std::chrono::steady_clock::now();
            if (shown != sizeBefore) {
                sizeBefore = shown;
                unchangedSince = now;
            }
            return now - unchangedSince >= std::chrono::seconds(3);
        },
        std::chrono::seconds(120)));
    EXPECT_FALSE(app.isShown(QStringLiteral("appTile.Platformrt")));
    EXPECT_FALSE(app.isShown(QStringLiteral("appTile.org.example.Platform")));
    EXPECT_FALSE(app.isShown(QStringLiteral("appTile.Pipedapp")));
    EXPECT_FALSE(app.isShown(QStringLiteral("appTile.org.example.Pipedapp")));

    ASSERT_TRUE(app.click(tile));
    const auto primaryEnabled = [&] {
        const auto button = app.find(QStringLiteral("header.primaryButton"));
        return button && button->value("enabled").toBool(false);
    };
    ASSERT_TRUE(AppDriver::waitFor(primaryEnabled));
    ASSERT_TRUE(app.click(QStringLiteral("header.primaryButton")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("uninstallReview")); }));
    ASSERT_TRUE(app.click(QStringLiteral("uninstallReview.confirm")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                   std::chrono::seconds(60)));

    // The headline: not "Nothing left to clean", but the app that stayed and why.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("outcomeTitle")); }))
        << app.shownNames(QString()).join(',').toStdString();
    EXPECT_EQ(app.text(QStringLiteral("outcomeTitle")).toStdString(), "Couldn't remove Stuckapp");
    EXPECT_EQ(app.text(QStringLiteral("outcomeSubtitle")).toStdString(),
              "Flatpak finished, but Stuckapp is still installed. Its data was kept.");
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-flatpak-left-installed.png")));
    ASSERT_TRUE(app.click(QStringLiteral("cleanupOverlay.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); }));

    // Still listed, with the size it had.
    EXPECT_TRUE(app.isShown(tile));
    // The list is measured again after the run; it comes back to the same.
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(tile + QStringLiteral(".size")) == sizeBefore; },
                                   std::chrono::seconds(60)))
        << app.text(tile + QStringLiteral(".size")).toStdString() << " after, " << sizeBefore.toStdString()
        << " before";

    const auto history = historyOf(home);
    ASSERT_EQ(history["entries"].size(), 1u) << history.dump();
    const auto& entry = history["entries"][0];
    EXPECT_TRUE(entry.value("deletedItems", nlohmann::json::array()).empty()) << entry.dump();
    ASSERT_EQ(entry.value("failedItems", nlohmann::json::array()).size(), 1u) << entry.dump();
    EXPECT_EQ(entry["failedItems"][0].value("path", ""), stuck.string());
    EXPECT_EQ(entry["failedItems"][0].value("reason", ""), "stillInstalled");
    app.stop();

    EXPECT_EQ(readText(recorded), "uninstall\n--user\n--noninteractive\norg.example.Stuckapp\n");
    // Nothing moved: every file of the home is where it was, at its size.
    auto after = filesBelow(home);
    std::erase_if(after, [&](const auto& file) {
        // The application's own files.
        for (const char* own : {".local/share/local.vantorel.app", ".local/share/Vantorel",
                                ".config/local.vantorel.app", ".cache", ".local/state"})
            if (isWithin(file.first, home / own)) return true;
        return false;
    });
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(home / ".local/share/Trash/files"));
}

}  // namespace
}  // namespace vantorel::e2e
