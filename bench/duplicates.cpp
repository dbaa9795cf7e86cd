// Finds the duplicate files of a tree of 1,200 files (about 5.3 GB) three
// ways on the same tree: the duplicate detector over the files' large-file
// rows, `jdupes -r` and `rmlint` (and `fdupes -r` when installed); and checks
// that all of them name the same sets. Half the files are copies of the
// other half; among the rest are files of a copy's length whose tail or whose
// middle differs, so every stage of the comparison is exercised. No file has
// another hard link.
//
//   bench_duplicates [work-folder]
//
// The tree is built in a temporary folder and removed at the end; below a
// work-folder it is kept, and a later run on the same folder reuses it. Every
// way runs once to warm the cache, then three times in turns; the median is
// printed. The last line gives the detector's time over each tool's, and its
// memory per row: the peak growth of its heap during a run, less the fixed
// read buffers of its helper threads (the index it returns, if that is where
// the peak lies, counts).

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchTiming.h"
#include "Services/LargeFiles/DuplicateFileDetector.h"
#include "Utilities/ProcessRunner.h"

using namespace vantorel;
namespace fs = std::filesystem;

// ---- Heap accounting ------------------------------------------------------

namespace {
std::atomic<long long> liveBytes{0}, peakBytes{0};

void* counted(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    const long long now = liveBytes += static_cast<long long>(::malloc_usable_size(block));
    for (long long peak = peakBytes; now > peak && !peakBytes.compare_exchange_weak(peak, now);) {
    }
    return block;
}
void uncounted(void* block) {
    if (!block) return;
    liveBytes -= static_cast<long long>(::malloc_usable_size(block));
    std::free(block);
}
}  // namespace

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void operator delete(void* block) noexcept {
    uncounted(block);
}
void operator delete[](void* block) noexcept {
    uncounted(block);
}
void operator delete(void* block, std::size_t) noexcept {
    uncounted(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    uncounted(block);
}

namespace {

constexpr int rounds = 3;
constexpr int originals = 580;
constexpr int otherTails = 20;
constexpr int otherMiddles = 20;
constexpr std::size_t smallest = 512 * 1024;
constexpr std::size_t step = 13'880;

std::size_t lengthOf(int original) {
    return smallest + static_cast<std::size_t>(original) * step;
}

void buildTree(const fs::path& root) {
    fs::create_directories(root);
    for (int i = 0; i < originals; ++i) {
        const fs::path folder = root / ("set" + std::to_string(i / 50));
        fs::create_directories(folder / "copies");
        const auto original = folder / ("clip" + std::to_string(i) + ".mov");
        bench::writePatternedFile(original, lengthOf(i), static_cast<uint64_t>(i) + 1);
        fs::copy_file(original, folder / "copies" / ("clip" + std::to_string(i) + " copy.mov"));
        if (i < otherTails)
            bench::writePatternedFile(folder / ("tail" + std::to_string(i) + ".mov"), lengthOf(i),
                                      static_cast<uint64_t>(i) + 1, lengthOf(i) - 1);
        else if (i < otherTails + otherMiddles)
            bench::writePatternedFile(folder / ("middle" + std::to_string(i) + ".mov"), lengthOf(i),
                                      static_cast<uint64_t>(i) + 1, lengthOf(i) / 2);
    }
}

std::vector<LargeFile> rowsOf(const fs::path& root) {
    std::vector<LargeFile> rows;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            rows.push_back(LargeFile::make({.path = entry.path(), .sizeBytes = int64_t(entry.file_size())}));
    return rows;
}

using Sets = std::set<std::set<std::string>>;

Sets ourSets(const DuplicateIndex& index) {
    Sets sets;
    for (const auto& group : index.groups()) sets.insert({group.fileIDs.begin(), group.fileIDs.end()});
    return sets;
}

// Sets as the fdupes family prints them: one path a line, a blank line after
// each set.
Sets toolSets(const std::string& tool, const std::vector<std::string>& arguments) {
    Sets sets;
    const auto output = ProcessRunner::run(tool, arguments, 1200);
    if (!output) return sets;
    std::set<std::string> current;
    std::size_t start = 0;
    const std::string& text = output->stdout;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const auto line = text.substr(start, end - start);
        if (line.empty()) {
            if (current.size() >= 2) sets.insert(current);
            current.clear();
        } else {
            current.insert(line);
        }
    }
    if (current.size() >= 2) sets.insert(current);
    return sets;
}

struct Way {
    std::string name;
    std::function<Sets()> run;
    std::vector<double> times{};
    Sets sets{};
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool keeps = argc > 1;
    const std::string describe = std::to_string(2 * originals + otherTails + otherMiddles) + " files";
    const fs::path base = bench::preparedTree(argc, argv, "duplicates-tree", "duplicates-bench", describe,
                                              [](const fs::path& folder) { buildTree(folder / "files"); });
    const fs::path root = base / "files";
    ::sync();

    const auto rows = rowsOf(root);
    int64_t totalBytes = 0;
    for (const auto& row : rows) totalBytes += row.sizeBytes;
    std::printf("%zu files, %.2f GB\n", rows.size(), double(totalBytes) / 1e9);

    const DuplicateFileDetector detector;
    long long workingBytes = 0, indexBytes = 0;
    std::vector<Way> ways;
    ways.push_back({"detector", [&] {
                        const long long before = liveBytes;
                        peakBytes = before;
                        const auto index = detector.findDuplicates(rows);
                        const long long retained = liveBytes - before;
                        // The calling thread's read buffer lives on between runs;
                        // the helpers' buffers come and go with each stage.
                        const long long buffers =
                            (DuplicateFileDetector::concurrentReads - 1) * (long long)DuplicateFileDetector::chunkBytes;
                        workingBytes = std::max(workingBytes, peakBytes - before - buffers);
                        indexBytes = retained;
                        return ourSets(index);
                    }});
    ways.push_back({"jdupes -r", [&] { return toolSets("/usr/bin/jdupes", {"-r", "-q", root.string()}); }});
    ways.push_back({"rmlint", [&] {
                        return toolSets("/usr/bin/rmlint", {"-T", "df", "-o", "fdupes", root.string()});
                    }});
    if (fs::exists("/usr/bin/fdupes"))
        ways.push_back({"fdupes -r", [&] { return toolSets("/usr/bin/fdupes", {"-r", "-q", root.string()}); }});

    for (auto& way : ways) way.sets = way.run();  // warm-up
    workingBytes = 0;                             // the warm-up also made the calling thread's lasting read buffer
    for (int round = 0; round < rounds; ++round)
        for (auto& way : ways) way.times.push_back(bench::secondsFor([&] { way.sets = way.run(); }));

    bool match = ways.front().sets.size() == static_cast<std::size_t>(originals);
    for (const auto& way : ways) {
        std::printf("%-10s %.3f s, %zu sets\n", way.name.c_str(), bench::median(way.times), way.sets.size());
        match = match && way.sets == ways.front().sets;
    }
    std::printf(
        "detector working heap %lld bytes beside %lld of read buffers; the index it returns %lld bytes\n", workingBytes,
        (DuplicateFileDetector::concurrentReads - 1) * (long long)DuplicateFileDetector::chunkBytes, indexBytes);
    const double ours = bench::median(ways[0].times);
    if (!keeps) fs::remove_all(base);
    std::printf("duplicates ratio_jdupes=%.2f ratio_rmlint=%.2f groups_match=%s bytes_per_file=%lld\n",
                ours / bench::median(ways[1].times), ours / bench::median(ways[2].times), match ? "yes" : "no",
                std::max(0LL, workingBytes) / static_cast<long long>(rows.size()));
    return 0;
}
