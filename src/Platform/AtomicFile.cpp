/*
 * Replaces, removes and reads whole files so that a reader finds either the old contents or the
 * new, not a mix. The background variants pass the work to the process's shared writer and fall
 * back to doing it on the calling thread. Reading asks that writer first, so a caller sees its own
 * change before it reaches the disk.
 */
#include "Platform/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <random>
#include <unistd.h>

#include "Platform/Clock.h"
#include "Platform/BackgroundFileWriter.h"
#include "Platform/FileBytes.h"
#include "Platform/IsoDate.h"

namespace vantorel::AtomicFile {

bool write(const std::filesystem::path& file, std::string_view contents) {
    std::error_code error;
    // The error is not looked at here: if the folder is missing, opening the temporary file fails
    // and reports it.
    std::filesystem::create_directories(file.parent_path(), error);
    std::random_device random;
    const auto temporary =
        file.parent_path() / fmt::format(".{}.tmp-{}-{}", file.filename().string(), getpid(), random());
    // The temporary file sits in the target's folder because a rename cannot cross file systems.
    // O_EXCL refuses a name already taken instead of overwriting it.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* data = contents.data();
    size_t left = contents.size();
    bool ok = true;
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    // Flushing comes before the rename; otherwise a crash could leave the target's name on data
    // that never reached the disk.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temporary.c_str(), file.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

bool writeInBackground(const std::filesystem::path& file, std::string contents,
                       std::function<void(bool written)> done) {
    auto* writer = BackgroundFileWriter::shared();
    if (!writer) return write(file, contents);
    writer->write(file, std::move(contents), std::move(done));
    // True here means only that the write was queued; its outcome goes to the callback.
    return true;
}

bool removeInBackground(const std::filesystem::path& file, std::function<void(bool removed)> done) {
    auto* writer = BackgroundFileWriter::shared();
    if (!writer) return BackgroundFileWriter::removeNow(file);
    writer->remove(file, std::move(done));
    return true;
}

std::optional<std::string> read(const std::filesystem::path& file) {
    if (auto* writer = BackgroundFileWriter::shared())
        if (auto pending = writer->pending(file)) return std::move(pending->contents);
    return readFileBytes(file.string());
}

std::optional<std::filesystem::path> keepAside(const std::filesystem::path& file) {
    std::string stamp = isoDateString(Clock::shared()->now());
    for (char& c : stamp)
        if (c == ':') c = '-';
    // Tries the plain stamp, then suffixes -1 to -99, skipping names in use. A failed rename ends
    // the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto target = file;
        target += attempt ? fmt::format(".unreadable-{}-{}", stamp, attempt) : fmt::format(".unreadable-{}", stamp);
        std::error_code error;
        if (std::filesystem::exists(target, error)) continue;
        if (::rename(file.c_str(), target.c_str()) == 0) return target;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vantorel::AtomicFile
