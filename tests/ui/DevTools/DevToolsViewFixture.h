/*
 * Hosts a DevToolsView in a real, exposed window so that tests can look up QML items by object
 * name and read the view model behind them. A test fills the store made in SetUp with rows from
 * tool() and project(), calls show(), and then reaches items through findItem() and the model
 * through viewModel(). Those accessors start from the window, so they need a show() that
 * succeeded.
 */
#pragma once

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>
#include <string>

#include "Services/Store/StoreFixture.h"
#include "Views/DevTools/DevToolsViewModel.h"
#include "support/QmlHarness.h"

namespace vantorel::DevTools {

// The developer tools tab in a window of the main window's size, over a
// store of a temporary home, with findings the test puts in the store.
class DevToolsViewFixture : public vantorel::testing::StoreTest {
protected:
    void SetUp() override { store = makeStore(); }
    void TearDown() override {
        window_.reset();  // before the store it binds to
        store.reset();
    }

    DevTool tool(const std::string& name, SafetyLevel level, int64_t bytes,
                 const std::string& explanation = "Downloaded packages the tool fetches again when needed.") const {
        return DevTool::make(name, name, {home.path(".cache/" + name)}, bytes, {}, Date{}, false, true,
                             SafetyInfo{level, name + " Cache", explanation, "", {}},
                             ReinstallSafetyStatus::reinstallable);
    }

    // The folders are marked clean, so their rows count as having a known git state and are not
    // waiting for enrichment.
    ProjectGroup project(const std::string& name, std::vector<ProjectType> types,
                         std::vector<std::tuple<std::string, std::string, SafetyLevel, int64_t>> folders) const {
        ProjectGroup made;
        made.displayName = name;
        made.rootPath = home.path("Projects/" + name);
        made.inferredTypes = std::move(types);
        for (const auto& [folder, headline, level, bytes] : folders) {
            ProjectCacheArtifact artifact;
            artifact.path = made.rootPath / folder;
            artifact.projectRoot = made.rootPath;
            artifact.sizeBytes = bytes;
            artifact.gitStatus = GitWorktreeStatus::clean;
            artifact.safetyInfo = SafetyInfo{level, headline, "Rebuilt by the next install or build.", "", {}};
            made.artifacts.push_back(artifact);
        }
        return made;
    }

    void show(int width = 980, int height = 640) {
        // The unique_ptr stays the owner: with explicit C++ ownership the engine's garbage
        // collector does not delete the store while QML refers to it.
        QQmlEngine::setObjectOwnership(store.get(), QQmlEngine::CppOwnership);
        window_ = harness_.create(
            QStringLiteral(R"(import QtQuick
import QtQuick.Window
import Vantorel
Window {
    id: window
    required property QtObject store
    property bool isLoading: false
    visible: true
    color: AppColors.surfaceBase
    DevToolsView {
        anchors.fill: parent
        store: window.store
        isLoading: window.isLoading
    }
})"),
            {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))}, {"width", width}, {"height", height}});
        // An ASSERT returns from show() alone, which is why show() returns void; the calling test
        // runs on unless it checks for the failure itself.
        ASSERT_TRUE(window_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        fixtures::QmlHarness::process(50);
    }

    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(window_.get()); }
    QQuickItem* view() { return findItem(QStringLiteral("devToolsView")); }
    DevToolsViewModel* viewModel() { return view()->property("viewModel").value<DevToolsViewModel*>(); }
    QQuickItem* findItem(const QString& name) { return findItem(window()->contentItem(), name); }
    // Depth-first over the visual children, the root included, so the first match in childItems()
    // order wins and a missing name gives null. Following childItems() also reaches items whose
    // QObject parent lies elsewhere, as with delegates a view makes.
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) return root;
        for (auto* child : root->childItems())
            if (auto* found = findItem(child, name)) return found;
        return nullptr;
    }
    void setLoading(bool loading) { window_->setProperty("isLoading", loading); }

    std::unique_ptr<KestroStore> store;

private:
    fixtures::QmlHarness harness_;
    std::unique_ptr<QObject> window_;
};

}  // namespace vantorel::DevTools
