#include <gtest/gtest.h>

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "EndToEndSupport.h"
#include "TrayDesktop.h"
#include "Utilities/Formatting.h"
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

    // What the folder holds on disk, as `du` counts it; 0 when it is gone.
    static int64_t diskBytes(const fs::path& folder, const QProcessEnvironment& environment) {
        if (!fs::exists(folder)) return 0;
        const auto counted =
            run(QStringLiteral("du"), {QStringLiteral("-sk"), QString::fromStdString(folder.string())}, environment);
        return counted.output.section('\t', 0, 0).trimmed().toLongLong() * 1024;
    }

    // What the home Trash holds, as `du` counts each item.
    static int64_t trashedBytes(const fs::path& home, const QProcessEnvironment& environment) {
        int64_t bytes = 0;
        for (const auto& item : fs::directory_iterator(home / ".local/share/Trash/files"))
            bytes += diskBytes(item.path(), environment);
        return bytes;
    }

    static QString sizeText(int64_t bytes) { return QString::fromStdString(formatBytes(bytes)); }

    // The first shown App Caches row whose name holds `part`; empty when none.
    static QString rowHolding(AppDriver& app, const QString& part) {
        for (const auto& row : cacheRows(app))
            if (row.contains(part)) return row;
        return {};
    }

    static QString shownSize(AppDriver& app, const QString& row) {
        const auto item = app.find(row);
        return item ? item->value("formattedSize").toString() : QString();
    }

    // The history's entries, newest first, once it holds `count` of them.
    static nlohmann::json historyEntries(const fs::path& home, std::size_t count) {
        nlohmann::json entries;
        AppDriver::waitFor([&] {
            const auto history = historyOf(home);
            if (!history.is_object() || !history.contains("entries")) return false;
            entries = history["entries"];
            return entries.size() >= count;
        });
        return entries;
    }

    // Browser Caches cleans one browser's caches, through its confirmation
    // and its receipt.
    static void cleanBrowser(AppDriver& app, const QString& bundleID) {
        ASSERT_TRUE(app.click(QStringLiteral("nav.browserCaches")));
        const QString row = QStringLiteral("browserRow.") + bundleID;
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(row); }, std::chrono::seconds(30)));
        ASSERT_TRUE(app.click(row + QStringLiteral(".check")));
        ASSERT_TRUE(app.click(QStringLiteral("browserCaches.cleanSelected")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("browserCaches.confirm")); }));
        ASSERT_TRUE(app.click(QStringLiteral("browserCaches.confirm")));
        ASSERT_TRUE(
            AppDriver::waitFor([&] { return app.isShown(QStringLiteral("receiptSheet")); }, std::chrono::seconds(60)));
        ASSERT_TRUE(app.click(QStringLiteral("receiptSheet.done")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("receiptSheet")); }));
    }

    // Cleans one App Caches row through the sheet and the overlay. Rows
    // still settle while the scan enriches them: the box is watched until it
    // shows the tick, and the header's action until it can act.
    static void cleanRow(AppDriver& app, const QString& row) {
        const auto ticked = [&] {
            const auto box = app.find(row + QStringLiteral(".check"));
            return box && (box->value("checked").toBool() || box->value("checkState").toInt() == Qt::Checked);
        };
        ASSERT_TRUE(app.click(row + QStringLiteral(".check")));
        if (!AppDriver::waitFor(ticked, std::chrono::seconds(10)))
            ASSERT_TRUE(app.click(row + QStringLiteral(".check")));
        ASSERT_TRUE(AppDriver::waitFor(ticked)) << row.toStdString();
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
    }

    static bool openAppCachesWithEveryRow(AppDriver& app) {
        return app.click(QStringLiteral("nav.appCaches")) &&
               AppDriver::waitFor([&] { return app.isShown(QStringLiteral("appCachesView")); },
                                  std::chrono::seconds(10)) &&
               app.click(QStringLiteral("safetyChip.all"));
    }

    // The window of a returning user on `home`, with its sidebar; the
    // stored defaults also hold `defaults`.
    static void startOn(AppDriver& app, const fs::path& home, const QProcessEnvironment& environment,
                        const nlohmann::json& defaults = nlohmann::json::object()) {
        AppDriver::makeReturningUser(home);
        if (!defaults.empty()) {
            const auto file = home / ".config/local.vantorel.app/defaults.json";
            auto stored = nlohmann::json::parse(readText(file));
            stored.update(defaults);
            std::ofstream(file) << stored.dump();
        }
        ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
        ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";
    }

    static void commitEverything(const fs::path& project) {
        for (const auto& arguments : {QStringList{QStringLiteral("init"), QStringLiteral("-q")},
                                      QStringList{QStringLiteral("add"), QStringLiteral(".")},
                                      QStringList{QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                                                  QStringLiteral("first")}}) {
            const auto done = projectGit(project, arguments);
            ASSERT_EQ(done.exitCode, 0) << done.output.toStdString();
        }
    }

    static QString gitStatus(const fs::path& project) {
        return projectGit(project, {QStringLiteral("status"), QStringLiteral("--porcelain")}).output;
    }

    // Three projects nobody touched for 400 days, each committed to git: a
    // Rust project with a modified tracked file, a Node project with a file
    // git does not track yet, and a clean Node project, whose installed
    // packages are the one folder safe to clean.
    struct StaleProjects {
        fs::path modified;
        fs::path untracked;
        fs::path clean;
        // What the two with uncommitted work hold, file by file.
        std::map<fs::path, std::map<std::string, std::string>> kept;
    };

    static void writeStaleProjects(fixtures::FixtureTree& tree, const fs::path& home, StaleProjects& projects) {
        projects.modified = home / "Projects/ferris";
        tree.writeFile("Projects/ferris/Cargo.toml", "[package]\nname = \"ferris\"\nversion = \"0.1.0\"\n");
        tree.writeFile("Projects/ferris/Cargo.lock", "version = 3\n");
        tree.writeFile("Projects/ferris/src/main.rs", "fn main() {}\n");
        tree.writeFile("Projects/ferris/.gitignore", "/target\n");
        tree.writePatternedFile("Projects/ferris/target/debug/ferris", 450'000, 81);
        ASSERT_NO_FATAL_FAILURE(commitEverything(projects.modified));
        tree.writeFile("Projects/ferris/src/main.rs", "fn main() { println!(\"unsaved\"); }\n");
        // A Node project committed, with its installed packages ignored.
        const auto nodeProject = [&](const std::string& name, int64_t bytes, int seed) {
            const auto folder = "Projects/" + name + "/";
            tree.writeFile(folder + "package.json", R"({"name": ")" + name + R"(", "version": "1.0.0"})");
            tree.writeFile(folder + "package-lock.json", R"({"name": ")" + name + R"(", "lockfileVersion": 3})");
            tree.writeFile(folder + "index.js", "console.log('" + name + "');\n");
            tree.writeFile(folder + ".gitignore", "node_modules/\n");
            tree.writePatternedFile(folder + "node_modules/left-pad/index.js", bytes, seed);
            commitEverything(home / folder);
            return home / ("Projects/" + name);
        };
        projects.untracked = nodeProject("notes-app", 300'000, 82);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        tree.writeFile("Projects/notes-app/TODO.md", "- finish the parser\n");
        projects.clean = nodeProject("done-app", 200'000, 83);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        for (const auto& project : {projects.modified, projects.untracked, projects.clean}) backdateProject(project);

        ASSERT_EQ(gitStatus(projects.modified), QStringLiteral(" M src/main.rs\n"));
        ASSERT_EQ(gitStatus(projects.untracked), QStringLiteral("?? TODO.md\n"));
        ASSERT_EQ(gitStatus(projects.clean), QString());
        projects.kept = {{projects.modified, contentsOf(projects.modified)},
                         {projects.untracked, contentsOf(projects.untracked)}};
    }

    static QString projectCard(const fs::path& project) {
        return QStringLiteral("projectCard.") + QString::fromStdString(project.string());
    }

    // Developer Tools, once git has answered for every project: the two
    // with uncommitted work are "Check First", card and chip, the clean one
    // safe. Gives the clean project's size as its card shows it.
    static void showStaleProjects(AppDriver& app, const StaleProjects& projects, QString& cleanSize) {
        ASSERT_TRUE(
            AppDriver::waitFor([&] { return app.text(QStringLiteral("navAccessory.devTools")).contains(aSize); },
                               std::chrono::seconds(120)));
        ASSERT_TRUE(app.click(QStringLiteral("nav.devTools")));
        ASSERT_TRUE(
            AppDriver::waitFor([&] { return app.isShown(QStringLiteral("devToolsView")); }, std::chrono::seconds(10)));
        ASSERT_TRUE(app.click(QStringLiteral("safetyChip.all")));
        ASSERT_TRUE(AppDriver::waitFor(
            [&] {
                return !app.isShown(QStringLiteral("projectSearchStatus")) &&
                       app.isShown(projectCard(projects.modified)) && app.isShown(projectCard(projects.untracked)) &&
                       app.isShown(projectCard(projects.clean));
            },
            std::chrono::seconds(60)))
            << app.shownNames(QStringLiteral("projectCard.")).join(',').toStdString();
        EXPECT_TRUE(AppDriver::waitFor(
            [&] {
                return chipCount(app, QStringLiteral("safe")) == 1 &&
                       chipCount(app, QStringLiteral("checkFirst")) == 2 && chipCount(app, QStringLiteral("all")) == 3;
            },
            std::chrono::seconds(60)))
            << chipCount(app, QStringLiteral("safe")) << " safe, " << chipCount(app, QStringLiteral("checkFirst"))
            << " check first";
        EXPECT_EQ(badgeLevel(app, projectCard(projects.modified) + QStringLiteral(".badge")), "medium");
        EXPECT_EQ(badgeLevel(app, projectCard(projects.untracked) + QStringLiteral(".badge")), "medium");
        EXPECT_EQ(badgeLevel(app, projectCard(projects.clean) + QStringLiteral(".badge")), "safe");
        cleanSize = app.text(projectCard(projects.clean) + QStringLiteral(".size"));
        ASSERT_TRUE(aSize.match(cleanSize).hasMatch()) << cleanSize.toStdString();
    }

    // A clean took the clean project's folder alone and left the others as
    // they were, to the byte and to git.
    static void expectOnlyTheCleanProjectsFolderMoved(const fs::path& home, const StaleProjects& projects) {
        EXPECT_FALSE(fs::exists(projects.clean / "node_modules"));
        for (const auto& [project, before] : projects.kept) EXPECT_EQ(contentsOf(project), before) << project;
        EXPECT_EQ(gitStatus(projects.modified), QStringLiteral(" M src/main.rs\n"));
        EXPECT_EQ(gitStatus(projects.untracked), QStringLiteral("?? TODO.md\n"));
        EXPECT_EQ(trashedPaths(home), (std::set<std::string>{(projects.clean / "node_modules").string()}));
    }

    // Developer Tools after the clean: the clean project is gone, the two
    // with uncommitted work still "Check First".
    static void expectStillCheckFirst(AppDriver& app, const StaleProjects& projects) {
        ASSERT_TRUE(app.click(QStringLiteral("nav.devTools")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("safetyChip.all")); },
                                       std::chrono::seconds(30)));
        ASSERT_TRUE(app.click(QStringLiteral("safetyChip.all")));
        EXPECT_TRUE(AppDriver::waitFor([&] {
            return chipCount(app, QStringLiteral("safe")) == 0 && chipCount(app, QStringLiteral("checkFirst")) == 2 &&
                   !app.isShown(projectCard(projects.clean));
        })) << chipCount(app, QStringLiteral("safe"))
            << " safe, " << chipCount(app, QStringLiteral("checkFirst")) << " check first";
        EXPECT_EQ(badgeLevel(app, projectCard(projects.modified) + QStringLiteral(".badge")), "medium");
        EXPECT_EQ(badgeLevel(app, projectCard(projects.untracked) + QStringLiteral(".badge")), "medium");
    }

    // Opens every project card Developer Tools shows, the lowest first and
    // each open before the next click: an opening card moves the cards
    // below it, and a click aimed at one while it moves can land on
    // another's control on a slow machine. False when a card did not open.
    static bool openEveryProjectCard(AppDriver& app) {
        const auto names = app.shownNames(QStringLiteral("projectCard."));
        std::vector<std::pair<double, QString>> cards;
        for (const auto& name : names)
            if (names.contains(name + QStringLiteral(".expand")))
                cards.emplace_back(app.find(name).value_or(QJsonObject{}).value(QStringLiteral("y")).toDouble(), name);
        std::sort(cards.begin(), cards.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [y, name] : cards) {
            const auto rows = QStringLiteral("artifactRow.") + name.mid(int(std::strlen("projectCard."))) + '/';
            if (!app.shownNames(rows).isEmpty()) continue;
            // On two slow cores a card can still be settling into place when
            // the click lands; a click that opened nothing is given again.
            const auto expand = name + QStringLiteral(".expand");
            const auto opened = [&] {
                return app.click(expand) && AppDriver::waitFor([&] { return !app.shownNames(rows).isEmpty(); });
            };
            if (!opened() && !opened()) {
                std::fprintf(stderr, "%s did not open\n", qPrintable(name));
                return false;
            }
        }
        return true;
    }

    // The rows a list draws whose names start with one of `prefixes`; a
    // row's own parts are named after it ("<row>.check") and are no rows.
    static QStringList rowsDrawn(AppDriver& app, const QStringList& prefixes) {
        QStringList rows;
        for (const auto& prefix : prefixes) {
            const auto names = app.shownNames(prefix);
            for (const auto& name : names)
                if (std::none_of(names.begin(), names.end(), [&](const QString& other) {
                        return name.size() > other.size() + 1 && name.startsWith(other) && name[other.size()] == '.';
                    }))
                    rows << name;
        }
        return rows;
    }

    static int chipCount(AppDriver& app, const QString& chip) {
        const auto found = app.find(QStringLiteral("safetyChip.") + chip);
        return found ? found->value("count").toInt() : -1;
    }

    static QString badgeLevel(AppDriver& app, const QString& name) {
        const auto found = app.find(name);
        return found ? found->value("level").toString() : QString();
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

    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_NO_FATAL_FAILURE(startOn(app, home, environment));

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
    ASSERT_NO_FATAL_FAILURE(cleanBrowser(app, QStringLiteral("com.google.Chrome")));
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

// A change below a row's folder: Browser Caches moves Firefox's HTTP cache
// out of the folder App Caches lists as one row. The row, the sidebar and
// the overview then count what the folder holds now; a restore from outside
// the application counts again; and cleaning the row credits what moved,
// once, in the history.
TEST_F(OneTruthEndToEnd, ARowWhoseFolderLostOrRegainedContentIsMeasuredAgainAndItsCleanCreditsWhatMoved) {
    const auto runFolder = freshRunFolder("one-truth-below");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    tree.writeAppBundle("Applications", "Firefox", "org.mozilla.firefox");
    const auto firefox = home / "Library/Caches/Firefox";
    const auto httpCache = firefox / "Profiles/abc.default/cache2";
    tree.writePatternedFile("Library/Caches/Firefox/Profiles/abc.default/cache2/entries/A1", 3'000'000, 41);
    tree.writePatternedFile("Library/Caches/Firefox/Profiles/abc.default/startupCache/scriptCache.bin", 500'000, 42);
    const auto spotify = home / "Library/Caches/com.spotify.client";
    tree.writePatternedFile("Library/Caches/com.spotify.client/Data/offline.bnk", 1'000'000, 43);

    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_NO_FATAL_FAILURE(startOn(app, home, environment));

    const QString figureName = QStringLiteral("navAccessory.appCaches");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(figureName).contains(aSize); }, std::chrono::seconds(90)));
    ASSERT_TRUE(openAppCachesWithEveryRow(app));
    QString row;
    ASSERT_TRUE(AppDriver::waitFor([&] { return !(row = rowHolding(app, QStringLiteral("firefox"))).isEmpty(); }))
        << cacheRows(app).join(',').toStdString();
    // Every page's figures agree with the disk: the row shows what its folder
    // holds, the sidebar what every listed folder holds.
    const auto agreesWithDisk = [&] {
        const auto firefoxBytes = diskBytes(firefox, environment);
        const double listed = double(firefoxBytes + diskBytes(spotify, environment));
        const double shown = bytesOfFigure(app.text(figureName));
        return shownSize(app, row) == sizeText(firefoxBytes) && std::abs(shown - listed) <= 0.06e6;
    };
    const auto describe = [&] {
        return "row " + shownSize(app, row).toStdString() + " / disk " +
               sizeText(diskBytes(firefox, environment)).toStdString() + "; sidebar " +
               app.text(figureName).toStdString();
    };
    ASSERT_TRUE(AppDriver::waitFor(agreesWithDisk, std::chrono::seconds(60))) << describe();
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-firefox-listed.png")));

    // 1. Browser Caches moves the HTTP cache: the row above it shrinks at once.
    ASSERT_NO_FATAL_FAILURE(cleanBrowser(app, QStringLiteral("org.mozilla.firefox")));
    ASSERT_FALSE(fs::exists(httpCache));
    ASSERT_TRUE(openAppCachesWithEveryRow(app));
    EXPECT_TRUE(AppDriver::waitFor(agreesWithDisk)) << describe();
    EXPECT_LT(diskBytes(firefox, environment), 1'000'000);
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-after-browser-caches.png")));
    auto entries = historyEntries(home, 1);
    ASSERT_EQ(entries.size(), 1u);
    const auto browserCredit = entries[0]["bytesMovedToTrash"].get<int64_t>();
    EXPECT_GT(browserCredit, 2'900'000);

    // 2. The cache is put back from outside the application: the row grows
    // back, as the disk did.
    const auto restored = run(QStringLiteral("trash-restore"), {QString::fromStdString(httpCache.string())},
                              environment, QByteArray("0\n"));
    ASSERT_TRUE(fs::exists(httpCache)) << restored.output.toStdString();
    EXPECT_TRUE(AppDriver::waitFor(agreesWithDisk, std::chrono::seconds(30))) << describe();
    EXPECT_GT(diskBytes(firefox, environment), 3'000'000);
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-after-restore.png")));

    // 3. Cleaning the row credits what its folder held at the move, once.
    const auto firefoxBefore = diskBytes(firefox, environment);
    ASSERT_NO_FATAL_FAILURE(cleanRow(app, row));
    // The folder itself may stay, emptied: what it held is what moved.
    EXPECT_EQ(diskBytes(firefox, environment) <= 4096 ? 0 : diskBytes(firefox, environment), 0);
    entries = historyEntries(home, 2);
    ASSERT_EQ(entries.size(), 2u) << entries.dump();
    EXPECT_NEAR(double(entries[0]["bytesMovedToTrash"].get<int64_t>()), double(firefoxBefore), 8192.0)
        << entries.dump();
    EXPECT_EQ(entries[1]["bytesMovedToTrash"].get<int64_t>(), browserCredit) << "an entry is never counted again";
    EXPECT_TRUE(AppDriver::waitFor([&] { return rowHolding(app, QStringLiteral("firefox")).isEmpty(); }))
        << cacheRows(app).join(',').toStdString();
    EXPECT_TRUE(AppDriver::waitFor([&] {
        return std::abs(bytesOfFigure(app.text(figureName)) - double(diskBytes(spotify, environment))) <= 0.06e6;
    })) << app.text(figureName).toStdString();
    app.stop();
}

// The overview's "Clean Safe Items" moves an app's cache: the app's figure
// (its tile, the sidebar) drops by it instead of growing, and nothing in the
// Trash counts as the app's.
TEST_F(OneTruthEndToEnd, CleanSafeItemsLowersTheFootprintOfTheAppWhoseCacheItMoved) {
    const auto runFolder = freshRunFolder("one-truth-footprints");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    const auto bundle = tree.writeAppBundle("Applications", "Spotify", "com.spotify.client");
    tree.writePatternedFile("Applications/Spotify.app/Contents/Resources/ui.bin", 300'000, 51);
    const auto cache = home / "Library/Caches/com.spotify.client";
    tree.writePatternedFile("Library/Caches/com.spotify.client/Data/offline.bnk", 4'000'000, 52);
    const auto support = home / "Library/Application Support/Spotify";
    tree.writePatternedFile("Library/Application Support/Spotify/prefs", 20'000, 53);

    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_NO_FATAL_FAILURE(startOn(app, home, environment));

    ASSERT_TRUE(app.click(QStringLiteral("nav.uninstaller")));
    const QString tile = QStringLiteral("appTile.Spotify.size");
    const QString sidebar = QStringLiteral("navAccessory.uninstaller");
    const auto tileBytes = [&] { return bytesOfFigure(app.text(tile)); };
    ASSERT_TRUE(AppDriver::waitFor([&] { return tileBytes() > 4e6; }, std::chrono::seconds(90)))
        << app.text(tile).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-spotify-with-its-cache.png")));

    // Clean Safe Items from the overview, after asking.
    ASSERT_TRUE(app.click(QStringLiteral("nav.overview")));
    const QString cleanSafe = QStringLiteral("header.primaryButton");
    ASSERT_TRUE(AppDriver::waitFor(
        [&] {
            const auto button = app.find(cleanSafe);
            return button && button->value("enabled").toBool();
        },
        std::chrono::seconds(90)));
    ASSERT_TRUE(app.click(cleanSafe));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("safeCleanConfirmation.content")); }));
    ASSERT_TRUE(app.click(QStringLiteral("safeCleanConfirmation.confirm")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("safeCleanupCelebration.done")); },
                                   std::chrono::seconds(90)));
    ASSERT_TRUE(app.click(QStringLiteral("safeCleanupCelebration.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("safeCleanupCelebration.done")); }));
    ASSERT_FALSE(fs::exists(cache / "Data/offline.bnk"));

    // What the app still holds on disk is what it shows; the cache in the
    // Trash is no one's.
    const double remaining = double(diskBytes(bundle, environment) + diskBytes(support, environment) +
                                    (fs::exists(cache) ? diskBytes(cache, environment) : 0));
    ASSERT_TRUE(app.click(QStringLiteral("nav.uninstaller")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(tile); }, std::chrono::seconds(30)));
    EXPECT_TRUE(AppDriver::waitFor([&] { return std::abs(tileBytes() - remaining) <= 0.06e6; }))
        << app.text(tile).toStdString() << " / " << remaining;
    EXPECT_TRUE(AppDriver::waitFor([&] { return std::abs(bytesOfFigure(app.text(sidebar)) - remaining) <= 0.06e6; }))
        << app.text(sidebar).toStdString() << " / " << remaining;
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-spotify-after-clean-safe-items.png")));
    app.stop();
}

// An app's uninstall moves folders other pages list too: App Caches and the
// sidebar follow the disk at once, and the history credits what arrived in
// the Trash.
TEST_F(OneTruthEndToEnd, AnUninstallTakesTheAppsCacheOutOfAppCachesAndCreditsWhatMoved) {
    const auto runFolder = freshRunFolder("one-truth-uninstall");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    tree.writeAppBundle("Applications", "Spotify", "com.spotify.client");
    tree.writePatternedFile("Applications/Spotify.app/Contents/Resources/ui.bin", 600'000, 61);
    const auto cache = home / "Library/Caches/com.spotify.client";
    tree.writePatternedFile("Library/Caches/com.spotify.client/Data/offline.bnk", 2'000'000, 62);
    tree.writePatternedFile("Library/Application Support/Spotify/prefs", 300'000, 63);
    const auto slack = home / "Library/Caches/com.tinyspeck.slackmacgap";
    tree.writePatternedFile("Library/Caches/com.tinyspeck.slackmacgap/Cache.db", 1'000'000, 64);

    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_NO_FATAL_FAILURE(startOn(app, home, environment));

    // App Caches lists both caches, and the sidebar counts what they hold.
    const QString figureName = QStringLiteral("navAccessory.appCaches");
    const auto sidebarAgrees = [&] {
        const double listed = double(diskBytes(cache, environment) + diskBytes(slack, environment));
        return std::abs(bytesOfFigure(app.text(figureName)) - listed) <= 0.06e6;
    };
    ASSERT_TRUE(AppDriver::waitFor(sidebarAgrees, std::chrono::seconds(90))) << app.text(figureName).toStdString();
    ASSERT_TRUE(openAppCachesWithEveryRow(app));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !rowHolding(app, QStringLiteral("spotify")).isEmpty(); }))
        << cacheRows(app).join(',').toStdString();

    // The uninstall, by input alone.
    ASSERT_TRUE(app.click(QStringLiteral("nav.uninstaller")));
    const QString tile = QStringLiteral("appTile.Spotify");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(tile + QStringLiteral(".size")).contains(aSize); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.click(tile));
    ASSERT_TRUE(AppDriver::waitFor([&] {
        const auto button = app.find(QStringLiteral("header.primaryButton"));
        return button && button->value("enabled").toBool();
    }));
    ASSERT_TRUE(app.click(QStringLiteral("header.primaryButton")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("uninstallReview")); }, std::chrono::seconds(30)));
    ASSERT_TRUE(app.click(QStringLiteral("uninstallReview.confirm")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.click(QStringLiteral("cleanupOverlay.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); }));

    // Every page agrees with the disk: the cache's row is there only while
    // its folder is, and the sidebar counts what is left.
    ASSERT_TRUE(openAppCachesWithEveryRow(app));
    EXPECT_TRUE(AppDriver::waitFor([&] {
        return rowHolding(app, QStringLiteral("spotify")).isEmpty() == !fs::exists(cache) && sidebarAgrees();
    })) << cacheRows(app).join(',').toStdString()
        << "; sidebar " << app.text(figureName).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-after-uninstall.png")));

    // The history's entry credits what arrived in the Trash, as measured there.
    const auto entries = historyEntries(home, 1);
    ASSERT_EQ(entries.size(), 1u) << entries.dump();
    EXPECT_NEAR(double(entries[0]["bytesMovedToTrash"].get<int64_t>()), double(trashedBytes(home, environment)),
                16384.0)
        << entries.dump();
    app.stop();
}

// A developer clean: the sidebar and the overview drop what moved, and the
// history credits what arrived in the Trash.
TEST_F(OneTruthEndToEnd, ADeveloperCleanLeavesTheFiguresAndTheHistoryAsTheDiskIs) {
    const auto runFolder = freshRunFolder("one-truth-developer");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    const auto npm = home / ".npm/_cacache";
    tree.writePatternedFile(".npm/_cacache/content-v2/sha512/ab/cd/package.tgz", 1'500'000, 71);
    tree.writePatternedFile(".npm/_cacache/index-v5/ab/cd/entry", 2'000, 72);

    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_NO_FATAL_FAILURE(startOn(app, home, environment));

    const QString figureName = QStringLiteral("navAccessory.devTools");
    const auto sidebarAgrees = [&] {
        const double onDisk = double(diskBytes(npm, environment));
        const double shown = bytesOfFigure(app.text(figureName));
        return onDisk < 8192 ? shown <= 0 : std::abs(shown - onDisk) <= 0.06e6;
    };
    ASSERT_TRUE(AppDriver::waitFor(sidebarAgrees, std::chrono::seconds(120))) << app.text(figureName).toStdString();
    ASSERT_TRUE(app.click(QStringLiteral("nav.devTools")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("devToolsView")); }, std::chrono::seconds(10)));
    ASSERT_TRUE(app.click(QStringLiteral("safetyChip.all")));
    QString row;
    const auto findRow = [&] {
        for (const auto& name : app.shownNames(QString()))
            if (name.contains(QLatin1String("Row.")) && name.contains(QLatin1String("npm")) &&
                !name.endsWith(QLatin1String(".check")) && app.isShown(name + QStringLiteral(".check")))
                row = name;
        return !row.isEmpty();
    };
    ASSERT_TRUE(AppDriver::waitFor(findRow, std::chrono::seconds(30)))
        << app.shownNames(QString()).join(',').toStdString();
    ASSERT_NO_FATAL_FAILURE(cleanRow(app, row));

    EXPECT_TRUE(AppDriver::waitFor(sidebarAgrees)) << app.text(figureName).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-after-developer-clean.png")));
    const auto entries = historyEntries(home, 1);
    ASSERT_EQ(entries.size(), 1u) << entries.dump();
    EXPECT_NEAR(double(entries[0]["bytesMovedToTrash"].get<int64_t>()), double(trashedBytes(home, environment)),
                16384.0)
        << entries.dump();
    app.stop();
}

// Extra copies, then a large file, go to the Trash: after each the overview's
// Large Files row and the sidebar count what is left on disk, and the
// history credits what arrived in the Trash.
TEST_F(OneTruthEndToEnd, ExtraCopiesAndALargeFileLeaveTheFiguresAndTheHistoryAsTheDiskIs) {
    const auto runFolder = freshRunFolder("one-truth-large-files");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    constexpr int64_t mebibyte = 1'048'576;
    const std::vector<fs::path> files{home / "Music/Mixtape.mp3", home / "Downloads/Mixtape.mp3",
                                      home / "Movies/Solo.mov"};
    tree.writePatternedFile("Music/Mixtape.mp3", 6 * mebibyte, 81);
    tree.writePatternedFile("Downloads/Mixtape.mp3", 6 * mebibyte, 81);
    tree.writePatternedFile("Movies/Solo.mov", 9 * mebibyte, 82);
    const auto longAgo = std::chrono::system_clock::now() - std::chrono::hours(24 * 400);
    for (const auto& file : files) {
        const auto relative = file.lexically_relative(home).string();
        tree.setModificationTime(relative, longAgo);
        tree.setAccessTime(relative, longAgo);
    }

    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_NO_FATAL_FAILURE(startOn(app, home, environment));

    // The figures as the disk holds them: the files still there, their count
    // in the overview's words, their size in the sidebar.
    const auto agreesWithDisk = [&] {
        int count = 0;
        int64_t bytes = 0;
        for (const auto& file : files)
            if (fs::exists(file)) {
                ++count;
                bytes += diskBytes(file, environment);
            }
        const auto status = app.text(QStringLiteral("overviewRow.largeFiles.status"));
        const auto expected =
            count == 1 ? QStringLiteral("1 file over 5 MB") : QStringLiteral("%1 files over 5 MB").arg(count);
        return status.startsWith(expected) &&
               std::abs(bytesOfFigure(app.text(QStringLiteral("navAccessory.largeFiles"))) - double(bytes)) <= 0.06e6;
    };
    const auto describe = [&] {
        return app.text(QStringLiteral("overviewRow.largeFiles.status")).toStdString() + "; sidebar " +
               app.text(QStringLiteral("navAccessory.largeFiles")).toStdString();
    };

    // Under every chip, the rows the list draws are the chip's count of files,
    // each once and each still on the disk: no row outlives a scan or a
    // removal beneath the new ones.
    const auto rowsDrawnUnderEveryChipAreTheDisks = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(app.click(QStringLiteral("nav.largeFiles")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("largeFilesChip.all")); }));
        // The duplicates chip counts sets; the one set here has two copies.
        const auto duplicatesChip = QStringLiteral("largeFilesChip.duplicates");
        const auto chips = app.shownNames(QStringLiteral("largeFilesChip."));
        ASSERT_FALSE(chips.isEmpty());
        for (const auto& chip : chips) {
            SCOPED_TRACE(chip.toStdString());
            ASSERT_TRUE(app.click(chip));
            QStringList drawn;
            int count = -1;
            const auto agrees = [&] {
                drawn.clear();
                for (const auto& name : app.shownNames(QStringLiteral("largeFileRow.")))
                    for (const auto& file : files)
                        if (name == QStringLiteral("largeFileRow.") + QString::fromStdString(file.string()))
                            drawn << name;
                count = app.find(chip).value_or(QJsonObject{}).value(QStringLiteral("count")).toInt(-1);
                const bool onDisk = std::all_of(drawn.begin(), drawn.end(), [&](const QString& name) {
                    return fs::exists(name.mid(int(std::strlen("largeFileRow."))).toStdString());
                });
                return onDisk && drawn.size() == (chip == duplicatesChip ? 2 * count : count) &&
                       drawn.size() == QSet<QString>(drawn.begin(), drawn.end()).size();
            };
            EXPECT_TRUE(AppDriver::waitFor(agrees, std::chrono::seconds(10)))
                << "chip count " << count << ", drawn: " << drawn.join(QLatin1Char(' ')).toStdString();
        }
        ASSERT_TRUE(app.click(QStringLiteral("largeFilesChip.all")));
    };

    // The Duplicate File Finder, lowered to 5 MB, finds the one set.
    ASSERT_TRUE(app.click(QStringLiteral("shortcut.duplicates")));
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("largeFilesView")); }, std::chrono::seconds(10)));
    const auto tryLower = QStringLiteral("largeFiles.tryLower");
    for (const char* button : {"Try 50 MB", "Try 5 MB"}) {
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(tryLower) == button && app.isShown(tryLower); },
                                       std::chrono::seconds(90)))
            << app.text(tryLower).toStdString();
        ASSERT_TRUE(app.click(tryLower));
    }
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("largeFiles.deleteExtraCopies")); },
                                   std::chrono::seconds(90)));
    ASSERT_TRUE(app.click(QStringLiteral("nav.overview")));
    EXPECT_TRUE(AppDriver::waitFor(agreesWithDisk, std::chrono::seconds(60))) << describe();
    rowsDrawnUnderEveryChipAreTheDisks("after the scan");

    // 1. Extra copies.
    ASSERT_TRUE(app.click(QStringLiteral("shortcut.duplicates")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("largeFiles.deleteExtraCopies")); }));
    ASSERT_TRUE(app.click(QStringLiteral("largeFiles.deleteExtraCopies")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("duplicateCleanupSheet")); }));
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.click(QStringLiteral("cleanupOverlay.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); }));
    EXPECT_EQ(fs::exists(files[0]) + fs::exists(files[1]), 1) << "one copy of the set stays";
    auto entries = historyEntries(home, 1);
    ASSERT_EQ(entries.size(), 1u) << entries.dump();
    EXPECT_NEAR(double(entries[0]["bytesMovedToTrash"].get<int64_t>()), double(trashedBytes(home, environment)),
                16384.0)
        << entries.dump();
    ASSERT_TRUE(app.click(QStringLiteral("nav.overview")));
    EXPECT_TRUE(AppDriver::waitFor(agreesWithDisk)) << describe();
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-after-extra-copies.png")));

    // 2. The movie from the Large Files list.
    const auto trashedBefore = trashedBytes(home, environment);
    ASSERT_TRUE(app.click(QStringLiteral("nav.largeFiles")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("largeFilesChip.all")); }));
    ASSERT_TRUE(app.click(QStringLiteral("largeFilesChip.all")));
    const QString movie = QStringLiteral("largeFileRow.") + QString::fromStdString(files[2].string());
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(movie); }, std::chrono::seconds(30)));
    ASSERT_TRUE(app.click(movie + QStringLiteral(".check")));
    ASSERT_TRUE(AppDriver::waitFor([&] {
        const auto button = app.find(QStringLiteral("header.primaryButton"));
        return button && button->value("enabled").toBool();
    }));
    ASSERT_TRUE(app.click(QStringLiteral("header.primaryButton")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("largeFileDeletionSheet")); }));
    ASSERT_TRUE(app.key(QStringLiteral("Return")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("cleanupOverlay.done")); },
                                   std::chrono::seconds(60)));
    ASSERT_TRUE(app.click(QStringLiteral("cleanupOverlay.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("cleanupOverlay")); }));
    EXPECT_FALSE(fs::exists(files[2]));
    entries = historyEntries(home, 2);
    ASSERT_EQ(entries.size(), 2u) << entries.dump();
    EXPECT_NEAR(double(entries[0]["bytesMovedToTrash"].get<int64_t>()),
                double(trashedBytes(home, environment) - trashedBefore), 16384.0)
        << entries.dump();
    EXPECT_FALSE(app.isShown(movie)) << "the list no longer holds the moved file";
    rowsDrawnUnderEveryChipAreTheDisks("after the removals");
    ASSERT_TRUE(app.click(QStringLiteral("nav.overview")));
    EXPECT_TRUE(AppDriver::waitFor(agreesWithDisk)) << describe();
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-after-large-file.png")));
    app.stop();
}

TEST_F(OneTruthEndToEnd, CrashReportsCleanedThroughTheWindowAreNotFoundAgainByTheNextScan) {
    const auto runFolder = freshRunFolder("one-truth-crash-reports");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    const auto reports = home / "Library/Logs/DiagnosticReports";
    tree.writePatternedFile("Library/Logs/DiagnosticReports/Slack-2024-01-05-101010.ips", 300'000, 31);
    tree.writePatternedFile("Library/Logs/DiagnosticReports/Mail-2024-01-06-111111.ips", 200'000, 32);
    tree.writePatternedFile("Library/Caches/com.spotify.client/Data/offline.bnk", 1'000'000, 33);

    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_NO_FATAL_FAILURE(startOn(app, home, environment));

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
    ASSERT_NO_FATAL_FAILURE(cleanRow(app, crashRow));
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

// A project nobody touched for 400 days is still somebody's work while it
// holds uncommitted changes: a modified tracked file, or a new file git does
// not know yet. Every page calls its build folder "Check First", the
// Overview offers only the clean project's, and Clean Safe Items takes only
// that one, whatever the others' age.
TEST_F(OneTruthEndToEnd, AStaleProjectWithUncommittedWorkIsCheckFirstEverywhereAndCleanSafeItemsLeavesIt) {
    const auto runFolder = freshRunFolder("one-truth-uncommitted");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    StaleProjects projects;
    ASSERT_NO_FATAL_FAILURE(writeStaleProjects(tree, home, projects));

    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_NO_FATAL_FAILURE(startOn(app, home, environment));

    // 1. Developer Tools: the two projects with uncommitted work are "Check
    // First", card and chip; each chip counts the folders its list shows,
    // every card open.
    QString cleanSize;
    ASSERT_NO_FATAL_FAILURE(showStaleProjects(app, projects, cleanSize));
    ASSERT_TRUE(openEveryProjectCard(app));
    const auto shownFolders = [&] {
        int count = 0;
        for (const auto& name : rowsDrawn(app, {QStringLiteral("artifactRow.")}))
            if (name.endsWith(QLatin1String("/target")) || name.endsWith(QLatin1String("/node_modules"))) ++count;
        return count;
    };
    for (const auto* chip : {"safe", "checkFirst", "all"}) {
        const auto chipName = QString::fromLatin1(chip);
        ASSERT_TRUE(app.click(QStringLiteral("safetyChip.") + chipName));
        EXPECT_TRUE(AppDriver::waitFor([&] { return shownFolders() == chipCount(app, chipName); }))
            << chip << ": " << shownFolders() << " shown, chip " << chipCount(app, chipName);
    }
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-uncommitted-check-first.png")));

    // 2. The deletion sheet of each project with uncommitted work says the same.
    for (const auto& project : {projects.modified, projects.untracked}) {
        SCOPED_TRACE(project.filename().string());
        const auto box = projectCard(project) + QStringLiteral(".check");
        ASSERT_TRUE(app.click(box));
        ASSERT_TRUE(AppDriver::waitFor([&] { return isChecked(app, box); }));
        ASSERT_TRUE(app.click(QStringLiteral("header.primaryButton")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("deletionConfirmationSheet")); }));
        EXPECT_EQ(badgeLevel(app, QStringLiteral("deletionConfirmationSheet.badge")), "medium");
        ASSERT_TRUE(app.screenshot(
            QStringLiteral("01-deletion-sheet-%1.png").arg(QString::fromStdString(project.filename().string()))));
        ASSERT_TRUE(app.click(QStringLiteral("deletionConfirmationSheet.cancel")));
        ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("deletionConfirmationSheet")); }));
        ASSERT_TRUE(app.click(box));
        ASSERT_TRUE(AppDriver::waitFor([&] { return !isChecked(app, box); }));
    }

    // 3. The Overview offers the clean project's folder alone, and so does
    // the Clean Safe Items sheet.
    ASSERT_TRUE(app.click(QStringLiteral("nav.overview")));
    const QString devToolsRow = QStringLiteral("overviewRow.devTools.status");
    EXPECT_TRUE(
        AppDriver::waitFor([&] { return app.text(devToolsRow) == cleanSize + QStringLiteral(" safe to clean"); },
                           std::chrono::seconds(30)))
        << app.text(devToolsRow).toStdString() << " / " << cleanSize.toStdString();
    const QString cleanSafe = QStringLiteral("header.primaryButton");
    ASSERT_TRUE(AppDriver::waitFor(
        [&] {
            const auto button = app.find(cleanSafe);
            return button && button->value("enabled").toBool();
        },
        std::chrono::seconds(60)));
    ASSERT_TRUE(app.click(cleanSafe));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("safeCleanConfirmation.content")); }));
    EXPECT_EQ(app.text(QStringLiteral("safeCleanConfirmation.row.devTools.safe")), cleanSize);
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-clean-safe-items-sheet.png")));
    ASSERT_TRUE(app.click(QStringLiteral("safeCleanConfirmation.confirm")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("safeCleanupCelebration.done")); },
                                   std::chrono::seconds(90)));
    ASSERT_TRUE(app.click(QStringLiteral("safeCleanupCelebration.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("safeCleanupCelebration.done")); }));

    // 4. The clean took the clean project's folder and left the others as
    // they were.
    expectOnlyTheCleanProjectsFolderMoved(home, projects);

    // 5. Developer Tools still holds the two at "Check First".
    ASSERT_NO_FATAL_FAILURE(expectStillCheckFirst(app, projects));
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-after-clean-safe-items.png")));
    app.stop();
}

// The tray panel offers what Clean Safe Items offers: of three stale
// projects only the clean one's folder, and its clean leaves the two with
// uncommitted work as they were.
TEST_F(OneTruthEndToEnd, TheTrayPanelOffersNoFolderOfAStaleProjectWithUncommittedWorkAndItsCleanLeavesThem) {
    TraySession session;
    if (const auto missing = session.missing(); !missing.empty()) GTEST_SKIP() << missing;
    auto& desktop = *session.desktop;
    ASSERT_TRUE(desktop.isRegistered());

    const auto runFolder = freshRunFolder("one-truth-tray");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    StaleProjects projects;
    ASSERT_NO_FATAL_FAILURE(writeStaleProjects(tree, home, projects));

    AppDriver::makeReturningUser(home, true);
    AppDriver app(runFolder);
    auto environment = app.environment(home);
    session.putOn(environment);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";
    ASSERT_TRUE(AppDriver::waitFor([&] { return !desktop.items().isEmpty(); }, std::chrono::seconds(30)))
        << "no tray item registered";

    // 1. Developer Tools judges the projects.
    QString cleanSize;
    ASSERT_NO_FATAL_FAILURE(showStaleProjects(app, projects, cleanSize));

    // 2. The panel offers the clean project's folder alone.
    TrayPanel tray(app, session);
    ASSERT_TRUE(tray.open());
    const QString figure = QStringLiteral("menuBar.figure");
    EXPECT_TRUE(AppDriver::waitFor([&] { return tray.shows(figure) && tray.text(figure) == cleanSize; },
                                   std::chrono::seconds(90)))
        << tray.text(figure).toStdString() << " to clean, " << cleanSize.toStdString() << " safe";
    ASSERT_TRUE(tray.screenshot(QStringLiteral("00-panel-offers.png")));

    // 3. Its clean moves that folder alone.
    ASSERT_TRUE(AppDriver::waitFor([&] { return tray.enabled(QStringLiteral("menuBar.clean")); }));
    ASSERT_TRUE(tray.click(QStringLiteral("menuBar.clean")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return tray.shows(QStringLiteral("menuBar.line.cleaned")); },
                                   std::chrono::seconds(90)))
        << tray.text(QStringLiteral("menuBar.title")).toStdString();
    EXPECT_EQ(tray.text(QStringLiteral("menuBar.title")), QStringLiteral("Moved %1 to trash").arg(cleanSize));
    ASSERT_TRUE(tray.screenshot(QStringLiteral("01-panel-cleaned.png")));
    expectOnlyTheCleanProjectsFolderMoved(home, projects);

    // 4. Developer Tools still holds the two at "Check First".
    ASSERT_NO_FATAL_FAILURE(expectStillCheckFirst(app, projects));
    app.stop();
}

// On every page with chips, a chip counts the rows its list shows once it
// is chosen. The duplicate finder, whose size filter hides every copy at
// first, says so and shows them at a lower size.
TEST_F(OneTruthEndToEnd, EveryPagesChipsCountTheRowsItsListShowsAndTheSizeFilterSaysWhatItHides) {
    const auto runFolder = freshRunFolder("one-truth-chips");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    // App Caches: one cache safe to clean, one to check first.
    tree.writePatternedFile("Library/Caches/com.spotify.client/Data/offline.bnk", 1'000'000, 101);
    tree.writePatternedFile("Library/Caches/com.getdropbox.dropbox/sync/cache.bin", 800'000, 102);
    // Developer Tools: the stale projects, and a package cache.
    StaleProjects projects;
    ASSERT_NO_FATAL_FAILURE(writeStaleProjects(tree, home, projects));
    tree.writePatternedFile(".npm/_cacache/content-v2/sha512/ab/cd/package.tgz", 600'000, 103);
    // Large Files: one film over the size filter's 50 MB, and two copies of
    // a song and an archive under it.
    constexpr int64_t mebibyte = 1'048'576;
    tree.writePatternedFile("Movies/Long.mov", 51 * mebibyte, 104);
    tree.writePatternedFile("Music/Mixtape.mp3", 6 * mebibyte, 105);
    tree.writePatternedFile("Downloads/Mixtape.mp3", 6 * mebibyte, 105);
    tree.writePatternedFile("Downloads/old.zip", 7 * mebibyte, 106);

    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_NO_FATAL_FAILURE(startOn(app, home, environment, {{"filter.largeFiles.size", 50}}));

    // 1. The duplicate finder lists no set at 50 MB, and says why and how
    // to show the smaller copies.
    ASSERT_TRUE(app.click(QStringLiteral("shortcut.duplicates")));
    const QString message = QStringLiteral("largeFiles.filteredEmptyMessage");
    const QString showSmaller = QStringLiteral("largeFiles.showSmallerCopies");
    EXPECT_TRUE(AppDriver::waitFor(
        [&] {
            return app.text(message) == "No duplicates of 50 MB or more. The size filter hides smaller files." &&
                   app.isShown(showSmaller);
        },
        std::chrono::seconds(120)))
        << app.text(message).toStdString();
    EXPECT_EQ(app.text(showSmaller), "Try 5 MB");
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-duplicates-hidden-by-size.png")));
    ASSERT_TRUE(app.click(showSmaller));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("largeFiles.deleteExtraCopies")); },
                                   std::chrono::seconds(120)));
    // Its "All" counts the copies it lists: the song's two.
    EXPECT_TRUE(AppDriver::waitFor([&] {
        return rowsDrawn(app, {QStringLiteral("largeFileRow.")}).size() == 2 &&
               app.find(QStringLiteral("largeFilesChip.all")).value_or(QJsonObject{}).value("count").toInt() == 2;
    })) << rowsDrawn(app, {QStringLiteral("largeFileRow.")}).join(' ').toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-duplicates-shown.png")));

    // 2. Every page's chips against its rows, each chip chosen in turn.
    struct Page {
        const char* name;
        QString nav;
        QString chips;
        QStringList rows;
        // Rows the scans must have listed before the chips are read.
        int listed;
    };
    const Page pages[] = {
        {"App Caches",
         QStringLiteral("nav.appCaches"),
         QStringLiteral("safetyChip."),
         {QStringLiteral("resultRow.")},
         2},
        {"Developer Tools",
         QStringLiteral("nav.devTools"),
         QStringLiteral("safetyChip."),
         {QStringLiteral("toolRow."), QStringLiteral("artifactRow.")},
         4},
        {"Large Files",
         QStringLiteral("nav.largeFiles"),
         QStringLiteral("largeFilesChip."),
         {QStringLiteral("largeFileRow.")},
         4},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        ASSERT_TRUE(app.click(page.nav));
        ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(page.chips + QStringLiteral("all")); },
                                       std::chrono::seconds(30)));
        ASSERT_TRUE(app.click(page.chips + QStringLiteral("all")));
        ASSERT_TRUE(AppDriver::waitFor(
            [&] {
                // A project's folders show once its card is open.
                return openEveryProjectCard(app) && rowsDrawn(app, page.rows).size() >= page.listed;
            },
            std::chrono::seconds(120)))
            << rowsDrawn(app, page.rows).join(' ').toStdString();
        QStringList chips;
        for (const auto& name : app.shownNames(page.chips))
            if (!name.mid(page.chips.size()).contains('.')) chips << name;
        ASSERT_GE(chips.size(), 3) << chips.join(' ').toStdString();
        for (const auto& chip : chips) {
            SCOPED_TRACE(chip.toStdString());
            ASSERT_TRUE(app.click(chip));
            // The duplicates chip counts the extra copies, one a set of two:
            // its list shows a card a set.
            const bool sets = chip.endsWith(QLatin1String(".duplicates"));
            int drawn = -1;
            int count = -1;
            EXPECT_TRUE(AppDriver::waitFor([&] {
                drawn =
                    sets ? int(app.shownNames(QStringLiteral("duplicateCard.")).filter(QStringLiteral(".title")).size())
                         : int(rowsDrawn(app, page.rows).size());
                count = app.find(chip).value_or(QJsonObject{}).value(QStringLiteral("count")).toInt(-1);
                return count >= 0 && drawn == count;
            })) << "chip "
                << count << ", rows " << drawn << ": " << rowsDrawn(app, page.rows).join(' ').toStdString();
        }
        ASSERT_TRUE(app.screenshot(QStringLiteral("02-chips-%1.png").arg(QString::fromLatin1(page.name))));
    }
    app.stop();
}

// Browser Caches' result line tells of its own clean only while nothing else
// changed the disk: after a clean started on App Caches the page shows no
// line and its rows as the disk is now, in words that count right.
TEST_F(OneTruthEndToEnd, BrowserCachesDropsItsResultLineAfterAnotherPagesCleanAndShowsTheDiskNow) {
    const auto runFolder = freshRunFolder("one-truth-browser-line");
    const auto home = runFolder / "home";
    fixtures::FixtureTree tree(home);
    tree.writeAppBundle("Applications", "Google Chrome", "com.google.Chrome");
    tree.writePatternedFile("Library/Caches/com.google.Chrome/Default/Cache/data_1", 1'000'000, 91);
    tree.writeFile("Library/Application Support/Google/Chrome/Local State", "{}");
    tree.writePatternedFile("Library/Application Support/Google/Chrome/Default/GPUCache/data_0", 200'000, 92);
    tree.writePatternedFile("Library/Application Support/Google/Chrome/Default/DawnGraphiteCache/data_0", 100'000, 93);
    tree.writePatternedFile("Library/Caches/com.spotify.client/Data/offline.bnk", 1'000'000, 94);

    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_NO_FATAL_FAILURE(startOn(app, home, environment));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.text(QStringLiteral("navAccessory.appCaches")).contains(aSize); },
                                   std::chrono::seconds(90)));

    // 1. Chrome's folders, counted in words that fit the number, each with
    // what it holds on disk, on the page and in its sheet alike.
    ASSERT_TRUE(app.click(QStringLiteral("nav.browserCaches")));
    const QString caption = QStringLiteral("browserRow.com.google.Chrome.caption");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(caption); }, std::chrono::seconds(30)));
    EXPECT_EQ(app.text(caption), "3 cache folders");
    const auto folderLines = [&](const QString& owner) {
        std::map<QString, QString> lines;
        for (int i = 0; app.isShown(owner + QStringLiteral(".folder.%1.path").arg(i)); ++i)
            lines[app.text(owner + QStringLiteral(".folder.%1.path").arg(i))] =
                app.text(owner + QStringLiteral(".folder.%1.size").arg(i));
        return lines;
    };
    const std::map<QString, fs::path> chromeFolders{
        {"~/Library/Caches/com.google.Chrome", home / "Library/Caches/com.google.Chrome"},
        {"~/Library/Application Support/Google/Chrome/Default/GPUCache",
         home / "Library/Application Support/Google/Chrome/Default/GPUCache"},
        {"~/Library/Application Support/Google/Chrome/Default/DawnGraphiteCache",
         home / "Library/Application Support/Google/Chrome/Default/DawnGraphiteCache"}};
    const auto showsEachFolderAsTheDiskHoldsIt = [&](const QString& owner) {
        const auto lines = folderLines(owner);
        if (lines.size() != chromeFolders.size()) return false;
        for (const auto& [shown, folder] : chromeFolders) {
            const auto line = lines.find(shown);
            if (line == lines.end() ||
                std::abs(bytesOfFigure(line->second) - double(diskBytes(folder, environment))) > 0.06e6)
                return false;
        }
        return true;
    };
    const auto describeLines = [&](const QString& owner) {
        std::string text;
        for (const auto& [shown, size] : folderLines(owner)) text += (shown + " " + size + "; ").toStdString();
        return text;
    };
    const QString chromeRow = QStringLiteral("browserRow.com.google.Chrome");
    EXPECT_TRUE(AppDriver::waitFor([&] { return showsEachFolderAsTheDiskHoldsIt(chromeRow); }))
        << describeLines(chromeRow);
    ASSERT_TRUE(app.click(chromeRow + QStringLiteral(".clean")));
    const QString card = QStringLiteral("browserCaches.confirmation.card.com.google.Chrome");
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(card); }));
    EXPECT_TRUE(AppDriver::waitFor([&] { return showsEachFolderAsTheDiskHoldsIt(card); })) << describeLines(card);
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-browser-caches-sheet-folders.png")));
    ASSERT_TRUE(app.click(QStringLiteral("browserCaches.cancel")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(card); }));

    // 2. Its clean: the line tells of it, and every cache the junk scan
    // named for Chrome went, the Dawn cache too.
    ASSERT_NO_FATAL_FAILURE(cleanBrowser(app, QStringLiteral("com.google.Chrome")));
    EXPECT_TRUE(AppDriver::waitFor([&] {
        return app.text(QStringLiteral("browserCaches.message")) == "Moved 3 cache folders to the Trash.";
    })) << app.text(QStringLiteral("browserCaches.message")).toStdString();
    EXPECT_FALSE(fs::exists(home / "Library/Application Support/Google/Chrome/Default/DawnGraphiteCache"));
    ASSERT_TRUE(openAppCachesWithEveryRow(app));
    EXPECT_TRUE(AppDriver::waitFor([&] { return !anyRowHolds(cacheRows(app), QStringLiteral("chrome")); }))
        << cacheRows(app).join(',').toStdString();

    // 3. Chrome ran again and wrote one cache; App Caches cleans Spotify.
    tree.writePatternedFile("Library/Caches/com.google.Chrome/Default/Cache/data_1", 300'000, 95);
    QString spotify;
    ASSERT_TRUE(AppDriver::waitFor([&] { return !(spotify = rowHolding(app, QStringLiteral("spotify"))).isEmpty(); }))
        << cacheRows(app).join(',').toStdString();
    ASSERT_NO_FATAL_FAILURE(cleanRow(app, spotify));

    // 4. Browser Caches no longer tells of its old clean, and shows Chrome's
    // folder as the disk holds it now.
    ASSERT_TRUE(app.click(QStringLiteral("nav.browserCaches")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(caption); }, std::chrono::seconds(30)));
    EXPECT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("browserCaches.message")); }))
        << app.text(QStringLiteral("browserCaches.message")).toStdString();
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(caption) == "1 cache folder"; }))
        << app.text(caption).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-browser-caches-now.png")));
    app.stop();
}

// The App Uninstaller's total, its sidebar row, the overview's "Installed
// apps" row and the Storage Analyzer count the same apps. A browser the
// package manager owns keeps its files in the home, part of them caches App
// Caches lists: the page and the sidebar count them all, as the disk holds
// them, and the overview, which gives App Caches its caches, says on screen
// what it leaves out of that same total.
TEST_F(OneTruthEndToEnd, TheAppsTotalIsTheSameOnEveryScreenOrTheOverviewSaysWhatItLeavesOut) {
    const auto runFolder = freshRunFolder("one-truth-app-totals");
    const auto home = runFolder / "home";
    const fs::path packagedEntry = "/usr/share/applications/chromium.desktop";
    ASSERT_TRUE(fs::exists(packagedEntry)) << "install the Debian package chromium (scripts/bootstrap)";
    fs::create_directories(runFolder / "share/applications");
    fs::copy_file(packagedEntry, runFolder / "share/applications/chromium.desktop");
    fixtures::FixtureTree tree(home);
    tree.writeFile(".config/chromium/Local State", "{}");
    tree.writePatternedFile(".config/chromium/Default/Preferences", 400'000, 101);
    tree.writePatternedFile(".config/chromium/Default/Code Cache/js/data_0", 1'500'000, 102);
    tree.writePatternedFile(".cache/chromium/Default/Cache/Cache_Data/data_1", 2'000'000, 103);
    const auto notes = tree.writeAppBundle("Applications", "Notes", "com.example.notes");
    tree.writePatternedFile("Applications/Notes.app/Contents/Resources/notes.bin", 300'000, 104);

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";
    const double onDisk = double(diskBytes(home / ".config/chromium", environment) +
                                 diskBytes(home / ".cache/chromium", environment) + diskBytes(notes, environment));

    // 1. The page's header once every app is measured: "2 apps · 4.2 MB",
    // what the apps hold on disk.
    ASSERT_TRUE(app.click(QStringLiteral("nav.uninstaller")));
    static const QRegularExpression headerLine(QStringLiteral("^(\\d+ apps?) · (.+)$"));
    QRegularExpressionMatch header;
    const auto readHeader = [&] {
        // Beside the folders link the figure follows as "· 4.2 MB".
        const QString line = app.text(QStringLiteral("subtitle")) + ' ' + app.text(QStringLiteral("subtitleTail"));
        header = headerLine.match(line.simplified());
        return header.hasMatch() && bytesOfFigure(header.captured(2)) > 0;
    };
    ASSERT_TRUE(AppDriver::waitFor(readHeader, std::chrono::seconds(90)))
        << app.text(QStringLiteral("subtitle")).toStdString() << app.text(QStringLiteral("subtitleTail")).toStdString();
    const QString count = header.captured(1);
    const QString total = header.captured(2);
    EXPECT_NEAR(bytesOfFigure(total), onDisk, 0.1e6) << total.toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-uninstaller-total.png")));

    // 2. The sidebar's row counts the same bytes (the home leaves nothing
    // behind for the leftovers to add).
    const QString sidebar = QStringLiteral("navAccessory.uninstaller");
    EXPECT_TRUE(AppDriver::waitFor([&] { return bytesOfFigure(app.text(sidebar)) == bytesOfFigure(total); }))
        << app.text(sidebar).toStdString() << " / " << total.toStdString();

    // 3. The overview counts the same apps; its figure leaves the caches to
    // App Caches and says so, against the page's total.
    ASSERT_TRUE(app.click(QStringLiteral("nav.overview")));
    const QString row = QStringLiteral("overviewRow.apps");
    static const QRegularExpression noteLine(QStringLiteral("^(.+) in all; (.+) of it counted in the rows above$"));
    QRegularExpressionMatch note;
    ASSERT_TRUE(AppDriver::waitFor(
        [&] {
            note = noteLine.match(app.text(row + QStringLiteral(".note")));
            return note.hasMatch() && app.text(QStringLiteral("overviewRow.leftovers.status")) == "Nothing left behind";
        },
        std::chrono::seconds(60)))
        << app.text(row + QStringLiteral(".note")).toStdString() << "; leftovers "
        << app.text(QStringLiteral("overviewRow.leftovers.status")).toStdString();
    EXPECT_EQ(app.text(row + QStringLiteral(".status")), count);
    EXPECT_EQ(note.captured(1), total);
    const QString shown = app.text(row + QStringLiteral(".size"));
    EXPECT_NEAR(bytesOfFigure(shown) + bytesOfFigure(note.captured(2)), bytesOfFigure(total), 0.15e6)
        << shown.toStdString() << " + " << note.captured(2).toStdString() << " / " << total.toStdString();
    // What it leaves out is the browser's cache App Caches lists, as much
    // as the disk holds there.
    EXPECT_NEAR(bytesOfFigure(note.captured(2)), bytesOfFigure(app.text(QStringLiteral("navAccessory.appCaches"))),
                0.06e6)
        << note.captured(2).toStdString() << " / " << app.text(QStringLiteral("navAccessory.appCaches")).toStdString();
    EXPECT_NEAR(bytesOfFigure(note.captured(2)), double(diskBytes(home / ".cache/chromium", environment)), 0.1e6)
        << note.captured(2).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-overview-apps.png")));

    // 4. The Storage Analyzer shows the overview's figure with the same note.
    ASSERT_TRUE(app.click(QStringLiteral("shortcut.storage")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("storageList.apps.size")); }));
    EXPECT_EQ(app.text(QStringLiteral("storageList.apps.size")), shown);
    EXPECT_EQ(app.text(QStringLiteral("storageList.apps.note")), note.captured(0));
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-storage-analyzer-apps.png")));
    app.stop();
}

}  // namespace
}  // namespace vantorel::e2e
