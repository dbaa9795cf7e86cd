/*
 * Keeps a copy of the watcher's health and restart flag and derives the notice's card, message and
 * fix title from them. With a monitor set, its two change signals lead to follow(), which copies
 * both values and emits stateChanged; without one, the setters change them directly. The two
 * button actions emit a request signal first and then call the monitor if there is one.
 */
#include "WatcherNoticeModel.h"

#include <array>
#include <utility>

#include "Services/RemovedApps/Monitor/RemovedAppReviewMonitor.h"
#include "Utilities/Localization.h"

namespace vantorel::window {

namespace {

constexpr std::array<std::pair<WatcherHealth, const char*>, 6> watcherHealthNames{{
    {WatcherHealth::off, "off"},
    {WatcherHealth::checking, "checking"},
    {WatcherHealth::running, "running"},
    {WatcherHealth::needsApproval, "needsApproval"},
    {WatcherHealth::notRunning, "notRunning"},
    {WatcherHealth::failedToStart, "failedToStart"},
}};

}  // namespace

WatcherNoticeModel::WatcherNoticeModel(QObject* parent) : QObject(parent) {}

QObject* WatcherNoticeModel::monitor() const {
    return monitor_.data();
}

void WatcherNoticeModel::setMonitor(QObject* monitor) {
    // A null or an object of another type casts to null, which clears the monitor.
    auto* typed = qobject_cast<RemovedAppReviewMonitor*>(monitor);
    if (monitor_ == typed) return;
    // Drops the old monitor's connections, so its later changes no longer trigger follow().
    if (monitor_) disconnect(monitor_, nullptr, this, nullptr);
    monitor_ = typed;
    if (monitor_) {
        connect(monitor_, &RemovedAppReviewMonitor::watcherHealthChanged, this, &WatcherNoticeModel::follow);
        connect(monitor_, &RemovedAppReviewMonitor::isRestartingWatcherChanged, this, &WatcherNoticeModel::follow);
    }
    emit monitorChanged();
    follow();
}

void WatcherNoticeModel::follow() {
    // Without a monitor the last values stay as they are.
    if (!monitor_) return;
    health_ = monitor_->watcherHealth();
    isRestarting_ = monitor_->isRestartingWatcher();
    emit stateChanged();
}

QString WatcherNoticeModel::health() const {
    for (const auto& [value, name] : watcherHealthNames)
        if (value == health_) return QString::fromLatin1(name);
    return QStringLiteral("off");
}

void WatcherNoticeModel::setHealth(const QString& health) {
    // A name missing from the table changes nothing.
    for (const auto& [value, name] : watcherHealthNames)
        if (health == QLatin1String(name)) setHealthValue(value);
}

void WatcherNoticeModel::setHealthValue(WatcherHealth health) {
    if (health_ == health) return;
    health_ = health;
    emit stateChanged();
}

void WatcherNoticeModel::setIsRestarting(bool restarting) {
    if (isRestarting_ == restarting) return;
    isRestarting_ = restarting;
    emit stateChanged();
}

bool WatcherNoticeModel::showsCard() const {
    // All three must hold: a health that needs attention but has no message or fix title gets no
    // card. The restart flag plays no part, so a restart alone does not hide the card.
    return WatcherHealthTexts::needsAttention(health_) && WatcherHealthTexts::shortMessage(health_) &&
           WatcherHealthTexts::fixTitle(health_);
}

QString WatcherNoticeModel::title() const {
    return QString::fromStdString(WatcherHealthTexts::problemTitle());
}

QString WatcherNoticeModel::message() const {
    const auto text = WatcherHealthTexts::shortMessage(health_);
    return text ? QString::fromStdString(*text) : QString();
}

QString WatcherNoticeModel::fixTitle() const {
    if (isRestarting_) return QString::fromStdString(localized("Restarting…"));
    const auto text = WatcherHealthTexts::fixTitle(health_);
    return text ? QString::fromStdString(*text) : QString();
}

QString WatcherNoticeModel::turnOffTitle() const {
    return QString::fromStdString(localized("Turn Off"));
}

QString WatcherNoticeModel::turnOffHelp() const {
    return QString::fromStdString(localized("Stop reviewing leftovers when an app is deleted"));
}

void WatcherNoticeModel::fix() {
    // Stops a second request while a restart runs, for the signal as well as the monitor.
    if (isRestarting_) return;
    emit fixRequested();
    if (monitor_) monitor_->fixWatcher();
}

void WatcherNoticeModel::turnOff() {
    emit turnOffRequested();
    if (monitor_) {
        monitor_->setEnabled(false);
        // Read at once, so the card reflects the monitor's state after setEnabled without waiting
        // for its signal.
        follow();
    } else {
        setHealthValue(WatcherHealth::off);
    }
}

}  // namespace vantorel::window
