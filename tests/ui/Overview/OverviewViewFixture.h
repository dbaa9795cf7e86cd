/*
 * Prepares the stores an overview test reads and, for view tests, puts OverviewView in a real
 * window bound to them. A test fills the stores, calls show(), then reaches items by object name
 * through findItem() or the page's state through viewModel(). The window works on raw pointers to
 * the stores, so TearDown() drops it before the base fixture lets them go.
 */
#pragma once

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "Views/Overview/OverviewViewModel.h"
#include "support/QmlHarness.h"
#include "ui/PageStoresFixture.h"

namespace vantorel::overview {

// A store over a temporary home, a disk of fixed figures, a Trash over an
// empty folder of the home and a clock the test moves.
class OverviewFixture : public fixtures::PageStoresFixture {
protected:
    // With safeBytes left out the record carries no safe amount, and the row then gives the item
    // count, such as "7 items".
    static ScanRecord record(Date completedAt, int64_t bytes, int64_t count, std::optional<int64_t> safeBytes = {}) {
        ScanRecord value;
        value.completedAt = completedAt;
        value.bytes = bytes;
        value.count = count;
        value.safeBytes = safeBytes;
        return value;
    }

    CacheItem finding(const std::string& name, SafetyLevel level, int64_t bytes) const {
        const auto path = home.path("Library/Caches/" + name);
        return CacheItem(name, CacheLocation{path, bytes, Date{}, name}, name, false,
                         SafetyInfo{level, name, "Files the app downloads again.", "", {}},
                         ReinstallSafetyStatus::notApplicable, GitWorktreeStatus::clean);
    }
};

// The page in a window, as the tab body places it.
class OverviewViewFixture : public OverviewFixture {
protected:
    void TearDown() override {
        window_.reset();  // before the stores it binds to
        // Sections the page replaced while it showed go now, while the
        // application that draws their text still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OverviewFixture::TearDown();
    }

    // Stores filled before this call are already in place when the page is built. It comes back
    // after the window is exposed and the event loop has run a little, so items can be looked up
    // at once.
    void show(int width = 980, int height = 900, bool storageFirst = false) {
        // The fixture owns the stores. Without this mark the QML engine could take them for its
        // own and collect them while the test still uses them.
        for (QObject* object : std::initializer_list<QObject*>{store.get(), disk.get(), trash.get()})
            QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        window_ = harness_.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    required property QtObject diskStore
    required property QtObject trashStore
    required property bool storageFirst
    visible: true
    color: AppColors.surfaceBase
    OverviewView {
        anchors.fill: parent
        store: window.store
        diskStore: window.diskStore
        trashStore: window.trashStore
        storageFirst: window.storageFirst
    }
})"),
                                  {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))},
                                   {"diskStore", QVariant::fromValue(static_cast<QObject*>(disk.get()))},
                                   {"trashStore", QVariant::fromValue(static_cast<QObject*>(trash.get()))},
                                   {"storageFirst", storageFirst},
                                   {"width", width},
                                   {"height", height}});
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        fixtures::QmlHarness::process(50);
    }

    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    QQuickItem* page() { return findItem(QStringLiteral("overviewView")); }
    // Needs show() first, since the page is looked up in the open window.
    OverviewViewModel* viewModel() { return page()->property("viewModel").value<OverviewViewModel*>(); }
    QQuickItem* findItem(const QString& name) { return findItem(window()->contentItem(), name); }
    // Goes depth first through the visual children, root included, and returns the first match in
    // child order, or null. Items that are hidden are found too, so a hit alone doesn't prove that
    // something can be seen.
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) return root;
        for (auto* child : root->childItems())
            if (auto* found = findItem(child, name)) return found;
        return nullptr;
    }
    // An item's own flags aren't enough: one with opacity 1 inside a parent at opacity 0 can't be
    // seen. The walk therefore checks each ancestor, and at the end an item without area counts as
    // not shown. The item must not be null.
    static bool isShown(const QQuickItem* item) {
        for (auto* up = item; up; up = up->parentItem())
            if (!up->isVisible() || up->opacity() <= 0.0) return false;
        return item->width() > 0 && item->height() > 0;
    }

private:
    fixtures::QmlHarness harness_;
    // Declared after the harness, so it is destroyed first even if TearDown() didn't reset it.
    std::unique_ptr<QObject> window_;
};

}  // namespace vantorel::overview
