#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The contract between the application and the root helper, compiled into
// both. A connection is a Unix stream socket; each message, either way, is a
// 4-byte big-endian length followed by one JSON object. A request names its
// operation in "op" (the message's selector up to its first colon) and
// carries "paths" and, for the authorized move, "authorization" (hex). Every
// request gets exactly one reply; a request that breaks the rules below gets
// one {"error": text} reply and its connection is closed.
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
inline constexpr std::size_t mostPaths = 4096;
inline constexpr std::size_t longestPath = 4096;
// The length of an authorization's external form.
inline constexpr std::size_t authorizationBytes = 32;
// How long a started frame may take to arrive.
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

std::string encodeVersionReply();
// The values `operation` returns of the outcome.
std::string encodeMoveReply(Operation operation, const MoveOutcome& outcome);
std::string encodeErrorReply(std::string_view reason);
std::optional<Reply> parseReply(std::string_view body, Operation operation);

// Reading and writing whole frames on a socket.
enum class FrameStatus { frame, closed, tooLarge, timedOut, failed };
struct FrameRead {
    FrameStatus status = FrameStatus::failed;
    std::string body;
    // Whether any byte of the frame had arrived (a silent connection that
    // times out before its first byte is simply closed).
    bool started = false;
};
// Waits at most `deadline` for the whole frame once its first byte arrives,
// and at most `idleDeadline` for that first byte.
FrameRead readFrame(int socket, std::chrono::milliseconds idleDeadline,
                    std::chrono::milliseconds deadline = frameDeadline);
bool writeFrame(int socket, std::string_view body);

// The client side of one request: connects to the socket, sends the request
// and waits up to `timeout` for its reply. None when the helper cannot be
// reached, closes the connection unanswered or does not answer in time.
std::optional<Reply> exchange(const std::string& socketPath, const Request& request, std::chrono::milliseconds timeout);

}  // namespace vantorel::KestroHelperProtocol
