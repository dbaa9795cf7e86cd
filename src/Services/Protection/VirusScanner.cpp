#include "Services/Protection/VirusScanner.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <thread>

#include "Platform/FileDate.h"
#include "Platform/ToolPaths.h"
#include "Platform/Trash.h"
#include "Utilities/ProcessRunner.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/TextFiles.h"

namespace vantorel {
namespace {

using namespace std::string_view_literals;

// Pseudo-file systems a whole-disk scan leaves out: reading them hangs or
// yields endless data, and nothing there is a file a user keeps.
constexpr std::array fullScanExclusions{"/proc"sv, "/sys"sv, "/dev"sv, "/run"sv};

constexpr std::array fallbackExecutables{"/usr/local/bin/clamscan"sv};

constexpr auto foundSuffix = " FOUND"sv;
constexpr auto okSuffix = ": OK"sv;
constexpr auto limitsExceeded = "Heuristics.Limits.Exceeded"sv;
// Notices ClamAV prints for what it skips by design.
constexpr std::array skipNotices{": Symbolic link"sv, ": Empty file"sv};
constexpr auto excludedNotice = ": Excluded"sv;

constexpr auto couldNotComplete = "ClamAV could not complete the scan. "sv;
constexpr auto checkInstallation = "Check that ClamAV and its signature database are installed."sv;
// What ClamAV prints when its signature database is missing or empty: the
// user needs a next step, not the library's own words.
constexpr std::array missingSignatureNotices{"cli_loaddbdir"sv, "No supported database files found"sv, "cl_load("sv};

bool tellsOfMissingSignatures(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return std::any_of(missingSignatureNotices.begin(), missingSignatureNotices.end(),
                           [&](std::string_view notice) { return line.find(notice) != std::string::npos; });
    });
}

bool isFullScan(std::string_view root) {
    return root == "/";
}

bool isInside(std::string_view path, std::string_view root) {
    if (isFullScan(root)) return path.starts_with('/');
    return path == root || (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/');
}

bool isUnderExcludedSystemFolder(std::string_view path) {
    return std::any_of(fullScanExclusions.begin(), fullScanExclusions.end(),
                       [&](std::string_view folder) { return isInside(path, folder); });
}

std::string_view trimmed(std::string_view text) {
    constexpr auto blank = " \t\r"sv;
    const auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// What one run of ClamAV left to interpret.
struct RunOutput {
    ProcessRunner::StreamOutcome outcome;
    std::vector<std::string> lines;  // neither clean-file lines nor beyond the limit
    bool truncated = false;
};

RunOutput runClamscan(const VirusScanner& scanner, const std::vector<std::string>& arguments,
                      const VirusScanner::Cancellation& cancellation, const VirusScanner::Activity& activity) {
    RunOutput run;
    std::size_t kept = 0;
    std::string pendingPath;
    bool hasPendingPath = false;
    std::optional<std::chrono::steady_clock::time_point> lastReport;
    const auto interval = std::chrono::duration<double>(VirusScanner::progressInterval);
    const auto consume = [&](std::string_view line) {
        if (line.starts_with('/')) {
            if (const auto split = line.rfind(": "); split != std::string_view::npos) {
                pendingPath.assign(line.substr(0, split));
                hasPendingPath = true;
                const auto now = std::chrono::steady_clock::now();
                if (activity && (!lastReport || now - *lastReport >= interval)) {
                    activity(pendingPath);
                    lastReport = now;
                }
            }
        }
        if (line.ends_with(okSuffix)) return;
        if (kept + line.size() + 1 <= VirusScanner::outputLimit) {
            run.lines.emplace_back(line);
            kept += line.size() + 1;
        } else {
            run.truncated = true;
        }
    };
    ProcessRunner::StreamOptions options;
    options.stop = cancellation.token();
    options.lineLimit = VirusScanner::outputLimit;
    run.outcome = ProcessRunner::runStreaming(scanner.executable.string(), arguments, options, consume);
    if (run.outcome.start == ProcessRunner::StreamOutcome::Start::started && hasPendingPath && activity)
        activity(pendingPath);
    if (run.outcome.droppedLines > 0) run.truncated = true;
    return run;
}

// A private folder for what ClamAV unpacks while it scans (archives, mail,
// documents): its own folders in the temporary folder stay behind whenever
// it is ended mid-file, as a stopped scan ends it. This one goes with the
// scan, however the scan ended.
class ScanTemporaryFolder {
public:
    ScanTemporaryFolder() {
        std::error_code error;
        auto pattern = (std::filesystem::temp_directory_path(error) / "vantorel-clamscan-XXXXXX").string();
        if (!error && ::mkdtemp(pattern.data())) path_ = pattern;  // mkdtemp makes it 0700
    }
    ~ScanTemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScanTemporaryFolder(const ScanTemporaryFolder&) = delete;
    ScanTemporaryFolder& operator=(const ScanTemporaryFolder&) = delete;

    // Empty when none could be made: ClamAV then uses its own.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Whether any name below the root holds a line feed. ClamAV skips such names
// silently when it prints only detections, so the walk is what tells the
// report that something was left out.
bool holdsNameWithLineFeed(const std::filesystem::path& root, const std::stop_token& stop) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (stop.stop_requested()) return false;
        const auto name = walk->path().filename();
        if (name.native().find('\n') != std::string::npos) return true;
        if (isFullScan(root.native()) && walk.depth() == 0 && isUnderExcludedSystemFolder(walk->path().native()))
            walk.disable_recursion_pending();
    }
    return false;
}

std::string firstLine(const std::vector<std::string>& lines) {
    for (const auto& line : lines)
        if (!trimmed(line).empty()) return withInvalidUtf8Replaced(line);
    return std::string(checkInstallation);
}

bool isSkipNotice(std::string_view line, std::string_view root) {
    for (const auto notice : skipNotices) {
        if (line.ends_with(notice) && isInside(line.substr(0, line.size() - notice.size()), root)) return true;
    }
    return false;
}

// The whole-disk scan's own exclusions: ClamAV names each left-out folder
// once. A second notice for one of them can only come from a name holding a
// line feed that imitates it, so it counts as something left out.
class SystemExclusions {
public:
    explicit SystemExclusions(std::string_view root) : active_(isFullScan(root)) {}

    bool accepts(std::string_view line) {
        if (!active_ || !line.ends_with(excludedNotice)) return false;
        const auto folder = line.substr(0, line.size() - excludedNotice.size());
        for (std::size_t i = 0; i < fullScanExclusions.size(); ++i) {
            if (folder != fullScanExclusions[i]) continue;
            if (seen_[i]) return false;
            seen_[i] = true;
            return true;
        }
        return false;
    }

private:
    bool active_;
    std::array<bool, fullScanExclusions.size()> seen_{};
};

struct Interpretation {
    std::map<std::string, VirusScanner::Detection> detections;
    bool incomplete = false;
};

void interpretFound(std::string_view shortened, const std::string& root, Interpretation& result) {
    const auto split = shortened.rfind(": ");
    const auto path = shortened.substr(0, split);
    const auto signature = shortened.substr(split + 2);
    if (signature.starts_with(limitsExceeded) || !path.starts_with('/')) {
        result.incomplete = true;
        return;
    }
    auto file = standardizedPath(std::filesystem::path(std::string(path)));
    if (!isInside(file, root) || resolvedPath(file) != file) {
        result.incomplete = true;
        return;
    }
    const auto snapshot = VirusScanner::snapshot(file);
    if (!snapshot) {
        result.incomplete = true;
        return;
    }
    result.detections.insert_or_assign(file, VirusScanner::Detection{file, std::string(signature), *snapshot});
}

Interpretation interpret(const std::vector<std::string>& lines, const std::string& root) {
    Interpretation result;
    SystemExclusions exclusions(root);
    for (const std::string_view line : lines) {
        if (line.ends_with(foundSuffix)) {
            const auto shortened = line.substr(0, line.size() - foundSuffix.size());
            if (shortened.find(": ") != std::string_view::npos) {
                interpretFound(shortened, root, result);
                continue;
            }
        }
        if (isSkipNotice(line, root) || exclusions.accepts(line)) continue;
        if (!trimmed(line).empty()) result.incomplete = true;
    }
    return result;
}

}  // namespace

VirusScanner::Failure VirusScanner::Failure::missingSignatures() {
    return {Kind::signatures,
            "ClamAV has no virus signatures to scan with. Download them with \"sudo freshclam\" in a terminal, "
            "then scan again."};
}

VirusScanner::Failure VirusScanner::Failure::changedFile() {
    return {Kind::changedFile, "The file changed or the detection could not be confirmed. Run a new scan."};
}

bool VirusScanner::isInRootOwnedPlace(const std::filesystem::path& file) {
    auto current = std::filesystem::path(standardizedPath(file));
    if (!current.is_absolute()) return false;
    bool isFile = true;
    while (true) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || info.st_uid != 0) return false;
        const bool othersMayWrite = !S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        // A sticky folder lets nobody else rename or remove what root owns in it.
        if (othersMayWrite && (isFile || (info.st_mode & S_ISVTX) == 0)) return false;
        // A link's own mode means nothing; its target is checked by the caller.
        if (isFile && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return false;
        if (!isFile && !S_ISDIR(info.st_mode)) return false;
        if (current == current.root_path()) return true;
        current = current.parent_path();
        isFile = false;
    }
}

std::optional<VirusScanner> VirusScanner::installed() {
    std::vector<std::string> candidates{ToolPaths::path("clamscan")};
    candidates.insert(candidates.end(), fallbackExecutables.begin(), fallbackExecutables.end());
    for (const auto& candidate : candidates) {
        // The table may name a link (Debian's alternatives); what counts is
        // the file it leads to and every folder on the way to it.
        const auto target = resolvedPath(candidate);
        if (::access(target.c_str(), X_OK) == 0 && isInRootOwnedPlace(candidate) && isInRootOwnedPlace(target))
            return VirusScanner{std::filesystem::path(candidate), std::nullopt};
    }
    return std::nullopt;
}

std::vector<std::string> VirusScanner::arguments(const std::string& root, bool withActivity) const {
    std::vector<std::string> arguments{
        "--stdout",
        "--no-summary",
        "--recursive=yes",
        "--follow-dir-symlinks=0",
        "--follow-file-symlinks=0",
        "--alert-exceeds-max=yes",
    };
    if (!withActivity) arguments.emplace_back("--infected");
    // No printed path may span two lines.
    arguments.emplace_back("--exclude=\n");
    arguments.emplace_back("--exclude-dir=\n");
    if (isFullScan(root)) {
        for (const auto folder : fullScanExclusions) arguments.push_back("--exclude-dir=^" + std::string(folder) + "/");
    }
    if (database) arguments.push_back("--database=" + database->string());
    arguments.push_back(root);
    return arguments;
}

VirusScanner::Result<VirusScanner::Report> VirusScanner::scan(const std::filesystem::path& root,
                                                              const Cancellation& cancellation,
                                                              const Activity& activity) const {
    const auto scanRoot = resolvedPath(std::filesystem::absolute(root));
    // Every path ClamAV prints would span lines; nothing it says could be read.
    if (scanRoot.find('\n') != std::string::npos) return Report{{}, true, cancellation.isStopped()};

    std::optional<bool> skippedNames;
    std::jthread walk;
    if (!activity && std::filesystem::is_directory(scanRoot)) {
        walk = std::jthread([&skippedNames, &scanRoot, stop = cancellation.token()] {
            skippedNames = holdsNameWithLineFeed(scanRoot, stop);
        });
    }
    const ScanTemporaryFolder temporary;
    auto commandLine = arguments(scanRoot, bool(activity));
    if (!temporary.path().empty()) commandLine.insert(commandLine.end() - 1, "--tempdir=" + temporary.path().string());
    const auto run = runClamscan(*this, commandLine, cancellation, activity);
    if (walk.joinable()) walk.join();

    using Start = ProcessRunner::StreamOutcome::Start;
    if (run.outcome.start == Start::failed)
        return Failure{Failure::Kind::launch, std::strerror(run.outcome.launchError)};
    const bool stopped = cancellation.isStopped();
    if (run.outcome.start == Start::stoppedBeforeLaunch) return Report{{}, true, true};
    if (!stopped && run.outcome.status != 0 && run.outcome.status != 1) {
        if (tellsOfMissingSignatures(run.lines)) return Failure::missingSignatures();
        return Failure{Failure::Kind::scan, std::string(couldNotComplete) + firstLine(run.lines)};
    }

    auto interpretation = interpret(run.lines, scanRoot);
    Report report;
    report.stopped = stopped;
    report.incomplete = run.truncated || stopped || interpretation.incomplete || skippedNames.value_or(false) ||
                        (run.outcome.status == 1 && interpretation.detections.empty());
    report.detections.reserve(interpretation.detections.size());
    // The map is ordered by the path's bytes already.
    for (auto& [path, detection] : interpretation.detections) report.detections.push_back(std::move(detection));
    return report;
}

std::optional<VirusScanner::FileSnapshot> VirusScanner::snapshot(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileSnapshot{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_size), fileDate(info.st_mtim)};
}

VirusScanner::Result<std::int64_t> VirusScanner::moveToTrash(const Detection& detection) const {
    const auto& file = detection.file;
    const auto unchanged = [&] { return resolvedPath(file) == file.native() && snapshot(file) == detection.snapshot; };
    if (!unchanged()) return Failure::changedFile();

    Cancellation confirmation;
    auto rescan = scan(file, confirmation);
    if (const auto* failure = std::get_if<Failure>(&rescan)) return *failure;
    const auto& detections = std::get<Report>(rescan).detections;
    const bool confirmed = std::any_of(detections.begin(), detections.end(), [&](const Detection& again) {
        return again.file == file && again.signature == detection.signature;
    });
    if (!confirmed || !unchanged()) return Failure::changedFile();

    // The move itself checks the identity once more from the open parent
    // folder, so a file swapped in after the checks above stays where it is.
    const auto moved = Trash::moveToTrash(
        file, Trash::ExpectedItem{static_cast<std::int32_t>(detection.snapshot.device), detection.snapshot.inode});
    if (moved.error) {
        if (moved.error->code == Trash::replacedItem || moved.error->code == ENOENT) return Failure::changedFile();
        return Failure{Failure::Kind::trash, moved.error->description};
    }
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(detection.snapshot.size, largest));
}

}  // namespace vantorel
