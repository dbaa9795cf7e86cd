/*
 * Vets a root helper's socket before a connection to it is handed out, and runs a single request
 * over a connected socket. `connectVetted` checks the folder, connects, then asks the kernel who
 * the peer is, and each step runs only if the one before it passed. `exchange` takes a bare
 * descriptor, which it does not close, and keeps nothing between calls.
 */
#include "Services/HelperClient/HelperConnection.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "Platform/SocketPath.h"

namespace vantorel::HelperConnection {

namespace Protocol = KestroHelperProtocol;

std::optional<std::string> folderProblem(const std::filesystem::path& socket) {
    const auto folder = socket.parent_path();
    struct stat status {};
    // `lstat` does not follow a link in the folder's own place, so such a link fails the directory
    // test below instead of passing on its target's owner and mode.
    if (::lstat(folder.c_str(), &status) != 0) return "the helper's folder is missing: " + std::string(strerror(errno));
    if (!S_ISDIR(status.st_mode)) return std::string("the helper's folder is not a folder");
    if (status.st_uid != 0) return std::string("the helper's folder is not root's");
    // Mode 0755 leaves no bit under this mask and passes; 0775 leaves 0020 and is refused.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::string("others may write in the helper's folder");
    return std::nullopt;
}

std::variant<Descriptor, std::string> connectVetted(const std::filesystem::path& socket) {
    if (auto problem = folderProblem(socket)) return *problem;
    auto connected = SocketPath::connectTo(socket, 0, SocketPath::Reach::everyone);
    if (auto* problem = std::get_if<std::string>(&connected)) return "the helper does not answer: " + *problem;
    Descriptor connection = std::get<Descriptor>(std::move(connected));
    ucred peer{};
    socklen_t length = sizeof peer;
    // `peer` starts zeroed and user 0 is root, so a failed or short read has to end here: the test
    // below would take the untouched structure for a root peer.
    if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer)
        return std::string("the helper's credentials cannot be read");
    if (peer.uid != 0) return "the helper runs as user " + std::to_string(peer.uid) + ", not root";
    return connection;
}

Exchange exchange(int socket, const Protocol::Request& request, std::chrono::milliseconds timeLimit) {
    // Starts as `broken`, so the early returns below need to set only `error`.
    Exchange result;
    // The helper checks this process before it lets it send: a request
    // sent earlier would be refused.
    const Protocol::FrameRead ready = Protocol::readFrame(socket, timeLimit, Protocol::frameDeadline);
    if (ready.status != Protocol::FrameStatus::frame || !Protocol::isReadyFrame(ready.body)) {
        result.error = "the helper did not let this process send";
        return result;
    }
    // With this process's credentials on every piece: the helper serves the
    // process that sends, whoever connected (over a relay, the relay sends
    // again with its own).
    if (!Protocol::writeFrame(socket, Protocol::encodeRequest(request), Protocol::frameDeadline, true)) {
        result.error = "the request could not be sent: " + std::string(strerror(errno));
        return result;
    }
    const Protocol::FrameRead read =
        Protocol::readFrame(socket, timeLimit, Protocol::frameDeadline, Protocol::largestReply);
    switch (read.status) {
    case Protocol::FrameStatus::frame:
        break;
    case Protocol::FrameStatus::timedOut:
        // Only silence after the request was sent counts as `silent`; running out of time before
        // the ready frame ends as `broken`. Each of the two reads is given the whole `timeLimit`.
        result.ending = Exchange::Ending::silent;
        return result;
    case Protocol::FrameStatus::closed:
        result.error = "the helper closed the connection unanswered";
        return result;
    case Protocol::FrameStatus::tooLarge:
        result.error = "the helper's reply is too large";
        return result;
    case Protocol::FrameStatus::failed:
        result.error = "the connection failed";
        return result;
    }
    auto reply = Protocol::parseReply(read.body, request.operation);
    if (!reply) {
        result.error = "the helper's reply cannot be read";
        return result;
    }
    // A refusal parses like any other reply, but ends as `broken` with the helper's words, so
    // `answered` always means a reply without an error.
    if (reply->error) {
        result.error = "the helper refused the request: " + *reply->error;
        return result;
    }
    result.ending = Exchange::Ending::answered;
    result.reply = std::move(*reply);
    return result;
}

}  // namespace vantorel::HelperConnection
