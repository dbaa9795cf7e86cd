/*
 * Exercises the search field and the Find action behind it with key and mouse events in an active
 * window. Performing the window's action in the shared FindActions focuses the field and selects
 * its text, and while the field has focus one OutsideClickMonitor is installed to end editing on a
 * press elsewhere. The tests also check that neither stays behind once the field is gone.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "Views/Kit/FindActions.h"
#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel {
namespace {

using fixtures::AppearanceOverride;
using fixtures::child;
using fixtures::QmlHarness;
using kit::FindActions;
using kit::OutsideClickMonitor;

// A window with a search field at the top and a list row below it.
class CapsuleSearchField : public fixtures::KitTest {
protected:
    void SetUp() override {
        window_ = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    width: 400; height: 300; visible: true
    property alias field: field
    CapsuleSearchField { id: field; x: 20; y: 20; width: 240; prompt: "Search apps"; query: "slack" }
    Rectangle { objectName: "row"; x: 20; y: 120; width: 300; height: 40 }
})"));
        ASSERT_TRUE(window_);
        // Key events and focus need an active window, so setup waits for the activation before a
        // test starts typing.
        window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        field = window_->property("field").value<QQuickItem*>();
        input = qobject_cast<QQuickItem*>(child(field, "input"));
        ASSERT_TRUE(field && input);
    }
    QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(window_.get()); }
    bool focused() const { return field->property("isFocused").toBool(); }
    QString selectedText() const { return input->property("selectedText").toString(); }
    void press(Qt::Key key) { QTest::keyClick(window(), key); }

    // The window owns the QML tree; field and input are borrowed and go stale once the window or
    // the field is deleted.
    std::unique_ptr<QObject> window_;
    QQuickItem* field = nullptr;
    QQuickItem* input = nullptr;
};

TEST_F(CapsuleSearchField, FindFocusesTheFieldAndSelectsAllOfItsText) {
    ASSERT_FALSE(focused());
    ASSERT_TRUE(FindActions::shared().isAvailable(window()));
    EXPECT_TRUE(FindActions::shared().perform(window()));
    QmlHarness::process(20);
    EXPECT_TRUE(focused());
    EXPECT_EQ(selectedText(), QStringLiteral("slack"));

    // Dropping the selection while the focus stays shows that Find selects the text itself, not
    // through a change of focus.
    QMetaObject::invokeMethod(input, "deselect");
    ASSERT_EQ(selectedText(), QString());
    EXPECT_TRUE(FindActions::shared().perform(window()));
    QmlHarness::process(20);
    EXPECT_EQ(selectedText(), QStringLiteral("slack")) << "a focused field selects all again";
}

TEST_F(CapsuleSearchField, EscapeClearsTheTextThenEndsEditing) {
    FindActions::shared().perform(window());
    QmlHarness::process(20);
    press(Qt::Key_Escape);
    EXPECT_EQ(field->property("query").toString(), QString());
    EXPECT_TRUE(focused()) << "clearing keeps the focus";
    press(Qt::Key_Escape);
    EXPECT_FALSE(focused());
}

TEST_F(CapsuleSearchField, ClearButtonOnlyWhileThereIsTextAndItKeepsFocus) {
    AppearanceOverride still(QStringLiteral("light"), /*reduceMotion=*/true);
    auto* clear = child(field, "clearButton");
    EXPECT_TRUE(clear->property("visible").toBool());
    // Raises the signal directly, so no mouse press reaches the window. Nothing has focused the
    // field yet in this test, so the focus expected below comes from clearing.
    QMetaObject::invokeMethod(clear, "clicked");
    EXPECT_EQ(field->property("query").toString(), QString());
    EXPECT_TRUE(focused());
    EXPECT_FALSE(clear->property("visible").toBool());
    // Typing goes to the focused item, so this proves the focus is usable as well as reported.
    QTest::keyClick(window(), 'z');
    EXPECT_EQ(field->property("query").toString(), QStringLiteral("z"));
    EXPECT_TRUE(clear->property("visible").toBool());
}

TEST_F(CapsuleSearchField, APressElsewhereEndsEditingAndAPressInTheTextDoesNot) {
    FindActions::shared().perform(window());
    QmlHarness::process(20);
    ASSERT_EQ(OutsideClickMonitor::installedCount(), 1);
    // Mouse events take window coordinates, so the input's centre is mapped to the scene first.
    const QPointF inText = input->mapToScene(QPointF(input->width() / 2, input->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, {}, inText.toPoint());
    EXPECT_TRUE(focused());
    // This point lies inside the row, which spans 20 to 320 across and 120 to 160 down.
    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(100, 140));
    EXPECT_FALSE(focused());
    EXPECT_EQ(OutsideClickMonitor::installedCount(), 0) << "the monitor goes with the focus";
}

TEST_F(CapsuleSearchField, NoMonitorOrFindActionOutlivesTheField) {
    FindActions::shared().perform(window());
    QmlHarness::process(20);
    ASSERT_EQ(OutsideClickMonitor::installedCount(), 1);
    // Deleted while focused, the state in which a monitor is installed. A QObject leaves its
    // parent when deleted, so the window will not delete it again; field and input must not be
    // used from here on.
    delete field;
    QmlHarness::process();
    EXPECT_EQ(OutsideClickMonitor::installedCount(), 0);
    EXPECT_FALSE(FindActions::shared().isAvailable(window()));
    EXPECT_FALSE(FindActions::shared().perform(window()));
}

TEST(FindActions, AWindowWithoutAFieldHasNoFindAndAPublisherOnlyWithdrawsItsOwn) {
    QmlHarness harness;
    QWindow window;
    QObject first;
    QObject second;
    auto& actions = FindActions::shared();
    EXPECT_FALSE(actions.isAvailable(&window));
    harness.engine().globalObject().setProperty(QStringLiteral("findCalls"), 0);
    const QJSValue action = harness.engine().evaluate(QStringLiteral("(function () { findCalls += 1 })"));
    actions.publish(&window, &first, action);
    actions.publish(&window, &second, action);
    // The entry now belongs to the second publisher, so a late withdrawal by the replaced one
    // leaves it alone.
    actions.withdraw(&first);
    EXPECT_TRUE(actions.isAvailable(&window)) << "the latest publisher holds the entry";
    EXPECT_TRUE(actions.perform(&window));
    const int calls = harness.engine().globalObject().property(QStringLiteral("findCalls")).toInt();
    // Both publishers pass the same function, so the count shows that one perform runs one action,
    // not whose it was.
    EXPECT_EQ(calls, 1);
    actions.withdraw(&second);
    EXPECT_FALSE(actions.isAvailable(&window));
}

}  // namespace
}  // namespace vantorel
