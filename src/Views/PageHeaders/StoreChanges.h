#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

namespace vantorel::PageHeaders {

// Calls `refresh` once after any burst of published changes of `source`:
// header texts read many store lists, and a scan assigns them many times
// per second, so the work runs once per event-loop turn, not per assignment.
class CoalescedChanges {
public:
    explicit CoalescedChanges(std::function<void()> refresh);
    ~CoalescedChanges();
    CoalescedChanges(const CoalescedChanges&) = delete;
    CoalescedChanges& operator=(const CoalescedChanges&) = delete;

    // Follows every notifying property of `source` (none: follows nothing).
    void observe(QObject* source);
    bool isPending() const { return timer_.isActive(); }

private:
    std::function<void()> refresh_;
    QTimer timer_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace vantorel::PageHeaders
