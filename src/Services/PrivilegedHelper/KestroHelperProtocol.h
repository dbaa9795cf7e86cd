#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>
#include <vector>

#include "Platform/Descriptor.h"

// The contract between the application and the root helper, compiled into
// both. A connection is a Unix stream socket; each message, either way, is a
// 4-byte big-endian length followed by one JSON object. A request names its
// operation in "op" (the message's selector up to its first colon) and
// carries "paths" and, for the authorized move, "authorization" (hex). Every
// request gets exactly one reply; a request that breaks the rules below gets
// one {"error": text} reply and its connection is closed.
//
// A path is a file name, not text: it crosses the socket, either way, as the
// base64 of its raw bytes, so a name that is no valid UTF-8 names exactly
// that file and never a neighbour whose name a text encoder would produce.
// A connection belongs to the process that made it. The helper checks that
// process first and then sends one {"ready": true} frame; the client sends
// its request only after that, and a connection whose bytes came earlier is
// closed, so no request predates the check. Each request carries its
// sender's credentials, which the kernel vouches for: a request written by
// any other process (a child the connection was handed to) is refused, and
// the process that connected is checked again at every request.
namespace vantorel::KestroHelperProtocol {

// A helper answering anything else is stale.
inline constexpr std::string_view version = "8";
inline constexpr std::string_view serviceName = "local.vantorel.helper";
// Where the system's socket unit listens.
inline constexpr std::string_view liveSocketPath = "/run/vantorel/helper.sock";
// The polkit action every move needs for the requesting process.
inline constexpr std::string_view moveAction = "local.vantorel.helper.move";

// Bounds on what a request may be; anything beyond is refused whole.
inline constexpr std::size_t largestFrame = std::size_t{1} << 20;
// A reply names each requested path at most twice (moved and not fully
// re-owned, or failed with its code), so it stays within a few times the
// largest request; nothing larger is ever sent or read.
inline constexpr std::size_t largestReply = std::size_t{4} << 20;
inline constexpr std::size_t mostPaths = 4096;
inline constexpr std::size_t longestPath = 4096;
// The length of an authorization's external form.
inline constexpr std::size_t authorizationBytes = 32;
// How long a started frame may take to arrive, and a frame to be taken by
// a peer that reads it.
inline constexpr std::chrono::milliseconds frameDeadline{10'000};

enum class Operation {
    moveToTrash,                    // moved paths
    moveToTrashReportingOwnership,  // + ownership-incomplete paths
    moveToTrashReportingFailures,   // + failure codes and refusal
    moveToTrashWithAuthorization,   // the same four, with an authorization
    helperVersion,
};

// "moveToTrashWithPaths", "helperVersionWithReply", ...
std::string_view operationName(Operation operation);

// Why a move request was refused as a whole; crosses the wire as its value.
enum class HelperMoveRefusal : std::int64_t {
    accepted = 0,
    notAdministrator = 1,
    invalidTrash = 2,
    invalidPeer = 3,
    approvalUnavailable = 4,
};

// The failure code of a path outside every allowed location.
inline constexpr int outsideAllowedLocations = -1;

struct Request {
    Operation operation = Operation::helperVersion;
    // Raw bytes, as the file system names the items.
    std::vector<std::string> paths;
    // The raw bytes of the authorization, when the operation carries one.
    std::optional<std::string> authorization;

    bool operator==(const Request&) const = default;
};

// What a move request did. Paths are spelled as the caller spelled them,
// in request order; a refusal other than `accepted` comes with nothing else.
struct MoveOutcome {
    std::vector<std::string> moved;
    std::vector<std::string> ownershipIncomplete;
    std::map<std::string, int> failureCodes;
    HelperMoveRefusal refusal = HelperMoveRefusal::accepted;

    bool operator==(const MoveOutcome&) const = default;
};

// A reply as the client reads it. A move reply fills only the values its
// operation returns.
struct Reply {
    std::optional<std::string> version;
    std::optional<MoveOutcome> move;
    std::optional<std::string> error;
};

// The request in a frame's body, or why it is refused: not one JSON object,
// an unknown operation, a value of the wrong type, too many or bad paths.
std::variant<Request, std::string> parseRequest(std::string_view body);
std::string encodeRequest(const Request& request);

std::string encodeReadyFrame();
bool isReadyFrame(std::string_view body);
std::string encodeVersionReply();
// The values `operation` returns of the outcome.
std::string encodeMoveReply(Operation operation, const MoveOutcome& outcome);
std::string encodeErrorReply(std::string_view reason);
std::optional<Reply> parseReply(std::string_view body, Operation operation);

// Strict base64 (RFC 4648, with padding) of raw bytes, and back; none for
// text that is not exactly that.
std::string base64(std::string_view bytes);
std::optional<std::string> fromBase64(std::string_view text);

// Reading and writing whole frames on a socket.
enum class FrameStatus { frame, closed, tooLarge, timedOut, failed };

// Who wrote a frame, as the kernel reported it with the bytes (on a socket
// that asks for credentials): the writing process at the time it wrote,
// not the one that connected.
struct FrameSender {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    // The writer itself, pinned, where the kernel hands one over.
    Descriptor pidfd;
};

struct FrameRead {
    FrameStatus status = FrameStatus::failed;
    std::string body;
    // Whether any byte of the frame had arrived (a silent connection that
    // times out before its first byte is simply closed).
    bool started = false;
    // The writer of every byte of the frame; none when the socket gave no
    // credentials, or when the frame's bytes came from more than one writer
    // or carried anything but credentials (descriptors are closed at once).
    std::optional<FrameSender> sender;
};
// Waits at most `deadline` for the whole frame once its first byte arrives,
// and at most `idleDeadline` for that first byte. A frame announced larger
// than `limit` is refused unread.
FrameRead readFrame(int socket, std::chrono::milliseconds idleDeadline,
                    std::chrono::milliseconds deadline = frameDeadline, std::size_t limit = largestFrame);
// Sends the whole frame within `deadline`, or fails: a peer that does not
// read cannot hold the writer. With `withCredentials` every piece carries
// this process's credentials, so the reader knows the sender even where it
// did not ask the kernel for them in time.
bool writeFrame(int socket, std::string_view body, std::chrono::milliseconds deadline = frameDeadline,
                bool withCredentials = false);

// The client side of one request: connects to the socket, waits for the
// helper to be ready, sends the request and waits up to `timeout` for its
// reply. None when the helper cannot be reached, closes the connection
// unanswered or does not answer in time.
std::optional<Reply> exchange(const std::string& socketPath, const Request& request, std::chrono::milliseconds timeout);

}  // namespace vantorel::KestroHelperProtocol
