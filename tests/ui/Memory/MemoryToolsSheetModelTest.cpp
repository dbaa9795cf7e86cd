/*
 * Tests the model behind the memory sheet against a fake desktop whose process table, kernel table
 * and exits are set by the test. The model takes the desktop's functions as its environment;
 * figures are there as soon as a call returns, while the app list is read on a worker thread and
 * arrives through the event loop. Tests therefore check figures directly but pump events until the
 * list has the expected size. The desktop's read counters show which action caused which read.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <limits>

#include "Utilities/Formatting.h"
#include "Utilities/MemoryCaches.h"
#include "Views/Kit/BrandIconService.h"
#include "Views/Memory/MemoryToolsSheetModel.h"
#include "support/EventPump.h"
#include "ui/Memory/MemoryFakes.h"

namespace vantorel::memory {
namespace {

using fixtures::pumpEventsUntil;
using testing::FakeMemoryDesktop;

// Joins each figure as label=value in the model's order, so one comparison covers labels, amounts,
// order and missing rows.
QStringList memoryFigureTexts(const MemoryToolsSheetModel& sheet) {
    QStringList texts;
    for (const auto& figure : sheet.figures()) {
        const auto map = figure.toMap();
        texts << map.value(QStringLiteral("label")).toString() + "=" + map.value(QStringLiteral("value")).toString();
    }
    return texts;
}

// Uses the application's own formatter, so the tests check the amounts and not the way they are
// written.
QString memoryBytes(std::int64_t bytes) {
    return QString::fromStdString(formatBytes(bytes));
}

QStringList memoryAppTitles(const MemoryAppListModel& apps) {
    QStringList titles;
    for (int row = 0; row < apps.rowCount(); ++row)
        titles << apps.data(apps.index(row), MemoryAppListModel::TitleRole).toString();
    return titles;
}

// The table counts in kB, so 16384 becomes 16777216 bytes. A line the table lacks gives no figure
// rather than a zero, and a total too large for a signed 64-bit number is held at the largest one,
// 9223372036854775807, without harming the figure beside it.
TEST(MemoryToolsSheetModel, TheFiguresFollowTheKernelsTable) {
    const std::string physicalOnly = "Physical memory=" + formatBytes(16384LL * 1024);
    const struct {
        const char* name;
        std::optional<std::string> table;
        QStringList figures;  // empty: only the physical memory, whatever the machine has
    } cases[] = {
        {"all three",
         "MemTotal:       16384 kB\nMemFree:         2048 kB\nZswap:            512 kB\n",
         {"Physical memory=" + memoryBytes(16384LL * 1024), "Free pages=" + memoryBytes(2048LL * 1024),
          "Compressed=" + memoryBytes(512LL * 1024)}},
        {"no compressed pool",
         "MemTotal:       16384 kB\nMemFree:         2048 kB\n",
         {"Physical memory=" + memoryBytes(16384LL * 1024), "Free pages=" + memoryBytes(2048LL * 1024)}},
        {"past the signed range",
         "MemTotal: 18446744073709551615 kB\nMemFree: 1 kB\n",
         {"Physical memory=" + memoryBytes(std::numeric_limits<std::int64_t>::max()),
          "Free pages=" + memoryBytes(1024)}},
        {"unreadable", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMemoryDesktop desktop;
        if (c.table)
            desktop.setTable(*c.table);
        else
            desktop.removeTable();
        // The table has to be in its final state by now, because the model reads it during
        // construction.
        MemoryToolsSheetModel sheet(desktop.environment());
        // Read as the sheet is made, so its first drawing has them.
        const auto figures = memoryFigureTexts(sheet);
        if (c.figures.isEmpty()) {
            ASSERT_EQ(figures.size(), 1);
            // The amount comes from the machine running the test, so only the label can be
            // checked.
            EXPECT_TRUE(figures.front().startsWith("Physical memory="));
        } else {
            EXPECT_EQ(figures, c.figures);
        }
    }
}

TEST(MemoryToolsSheetModel, AReadableTableBringsTheFiguresBackAndEachActionReadsThemAgain) {
    FakeMemoryDesktop desktop;
    desktop.removeTable();
    desktop.app(10, "Zed");
    MemoryToolsSheetModel sheet(desktop.environment());
    EXPECT_EQ(sheet.figures().size(), 1);
    // Read as the model is made, and again as the sheet shows.
    EXPECT_EQ(desktop.state().figureReads, 2);

    desktop.setTable("MemTotal: 8 kB\nMemFree: 4 kB\nZswap: 2 kB\n");
    sheet.refresh();
    EXPECT_EQ(sheet.figures().size(), 3);
    sheet.clearCache();
    // Two reads from the start, one from the refresh and one from clearing the cache.
    EXPECT_EQ(desktop.state().figureReads, 4);

    // The fake's exit calls the handler the model registered for that process and throws if there
    // is none, so the app must be listed first.
    ASSERT_TRUE(pumpEventsUntil([&] { return sheet.apps()->count() == 1; }));
    // Dropping the compressed line makes the new read visible: three figures become two once the
    // app has gone.
    desktop.setTable("MemTotal: 8 kB\nMemFree: 4 kB\n");
    desktop.exit(10);
    ASSERT_TRUE(pumpEventsUntil([&] { return sheet.apps()->count() == 0; }));
    EXPECT_EQ(desktop.state().figureReads, 5) << "an app's exit reads the figures too";
    EXPECT_EQ(sheet.figures().size(), 2);
}

TEST(MemoryToolsSheetModel, TheListSortsByPlainTextAndLeavesOutThisAppAndTheFileManager) {
    FakeMemoryDesktop desktop;
    desktop.app(20, "zed");
    desktop.app(21, "Zed");
    desktop.app(22, std::nullopt);
    desktop.app(23, "Mail");
    desktop.app(24, "Mail");
    desktop.app(25, "Files");
    desktop.app(26, "Brisklet");
    desktop.state().fileManager = 25;
    desktop.state().self = 26;
    MemoryToolsSheetModel sheet(desktop.environment());
    // Checks the model's signals against its contents through every change below and aborts on the
    // first contradiction.
    QAbstractItemModelTester tester(sheet.apps(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(sheet.apps()->count(), 0) << "the list fills when the session has answered";

    ASSERT_TRUE(pumpEventsUntil([&] { return sheet.apps()->count() == 5; }));
    EXPECT_EQ(memoryAppTitles(*sheet.apps()), (QStringList{"Application", "Mail", "Mail", "Zed", "zed"}));
    std::vector<int> pids;
    for (int row = 0; row < sheet.apps()->rowCount(); ++row)
        pids.push_back(sheet.apps()->data(sheet.apps()->index(row), MemoryAppListModel::PidRole).toInt());
    // The process ids tell the two Mail rows apart, which their titles cannot.
    EXPECT_EQ(pids, (std::vector<int>{22, 23, 24, 21, 20}));

    // An exit removes exactly its row, without a refresh.
    QSignalSpy removed(sheet.apps(), &QAbstractItemModel::rowsRemoved);
    // Both spies start after the list has filled, so they count what the exit causes and nothing
    // earlier.
    QSignalSpy reset(sheet.apps(), &QAbstractItemModel::modelReset);
    desktop.exit(23);
    ASSERT_TRUE(pumpEventsUntil([&] { return sheet.apps()->count() == 4; }));
    ASSERT_EQ(removed.count(), 1);
    // The signal carries the parent, the first row and the last row. Process 23 was at row 1, so
    // both ends are 1.
    EXPECT_EQ(removed.front().at(1).toInt(), 1);
    EXPECT_EQ(removed.front().at(2).toInt(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(memoryAppTitles(*sheet.apps()), (QStringList{"Application", "Mail", "Zed", "zed"}));
}

TEST(MemoryToolsSheetModel, AQuitAsksFirstAndSaysWhetherTheRequestWasDelivered) {
    FakeMemoryDesktop desktop;
    desktop.app(30, "Zed");
    desktop.app(31, std::nullopt);
    MemoryToolsSheetModel sheet(desktop.environment());
    ASSERT_TRUE(pumpEventsUntil([&] { return sheet.apps()->count() == 2; }));

    sheet.askToQuit(31);
    EXPECT_TRUE(sheet.hasPendingQuit());
    EXPECT_EQ(sheet.pendingQuitName(), "Application");
    // Cancelling drops the question without leaving a status message.
    sheet.cancelQuit();
    EXPECT_FALSE(sheet.hasPendingQuit());
    EXPECT_FALSE(sheet.hasMessage());

    const struct {
        bool delivered;
        const char* message;
    } cases[] = {{true, "Quit requested for Zed."}, {false, "Could not request quit for Zed."}};
    // Both turns ask the same app. That works because a delivered request does not remove the row;
    // the row goes when the process exits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        desktop.state().deliverQuit = c.delivered;
        sheet.askToQuit(30);
        EXPECT_EQ(sheet.pendingQuitName(), "Zed");
        // Taken just before confirming, so any list read caused by the request would show as a
        // difference.
        const int reads = desktop.state().listReads;
        sheet.confirmQuit();
        EXPECT_FALSE(sheet.hasPendingQuit());
        ASSERT_TRUE(pumpEventsUntil([&] { return sheet.message() == c.message; }));
        EXPECT_EQ(desktop.state().listReads, reads) << "the list is not read again for a request";
        EXPECT_EQ(sheet.apps()->count(), 2);
    }
}

TEST(MemoryToolsSheetModel, ClearingTheCacheEmptiesOnlyThisApplicationsCachesAndKeepsItsText) {
    const auto slug = kit::BrandGlyphArt::entries().front().first;
    auto& icons = kit::BrandIconService::shared();
    const auto before = icons.brandGlyph(slug);
    if (!before) GTEST_SKIP() << "this machine has no brand glyph font";
    // Equal cache keys on two calls mean that the same image was handed out again. This has to
    // hold first, or a different key after clearing would say nothing.
    ASSERT_EQ(icons.brandGlyph(slug)->cacheKey(), before->cacheKey()) << "held in the cache";
    // Registered for the rest of the process, so it counts in a static.
    static int testCacheClears = 0;
    MemoryCaches::addClearAction([] { ++testCacheClears; });

    FakeMemoryDesktop desktop;
    desktop.app(40, "Zed");
    auto environment = desktop.environment();
    // Replaces the fake's counter with the real clearing, so the icon cache and the action
    // registered above are really reached.
    environment.clearCaches = MemoryCaches::clearAll;
    MemoryToolsSheetModel sheet(std::move(environment));
    ASSERT_TRUE(pumpEventsUntil([&] { return sheet.apps()->count() == 1; }));
    const int reads = desktop.state().listReads;

    const QString cleared = QString::fromUtf8("Brisklet\u2019s RAM cache cleared.");
    sheet.clearCache();
    EXPECT_EQ(sheet.message(), cleared);
    EXPECT_EQ(testCacheClears, 1);
    EXPECT_NE(icons.brandGlyph(slug)->cacheKey(), before->cacheKey()) << "the icon cache was emptied";
    sheet.clearCache();
    EXPECT_EQ(sheet.message(), cleared);
    // The message is the same both times, so this count is what shows that the second call cleared
    // again.
    EXPECT_EQ(testCacheClears, 2);
    // Each clearing starts one list read on a worker thread, hence two more than before, and the
    // count has to be waited for.
    ASSERT_TRUE(pumpEventsUntil([&] { return desktop.state().listReads == reads + 2; }));
    EXPECT_TRUE(desktop.state().quitRequests.empty());

    // A refresh keeps the status line.
    sheet.refresh();
    EXPECT_EQ(sheet.message(), cleared);
    // Waits for the read that the refresh began, the third since the count was taken.
    ASSERT_TRUE(pumpEventsUntil([&] { return desktop.state().listReads == reads + 3; }));
}

}  // namespace
}  // namespace vantorel::memory
