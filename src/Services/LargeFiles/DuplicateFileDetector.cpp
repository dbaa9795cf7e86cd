#include "Services/LargeFiles/DuplicateFileDetector.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/UnderlyingFile.h"
#include "Utilities/ConcurrentMap.h"
#include "Utilities/CryptoLibrary.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {

namespace {

using Digest = std::array<unsigned char, 32>;

// One eligible row, kept small: the detector may see many thousand rows.
struct Candidate {
    int64_t size = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    uint32_t row = 0;
};

// Candidates of one length, with the same sample or full digest so far.
struct Bucket {
    int64_t size = 0;
    std::vector<uint32_t> rows;
};

std::string hexString(const Digest& digest) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text(digest.size() * 2, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0xF];
    }
    return text;
}

class Sha256 {
public:
    Sha256() : context_((CryptoLibrary::prepare(), EVP_MD_CTX_new())) {
        if (context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) context_.reset();
    }
    bool update(const void* data, std::size_t length) {
        return context_ && (length == 0 || EVP_DigestUpdate(context_.get(), data, length) == 1);
    }
    std::optional<Digest> finish() {
        Digest digest{};
        unsigned int length = 0;
        if (!context_ || EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != digest.size())
            return std::nullopt;
        return digest;
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context_;
};

class OpenFile {
public:
    explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
    ~OpenFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool isOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }

    // Up to `length` bytes at `offset`; fewer only at the end of the file.
    // None on a read error.
    std::optional<std::size_t> read(unsigned char* buffer, std::size_t length, int64_t offset) const {
        std::size_t done = 0;
        while (done < length) {
            const auto got = ::pread(descriptor_, buffer + done, length - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return std::nullopt;
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    int descriptor_;
};

// Each reading thread keeps one chunk buffer for all the files it reads.
unsigned char* chunkBuffer() {
    thread_local const std::unique_ptr<unsigned char[]> buffer(new unsigned char[DuplicateFileDetector::chunkBytes]);
    return buffer.get();
}

std::optional<Digest> sampleDigest(const DuplicateFileDetector::FileOpener& open, const std::string& path,
                                   int64_t size) {
    OpenFile file(open(path));
    if (!file.isOpen()) return std::nullopt;
    Sha256 sha;
    std::array<unsigned char, 8> length{};
    for (std::size_t i = 0; i < length.size(); ++i) length[i] = static_cast<unsigned char>(uint64_t(size) >> (8 * i));
    sha.update(length.data(), length.size());
    unsigned char* buffer = chunkBuffer();
    constexpr auto sample = DuplicateFileDetector::sampleBytes;
    const auto head = file.read(buffer, sample, 0);
    if (!head || !sha.update(buffer, *head)) return std::nullopt;
    if (size > static_cast<int64_t>(sample)) {
        const auto tail = file.read(buffer, sample, size - static_cast<int64_t>(sample));
        if (!tail || !sha.update(buffer, *tail)) return std::nullopt;
    }
    return sha.finish();
}

std::optional<Digest> contentDigest(const OpenFile& file, const std::stop_token& stop) {
    Sha256 sha;
    unsigned char* buffer = chunkBuffer();
    for (int64_t offset = 0;;) {
        if (stop.stop_requested()) return std::nullopt;
        const auto got = file.read(buffer, DuplicateFileDetector::chunkBytes, offset);
        if (!got) return std::nullopt;
        if (*got == 0) break;
        if (!sha.update(buffer, *got)) return std::nullopt;
        offset += static_cast<int64_t>(*got);
    }
    return sha.finish();
}

std::optional<Digest> fullDigest(const DuplicateFileDetector::FileOpener& open, const std::string& path,
                                 const std::stop_token& stop) {
    OpenFile file(open(path));
    if (!file.isOpen()) return std::nullopt;
    return contentDigest(file, stop);
}

// The digest of the first of two files of equal sample when the second holds
// the same bytes, read side by side: the copy is compared chunk by chunk
// instead of hashed, so a set of two costs one digest. None when they differ
// or either cannot be read.
std::optional<Digest> pairDigest(const DuplicateFileDetector::FileOpener& open, const std::string& first,
                                 const std::string& second, const std::stop_token& stop) {
    OpenFile a(open(first));
    if (!a.isOpen()) return std::nullopt;
    OpenFile b(open(second));
    if (!b.isOpen()) return std::nullopt;
    Sha256 sha;
    unsigned char* buffer = chunkBuffer();
    constexpr std::size_t half = DuplicateFileDetector::chunkBytes / 2;
    for (int64_t offset = 0;;) {
        if (stop.stop_requested()) return std::nullopt;
        const auto gotA = a.read(buffer, half, offset);
        const auto gotB = b.read(buffer + half, half, offset);
        if (!gotA || !gotB || *gotA != *gotB || std::memcmp(buffer, buffer + half, *gotA) != 0) return std::nullopt;
        if (*gotA == 0) break;
        if (!sha.update(buffer, *gotA)) return std::nullopt;
        offset += static_cast<int64_t>(*gotA);
    }
    return sha.finish();
}

// The rows that may take part, by length (largest first), each file once:
// a file seen through a second row (another link, or another mount of it),
// or one with other hard links, is left out, and a length held by one file
// alone opens nothing.
std::optional<std::vector<Bucket>> bucketBySize(const std::vector<LargeFile>& files, const std::stop_token& stop) {
    const UnderlyingFile identity;
    std::vector<Candidate> candidates;
    for (uint32_t row = 0; row < files.size(); ++row) {
        if (stop.stop_requested()) return std::nullopt;
        const auto& file = files[row];
        if (file.componentPaths.size() != 1) continue;
        struct stat status {};
        if (::stat(standardizedPath(file.path).c_str(), &status) != 0) continue;
        if (!S_ISREG(status.st_mode) || status.st_size < 1 || status.st_nlink != 1) continue;
        const auto id = identity.of(standardizedPath(file.path), status);
        candidates.push_back({status.st_size, id.inode, id.device, row});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.size != b.size ? a.size > b.size : a.row < b.row;
    });
    std::vector<Bucket> buckets;
    for (auto start = candidates.begin(); start != candidates.end();) {
        const auto end =
            std::find_if(start, candidates.end(), [&](const Candidate& c) { return c.size != start->size; });
        if (end - start >= 2) {
            Bucket bucket{start->size, {}};
            for (auto c = start; c != end; ++c) {
                const bool seen = std::any_of(start, c, [&](const Candidate& earlier) {
                    return earlier.inode == c->inode && earlier.device == c->device;
                });
                if (!seen) bucket.rows.push_back(c->row);
            }
            if (bucket.rows.size() >= 2) buckets.push_back(std::move(bucket));
        }
        start = end;
    }
    return buckets;
}

// The digest of every row of every bucket, at most three files at a time;
// reads run across bucket boundaries so that a bucket of two leaves no
// reader idle. None once `stop` is requested.
template <typename Hash>
std::optional<std::vector<std::optional<Digest>>> digests(const std::vector<Bucket>& buckets, const Hash& hash,
                                                          const std::stop_token& stop) {
    struct Job {
        int64_t size;
        uint32_t row;
    };
    std::vector<Job> jobs;
    for (const auto& bucket : buckets)
        for (const auto row : bucket.rows) jobs.push_back({bucket.size, row});
    auto results = ConcurrentMap::values(jobs, DuplicateFileDetector::concurrentReads, [&](const Job& job) {
        return stop.stop_requested() ? std::nullopt : hash(job.row, job.size);
    });
    if (stop.stop_requested()) return std::nullopt;
    return results;
}

// Each bucket split by digest into the runs of two or more rows with one
// digest; rows without a digest drop out.
std::vector<std::pair<Bucket, Digest>> splitByDigest(const std::vector<Bucket>& buckets,
                                                     const std::vector<std::optional<Digest>>& results) {
    std::vector<std::pair<Bucket, Digest>> split;
    std::size_t next = 0;
    for (const auto& bucket : buckets) {
        std::vector<std::pair<Digest, uint32_t>> hashed;
        for (const auto row : bucket.rows)
            if (const auto& digest = results[next++]) hashed.emplace_back(*digest, row);
        std::sort(hashed.begin(), hashed.end());
        for (auto start = hashed.begin(); start != hashed.end();) {
            const auto end =
                std::find_if(start, hashed.end(), [&](const auto& entry) { return entry.first != start->first; });
            if (end - start >= 2) {
                Bucket run{bucket.size, {}};
                for (auto entry = start; entry != end; ++entry) run.rows.push_back(entry->second);
                split.emplace_back(std::move(run), start->first);
            }
            start = end;
        }
    }
    return split;
}

std::vector<Bucket> bucketsOf(std::vector<std::pair<Bucket, Digest>> split) {
    std::vector<Bucket> buckets;
    buckets.reserve(split.size());
    for (auto& [bucket, digest] : split) buckets.push_back(std::move(bucket));
    return buckets;
}

}  // namespace

namespace {

int openWithoutTouchingAccessTime(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    // The kernel grants O_NOATIME only for the owner's own files.
    if (descriptor >= 0 || errno != EPERM) return descriptor;
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

DuplicateFileDetector::DuplicateFileDetector() : DuplicateFileDetector(openWithoutTouchingAccessTime) {}

DuplicateFileDetector::DuplicateFileDetector(FileOpener openFile) : openFile_(std::move(openFile)) {}

namespace {

// Each stage's lists are let go as soon as the next stage has what it needs,
// so the memory held per row stays small however many rows there are.
std::optional<std::vector<std::pair<Bucket, Digest>>> identicalFiles(const DuplicateFileDetector::FileOpener& open,
                                                                     const std::vector<LargeFile>& files,
                                                                     const std::stop_token& stop) {
    const auto pathOf = [&](uint32_t row) { return standardizedPath(files[row].path); };
    std::vector<Bucket> pairs, larger;
    {
        auto buckets = bucketBySize(files, stop);
        if (!buckets || buckets->empty() || stop.stop_requested()) return std::nullopt;
        const auto samples = digests(
            *buckets, [&](uint32_t row, int64_t size) { return sampleDigest(open, pathOf(row), size); }, stop);
        if (!samples) return std::nullopt;
        // Sets of two are confirmed side by side; larger ones hash every file.
        for (auto& bucket : bucketsOf(splitByDigest(*buckets, *samples)))
            (bucket.rows.size() == 2 ? pairs : larger).push_back(std::move(bucket));
    }
    if (stop.stop_requested()) return std::nullopt;
    const auto confirmed =
        ConcurrentMap::values(pairs, DuplicateFileDetector::concurrentReads, [&](const Bucket& pair) {
            return stop.stop_requested() ? std::nullopt
                                         : pairDigest(open, pathOf(pair.rows[0]), pathOf(pair.rows[1]), stop);
        });
    if (stop.stop_requested()) return std::nullopt;
    const auto contents = digests(
        larger, [&](uint32_t row, int64_t) { return fullDigest(open, pathOf(row), stop); }, stop);
    if (!contents) return std::nullopt;
    auto identical = splitByDigest(larger, *contents);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (confirmed[i]) identical.emplace_back(std::move(pairs[i]), *confirmed[i]);
    return identical;
}

}  // namespace

// ---- The re-check before extra copies move ----------------------------------------

namespace {

bool isRecheckDigestText(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A regular file under its own path (not through a link) with no other
// hard link and some content: the only kind of file the detector sets apart.
std::optional<struct stat> recheckLoneFileStatus(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_size < 1) return std::nullopt;
    return status;
}

bool isRecheckSameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One file seen through two paths: the same inode, or the same file beneath
// the mounts each path is seen through. Both bear the same bytes, and
// moving either as the other's extra copy loses the file.
bool isRecheckSameUnderlyingFile(const UnderlyingFile& identity, const std::string& pathA, const struct stat& a,
                                 const std::string& pathB, const struct stat& b) {
    return isRecheckSameFile(a, b) || identity.of(pathA, a) == identity.of(pathB, b);
}

bool isRecheckUnchanged(const struct stat& before, const struct stat& after) {
    return isRecheckSameFile(before, after) && before.st_size == after.st_size && before.st_nlink == after.st_nlink &&
           before.st_mtim.tv_sec == after.st_mtim.tv_sec && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// The file that `status` describes still lies at `path`, reads whole to the
// digest `id`, and did not change while it was read.
bool recheckHoldsContent(const DuplicateFileDetector::FileOpener& open, const std::string& path,
                         const struct stat& status, const std::string& id, const std::stop_token& stop) {
    OpenFile file(open(path));
    if (!file.isOpen()) return false;
    struct stat before {};
    if (::fstat(file.descriptor(), &before) != 0 || !isRecheckUnchanged(status, before)) return false;
    const auto digest = contentDigest(file, stop);
    struct stat after {};
    if (!digest || ::fstat(file.descriptor(), &after) != 0 || !isRecheckUnchanged(before, after)) return false;
    return hexString(*digest) == id;
}

struct RecheckRead {
    std::size_t set = 0;
    std::optional<std::size_t> copy;  // none for the keeper
    const std::string* path = nullptr;
    struct stat status {};
};

}  // namespace

bool DuplicateRecheck::everyCopyHolds() const {
    return keeperHolds && std::all_of(copyHolds.begin(), copyHolds.end(), [](bool holds) { return holds; });
}

std::vector<DuplicateRecheck> DuplicateFileDetector::recheck(const std::vector<DuplicateRecheckSet>& sets,
                                                             std::stop_token stop) const {
    const UnderlyingFile identity;
    std::vector<DuplicateRecheck> results(sets.size());
    std::vector<RecheckRead> reads;
    for (std::size_t index = 0; index < sets.size(); ++index) {
        const auto& set = sets[index];
        results[index].copyHolds.assign(set.copyPaths.size(), false);
        // Without the scan's digest nothing can show that a copy is extra.
        if (!isRecheckDigestText(set.id)) continue;
        const auto keeper = recheckLoneFileStatus(set.keeperPath);
        if (!keeper) {
            struct stat anything {};
            results[index].keeperExists = ::lstat(set.keeperPath.c_str(), &anything) == 0 || errno != ENOENT;
            continue;
        }
        reads.push_back({index, std::nullopt, &set.keeperPath, *keeper});
        for (std::size_t copy = 0; copy < set.copyPaths.size(); ++copy) {
            const auto status = recheckLoneFileStatus(set.copyPaths[copy]);
            if (!status || status->st_size != keeper->st_size ||
                isRecheckSameUnderlyingFile(identity, set.copyPaths[copy], *status, set.keeperPath, *keeper))
                continue;
            reads.push_back({index, copy, &set.copyPaths[copy], *status});
        }
    }
    const auto holds = ConcurrentMap::values(reads, concurrentReads, [&](const RecheckRead& read) {
        return !stop.stop_requested() &&
               recheckHoldsContent(openFile_, *read.path, read.status, sets[read.set].id, stop);
    });
    if (stop.stop_requested()) {
        for (auto& result : results) result = {false, std::vector<bool>(result.copyHolds.size(), false)};
        return results;
    }
    for (std::size_t i = 0; i < reads.size(); ++i)
        if (!reads[i].copy) results[reads[i].set].keeperHolds = holds[i];
    for (std::size_t i = 0; i < reads.size(); ++i)
        if (reads[i].copy && results[reads[i].set].keeperHolds)
            results[reads[i].set].copyHolds[*reads[i].copy] = holds[i];
    return results;
}

DuplicateIndex DuplicateFileDetector::findDuplicates(const std::vector<LargeFile>& files, std::stop_token stop) const {
    auto identical = identicalFiles(openFile_, files, stop);
    if (!identical || stop.stop_requested()) return DuplicateIndex::empty();
    std::vector<DuplicateGroup> groups;
    groups.reserve(identical->size());
    for (auto& [bucket, digest] : *identical) {
        DuplicateGroup group{hexString(digest), {}, bucket.size};
        for (const auto row : bucket.rows) group.fileIDs.push_back(files[row].id);
        std::sort(group.fileIDs.begin(), group.fileIDs.end());
        groups.push_back(std::move(group));
        bucket.rows = {};
    }
    identical.reset();
    if (stop.stop_requested()) return DuplicateIndex::empty();
    return DuplicateIndex(std::move(groups));
}

}  // namespace vantorel
