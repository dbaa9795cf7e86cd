// The overview's breakdown built from scratch, as every change of its key
// makes the store do: 10,000 and then 100,000 live items of five categories
// (nested folders and the files in them, offered in shuffled order, some
// paths offered by two categories), each build claimed path by path.
//
//   bench_overview_breakdown
//
// No outside tool divides a disk this way, so there is no tool figure
// beside it. The growth from 10,000 to 100,000 items shows whether a claim
// stays cheap as the register fills: ten times the items should cost about
// ten times as much, not a hundred.

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Models/OverviewBreakdown.h"
#include "BenchTiming.h"

using namespace vantorel;

namespace {

using Sources = std::map<OverviewCategory, OverviewCategorySource>;

// Projects of folders of files: every folder offered with its size, every
// file with its own, and one item in twenty offered a second time by
// another category.
Sources liveSources(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<OverviewSizedItem> all;
    all.reserve(count + count / 20);
    for (size_t project = 0; all.size() < count; ++project) {
        const std::string root = fmt::format("/home/bench/Projects/p{}", project);
        int64_t projectBytes = 0;
        for (int folder = 0; folder < 10 && all.size() < count; ++folder) {
            const std::string path = fmt::format("{}/build{}/out", root, folder);
            int64_t folderBytes = 0;
            for (int file = 0; file < 20 && all.size() < count; ++file) {
                const int64_t bytes = 1'000 + static_cast<int64_t>(random() % 1'000'000);
                all.emplace_back(fmt::format("{}/f{}.o", path, file), bytes);
                folderBytes += bytes;
            }
            all.emplace_back(path, folderBytes);
            projectBytes += folderBytes;
        }
        all.emplace_back(root, projectBytes);
    }
    all.resize(count);
    for (size_t i = 0; i < count / 20; ++i) all.push_back(all[random() % count]);
    std::shuffle(all.begin(), all.end(), random);

    Sources sources;
    std::vector<std::vector<OverviewSizedItem>> split(allOverviewCategories.size());
    for (size_t i = 0; i < all.size(); ++i) split[i % split.size()].push_back(std::move(all[i]));
    for (size_t i = 0; i < split.size(); ++i)
        sources[allOverviewCategories[i]] = OverviewCategorySource::live(std::move(split[i]));
    return sources;
}

// Milliseconds per build (the median of the rounds), each round a new key:
// the free bytes change, so nothing of the previous build is reused.
double millisecondsPerBuild(size_t count, int rounds) {
    const Sources sources = liveSources(count, static_cast<unsigned>(count));
    std::vector<double> times;
    int64_t checksum = 0;
    for (int round = 0; round < rounds; ++round) {
        const double start = bench::threadMilliseconds();
        const OverviewBreakdown breakdown(int64_t{1} << 50, (int64_t{1} << 40) + round, sources);
        times.push_back(bench::threadMilliseconds() - start);
        checksum += breakdown.sortedBytes();
    }
    std::printf("%zu items: %.2f ms per build (%d rounds, checksum %lld)\n", count, bench::median(times), rounds,
                static_cast<long long>(checksum % 1'000'003));
    return bench::median(times);
}

}  // namespace

int main() {
    const double small = millisecondsPerBuild(10'000, 21);
    const double large = millisecondsPerBuild(100'000, 7);
    std::printf("ms_10k=%.2f ms_100k=%.2f growth=%.2f\n", small, large, large / small);
    return 0;
}
