#include "Services/PrivilegedHelper/HelperApproval.h"

#include <fmt/format.h>

#include "Utilities/ProcessRunner.h"

namespace vantorel::HelperApproval {

using KestroHelperProtocol::HelperMoveRefusal;

namespace {
// As long as the application waits for a standard user's request.
constexpr double longestDialog = 2100;
}  // namespace

HelperMoveRefusal askPolkit(const std::filesystem::path& pkcheck, const HelperPeer& peer) {
    if (!pkcheck.is_absolute()) return HelperMoveRefusal::approvalUnavailable;
    const std::vector<std::string> arguments{"--action-id", std::string(KestroHelperProtocol::moveAction), "--process",
                                             fmt::format("{},{},{}", peer.pid, peer.startTime, peer.uid),
                                             "--allow-user-interaction"};
    const auto output = ProcessRunner::run(pkcheck.string(), arguments, longestDialog, ProcessRunner::Environment{});
    if (!output || output->timedOut || output->stopped) return HelperMoveRefusal::approvalUnavailable;
    if (output->status == 0) return HelperMoveRefusal::accepted;
    if (output->status >= 1 && output->status <= 3) return HelperMoveRefusal::notAdministrator;
    return HelperMoveRefusal::approvalUnavailable;
}

}  // namespace vantorel::HelperApproval
