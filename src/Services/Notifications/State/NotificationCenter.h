#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "Utilities/State/AppTimers.h"

namespace vantorel {

// What a notification server offers: post, close, and the user's answers.
class NotificationTransport : public QObject {
    Q_OBJECT

public:
    struct Notice {
        QString title;
        QString body;
        // Pairs of action key and label, in the server's own flat form.
        QStringList actions;
    };

    using QObject::QObject;

    // The server's capabilities; none when no server answers.
    virtual QCoro::Task<std::optional<QStringList>> capabilities() = 0;
    // The server's id of the posted notice; none when posting failed.
    virtual QCoro::Task<std::optional<uint>> post(Notice notice) = 0;
    virtual void close(uint id) = 0;

signals:
    // Only for ids this transport posted, from the server that posted them.
    void actionInvoked(uint id, const QString& actionKey);
    void closed(uint id);
};

struct NotificationAction {
    QString identifier;
    QString title;
};

struct NotificationCategory {
    QString identifier;
    std::vector<NotificationAction> actions;
};

struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;
    // Empty: no category, so no action buttons.
    QString categoryIdentifier;
    // None: delivered at once.
    std::optional<std::chrono::milliseconds> trigger;
    // A click on the notice comes back as its default action. A server
    // reports a click only on a notice that offers that action.
    bool answersClick = false;
};

// The application's notification centre: requests are posted at once or
// when their trigger's timer fires; a pending request can be withdrawn; the
// user's answer to a delivered one reaches the response handler with the
// request's own identifier. Main thread only.
class UserNotificationCenter : public QObject {
    Q_OBJECT

public:
    // The action key of a plain click on the notice.
    static constexpr const char* defaultActionIdentifier = "default";
    using ResponseHandler = std::function<void(const QString& requestIdentifier, const QString& actionIdentifier)>;

    UserNotificationCenter(std::shared_ptr<NotificationTransport> transport, std::shared_ptr<AppTimers> timers,
                           QObject* parent = nullptr);

    // Over the session bus and the application's timers; never released.
    static UserNotificationCenter& current();

    // Granted when a notification server answers.
    QCoro::Task<bool> requestAuthorization();

    // Replaces every registered category.
    void setNotificationCategories(std::vector<NotificationCategory> categories);
    const std::vector<NotificationCategory>& notificationCategories() const { return categories_; }

    // A request with a trigger waits for it (replacing a pending request of
    // the same identifier) and answers true at once; one without is posted
    // now and answers whether it was.
    QCoro::Task<bool> add(NotificationRequest request);
    void removePendingNotificationRequests(const QStringList& identifiers);
    QStringList pendingRequestIdentifiers() const;

    void setResponseHandler(ResponseHandler handler) { responseHandler_ = std::move(handler); }

private:
    struct Delivered {
        QString requestIdentifier;
        QStringList actionIdentifiers;
    };

    static QCoro::Task<bool> deliver(QPointer<UserNotificationCenter> self, NotificationRequest request);
    void handleAction(uint id, const QString& actionKey);

    std::shared_ptr<NotificationTransport> transport_;
    std::shared_ptr<AppTimers> timers_;
    std::vector<NotificationCategory> categories_;
    std::map<QString, AppTimerHandle> pending_;
    std::map<uint, Delivered> delivered_;
    ResponseHandler responseHandler_;
};

}  // namespace vantorel
