/*
 * Runs the application once against a throwaway home and checks the overview from first scan to
 * finished cleanup. A folder of known files is laid down and sized with du, the window is driven
 * by clicks, keys and the wheel, and the texts it shows are compared with those sizes and with
 * statvfs on the same volume. The Safe items are then really moved to the home's Trash, and the
 * disk, trash-list and the history are read to confirm what the window reports. Whether a figure
 * must match exactly or only closely depends on where the home could be placed, a choice carried
 * through the whole case.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <sys/statvfs.h>

#include <set>

#include "EndToEndSupport.h"
#include "Utilities/Formatting.h"
#include "support/FixtureTree.h"

namespace vantorel::e2e {
namespace {

// The volume figures as the window should show them: total and free
// (available to the user) blocks, used the rest, root's reserve included.
struct OverviewVolume {
    int64_t total = 0;
    // Taken from f_bavail, not f_bfree. With 100 GB in total, 15 GB free and 5 GB of that reserved
    // for root, this is 10 GB and used() gives 90 GB, not 85.
    int64_t free = 0;
    int64_t used() const { return total - free; }
};

// Block counts are multiplied by f_frsize, the unit statvfs counts them in, after widening both to
// 64 bits. If statvfs fails, both figures stay 0, so a comparison with the window's text fails
// instead of reading unset memory.
OverviewVolume overviewVolumeOf(const fs::path& folder) {
    struct statvfs figures {};
    if (::statvfs(folder.c_str(), &figures) != 0) return {};
    return {int64_t(figures.f_blocks) * int64_t(figures.f_frsize),
            int64_t(figures.f_bavail) * int64_t(figures.f_frsize)};
}

// What the folder holds on disk, as `du` counts it.
int64_t overviewDiskBytes(const fs::path& folder, const QProcessEnvironment& environment) {
    // The -k fixes the unit to KiB whatever the environment sets, and -s leaves a single line for
    // the folder. Allocated blocks are counted, not file lengths: with 4 KiB blocks a file of
    // 3,000,000 bytes takes 733 of them, or 2932 KiB.
    const auto counted =
        run(QStringLiteral("du"), {QStringLiteral("-sk"), QString::fromStdString(folder.string())}, environment);
    // The line reads as a size, a tab and the path, so "2932" before the tab becomes 3,002,368
    // bytes. Output that does not start with a number gives 0.
    return counted.output.section('\t', 0, 0).trimmed().toLongLong() * 1024;
}

QString overviewStorageText(int64_t bytes) {
    return QString::fromStdString(formatStorageBytes(bytes));
}

// For the "safe to clean" and confirmation amounts; size columns and volume figures go through
// overviewStorageText. An expected text has to be built with the formatter its element uses, since
// the comparison is on the text itself.
QString overviewBytesText(int64_t bytes) {
    return QString::fromStdString(formatBytes(bytes));
}

// A home on a volume nothing else writes to while the case runs: a fresh
// folder on the shared-memory file system when it has room, so the disk
// figures the window shows can be set against the volume's own. Copied
// beside the run's screenshots when the case ends.
class OverviewHome {
public:
    // Tries the shared volume first and falls back to the run folder when there is under about 1
    // GB available, statvfs fails or no folder can be made there. Either way path() exists once
    // this returns.
    explicit OverviewHome(fs::path runFolder) : runFolder_(std::move(runFolder)) {
        const fs::path shared = "/dev/shm";
        struct statvfs figures {};
        const bool roomy = ::statvfs(shared.c_str(), &figures) == 0 &&
                           int64_t(figures.f_bavail) * int64_t(figures.f_frsize) > 1'000'000'000;
        if (roomy) {
            // A writable array, because mkdtemp replaces the X's in place; the path below is built
            // from the changed text.
            char pattern[] = "/dev/shm/vantorel-overview-XXXXXX";
            if (::mkdtemp(pattern)) {
                // One level below the made folder, so that the destructor can remove the parent
                // and leave nothing behind in /dev/shm.
                path_ = fs::path(pattern) / "home";
                isShared_ = true;
            }
        }
        if (!isShared_) path_ = runFolder_ / "home";
        fs::create_directories(path_);
    }
    // A home already in the run folder stays where it is. Otherwise the copy must come before the
    // removal, and symbolic links are copied as links so that their targets are not pulled in.
    // Both calls take an error code: a destructor must not throw, and a failed copy still lets the
    // removal run.
    ~OverviewHome() {
        if (!isShared_) return;
        std::error_code error;
        fs::copy(path_, runFolder_ / "home", fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        fs::remove_all(path_.parent_path(), error);
    }
    // A copy would name the same folder, and whichever object ended first would delete it under
    // the other.
    OverviewHome(const OverviewHome&) = delete;
    OverviewHome& operator=(const OverviewHome&) = delete;

    const fs::path& path() const { return path_; }
    // Off the shared volume other processes write too: figures may move a little.
    bool isShared() const { return isShared_; }

private:
    fs::path runFolder_;
    fs::path path_;
    // Set only once the folder in /dev/shm has been made. It tells the destructor whether there is
    // something to remove, and the test whether figures must match exactly.
    bool isShared_ = false;
};

class OverviewEndToEnd : public EndToEnd {
protected:
    // The shown text equals the expected one, or, on a volume others write
    // to, lies within a tenth of a unit of it.
    static bool showsFigure(const QString& shown, const QString& expected, bool exact) {
        if (shown == expected) return true;
        if (exact) return false;
        const auto number = [](const QString& text) { return text.section(' ', 0, 0).toDouble(); };
        // The units must be the same before the numbers are compared: "12.30 GB" passes for "12.36
        // GB", but "999 MB" does not pass for "1 GB". An empty text fails here too, having no
        // unit.
        return shown.section(' ', 1) == expected.section(' ', 1) && std::abs(number(shown) - number(expected)) <= 0.1;
    }
};

// The steps share one window and one home, so their order matters. Escape and "Review" must leave
// the files alone for the real cleanup that follows, and the later steps compare with contents and
// sizes recorded before the window opened.
TEST_F(OverviewEndToEnd, TheOverviewSizesTheCategoriesAndMovesTheSafeItemsToTheTrashAfterAsking) {
    const auto runFolder = freshRunFolder("overview");
    // Declared before the application's driver, so it is destroyed after it, and the folder
    // outlives the driver. The reference to its path below depends on this object too.
    OverviewHome overviewHome(runFolder);
    const auto& home = overviewHome.path();
    const bool exact = overviewHome.isShared();
    fixtures::FixtureTree tree(home);
    const fs::path caches = "Library/Caches";
    const fs::path safeOne = home / caches / "com.spotify.client";
    const fs::path safeTwo = home / caches / "com.tinyspeck.slackmacgap";
    const fs::path checkFirst = home / caches / "com.getdropbox.dropbox";
    const fs::path notSure = home / caches / "com.example.mysterytool";
    const fs::path npmCache = home / ".npm/_cacache";
    tree.writePatternedFile((caches / "com.spotify.client/Data/offline.bnk").string(), 3'000'000, 1);
    tree.writePatternedFile((caches / "com.spotify.client/Data/index.dat").string(), 400'000, 2);
    tree.writePatternedFile((caches / "com.tinyspeck.slackmacgap/Cache.db").string(), 2'000'000, 3);
    tree.writePatternedFile((caches / "com.getdropbox.dropbox/sync/cache.bin").string(), 1'500'000, 4);
    tree.writePatternedFile((caches / "com.example.mysterytool/blob.dat").string(), 900'000, 5);
    tree.writePatternedFile(".npm/_cacache/content-v2/sha512/ab/cd/package.tgz", 700'000, 6);
    tree.writePatternedFile(".npm/_cacache/index-v5/ab/cd/entry", 2'000, 7);
    // Read before the application starts, so that step 6 can tell any change to these two folders.
    const auto checkFirstBefore = contentsOf(checkFirst);
    const auto notSureBefore = contentsOf(notSure);

    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    const auto environment = app.environment(home);
    // Measured now because the cleanup takes these folders away; the confirmation and the figures
    // after it are still checked against these numbers.
    const int64_t safeBytes = overviewDiskBytes(safeOne, environment) + overviewDiskBytes(safeTwo, environment);
    const int64_t checkFirstBytes = overviewDiskBytes(checkFirst, environment);
    const int64_t npmBytes = overviewDiskBytes(npmCache, environment);
    // Stops here if du gave nothing usable, since the expected texts would otherwise be built from
    // 0.
    ASSERT_GT(safeBytes, 0);
    ASSERT_GT(npmBytes, 0);

    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, environment)) << app.output().toStdString();
    ASSERT_TRUE(hasSidebar(app)) << "the window opened without its sidebar";

    // 1. The window opens on the overview.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("overviewView")); }));
    EXPECT_TRUE(app.isShown(QStringLiteral("overview.scanHero")));
    // The pattern keeps the rows themselves: \w matches no dot, so "overviewRow.appCaches" stays
    // while "overviewRow.appCaches.status" is dropped. Comparing lists checks the order as well as
    // the names.
    EXPECT_EQ(app.shownNames(QStringLiteral("overviewRow.")).filter(QRegularExpression("^overviewRow\\.\\w+$")),
              QStringList({"overviewRow.appCaches", "overviewRow.devTools", "overviewRow.largeFiles",
                           "overviewRow.apps", "overviewRow.leftovers"}));
    ASSERT_TRUE(app.screenshot(QStringLiteral("00-overview.png")));

    // 2. The launch scan sizes App Caches (the three folders it counts) and
    // Developer Tools (the npm cache, offered Safe).
    const QString cachesStatus = QStringLiteral("overviewRow.appCaches.status");
    const QString cachesSize = QStringLiteral("overviewRow.appCaches.size");
    const QString expectedSafe = overviewBytesText(safeBytes) + QStringLiteral(" safe to clean");
    // The scan runs on its own after launch, hence the long wait. A miss is recorded without
    // ending the case, so the later steps still report.
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(cachesStatus) == expectedSafe; }, std::chrono::seconds(90)))
        << app.text(cachesStatus).toStdString() << " / " << expectedSafe.toStdString();
    // The mysterytool folder is left out of the sum although it lies in Library/Caches beside the
    // three that count.
    const QString expectedCachesSize = overviewStorageText(safeBytes + checkFirstBytes);
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(cachesSize) == expectedCachesSize; }))
        << app.text(cachesSize).toStdString() << " / " << expectedCachesSize.toStdString();
    const QString expectedNpm = overviewBytesText(npmBytes) + QStringLiteral(" safe to clean");
    EXPECT_TRUE(
        AppDriver::waitFor([&] { return app.text(QStringLiteral("overviewRow.devTools.status")) == expectedNpm; },
                           std::chrono::seconds(60)))
        << app.text(QStringLiteral("overviewRow.devTools.status")).toStdString() << " / " << expectedNpm.toStdString();
    EXPECT_TRUE(AppDriver::waitFor([&] {
        return app.text(QStringLiteral("overviewRow.devTools.size")) == overviewStorageText(npmBytes);
    })) << app.text(QStringLiteral("overviewRow.devTools.size")).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("01-after-launch-scan.png")));

    // 3. The storage analyzer's figures are the volume's.
    ASSERT_TRUE(app.click(QStringLiteral("shortcut.storage")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("overview.storageAnalyzer")); }));
    // The volume is read again at each poll, because the application may write to it while the
    // test waits. On a volume shared with other processes the used figure may be anything as long
    // as the total is right; the free figure must still be close.
    const auto analyzerShowsVolume = [&] {
        const auto volume = overviewVolumeOf(home);
        const auto expected = overviewStorageText(volume.used()) + QStringLiteral(" of ") +
                              overviewStorageText(volume.total) + QStringLiteral(" used");
        const auto shown = app.text(QStringLiteral("overview.storageList.usedOfTotal"));
        const auto shownFree = app.text(QStringLiteral("storageList.free.size"));
        return (shown == expected || (!exact && shown.endsWith(overviewStorageText(volume.total) + " used"))) &&
               showsFigure(shownFree, overviewStorageText(volume.free), exact);
    };
    EXPECT_TRUE(AppDriver::waitFor(analyzerShowsVolume))
        << app.text(QStringLiteral("overview.storageList.usedOfTotal")).toStdString() << "; free "
        << app.text(QStringLiteral("storageList.free.size")).toStdString();
    EXPECT_EQ(app.text(QStringLiteral("storageList.free.label")), "Free");
    ASSERT_TRUE(app.screenshot(QStringLiteral("02-storage-analyzer.png")));

    // 4. Back on the overview, the summary card lies below the fold; the
    // wheel brings it up, and it reads the volume's figures.
    ASSERT_TRUE(app.click(QStringLiteral("nav.overview")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("overview.scanHero")); }));
    // True once the card's bottom edge is at or above the page's. For a page ending at 700, a card
    // at 660 and 30 high ends at 690 and is in view; at 690 it would end at 720 and is not. Either
    // item may be missing, so both are tested before use.
    const auto summaryInView = [&] {
        const auto card = app.find(QStringLiteral("overview.summary.used"));
        const auto page = app.find(QStringLiteral("overview.scroll"));
        return card && page &&
               card->value("y").toDouble() + card->value("height").toDouble() <=
                   page->value("y").toDouble() + page->value("height").toDouble();
    };
    // Stops as soon as the card is in view and gives up after 20 turns; the pause lets the page
    // move before its position is read again.
    for (int turn = 0; turn < 20 && !summaryInView(); ++turn) {
        ASSERT_TRUE(app.scroll(QStringLiteral("overview.scroll"), 3));
        QTest::qWait(150);
    }
    ASSERT_TRUE(summaryInView());
    const auto summaryShowsVolume = [&] {
        const auto volume = overviewVolumeOf(home);
        // The first two words are the number and its unit, so anything after them is dropped
        // before comparing. The total is compared exactly even on a busy volume, since writes do
        // not change it.
        return showsFigure(app.text(QStringLiteral("overview.summary.used")).section(' ', 0, 1),
                           overviewStorageText(volume.used()), exact) &&
               app.text(QStringLiteral("overview.summary.ofTotal")) ==
                   QStringLiteral("of ") + overviewStorageText(volume.total) &&
               showsFigure(app.text(QStringLiteral("overview.summary.free")).section(' ', 0, 1),
                           overviewStorageText(volume.free), exact);
    };
    EXPECT_TRUE(AppDriver::waitFor(summaryShowsVolume))
        << app.text(QStringLiteral("overview.summary.used")).toStdString() << " "
        << app.text(QStringLiteral("overview.summary.ofTotal")).toStdString() << " "
        << app.text(QStringLiteral("overview.summary.free")).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("03-summary-card.png")));

    // 5. "Clean Safe Items" asks first. Escape changes nothing.
    const QString cleanSafe = QStringLiteral("header.primaryButton");
    const QString confirmation = QStringLiteral("safeCleanConfirmation.content");
    // The button has to be enabled first, or the click would open no confirmation.
    ASSERT_TRUE(AppDriver::waitFor([&] {
        const auto button = app.find(cleanSafe);
        return button && button->value("enabled").toBool();
    }));
    ASSERT_TRUE(app.click(cleanSafe));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(confirmation); }));
    EXPECT_EQ(app.text(QStringLiteral("safeCleanConfirmation.title")),
              QStringLiteral("Move ") + overviewBytesText(safeBytes + npmBytes) + QStringLiteral(" to the Trash?"));
    EXPECT_EQ(app.text(QStringLiteral("safeCleanConfirmation.row.appCaches.safe")), overviewBytesText(safeBytes));
    EXPECT_EQ(app.text(QStringLiteral("safeCleanConfirmation.row.devTools.safe")), overviewBytesText(npmBytes));
    ASSERT_TRUE(app.screenshot(QStringLiteral("04-confirmation.png")));
    ASSERT_TRUE(app.key(QStringLiteral("Escape")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(confirmation); }));
    // Gives a move started by mistake time to show on disk before the folders are checked.
    QTest::qWait(500);
    EXPECT_TRUE(fs::exists(safeOne));
    EXPECT_TRUE(fs::exists(safeTwo));
    EXPECT_TRUE(fs::exists(npmCache));
    // A missing info folder and an empty one both pass. The existence test comes first because
    // is_empty throws on a missing path.
    EXPECT_FALSE(fs::exists(home / ".local/share/Trash/info") && !fs::is_empty(home / ".local/share/Trash/info"));

    // "Review" opens App Caches with its Safe rows ticked.
    ASSERT_TRUE(app.click(cleanSafe));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(confirmation); }));
    ASSERT_TRUE(app.click(QStringLiteral("safeCleanConfirmation.row.appCaches.review")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("appCachesView")); }));
    const auto tickedRows = [&] {
        QStringList ticked;
        for (const auto& name : app.shownNames(QStringLiteral("resultRow."))) {
            if (!name.endsWith(QLatin1String(".check"))) continue;
            const auto check = app.find(name);
            if (!check) continue;
            // The state arrives as its number or its name.
            const auto state = check->value("checkState");
            // A state sent as a name is no number, so toInt gives -1 and the text is compared
            // instead; if there is no state at all, the "checked" value decides.
            if (state.toInt(-1) == Qt::Checked || state.toString() == QLatin1String("Checked") ||
                check->value("checked").toBool())
                ticked << name;
        }
        return ticked;
    };
    // Two rows stand for the two Safe folders; the Check First and unknown ones must stay
    // unticked.
    EXPECT_TRUE(AppDriver::waitFor([&] { return tickedRows().size() == 2; })) << tickedRows().join(',').toStdString();
    for (const auto& row : tickedRows())
        EXPECT_TRUE(row.contains("spotify") || row.contains("slack")) << row.toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("05-review-app-caches.png")));
    ASSERT_TRUE(app.click(QStringLiteral("nav.overview")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("overviewView")); }));

    // "Move to Trash" cleans and celebrates.
    ASSERT_TRUE(AppDriver::waitFor([&] {
        const auto button = app.find(cleanSafe);
        return button && button->value("enabled").toBool();
    }));
    ASSERT_TRUE(app.click(cleanSafe));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(confirmation); }));
    ASSERT_TRUE(app.click(QStringLiteral("safeCleanConfirmation.confirm")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.isShown(QStringLiteral("safeCleanupCelebration.done")); },
                                   std::chrono::seconds(90)));
    ASSERT_TRUE(app.screenshot(QStringLiteral("06-celebration.png")));
    ASSERT_TRUE(app.click(QStringLiteral("safeCleanupCelebration.done")));
    ASSERT_TRUE(AppDriver::waitFor([&] { return !app.isShown(QStringLiteral("safeCleanupCelebration.done")); }));

    // 6. On disk: the Safe folders and the npm cache are in the home Trash
    // with valid .trashinfo files, as trash-list reads them; the rest is
    // byte for byte as it was; one history entry.
    const auto trash = home / ".local/share/Trash";
    std::set<std::string> trashed;
    for (const auto& info : fs::directory_iterator(trash / "info")) {
        ASSERT_EQ(info.path().extension(), ".trashinfo");
        const fs::path original = trashInfoPath(info.path());
        // An entry may be one of the three folders or something inside it, so cleaning a folder
        // whole or piece by piece passes, while anything from elsewhere fails.
        EXPECT_TRUE(original == safeOne || original == safeTwo || original == npmCache || isWithin(original, safeOne) ||
                    isWithin(original, safeTwo) || isWithin(original, npmCache))
            << original;
        // stem() strips only the last extension: "com.spotify.client.trashinfo" gives
        // "com.spotify.client", the name the item has under files.
        EXPECT_TRUE(fs::exists(trash / "files" / info.path().stem())) << info.path();
        EXPECT_FALSE(fs::exists(original)) << original;
        trashed.insert(original.string());
    }
    // The loop shows that nothing foreign was moved; this shows that none of the three was left
    // out.
    const auto covers = [&](const fs::path& folder) {
        return std::any_of(trashed.begin(), trashed.end(),
                           [&](const std::string& path) { return path == folder.string() || isWithin(path, folder); });
    };
    EXPECT_TRUE(covers(safeOne));
    EXPECT_TRUE(covers(safeTwo));
    EXPECT_TRUE(covers(npmCache));
    const auto listed = run(QStringLiteral("trash-list"), {}, environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    std::set<std::string> listedPaths;
    // Each line is a date, a time and the path. Taking everything from the third field on keeps a
    // path with spaces whole.
    for (const auto& line : listed.output.split('\n', Qt::SkipEmptyParts))
        listedPaths.insert(line.section(' ', 2).toStdString());
    EXPECT_EQ(listedPaths, trashed);
    EXPECT_EQ(contentsOf(checkFirst), checkFirstBefore);
    EXPECT_EQ(contentsOf(notSure), notSureBefore);
    const auto history = historyOf(home);
    ASSERT_TRUE(history.contains("entries")) << history.dump();
    // One entry for the whole cleanup, though it took items from two categories.
    EXPECT_EQ(history["entries"].size(), 1u);

    // 7. The window agrees: App Caches holds only the Check First folder
    // with nothing safe, "Clean Safe Items" is off, the disk figures are
    // unchanged (the home Trash frees nothing), and everything else grew by
    // what moved.
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(cachesStatus) == QStringLiteral("Nothing safe to clean"); }))
        << app.text(cachesStatus).toStdString();
    EXPECT_TRUE(AppDriver::waitFor([&] { return app.text(cachesSize) == overviewStorageText(checkFirstBytes); }))
        << app.text(cachesSize).toStdString();
    EXPECT_TRUE(AppDriver::waitFor([&] {
        const auto button = app.find(cleanSafe);
        return button && !button->value("enabled").toBool();
    }));
    EXPECT_TRUE(AppDriver::waitFor(summaryShowsVolume))
        << app.text(QStringLiteral("overview.summary.used")).toStdString();
    // With the Safe items gone, the Check First folder is the one amount still taken from the used
    // space. If 500 MB are used and it holds 1.5 MB, the row shows 498.5 MB, trashed items
    // included.
    const auto everythingElseShowsTheRest = [&] {
        const auto volume = overviewVolumeOf(home);
        return showsFigure(app.text(QStringLiteral("overview.everythingElseRow.size")),
                           overviewStorageText(volume.used() - checkFirstBytes), exact);
    };
    EXPECT_TRUE(AppDriver::waitFor(everythingElseShowsTheRest))
        << app.text(QStringLiteral("overview.everythingElseRow.size")).toStdString() << " / "
        << overviewStorageText(overviewVolumeOf(home).used() - checkFirstBytes).toStdString();
    ASSERT_TRUE(app.screenshot(QStringLiteral("07-after-cleanup.png")));
    // Ends the application before overviewHome copies the home and removes it.
    app.stop();
}

}  // namespace
}  // namespace vantorel::e2e
