#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace vantorel::bench {

// Wall time of one run of `work`, in seconds.
inline double secondsFor(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The middle of several timings, so one disturbed run does not decide.
inline double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace vantorel::bench
