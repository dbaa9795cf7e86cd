/*
 * Runs the invitation's QML against a store whose probe keeps refusing access, so it stays in its
 * asking state while the tests act on it. Most tests use the view built in SetUp, reach its model
 * through the view's property and count the "not now" signal in the window. The last test opens a
 * second window with the sheet, which follows the store's presented flag. Property changes reach
 * the items through bindings and events, so tests process events before they look.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "Services/Store/StoreFixture.h"
#include "Views/LookDeeper/LookDeeperModel.h"
#include "support/OtherPlatformWords.h"
#include "support/QmlHarness.h"

namespace vantorel::LookDeeper {
namespace {

class LookDeeperViewTest : public testing::StoreTest {
protected:
    void SetUp() override {
        access.granted->store(false);
        auto made = dependencies();
        made.liveFullDiskAccessProbe = [] { return false; };
        store = makeStore(std::move(made));
        window = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    readonly property alias view: view
    property int notNowCount: 0
    visible: true
    width: 700
    height: 640
    LookDeeperView {
        id: view
        anchors.fill: parent
        store: window.store
        onNotNow: window.notNowCount += 1
    }
})"),
                                {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}});
        // A fatal failure in SetUp keeps the test body from running, so the tests can use window,
        // quickWindow and view without checking them again.
        ASSERT_TRUE(window);
        quickWindow = qobject_cast<QQuickWindow*>(window.get());
        ASSERT_TRUE(quickWindow);
        view = window->property("view").value<QQuickItem*>();
        ASSERT_TRUE(view);
        fixtures::QmlHarness::process(50);
    }

    void TearDown() override {
        // The window goes first, while the store it is bound to still exists; the event processing
        // then lets deferred deletions finish.
        window.reset();
        fixtures::QmlHarness::process(100);
    }

    // Finds hidden items too, unlike shownItem(). The hint tests rely on this, as they need the
    // item before it is visible.
    QQuickItem* item(const char* name) const { return view->findChild<QQuickItem*>(name); }

    fixtures::QmlHarness harness;
    std::unique_ptr<KestroStore> store;
    std::unique_ptr<QObject> window;
    // This and view point into window's object tree and own nothing; both are invalid once window
    // is reset.
    QQuickWindow* quickWindow = nullptr;
    QQuickItem* view = nullptr;
};

TEST_F(LookDeeperViewTest, EscapeActsAsNotNow) {
    // Qt Quick delivers keys to the item with active focus, so the view has to hold it before
    // Escape is sent.
    view->forceActiveFocus();
    QTest::keyClick(quickWindow, Qt::Key_Escape);
    fixtures::QmlHarness::process(20);
    EXPECT_EQ(window->property("notNowCount").toInt(), 1);
}

TEST_F(LookDeeperViewTest, TheReturnHintAppearsOnlyAfterTheGrantButton) {
    auto* hint = item("lookDeeper.returnHint");
    ASSERT_TRUE(hint);
    // Hidden at first, so the visibility checked below can only come from letKestroIn().
    EXPECT_FALSE(hint->isVisible());
    auto* model = view->property("model").value<LookDeeperModel*>();
    ASSERT_TRUE(model);
    model->letKestroIn();
    fixtures::QmlHarness::process(20);
    EXPECT_TRUE(hint->isVisible());
}

// Only a reduced access shows the invitation. In the sheet and after a
// first clean in onboarding, before and after the grant button, it names
// only this system's things in what it shows and speaks.
TEST_F(LookDeeperViewTest, TheInvitationSpeaksOfThisSystem) {
    auto* model = view->property("model").value<LookDeeperModel*>();
    auto* hint = item("lookDeeper.returnHint");
    ASSERT_TRUE(model && hint);
    const struct {
        bool onboarding;
        bool grantAsked;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "onboarding " << c.onboarding << ", grant asked " << c.grantAsked);
        view->setProperty("isOnboarding", c.onboarding);
        // didClean follows onboarding, so the onboarding cases get the lead that starts with
        // "That" and the sheet case the one that starts with "Some".
        view->setProperty("didClean", c.onboarding);
        if (c.grantAsked) model->letKestroIn();
        // Waits until both the lead text and the hint match the case; otherwise the texts of the
        // case before could be collected.
        ASSERT_TRUE(fixtures::QmlHarness::processUntil([&] {
            return model->leadText().startsWith(QLatin1String(c.onboarding ? "That" : "Some")) &&
                   hint->isVisible() == c.grantAsked;
        }));
        const auto texts = fixtures::QmlHarness::shownTexts(view);
        // An empty list would let the loop below pass without checking a single text.
        EXPECT_FALSE(texts.isEmpty());
        for (const auto& text : texts)
            EXPECT_FALSE(text.contains(fixtures::otherPlatformWords())) << text.toStdString();
    }
}

// The sheet makes a fresh invitation each time the store presents it, and
// "Not now" inside it closes it and clears the store's flag.
TEST_F(LookDeeperViewTest, TheSheetShowsTheInvitationWhileTheStorePresentsIt) {
    auto sheetWindow = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: shown
    required property QtObject store
    visible: true
    width: 800
    height: 700
    LookDeeperSheet { store: shown.store }
})"),
                                      {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}});
    ASSERT_TRUE(sheetWindow);
    auto* shown = qobject_cast<QQuickWindow*>(sheetWindow.get());
    ASSERT_TRUE(shown);
    // The second round shows that closing the sheet leaves it able to open again.
    for (int presentation = 0; presentation < 2; ++presentation) {
        SCOPED_TRACE(presentation);
        store->setIsLookDeeperPresented(true);
        fixtures::QmlHarness::process(100);
        // Looked up anew in each round, because the previous invitation's button is no longer
        // there.
        auto* notNow = fixtures::QmlHarness::shownItem(shown->contentItem(), QStringLiteral("lookDeeper.notNow"));
        ASSERT_TRUE(notNow) << "the sheet shows no invitation";
        fixtures::QmlHarness::click(*shown, *notNow);
        fixtures::QmlHarness::process(100);
        // The click has to act in both directions: the store's flag is cleared and the invitation
        // leaves the window.
        EXPECT_FALSE(store->isLookDeeperPresented());
        EXPECT_FALSE(fixtures::QmlHarness::shownItem(shown->contentItem(), QStringLiteral("lookDeeper.notNow")));
    }
}

}  // namespace
}  // namespace vantorel::LookDeeper
