#pragma once

#include <QThreadPool>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantorel {

// A value made on a pool thread, for the thread that asked to take once it
// is ready, without waiting for it: memory for a long list is obtained and
// first written there, not while the window waits for a change to show.
// With no pool (the program is ending) the value is made where it is asked.
template <typename T>
class MadeOnPool {
public:
    bool isPending() const { return made_.valid(); }
    // Starts making a value unless one is being made already.
    template <typename Make>
    void start(Make make) {
        if (isPending()) return;
        auto promise = std::make_shared<std::promise<T>>();
        made_ = promise->get_future();
        auto* pool = QThreadPool::globalInstance();
        if (!pool) {
            promise->set_value(make());
            return;
        }
        pool->start([promise = std::move(promise), make = std::move(make)]() mutable { promise->set_value(make()); });
    }
    // The value once made, else nothing (and it is still being made).
    std::optional<T> takeIfReady() {
        if (!isPending() || made_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
        return made_.get();
    }

private:
    std::future<T> made_;
};

// The room a list of `count` values is given when it must grow: some to
// spare, so that a list growing a few values at a time fills the same
// memory again rather than fresh memory each time.
inline std::size_t roomToGrow(std::size_t count) {
    return count + count / 8 + 64;
}

// `values` as `count` times `value`, grown with room to spare: a list that
// grows by a few rows at a time then does not take fresh memory each time.
template <typename T>
void assignWithRoom(std::vector<T>& values, std::size_t count, const T& value) {
    if (values.capacity() < count) values.reserve(roomToGrow(count));
    values.assign(count, value);
}

// Below this many values fresh memory costs less than a worker's hand-over.
inline constexpr std::size_t warmedFromCount = 4'096;

// An empty vector with room for `count` values, each place written once so
// that its memory is in place before the values are.
template <typename T>
std::vector<T> touchedVector(std::size_t count) {
    std::vector<T> values(count);
    values.clear();
    return values;
}

}  // namespace vantorel
