#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSize>
#include <QtQml/qqmlregistration.h>
#include <cstddef>
#include <functional>

namespace vantorel::window {

// Keeps the main thread's heap ready for the window's next surface: once a
// frame is drawn at a size not seen before, room for a surface of twice its
// area is mapped and written off the main thread, then handed back to the
// heap, so the surface a resize takes is memory already touched and the
// frame after it takes no page faults. Nothing is made while the size holds.
class SurfaceReserve : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The window whose surface is kept ready.
    Q_PROPERTY(QQuickWindow* target READ window WRITE setWindow NOTIFY windowChanged)
    // The reserve for the size last drawn is made.
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)

public:
    // Makes a reserve of `bytes` and calls `done` on the main thread after.
    using Maker = std::function<void(std::size_t bytes, std::function<void()> done)>;

    explicit SurfaceReserve(QObject* parent = nullptr);

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);
    bool isReady() const { return !isMaking_ && !reservedFor_.isEmpty() && reservedFor_ == pixels(); }
    // Tests count the reserves asked for in place of making them.
    void setMaker(Maker maker) { maker_ = std::move(maker); }

    // Twice the surface of a window of that many device pixels.
    static std::size_t bytesFor(QSize pixels);
    // The default maker: the block taken from the calling thread's heap,
    // written on a pool thread and freed there.
    static void makeOnPool(std::size_t bytes, std::function<void()> done);

signals:
    void windowChanged();
    void isReadyChanged();

private:
    void frameDrawn();
    QSize pixels() const;

    QPointer<QQuickWindow> window_;
    QMetaObject::Connection frames_;
    QSize reservedFor_;
    bool isMaking_ = false;
    Maker maker_;
};

}  // namespace vantorel::window
