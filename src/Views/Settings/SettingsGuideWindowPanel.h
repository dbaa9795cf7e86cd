#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Services/SystemModels/State/SettingsGuidePanel.h"
#include "SettingsGuidePlacement.h"

class QQmlEngine;

namespace vantorel::settings {

// The guide panel as a small frameless window of its own that floats above
// the system settings, never takes the focus, and follows their window once
// a second while shown. The window is made at the first show and only
// hidden afterwards, so every later guide reuses it. Main thread only.
class SettingsGuideWindowPanel final : public QObject, public SettingsGuidePanel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one guide panel.")
    Q_PROPERTY(QString title READ title NOTIFY guideChanged)
    Q_PROPERTY(QStringList steps READ steps NOTIFY guideChanged)

public:
    struct Environment {
        // The system settings window; this desktop lists no windows of
        // other applications, so the live reader answers none.
        std::function<std::optional<QRect>()> settingsWindow;
        std::function<std::vector<SettingsGuideScreen>()> screens;
        // Index into `screens`; -1 when there is none.
        std::function<int()> primaryScreen;

        static Environment live();
    };

    static constexpr int dockingIntervalMs = 1000;

    explicit SettingsGuideWindowPanel(QQmlEngine& engine, Environment environment = Environment::live(),
                                      QObject* parent = nullptr);
    ~SettingsGuideWindowPanel() override;

    void show(Guide guide, std::function<void()> onCancel) override;
    void hide() override;
    // The panel's Cancel: hides at once, then runs the latest show's action.
    Q_INVOKABLE void cancel();
    // One docking step; moves the window only when its place changed.
    void place();

    QString title() const { return texts_.title; }
    QStringList steps() const { return texts_.steps; }
    QQuickWindow* window() const;
    bool isDocking() const { return docking_.isActive(); }

signals:
    void guideChanged();

private:
    bool ensureWindow();

    QPointer<QQmlEngine> engine_;
    Environment environment_;
    QPointer<QQuickWindow> window_;
    QTimer docking_;
    SettingsGuideTexts texts_;
    std::function<void()> onCancel_;
};

}  // namespace vantorel::settings
