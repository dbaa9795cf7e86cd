#pragma once

#include <chrono>
#include <optional>
#include <type_traits>
#include <utility>

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "Platform/Clock.h"

// Small helpers the cleaning flows of the store share.
namespace vantorel::CleaningFlow {

// Runs blocking work on the thread pool and resumes on the main thread with
// its result; none when the work threw, so no exception crosses threads.
template <typename Work>
QCoro::Task<std::optional<std::invoke_result_t<Work>>> offMainThread(Work work) {
    using Result = std::invoke_result_t<Work>;
    auto future = QtConcurrent::run([work = std::move(work)]() -> std::optional<Result> {
        try {
            return work();
        } catch (...) {
            return std::nullopt;
        }
    });
    co_return co_await future;
}

inline Date now() {
    return Clock::shared()->now();
}

inline double secondsSince(Date start) {
    return std::chrono::duration<double>(now() - start).count();
}

}  // namespace vantorel::CleaningFlow
