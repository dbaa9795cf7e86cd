/*
 * Seeds a store with findings, opens the app caches page in a real window and drives it with mouse
 * and key events. Each check then compares what the page draws with what the store, the list model
 * and the stored defaults hold. A test normally prepares the defaults and the store first and
 * calls show() after that, so the page opens on known rows; the tests about moving rows change the
 * store again once the page is up. Clicks, keys and store changes take effect through the event
 * loop, which is why most of them are followed by a stretch of event processing before anything is
 * read.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Services/Store/StoreFixture.h"
#include "Theme/SymbolCatalog.h"
#include "Views/AppCaches/AppCachesListModel.h"
#include "Views/AppCaches/AppCachesViewModel.h"
#include "support/QmlHarness.h"
#include "ui/AppCaches/AppCachesViewFixture.h"
#include "ui/DrawnListRows.h"
#include "ui/KitFixtures.h"

namespace vantorel::AppCaches {
namespace {

using fixtures::QmlHarness;

class AppCachesViewTest : public AppCachesViewFixture {
protected:
    QQuickItem* item(const QString& name) { return findItem(name); }

    // The press goes through the window, so anything lying over the target would receive it
    // instead, just as for a user. The assertion for a null target leaves only this helper: the
    // calling test carries on, so tests that need the item afterwards assert on it themselves.
    // Events are processed before returning, so callers can check the outcome on the next line.
    void click(QQuickItem* target, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_TRUE(target);
        // mouseClick() expects window coordinates while width and height are the item's own. An
        // item 200 by 40 whose top left corner lies at (10, 100) in the scene is clicked at (110,
        // 120).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window(), button, modifiers, centre.toPoint());
        QmlHarness::process();
    }

    // Looks the row up by the finding's ID on every call. Look it up again after the list has
    // changed instead of keeping the pointer, because the list may destroy a delegate or give it
    // to another finding.
    QQuickItem* rowOf(const CacheItem& finding) { return item(QStringLiteral("resultRow.") + qid(finding)); }
    // Asks the store, not the row, so a test can tell a selection that was really made from a row
    // that merely looks selected.
    bool isSelected(const CacheItem& finding) { return store->scanSelection().cacheIDs().contains(finding.id()); }
};

TEST_F(AppCachesViewTest, ClickOnARowOrItsBoxTogglesThatRowAlone) {
    // Set before the page is shown, so it opens on All. A test that stores no filter finds the
    // page on Safe, as the chip test below checks.
    defaults->set("filter.appCaches", "all");
    const auto a = finding("Slack", SafetyLevel::safe, 30'000'000), b = finding("Zoom", SafetyLevel::safe, 20'000'000);
    store->setCacheItems({a, b});
    show();
    // The brand icon resolves the finding itself.
    const QVariant icon = rowOf(a)->property("brandIcon");
    // This has to stop the test on failure: the next line casts the variant's raw data to a
    // CacheItem, which is undefined for any other type.
    ASSERT_EQ(icon.metaType(), QMetaType::fromType<CacheItem>());
    EXPECT_EQ(static_cast<const CacheItem*>(icon.constData())->id(), a.id());
    EXPECT_EQ(rowOf(a)->property("safetyLevel").toString(), "safe");

    click(rowOf(a));
    EXPECT_TRUE(isSelected(a));
    EXPECT_FALSE(isSelected(b));
    // The store was checked above; the row and its box must follow it, since they are what the
    // user sees.
    EXPECT_TRUE(rowOf(a)->property("isSelected").toBool());
    EXPECT_EQ(item(QStringLiteral("resultRow.") + qid(a) + QStringLiteral(".check"))->property("checkState").toInt(),
              Qt::Checked);

    // The box lies inside the row, so this click could reach both. If each of them toggled the
    // finding, it would be deselected and selected again at once, and the next check would fail.
    click(item(QStringLiteral("resultRow.") + qid(a) + QStringLiteral(".check")));
    EXPECT_FALSE(isSelected(a));
    EXPECT_FALSE(rowOf(a)->property("isSelected").toBool());
}

TEST_F(AppCachesViewTest, TheSortMenuOpensInsideTheWindowAtItsRightEdge) {
    defaults->set("filter.appCaches", "all");
    store->setCacheItems({finding("Slack", SafetyLevel::safe, 30'000'000)});
    // Narrower than any screen the tests run on, so the screen's edge is
    // not what holds the list in.
    show(560, 420);
    auto* menu = item(QStringLiteral("sortMenu"));
    ASSERT_TRUE(menu);
    // The list is a window of its own, not an item in the page. That lets it reach beyond the
    // page's window, and its geometry is in screen coordinates.
    auto* panel = menu->property("panel").value<QQuickWindow*>();
    ASSERT_TRUE(panel);
    click(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 10'000));
    // Visible does not mean placed yet, so pending moves and resizes get a moment before the
    // geometry is read.
    QmlHarness::process(50);

    // Both rectangles are in screen coordinates, so they can be compared without mapping.
    const QRect inside = window()->geometry();
    const QRect list = panel->geometry();
    // Guards the meaning of the next check. A list no wider than its trigger would fit under it
    // without being shifted, and the containment check would then prove nothing about the right
    // edge.
    EXPECT_GT(list.width(), menu->width()) << "wider than its trigger, so it had to move";
    EXPECT_TRUE(inside.contains(list)) << "list " << list.x() << "," << list.y() << " " << list.width() << "x"
                                       << list.height() << " in window " << inside.x() << "," << inside.y() << " "
                                       << inside.width() << "x" << inside.height();
    // The trigger's lower left corner on the screen. With that corner at y 140 the list has to
    // start at 144, which shows that it was shifted sideways only and neither flipped above the
    // trigger nor laid over it.
    const QPointF trigger = menu->mapToGlobal(QPointF(0, menu->height()));
    EXPECT_EQ(list.top(), qRound(trigger.y()) + 4) << "still hanging below its trigger";
}

TEST_F(AppCachesViewTest, RowsOfMappedProgramsShowTheirOwnBrandGlyph) {
    defaults->set("filter.appCaches", "all");
    const auto slack = finding("Slack", SafetyLevel::safe, 30'000'000);
    const auto spotify = finding("Spotify", SafetyLevel::safe, 20'000'000);
    const auto unknown = finding("Some Unknown Tool", SafetyLevel::safe, 10'000'000);
    store->setCacheItems({slack, spotify, unknown});
    show();
    // Gives null when the row or its icon does not exist, so the assertions below can report the
    // finding instead of crashing. The parameter hides the fixture's finding() inside the lambda.
    const auto iconOf = [&](const CacheItem& finding) {
        auto* row = rowOf(finding);
        return row ? row->findChild<QQuickItem*>(QStringLiteral("brandIcon")) : nullptr;
    };
    for (const auto* finding : {&slack, &spotify}) {
        auto* icon = iconOf(*finding);
        ASSERT_TRUE(icon) << finding->id();
        EXPECT_TRUE(icon->isVisible());
        EXPECT_EQ(icon->property("iconKind").toString(), "glyph") << finding->id();
    }
    // The glyph fills its square, centred, at the window's pixel density.
    fixtures::QmlHarness::process(100);
    const QImage shot = window()->grabWindow();
    auto* slackIcon = iconOf(slack);
    // Rounded outwards to whole pixels and cut to the picture, so the pixel reads below cannot
    // fall outside the image.
    const QRect square = slackIcon->mapRectToScene(QRectF(0, 0, slackIcon->width(), slackIcon->height()))
                             .toAlignedRect()
                             .intersected(shot.rect());
    // The top left corner stands for the background, which holds as long as the glyph leaves that
    // corner of its square empty.
    const QRgb background = shot.pixel(square.topLeft());
    // Grows into the bounding box of every pixel that differs from the background. It starts as a
    // null rectangle, and uniting that with a pixel gives just the pixel: differing pixels at (12,
    // 10) and (20, 18) end up as x 12 to 20 and y 10 to 18.
    QRect inked;
    for (int y = square.top(); y <= square.bottom(); ++y)
        for (int x = square.left(); x <= square.right(); ++x)
            if (shot.pixel(x, y) != background) inked |= QRect(x, y, 1, 1);
    // A square 24 pixels wide needs ink at least 16 pixels across. Glyphs have some margin of
    // their own, so the full width would be too strict, while one drawn at half size spans 12 and
    // fails.
    EXPECT_GE(inked.width(), square.width() * 2 / 3) << "drawn at its size, not a fraction of it";
    // Three pixels of play for glyphs that are not symmetric and for the rounding of the square.
    EXPECT_NEAR(inked.center().x(), square.center().x(), 3);
    EXPECT_NEAR(inked.center().y(), square.center().y(), 3);
    // A program without a brand glyph still gets an icon: a general symbol, told apart by its
    // kind.
    ASSERT_TRUE(iconOf(unknown));
    EXPECT_EQ(iconOf(unknown)->property("iconKind").toString(), "symbol");
    EXPECT_EQ(iconOf(unknown)->property("symbol").toString(), "questionmark.folder");
}

TEST_F(AppCachesViewTest, LastScanRowsTakeNoClickAndAreDimmed) {
    defaults->set("filter.appCaches", "all");
    // Rows of an earlier scan go into the store by a path of their own, not through
    // setCacheItems(), yet the page lists them under the same row names, so rowOf() finds them.
    LastScanRows saved;
    saved.cacheItems = {finding("Teams", SafetyLevel::safe, 5'000'000)};
    store->setLastScanRows(saved);
    show();

    auto* row = rowOf(saved.cacheItems[0]);
    ASSERT_TRUE(row);
    click(row);
    // The whole selection is checked, not just this finding, so the click may not have selected
    // anything else either.
    EXPECT_TRUE(store->scanSelection().cacheIDs().empty());
    EXPECT_TRUE(row->property("isFromLastScan").toBool());
    EXPECT_TRUE(findItem(row, QStringLiteral("lastScanMarker"))->isVisible());
    // The dimming sits on the item around the text column. Opacity multiplies down the item tree,
    // so everything inside that item fades with it, and the value has to be read there: the
    // column's own opacity would not show it.
    EXPECT_DOUBLE_EQ(findItem(row, QStringLiteral("textColumn"))->parentItem()->opacity(), 0.55);
}

TEST_F(AppCachesViewTest, ChipClickAndItsShortcutStoreTheFilter) {
    // One safe and one medium finding, so every chip has something to count. No filter is stored
    // here, which is what makes the page open on Safe.
    store->setCacheItems({finding("Slack", SafetyLevel::safe, 3'000'000), finding("Xcode", SafetyLevel::medium, 1)});
    show();
    EXPECT_EQ(item("safetyChip.safe")->property("isSelected").toBool(), true);

    click(item("safetyChip.checkFirst"));
    EXPECT_EQ(defaults->stringValue("filter.appCaches"), "checkFirst");
    EXPECT_TRUE(item("safetyChip.checkFirst")->property("isSelected").toBool());

    // Ctrl+Alt with a digit picks a chip: 1 is All and, further down, 3 is Check First. The result
    // is read from the defaults, so the shortcut has to store its choice just as a click does.
    QTest::keyClick(window(), Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    QmlHarness::process();
    EXPECT_EQ(defaults->stringValue("filter.appCaches"), "all");
    // The count covers both findings, one safe and one medium.
    EXPECT_EQ(item("safetyChip.all")->property("count").toInt(), 2);

    // A visit shows Safe over the stored "all"; a chip picked ends it.
    store->setSafetyFilterVisitTab(KestroStore::Tab::appCaches);
    QmlHarness::process();
    EXPECT_TRUE(item("safetyChip.safe")->property("isSelected").toBool());
    // Picks a chip that is neither the stored one nor the one the visit shows, so the new stored
    // value can only come from this key press.
    QTest::keyClick(window(), Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
    QmlHarness::process();
    EXPECT_EQ(defaults->stringValue("filter.appCaches"), "checkFirst");
    EXPECT_FALSE(store->safetyFilterVisitTab().has_value());
}

TEST_F(AppCachesViewTest, SelectAllTakesSafeRowsFirstAndTheLinkAddsCheckFirstOnes) {
    defaults->set("filter.appCaches", "all");
    // Two safe findings and one medium of 20 MB. The medium one is what the link offers, and its
    // size is the one in the link's text.
    const auto a = finding("Slack", SafetyLevel::safe, 10'000'000), b = finding("Zoom", SafetyLevel::safe, 10'000'000),
               c = finding("Xcode", SafetyLevel::medium, 20'000'000);
    store->setCacheItems({a, b, c});
    show();
    auto* box = item("selectAllSafe.box");
    auto* link = item("selectAllSafe.checkFirstLink");
    ASSERT_TRUE(box && link);
    EXPECT_EQ(box->property("text").toString(), "Select All Safe");
    // The link stays hidden as long as the safe rows are not selected, so the first step never
    // offers the riskier rows.
    EXPECT_FALSE(link->isVisible());

    click(box);
    EXPECT_TRUE(isSelected(a) && isSelected(b));
    EXPECT_FALSE(isSelected(c));
    // Two of the three listed rows are selected, hence neither checked nor unchecked.
    EXPECT_EQ(box->property("checkState").toInt(), Qt::PartiallyChecked);
    // The link needs a moment to appear once the safe rows are selected; read right away it might
    // still be hidden.
    QmlHarness::process(400);
    ASSERT_TRUE(link->isVisible());
    // One medium finding of 20'000'000 bytes, in decimal units: 20 MB. The noun stays plural for a
    // count of one.
    EXPECT_EQ(link->property("text").toString(), "Also select 1 Check First items (20 MB)");

    click(link);
    EXPECT_TRUE(isSelected(c));
    EXPECT_EQ(box->property("checkState").toInt(), Qt::Checked);
    EXPECT_EQ(box->property("text").toString(), "Select All");

    // From the fully checked state a click clears everything, including the row that came in
    // through the link, and not only the safe rows the box selected itself.
    click(box);
    EXPECT_TRUE(store->scanSelection().cacheIDs().empty());
    EXPECT_EQ(box->property("checkState").toInt(), Qt::Unchecked);
}

TEST_F(AppCachesViewTest, ListAreaShowsTheStateThatFitsTheFindings) {
    // One situation of the list area: what the store holds, whether a scan runs, and the object
    // name of the one item that may be visible then.
    struct Case {
        const char* what;
        std::vector<CacheItem> items;
        bool loading;
        const char* shown;
    };
    // No filter is stored, so the page stays on Safe and a medium finding is held but not listed.
    // That separates "no findings" from "none under this filter". While a scan runs the
    // placeholder wins over both, because a listed row may still come.
    const Case cases[] = {
        {"nothing, scanning", {}, true, "scanningPlaceholder"},
        {"nothing, idle", {}, false, "emptyState"},
        {"nothing under the filter", {finding("Xcode", SafetyLevel::medium, 1)}, false, "emptyFilterState"},
        {"nothing under the filter, scanning", {finding("Xcode", SafetyLevel::medium, 1)}, true, "scanningPlaceholder"},
        {"findings", {finding("Slack", SafetyLevel::safe, 1)}, false, "resultsList"},
    };
    // The page is shown once and taken through the cases in order, so each case also tests the
    // change from the state before it.
    show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store->setCacheItems(c.items);
        view()->setProperty("isLoading", c.loading);
        QmlHarness::process();
        // All four items are checked in every case, so two states shown on top of each other fail
        // as surely as the wrong one.
        for (const char* name : {"scanningPlaceholder", "emptyState", "emptyFilterState", "resultsList"})
            EXPECT_EQ(item(QString::fromLatin1(name))->isVisible(), std::string_view(name) == c.shown) << name;
    }
    EXPECT_EQ(fixtures::attached(item("scanningPlaceholder"), "Accessible.name").toString(), "Scanning app caches");
}

TEST_F(AppCachesViewTest, TheEmptyStateShowsADriveWithACheckmarkBadge) {
    // A finished scan without findings is what makes the empty state the right one to show.
    store->setScanPhase(KestroStore::ScanPhase::completed);
    show();
    auto* drive = item(QStringLiteral("emptySymbol.drive"));
    auto* badge = item(QStringLiteral("emptySymbol.badge"));
    ASSERT_TRUE(drive && badge);
    ASSERT_TRUE(item(QStringLiteral("emptyState"))->isVisible());
    EXPECT_EQ(drive->property("text").toString(), theme::SymbolCatalog::glyph("externaldrive"));
    EXPECT_EQ(badge->property("text").toString(), theme::SymbolCatalog::glyph("checkmark.circle.fill"));
    for (auto* symbol : {drive, badge}) {
        const QString text = symbol->property("text").toString();
        // Must stop the test on failure, because front() on an empty list is undefined.
        ASSERT_FALSE(text.isEmpty());
        // A font lacking the character would draw a box or a glyph from some other font. The text
        // is converted to UCS-4 first, since a character beyond the 16-bit range takes two QChars
        // and neither half could be looked up alone.
        EXPECT_TRUE(QFontMetricsF(symbol->property("font").value<QFont>()).inFontUcs4(text.toUcs4().front()))
            << symbol->objectName().toStdString() << " has its glyph in the icon font";
    }
    // The badge sits on the drive's lower right corner.
    const QRectF driveRect = drive->mapRectToScene(QRectF(0, 0, drive->width(), drive->height()));
    const QRectF badgeRect = badge->mapRectToScene(QRectF(0, 0, badge->width(), badge->height()));
    EXPECT_TRUE(driveRect.intersects(badgeRect));
    EXPECT_GT(badgeRect.center().x(), driveRect.center().x());
    EXPECT_GT(badgeRect.center().y(), driveRect.center().y());
    // Keeps the badge a mark on the drive and not a second symbol: beside a drive 60 wide it has
    // to stay under 30.
    EXPECT_LT(badgeRect.width(), driveRect.width() / 2);
}

TEST_F(AppCachesViewTest, RightClickOpensTheRowMenuAndItsEntriesRun) {
    defaults->set("filter.appCaches", "all");
    const auto a = finding("Slack", SafetyLevel::safe, 3'000'000), b = finding("Zoom", SafetyLevel::safe, 1'000'000);
    store->setCacheItems({a, b});
    show();
    auto* row = rowOf(a);
    click(row, {}, Qt::RightButton);
    // The row itself knows that its menu is open, so the test needs no access to the menu's own
    // items.
    EXPECT_TRUE(row->property("isContextMenuActive").toBool());
    EXPECT_FALSE(isSelected(a));  // the menu's click selects nothing

    // The first entry excludes the finding, which leaves every list at once.
    QMetaObject::invokeMethod(row, "menuEntryChosen", Q_ARG(QString, QStringLiteral("0")));
    // The entry is named by its position, passed as text, and is triggered on the row without a
    // click in the menu. The wait covers the row's way out of the list.
    QmlHarness::process(400);
    // Two findings become one in the store and in the list model alike. From here on the first
    // row's pointer may be dangling and is not used again.
    EXPECT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(viewModel()->rows()->rowCount(), 1);

    // Ctrl+click opens the same menu; a plain click does not.
    auto* other = rowOf(b);
    click(other, Qt::ControlModifier);
    EXPECT_TRUE(other->property("isContextMenuActive").toBool());
    EXPECT_FALSE(isSelected(b));

    // From the keyboard: Escape closes it, Shift+F10 opens it again and
    // Space toggles the focused row.
    QTest::keyClick(window(), Qt::Key_Escape);
    // The menu needs time to close before the row reports it.
    QmlHarness::process(300);
    // Stops the test if the menu is still open, because the last check would then pass without
    // Shift+F10 having done anything.
    ASSERT_FALSE(other->property("isContextMenuActive").toBool());
    // Key events go to the item with the focus, so the row has to hold it before Space and
    // Shift+F10 are sent.
    other->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Space);
    QmlHarness::process();
    EXPECT_TRUE(isSelected(b));
    QTest::keyClick(window(), Qt::Key_F10, Qt::ShiftModifier);
    QmlHarness::process();
    EXPECT_TRUE(other->property("isContextMenuActive").toBool());
}

TEST_F(AppCachesViewTest, RowsKeepOneHeightWhetherTheirExplanationTakesOneLineOrMore) {
    defaults->set("filter.appCaches", "all");
    std::string longText;
    // The sentence is 50 characters with its space, so this makes 2000. The first 160 fill two
    // lines and the whole text far more than the row can show.
    for (int k = 0; k < 40; ++k) longText += "Files the app downloads again when it needs them. ";
    const auto one = finding("Slack", SafetyLevel::safe, 3, "Short."),
               two = finding("Zoom", SafetyLevel::safe, 2, longText.substr(0, 160)),
               many = finding("Teams", SafetyLevel::safe, 1, longText);
    store->setCacheItems({one, two, many});
    show();
    // The parameter hides the fixture's item() here, which is why the lookup goes through
    // findItem() and rowOf().
    auto lines = [&](const CacheItem& item) {
        return findItem(rowOf(item), QStringLiteral("explanation"))->property("lineCount").toInt();
    };
    // Asserted first, because equal heights mean nothing unless one text really takes a single
    // line and the other two.
    ASSERT_EQ(lines(one), 1);
    ASSERT_EQ(lines(two), 2);
    EXPECT_EQ(lines(many), 2);  // cut after two lines
    // The line count is the same for both longer texts; only this property shows that the longest
    // was cut.
    EXPECT_TRUE(findItem(rowOf(many), QStringLiteral("explanation"))->property("truncated").toBool());
    EXPECT_EQ(rowOf(one)->height(), rowOf(two)->height());
    EXPECT_EQ(rowOf(many)->height(), rowOf(two)->height());
}

TEST_F(AppCachesViewTest, ARowShownAfterAnotherLeftIsDrawnInFullInItsOwnPlace) {
    defaults->set("filter.appCaches", "all");
    // The newcomer is the largest, so it belongs at the top and pushes the others down. The order
    // expected at the end is d, a, c.
    const auto a = finding("Slack", SafetyLevel::safe, 30'000'000), b = finding("Zoom", SafetyLevel::safe, 20'000'000),
               c = finding("Teams", SafetyLevel::safe, 10'000'000),
               d = finding("Spotify", SafetyLevel::safe, 40'000'000);
    store->setCacheItems({a, b, c});
    show();
    // Lets the first rows finish arriving, so that the removal starts from a list at rest.
    QmlHarness::process(600);
    // The removed row slides out; its delegate may come back for the next row.
    store->setCacheItems({a, c});
    QmlHarness::process(600);
    store->setCacheItems({a, c, d});
    QmlHarness::process(800);
    // Collects the top of each row. Inserting a value that is already there reports false, so two
    // rows at the same height are caught: tops 0, 64 and 128 pass, while 0, 64 and 64 fail on the
    // third.
    std::set<int> tops;
    for (const auto& finding : {d, a, c}) {
        auto* row = rowOf(finding);
        ASSERT_TRUE(row) << finding.id();
        // The list moves and fades the item around the row, not the row, so leftovers of a
        // transition have to be looked for there. A reused delegate could otherwise stay faint,
        // shifted or shrunk.
        auto* slot = row->parentItem();
        EXPECT_DOUBLE_EQ(slot->opacity(), 1.0) << finding.id();
        EXPECT_DOUBLE_EQ(slot->x(), 0.0) << finding.id();
        EXPECT_DOUBLE_EQ(slot->scale(), 1.0) << finding.id();
        EXPECT_TRUE(tops.insert(static_cast<int>(slot->y())).second) << finding.id() << " shares its place";
    }
}

TEST_F(AppCachesViewTest, RowsReorderedBySizesArrivingStayInSizeOrderAndInFull) {
    defaults->set("filter.appCaches", "all");
    const auto spotify = finding("Spotify", SafetyLevel::safe, 3'400'000),
               slack = finding("Slack", SafetyLevel::safe, 2'000'000),
               dropbox = finding("Dropbox", SafetyLevel::medium, 1'500'000);
    // Shown while still empty, so both batches arrive in a visible list.
    show();
    // A row arrives while the rows before it are still arriving.
    store->setCacheItems({spotify, slack});
    QmlHarness::process(20);
    store->setCacheItems({spotify, slack, dropbox});
    QmlHarness::process(1000);
    // Below zero, because the first row may lie at 0 and the comparison is strict. Each row then
    // has to start lower than the one before, which checks the order and rules out a shared place.
    double previous = -1;
    for (const auto& finding : {spotify, slack, dropbox}) {
        auto* row = rowOf(finding);
        ASSERT_TRUE(row) << finding.id();
        auto* slot = row->parentItem();
        EXPECT_TRUE(slot->isVisible()) << finding.id();
        EXPECT_DOUBLE_EQ(slot->opacity(), 1.0) << finding.id();
        EXPECT_DOUBLE_EQ(slot->x(), 0.0) << finding.id();
        EXPECT_GT(slot->y(), previous) << finding.id();
        previous = slot->y();
    }
}

// A row put aside for reuse while it still slid in or out must not stay
// drawn beside the rows that replaced it: under every chip, after new
// findings and removals that come while rows still move, every row drawn is
// one the list holds, each once.
TEST_F(AppCachesViewTest, RowsPutAsideWhileTheyMovedAreNeverLeftDrawn) {
    // Every third finding, beginning with the first, is medium. Twelve of them give 4 medium (0,
    // 3, 6, 9) and 8 safe, so each chip has rows to show. Sizes fall by 10'000 from one to the
    // next, so the order by size is the order of the numbers.
    const auto findings = [&](const std::string& prefix, int count) {
        std::vector<CacheItem> made;
        for (int index = 0; index < count; ++index)
            made.push_back(finding(prefix + std::to_string(index),
                                   index % 3 == 0 ? SafetyLevel::medium : SafetyLevel::safe,
                                   9'000'000 - index * 10'000));
        return made;
    };
    // What the model says the list holds under the current chip.
    const auto listed = [&] {
        std::multiset<std::string> ids;
        auto* model = viewModel()->rows();
        for (int row = 0; row < model->rowCount(); ++row)
            ids.insert(model->data(model->index(row), AppCachesListModel::IdRole).toString().toStdString());
        return ids;
    };
    // What is actually on the screen. A multiset keeps an ID that is drawn twice, which a set
    // would hide.
    const auto drawn = [&] {
        std::multiset<std::string> ids;
        for (const auto& [top, id] : fixtures::drawnListRows(item(QStringLiteral("resultsList")))) ids.insert(id);
        return ids;
    };
    // Waits until every drawn row is a listed one and drawn once. Rows on their way out may linger
    // for a while; only one that stays for 15 seconds fails. The reverse is not asked for, since a
    // listed row outside the visible part need not be drawn. On failure the message names the
    // drawn rows and marks those the list does not hold.
    const auto drawsOnlyListedRows = [&]() -> ::testing::AssertionResult {
        const bool settled = QmlHarness::processUntil(
            [&] {
                const auto shown = drawn();
                const auto held = listed();
                return std::ranges::all_of(
                    shown, [&](const std::string& id) { return held.contains(id) && shown.count(id) == 1; });
            },
            15'000);
        if (settled) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "drawn:";
        for (const auto& id : drawn()) failure << " " << id << (listed().contains(id) ? "" : " (not listed)");
        return failure;
    };
    store->setCacheItems(findings("com.first.", 12));
    show();
    // The check above also holds when nothing is drawn, so this first makes sure that rows are
    // found at all.
    ASSERT_TRUE(QmlHarness::processUntil([&] { return !drawn().empty(); }));
    // Short on purpose: the next change has to hit rows that are still moving.
    const auto moving = [] { QmlHarness::process(30); };
    int round = 0;
    for (const char* chip : {"safe", "all", "checkFirst"}) {
        SCOPED_TRACE(chip);
        viewModel()->selectFilter(QString::fromLatin1(chip));
        ASSERT_TRUE(drawsOnlyListedRows()) << "under the chip";
        // The round number is part of the IDs, so each batch is new to the list. Two batches for
        // each of three chips make rounds 1 to 6.
        auto next = findings("com.round" + std::to_string(++round) + ".", 10);
        store->setCacheItems(next);
        moving();
        // Takes out numbers 0, 1 and 2, one medium and two safe, so under each chip at least one
        // row that is still arriving has to leave again.
        next.erase(next.begin(), next.begin() + 3);
        store->setCacheItems(next);
        ASSERT_TRUE(drawsOnlyListedRows()) << "after removals while new findings still arrived";
        // The IDs of the very first batch come back, are cleared while they move, and six new ones
        // follow. Rows put aside in that rush are the likeliest to be left behind.
        store->setCacheItems(findings("com.first.", 12));
        moving();
        store->setCacheItems({});
        moving();
        store->setCacheItems(findings("com.round" + std::to_string(++round) + ".", 6));
        ASSERT_TRUE(drawsOnlyListedRows()) << "after the list emptied and refilled";
    }
}

}  // namespace
}  // namespace vantorel::AppCaches
