#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "Platform/Descriptor.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

// One connection to the root helper. The relay connects (`connectVetted`),
// and nothing is sent until the other end is known to be root's: the
// socket's folder is root-owned and writable by nobody else (so no one could
// have put another socket there), and the connected peer runs as root. The
// application holds its end of the relay and runs `exchange` over it as it
// would over the helper's socket itself.
namespace vantorel::HelperConnection {

// Why the socket's folder cannot be trusted, or none.
std::optional<std::string> folderProblem(const std::filesystem::path& socket);

// A connected socket to a root peer, or why there is none.
std::variant<Descriptor, std::string> connectVetted(const std::filesystem::path& socket);

// How one request ended: its reply, silence until the time limit, or the
// connection failing (closed unanswered, a read or write error, a reply
// that does not parse).
struct Exchange {
    enum class Ending { answered, silent, broken };
    Ending ending = Ending::broken;
    KestroHelperProtocol::Reply reply;
    std::string error;  // for `broken`
};

// Waits for the helper to let this process send, sends the request and
// waits for the first of its reply, the connection failing or the time
// limit: exactly one of them decides, and whatever comes after is never
// read.
Exchange exchange(int socket, const KestroHelperProtocol::Request& request, std::chrono::milliseconds timeLimit);

}  // namespace vantorel::HelperConnection
