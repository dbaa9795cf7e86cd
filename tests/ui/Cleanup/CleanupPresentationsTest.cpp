#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "Services/Store/CleaningFixture.h"
#include "Views/Cleanup/WindowPresenter.h"
#include "support/PresentationsWindow.h"
#include "support/QmlHarness.h"

namespace vantorel::Cleanup {
namespace {

using namespace vantorel::testing;
using fixtures::QmlHarness;

// The presentations laid over a window of the main window's size, with a
// store of the test's.
class CleanupPresentationsTest : public CleaningTest {
protected:
    void SetUp() override {
        store = makeCleaningStore();
        window = createPresentationsWindow(harness, store.get());
        ASSERT_TRUE(window);
        quickWindow = qobject_cast<QQuickWindow*>(window.get());
        auto* presentations = window->findChild<QQuickItem*>(QStringLiteral("presentations"));
        ASSERT_TRUE(presentations);
        presenter = presentations->property("presenter").value<WindowPresenter*>();
        ASSERT_TRUE(presenter);
        quickWindow->requestActivate();
        QmlHarness::process(50);
    }

    // An item of the window shown on screen under that name, found in the
    // visual tree as the window draws it (popups and repeated items too).
    QQuickItem* shown(const QString& name) { return shownBelow(quickWindow->contentItem(), name); }

    static QQuickItem* shownBelow(QQuickItem* item, const QString& name) {
        if (!item || !item->isVisible() || item->opacity() <= 0) return nullptr;
        if (item->objectName() == name && item->width() > 0) return item;
        for (auto* child : item->childItems())
            if (auto* found = shownBelow(child, name)) return found;
        return nullptr;
    }

    void screenshot(const QString& name) {
        QDir folder(QStringLiteral(VANTOREL_SCREENSHOTS_DIR));
        folder.mkpath(QStringLiteral("."));
        const QImage image = quickWindow->grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(folder.filePath(name + QStringLiteral(".png"))));
    }

    void key(Qt::Key key) {
        QTest::keyClick(quickWindow, key);
        QmlHarness::process(50);
    }

    QmlHarness harness;
    std::unique_ptr<KestroStore> store;
    std::unique_ptr<QObject> window;
    QQuickWindow* quickWindow = nullptr;
    WindowPresenter* presenter = nullptr;
};

TEST_F(CleanupPresentationsTest, TheSheetListsTheSelectionAndEscapeCancelsIt) {
    auto safe = pathItem(caches("com.example.safe"), 1'200'000'000);
    auto check = pathItem(caches("com.example.check"), 300'000'000);
    check.safetyInfo = safety(SafetyLevel::medium);
    store->setCacheItems({safe, check});
    store->scanSelection().setCacheIDs({safe.id(), check.id()});
    store->setShowDeletionSheet(true);
    QmlHarness::process(400);

    ASSERT_TRUE(shown(QStringLiteral("deletionConfirmationSheet")));
    auto* confirm = shown(QStringLiteral("deletionConfirmationSheet.confirm"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->property("text").toString(), "Move 2 to Trash");
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_EQ(shown(QStringLiteral("deletionConfirmationSheet.sizeLine"))->property("text").toString(),
              "Moving 1.5 GB to Trash");
    auto* list = shown(QStringLiteral("deletionConfirmationSheet.list"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("count").toInt(), 5);  // two headers, a note, two cards
    screenshot(QStringLiteral("cleanup-deletion-sheet"));

    key(Qt::Key_Escape);
    EXPECT_FALSE(store->showDeletionSheet());
    QmlHarness::process(400);
    EXPECT_FALSE(shown(QStringLiteral("deletionConfirmationSheet")));
}

TEST_F(CleanupPresentationsTest, ReturnConfirmsOnlyWhileThereIsSomethingToRemove) {
    store->setDeletionSheetCandidates(KestroStore::Candidates{});
    store->setShowDeletionSheet(true);
    QmlHarness::process(300);
    auto* confirm = shown(QStringLiteral("deletionConfirmationSheet.confirm"));
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(confirm->isEnabled());
    key(Qt::Key_Return);
    EXPECT_TRUE(store->showDeletionSheet());

    store->setShowDeletionSheet(false);
    store->setDeletionSheetCandidates(KestroStore::Candidates{candidateAt(caches("a"), 10)});
    store->setShowDeletionSheet(true);
    QmlHarness::process(300);
    key(Qt::Key_Return);
    EXPECT_FALSE(store->showDeletionSheet());
    ASSERT_TRUE(waitUntil([&] { return deleter->recorded().size() == 1; }));
}

TEST_F(CleanupPresentationsTest, TheSummaryOverlayCoversTheWindowAndItsDoneLeadsToNoReceipt) {
    store->setDeletionSheetCandidates(KestroStore::Candidates{candidateAt(caches("a"), 10'000'000)});
    store->setShowDeletionSheet(true);
    QmlHarness::process(300);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("cleanupOverlay")) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("cleanupOverlay.done")) != nullptr; }));
    screenshot(QStringLiteral("cleanup-summary-overlay"));
    QTest::mouseClick(quickWindow, Qt::LeftButton, {},
                      shown(QStringLiteral("cleanupOverlay.done"))->mapToScene({10, 10}).toPoint());
    EXPECT_FALSE(store->manualDeletionSession());
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("cleanupOverlay")) == nullptr; }));
    QmlHarness::process(300);
    EXPECT_FALSE(shown(QStringLiteral("receiptSheet")));
}

TEST_F(CleanupPresentationsTest, TheReceiptShowsItsLinesAndReturnClosesIt) {
    DeletionReport report;
    report.id = "receipt";
    report.bytesMovedToTrash = 2'000'000;
    for (int i = 0; i < 3; ++i) report.deletedItems.push_back(DeletedItem::make("/m", 1, {}, true));
    store->setLastDeletionReport(report);
    QmlHarness::process(500);

    ASSERT_TRUE(shown(QStringLiteral("receiptSheet")));
    EXPECT_EQ(shown(QStringLiteral("receiptSheet.line.movedBytes"))->property("text").toString(),
              "2 MB moved to Trash");
    EXPECT_EQ(shown(QStringLiteral("receiptSheet.line.movedCount"))->property("text").toString(),
              "3 items moved to Trash");
    EXPECT_FALSE(shown(QStringLiteral("receiptSheet.line.removed")));
    screenshot(QStringLiteral("cleanup-receipt"));
    key(Qt::Key_Return);
    QmlHarness::process(300);
    EXPECT_FALSE(shown(QStringLiteral("receiptSheet")));
    EXPECT_FALSE(presenter->receipt());
}

TEST_F(CleanupPresentationsTest, AnErrorAlertClosesThroughItsButton) {
    store->setErrorMessage(std::string("Brisklet couldn't save your exclusions."));
    QmlHarness::process(300);
    auto* ok = shown(QStringLiteral("alert.error.confirm"));
    ASSERT_TRUE(ok);
    screenshot(QStringLiteral("cleanup-error-alert"));
    QTest::mouseClick(quickWindow, Qt::LeftButton, {}, ok->mapToScene({ok->width() / 2, ok->height() / 2}).toPoint());
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(CleanupPresentationsTest, TheBadgeShowsWhileARemovalRunsWithoutAnOverlay) {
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
