#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class QQuickItem;
class QQuickWindow;

namespace vantorel::fixtures {

// Loads QML components of the Vantorel module headless and hands back the
// created object, so tests can read and set its properties.
class QmlHarness {
public:
    QmlHarness();

    QQmlEngine& engine() { return engine_; }

    // Creates an object from QML source text ("import Vantorel\nAppButton {}").
    // Fails the current test (and answers null) when the component has errors.
    std::unique_ptr<QObject> create(const QString& qml, const QVariantMap& initialProperties = {});

    // Creates a type of the module by name with initial properties.
    std::unique_ptr<QObject> createType(const QString& typeName, const QVariantMap& initialProperties = {});

    // Lets queued events, bindings and animations run for `milliseconds`.
    static void process(int milliseconds = 0);
    // Lets them run until `done` holds or `limitMilliseconds` pass, for
    // timers a loaded machine may deliver late; answers whether it held.
    static bool processUntil(const std::function<bool()>& done, int limitMilliseconds = 10'000);

    // The item under that name that the window draws: found in the visual
    // tree below `root` (popups and repeated items too), visible, not
    // transparent and with a width. Null when none is on screen.
    static QQuickItem* shownItem(QQuickItem* root, const QString& name);
    // Every text the tree below `root` shows on screen and every name its
    // accessibility attachments give a screen reader.
    static QStringList shownTexts(QQuickItem* root);
    // Clicks the middle of `item` as a user would, then lets the click land.
    static void click(QQuickWindow& window, QQuickItem& item);
    // Saves what the window shows as `folder`/`name`.png; a grab or a write
    // that fails fails the test.
    static void saveScreenshot(QQuickWindow& window, const QString& folder, const QString& name);

private:
    QQmlEngine engine_;
};

}  // namespace vantorel::fixtures
