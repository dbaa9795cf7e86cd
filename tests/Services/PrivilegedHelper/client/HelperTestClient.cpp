// A client of the root helper for the end-to-end test: sends one request
// and prints the reply as the helper's protocol spells it, or "closed" when
// the helper closed the connection unanswered.
//
//   helper_test_client SOCKET OPERATION [PATH...]
//   helper_test_client --is-administrator NAME PRIMARY-GID
#include <cstdio>
#include <string>

#include "Services/PrivilegedHelper/HelperSupport.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

using namespace vantorel::KestroHelperProtocol;

int main(int argc, char** argv) {
    if (argc < 3) return 64;
    if (std::string(argv[1]) == "--is-administrator" && argc == 4) {
        const bool administrator =
            vantorel::AdministratorMembership::includes(argv[2], static_cast<std::uint32_t>(std::stoul(argv[3])));
        std::printf("%s\n", administrator ? "yes" : "no");
        return 0;
    }
    const std::string operationText = argv[2];
    Request request;
    bool known = false;
    for (auto operation :
         {Operation::moveToTrash, Operation::moveToTrashReportingOwnership, Operation::moveToTrashReportingFailures,
          Operation::moveToTrashWithAuthorization, Operation::helperVersion}) {
        if (operationName(operation) == operationText) {
            request.operation = operation;
            known = true;
        }
    }
    if (!known) return 64;
    for (int i = 3; i < argc; ++i) request.paths.push_back(argv[i]);
    if (request.operation == Operation::moveToTrashWithAuthorization)
        request.authorization = std::string(authorizationBytes, 'k');

    const auto reply = exchange(argv[1], request, std::chrono::seconds(60));
    std::string text = "closed";
    if (reply && reply->error)
        text = encodeErrorReply(*reply->error);
    else if (reply && reply->version)
        text = encodeVersionReply();
    else if (reply && reply->move)
        text = encodeMoveReply(request.operation, *reply->move);
    std::printf("%s\n", text.c_str());
    return 0;
}
