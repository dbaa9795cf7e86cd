#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Services/Deletion/Report/DeletionItems.h"
#include "Services/Deletion/Report/VolumeCapacity.h"
#include "Utilities/ProcessRunner.h"

namespace vantorel {

// Simulator devices and runtimes are not moved to the Trash: the simulator
// tool deletes them, and these removers then check that they are really
// gone. Both block their thread (tool runs and waits) and keep no state.
//
// Neither can be cut short: once simctl has been asked to delete, the waits
// keep their pacing until the removal reaches its result, so a cancelled
// caller never turns them into a busy loop of tool runs.
namespace SimulatorRemoval {

using Seconds = std::chrono::duration<double>;

// Runs simctl with the arguments and a time-out in seconds; none when it
// could not be started. The live runner is Simctl::run.
using SimctlRunner =
    std::function<std::optional<ProcessRunner::Output>(const std::vector<std::string>& arguments, double timeout)>;
// Blocks the calling thread for the whole interval.
using Sleep = std::function<void(Seconds)>;

void blockingSleep(Seconds interval);

struct RuntimeWaits {
    Seconds pollInterval{1.0};
    Seconds settleInterval{1.0};
    Sleep sleep = blockingSleep;
    // Monotonic seconds, for the deadline of the wait for the runtime to go.
    std::function<double()> now;
};

// Deletes the device with simctl (120 s), then checks, four times when the
// delete succeeded and once otherwise, `pollInterval` apart, that simctl no
// longer lists it and its folder is gone. A UDID that is not a UUID never
// reaches simctl.
SimulatorDeviceRemoval removeSimulatorDevice(const std::string& udid, const std::filesystem::path& folder,
                                             const SimctlRunner& runSimctl,
                                             const std::function<bool(const std::filesystem::path&)>& folderExists,
                                             Seconds pollInterval, const Sleep& sleep = blockingSleep);

// Deletes one runtime with simctl, refusing an older runtime whose space
// belongs to a download the system still holds; then waits for it to leave
// the runtime list (at most 180 s), for a matching download to go, and for
// the free space to settle.
SimulatorRuntimeRemoval removeSimulatorRuntime(const std::string& identifier, const SimctlRunner& runSimctl,
                                               const std::filesystem::path& assetsRoot,
                                               const std::function<std::optional<std::int64_t>()>& readAvailableBytes,
                                               const RuntimeWaits& waits);

// The UDID of a simulator device folder (".../CoreSimulator/Devices/<UUID>"),
// exactly as its folder name is written; none for any other path.
std::optional<std::string> coreSimulatorDeviceUDID(const std::filesystem::path& url);

// Whether something is still at the path (links not followed); an error
// other than "no such item" counts as still there.
bool stillOnDisk(const std::filesystem::path& url);

// Whether a runtime's download folder is still there, and its size.
RuntimeDownloadAfterRemoval downloadAfterRemoval(const std::filesystem::path& folder);

// The live collaborators: simctl through its wrapper, and the available
// bytes of the home folder's volume.
std::optional<ProcessRunner::Output> liveSimctl(const std::vector<std::string>& arguments, double timeout);
std::optional<std::int64_t> homeVolumeAvailableBytes();

}  // namespace SimulatorRemoval
}  // namespace vantorel
