#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>

#include "Platform/Descriptor.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

using namespace vantorel;
using namespace vantorel::KestroHelperProtocol;
using namespace std::chrono_literals;

namespace {

TEST(KestroHelperProtocol, RequestsRoundTrip) {
    const Request requests[] = {
        {Operation::helperVersion, {}, std::nullopt},
        {Operation::moveToTrash, {"/Applications/A.app", "/Library/LaunchDaemons/x.plist"}, std::nullopt},
        {Operation::moveToTrashReportingOwnership, {"/a"}, std::nullopt},
        {Operation::moveToTrashReportingFailures, {}, std::nullopt},
        {Operation::moveToTrashWithAuthorization, {"/Applications/Ü.app"}, std::string(32, '\xff')},
    };
    for (const auto& request : requests) {
        auto parsed = parseRequest(encodeRequest(request));
        ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << std::get<std::string>(parsed);
        EXPECT_EQ(std::get<Request>(parsed), request) << operationName(request.operation);
    }
    EXPECT_EQ(encodeRequest(requests[0]), R"({"op":"helperVersionWithReply"})");
}

TEST(KestroHelperProtocol, RefusesRequestsThatBreakTheRules) {
    std::string manyPaths = R"({"op":"moveToTrashWithPaths","paths":[)";
    for (int i = 0; i < 4097; ++i) manyPaths += std::string(i ? "," : "") + "\"/a\"";
    manyPaths += "]}";
    const std::string longPath = R"({"op":"moveToTrashWithPaths","paths":["/)" + std::string(4096, 'a') + "\"]}";
    const char* cases[] = {
        "",
        "[]",
        "not json",
        R"({"op":"moveToTrashWithPaths","paths":["/a"]} trailing)",
        R"({"op":"moveToTrashWithPaths","paths":["/a"]}{})",
        R"({"paths":["/a"]})",
        R"({"op":7,"paths":["/a"]})",
        R"({"op":"removeEverything","paths":["/a"]})",
        R"({"op":"moveToTrashWithPaths"})",
        R"({"op":"moveToTrashWithPaths","paths":"/a"})",
        R"({"op":"moveToTrashWithPaths","paths":[1]})",
        R"({"op":"moveToTrashWithPaths","paths":["relative"]})",
        R"({"op":"moveToTrashWithPaths","paths":[""]})",
        R"({"op":"moveToTrashWithPaths","paths":["/a\u0000b"]})",
        R"({"op":"moveToTrashWithAuthorizationWithPaths","paths":["/a"]})",
        R"({"op":"moveToTrashWithAuthorizationWithPaths","paths":["/a"],"authorization":[1,2]})",
        R"({"op":"moveToTrashWithAuthorizationWithPaths","paths":["/a"],"authorization":"xyz1"})",
    };
    for (const char* body : cases) EXPECT_TRUE(std::holds_alternative<std::string>(parseRequest(body))) << body;
    EXPECT_TRUE(std::holds_alternative<std::string>(parseRequest(manyPaths)));
    EXPECT_TRUE(std::holds_alternative<std::string>(parseRequest(longPath)));
    // At the limits exactly, still a request.
    std::string fullPaths = R"({"op":"moveToTrashWithPaths","paths":[)";
    for (int i = 0; i < 4096; ++i) fullPaths += std::string(i ? "," : "") + "\"/a\"";
    fullPaths += "]}";
    EXPECT_TRUE(std::holds_alternative<Request>(parseRequest(fullPaths)));
    const std::string longestPath = R"({"op":"moveToTrashWithPaths","paths":["/)" + std::string(4095, 'a') + "\"]}";
    EXPECT_TRUE(std::holds_alternative<Request>(parseRequest(longestPath)));
}

TEST(KestroHelperProtocol, MoveRepliesCarryWhatTheirOperationReturns) {
    const MoveOutcome outcome{{"/a", "/b"}, {"/b"}, {{"/c", 31}, {"/d", -1}}, HelperMoveRefusal::accepted};
    EXPECT_EQ(encodeMoveReply(Operation::moveToTrash, outcome), R"({"moved":["/a","/b"]})");
    EXPECT_EQ(encodeMoveReply(Operation::moveToTrashReportingOwnership, outcome),
              R"({"moved":["/a","/b"],"ownershipIncomplete":["/b"]})");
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

    const unsigned char tooLarge[] = {0x00, 0x10, 0x00, 0x01};
    ASSERT_EQ(::send(writer.get(), tooLarge, 4, 0), 4);
    EXPECT_EQ(readFrame(reader.get(), 1s).status, FrameStatus::tooLarge);

    // Nothing at all: a quiet time-out; half a frame: a started one.
    read = readFrame(reader.get(), 10ms, 10ms);
    EXPECT_EQ(read.status, FrameStatus::timedOut);
    EXPECT_FALSE(read.started);
    const unsigned char half[] = {0x00, 0x00, 0x00, 0x09, 'a'};
    ASSERT_EQ(::send(writer.get(), half, 5, 0), 5);
    read = readFrame(reader.get(), 1s, 10ms);
    EXPECT_EQ(read.status, FrameStatus::timedOut);
    EXPECT_TRUE(read.started);

    writer.close();
    EXPECT_EQ(readFrame(reader.get(), 1s).status, FrameStatus::closed);
}

}  // namespace
