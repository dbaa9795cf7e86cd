/*
 * Turns the menu-bar model's state into the texts, figures and timers of the tray panel, and
 * decides when that panel opens, closes and where it goes. A change of model, state or visibility
 * ends in followTimers, which arms or drops the elapsed-time and phrase timers to match. Texts are
 * computed on request from the model, while now_ and phraseIndex_ hold what the last tick or
 * change left, so their signals must follow each update. Hiding is merely requested by signal; the
 * panel reports the result back through setPanelShown.
 */
#include "MenuBarPanelModel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScreen>
#include <algorithm>

#include "Services/MenuBar/State/MenuBarModel.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/State/QtText.h"
#include "Views/Shell/ShellApplication.h"

namespace vantorel::menubar {
namespace {

// The cast drops any fraction of a byte before formatting.
QString menuPanelBytes(double bytes) {
    return QString::fromStdString(formatBytes(static_cast<std::int64_t>(bytes)));
}

}  // namespace

MenuBarPanelModel::Parts MenuBarPanelModel::liveParts() {
    return {.timers = AppTimers::live(),
            .clock = Clock::shared(),
            .randomPhrase = [] { return static_cast<int>(QRandomGenerator::global()->bounded(8)); },
            .revealWindow =
                [] {
                    // The shell is looked up at each call, not when the parts are made, so a panel
                    // model can exist before or without it.
                    if (auto* app = shell::ShellApplication::current()) app->revealWindow();
                },
            .requestTermination =
                [] {
                    if (auto* app = shell::ShellApplication::current()) app->requestTermination();
                }};
}

MenuBarPanelModel::MenuBarPanelModel(QObject* parent) : MenuBarPanelModel(liveParts(), parent) {}

// now_ reads the clock through parts_, because the parameter has been moved from by then. This
// relies on parts_ being declared before now_, and on a clock being given.
MenuBarPanelModel::MenuBarPanelModel(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), now_(parts_.clock->now()) {}

// The timer callbacks capture this, so the four timers are cancelled before the members go.
MenuBarPanelModel::~MenuBarPanelModel() {
    stopTimers();
    for (auto* timer : {&deactivationTimer_, &reopenGuardTimer_})
        if (*timer) (*timer)->cancel();
}

QObject* MenuBarPanelModel::modelObject() const {
    return model_.data();
}

void MenuBarPanelModel::setModelObject(QObject* model) {
    // An object of another type casts to null and so clears the model.
    setModel(qobject_cast<MenuBarModel*>(model));
}

void MenuBarPanelModel::setModel(MenuBarModel* model) {
    if (model_ == model) return;
    disconnect(stateConnection_);
    model_ = model;
    if (model)
        stateConnection_ = connect(model, &MenuBarModel::stateChanged, this, &MenuBarPanelModel::modelStateChanged);
    // A model that arrives while the panel is already up gets the visibility and menu opening that
    // setPanelShown would have told it.
    if (model && panelShown_) {
        model->setPanelVisible(true);
        model->menuDidOpen();
    }
    emit modelChanged();
    modelStateChanged();
}

void MenuBarPanelModel::setPanelShown(bool shown) {
    if (panelShown_ == shown) return;
    panelShown_ = shown;
    // Each showing must be activated before a loss of activation counts.
    activeThisShowing_ = shown && panelActive_;
    // A pending close belongs to the showing that ends here and must not close the next one.
    if (!shown && deactivationTimer_) {
        deactivationTimer_->cancel();
        deactivationTimer_.reset();
    }
    // The elapsed-time timer rests while the panel is hidden, so the time is read anew before the
    // texts are shown.
    now_ = parts_.clock->now();
    if (model_) {
        model_->setPanelVisible(shown);
        if (shown) model_->menuDidOpen();
    }
    followTimers();
    emit panelShownChanged();
    emit agoChanged();
}

void MenuBarPanelModel::modelStateChanged() {
    const auto next = state();
    // A fresh checking line starts at a random phrase.
    if (next == QLatin1String("checking") && shownState_ != next) {
        phraseIndex_ = std::clamp(parts_.randomPhrase(), 0, 7);
        emit phraseChanged();
    }
    const bool lineChanged = next != shownState_;
    shownState_ = next;
    now_ = parts_.clock->now();
    // A new state starts its timers from zero, so its first phrase stays for a full tick. News
    // within the same state, such as cleaning progress, leaves running timers alone.
    if (lineChanged) stopTimers();
    followTimers();
    emit statusChanged();
    emit agoChanged();
    emit statusLineChanged();
}

// ---- Texts -------------------------------------------------------------------

QString MenuBarPanelModel::state() const {
    // Without a model the state is "checking". The texts of the other states may therefore use
    // model_ without a null check.
    return model_ ? model_->stateName() : QStringLiteral("checking");
}

QString MenuBarPanelModel::title() const {
    const auto name = state();
    if (name == QLatin1String("clear")) return qtText(localized("You're all clear"));
    if (name == QLatin1String("cleaning")) return qtText(localized("Cleaning\u2026"));
    if (name == QLatin1String("cleaned"))
        return qtText(localized("Moved %1 to trash")).arg(menuPanelBytes(model_->stateBytes()));
    return {};
}

QString MenuBarPanelModel::figure() const {
    return state() == QLatin1String("ready") ? menuPanelBytes(model_->stateBytes()) : QString();
}

QString MenuBarPanelModel::figureSuffix() {
    return qtText(localized(" to clean"));
}

QUrl MenuBarPanelModel::trayIconSource() {
    // Qt's SVG image plug-in (libqt6svg6) draws it at every size the tray asks.
    return QUrl(QStringLiteral("qrc:/Vantorel/Shell/brisklet-tray.svg"));
}

QString MenuBarPanelModel::progressText() const {
    if (state() != QLatin1String("cleaning")) return {};
    return qtText(localized("Moved %1 of %2 to trash"))
        .arg(menuPanelBytes(model_->stateBytes()), menuPanelBytes(model_->stateTotal()));
}

double MenuBarPanelModel::barFraction() const {
    if (!model_ || state() != QLatin1String("cleaning")) return 0;
    return barFractionOf(model_->stateBytes(), model_->stateTotal());
}

double MenuBarPanelModel::barFractionOf(double cleaned, double total) {
    // Keeps a zero total out of the division. With 1 MB of 4 MB cleaned the result is 0.25, and a
    // cleaned figure above the total stays at 1.
    if (total < 1) return 0;
    return std::clamp(cleaned / total, 0.0, 1.0);
}

bool MenuBarPanelModel::showsAgo() const {
    const auto name = state();
    // The check for a scan time is what lets agoText dereference it.
    return (name == QLatin1String("clear") || name == QLatin1String("ready")) && model_ &&
           model_->state().lastScanned.has_value();
}

QString MenuBarPanelModel::agoText() const {
    if (!showsAgo()) return {};
    // Measured against the stored now_, so the text stays the same between two agoChanged signals.
    return QString::fromStdString(compactAgoText(*model_->state().lastScanned, now_));
}

QString MenuBarPanelModel::phrase() const {
    const auto phrases = MenuBarModel::checkingPhrases();
    // value() gives an empty string when the index lies outside the list.
    return phrases.value(phraseIndex_);
}

double MenuBarPanelModel::statusOpacity() const {
    const auto name = state();
    return name == QLatin1String("ready") || name == QLatin1String("cleaning") ? 1.0 : 0.78;
}

QString MenuBarPanelModel::statusLine() const {
    const auto name = state();
    if (name == QLatin1String("checking")) return phrase();
    if (name == QLatin1String("ready")) return figure() + figureSuffix();
    if (name == QLatin1String("cleaning")) return progressText();
    return title();
}

bool MenuBarPanelModel::canClean() const {
    return model_ && model_->canClean();
}

bool MenuBarPanelModel::canScan() const {
    return model_ && model_->canScan();
}

bool MenuBarPanelModel::animatesStateChange() const {
    return model_ && model_->animatesStateChange();
}

// ---- Timers ------------------------------------------------------------------

void MenuBarPanelModel::followTimers() {
    const bool ago = panelShown_ && showsAgo();
    const bool cycling = panelShown_ && state() == QLatin1String("checking");
    if (!ago && agoTimer_) {
        agoTimer_->cancel();
        agoTimer_.reset();
    }
    if (!cycling && phraseTimer_) {
        phraseTimer_->cancel();
        phraseTimer_.reset();
    }
    if (ago && !agoTimer_) armAgo();
    if (cycling && !phraseTimer_) armPhrase();
}

void MenuBarPanelModel::armAgo() {
    agoTimer_ = parts_.timers->after(agoTick, [this] {
        // The handle is cleared first because followTimers arms a timer just where none is held; a
        // stale handle would end the ticking after one round.
        agoTimer_.reset();
        now_ = parts_.clock->now();
        emit agoChanged();
        followTimers();
    });
}

void MenuBarPanelModel::armPhrase() {
    phraseTimer_ = parts_.timers->after(phraseTick, [this] {
        phraseTimer_.reset();
        // Wraps round after the last phrase: index 7 becomes (7 + 1) % 8 = 0.
        phraseIndex_ = (phraseIndex_ + 1) % 8;
        emit phraseChanged();
        emit statusLineChanged();
        followTimers();
    });
}

void MenuBarPanelModel::stopTimers() {
    for (auto* timer : {&agoTimer_, &phraseTimer_}) {
        if (*timer) (*timer)->cancel();
        timer->reset();
    }
}

// ---- Showing and hiding ------------------------------------------------------

bool MenuBarPanelModel::iconClicked(bool panelVisible) {
    // Either sign of a visible panel is enough, since the window and panelShown_ can disagree for
    // a moment.
    if (panelVisible || panelShown_) {
        emit hideRequested();
        return false;
    }
    if (reopenGuardTimer_) {
        // The click that took the activation away closed the panel already;
        // the next click opens it again.
        reopenGuardTimer_->cancel();
        reopenGuardTimer_.reset();
        return false;
    }
    return true;
}

void MenuBarPanelModel::panelActivationChanged(bool active) {
    panelActive_ = active;
    if (active) {
        // If activation comes before panelShown_ is set, this stays false and setPanelShown picks
        // it up from panelActive_.
        activeThisShowing_ = panelShown_;
        if (deactivationTimer_) {
            deactivationTimer_->cancel();
            deactivationTimer_.reset();
        }
        return;
    }
    // A loss is ignored while the panel is hidden, before it was active in this showing, or while
    // an earlier loss is still settling.
    if (!panelShown_ || !activeThisShowing_ || deactivationTimer_) return;
    deactivationTimer_ = parts_.timers->after(deactivationSettle, [this] {
        deactivationTimer_.reset();
        settleDeactivation();
    });
}

void MenuBarPanelModel::settleDeactivation() {
    if (panelActive_ || !panelShown_) return;
    // The guard is armed before the hide request, so it already stands when the click's own
    // handler runs iconClicked.
    if (reopenGuardTimer_) reopenGuardTimer_->cancel();
    reopenGuardTimer_ = parts_.timers->after(reopenGuard, [this] { reopenGuardTimer_.reset(); });
    emit hideRequested();
}

// ---- Placement ---------------------------------------------------------------

QPointF MenuBarPanelModel::placement(const QRectF& icon, const QPointF& pointer, const QSizeF& panel,
                                     const QRectF& available) {
    constexpr double gap = 4;
    const bool hasIcon = icon.width() > 0 && icon.height() > 0;
    const QPointF anchor = hasIcon ? icon.center() : pointer;
    const double top = hasIcon ? icon.top() : pointer.y();
    const double bottom = hasIcon ? icon.bottom() : pointer.y();
    // A panel at the top of the screen opens downwards, at the bottom upwards.
    const bool opensDown = anchor.y() < available.center().y();
    // With a 24 by 24 icon at (1000, 0), a 300 by 400 panel and a 1920 by 1080 area from the
    // origin, the anchor is (1012, 12). The panel opens downwards at x = 1012 - 150 = 862 and y =
    // 24 + 4 = 28.
    double x = anchor.x() - panel.width() / 2;
    double y = opensDown ? bottom + gap : top - gap - panel.height();
    // std::clamp needs its upper bound not to lie below the lower one. The inner max ensures that
    // for a panel wider than the area, which then sits at the left edge; the next line does the
    // same for height.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() - panel.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() - panel.height()));
    return {x, y};
}

QPointF MenuBarPanelModel::placementNow(const QRectF& icon, const QSizeF& panel) const {
    const QPointF pointer = QCursor::pos();
    // The same choice of anchor as in placement, so the area used belongs to the screen the panel
    // is placed on.
    const QPointF anchor = icon.width() > 0 && icon.height() > 0 ? icon.center() : pointer;
    const QScreen* screen = QGuiApplication::screenAt(anchor.toPoint());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRectF available = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1920, 1080);
    return placement(icon, pointer, panel, available);
}

// ---- Rows --------------------------------------------------------------------

void MenuBarPanelModel::clean() {
    // Checked again at the moment of the call; it also covers a missing model.
    if (canClean()) model_->clean();
}

void MenuBarPanelModel::scan() {
    if (canScan()) model_->scanNow();
}

void MenuBarPanelModel::openWindow() {
    emit hideRequested();
    if (parts_.revealWindow) parts_.revealWindow();
}

void MenuBarPanelModel::quit() {
    emit hideRequested();
    if (parts_.requestTermination) parts_.requestTermination();
}

}  // namespace vantorel::menubar
