#pragma once

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>
#include <string>

#include "Services/Store/StoreFixture.h"
#include "Views/AppCaches/AppCachesViewModel.h"
#include "support/QmlHarness.h"

namespace vantorel::AppCaches {

// The application-caches tab in a window of the main window's size, over a
// store of a temporary home.
class AppCachesViewFixture : public vantorel::testing::StoreTest {
protected:
    void SetUp() override { store = makeStore(); }
    void TearDown() override {
        window_.reset();  // before the store it binds to
        store.reset();
    }

    CacheItem finding(const std::string& name, SafetyLevel level, int64_t bytes,
                      const std::string& explanation = "Files the app downloads again when it needs them.") const {
        const auto path = home.path("Library/Caches/" + name);
        return CacheItem(name, CacheLocation{path, bytes, Date{}, name}, name, false,
                         SafetyInfo{level, name, explanation, "", {}});
    }
    static QString qid(const CacheItem& item) { return QString::fromStdString(item.id()); }

    void show(int width = 980, int height = 640) {
        QQmlEngine::setObjectOwnership(store.get(), QQmlEngine::CppOwnership);
        window_ = harness_.create(
            QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    visible: true
    color: AppColors.surfaceBase
    AppCachesView {
        anchors.fill: parent
        store: window.store
    }
})"),
            {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}, {"width", width}, {"height", height}});
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        // The chips' shortcuts need the window active.
        window()->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
        fixtures::QmlHarness::process(50);
    }

    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    QQuickItem* view() { return findItem(QStringLiteral("appCachesView")); }
    AppCachesViewModel* viewModel() { return view()->property("viewModel").value<AppCachesViewModel*>(); }
    // By objectName anywhere in the window's item tree: a list's rows have
    // their list as parent item but no parent object.
    QQuickItem* findItem(const QString& name) { return findItem(window()->contentItem(), name); }
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) return root;
        for (auto* child : root->childItems())
            if (auto* found = findItem(child, name)) return found;
        return nullptr;
    }

    std::unique_ptr<KestroStore> store;

private:
    fixtures::QmlHarness harness_;
    std::unique_ptr<QObject> window_;
};

}  // namespace vantorel::AppCaches
