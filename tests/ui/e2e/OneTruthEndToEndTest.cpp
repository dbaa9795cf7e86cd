#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <set>

#include "EndToEndSupport.h"
#include "support/FixtureTree.h"

namespace vantorel::e2e {
namespace {

// After a cleanup every page tells the same story: what moved is gone from
// every list and figure at once, and stays gone at the next scan.
class OneTruthEndToEnd : public EndToEnd {
protected:
    // A figure as the sidebar prints it ("3.4 MB"), in bytes; -1 for none.
    static double bytesOfFigure(const QString& text) {
        static const QRegularExpression figure(QStringLiteral("(\\d+(?:\\.\\d+)?) (bytes?|KB|MB|GB)"));
        const auto match = figure.match(text);
        if (!match.hasMatch()) return -1;
        const auto unit = match.captured(2);
        const double scale = unit == QLatin1String("GB")   ? 1e9
                             : unit == QLatin1String("MB") ? 1e6
                             : unit == QLatin1String("KB") ? 1e3
                                                           : 1;
        return match.captured(1).toDouble() * scale;
    }

    static QStringList cacheRows(AppDriver& app) {
        QStringList rows;
        for (const auto& name : app.shownNames(QStringLiteral("resultRow.")))
            if (!name.endsWith(QLatin1String(".check"))) rows << name;
        return rows;
    }

    static bool anyRowHolds(const QStringList& rows, const QString& part) {
        return std::any_of(rows.begin(), rows.end(), [&](const QString& row) { return row.contains(part); });
    }

    static bool openAppCachesWithEveryRow(AppDriver& app) {
        return app.click(QStringLiteral("nav.appCaches")) &&
               AppDriver::waitFor([&] { return app.isShown(QStringLiteral("appCachesView")); },
                                  std::chrono::seconds(10)) &&
               app.click(QStringLiteral("safetyChip.all"));
    }
};

TEST_F(OneTruthEndToEnd, CleaningChromeFromBrowserCachesTakesItsRowAndItsSizeOutOfAppCachesAtOnce) {
    const auto runFolder = freshRunFolder("one-truth-browser");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    tree.writeAppBundle("Applications", "Google Chrome", "com.google.Chrome");
    const auto chromeCache = home / "Library/Caches/com.google.Chrome";
    tree.writePatternedFile("Library/Caches/com.google.Chrome/Default/Cache/data_1", 3'000'000, 21);
    tree.writePatternedFile("Library/Caches/com.google.Chrome/Default/Cache/data_2", 1'000'000, 22);
    const auto spotify = home / "Library/Caches/com.spotify.client";
    tree.writePatternedFile("Library/Caches/com.spotify.client/Data/offline.bnk", 1'000'000, 23);
    const auto spotifyBefore = contentsOf(spotify);

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    // 1. The launch scan lists Chrome beside Spotify, and the sidebar counts both.
    const QString figureName = QStringLiteral("navAccessory.appCaches");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(figureName).contains(aSize); }, std::chrono::seconds(90)));
    ASSERT_TRUE(openAppCachesWithEveryRow(app));
    ASSERT_TRUE(AppDriver::waitFor([&] {
        const auto rows = cacheRows(app);
        return anyRowHolds(rows, QStringLiteral("chrome")) && anyRowHolds(rows, QStringLiteral("spotify"));
    })) << cacheRows(app).join(',').toStdString();
    // The figure settles once every folder is measured.
    ASSERT_TRUE(AppDriver::waitFor([&] { return bytesOfFigure(app.text(figureName)) > 4.5e6; }))
        << app.text(figureName).toStdString();
    const double figureBefore = bytesOfFigure(app.text(figureName));
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-app-caches-before.png")));

    // 2. Browser Caches cleans Chrome.
    ASSERT_TRUE(app.click(QStringLiteral("nav.browserCaches")));
    const QString row = QStringLiteral("browserRow.com.google.Chrome");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(row); }, std::chrono::seconds(30)));
    ASSERT_TRUE(app.click(row + QStringLiteral(".check")));
    ASSERT_TRUE(app.click(QStringLiteral("browserCaches.cleanSelected")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("browserCaches.confirm")); }));
    ASSERT_TRUE(app.click(QStringLiteral("browserCaches.confirm")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("receiptSheet")); }, std::chrono::seconds(60)));
    ASSERT_TRUE(app.click(QStringLiteral("receiptSheet.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("receiptSheet")); }));
    EXPECT_FALSE(fs::exists(chromeCache));

    // 3. Without a rescan, App Caches no longer lists Chrome and the figure
    // dropped by Chrome's four megabytes; Spotify stays, untouched.
    ASSERT_TRUE(openAppCachesWithEveryRow(app));
    EXPECT_TRUE(AppDriver::waitFor([&] { return !anyRowHolds(cacheRows(app), QStringLiteral("chrome")); }))
        << cacheRows(app).join(',').toStdString();
    EXPECT_TRUE(anyRowHolds(cacheRows(app), QStringLiteral("spotify"))) << cacheRows(app).join(',').toStdString();
    const auto dropped = [&] {
        const double after = bytesOfFigure(app.text(figureName));
        return after > 0 && std::abs((figureBefore - after) - 4e6) < 0.3e6;
    };
    EXPECT_TRUE(AppDriver::waitFor(dropped, std::chrono::seconds(5)))
        << "before " << figureBefore << ", now " << app.text(figureName).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-app-caches-after.png")));
    EXPECT_EQ(contentsOf(spotify), spotifyBefore);
    // The sidebar's Trash card counts what arrived.
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("trashSize")).contains(aSize); }))
        << app.text(QStringLiteral("trashSentence")).toStdString();
}

TEST_F(OneTruthEndToEnd, CrashReportsCleanedThroughTheWindowAreNotFoundAgainByTheNextScan) {
    const auto runFolder = freshRunFolder("one-truth-crash-reports");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    const auto reports = home / "Library/Logs/DiagnosticReports";
    tree.writePatternedFile("Library/Logs/DiagnosticReports/Slack-2024-01-05-101010.ips", 300'000, 31);
    tree.writePatternedFile("Library/Logs/DiagnosticReports/Mail-2024-01-06-111111.ips", 200'000, 32);
    tree.writePatternedFile("Library/Caches/com.spotify.client/Data/offline.bnk", 1'000'000, 33);

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("navAccessory.appCaches")).contains(aSize); },
                                   std::chrono::seconds(90)));
    ASSERT_TRUE(openAppCachesWithEveryRow(app));
    const QString crash = QStringLiteral("crashreports");
    ASSERT_TRUE(AppDriver::waitFor([&] { return anyRowHolds(cacheRows(app), crash); }))
        << cacheRows(app).join(',').toStdString();
    QString crashRow;
    for (const auto& name : cacheRows(app))
        if (name.contains(crash)) crashRow = name;
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-crash-reports-listed.png")));

    // Cleaned through the sheet and the overlay, by input alone.
    // Rows still settle while the scan enriches them: the box is watched
    // until it shows the tick, and the header's action until it can act.
    const auto ticked = [&] {
        const auto box = app.find(crashRow + QStringLiteral(".check"));
        return box && (box->value("checked").toBool() || box->value("checkState").toInt() == Qt::Checked);
    };
    ASSERT_TRUE(app.click(crashRow + QStringLiteral(".check")));
    if (!AppDriver::waitFor(ticked, std::chrono::seconds(10)))
        ASSERT_TRUE(app.click(crashRow + QStringLiteral(".check")));
    ASSERT_TRUE(AppDriver::waitFor(ticked)) << crashRow.toStdString();
    ASSERT_TRUE(AppDriver::waitFor([&] {
        const auto button = app.find(QStringLiteral("header.primaryButton"));
        return button && button->value("enabled").toBool();
    }));
    ASSERT_TRUE(app.click(QStringLiteral("header.primaryButton")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("deletionConfirmationSheet")); }));
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.click(QStringLiteral("cleanupOverlay.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); }));
    // The folder stays, emptied: its reports are in the Trash.
    ASSERT_TRUE(fs::is_directory(reports));
    EXPECT_TRUE(fs::is_empty(reports));
    EXPECT_TRUE(AppDriver::waitFor([&] { return !anyRowHolds(cacheRows(app), crash); }))
        << cacheRows(app).join(',').toStdString();

    // A rescan finds the empty folder and offers nothing of it.
    ASSERT_TRUE(app.click(QStringLiteral("header.secondaryButton")));
    // A small home may be scanned before the label is read as busy.
    AppDriver::waitFor([&] { return app.text(QStringLiteral("header.secondaryButton")) != "Scan"; },
                       std::chrono::seconds(3));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("header.secondaryButton")) == "Scan"; },
                                   std::chrono::seconds(90)));
    ASSERT_TRUE(AppDriver::waitFor([&] { return anyRowHolds(cacheRows(app), QStringLiteral("spotify")); }))
        << cacheRows(app).join(',').toStdString();
    EXPECT_FALSE(anyRowHolds(cacheRows(app), crash)) << cacheRows(app).join(',').toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-after-rescan.png")));
}

}  // namespace
}  // namespace vantorel::e2e
