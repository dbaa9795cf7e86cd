#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Clock.h"

namespace vantorel {

// ClamAV's command-line scanner run over a folder or one file, its output
// turned into a report that says truthfully whether everything was scanned.
// The scanner never installs ClamAV, never updates signatures and keeps no
// state between calls.
//
// What the report may be trusted for:
// - a detection names a regular file inside the scan root, reached without a
//   symbolic link, whose identity was taken right after the run;
// - any line of ClamAV's that is not a detection or one of the notices it
//   prints for what it skips by design (links, empty files, the whole-disk
//   scan's own exclusions) makes the report incomplete;
// - paths are bytes: a name that is not valid UTF-8 is kept as it is on disk,
//   so its file can still be found; only what is shown is made readable.
//
// A name holding a line feed would let one printed path span two lines, and
// the second line could read as another file's detection. Such names are
// excluded from the scan and, when they are met, the report is incomplete.
class VirusScanner {
public:
    // The identity of a detected file at detection time.
    struct FileSnapshot {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        Date modified{};

        bool operator==(const FileSnapshot&) const = default;
    };

    struct Detection {
        std::filesystem::path file;  // standardized, no link on the way
        std::string signature;
        FileSnapshot snapshot;

        bool operator==(const Detection&) const = default;
    };

    struct Report {
        std::vector<Detection> detections;  // one per file, by path bytes
        bool incomplete = false;
        bool stopped = false;

        bool operator==(const Report&) const = default;
    };

    struct Failure {
        enum class Kind {
            scan,         // ClamAV could not complete the scan
            signatures,   // ClamAV has no signature database to scan with
            launch,       // the scanner could not be started
            changedFile,  // the detection could not be confirmed
            trash,        // the move to the Trash failed
        };
        Kind kind = Kind::scan;
        std::string description;

        static Failure changedFile();
        static Failure missingSignatures();
        bool operator==(const Failure&) const = default;
    };

    // One run's stop: shared by the thread that scans and any thread that
    // may stop it. A stop before the launch keeps ClamAV from starting; a
    // later one ends it and everything it started.
    class Cancellation {
    public:
        void stop() { source_.request_stop(); }
        bool isStopped() const { return source_.stop_requested(); }
        std::stop_token token() const { return source_.get_token(); }

    private:
        std::stop_source source_;
    };

    // Called on the scanning thread with the path being scanned (bytes), at
    // most once per progress interval and once more at the end.
    using Activity = std::function<void(const std::string& path)>;

    template <class Value>
    using Result = std::variant<Value, Failure>;

    std::filesystem::path executable;
    // A signature database folder; none uses ClamAV's own.
    std::optional<std::filesystem::path> database;

    // The installed scanner: the tool table's "clamscan", else
    // "/usr/local/bin/clamscan", each only when it is an executable regular
    // file that only root can replace. Checked on every call.
    static std::optional<VirusScanner> installed();
    // Whether nobody but root can replace the file or any folder above it
    // (a root-owned sticky folder such as /tmp protects what root put in it).
    static bool isInRootOwnedPlace(const std::filesystem::path& file);

    // The command line for a root (standardized, links resolved).
    std::vector<std::string> arguments(const std::string& root, bool withActivity) const;

    // Blocks until ClamAV has ended.
    Result<Report> scan(const std::filesystem::path& root, const Cancellation& cancellation,
                        const Activity& activity = {}) const;

    // Moves the detected file to the Trash once it is still the file that was
    // detected and a second scan of it still finds the same signature; the
    // number of bytes recorded at detection time. Blocks until done.
    Result<std::int64_t> moveToTrash(const Detection& detection) const;

    // The identity of a regular file (links are not followed).
    static std::optional<FileSnapshot> snapshot(const std::filesystem::path& file);

    // Longest output kept for interpretation, and longest single line.
    static constexpr std::size_t outputLimit = std::size_t{4} << 20;
    static constexpr double progressInterval = 0.12;
};

}  // namespace vantorel
