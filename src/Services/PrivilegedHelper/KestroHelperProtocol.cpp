/*
 * Carries requests and replies over a local socket as JSON objects, each behind a four-byte
 * length. On the asking side, exchange connects, waits for the ready frame, sends one request with
 * its credentials and parses one reply; parseRequest and the reply encoders serve the answering
 * side. readFrame collects a frame through fill, which also tracks who sent the bytes and keeps a
 * sender only while every piece names the same process. One deadline covers all pieces of a frame,
 * in reading and in writing. Malformed input yields a reason or an empty optional, not an
 * exception.
 */
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Platform/SocketPath.h"

namespace vantorel::KestroHelperProtocol {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

struct OperationName {
    Operation operation;
    std::string_view name;
};

// These strings are the wire format, used for both encoding and parsing, so changing one breaks
// any peer that still sends the old name. An operation without a row here would be sent under an
// empty name and refused as unknown.
constexpr std::array<OperationName, 5> operationNames{{
    {Operation::moveToTrash, "moveToTrashWithPaths"},
    {Operation::moveToTrashReportingOwnership, "moveToTrashReportingOwnershipWithPaths"},
    {Operation::moveToTrashReportingFailures, "moveToTrashReportingFailuresWithPaths"},
    {Operation::moveToTrashWithAuthorization, "moveToTrashWithAuthorizationWithPaths"},
    {Operation::helperVersion, "helperVersionWithReply"},
}};

std::optional<Operation> operationNamed(std::string_view name) {
    for (const auto& entry : operationNames)
        if (entry.name == name) return entry.operation;
    return std::nullopt;
}

bool carriesPaths(Operation operation) {
    return operation != Operation::helperVersion;
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    // The unsigned type matters: a byte such as 0xAF in a signed char is negative, and its shift
    // would give a negative index. Here it gives digits 10 and 15, "af".
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> unhex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The reverse of hex: "af" becomes 10 * 16 + 15 = 175, the byte 0xAF.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::optional<std::string> pathProblem(const std::string& path) {
    if (path.empty() || path.front() != '/') return "a path is not absolute";
    // System calls take C strings and would stop at the NUL, so the path used would be shorter
    // than the path checked.
    if (path.find('\0') != std::string::npos) return "a path holds a NUL byte";
    if (path.size() > longestPath) return "a path is longer than 4096 bytes";
    return std::nullopt;
}

std::string dump(const json& value) {
    // With the default handler, dump throws on invalid UTF-8, which an error reason may contain.
    // The replace handler writes U+FFFD in its place.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// File names are arbitrary bytes and need not be UTF-8, while JSON strings must be. Base64 brings
// them through unchanged.
json encodedPathList(const std::vector<std::string>& paths) {
    json list = json::array();
    for (const auto& path : paths) list.push_back(base64(path));
    return list;
}

constexpr std::string_view base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' is not a digit and gives -1 like any foreign character; fromBase64 has to deal with padding
// before it asks here.
int base64DigitValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Waits until the socket is readable or the deadline passes.
bool waitReadable(int socket, Clock::time_point deadline) {
    for (;;) {
        // Computed anew in each round, so interrupted or early wakeups do not extend the deadline.
        // The cast drops fractions: 0.4 ms left counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd entry{socket, POLLIN, 0};
        // The cap keeps the value within poll's int. A longer wait just takes more rounds: 150
        // seconds become 60, 60 and 30.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 60'000)));
        // A hang-up or socket error also counts as ready, so that the recvmsg that follows can
        // report it.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

bool waitFrameWritable(int socket, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd entry{socket, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 60'000)));
        // A hang-up or error without POLLOUT answers false, so writeFrame gives up instead of
        // trying again.
        if (ready > 0) return (entry.revents & POLLOUT) != 0;
        if (ready < 0 && errno != EINTR) return false;
    }
}

#ifndef SCM_PIDFD
// Older system headers lack this name.
constexpr int SCM_PIDFD = 0x04;
#endif

// What one read brought besides bytes. Descriptors a peer sends are closed
// at once: the protocol has none, and each would cost the reader a slot.
struct FrameAncillary {
    std::optional<ucred> credentials;
    Descriptor pidfd;
    bool unexpected = false;
};

FrameAncillary frameAncillaryOf(msghdr& message) {
    FrameAncillary found;
    // The control buffer was too small for what arrived and part of it is lost, so the sender can
    // no longer be established from this read.
    if ((message.msg_flags & MSG_CTRUNC) != 0) found.unexpected = true;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET) {
            found.unexpected = true;
            continue;
        }
        // The payload size without the header. On a 64-bit system a credentials message has
        // cmsg_len 28 and CMSG_LEN(0) is 16, which leaves the 12 bytes of a ucred.
        const std::size_t length = header->cmsg_len - CMSG_LEN(0);
        if (header->cmsg_type == SCM_CREDENTIALS && length == sizeof(ucred)) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
            found.credentials = credentials;
        } else if (header->cmsg_type == SCM_RIGHTS || header->cmsg_type == SCM_PIDFD) {
            // One message can hold several descriptors: 12 payload bytes are three ints, read at
            // offsets 0, 4 and 8.
            for (std::size_t at = 0; at + sizeof(int) <= length; at += sizeof(int)) {
                int descriptor = -1;
                // Copied rather than read through a cast pointer, since CMSG_DATA is not
                // guaranteed to be suitably aligned.
                std::memcpy(&descriptor, CMSG_DATA(header) + at, sizeof descriptor);
                // The descriptor is already open in this process, so it gets an owner before it is
                // judged; otherwise the unexpected ones would leak.
                Descriptor owned(descriptor);
                if (header->cmsg_type == SCM_PIDFD && length == sizeof(int))
                    found.pidfd = std::move(owned);
                else
                    found.unexpected = true;
            }
        } else {
            found.unexpected = true;
        }
    }
    return found;
}

// Folds one read's sender into the frame's: every byte must come from the
// same process, with credentials.
void noteFrameSender(FrameRead& frame, FrameAncillary ancillary, bool first) {
    const bool known = !ancillary.unexpected && ancillary.credentials;
    if (first) {
        // Leaves the sender empty for the whole frame: later pieces return at the test below and
        // cannot supply it.
        if (!known) return;
        frame.sender = FrameSender{ancillary.credentials->pid, ancillary.credentials->uid, ancillary.credentials->gid,
                                   std::move(ancillary.pidfd)};
        return;
    }
    if (!frame.sender) return;
    // A mismatch removes the sender for good but does not stop the reading. The frame can still
    // arrive complete, and only the empty sender shows that its origin is not established.
    if (!known || ancillary.credentials->pid != frame.sender->pid || ancillary.credentials->uid != frame.sender->uid ||
        ancillary.credentials->gid != frame.sender->gid)
        frame.sender.reset();
}

enum class Fill { done, closed, timedOut, failed };

// Reads exactly count bytes unless the peer closes, time runs out or the read fails. A count of 0
// is done at once without touching the socket, which is how an empty body passes.
Fill fill(int socket, char* into, std::size_t count, Clock::time_point deadline, FrameRead& frame) {
    std::size_t got = 0;
    while (got < count) {
        if (!waitReadable(socket, deadline)) return Fill::timedOut;
        // Sized for one credentials message and one descriptor; what does not fit shows up as
        // MSG_CTRUNC. The message is set up again in each round because recvmsg overwrites its
        // lengths and flags.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int))];
        iovec piece{into + got, count - got};
        msghdr message{};
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Readiness can be gone by the time of the read, and a blocking call would then outlast
        // the deadline; with MSG_DONTWAIT it gives EAGAIN and returns to the timed wait.
        // MSG_CMSG_CLOEXEC keeps received descriptors from passing to programs this process
        // starts.
        const ssize_t read = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (read < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Fill::failed;
        }
        // Taken apart before the end-of-stream test, so that descriptors have an owner on either
        // path.
        FrameAncillary ancillary = frameAncillaryOf(message);
        if (read == 0) return Fill::closed;
        // The started flag lasts across the header and body calls, so only the first piece of the
        // frame may set the sender. It must be read here, before it is set below.
        noteFrameSender(frame, std::move(ancillary), !frame.started);
        got += static_cast<std::size_t>(read);
        frame.started = true;
    }
    return Fill::done;
}

// Makes one attempt, which may send fewer than count bytes; the caller continues after sent. On
// false, errno is left for writeFrame to decide whether to retry.
bool sendFramePiece(int socket, const char* bytes, std::size_t count, bool withCredentials, ssize_t& sent) {
    iovec piece{const_cast<char*>(bytes), count};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))]{};
    if (withCredentials) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_CREDENTIALS;
        header->cmsg_len = CMSG_LEN(sizeof(ucred));
        // The kernel checks these values and accepts a process's own IDs without privilege. The
        // receiver gets them only if its socket has SO_PASSCRED on.
        const ucred own{::getpid(), ::getuid(), ::getgid()};
        std::memcpy(CMSG_DATA(header), &own, sizeof own);
    }
    sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent >= 0;
}

// Meant for results other than done, which both callers filter out first; done would come back as
// failed.
FrameStatus statusOf(Fill result) {
    switch (result) {
    case Fill::closed:
        return FrameStatus::closed;
    case Fill::timedOut:
        return FrameStatus::timedOut;
    default:
        return FrameStatus::failed;
    }
}

}  // namespace

std::string base64(std::string_view bytes) {
    std::string text;
    // Four characters for each started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8 in
    // integer division.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i)
            group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        // A group of count bytes fills count + 1 characters and the rest are '='. The single byte
        // 0x4D makes the group 0x4D0000, whose first digits are 19 and 16, so the text is "TQ==".
        for (std::size_t i = 0; i < 4; ++i) text += i <= count ? base64Alphabet[(group >> (18 - 6 * i)) & 63] : '=';
    }
    return text;
}

// Decodes strictly: spaces, line breaks, missing padding and foreign characters all give nullopt.
std::optional<std::string> fromBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        std::size_t padding = 0;
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char c = text[at + i];
            // Padding is accepted only at the end of the text, in the last place or the last two.
            // "TWE=" and "TQ==" pass; in "T===" and "TQ=A" a '=' falls through to the digit lookup
            // and is refused.
            if (c == '=' && last && i >= 2 && (i == 3 || text[at + 3] == '=')) {
                ++padding;
                group <<= 6;
                continue;
            }
            const int value = base64DigitValue(c);
            if (value < 0 || padding > 0) return std::nullopt;
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        // The bits a padded group leaves over must be zero: one spelling per byte string.
        if ((padding == 1 && (group & 0xff) != 0) || (padding == 2 && (group & 0xffff) != 0)) return std::nullopt;
        // Takes only the real bytes, from the top down. "TQ==" has two padding characters, so the
        // loop runs once with shift 16 and gives 0x4D.
        for (std::size_t i = 0; i < 3 - padding; ++i) bytes += static_cast<char>((group >> (16 - 8 * i)) & 0xff);
    }
    return bytes;
}

std::string_view operationName(Operation operation) {
    for (const auto& entry : operationNames)
        if (entry.operation == operation) return entry.name;
    return {};
}

std::variant<Request, std::string> parseRequest(std::string_view body) {
    // The last argument turns exceptions off; text that is not JSON comes back as a discarded
    // value.
    const json value = json::parse(body.begin(), body.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::string("the request is not one JSON object");
    const auto op = value.find("op");
    if (op == value.end() || !op->is_string()) return std::string("the request names no operation");
    const auto operation = operationNamed(op->get_ref<const std::string&>());
    if (!operation) return std::string("unknown operation");
    Request request{*operation, {}, std::nullopt};
    // A version request ends here, so any further fields in it are ignored.
    if (!carriesPaths(*operation)) return request;

    const auto paths = value.find("paths");
    if (paths == value.end() || !paths->is_array()) return std::string("\"paths\" is not an array");
    // Checked before memory is reserved and paths are decoded.
    if (paths->size() > mostPaths) return std::string("more than 4096 paths");
    request.paths.reserve(paths->size());
    for (const auto& path : *paths) {
        if (!path.is_string()) return std::string("a path is not a string");
        auto bytes = fromBase64(path.get_ref<const std::string&>());
        if (!bytes) return std::string("a path is not base64");
        // The decoded bytes are checked, because the base64 text would not show a NUL or a missing
        // leading slash. One bad path refuses the whole request, so no shortened list is ever
        // returned.
        if (auto problem = pathProblem(*bytes)) return *problem;
        request.paths.push_back(std::move(*bytes));
    }
    if (*operation == Operation::moveToTrashWithAuthorization) {
        const auto authorization = value.find("authorization");
        if (authorization == value.end() || !authorization->is_string())
            return std::string("\"authorization\" is not a string");
        const auto& text = authorization->get_ref<const std::string&>();
        // The limit counts hexadecimal characters, so it allows 1024 decoded bytes.
        if (text.size() > 2 * 1024) return std::string("\"authorization\" is too long");
        auto bytes = unhex(text);
        if (!bytes) return std::string("\"authorization\" is not hexadecimal");
        request.authorization = std::move(*bytes);
    }
    return request;
}

std::string encodeRequest(const Request& request) {
    json value{{"op", std::string(operationName(request.operation))}};
    if (carriesPaths(request.operation)) value["paths"] = encodedPathList(request.paths);
    // Written even when the request holds no value, because parseRequest insists on a string for
    // this operation.
    if (request.operation == Operation::moveToTrashWithAuthorization)
        value["authorization"] = hex(request.authorization.value_or(std::string{}));
    return dump(value);
}

std::string encodeReadyFrame() {
    return dump(json{{"ready", true}});
}

bool isReadyFrame(std::string_view body) {
    const json value = json::parse(body.begin(), body.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return false;
    const auto ready = value.find("ready");
    // The type is tested before get<bool>, which throws for any other type; a ready value of 1
    // therefore answers false.
    return ready != value.end() && ready->is_boolean() && ready->get<bool>();
}

std::string encodeVersionReply() {
    return dump(json{{"version", std::string(version)}});
}

// The replies build on one another: moved alone, then ownershipIncomplete as well, then failure
// codes and the refusal for the remaining move operations. A caller of a simpler operation never
// receives the later fields.
std::string encodeMoveReply(Operation operation, const MoveOutcome& outcome) {
    json value{{"moved", encodedPathList(outcome.moved)}};
    if (operation == Operation::moveToTrash) return dump(value);
    value["ownershipIncomplete"] = encodedPathList(outcome.ownershipIncomplete);
    if (operation == Operation::moveToTrashReportingOwnership) return dump(value);
    json codes = json::object();
    for (const auto& [path, code] : outcome.failureCodes) codes[base64(path)] = code;
    value["failureCodes"] = std::move(codes);
    value["refusal"] = static_cast<std::int64_t>(outcome.refusal);
    return dump(value);
}

std::string encodeErrorReply(std::string_view reason) {
    return dump(json{{"error", std::string(reason)}});
}

std::optional<Reply> parseReply(std::string_view body, Operation operation) {
    const json value = json::parse(body.begin(), body.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    Reply reply;
    // Looked for first, since an error reply has none of the fields that the operation would
    // require.
    if (auto error = value.find("error"); error != value.end() && error->is_string()) {
        reply.error = error->get<std::string>();
        return reply;
    }
    if (operation == Operation::helperVersion) {
        auto found = value.find("version");
        if (found == value.end() || !found->is_string()) return std::nullopt;
        reply.version = found->get<std::string>();
        return reply;
    }
    auto strings = [&](const char* key, std::vector<std::string>& into) {
        auto found = value.find(key);
        // A missing list counts as empty, because encodeMoveReply leaves lists out for the simpler
        // operations. Only a field of the wrong form spoils the reply.
        if (found == value.end()) return true;
        if (!found->is_array()) return false;
        for (const auto& item : *found) {
            if (!item.is_string()) return false;
            auto bytes = fromBase64(item.get_ref<const std::string&>());
            if (!bytes) return false;
            into.push_back(std::move(*bytes));
        }
        return true;
    };
    MoveOutcome outcome;
    if (!strings("moved", outcome.moved) || !strings("ownershipIncomplete", outcome.ownershipIncomplete))
        return std::nullopt;
    if (auto codes = value.find("failureCodes"); codes != value.end()) {
        if (!codes->is_object()) return std::nullopt;
        for (const auto& [path, code] : codes->items()) {
            auto bytes = fromBase64(path);
            if (!code.is_number_integer() || !bytes) return std::nullopt;
            outcome.failureCodes[std::move(*bytes)] = code.get<int>();
        }
    }
    if (auto refusal = value.find("refusal"); refusal != value.end()) {
        if (!refusal->is_number_integer()) return std::nullopt;
        outcome.refusal = static_cast<HelperMoveRefusal>(refusal->get<std::int64_t>());
    }
    reply.move = std::move(outcome);
    return reply;
}

FrameRead readFrame(int socket, std::chrono::milliseconds idleDeadline, std::chrono::milliseconds deadline,
                    std::size_t limit) {
    FrameRead result;
    unsigned char header[4];
    // The first byte may be long in coming; once it is there, the whole
    // frame must follow within the frame deadline.
    if (!waitReadable(socket, Clock::now() + idleDeadline)) {
        result.status = FrameStatus::timedOut;
        return result;
    }
    // One end time for header and body together, so a peer that sends a byte now and then cannot
    // keep renewing it.
    const auto frameEnds = Clock::now() + deadline;
    // A peer that closes after two header bytes gives closed, just like one that sent nothing; the
    // started flag tells the two apart.
    if (Fill filled = fill(socket, reinterpret_cast<char*>(header), 4, frameEnds, result); filled != Fill::done) {
        result.status = statusOf(filled);
        return result;
    }
    // Most significant byte first: 00 00 01 02 is 258. Each byte is widened to 32 unsigned bits
    // before the shift, since moving 0x80 up by 24 would not fit a signed int.
    const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                 (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
    // Tested before the resize, because four bytes can announce almost 4 GiB. The body stays
    // unread in the socket, so no further frame can be read from this connection.
    if (length > limit) {
        result.status = FrameStatus::tooLarge;
        return result;
    }
    result.body.resize(length);
    if (Fill filled = fill(socket, result.body.data(), length, frameEnds, result); filled != Fill::done) {
        result.status = statusOf(filled);
        // Drops the partly filled buffer, whose size already equals the announced length and would
        // look complete.
        result.body.clear();
        return result;
    }
    result.status = FrameStatus::frame;
    return result;
}

bool writeFrame(int socket, std::string_view body, std::chrono::milliseconds deadline, bool withCredentials) {
    if (body.size() > 0xffffffffu) return false;
    const auto length = static_cast<std::uint32_t>(body.size());
    // The order readFrame expects: a body of 258 bytes starts with 0, 0, 1, 2.
    std::string bytes{static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                      static_cast<char>(length)};
    bytes.append(body);
    const auto ends = Clock::now() + deadline;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t wrote = 0;
        // Credentials go with every piece, not just the first, because the reader drops the sender
        // as soon as a later piece comes without them.
        if (!sendFramePiece(socket, bytes.data() + sent, bytes.size() - sent, withCredentials, wrote)) {
            if (errno == EINTR) continue;
            // A full socket buffer is no failure while time is left: the loop waits for room and
            // sends the rest from the same position.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFrameWritable(socket, ends)) continue;
            return false;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

std::optional<Reply> exchange(const std::string& socketPath, const Request& request,
                              std::chrono::milliseconds timeout) {
    // The helper runs as root: a short path for a long one is root's.
    auto connected = SocketPath::connectTo(socketPath, 0, SocketPath::Reach::everyone);
    auto* reached = std::get_if<Descriptor>(&connected);
    if (!reached) return std::nullopt;
    const Descriptor socket = std::move(*reached);
    // The helper speaks first, so a connection that gets no ready frame ends before the request is
    // sent. The timeout applies to each wait separately: two for each frame read and one for the
    // write, so 10 seconds can add up to 50 after connecting.
    const FrameRead ready = readFrame(socket.get(), timeout, timeout);
    if (ready.status != FrameStatus::frame || !isReadyFrame(ready.body)) return std::nullopt;
    if (!writeFrame(socket.get(), encodeRequest(request), timeout, true)) return std::nullopt;
    // From here on, nullopt does not mean that nothing happened. The request has gone out, and
    // items may have moved even if the reply is late or lost.
    FrameRead read = readFrame(socket.get(), timeout, timeout, largestReply);
    if (read.status != FrameStatus::frame) return std::nullopt;
    return parseReply(read.body, request.operation);
}

}  // namespace vantorel::KestroHelperProtocol
