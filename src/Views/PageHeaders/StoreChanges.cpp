/*
 * Merges bursts of property changes from one object into a single callback, using a single-shot
 * timer that each notify signal starts.
 */
#include "StoreChanges.h"

#include <QMetaProperty>

namespace vantorel::PageHeaders {

CoalescedChanges::CoalescedChanges(std::function<void()> refresh) : refresh_(std::move(refresh)) {
    timer_.setSingleShot(true);
    // A zero interval fires once the pending events are handled; starting a waiting timer again
    // only restarts it, so a burst gives one timeout.
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { refresh_(); });
}

CoalescedChanges::~CoalescedChanges() {
    for (const auto& connection : connections_) QObject::disconnect(connection);
}

void CoalescedChanges::observe(QObject* source) {
    for (const auto& connection : connections_) QObject::disconnect(connection);
    connections_.clear();
    if (!source) return;
    const auto* meta = source->metaObject();
    // The signals are known only at run time, so the slot is looked up as a meta-method too.
    const int slot = timer_.metaObject()->indexOfSlot("start()");
    for (int index = 0; index < meta->propertyCount(); ++index) {
        const auto property = meta->property(index);
        if (!property.hasNotifySignal()) continue;
        connections_.push_back(
            QObject::connect(source, property.notifySignal(), &timer_, timer_.metaObject()->method(slot)));
    }
}

}  // namespace vantorel::PageHeaders
