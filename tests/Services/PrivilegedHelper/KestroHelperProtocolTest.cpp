/*
 * Checks the wire format between the application and its helper: JSON messages whose paths travel
 * as base64 of their raw bytes, inside frames that start with their length. Messages are encoded
 * and parsed back, compared with fixed text, and tried at and just past their limits. The frame
 * tests use a connected socket pair, so half-sent frames, time-outs and a closed peer really
 * occur.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sys/socket.h>

#include <fmt/format.h>
#include <thread>

#include "Platform/Descriptor.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

using namespace vantorel;
using namespace vantorel::KestroHelperProtocol;
using namespace std::chrono_literals;

namespace {

TEST(KestroHelperProtocol, RequestsRoundTrip) {
    // An authorization of 0xff bytes is no valid text either, so it has to survive as bytes just
    // like the paths. An empty list of paths is a valid request.
    const Request requests[] = {
        {Operation::helperVersion, {}, std::nullopt},
        {Operation::moveToTrash, {"/Applications/A.app", "/Library/LaunchDaemons/x.plist"}, std::nullopt},
        {Operation::moveToTrashReportingOwnership, {"/a"}, std::nullopt},
        {Operation::moveToTrashReportingFailures, {}, std::nullopt},
        {Operation::moveToTrashWithAuthorization, {"/Applications/Ü.app"}, std::string(32, '\xff')},
        // Names that are no UTF-8, and the character a text encoder would
        // put in their place: each stays exactly itself.
        {Operation::moveToTrashReportingFailures,
         {"/Library/Caches/leftover-\xe9", "/Library/Caches/leftover-\xef\xbf\xbd", "/x/\xff\xfe\x80"},
         std::nullopt},
    };
    for (const auto& request : requests) {
        const std::string encoded = encodeRequest(request);
        // Base64 keeps the message plain ASCII, whatever bytes the paths contain.
        for (const unsigned char byte : encoded) EXPECT_LT(byte, 0x80u) << encoded;
        auto parsed = parseRequest(encoded);
        // The parser returns either a request or the reason as text. The message is evaluated only
        // on failure, when the text is the alternative present.
        ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << std::get<std::string>(parsed);
        EXPECT_EQ(std::get<Request>(parsed), request) << operationName(request.operation);
    }
    // Fields that do not apply are left out instead of being sent empty or null.
    EXPECT_EQ(encodeRequest(requests[0]), R"({"op":"helperVersionWithReply"})");
    EXPECT_EQ(encodeRequest(requests[2]), R"({"op":"moveToTrashReportingOwnershipWithPaths","paths":["L2E="]})");
}

TEST(KestroHelperProtocol, Base64IsStrictSoEveryByteStringHasOneSpelling) {
    for (const std::string bytes : {"", "a", "ab", "abc", "abcd", "\xe9", "\x00\xff\x80"})
        EXPECT_EQ(fromBase64(base64(bytes)), bytes);
    // The three bytes 2f 61 e9 fill four characters exactly, so no padding follows.
    EXPECT_EQ(base64("/a\xe9"), "L2Hp");
    // L2F= would decode to "/a" just as L2E= does, because it differs only in the two leftover
    // bits; those must be zero. L2== breaks the same rule with four leftover bits. The others have
    // wrong padding, a space or line break, or letters of the URL alphabet.
    for (const char* text : {"L2E", "L2E==", "L2F=", "L2E=L2E=", "L2 E", "L2E\n", "=L2E", "L2==", "L2-_", "L=E="})
        EXPECT_EQ(fromBase64(text), std::nullopt) << text;
}

TEST(KestroHelperProtocol, TheReplyToTheLargestRequestFitsTheReplyBound) {
    // As many paths as a request may carry, each as long as the frame allows.
    std::vector<std::string> paths;
    // Each path has 189 bytes, which become 252 base64 characters, or 255 with quotes and comma.
    // The zero-padded index keeps the paths distinct, which the map of failure codes below needs.
    for (std::size_t i = 0; i < mostPaths; ++i) paths.push_back(fmt::format("/{:0>188}", i));
    const Request request{Operation::moveToTrashWithAuthorization, paths, std::string(authorizationBytes, 'a')};
    ASSERT_LE(encodeRequest(request).size(), largestFrame);
    // Makes sure the request really is close to the limit; a much smaller one would say little
    // about the largest reply.
    ASSERT_GT(encodeRequest(request).size(), largestFrame - 8192);

    // The two ways a reply outgrows its request: each path listed twice, or each path with a code.
    // The lowest int is the longest to write, 11 characters with its sign.
    MoveOutcome everyPathTwice{paths, paths, {}, HelperMoveRefusal::accepted};
    MoveOutcome everyPathFailed;
    for (const auto& path : paths) everyPathFailed.failureCodes[path] = std::numeric_limits<int>::min();
    for (const auto& outcome : {everyPathTwice, everyPathFailed}) {
        const std::string reply = encodeMoveReply(Operation::moveToTrashWithAuthorization, outcome);
        EXPECT_LE(reply.size(), largestReply);
        EXPECT_EQ(parseReply(reply, Operation::moveToTrashWithAuthorization)->move, outcome);
    }
}

TEST(KestroHelperProtocol, RefusesRequestsThatBreakTheRules) {
    // "L2E=" is "/a".
    auto moveOf = [](const std::vector<std::string>& paths) {
        // Builds the body by hand because the encoder is not what is tested here; the paths can
        // then break the rules while the JSON around them stays valid.
        std::string body = R"({"op":"moveToTrashWithPaths","paths":[)";
        for (std::size_t i = 0; i < paths.size(); ++i) body += (i ? ",\"" : "\"") + base64(paths[i]) + "\"";
        return body + "]}";
    };
    // In order: broken or trailing JSON, a missing or unknown operation, paths of the wrong shape,
    // paths or counts outside the limits, and a bad authorization. The explicit length 4 keeps the
    // zero byte inside its path. "xyz1" is valid base64 but yields only three bytes.
    const std::string cases[] = {
        "",
        "[]",
        "not json",
        R"({"op":"moveToTrashWithPaths","paths":["L2E="]} trailing)",
        R"({"op":"moveToTrashWithPaths","paths":["L2E="]}{})",
        R"({"paths":["L2E="]})",
        R"({"op":7,"paths":["L2E="]})",
        R"({"op":"removeEverything","paths":["L2E="]})",
        R"({"op":"moveToTrashWithPaths"})",
        R"({"op":"moveToTrashWithPaths","paths":"L2E="})",
        R"({"op":"moveToTrashWithPaths","paths":[1]})",
        R"({"op":"moveToTrashWithPaths","paths":["/a"]})",  // a path as text, not as its bytes
        R"({"op":"moveToTrashWithPaths","paths":["L2E"]})",
        moveOf({"relative"}),
        moveOf({""}),
        moveOf({std::string("/a\0b", 4)}),
        moveOf(std::vector<std::string>(4097, "/a")),
        moveOf({"/" + std::string(4096, 'a')}),
        R"({"op":"moveToTrashWithAuthorizationWithPaths","paths":["L2E="]})",
        R"({"op":"moveToTrashWithAuthorizationWithPaths","paths":["L2E="],"authorization":[1,2]})",
        R"({"op":"moveToTrashWithAuthorizationWithPaths","paths":["L2E="],"authorization":"xyz1"})",
    };
    for (const auto& body : cases)
        EXPECT_TRUE(std::holds_alternative<std::string>(parseRequest(body))) << body.substr(0, 120);
    // At the limits exactly, still a request.
    EXPECT_TRUE(std::holds_alternative<Request>(parseRequest(moveOf(std::vector<std::string>(4096, "/a")))));
    // The slash counts towards the limit: 1 + 4095 is 4096 bytes and passes, while 1 + 4096 was
    // refused above.
    EXPECT_TRUE(std::holds_alternative<Request>(parseRequest(moveOf({"/" + std::string(4095, 'a')}))));
}

// The two simpler operations drop what their reply has no field for: here neither tells that /c
// and /d failed. The other two carry the whole outcome, including a refusal.
TEST(KestroHelperProtocol, MoveRepliesCarryWhatTheirOperationReturns) {
    const MoveOutcome outcome{{"/a", "/b\xe9"}, {"/b\xe9"}, {{"/c", 31}, {"/d", -1}}, HelperMoveRefusal::accepted};
    EXPECT_EQ(encodeMoveReply(Operation::moveToTrash, outcome), R"({"moved":["L2E=","L2Lp"]})");
    EXPECT_EQ(encodeMoveReply(Operation::moveToTrashReportingOwnership, outcome),
              R"({"moved":["L2E=","L2Lp"],"ownershipIncomplete":["L2Lp"]})");
    for (auto operation : {Operation::moveToTrashReportingFailures, Operation::moveToTrashWithAuthorization}) {
        const auto reply = parseReply(encodeMoveReply(operation, outcome), operation);
        ASSERT_TRUE(reply && reply->move);
        EXPECT_EQ(*reply->move, outcome);
    }
    const auto refused = parseReply(encodeMoveReply(Operation::moveToTrashWithAuthorization,
                                                    MoveOutcome{{}, {}, {}, HelperMoveRefusal::invalidTrash}),
                                    Operation::moveToTrashWithAuthorization);
    ASSERT_TRUE(refused && refused->move);
    EXPECT_EQ(refused->move->refusal, HelperMoveRefusal::invalidTrash);
    const auto error = parseReply(encodeErrorReply("no"), Operation::moveToTrash);
    ASSERT_TRUE(error && error->error);
    EXPECT_EQ(*error->error, "no");
    EXPECT_EQ(parseReply(encodeVersionReply(), Operation::helperVersion)->version, "8");
}

TEST(KestroHelperProtocol, FramesAreLengthPrefixedAndBounded) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    Descriptor writer(pair[0]), reader(pair[1]);

    ASSERT_TRUE(writeFrame(writer.get(), "hello"));
    auto read = readFrame(reader.get(), 1s);
    EXPECT_EQ(read.status, FrameStatus::frame);
    EXPECT_EQ(read.body, "hello");

    // The length comes first, highest byte first: 00 10 00 01 is 1,048,577. The frame is refused
    // on these four bytes alone, as no body follows them, and the stream can still be used
    // afterwards.
    const unsigned char tooLarge[] = {0x00, 0x10, 0x00, 0x01};
    ASSERT_EQ(::send(writer.get(), tooLarge, 4, 0), 4);
    EXPECT_EQ(readFrame(reader.get(), 1s).status, FrameStatus::tooLarge);

    // Nothing at all: a quiet time-out; half a frame: a started one.
    read = readFrame(reader.get(), 10ms, 10ms);
    EXPECT_EQ(read.status, FrameStatus::timedOut);
    EXPECT_FALSE(read.started);
    // Promises nine bytes and sends one. The read that times out has already taken all five, so
    // the next frame on this socket starts at its own length.
    const unsigned char half[] = {0x00, 0x00, 0x00, 0x09, 'a'};
    ASSERT_EQ(::send(writer.get(), half, 5, 0), 5);
    read = readFrame(reader.get(), 1s, 10ms);
    EXPECT_EQ(read.status, FrameStatus::timedOut);
    EXPECT_TRUE(read.started);

    // A bound of the reader's own: a reply may be larger than a request.
    const std::string reply(largestFrame + 1, 'r');
    // A socket buffer may not hold the whole reply, and the write then waits for a reader. Both
    // ends therefore have to run at the same time.
    std::thread writing([&] { EXPECT_TRUE(writeFrame(writer.get(), reply)); });
    read = readFrame(reader.get(), 5s, 5s, largestReply);
    writing.join();
    EXPECT_EQ(read.status, FrameStatus::frame);
    EXPECT_EQ(read.body.size(), reply.size());
    // 00 40 00 01 is 4,194,305, which is too much even for the larger bound passed by the reader.
    const unsigned char overBound[] = {0x00, 0x40, 0x00, 0x01};
    ASSERT_EQ(::send(writer.get(), overBound, 4, 0), 4);
    EXPECT_EQ(readFrame(reader.get(), 1s, 1s, largestReply).status, FrameStatus::tooLarge);

    // Once the other end is gone, the read reports closed instead of waiting for its time-out.
    writer.close();
    EXPECT_EQ(readFrame(reader.get(), 1s).status, FrameStatus::closed);
}

TEST(KestroHelperProtocol, AWriteToAPeerThatDoesNotReadEndsAtItsDeadline) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // The reader stays open but is never read. If it were closed, the write would fail at once and
    // the deadline would not be tested.
    Descriptor writer(pair[0]), reader(pair[1]);
    const auto started = std::chrono::steady_clock::now();
    // Eight mebibytes are meant to overfill the socket's buffers, so the write gets stuck part of
    // the way and has to give up by itself.
    EXPECT_FALSE(writeFrame(writer.get(), std::string(8 << 20, 'x'), 100ms));
    // Far above the 100 ms allowed, so a slow machine does not fail the test while a write that
    // hangs still does.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
