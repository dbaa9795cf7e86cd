#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <time.h>
#include <vector>

namespace vantorel::bench {

// Wall time of one run of `work`, in seconds.
inline double secondsFor(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The CPU time the calling thread has used, in milliseconds: what the main
// thread spends, undisturbed by other work on the machine taking the core.
inline double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The middle of several timings, so one disturbed run does not decide.
inline double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace vantorel::bench
