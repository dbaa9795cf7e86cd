/*
 * Runs one option list window at a time: present ties the panel to a trigger item, places and
 * shows it and starts the watchers, and dismiss undoes this. The anchor pointer is the open state,
 * which isVisible, update and the event filter go by. Reasons to close arrive in two ways: as
 * input events through an application-wide event filter, and as signals of the trigger, its window
 * and the application, whose connections are kept in watches_ so that they can be cut together.
 */
#include "Views/Kit/DropdownPanelController.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

#include "Theme/ControlMetrics.h"

namespace vantorel::kit {

DropdownPanelController::DropdownPanelController(QObject* parent) : QObject(parent) {}

DropdownPanelController::~DropdownPanelController() {
    stopWatching();
}

void DropdownPanelController::setPanel(QQuickWindow* panel) {
    if (panel_ == panel) return;
    // Must come before the pointer changes, because dismiss hides whichever window panel_ holds at
    // that moment.
    dismiss();
    panel_ = panel;
    emit panelChanged();
}

void DropdownPanelController::present(QQuickItem* anchor) {
    // Runs before the checks, so a call that can't open anything still closes the list that was
    // open. It also clears the old watchers, which would otherwise pile up.
    dismiss();
    if (!panel_ || !anchor || !anchor->window()) return;
    anchor_ = anchor;
    parentWindow_ = anchor->window();
    panel_->setTransientParent(parentWindow_);
    // Placed before it is shown, so the list doesn't appear at its old position first.
    place();
    panel_->show();
    startWatching(parentWindow_);
    emit isVisibleChanged();
}

void DropdownPanelController::update() {
    if (!panel_ || !anchor_ || !anchor_->window()) return;
    place();
}

void DropdownPanelController::dismiss() {
    stopWatching();
    const bool wasOpen = anchor_ != nullptr;
    // Cleared before the signal goes out, so handlers that read isVisible already see false.
    anchor_ = nullptr;
    parentWindow_ = nullptr;
    if (panel_) panel_->hide();
    if (wasOpen) emit isVisibleChanged();
}

void DropdownPanelController::place() {
    const QRectF trigger(anchor_->mapToGlobal(QPointF(0, 0)), anchor_->size());
    const QSizeF list(panel_->width(), panel_->height());
    // The list stays inside the trigger's window, as far as the window is on
    // screen: one hanging past the window's edge reads as torn off from it.
    QWindow* window = anchor_->window();
    QRectF area(window->geometry());
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        // With a window at x 1500, 800 wide, on a screen whose usable area spans x 0 to 1920, the
        // list may use x 1500 to 1920. A window wholly off that screen leaves an empty overlap,
        // and the screen's usable area is taken instead.
        const QRectF onScreen = area.intersected(QRectF(screen->availableGeometry()));
        area = onScreen.isEmpty() ? QRectF(screen->availableGeometry()) : onScreen;
    }
    panel_->setPosition(theme::dropdownOrigin(trigger, list, area).toPoint());
}

bool DropdownPanelController::isInsideAnchor(QObject* target, const QPointF& scenePosition) const {
    // Scene positions are relative to the window that received the event, so a position from
    // another window can't be compared with the anchor.
    if (!anchor_ || !anchor_->window() || target != anchor_->window()) return false;
    return anchor_->contains(anchor_->mapFromScene(scenePosition));
}

void DropdownPanelController::startWatching(QQuickWindow* parent) {
    qApp->installEventFilter(this);
    auto dismissLater = [this] {
        // Queued, so the list closes from the event loop after the window or application signal
        // has been fully delivered, not in the middle of it.
        QMetaObject::invokeMethod(this, &DropdownPanelController::dismiss, Qt::QueuedConnection);
    };
    watches_ << connect(parent, &QWindow::activeChanged, this, [this, parent, dismissLater] {
        // The list's own window never takes focus, so the trigger's window
        // losing it means the user went elsewhere.
        if (!parent->isActive() && QGuiApplication::focusWindow() != panel_) dismissLater();
    });
    watches_ << connect(parent, &QWindow::visibleChanged, this, [parent, dismissLater] {
        if (!parent->isVisible()) dismissLater();
    });
    watches_ << connect(parent, &QObject::destroyed, this, &DropdownPanelController::dismiss);
    watches_ << connect(anchor_, &QObject::destroyed, this, &DropdownPanelController::dismiss);
    watches_ << connect(anchor_, &QQuickItem::visibleChanged, this, [this] {
        if (anchor_ && !anchor_->isVisible()) dismiss();
    });
    watches_ << connect(qApp, &QGuiApplication::applicationStateChanged, this,
                        [dismissLater](Qt::ApplicationState state) {
                            if (state != Qt::ApplicationActive) dismissLater();
                        });
    // The list rides along when its window moves.
    watches_ << connect(parent, &QWindow::xChanged, this, &DropdownPanelController::update);
    watches_ << connect(parent, &QWindow::yChanged, this, &DropdownPanelController::update);
}

void DropdownPanelController::stopWatching() {
    // qApp is null once the application object is gone, which can happen before the destructor
    // calls this.
    if (qApp) qApp->removeEventFilter(this);
    for (const auto& watch : std::as_const(watches_)) disconnect(watch);
    watches_.clear();
}

bool DropdownPanelController::eventFilter(QObject* watched, QEvent* event) {
    if (!anchor_) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: {
        // The application filter sees events for items as well as windows. Acting on windows alone
        // keeps to the one delivery whose scene position isInsideAnchor can judge, and the panel
        // is left out so that options can be pressed and scrolled.
        if (!watched->isWindowType() || watched == panel_) return false;
        const QPointF position = static_cast<QSinglePointEvent*>(event)->scenePosition();
        // A press on the trigger is left to the trigger, which closes the
        // list itself; the event always goes on to its target.
        if (!isInsideAnchor(watched, position)) dismiss();
        return false;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
        // Escape closes the list and reaches nothing else, shortcuts included.
        if (event->type() == QEvent::KeyPress) dismiss();
        event->accept();
        return true;
    default:
        return false;
    }
}

}  // namespace vantorel::kit
