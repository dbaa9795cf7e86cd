/*
 * Builds the celebration overlay from QML over a controller of an already finished session and
 * checks what it shows by reading properties of items found by object name. Each fixture test
 * first calls show(), which replaces the session, the controller and the overlay together, so item
 * pointers taken before a second call must not be used after it. The services object outlives
 * these replacements: tests prepare its state before show() and afterwards read from it which
 * retries and links the overlay asked for. Clicks are sent as signals, and the event loop has to
 * run before changed bindings are read.
 */
#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>

#include "Services/Deletion/State/DeletionSession.h"
#include "Utilities/TimeTagline.h"
#include "Views/Kit/ControlVariants.h"
#include "support/QmlHarness.h"
#include "ui/CelebrationFixtures.h"
#include "ui/KitFixtures.h"

namespace vantorel {
namespace {

using fixtures::child;
using fixtures::failure;
using fixtures::FakeCelebrationServices;
using fixtures::installLeftover;
using fixtures::ManualTimeline;
using fixtures::QmlHarness;
using Reason = CleanFailureReason;

// The overlay over a controller of a finished session, in a 980 by 700 frame.
class CelebrationViewsTest : public ::testing::Test {
protected:
    QObject* show(std::int64_t bytes, int moved, std::vector<CleanFailureItem> failed) {
        overlay.reset();  // before the controller it binds to
        // The 2 is the duration that the tagline test compares through TimeTagline::timeText(2),
        // so both have to change together.
        session = std::shared_ptr<DeletionSession>(
            DeletionSession::completed(bytes, 2, moved, 0, std::move(failed), std::nullopt));
        CelebrationController::Options options;
        // Pins the motion setting, so the tests do not depend on what the options would otherwise
        // use.
        options.reduceMotion = [] { return false; };
        controller = std::make_unique<CelebrationController>(session, options, services, timeline);
        // The unique_ptr owns the controller. Without this mark the QML engine could take
        // ownership of a parentless object handed to it and delete it a second time.
        QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
        overlay = harness.createType(
            QStringLiteral("SafeCleanupCelebrationOverlay"),
            {{"controller", QVariant::fromValue(controller.get())}, {"width", 980}, {"height", 700}});
        QmlHarness::process();
        return overlay.get();
    }

    // A missing item gives a readable text instead of a null access, so the comparison in the test
    // fails and shows why.
    QString textOf(const char* name) {
        auto* object = child(overlay.get(), name);
        return object ? object->property("text").toString() : QStringLiteral("<missing>");
    }
    // isVisible() also takes hidden ancestors into account. A missing item counts as not shown, so
    // expecting false passes for an item that was never created as well.
    bool isShown(const char* name) {
        auto* item = qobject_cast<QQuickItem*>(child(overlay.get(), name));
        return item && item->isVisible();
    }

    // Members are destroyed in reverse order: the overlay goes before the controller it binds to,
    // and the harness that created it goes last.
    QmlHarness harness;
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    std::shared_ptr<FakeCelebrationServices> services = std::make_shared<FakeCelebrationServices>();
    std::shared_ptr<DeletionSession> session;
    std::unique_ptr<CelebrationController> controller;
    std::unique_ptr<QObject> overlay;
};

TEST_F(CelebrationViewsTest, ConfettiIsDrawnAboveTheSheetAndTakesNothing) {
    ASSERT_TRUE(show(3'000'000'000, 3, {}));
    auto* confetti = qobject_cast<QQuickItem*>(child(overlay.get(), "confetti"));
    ASSERT_TRUE(confetti);
    EXPECT_TRUE(confetti->property("active").toBool());
    // A disabled item receives no mouse input, so clicks reach the sheet under the confetti.
    EXPECT_FALSE(confetti->isEnabled());
    auto* root = qobject_cast<QQuickItem*>(overlay.get());
    const auto layers = root->childItems();
    // Finds the sheet by its shape, not by name: the first child that has a color and more than
    // one child of its own. If none matches, the index equals the number of children and the
    // comparison below fails, as no confetti index can exceed it.
    const auto sheetIndex = std::find_if(layers.begin(), layers.end(),
                                         [](QQuickItem* item) {
                                             return item->property("color").isValid() && item->childItems().size() > 1;
                                         }) -
                            layers.begin();
    EXPECT_GT(layers.indexOf(confetti), sheetIndex);
    // 980 is the overlay width set in show(), so the confetti spans the whole frame.
    EXPECT_EQ(confetti->width(), 980);
}

TEST_F(CelebrationViewsTest, FigureHeaderDrawsTheWholeStrokeAndTheDurationOfTheCleanup) {
    ASSERT_TRUE(show(3'000'000'000, 3, {}));
    controller->appear();
    // The progress is compared with exactly 1 below, so this wait has to outlast the stroke's
    // animation.
    QmlHarness::process(800);
    auto* checkmark = child(overlay.get(), "checkmark");
    ASSERT_TRUE(checkmark);
    EXPECT_DOUBLE_EQ(checkmark->property("progress").toDouble(), 1);
    auto* tagline = child(overlay.get(), "timeTagline");
    ASSERT_TRUE(tagline);
    EXPECT_EQ(tagline->property("timeText").toString().toStdString(), TimeTagline::timeText(2));
    // Sizes use decimal units: 3,000,000,000 bytes read as 3 GB, where units of 1024 would give
    // about 2.8.
    EXPECT_EQ(textOf("figure"), "3 GB");
}

TEST_F(CelebrationViewsTest, SingleFailureIsToldByTheHeaderWithRetryAndDone) {
    // Nothing moved and there is one failure, so the header tells the failure itself and the
    // separate card stays hidden.
    ASSERT_TRUE(show(0, 0, {failure("a", Reason::inUse, "Slack")}));
    EXPECT_EQ(textOf("outcomeTitle"), "Couldn't remove Slack");
    EXPECT_EQ(textOf("outcomeSubtitle"), "An app is still using this. Quit it and clean again.");
    EXPECT_FALSE(isShown("failureCard"));
    EXPECT_TRUE(isShown("footerAction"));
    EXPECT_EQ(textOf("footerAction"), "Retry");
    // Done steps back to the secondary role while Retry stands beside it. The next test has no
    // Retry, and there Done is primary.
    EXPECT_EQ(child(overlay.get(), "doneButton")->property("role").toInt(), kit::ButtonRole::Secondary);

    auto* action = child(overlay.get(), "footerAction");
    // Emits the signal directly, without a pointer event. This does not depend on layout, but it
    // would also go through on a disabled button, which is why the enabled state is checked
    // separately.
    QMetaObject::invokeMethod(action, "clicked");
    // Must be fatal, since the first entry is indexed below.
    ASSERT_EQ(services->singleRetries.size(), 1u);
    QmlHarness::process();
    // A pending attempt locks Retry against a second start, while Done stays usable so the overlay
    // can be left meanwhile.
    EXPECT_FALSE(action->property("enabled").toBool());
    EXPECT_TRUE(child(overlay.get(), "doneButton")->property("enabled").toBool());
    // An empty answer ends the attempt as not removed, which the note then reports.
    services->singleRetries[0]->resolve(std::nullopt);
    QmlHarness::process();
    EXPECT_EQ(textOf("outcomeNote"), "Tried again, still couldn't remove it.");
}

TEST_F(CelebrationViewsTest, SystemProtectedFailureLeavesOnlyDoneAsPrimary) {
    ASSERT_TRUE(show(0, 0, {failure("a", Reason::systemProtected)}));
    EXPECT_FALSE(isShown("footerAction"));
    EXPECT_EQ(child(overlay.get(), "doneButton")->property("role").toInt(), kit::ButtonRole::Primary);
}

TEST_F(CelebrationViewsTest, FailureCardScrollsFromFiveRowsAndOffersRetryAllFromTwoRetryable) {
    struct Case {
        std::vector<CleanFailureItem> failed;
        bool scrolls;
        bool retryAll;
    };
    // Around both thresholds: two rows with only one retryable reason give neither scrolling nor
    // Retry All; four rows with two retryable reasons (in use, unknown) give Retry All; a fifth
    // row adds scrolling.
    const Case cases[] = {
        {{failure("a", Reason::inUse), failure("b", Reason::needsFullDiskAccess)}, false, false},
        {{failure("a", Reason::inUse), failure("b", Reason::unknown), failure("c", Reason::systemProtected),
          failure("d", Reason::safetySkipped)},
         false,
         true},
        {{failure("a", Reason::inUse), failure("b", Reason::unknown), failure("c", Reason::systemProtected),
          failure("d", Reason::safetySkipped), failure("e", Reason::keptForOtherApp)},
         true,
         true},
    };
    for (const auto& c : cases) {
        // Something was removed, so the card keeps its header row.
        ASSERT_TRUE(show(500, 1, c.failed));
        SCOPED_TRACE(c.failed.size());
        auto* card = qobject_cast<QQuickItem*>(child(overlay.get(), "failureCard"));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->property("scrolls").toBool(), c.scrolls);
        auto* scroll = qobject_cast<QQuickItem*>(child(card, "rowsScroll"));
        ASSERT_TRUE(scroll);
        // Checks both directions: a scrolling list is exactly 212 high, and a shorter one must
        // have some other height.
        EXPECT_EQ(scroll->height() == 212, c.scrolls) << scroll->height();
        EXPECT_EQ(isShown("retryAll"), c.retryAll);
        // The header counts all failures, including those that cannot be retried.
        EXPECT_EQ(child(card, "cardHeaderText")->property("text").toString().toStdString(),
                  std::to_string(c.failed.size()) + " items couldn't be cleaned");
    }
}

TEST_F(CelebrationViewsTest, RetryAllIsOffWhileARetryRuns) {
    // Two retryable failures are the fewest for which Retry All is offered.
    ASSERT_TRUE(show(500, 1, {failure("a", Reason::inUse), failure("b", Reason::unknown)}));
    auto* retryAll = child(overlay.get(), "retryAll");
    ASSERT_TRUE(retryAll);
    EXPECT_TRUE(retryAll->property("enabled").toBool());
    QMetaObject::invokeMethod(retryAll, "clicked");
    QmlHarness::process();
    // One click starts a separate retry for each of the two items.
    EXPECT_EQ(services->singleRetries.size(), 2u);
    EXPECT_FALSE(retryAll->property("enabled").toBool());
    // Both attempts end without success, so both failures remain and the button has something to
    // retry again.
    for (auto* pending : services->singleRetries) pending->resolve(std::nullopt);
    QmlHarness::process();
    EXPECT_TRUE(retryAll->property("enabled").toBool());
}

TEST_F(CelebrationViewsTest, AdministratorPanelStandsBesideTheFigureOrInPlaceOfTheHeader) {
    // Set and refreshed before show(), so the new controller already finds the helper enabled.
    services->manager->current = HelperServiceStatus::enabled;
    services->helperStore->refresh();
    ASSERT_TRUE(show(500, 1, {failure("zoom", Reason::needsAdministrator, "Zoom")}));
    auto* footerPanel = child(overlay.get(), "footerPanel");
    ASSERT_TRUE(isShown("footerPanel"));
    EXPECT_FALSE(isShown("headerPanel"));
    // Looked up below its own panel, because the header panel uses the same child names.
    EXPECT_EQ(child(footerPanel, "panelPrimary")->property("text").toString(), "Remove Zoom");
    EXPECT_TRUE(child(footerPanel, "panelFinder")->property("visible").toBool());
    EXPECT_TRUE(isShown("figureHeader"));

    // With nothing moved there is no figure to show, and the panel takes the header's place. This
    // call also destroys the overlay that footerPanel pointed into.
    ASSERT_TRUE(show(0, 0, {installLeftover("pkg", Reason::needsAdministrator)}));
    EXPECT_FALSE(isShown("figureHeader"));
    auto* headerPanel = child(overlay.get(), "headerPanel");
    ASSERT_TRUE(isShown("headerPanel"));
    EXPECT_EQ(child(headerPanel, "panelPrimary")->property("text").toString(), "Move to Trash");
    EXPECT_FALSE(child(headerPanel, "panelFinder")->property("visible").toBool());
}

TEST_F(CelebrationViewsTest, SupportCardOpensTheLinkThroughItsOwner) {
    // The sentence names a passed milestone and not the exact total: 120 GB reads as over 100 GB.
    services->lifetimeBytes = 120'000'000'000;
    ASSERT_TRUE(show(3'000'000'000, 4, {}));
    controller->appear();
    QmlHarness::process();
    EXPECT_TRUE(isShown("supportCard"));
    EXPECT_EQ(textOf("supportSentence"), "Over 100 GB cleaned up with Brisklet");
    QMetaObject::invokeMethod(child(overlay.get(), "supportButton"), "clicked");
    QmlHarness::process();
    // The link arrives at the services object, which records it, so the overlay itself opens
    // nothing.
    EXPECT_EQ(services->openedLinks.size(), 1u);
    EXPECT_TRUE(isShown("supportThanks"));
    EXPECT_FALSE(isShown("supportButton"));
}

TEST(SupportFooterLink, ReportsTheClickAndShowsOnlyTheThanksOnceOpened) {
    QmlHarness harness;
    // The counter property makes the component's signal observable from C++.
    auto link = harness.create(QStringLiteral(R"(import QtQuick
import Vantorel
SupportFooterLink {
    property int opens: 0
    prefix: "Brisklet is free. "
    linkText: "Buy me a coffee"
    onOpenLink: opens += 1
})"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->property("text").toString(), "Brisklet is free. <a href=\"support\">Buy me a coffee</a>");
    // Stands in for a click on the link: a QML text emits this signal with the link's href.
    QMetaObject::invokeMethod(link.get(), "linkActivated", Q_ARG(QString, QStringLiteral("support")));
    EXPECT_EQ(link->property("opens").toInt(), 1);
    // The component only reports the click; its owner sets this flag, and only then do the thanks
    // replace the prefix and the link.
    link->setProperty("linkOpened", true);
    EXPECT_EQ(link->property("text").toString(), "Thanks, that means a lot.");
}

}  // namespace
}  // namespace vantorel
