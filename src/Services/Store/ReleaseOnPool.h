#pragma once

#include <QThreadPool>
#include <memory>
#include <utility>

namespace vantorel {

// Destroys what `held` owns on a pool thread: freeing a large value, or
// waiting for a stream's producer to finish, would hold the main thread.
// The pool is Qt's global one, which the application waits for as it ends;
// once it is gone (the program is ending) the value is freed here.
template <typename T>
void releaseOnPool(std::shared_ptr<T> held) {
    if (auto* pool = QThreadPool::globalInstance()) pool->start([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace vantorel
