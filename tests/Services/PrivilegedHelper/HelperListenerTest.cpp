#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

#include "HelperTestSupport.h"
#include "Services/PrivilegedHelper/HelperListener.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::KestroHelperProtocol;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr uid_t user = 4242;

std::string frameOf(std::string_view body) {
    const auto length = static_cast<std::uint32_t>(body.size());
    std::string bytes{static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                      static_cast<char>(length)};
    return bytes.append(body);
}

HelperPeer peerOf(uid_t uid) {
    HelperPeer peer;
    peer.pid = ::getpid();
    peer.uid = uid;
    peer.gid = uid;
    return peer;
}

class HelperListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.makeFolder("Library/Caches/victim");
        for (const char* folder : {".local/share/Trash/files", ".local/share/Trash/info"}) home.makeFolder(folder);
        for (const char* folder : {".local/share/Trash", ".local/share/Trash/files", ".local/share/Trash/info"})
            ASSERT_EQ(::lchown(home.path(folder).c_str(), user, user), 0);
    }

    HelperListener::Settings settings(std::chrono::milliseconds idle = 60'000ms) {
        HelperListener::Settings settings;
        settings.idleInterval = idle;
        settings.frameDeadline = 100ms;
        settings.service.askApproval = [](const HelperPeer&) { return HelperMoveRefusal::accepted; };
        settings.service.lookUpUser = [this](std::uint32_t uid) -> std::optional<UserRecord> {
            if (uid != user) return std::nullopt;
            return UserRecord{"tester", user, home.home()};
        };
        settings.checkPeer = [](int) -> std::variant<HelperPeer, std::string> { return peerOf(user); };
        return settings;
    }

    // Serves `bytes` on a fresh connection (the client's end then closed for
    // writing unless `keepOpen`), and answers every frame the helper sent
    // back, in order.
    std::vector<std::string> serve(HelperListener& listener, const std::string& bytes, bool keepOpen = false) {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        Descriptor client(pair[0]), server(pair[1]);
        std::thread serving([&] {
            listener.serve(server.get(), peerOf(user));
            server.close();
        });
        ::send(client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (!keepOpen) ::shutdown(client.get(), SHUT_WR);
        std::vector<std::string> replies;
        for (;;) {
            auto read = readFrame(client.get(), 5s, 5s);
            if (read.status != FrameStatus::frame) break;
            replies.push_back(read.body);
        }
        serving.join();
        return replies;
    }

    std::string victim() const { return home.path("Library/Caches/victim").string(); }

    fixtures::TempHome home;
};

TEST_F(HelperListenerTest, RequestsBreakingTheRulesGetOneErrorAndMoveNothing) {
    HelperListener listener(Descriptor{}, settings());
    std::string manyPaths =
        R"({"op":"moveToTrashWithAuthorizationWithPaths","authorization":")" + std::string(64, 'a') + R"(","paths":[)";
    for (int i = 0; i < 4097; ++i) manyPaths += (i ? ",\"" : "\"") + victim() + "\"";
    manyPaths += "]}";
    auto valid = [&](const std::string& path) {
        return R"({"op":"moveToTrashWithAuthorizationWithPaths","authorization":")" + std::string(64, 'a') +
               R"(","paths":[")" + path + "\"]}";
    };
    const std::string unfinished = frameOf(valid(victim())).substr(0, 20);
    struct Case {
        const char* name;
        std::string bytes;
        bool keepOpen;
    };
    const Case cases[] = {
        {"a frame over 1 MiB", std::string("\x00\x10\x00\x01", 4) + std::string(64, ' '), false},
        {"4,097 paths", frameOf(manyPaths), false},
        {"a relative path", frameOf(valid("Library/Caches/victim")), false},
        {"a NUL in a path", frameOf(valid(victim() + "\\u0000x")), false},
        {"a path over 4,096 bytes", frameOf(valid("/" + std::string(4096, 'p'))), false},
        {"paths of the wrong type", frameOf(R"({"op":"moveToTrashWithPaths","paths":{"a":1}})"), false},
        {"trailing bytes", frameOf(valid(victim()) + "]"), false},
        {"an unfinished frame", unfinished, true},
    };
    for (const auto& c : cases) {
        const auto replies = serve(listener, c.bytes, c.keepOpen);
        ASSERT_EQ(replies.size(), 1u) << c.name;
        const auto reply = parseReply(replies.front(), Operation::moveToTrashWithAuthorization);
        ASSERT_TRUE(reply && reply->error) << c.name << ": " << replies.front();
        EXPECT_TRUE(fs::exists(victim())) << c.name;
    }

    // Random bytes, framed and raw: never a crash, never a move.
    std::mt19937 random(20261213);
    for (int round = 0; round < 300; ++round) {
        std::string noise(random() % 600, '\0');
        for (auto& byte : noise) byte = static_cast<char>(random());
        if (round % 3 == 0) noise = valid(victim()).substr(0, random() % 120) + noise;
        serve(listener, round % 2 ? frameOf(noise) : noise);
    }
    EXPECT_TRUE(fs::exists(victim()));

    // The next client is served as usual.
    const auto replies = serve(listener, frameOf(valid(victim())));
    ASSERT_EQ(replies.size(), 1u);
    const auto reply = parseReply(replies.front(), Operation::moveToTrashWithAuthorization);
    ASSERT_TRUE(reply && reply->move);
    EXPECT_EQ(reply->move->moved, std::vector<std::string>{victim()});
    EXPECT_FALSE(fs::exists(victim()));
}

TEST_F(HelperListenerTest, ServesEightConnectionsAtOnceAndExitsWhenIdle) {
    // A short path: a socket's path has room for about a hundred bytes.
    std::string folder = "/tmp/vantorel-socket-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string socketPath = folder + "/helper.sock";
    std::atomic<int> checked = 0;
    auto custom = settings(200ms);
    custom.frameDeadline = 30s;
    custom.checkPeer = [&checked](int) -> std::variant<HelperPeer, std::string> {
        ++checked;
        return peerOf(user);
    };
    HelperListener listener(HelperListener::listenAt(socketPath), std::move(custom));
    struct stat status {};
    ASSERT_EQ(::stat(socketPath.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666u);
    std::thread running([&] { listener.run(); });

    auto connect = [&] {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketPath.copy(address.sun_path, socketPath.size());
        Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        EXPECT_EQ(::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return socket;
    };
    auto waitFor = [&](int count) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (checked < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        return checked.load();
    };
    std::vector<Descriptor> open;
    for (int i = 0; i < 9; ++i) open.push_back(connect());
    EXPECT_EQ(waitFor(8), 8);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(checked, 8);  // the ninth waits for a free place
    open.front().close();
    EXPECT_EQ(waitFor(9), 9);

    // A version request on a served connection, then everyone leaves.
    ASSERT_TRUE(writeFrame(open.back().get(), encodeRequest({Operation::helperVersion, {}, std::nullopt})));
    auto read = readFrame(open.back().get(), 10s);
    ASSERT_EQ(read.status, FrameStatus::frame);
    EXPECT_EQ(parseReply(read.body, Operation::helperVersion)->version, "8");
    open.clear();
    running.join();  // returns once idle
    EXPECT_TRUE(fs::exists(victim()));
    fs::remove_all(folder);
}

}  // namespace
