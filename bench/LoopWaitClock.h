#pragma once

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <glib.h>

#include "BenchTiming.h"

namespace vantorel::bench {

// The main thread's CPU time apart from what its event loop's waits were
// charged: the time from the loop's poll until it returns. On a virtual
// machine that does not report the time its processors were held off, the
// thread woken from that poll is charged the whole hold, several
// milliseconds at once while it ran nothing (its samples in a profile
// number a few, where the work charged would give dozens). The waits are
// measured around GLib's poll of the main context, which the window's loop
// sleeps in; elsewhere the clock is the thread's whole CPU time.
class LoopWaitClock {
public:
    // Wraps the main context's poll; false when the main thread's loop is
    // not GLib's, and the clock then counts the waits too.
    static bool install() {
        auto* dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher || QByteArray(dispatcher->metaObject()->className()) != "QEventDispatcherGlib") return false;
        if (!original_) {
            original_ = g_main_context_get_poll_func(g_main_context_default());
            g_main_context_set_poll_func(g_main_context_default(), &poll);
        }
        return true;
    }
    // The thread's CPU time outside the loop's waits, in milliseconds.
    static double milliseconds() { return threadMilliseconds() - waited_; }

private:
    static gint poll(GPollFD* fds, guint count, gint timeout) {
        const double before = threadMilliseconds();
        const gint answer = original_(fds, count, timeout);
        waited_ += threadMilliseconds() - before;
        return answer;
    }
    static inline GPollFunc original_ = nullptr;
    static inline double waited_ = 0;
};

}  // namespace vantorel::bench
