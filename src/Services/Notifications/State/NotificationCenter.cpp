/*
 * Takes notification requests, holds those with a trigger on a timer, and posts them through the
 * transport. A request sits in pending_ until its timer fires, then deliver() adds the buttons the
 * server supports and files the notice in delivered_ under the server's id. That entry lets
 * handleAction() translate an answer back to the request's identifier, until the transport reports
 * the notice closed.
 */
#include "Services/Notifications/State/NotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include "Services/Notifications/State/DBusNotificationTransport.h"

namespace vantorel {

UserNotificationCenter::UserNotificationCenter(std::shared_ptr<NotificationTransport> transport,
                                               std::shared_ptr<AppTimers> timers, QObject* parent)
    : QObject(parent), transport_(std::move(transport)), timers_(std::move(timers)) {
    connect(transport_.get(), &NotificationTransport::actionInvoked, this, &UserNotificationCenter::handleAction);
    // Once the entry is gone, a late answer to that id finds nothing and is dropped.
    connect(transport_.get(), &NotificationTransport::closed, this, [this](uint id) { delivered_.erase(id); });
}

UserNotificationCenter& UserNotificationCenter::current() {
    static auto* const shared = new UserNotificationCenter(
        std::make_shared<DBusNotificationTransport>(QDBusConnection::sessionBus()), AppTimers::live());
    return *shared;
}

QCoro::Task<bool> UserNotificationCenter::requestAuthorization() {
    // This copy keeps the transport alive through the wait even if the centre is destroyed
    // meanwhile.
    auto transport = transport_;
    const auto capabilities = co_await transport->capabilities();
    co_return capabilities.has_value();
}

void UserNotificationCenter::setNotificationCategories(std::vector<NotificationCategory> categories) {
    categories_ = std::move(categories);
}

QCoro::Task<bool> UserNotificationCenter::add(NotificationRequest request) {
    if (!request.trigger) {
        auto delivering = deliver(QPointer(this), std::move(request));
        co_return co_await std::move(delivering);
    }
    // Copied because the request itself is moved into the timer's callback below, while the map
    // still needs the key.
    const QString identifier = request.identifier;
    if (auto earlier = pending_.find(identifier); earlier != pending_.end()) earlier->second->cancel();
    const auto delay = *request.trigger;
    request.trigger.reset();
    QPointer self(this);
    pending_[identifier] = timers_->after(delay, [self, request = std::move(request)]() mutable {
        if (!self) return;
        self->pending_.erase(request.identifier);
        deliver(self, std::move(request));
    });
    // True only says that the timer is armed; the result of the later posting reaches no caller.
    co_return true;
}

void UserNotificationCenter::removePendingNotificationRequests(const QStringList& identifiers) {
    for (const auto& identifier : identifiers) {
        auto found = pending_.find(identifier);
        if (found == pending_.end()) continue;
        // Cancelled explicitly before the handle is dropped, so a withdrawn request cannot fire
        // later.
        found->second->cancel();
        pending_.erase(found);
    }
}

QStringList UserNotificationCenter::pendingRequestIdentifiers() const {
    QStringList identifiers;
    for (const auto& [identifier, timer] : pending_) identifiers.append(identifier);
    return identifiers;
}

// Static, with a guarded pointer instead of this, because the centre may go away during either
// wait; self is checked again after each one.
QCoro::Task<bool> UserNotificationCenter::deliver(QPointer<UserNotificationCenter> self, NotificationRequest request) {
    if (!self) co_return false;
    auto transport = self->transport_;
    const auto capabilities = co_await transport->capabilities();
    if (!self || !capabilities) co_return false;

    NotificationTransport::Notice notice{.title = request.title, .body = request.body, .actions = {}};
    QStringList actionIdentifiers;
    // Buttons only where the server can show them; elsewhere the notice is
    // plain text and no answer can name an action.
    if (request.answersClick && capabilities->contains(QStringLiteral("actions"))) {
        notice.actions << QLatin1String(defaultActionIdentifier)
                       << QCoreApplication::translate("Notifications", "Open");
        actionIdentifiers << QLatin1String(defaultActionIdentifier);
    }
    // Categories are looked up at delivery, not in add(), so a delayed request gets the buttons
    // registered when its timer fires. An unknown category adds none.
    if (!request.categoryIdentifier.isEmpty() && capabilities->contains(QStringLiteral("actions"))) {
        for (const auto& category : self->categories_) {
            if (category.identifier != request.categoryIdentifier) continue;
            for (const auto& action : category.actions) {
                // The transport wants a flat list, so one button adds two entries to
                // notice.actions, key then label, but one to actionIdentifiers.
                notice.actions << action.identifier << action.title;
                actionIdentifiers << action.identifier;
            }
        }
    }
    auto posting = transport->post(std::move(notice));
    const auto id = co_await std::move(posting);
    if (!self || !id) co_return false;
    self->delivered_[*id] = {.requestIdentifier = request.identifier, .actionIdentifiers = actionIdentifiers};
    co_return true;
}

void UserNotificationCenter::handleAction(uint id, const QString& actionKey) {
    auto found = delivered_.find(id);
    if (found == delivered_.end()) return;
    const bool isDefault = actionKey == QLatin1String(defaultActionIdentifier);
    // Keys other than the default count only if this notice offered them as buttons.
    if (!isDefault && !found->second.actionIdentifiers.contains(actionKey)) return;
    // Copied out first, since the handler may cause the entry to be erased while it runs.
    const QString requestIdentifier = found->second.requestIdentifier;
    if (responseHandler_) responseHandler_(requestIdentifier, actionKey);
}

}  // namespace vantorel
