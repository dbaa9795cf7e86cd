/*
 * Supplies the set-up for tests of the Everything Else page. The first fixture replaces the
 * measuring scan with one that never reports, so the tests set the store's figures themselves
 * through measurement(), which plays scan events into a value in the order a run would send them.
 * The second fixture loads the page, or the overview row alone, into a QML window over the same
 * stores and offers lookups by object name. A test fills the stores, calls show() or showRow(),
 * then queries the items.
 */
#pragma once

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>
#include <thread>

#include "Views/EverythingElse/EverythingElsePageModel.h"
#include "support/QmlHarness.h"
#include "ui/PageStoresFixture.h"

namespace vantorel::everythingElse {

// Typed as 64-bit so that products such as 40 * everythingElseGB, which is 40,000,000,000, don't
// overflow a 32-bit int.
constexpr int64_t everythingElseGB = 1'000'000'000;

// A store over a temporary home, a disk of fixed figures (380 GB used of
// 500), a Trash over an empty folder of the home and a clock the test moves.
class EverythingElseFixture : public fixtures::PageStoresFixture {
protected:
    using Root = EverythingElseMeasureRoot;

    // A measurement asked for runs until it is stopped, reporting nothing.
    KestroStore::Dependencies storeDependencies() override {
        // Starts from the base fixture's dependencies and swaps this one scan source, leaving the
        // others as they were.
        auto held = dependencies();
        held.scanSources->everythingElse = [](ScanAccess) {
            // The body must keep polling the sink, since returning would end the stream and with
            // it the run. The 5 ms sleep bounds how long a cancelled run lingers without keeping a
            // core busy.
            return EventStream<EverythingElseMeasureEvent>::make([](auto& sink) {
                while (!sink.isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            });
        };
        return held;
    }

    // Paths are relative to the temporary home. The returned root is used both in the plan and in
    // the later event about it, so the two agree.
    Root root(const std::string& relative, EverythingElseGroup group, bool locked = false) const {
        return {group, home.path(relative), Root::Kind::children, locked, {}};
    }

    // Documents with two big folders and one small one, App Data with one
    // big folder, macOS's share; complete unless told otherwise.
    EverythingElseMeasurement measurement(bool complete = true, bool lockedMail = false) const {
        // The access level follows lockedMail, so a measurement with skipped roots also says that
        // it ran with limited access.
        EverythingElseMeasurement value(lockedMail ? ScanAccess::limited : ScanAccess::full);
        const auto documents = root("Documents", EverythingElseGroup::documents);
        const auto support = root("Library/Application Support", EverythingElseGroup::appData);
        std::vector<Root> roots{documents, support};
        // Planned against group order, so the locked line must sort them.
        const auto mail = root("Library/Mail", EverythingElseGroup::mailAndMessages, true);
        const auto photos = root("Pictures/Photos Library.photoslibrary", EverythingElseGroup::mediaLibraries, true);
        // Gives the plan mail, photos, Documents, Application Support.
        if (lockedMail) roots.insert(roots.begin(), {mail, photos});
        // The plan goes in first, because each Skipped and Measured event below refers to a root
        // listed in it.
        value.apply(EverythingElseMeasureEvents::Planned{roots});
        if (lockedMail) {
            value.apply(EverythingElseMeasureEvents::Skipped{mail, true});
            value.apply(EverythingElseMeasureEvents::Skipped{photos, true});
        }
        // With the folders below, a complete measurement adds up to 40 + 60 + 40 + 0.5 + 25 =
        // 165.5 GB. One that is not complete lacks the last 25 and comes to 140.5 GB.
        value.apply(EverythingElseMeasureEvents::MacOS{40 * everythingElseGB});
        value.apply(EverythingElseMeasureEvents::Measured{
            EverythingElseMeasuredRoot(documents,
                                       {{home.path("Documents/Taxes").string(), 60 * everythingElseGB},
                                        {home.path("Documents/Holiday Photos").string(), 40 * everythingElseGB},
                                        {home.path("Documents/Drafts").string(), everythingElseGB / 2}},
                                       0)});
        // An unfinished run is still walking App Data.
        if (!complete) return value;
        value.apply(EverythingElseMeasureEvents::Measured{EverythingElseMeasuredRoot(
            support, {{home.path("Library/Application Support/Notes").string(), 25 * everythingElseGB}}, 0)});
        // Set only after the last root is in. The early return above leaves both this flag and the
        // completion time untouched. The time comes from the test's clock, so a test can age the
        // result by moving that clock.
        value.isComplete = true;
        value.completedAt = clock->now();
        return value;
    }
};

// The page in a window, as the tab body places it.
class EverythingElseViewFixture : public EverythingElseFixture {
protected:
    // The window goes first because its QML holds plain pointers to the stores that the base class
    // tears down. Objects released with deleteLater() wait for a DeferredDelete event, so those
    // events are sent by hand while the stores still exist.
    void TearDown() override {
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EverythingElseFixture::TearDown();
    }

    void show(int width = 1100, int height = 900) {
        // The fixture owns these stores. Marking them as C++ owned keeps the QML engine's garbage
        // collector from deleting them as well.
        for (QObject* object : std::initializer_list<QObject*>{store.get(), disk.get(), trash.get()})
            QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        // The three stores are required properties, so creation fails unless the map after the
        // source supplies them. They are passed as QObject pointers to match the QtObject type
        // declared in the QML. At the default height the view gets 900 - 64 = 836 pixels.
        window_ = harness_.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    required property QtObject diskStore
    required property QtObject trashStore
    visible: true
    color: AppColors.surfaceBase
    Column {
        anchors.fill: parent
        EverythingElseHeaderBar {
            width: parent.width
            store: window.store
        }
        EverythingElseView {
            width: parent.width
            height: parent.height - 64
            store: window.store
            diskStore: window.diskStore
            trashStore: window.trashStore
        }
    }
})"),
                                  {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))},
                                   {"diskStore", QVariant::fromValue(static_cast<QObject*>(disk.get()))},
                                   {"trashStore", QVariant::fromValue(static_cast<QObject*>(trash.get()))},
                                   {"width", width},
                                   {"height", height}});
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        fixtures::QmlHarness::process(100);
    }

    // The overview's row alone, as the rest-of-disk card holds it.
    void showRow() {
        for (QObject* object : std::initializer_list<QObject*>{store.get(), disk.get()})
            QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        // The card takes its height from the row's implicit height, so the row decides how tall it
        // is drawn. At 640 pixels wide the card gets 608, with a margin of 16 on both sides.
        window_ = harness_.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    required property QtObject diskStore
    visible: true
    color: AppColors.surfaceBase
    OverviewCard {
        x: 16
        y: 16
        width: parent.width - 32
        height: row.implicitHeight
        OverviewEverythingElseRow {
            id: row
            width: parent.width
            store: window.store
            diskStore: window.diskStore
        }
    }
})"),
                                  {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))},
                                   {"diskStore", QVariant::fromValue(static_cast<QObject*>(disk.get()))},
                                   {"width", 640},
                                   {"height", 110}});
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        fixtures::QmlHarness::process(100);
    }

    // Null until show() or showRow() has succeeded, and findItem(name) dereferences it, so look
    // items up only after one of them.
    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    QQmlEngine& engine() { return harness_.engine(); }
    QQuickItem* findItem(const QString& name) { return findItem(window()->contentItem(), name); }
    // Searches depth first, testing the root itself before its children, and returns the first
    // match. If several items share a name, as delegates may, the one earliest in child order
    // wins.
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) return root;
        for (auto* child : root->childItems())
            if (auto* found = findItem(child, name)) return found;
        return nullptr;
    }
    // Climbs through the parents because an item keeps its own opacity of 1 inside a parent faded
    // to 0. An item without area counts as not shown, but one scrolled out of a viewport still
    // counts as shown.
    static bool isShown(const QQuickItem* item) {
        if (!item) return false;
        for (auto* up = item; up; up = up->parentItem())
            if (!up->isVisible() || up->opacity() <= 0.0) return false;
        return item->width() > 0 && item->height() > 0;
    }
    // A missing item gives an empty string, the same as an item with no text, so check findItem()
    // as well where the difference matters.
    QString textOf(const QString& name) {
        auto* item = findItem(name);
        return item ? item->property("text").toString() : QString();
    }

private:
    // Declared before window_ so that it is destroyed after it: the window's QML objects need the
    // engine held in the harness for as long as they live.
    fixtures::QmlHarness harness_;
    std::unique_ptr<QObject> window_;
};

}  // namespace vantorel::everythingElse
