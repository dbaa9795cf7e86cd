#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

// A long list cut into stretches for several threads, each long enough that
// handing it out costs little beside the work.
namespace vantorel::ParallelStretches {

struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
};

inline constexpr std::size_t stretchLength = 2048;

// The stretches of `count` items, in order; one for a short list.
inline std::vector<Range> of(std::size_t count) {
    std::vector<Range> ranges;
    for (std::size_t begin = 0; begin < count; begin += stretchLength)
        ranges.push_back({begin, std::min(count, begin + stretchLength)});
    return ranges;
}

// As many threads as the machine has, never more than there are stretches.
inline int width(const std::vector<Range>& ranges) {
    const auto cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::min<std::size_t>(ranges.size(), cores));
}

}  // namespace vantorel::ParallelStretches
