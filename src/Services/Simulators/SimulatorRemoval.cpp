/*
 * Asks simctl to delete a simulator device or runtime, then reports the outcome from what can be
 * observed afterwards, since an exit status alone does not prove that the item is gone. A device
 * removal compares the device list and the device folder with the request. A runtime removal works
 * in a strict order: it reads the runtime's entry and the system downloads, refuses if a download
 * holds the space, notes the free space, deletes, waits for the entry and any matching download to
 * go, and measures what was freed. The entry must be read first because its build and kind cannot
 * be looked up once the runtime has left the list. Tool runs, sleeps and most probes come in as
 * parameters, and the functions at the end supply live versions.
 */
#include "Services/Simulators/SimulatorRemoval.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Platform/Clock.h"
#include "Platform/PlatformRoots.h"
#include "Services/Deletion/Report/CleanFailureReason.h"
#include "Services/Simulators/Simctl.h"
#include "Services/Simulators/SimulatorDeviceList.h"
#include "Services/Simulators/SimulatorRuntimeDownloads.h"
#include "Services/Simulators/SimulatorText.h"
#include "Utilities/FolderSizing.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/Uuid.h"

namespace vantorel::SimulatorRemoval {
namespace {

constexpr double deviceDeleteTimeout = 120;
constexpr double listTimeout = 30;
constexpr double runtimeDeleteTimeout = 180;
constexpr double runtimeGoneDeadline = 180;
// This counts checks, not waits: four checks have three sleeps between them.
constexpr int deviceChecksAfterSuccess = 4;
constexpr int downloadWaits = 10;
constexpr int settleAttempts = 10;

// The runtime list of `simctl runtime list -j`, keyed by identifier.
std::optional<nlohmann::json> runtimeList(const SimctlRunner& runSimctl) {
    const auto output = runSimctl({"runtime", "list", "-j"}, listTimeout);
    if (!output || output->timedOut || output->status != 0) return std::nullopt;
    // With exceptions switched off, malformed JSON gives a discarded value, which the next test
    // turns into none.
    auto list = nlohmann::json::parse(output->stdout, nullptr, false);
    if (list.is_discarded() || !list.is_object()) return std::nullopt;
    return list;
}

// True only when the device list was read and no longer names the device.
bool deviceListedNoMore(const std::string& udid, const SimctlRunner& runSimctl) {
    const auto output = runSimctl({"list", "devices", "--json"}, listTimeout);
    if (!output || output->timedOut || output->status != 0) return false;
    const auto list = SimulatorDeviceList::parse(output->stdout);
    // A list that cannot be parsed gives false, so the caller goes on treating the device as
    // present instead of reporting a removal it has not seen.
    return list && !list->contains(udid);
}

}  // namespace

void blockingSleep(Seconds interval) {
    // A plain sleep of the whole interval: nothing wakes it early.
    if (interval.count() > 0) std::this_thread::sleep_for(interval);
}

SimulatorDeviceRemoval removeSimulatorDevice(const std::string& udid, const std::filesystem::path& folder,
                                             const SimctlRunner& runSimctl,
                                             const std::function<bool(const std::filesystem::path&)>& folderExists,
                                             Seconds pollInterval, const Sleep& sleep) {
    // Only one device's identifier may reach simctl ("all" or "unavailable"
    // would delete many).
    if (!isUuidString(udid)) return SimulatorDeviceRemoval::failed(CleanFailureReason::unknown, "not a device UDID");

    const auto deleted = runSimctl({"delete", udid}, deviceDeleteTimeout);
    if (!deleted)
        return SimulatorDeviceRemoval::failed(CleanFailureReason::simulatorToolsMissing, "could not launch simctl");

    // A delete that did not succeed still gets one check, so a device that is gone despite the
    // error is reported as removed and not as failed.
    const int attempts = deleted->succeeded() ? deviceChecksAfterSuccess : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) sleep(pollInterval);
        // Both conditions must hold in the same attempt. The folder is looked at only once the
        // list has stopped naming the device.
        if (deviceListedNoMore(udid, runSimctl) && !folderExists(folder)) return SimulatorDeviceRemoval::removed();
    }

    // The time-out is tested before the status, so a run that was cut off is not described by its
    // exit status.
    if (deleted->timedOut) {
        return SimulatorDeviceRemoval::failed(
            cleanFailureReasonFromSimctl(deleted),
            fmt::format("timed out after {}s", static_cast<int>(deviceDeleteTimeout)));
    }
    // Reaching this point with status 0 means that the checks above found the device or its folder
    // still there, or could not read the list.
    if (deleted->status == 0) {
        return SimulatorDeviceRemoval::failed(CleanFailureReason::unknown,
                                              "exit 0, but the device is still listed or its folder is still there");
    }
    const auto errorText = std::string(SimulatorText::trimmed(deleted->stderrText()));
    return SimulatorDeviceRemoval::failed(
        cleanFailureReasonFromSimctl(deleted),
        fmt::format("exit {}: {}", deleted->status, errorText.empty() ? "no error text" : errorText));
}

SimulatorRuntimeRemoval removeSimulatorRuntime(const std::string& identifier, const SimctlRunner& runSimctl,
                                               const std::filesystem::path& assetsRoot,
                                               const std::function<std::optional<std::int64_t>()>& readAvailableBytes,
                                               const RuntimeWaits& waits) {
    const auto list = runtimeList(runSimctl);
    if (!list) return SimulatorRuntimeRemoval::failed("Could not read simctl runtime list");
    // The identifier is the key of the list's top-level object, and the same string is later
    // passed to the delete and looked for while waiting.
    const auto entry = list->find(identifier);
    if (entry == list->end() || !entry->is_object())
        return SimulatorRuntimeRemoval::failed("simctl runtime list no longer names the runtime");

    std::optional<std::string> build;
    if (const auto found = entry->find("build"); found != entry->end() && found->is_string())
        build = found->get<std::string>();
    std::string kind;
    if (const auto found = entry->find("kind"); found != entry->end() && found->is_string())
        kind = found->get<std::string>();

    const auto downloads = SimulatorRuntimes::downloads(assetsRoot);
    // None and an empty set differ here: none means the downloads could not be told, which makes
    // an older image count as held, while an empty set means that there are no downloads to hold
    // it.
    std::optional<std::set<std::string>> downloadBuilds;
    if (downloads) {
        downloadBuilds.emplace();
        for (const auto& download : *downloads) downloadBuilds->insert(download.build);
    }
    // This must come before the delete. With both build and downloads known, a refusal means that
    // a download of the same build was found; otherwise it means that the question could not be
    // answered.
    if (SimulatorRuntimes::isHeldByAppleDownload(kind, build, downloadBuilds)) {
        return SimulatorRuntimeRemoval::refused(build && downloads
                                                    ? "older runtime mounted from Apple's download of build " + *build
                                                    : "older runtime whose Apple download could not be checked");
    }
    // Only a patchable image can get a match here, because an older image whose build equals a
    // download's was refused above.
    std::optional<SimulatorRuntimes::Download> matching;
    if (build && downloads) {
        for (const auto& download : *downloads) {
            if (SimulatorRuntimes::isSameBuild(download.build, *build)) {
                matching = download;
                break;
            }
        }
    }

    // The baseline has to be read before the delete, or space freed by the delete would already be
    // missing from the difference.
    const auto before = readAvailableBytes();
    const auto deleted = runSimctl({"runtime", "delete", identifier}, runtimeDeleteTimeout);
    if (!deleted) return SimulatorRuntimeRemoval::failed("Could not launch simctl");
    if (deleted->timedOut) {
        return SimulatorRuntimeRemoval::failed(
            fmt::format("simctl runtime delete timed out after {}s", static_cast<int>(runtimeDeleteTimeout)));
    }
    if (deleted->status != 0) {
        const auto errorText = std::string(SimulatorText::trimmed(deleted->stderrText()));
        return SimulatorRuntimeRemoval::failed(
            errorText.empty() ? fmt::format("simctl runtime delete failed (exit {})", deleted->status) : errorText);
    }

    // Without a clock of the caller's own, the platform's monotonic one is used.
    const auto now = waits.now ? waits.now : monotonicSeconds;
    const double deadline = now() + runtimeGoneDeadline;
    while (true) {
        // The deadline is tested before each listing, so time spent in slow listings counts
        // towards it as well as the sleeps.
        if (now() >= deadline) {
            return SimulatorRuntimeRemoval::failed(
                fmt::format("runtime still listed after {}s", static_cast<int>(runtimeGoneDeadline)));
        }
        const auto current = runtimeList(runSimctl);
        // A list that could not be read proves nothing, so the loop keeps polling until a readable
        // list lacks the identifier or the deadline passes.
        if (current && !current->contains(identifier)) break;
        waits.sleep(waits.pollInterval);
    }

    if (matching) {
        // The wait is bounded and its end is not an error: with the default interval of one second
        // it sleeps at most ten times, and a folder that remains is reported in the result below.
        for (int wait = 0; wait < downloadWaits && stillOnDisk(matching->folder); ++wait)
            waits.sleep(waits.pollInterval);
    }

    const auto freed =
        VolumeCapacityReader::settle(before, settleAttempts, waits.settleInterval, readAvailableBytes, waits.sleep);
    RuntimeDownloadAfterRemoval download = RuntimeDownloadAfterRemoval::unknown();
    // The download stays unknown when the build or the downloads could not be read. When both are
    // known and nothing matched, there was no download to keep.
    if (build && downloads)
        download = matching ? downloadAfterRemoval(matching->folder) : RuntimeDownloadAfterRemoval::notKept();
    return SimulatorRuntimeRemoval::removed(freed, download, SimulatorRuntimes::isLegacyImage(kind));
}

std::optional<std::string> coreSimulatorDeviceUDID(const std::filesystem::path& url) {
    const auto path = standardizedPath(url);
    const auto name = lastComponent(path);
    // The UUID must be the last component, so a path inside a device, such as
    // ".../Devices/<UUID>/data", gives none.
    if (!isUuidString(name) || lastComponent(parentPath(path)) != "Devices") return std::nullopt;
    // The parent's name alone would also accept "/tmp/Devices/<UUID>"; this asks for CoreSimulator
    // in front of it.
    if (path.find("CoreSimulator/Devices") == std::string::npos) return std::nullopt;
    return name;
}

bool stillOnDisk(const std::filesystem::path& url) {
    // lstat looks at the link itself, so a link whose target is gone still counts as on disk.
    struct stat info {};
    if (::lstat(url.c_str(), &info) == 0) return true;
    // ENOTDIR means that a parent component is not a folder, so nothing can be at the path. An
    // error such as EACCES leaves the question open and counts as present.
    return errno != ENOENT && errno != ENOTDIR;
}

RuntimeDownloadAfterRemoval downloadAfterRemoval(const std::filesystem::path& folder) {
    if (!stillOnDisk(folder)) return RuntimeDownloadAfterRemoval::notKept();
    if (const auto bytes = FolderSizing::directoryByteSizeIfMeasurable(folder, false))
        return RuntimeDownloadAfterRemoval::kept(bytes);
    // The folder may vanish while it is being measured, so a missing size is followed by a second
    // look: still there means kept with an unknown size.
    return stillOnDisk(folder) ? RuntimeDownloadAfterRemoval::kept(std::nullopt)
                               : RuntimeDownloadAfterRemoval::notKept();
}

std::optional<ProcessRunner::Output> liveSimctl(const std::vector<std::string>& arguments, double timeout) {
    return Simctl::run(arguments, timeout);
}

std::optional<std::int64_t> homeVolumeAvailableBytes() {
    const auto capacity = VolumeCapacityReader::read(PlatformRoots::current().home);
    if (!capacity) return std::nullopt;
    return capacity->availableBytes;
}

}  // namespace vantorel::SimulatorRemoval
