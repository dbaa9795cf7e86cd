/*
 * Gathers bursts of property notifications into one call: each notify signal starts a
 * zero-interval single-shot timer, whose timeout runs `changed_`.
 */
#include "Views/Kit/PublicationFollower.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace vantorel::kit {

PublicationFollower::PublicationFollower(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { changed_(); });
}

void PublicationFollower::follow(const std::vector<QObject*>& objects) {
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    // The slot is looked up by its text at run time, so renaming `schedule` would still compile
    // but break the connections.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("schedule()"));
    for (QObject* object : objects) {
        if (!object) continue;
        const QMetaObject* type = object->metaObject();
        // Starting at `propertyOffset` leaves out properties inherited from base classes, such as
        // `objectName`.
        for (int index = type->propertyOffset(); index < type->propertyCount(); ++index)
            if (type->property(index).hasNotifySignal())
                connections_ << connect(object, type->property(index).notifySignal(), this, slot);
    }
}

}  // namespace vantorel::kit
