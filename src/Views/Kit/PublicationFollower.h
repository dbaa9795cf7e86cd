#pragma once

#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

namespace vantorel::kit {

// Runs `changed` once on the next turn of the event loop after any
// notifying property of the followed objects was assigned: the store
// publishes in bursts, and a view's derived values are worth one
// recomputation per burst.
class PublicationFollower : public QObject {
    Q_OBJECT

public:
    explicit PublicationFollower(std::function<void()> changed, QObject* parent = nullptr);

    // Replaces whatever was followed before.
    void follow(const std::vector<QObject*>& objects);
    // Drops a pending run, for a caller that has just recomputed.
    void cancelPending() { timer_.stop(); }

private slots:
    void schedule() { timer_.start(); }

private:
    std::function<void()> changed_;
    QTimer timer_;
    QList<QMetaObject::Connection> connections_;
};

}  // namespace vantorel::kit
