#include "Views/Window/SurfaceReserve.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <cstdlib>

#include "Utilities/HeapReserve.h"

namespace vantorel::window {

SurfaceReserve::SurfaceReserve(QObject* parent) : QObject(parent), maker_(&SurfaceReserve::makeOnPool) {}

void SurfaceReserve::setWindow(QQuickWindow* window) {
    if (window_ == window) return;
    disconnect(frames_);
    window_ = window;
    reservedFor_ = {};
    emit isReadyChanged();
    // Queued: what is made follows the frame, never delays it.
    if (window_)
        frames_ =
            connect(window_, &QQuickWindow::frameSwapped, this, &SurfaceReserve::frameDrawn, Qt::QueuedConnection);
    emit windowChanged();
}

QSize SurfaceReserve::pixels() const {
    return window_ ? window_->size() * window_->effectiveDevicePixelRatio() : QSize();
}

std::size_t SurfaceReserve::bytesFor(QSize pixels) {
    if (pixels.isEmpty()) return 0;
    // Four bytes a pixel; twice the area, so a window grown to double its
    // size still finds its new surface beside the one it replaces.
    return 2 * std::size_t(pixels.width()) * std::size_t(pixels.height()) * 4;
}

void SurfaceReserve::frameDrawn() {
    const QSize drawn = pixels();
    if (isMaking_ || drawn.isEmpty() || drawn == reservedFor_) return;
    isMaking_ = true;
    emit isReadyChanged();
    maker_(bytesFor(drawn), [self = QPointer(this), drawn] {
        if (!self) return;
        self->isMaking_ = false;
        self->reservedFor_ = drawn;
        // A size the window took while the reserve was made.
        self->frameDrawn();
        emit self->isReadyChanged();
    });
}

void SurfaceReserve::makeOnPool(std::size_t bytes, std::function<void()> done) {
    // Taken here, so that the reserve lies in the heap of the thread that
    // makes the window's surfaces; a block this large goes back to that heap
    // whichever thread frees it.
    void* block = std::malloc(bytes);
    if (!block) {
        done();
        return;
    }
    QThreadPool::globalInstance()->start([block, bytes, done = std::move(done)]() mutable {
        HeapReserve::prefault(block, bytes);
        std::free(block);
        if (auto* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, std::move(done), Qt::QueuedConnection);
    });
}

}  // namespace vantorel::window
