/*
 * Runs the cleanup dialogs in a real window: tests put state on the store, let the event loop draw
 * it, find items by object name in the visual tree, then send keys or clicks and check what the
 * store holds afterwards. SetUp connects the store, the window and the presenter, and a derived
 * fixture must choose its deleter before that. Store flags change at once while items take time to
 * appear and leave, so most checks on items follow a wait. Items are looked up again after a sheet
 * closes, because its old items may be gone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <map>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "Services/Store/CleaningFixture.h"
#include "Views/Celebration/CelebrationController.h"
#include "Views/Celebration/CelebrationTexts.h"
#include "Views/Cleanup/WindowPresenter.h"
#include "support/PresentationsWindow.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel::Cleanup {
namespace {

using namespace vantorel::testing;
using fixtures::AppearanceOverride;
using fixtures::QmlHarness;

// The presentations laid over a window of the main window's size, with a
// store of the test's.
class CleanupPresentationsTest : public CleaningTest {
protected:
    void SetUp() override {
        auto dependencies = cleaningDependencies();
        // Has to happen before the dependencies are moved into the store; a deleter set later
        // would never be used.
        if (replacedDeleter) dependencies.cleaning.deleter = replacedDeleter;
        store = makeStore(std::move(dependencies));
        window = createPresentationsWindow(harness, store.get());
        ASSERT_TRUE(window);
        quickWindow = qobject_cast<QQuickWindow*>(window.get());
        auto* presentations = window->findChild<QQuickItem*>(QStringLiteral("presentations"));
        ASSERT_TRUE(presentations);
        // Taken from the QML item's property and not owned by the fixture.
        presenter = presentations->property("presenter").value<WindowPresenter*>();
        ASSERT_TRUE(presenter);
        // Keyboard focus and shortcuts need an active window, and the short wait lets the
        // activation arrive before the first key.
        quickWindow->requestActivate();
        QmlHarness::process(50);
    }

    // An item of the window shown on screen under that name, found in the
    // visual tree as the window draws it (popups and repeated items too).
    QQuickItem* shown(const QString& name) { return shownBelow(quickWindow->contentItem(), name); }

    // Every item of the window shown under that name.
    std::vector<QQuickItem*> allShown(const QString& name) {
        std::vector<QQuickItem*> found;
        collectShown(quickWindow->contentItem(), name, found);
        return found;
    }

    // A hidden or fully transparent item ends the descent, because nothing below it is drawn
    // either. Opacity needs its own check, as an item with opacity 0 still counts as visible. An
    // item without width is not collected, but its children are still searched. Results come in
    // tree order, which need not be the order on screen.
    static void collectShown(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
        if (!item || !item->isVisible() || item->opacity() <= 0) return;
        if (item->objectName() == name && item->width() > 0) found.push_back(item);
        for (auto* child : item->childItems()) collectShown(child, name, found);
    }

    // An item of the window under that name whether or not it is drawn now.
    QQuickItem* anyItem(const QString& name) { return anyBelow(quickWindow->contentItem(), name); }

    // Depth first, and the first match wins, whatever its visibility, opacity or size.
    static QQuickItem* anyBelow(QQuickItem* item, const QString& name) {
        if (!item) return nullptr;
        if (item->objectName() == name) return item;
        for (auto* child : item->childItems())
            if (auto* found = anyBelow(child, name)) return found;
        return nullptr;
    }

    // Follows the same rules as collectShown but stops at the first match. Null therefore means
    // either that no such item exists or that it is not drawn now.
    static QQuickItem* shownBelow(QQuickItem* item, const QString& name) {
        if (!item || !item->isVisible() || item->opacity() <= 0) return nullptr;
        if (item->objectName() == name && item->width() > 0) return item;
        for (auto* child : item->childItems())
            if (auto* found = shownBelow(child, name)) return found;
        return nullptr;
    }

    // A null image leaves only this helper, since a fatal assertion returns from the function it
    // stands in; the calling test fails but goes on.
    void screenshot(const QString& name) {
        QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
        // Creates the folder itself, with its parents, when it does not exist yet.
        folder.mkpath(QStringLiteral("."));
        const QImage image = quickWindow->grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(folder.filePath(name + QStringLiteral(".png"))));
    }

    // The wait lets the handlers and the bindings that depend on them run before the test looks at
    // the result.
    void key(Qt::Key key) {
        QTest::keyClick(quickWindow, key);
        QmlHarness::process(50);
    }

    // Destruction runs in reverse order, so the window goes before the store it shows, and the
    // harness goes last.
    QmlHarness harness;
    // Put in place of the scripted deleter when set before SetUp.
    std::shared_ptr<CleaningDeleter> replacedDeleter;
    std::unique_ptr<KestroStore> store;
    std::unique_ptr<QObject> window;
    QQuickWindow* quickWindow = nullptr;
    WindowPresenter* presenter = nullptr;
};

TEST_F(CleanupPresentationsTest, TheSheetListsTheSelectionAndEscapeCancelsIt) {
    auto safe = pathItem(caches("com.example.safe"), 1'200'000'000);
    auto check = pathItem(caches("com.example.check"), 300'000'000);
    // The different level gives this item a group of its own, which is where the second header and
    // the note in the list come from.
    check.safetyInfo = safety(SafetyLevel::medium);
    store->setCacheItems({safe, check});
    store->scanSelection().setCacheIDs({safe.id(), check.id()});
    store->setShowDeletionSheet(true);
    // Waits for the sheet to finish opening, since a transparent item counts as not shown.
    QmlHarness::process(400);

    ASSERT_TRUE(shown(QStringLiteral("deletionConfirmationSheet")));
    auto* confirm = shown(QStringLiteral("deletionConfirmationSheet.confirm"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->property("text").toString(), "Move 2 to Trash");
    EXPECT_TRUE(confirm->isEnabled());
    // The sum of both selected items: 1.2 GB and 0.3 GB.
    EXPECT_EQ(shown(QStringLiteral("deletionConfirmationSheet.sizeLine"))->property("text").toString(),
              "Moving 1.5 GB to Trash");
    auto* list = shown(QStringLiteral("deletionConfirmationSheet.list"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("count").toInt(), 5);  // two headers, a note, two cards
    screenshot(QStringLiteral("cleanup-deletion-sheet"));

    key(Qt::Key_Escape);
    EXPECT_FALSE(store->showDeletionSheet());
    // The store's flag is already off, but the sheet still needs time to leave the screen.
    QmlHarness::process(400);
    EXPECT_FALSE(shown(QStringLiteral("deletionConfirmationSheet")));
}

TEST_F(CleanupPresentationsTest, TwoCardsOfOneKindAreToldApartByTheirFolders) {
    for (const char* mode : {"light", "dark"}) {
        AppearanceOverride appearance(QString::fromLatin1(mode), true);
        // Title and subtitle are the same for both cards, so only the path can tell them apart.
        auto profile = [&](const char* name, int64_t bytes) {
            auto candidate = candidateAt(home.path(std::string(".cache/google-chrome/") + name + "/Cache"), bytes);
            candidate.title = "Google Chrome Cache";
            candidate.subtitle = "Google Chrome";
            return candidate;
        };
        // Sets the candidates directly, without going through a selection of scanned items.
        store->setDeletionSheetCandidates(
            KestroStore::Candidates{profile("Default", 300'000'000), profile("Profile 1", 200'000'000)});
        store->setShowDeletionSheet(true);
        std::vector<QQuickItem*> lines;
        ASSERT_TRUE(waitUntil([&] {
            // Collected anew on each poll, because the list creates its cards over time. The last
            // poll leaves exactly the two lines used below.
            lines = allShown(QStringLiteral("deletionConfirmationSheet.cardLocation"));
            return lines.size() == 2;
        })) << mode;
        // The tree order of list cards need not match their order on screen, so they are sorted by
        // their vertical position in the scene.
        std::ranges::sort(lines, [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        EXPECT_EQ(lines[0]->property("text").toString(), "~/.cache/google-chrome/Default/Cache") << mode;
        EXPECT_EQ(lines[1]->property("text").toString(), "~/.cache/google-chrome/Profile 1/Cache") << mode;
        // A path cut short could hide the very folder that makes the difference.
        for (auto* line : lines) EXPECT_FALSE(line->property("truncated").toBool()) << mode;
        screenshot(QStringLiteral("cleanup-deletion-sheet-two-profiles-%1").arg(QString::fromLatin1(mode)));
        key(Qt::Key_Escape);
        // The next pass must not find cards of this sheet while it is still closing.
        ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("deletionConfirmationSheet")); }));
    }
}

TEST_F(CleanupPresentationsTest, CardsShowTheBrandGlyphTheirRowsShow) {
    for (const char* mode : {"light", "dark"}) {
        AppearanceOverride appearance(QString::fromLatin1(mode), true);
        // The first two are expected to have a brand glyph; the third has a name and a folder
        // without a brand and falls back to a symbol.
        const auto slack = cacheItem("Slack", {caches("com.tinyspeck.slackmacgap")}, 300'000'000);
        const auto spotify = cacheItem("Spotify", {caches("com.spotify.client")}, 200'000'000);
        const auto unknown = cacheItem("Some Unknown Tool", {caches("org.example.tool")}, 100'000'000);
        store->setCacheItems({slack, spotify, unknown});
        store->scanSelection().setCacheIDs({slack.id(), spotify.id(), unknown.id()});
        store->setShowDeletionSheet(true);
        std::vector<QQuickItem*> icons, titles;
        // Both lists have to be complete in the same poll, because they are paired by index below.
        ASSERT_TRUE(waitUntil([&] {
            icons = allShown(QStringLiteral("deletionConfirmationSheet.cardIcon"));
            titles = allShown(QStringLiteral("deletionConfirmationSheet.cardTitle"));
            return icons.size() == 3 && titles.size() == 3;
        })) << mode;
        const auto byHeight = [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        };
        // After sorting both lists by height, the icon and the title at one index belong to the
        // same card.
        std::ranges::sort(icons, byHeight);
        std::ranges::sort(titles, byHeight);
        std::map<QString, QString> kindByTitle;
        for (std::size_t k = 0; k < icons.size(); ++k)
            kindByTitle[titles[k]->property("text").toString()] = icons[k]->property("iconKind").toString();
        // Equal titles would collapse into one entry, so this also proves that each card was read
        // once.
        EXPECT_EQ(kindByTitle.size(), 3u) << mode;
        for (const auto& [title, kind] : kindByTitle)
            EXPECT_EQ(kind, title.contains("Unknown") ? "symbol" : "glyph") << title.toStdString() << " " << mode;
        screenshot(QStringLiteral("cleanup-deletion-sheet-brand-glyphs-%1").arg(QString::fromLatin1(mode)));
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("deletionConfirmationSheet")); }));
    }
}

TEST_F(CleanupPresentationsTest, ReturnConfirmsOnlyWhileThereIsSomethingToRemove) {
    store->setDeletionSheetCandidates(KestroStore::Candidates{});
    store->setShowDeletionSheet(true);
    QmlHarness::process(300);
    auto* confirm = shown(QStringLiteral("deletionConfirmationSheet.confirm"));
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(confirm->isEnabled());
    // With nothing to remove the button is disabled, and Return must not get around that: the
    // sheet stays open.
    key(Qt::Key_Return);
    EXPECT_TRUE(store->showDeletionSheet());

    // Closes and opens the sheet again, so that it is presented afresh with the new candidates.
    store->setShowDeletionSheet(false);
    store->setDeletionSheetCandidates(KestroStore::Candidates{candidateAt(caches("a"), 10)});
    store->setShowDeletionSheet(true);
    QmlHarness::process(300);
    key(Qt::Key_Return);
    EXPECT_FALSE(store->showDeletionSheet());
    // The sheet closes before the removal has reached the deleter, so the recorded call has to be
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return deleter->recorded().size() == 1; }));
}

TEST_F(CleanupPresentationsTest, TheSummaryOverlayCoversTheWindowAndItsDoneLeadsToNoReceipt) {
    store->setDeletionSheetCandidates(KestroStore::Candidates{candidateAt(caches("a"), 10'000'000)});
    store->setShowDeletionSheet(true);
    QmlHarness::process(300);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("cleanupOverlay")) != nullptr; }));
    // Done can appear later than the overlay itself, so it gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("cleanupOverlay.done")) != nullptr; }));
    screenshot(QStringLiteral("cleanup-summary-overlay"));
    // A real mouse click, 10 pixels inside the button's corner. Scene coordinates serve as window
    // coordinates here.
    QTest::mouseClick(quickWindow, Qt::LeftButton, {},
                      shown(QStringLiteral("cleanupOverlay.done"))->mapToScene({10, 10}).toPoint());
    // The session is dropped at once, while the overlay leaves the screen later.
    EXPECT_FALSE(store->manualDeletionSession());
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("cleanupOverlay")) == nullptr; }));
    // Allows time for a receipt that might come up only after the overlay has gone.
    QmlHarness::process(300);
    EXPECT_FALSE(shown(QStringLiteral("receiptSheet")));
}

// A run that goes otherwise than planned: the first folder shrank between
// the scan and the move, the second refuses to move, the third moves whole.
// Progress credits each moved item its planned size, so the live figure
// runs past what the result finally holds.
class ShrinkingAndRefusingDeleter final : public CleaningDeleter {
public:
    // Less than the 10 MB the test plans for the first folder, so the plan and the result differ.
    static constexpr std::int64_t shrunkBytes = 4'000'000;

    // The position in the list decides the outcome. With planned sizes of 10, 5 and 3 MB, progress
    // credits 10 + 3 = 13 MB, while the report ends with 4 + 3 = 7 MB moved and one failure.
    DeletionReport deleteItems(const std::vector<std::filesystem::path>& urls, const FileDeleter::NameMap&,
                               const FileDeleter::SizeMap& sizes, const FileDeleter::NameMap&,
                               const DeletionProgressHandler& onProgress) override {
        DeletionReport report;
        report.id = "shrinking";
        report.timestamp = Clock::shared()->now();
        for (std::size_t index = 0; index < urls.size(); ++index) {
            const auto& url = urls[index];
            if (onProgress) onProgress(DeletionProgressEvent::itemStarted(url.filename().string()));
            // A path without a known size is planned as 0 bytes.
            const auto planned = sizes.contains(url.string()) ? sizes.at(url.string()) : 0;
            // The refused item was announced as started but never as finished, so progress gets no
            // credit for its 5 MB.
            if (index == 1) {
                report.failedItems.push_back(FailedDeletionItem::make(
                    url.string(), url.filename().string(), CleanFailureReason::inUse, planned, DeletionRoute::cache()));
                continue;
            }
            const auto moved = index == 0 ? shrunkBytes : planned;
            report.deletedItems.push_back(DeletedItem::make(url.string(), moved, std::nullopt, true));
            report.bytesMovedToTrash += moved;
            // Passes on the planned size and not the moved one; for the first folder that is 10 MB
            // against 4.
            if (onProgress) onProgress(DeletionProgressEvent::itemFinished(planned));
        }
        return report;
    }
    // Same behaviour as deleteItems, so the outcome does not depend on which of the two calls the
    // store makes. The progress handler is passed on as well.
    DeletionReport deleteUserSelectedFiles(const std::vector<std::filesystem::path>& urls,
                                           const FileDeleter::NameMap& names, const FileDeleter::SizeMap& sizes,
                                           const FileDeleter::PathSet&, const FileDeleter::PathSet&,
                                           const DeletionProgressHandler& onProgress) override {
        return deleteItems(urls, names, sizes, {}, onProgress);
    }
    // Ignores its arguments and reports the item as gone.
    RetryOutcome retryDeleteItem(const std::filesystem::path&, const std::string&, int64_t, DeletionRoute,
                                 const std::optional<std::string>&) override {
        return RetryOutcome::gone();
    }
};

class CleanupOverlayFiguresTest : public CleanupPresentationsTest {
protected:
    // The deleter has to be in place first, because the base SetUp builds the store from it.
    void SetUp() override {
        replacedDeleter = std::make_shared<ShrinkingAndRefusingDeleter>();
        CleanupPresentationsTest::SetUp();
    }
};

TEST_F(CleanupOverlayFiguresTest, TheFinalFigureIsWhatMovedAndTheBarIsFullOnceTheRunEnds) {
    store->setDeletionSheetCandidates(KestroStore::Candidates{candidateAt(caches("shrinks"), 10'000'000),
                                                              candidateAt(caches("refuses"), 5'000'000),
                                                              candidateAt(caches("moves"), 3'000'000)});
    store->setShowDeletionSheet(true);
    QmlHarness::process(300);
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->lastDeletionReport().has_value(); }, 30'000));

    const auto moved = store->lastDeletionReport()->bytesMovedToTrash;
    // 4 MB of the shrunken folder plus 3 MB of the third one. The refused 5 MB must not appear.
    ASSERT_EQ(moved, ShrinkingAndRefusingDeleter::shrunkBytes + 3'000'000);
    // Formatted by the class that also words the celebration, so the comparison does not repeat
    // the number format.
    const QString movedText = CelebrationTexts().bytesText(static_cast<double>(moved));
    // Looked up regardless of drawing, as the figure may not be on screen at this moment.
    auto* figure = anyItem(QStringLiteral("figure"));
    ASSERT_TRUE(figure);
    // The figure counts up to its final value: wait for it to land.
    EXPECT_TRUE(QTest::qWaitFor([&] { return figure->property("text").toString() == movedText; }, 30'000))
        << figure->property("text").toString().toStdString() << " shown for " << movedText.toStdString();
    auto* controller = presenter->cleanupSummary();
    ASSERT_TRUE(controller);
    // The controller must settle on the real 7 MB, although progress had credited 13.
    EXPECT_EQ(controller->displayedBytes(), moved);
    EXPECT_EQ(controller->figureText(), movedText);

    // Full although less moved than was planned: the run has ended.
    EXPECT_DOUBLE_EQ(controller->displayedFraction(), 1.0);
    auto* fill = anyItem(QStringLiteral("progressFill"));
    ASSERT_TRUE(fill);
    auto* bar = fill->parentItem();
    // Before layout both widths are 0 and would compare as full, hence the check for a positive
    // bar width. Half a pixel is allowed for rounding.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->width() > 0 && fill->width() >= bar->width() - 0.5; }, 30'000))
        << fill->width() << " of " << bar->width();
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("cleanupOverlay.done")) != nullptr; }));
    // Looks once more after a while: a late progress update must not move the figure away from its
    // final value.
    QmlHarness::process(600);
    EXPECT_EQ(figure->property("text").toString(), movedText);
    screenshot(QStringLiteral("cleanup-summary-overlay-partial"));
}

TEST_F(CleanupPresentationsTest, TheReceiptShowsItsLinesAndReturnClosesIt) {
    DeletionReport report;
    report.id = "receipt";
    report.bytesMovedToTrash = 2'000'000;
    // The items are 1 byte each while the report states 2 MB, so the size line can only come from
    // the report's total. The items supply just the count, and equal paths are counted separately.
    for (int i = 0; i < 3; ++i) report.deletedItems.push_back(DeletedItem::make("/m", 1, {}, true));
    // No removal session is set, so the report leads to a receipt and not to a summary overlay.
    store->setLastDeletionReport(report);
    QmlHarness::process(500);

    ASSERT_TRUE(shown(QStringLiteral("receiptSheet")));
    EXPECT_EQ(shown(QStringLiteral("receiptSheet.line.movedBytes"))->property("text").toString(),
              "2 MB moved to Trash");
    EXPECT_EQ(shown(QStringLiteral("receiptSheet.line.movedCount"))->property("text").toString(),
              "3 items moved to Trash");
    // The report holds no items removed directly, so that line is left out and not shown with a
    // zero.
    EXPECT_FALSE(shown(QStringLiteral("receiptSheet.line.removed")));
    screenshot(QStringLiteral("cleanup-receipt"));
    key(Qt::Key_Return);
    QmlHarness::process(300);
    EXPECT_FALSE(shown(QStringLiteral("receiptSheet")));
    // Return has to drop the receipt in the presenter too, not only hide the sheet.
    EXPECT_FALSE(presenter->receipt());
}

TEST_F(CleanupPresentationsTest, AnErrorAlertClosesThroughItsButton) {
    store->setErrorMessage(std::string("Brisklet couldn't save your exclusions."));
    QmlHarness::process(300);
    auto* ok = shown(QStringLiteral("alert.error.confirm"));
    ASSERT_TRUE(ok);
    screenshot(QStringLiteral("cleanup-error-alert"));
    // Clicks the middle of the button, so the test does not depend on its size.
    QTest::mouseClick(quickWindow, Qt::LeftButton, {}, ok->mapToScene({ok->width() / 2, ok->height() / 2}).toPoint());
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(CleanupPresentationsTest, TheBadgeShowsWhileARemovalRunsWithoutAnOverlay) {
    // Only the flag is set and no session, so there is no overlay to show the progress and the
    // badge takes over.
    store->setIsDeleting(true);
    QmlHarness::process(100);
    ASSERT_TRUE(shown(QStringLiteral("removalBadge")));
    screenshot(QStringLiteral("cleanup-removal-badge"));
    store->setIsDeleting(false);
    QmlHarness::process(100);
    EXPECT_FALSE(shown(QStringLiteral("removalBadge")));
}

}  // namespace
}  // namespace vantorel::Cleanup
