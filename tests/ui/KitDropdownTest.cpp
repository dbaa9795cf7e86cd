/*
 * Drives a dropdown in a real window with synthetic mouse and key events and reads the outcome
 * from properties. The fixture builds the scene and finds two windows, the main one and the panel
 * that holds the list. Events are delivered synchronously, and the event loop then runs briefly so
 * that visibility and bindings can settle. The scene records what gets past the dropdown, namely
 * chosen options and Escape presses, so tests can also prove that nothing was reported. The last
 * test checks the sort menu without a window of its own.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

#include "support/QmlHarness.h"
#include "ui/KitFixtures.h"

namespace vantorel {
namespace {

using fixtures::QmlHarness;

// A window with a dropdown whose trigger is a plain 40 by 20 item at (20, 30)
// and an item that records the Escape presses that reach the window.
const char* kScene = R"(
import QtQuick
import QtQuick.Window
import Vantorel

Window {
    width: 400; height: 300; visible: true
    property alias dropdown: dd
    property int escapes: 0
    property var chosen: []
    property bool secondEnabled: true

    Item {
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: escapes += 1
    }
    AppDropdown {
        id: dd
        x: 20; y: 30
        options: ["One", "Two", "Three"]
        selection: "One"
        isOptionEnabled: function (option) { return option !== "Two" || secondEnabled }
        onSelected: option => chosen = chosen.concat([option])
        trigger: Rectangle { implicitWidth: 40; implicitHeight: 20; color: "gray" }
    }
}
)";

// Holds the scene for one test. Only windowObject and the harness own anything; window, dropdown
// and panel are borrowed pointers into the scene. The harness is declared first so that it is
// destroyed last and its engine outlives the objects. SetUp finds each pointer through the one
// before it, and a failed assertion there keeps the test body from running.
class Dropdown : public ::testing::Test {
protected:
    void SetUp() override {
        windowObject = harness.create(QString::fromLatin1(kScene));
        ASSERT_TRUE(windowObject);
        window = qobject_cast<QQuickWindow*>(windowObject.get());
        ASSERT_TRUE(window);
        window->requestActivate();
        QmlHarness::process(20);
        dropdown = windowObject->property("dropdown").value<QQuickItem*>();
        ASSERT_TRUE(dropdown);
        panel = dropdown->property("panel").value<QQuickWindow*>();
        ASSERT_TRUE(panel);
    }

    bool isOpen() const { return dropdown->property("isOpen").toBool(); }
    // Calls the QML function by name, as it has no C++ declaration. A failed call goes unnoticed
    // here and shows up only in a later isOpen() check.
    void toggle() {
        QMetaObject::invokeMethod(dropdown, "toggle");
        QmlHarness::process(10);
    }
    // The point is in the target window's own coordinates, and the global position is derived from
    // it. Press and release both go to the target, even if the press already closed the list.
    void click(QWindow* target, QPointF at) {
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The buttons argument is the state after the event, so the left button is held during
            // the press and no button during the release.
            QMouseEvent event(type, at, at, target->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        }
        QmlHarness::process(10);
    }
    // Sends the key to the main window even while the list is open, so closing on Escape has to
    // work from there.
    void pressEscape() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
        QmlHarness::process(10);
    }
    // The option rows in the order they are drawn.
    QList<QQuickItem*> rows() const {
        QList<QQuickItem*> found;
        // Recognises a row by its two properties and walks the items depth first, in child order.
        // It is a std::function because a lambda cannot call itself by name.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->property("isSelected").isValid() && item->property("label").isValid()) found << item;
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(panel->contentItem());
        return found;
    }

    QmlHarness harness;
    std::unique_ptr<QObject> windowObject;
    QQuickWindow* window = nullptr;
    QQuickItem* dropdown = nullptr;
    QQuickWindow* panel = nullptr;
};

// The width is the larger of 62 and the trigger's own: a trigger of 40 gives 62, one of 120 gives
// 120.
TEST_F(Dropdown, AnEmptyListIsAsWideAsItsTriggerButAtLeast62) {
    dropdown->setProperty("options", QVariantList{});
    EXPECT_DOUBLE_EQ(dropdown->property("popupWidth").toDouble(), 62);
    dropdown->setWidth(120);
    EXPECT_DOUBLE_EQ(dropdown->property("popupWidth").toDouble(), 120);
    toggle();
    EXPECT_DOUBLE_EQ(panel->width(), 120);
    EXPECT_DOUBLE_EQ(panel->height(), 12) << "only its padding";
}

TEST_F(Dropdown, OpensFourPointsBelowItsTriggerWithTheCurrentChoiceChecked) {
    toggle();
    ASSERT_TRUE(isOpen());
    EXPECT_TRUE(panel->isVisible());
    const QPointF trigger = dropdown->mapToGlobal(QPointF(0, 0));
    // The trigger is 20 high and the gap is 4, so the panel's top lies 24 below the trigger's top.
    // Window positions are whole numbers, hence the casts.
    EXPECT_EQ(panel->position(), QPoint(int(trigger.x()), int(trigger.y() + 20 + 4)));
    const auto list = rows();
    ASSERT_EQ(list.size(), 3);
    EXPECT_TRUE(list[0]->property("isSelected").toBool());
    EXPECT_FALSE(list[1]->property("isSelected").toBool());
}

TEST_F(Dropdown, ClosesOnAClickOutsideAndOnEscapeWhichGoesNoFurther) {
    toggle();
    // The trigger covers x 20 to 60 and y 30 to 50, so this point in the main window misses it.
    click(window, QPointF(300, 250));
    EXPECT_FALSE(isOpen());
    EXPECT_FALSE(panel->isVisible());

    toggle();
    ASSERT_TRUE(isOpen());
    pressEscape();
    EXPECT_FALSE(isOpen());
    // Still 0, because the dropdown used the key press up when it closed.
    EXPECT_EQ(windowObject->property("escapes").toInt(), 0);

    pressEscape();
    EXPECT_EQ(windowObject->property("escapes").toInt(), 1) << "with the list closed Escape reaches the window";
}

// (30, 40) lies on the trigger. The second click must not close the list as an outside click and
// then open it again as a click on the trigger.
TEST_F(Dropdown, ClickingTheTriggerOfAnOpenListClosesItForGood) {
    click(window, QPointF(30, 40));
    ASSERT_TRUE(isOpen());
    click(window, QPointF(30, 40));
    EXPECT_FALSE(isOpen());
}

TEST_F(Dropdown, ClicksInsideTheListKeepItOpenUntilAnEnabledOptionIsChosen) {
    toggle();
    // The scene's isOptionEnabled reads this property, so the open rows must pick up the change
    // without being opened again.
    windowObject->setProperty("secondEnabled", false);
    QmlHarness::process(10);
    const auto list = rows();
    ASSERT_EQ(list.size(), 3);
    EXPECT_FALSE(list[1]->property("isEnabled").toBool());
    EXPECT_DOUBLE_EQ(list[1]->property("opacity").toDouble(), 0.4);

    // Scene coordinates of the row inside the panel, which is what click() expects with the panel
    // as its target. The point is used again after the row is enabled.
    const QPointF second = list[1]->mapToScene(QPointF(10, list[1]->height() / 2));
    click(panel, second);
    EXPECT_TRUE(isOpen()) << "a disabled row takes no click";
    EXPECT_TRUE(windowObject->property("chosen").toList().isEmpty());

    windowObject->setProperty("secondEnabled", true);
    QmlHarness::process(10);
    // Uses the row found earlier, so rows must be updated in place and not rebuilt.
    EXPECT_TRUE(list[1]->property("isEnabled").toBool()) << "the row turns enabled while the list stays open";
    click(panel, second);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(windowObject->property("chosen").toList(), QVariantList{QStringLiteral("Two")});
}

// Calls choose directly and runs no event loop after disabling the option, so the check has to
// happen at the moment of choosing and not rely on the row's state.
TEST_F(Dropdown, AnOptionDisabledAfterOpeningIsNotReported) {
    toggle();
    windowObject->setProperty("secondEnabled", false);
    // Untyped parameters of a QML function are QVariants, so the argument must be wrapped as one.
    QMetaObject::invokeMethod(dropdown, "choose", Q_ARG(QVariant, QStringLiteral("Two")));
    EXPECT_TRUE(windowObject->property("chosen").toList().isEmpty());
    EXPECT_TRUE(isOpen());
}

TEST_F(Dropdown, ClosesWhenItsWindowCloses) {
    toggle();
    window->close();
    QmlHarness::process(10);
    EXPECT_FALSE(isOpen());
}

// The trigger shows a short name such as "Name", while optionLabel gives the long form for the
// list. Both come from the same option key.
TEST(AppSortMenu, ShowsTheShortNameAndListsTheLongOnes) {
    QmlHarness harness;
    auto menu =
        harness.createType(QStringLiteral("AppSortMenu"), {{QStringLiteral("selection"), QStringLiteral("sizeDesc")}});
    ASSERT_TRUE(menu);
    auto* trigger = menu->property("trigger").value<QObject*>();
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->property("text").toString(), QStringLiteral("Largest"));
    EXPECT_EQ(trigger->property("systemImage").toString(), QStringLiteral("arrow.up.arrow.down"));
    EXPECT_EQ(menu->property("options").toStringList(),
              (QStringList{"sizeDesc", "sizeAsc", "dateNewest", "dateOldest", "nameAZ"}));

    // Nothing handles the choice here, so the menu must update its selection itself, and the
    // trigger's text has to follow.
    QMetaObject::invokeMethod(menu.get(), "choose", Q_ARG(QVariant, QStringLiteral("nameAZ")));
    EXPECT_EQ(menu->property("selection").toString(), QStringLiteral("nameAZ"));
    EXPECT_EQ(trigger->property("text").toString(), QStringLiteral("Name"));
    // optionLabel is a JavaScript function held in a property, so it is unwrapped as a QJSValue to
    // be called from C++.
    QJSValue label = menu->property("optionLabel").value<QJSValue>();
    EXPECT_EQ(label.call({QStringLiteral("dateOldest")}).toString(), QStringLiteral("Date modified (oldest first)"));
}

}  // namespace
}  // namespace vantorel
