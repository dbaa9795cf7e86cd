// The application's helper client in a program of its own, for the
// end-to-end test: it moves the given items through the helper as the
// deleter would and prints the result as JSON.
//
//   helper_client_probe SOCKET HOME-TRASH enabled|notRegistered [PATH...]
//
// Started with the relay's arguments, it is the client's relay instead.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "Services/HelperClient/HelperRelay.h"
#include "Services/HelperClient/PrivilegedMove.h"
#include "Services/HelperClient/PrivilegedMoveClient.h"
#include "support/RecordingHelperService.h"

using namespace vantorel;

namespace {

std::vector<std::string> strings(const std::vector<std::filesystem::path>& paths) {
    return {paths.begin(), paths.end()};
}

}  // namespace

int main(int argc, char** argv) {
    // The client's relay to the helper is this program started again.
    if (const auto status = HelperRelay::runIfAsked(argc, argv)) return *status;
    if (argc < 4) return 64;
    const std::string status = argv[3];
    auto service = std::make_shared<RecordingHelperService>(status == "enabled" ? HelperServiceStatus::enabled
                                                                                : HelperServiceStatus::notRegistered);
    PrivilegedMoveClient client({
        .service = service,
        .socket = argv[1],
        .bundle = "/nowhere/Vantorel.app",
        .home = "/nowhere",
        .applications = "/Applications",
        .environment = {},
    });
    std::vector<std::filesystem::path> urls(argv + 4, argv + argc);
    const auto result = PrivilegedUninstall::moveToTrashThrough(client, urls, argv[2]);

    nlohmann::json codes = nlohmann::json::object();
    for (const auto& [url, code] : result.failureCodes) codes[url.string()] = code;
    const nlohmann::json printed{
        {"moved", strings(result.moved)},
        {"failed", strings(result.failed)},
        {"indeterminate", strings(result.indeterminate)},
        {"ownershipIncomplete", strings(result.ownershipIncomplete)},
        {"helperAvailable", result.helperAvailable},
        {"refusal", static_cast<int>(result.refusal)},
        {"failureCodes", codes},
    };
    // Names that are no UTF-8 print with a replacement character; the test
    // reads the disk for which item moved.
    std::printf("%s\n", printed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
}
