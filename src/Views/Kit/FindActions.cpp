/*
 * Holds two helpers for text fields. FindActions keeps a process-wide list with one find action
 * per window, where publish adds or replaces, withdraw and object destruction remove, and bump
 * raises the revision so QML bindings ask again. OutsideClickMonitor keeps one event filter on its
 * editor's window; changes to the editor, its window or the active flag lead to update, which
 * compares the wanted window with the watched one and moves the filter.
 */
#include "Views/Kit/FindActions.h"

#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace vantorel::kit {

FindActions& FindActions::shared() {
    static FindActions* instance = new FindActions;  // lives as long as the process
    return *instance;
}

FindActions* FindActions::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine could take ownership of the singleton and delete an object that
    // C++ code and other engines still use.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

// The pointer leads into the vector, so it is good only until entries_ next changes. A null window
// finds nothing, as prune has just dropped entries whose window is gone.
FindActions::Entry* FindActions::entry(QWindow* window) {
    prune();
    auto it = std::ranges::find(entries_, window, [](const Entry& e) { return e.window.data(); });
    return it == entries_.end() ? nullptr : &*it;
}

void FindActions::prune() {
    std::erase_if(entries_, [](const Entry& e) { return !e.window || !e.publisher; });
}

void FindActions::forget() {
    // QPointers are already null when destroyed is emitted, so prune recognises the dying object's
    // entry without being told which one it was.
    prune();
    bump();
}

void FindActions::bump() {
    ++revision_;
    emit changed();
}

void FindActions::publish(QWindow* window, QObject* publisher, const QJSValue& perform) {
    if (!window || !publisher || !perform.isCallable()) return;
    if (Entry* existing = entry(window)) {
        existing->publisher = publisher;
        existing->perform = perform;
    } else {
        entries_.push_back({window, publisher, perform});
    }
    // A publisher or window that goes without withdrawing takes its entry
    // (and the script function it holds) along at once.
    connect(publisher, &QObject::destroyed, this, &FindActions::forget, Qt::UniqueConnection);
    connect(window, &QObject::destroyed, this, &FindActions::forget, Qt::UniqueConnection);
    bump();
}

void FindActions::withdraw(QObject* publisher) {
    const auto before = entries_.size();
    std::erase_if(entries_, [publisher](const Entry& e) { return e.publisher == publisher; });
    // Bumped only when something was removed, so a needless withdraw doesn't make bindings
    // re-evaluate.
    if (entries_.size() != before) bump();
}

bool FindActions::isAvailable(QWindow* window) const {
    // Being const, this can't prune, so it checks for itself that the window and publisher still
    // exist.
    return std::ranges::any_of(entries_,
                               [window](const Entry& e) { return window && e.window == window && e.publisher; });
}

bool FindActions::perform(QWindow* window) {
    Entry* found = entry(window);
    if (!found) return false;
    // Copied because the call may change entries_ and leave `found` dangling.
    QJSValue action = found->perform;  // the action may withdraw its own entry
    action.call();
    return true;
}

// ---- Outside clicks -------------------------------------------------------------

namespace {
int gInstalledFilters = 0;
}

OutsideClickMonitor::OutsideClickMonitor(QObject* parent) : QObject(parent) {}

OutsideClickMonitor::~OutsideClickMonitor() {
    remove();
}

QQuickItem* OutsideClickMonitor::editor() const {
    return editor_;
}

void OutsideClickMonitor::setEditor(QQuickItem* editor) {
    if (editor_ == editor) return;
    // Cuts the old editor's signals, so its later window changes no longer reach this monitor.
    if (editor_) disconnect(editor_, nullptr, this, nullptr);
    editor_ = editor;
    if (editor_) {
        connect(editor_, &QQuickItem::windowChanged, this, &OutsideClickMonitor::update);
        connect(editor_, &QObject::destroyed, this, &OutsideClickMonitor::update);
    }
    update();
    emit editorChanged();
}

void OutsideClickMonitor::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    update();
    emit activeChanged();
}

int OutsideClickMonitor::installedCount() {
    return gInstalledFilters;
}

void OutsideClickMonitor::update() {
    QWindow* wanted = active_ && editor_ ? editor_->window() : nullptr;
    // installed_ is tested too, since a null watchedWindow_ alone would equal a null `wanted` with
    // no filter in place.
    if (installed_ && wanted == watchedWindow_) return;
    remove();
    if (!wanted) return;
    wanted->installEventFilter(this);
    watchedWindow_ = wanted;
    installed_ = true;
    ++gInstalledFilters;
}

void OutsideClickMonitor::remove() {
    if (!installed_) return;
    // The window may already be gone; the flag and the count are still reset, which is why
    // installed_ is kept apart from the pointer.
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = nullptr;
    installed_ = false;
    --gInstalledFilters;
}

bool OutsideClickMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton && editor_) {
            // The press is mapped into the editor's own coordinates, so contains works wherever
            // the editor sits in the window.
            const QPointF local = editor_->mapFromScene(press->scenePosition());
            if (!editor_->contains(local)) emit outsidePress();
        }
    }
    return false;  // the press always goes on to what it hit
}

}  // namespace vantorel::kit
