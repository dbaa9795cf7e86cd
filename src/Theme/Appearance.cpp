/*
 * Derives whether the interface is dark and whether it animates from the chosen mode, the
 * application's motion setting and the desktop's answers. The setters and the desktop's change
 * handler store their input and then run update(), which recomputes both results and signals those
 * that changed. The shared instance also recolours the toolkit's palette when darkness changes.
 */
#include "Theme/Appearance.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "Theme/ApplicationPalette.h"

#include "Utilities/TestHost.h"

namespace vantorel::theme {

namespace {

// The process's appearance also colours the toolkit's own controls; an
// appearance made for a test leaves them alone.
const Appearance* appearanceColouringTheToolkit = nullptr;

void colourTheToolkit(const Appearance& appearance) {
    if (&appearance == appearanceColouringTheToolkit && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setPalette(applicationPalette(appearance.colorScheme()));
}

}  // namespace

Appearance::Appearance(std::unique_ptr<DesktopSettings> desktop, QObject* parent)
    : QObject(parent), desktop_(std::move(desktop)) {
    if (desktop_) desktop_->setChangeHandler([this] { refreshFromDesktop(); });
    refreshFromDesktop();
}

Appearance::~Appearance() {
    // The handler captures this, so it is dropped before the members it uses are destroyed.
    if (desktop_) desktop_->setChangeHandler({});
}

Appearance& Appearance::shared() {
    static Appearance* instance = [] {
        std::unique_ptr<DesktopSettings> desktop;
        if (!TestHost::isActive()) desktop = std::make_unique<PortalDesktopSettings>();
        auto* appearance = new Appearance(std::move(desktop), QCoreApplication::instance());
        // Has to precede the call below, since colourTheToolkit() ignores every other instance.
        // The constructor's own update() ran too early to colour anything.
        appearanceColouringTheToolkit = appearance;
        colourTheToolkit(*appearance);
        return appearance;
    }();
    return *instance;
}

void Appearance::setMode(const QString& mode) {
    const QString known =
        (mode == QLatin1String("light") || mode == QLatin1String("dark")) ? mode : QStringLiteral("system");
    if (known != mode_) {
        mode_ = known;
        emit modeChanged();
    }
    update();
}

void Appearance::setReduceMotionSetting(bool reduce) {
    reduceMotionSetting_ = reduce;
    const bool before = reduceMotion_;
    update();
    // Setting and effective value share one signal, which update() emits when the effective value
    // changes. Otherwise it is emitted here: with desktop animations on, turning the setting on
    // leaves reduceMotion_ false, yet reduceMotionSetting has a new value.
    if (before == reduceMotion_) emit reduceMotionChanged();
}

void Appearance::refreshFromDesktop() {
    if (desktop_) {
        desktopPrefersDark_ = desktop_->prefersDark();
        desktopAnimates_ = desktop_->animationsEnabled();
    }
    update();
}

void Appearance::update() {
    const bool dark =
        mode_ == QLatin1String("dark") || (mode_ == QLatin1String("system") && desktopPrefersDark_.value_or(false));
    const bool reduce = desktopAnimates_ ? !*desktopAnimates_ : reduceMotionSetting_;
    if (dark != isDark_) {
        isDark_ = dark;
        colourTheToolkit(*this);
        emit isDarkChanged();
    }
    if (reduce != reduceMotion_) {
        reduceMotion_ = reduce;
        emit reduceMotionChanged();
    }
}

}  // namespace vantorel::theme
