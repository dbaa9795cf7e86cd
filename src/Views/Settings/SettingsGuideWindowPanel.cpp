/*
 * Shows the settings guide in a QML window and keeps that window docked. A show stores the texts
 * and the cancel action, makes the window if there is none, places it and starts a repeating
 * timer; each tick runs the same placement again. Hiding stops the timer but keeps the window.
 * Screens and the followed window are read through replaceable functions, so placement needs no
 * real desktop.
 */
#include "SettingsGuideWindowPanel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include "Platform/Log.h"

namespace vantorel::settings {

SettingsGuideWindowPanel::Environment SettingsGuideWindowPanel::Environment::live() {
    Environment environment;
    // With no window to follow, settingsGuideOrigin uses the corner of the primary screen.
    environment.settingsWindow = [] { return std::optional<QRect>(); };
    environment.screens = [] {
        std::vector<SettingsGuideScreen> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens.push_back({screen->geometry(), screen->availableGeometry()});
        return screens;
    };
    environment.primaryScreen = [] {
        // Indexes the same list that `screens` copies, in the same order, so the two must be
        // changed together. indexOf gives -1 when the primary screen is not found.
        return static_cast<int>(QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen()));
    };
    return environment;
}

SettingsGuideWindowPanel::SettingsGuideWindowPanel(QQmlEngine& engine, Environment environment, QObject* parent)
    : QObject(parent), engine_(&engine), environment_(std::move(environment)) {
    docking_.setInterval(dockingIntervalMs);
    connect(&docking_, &QTimer::timeout, this, &SettingsGuideWindowPanel::place);
}

SettingsGuideWindowPanel::~SettingsGuideWindowPanel() {
    // A window outliving the application object cannot be torn down safely.
    if (window_ && QCoreApplication::instance()) delete window_.data();
}

QQuickWindow* SettingsGuideWindowPanel::window() const {
    return window_.data();
}

bool SettingsGuideWindowPanel::ensureWindow() {
    if (window_) return true;
    if (!engine_) return false;
    QQmlComponent component(engine_.data());
    component.setData("import Vantorel\nSettingsGuideWindow {}", QUrl());
    std::unique_ptr<QObject> made(
        component.createWithInitialProperties({{QStringLiteral("panel"), QVariant::fromValue<QObject*>(this)}}));
    // If the root object is no window, `made` still owns it and deletes it on the early return.
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (!window) {
        logf("settings", "the guide panel could not be made: {}", component.errorString().toStdString());
        return false;
    }
    made.release();
    // The window is held from C++ alone, so the QML engine's garbage collector must not claim it.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    window_ = window;
    return true;
}

void SettingsGuideWindowPanel::show(Guide guide, std::function<void()> onCancel) {
    onCancel_ = std::move(onCancel);
    texts_ = settingsGuideTexts(guide);
    // Sent before the window is made or shown, so a reused window does not appear with the
    // previous guide's texts.
    emit guideChanged();
    if (!ensureWindow()) return;
    // Placed while still hidden, so the panel does not appear elsewhere and then jump.
    place();
    window_->setVisible(true);
    // One docking timer, started afresh for the newest guide.
    docking_.start();
}

// Drops the cancel action without running it; only cancel() runs it.
void SettingsGuideWindowPanel::hide() {
    docking_.stop();
    onCancel_ = nullptr;
    if (window_) window_->setVisible(false);
}

void SettingsGuideWindowPanel::cancel() {
    // Taken out first because hide() clears the member. Since the action runs last, it may call
    // show() again and the new guide and its action stay in place.
    auto action = std::move(onCancel_);
    hide();
    if (action) action();
}

void SettingsGuideWindowPanel::place() {
    if (!window_) return;
    const auto origin = settingsGuideOrigin(window_->size(), environment_.settingsWindow(), environment_.screens(),
                                            environment_.primaryScreen());
    // No origin means there is no screen, and the window then stays where it is.
    if (!origin || *origin == window_->position()) return;
    window_->setPosition(*origin);
}

}  // namespace vantorel::settings
