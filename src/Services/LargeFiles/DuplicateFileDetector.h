#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "Models/LargeFile.h"
#include "Models/LargeFileDuplicates.h"

namespace vantorel {

// Finds the large-file rows whose files hold identical content, in three
// stages that each read more than the one before: equal length, equal
// sample (the length, the first and the last 64 KiB), equal content (a set
// of two compared byte by byte while the first is hashed, larger sets by the
// SHA-256 of each file). A file is opened only when another eligible file has
// exactly its length; at most three workers read at once, across lengths. Rows of folders,
// bundles or several files, empty files, files with other hard links and a
// second row of a file already seen take no part. The detector only reads;
// it keeps nothing between calls.
class DuplicateFileDetector {
public:
    // As open(2) for reading: a descriptor, or -1. A test counts or refuses
    // the opens through it.
    using FileOpener = std::function<int(const std::string& path)>;

    DuplicateFileDetector();
    explicit DuplicateFileDetector(FileOpener openFile);

    // Blocks until done; call it off the main thread. A set's id is the
    // SHA-256 of its content in lowercase hex, its rows' ids ascending. When
    // `stop` is requested the answer is the empty index, never a part.
    DuplicateIndex findDuplicates(const std::vector<LargeFile>& files, std::stop_token stop = {}) const;

    static constexpr int concurrentReads = 3;
    static constexpr std::size_t sampleBytes = 65'536;
    static constexpr std::size_t chunkBytes = 1'048'576;

private:
    FileOpener openFile_;
};

}  // namespace vantorel
