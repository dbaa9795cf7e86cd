#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>
#include <grp.h>
#include <fmt/format.h>
#include <fstream>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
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

std::string authorizedRequest(const std::vector<std::string>& paths) {
    return encodeRequest({Operation::moveToTrashWithAuthorization, paths, std::string(authorizationBytes, 'a')});
}

// A folder for a socket: a socket's path has room for about a hundred
// bytes, so it lies in /tmp; root's, and open to everyone to connect.
struct SocketFolder {
    SocketFolder() {
        std::string pattern = "/tmp/vantorel-socket-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
        ::chmod(path.c_str(), 0755);
    }
    ~SocketFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string socket() const { return (path / "helper.sock").string(); }
    fs::path path;
};

Descriptor connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return socket;
}

// Whether the helper let this connection send.
bool letIn(int socket) {
    const auto read = readFrame(socket, 5s, 5s);
    return read.status == FrameStatus::frame && isReadyFrame(read.body);
}

// Whether the helper closed the connection: end of file within the limit.
bool closedWithin(int socket, std::chrono::milliseconds limit) {
    const auto read = readFrame(socket, limit, limit);
    return read.status == FrameStatus::closed || read.status == FrameStatus::failed;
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
        settings.sendDeadline = 2s;
        settings.service.askApproval = [](const HelperPeer&, const std::vector<std::string>&) {
            return HelperMoveRefusal::accepted;
        };
        settings.service.lookUpUser = [this](std::uint32_t uid) -> std::optional<UserRecord> {
            if (uid != user) return std::nullopt;
            return UserRecord{"tester", user, home.home()};
        };
        settings.checkPeer = [](int) -> std::variant<HelperPeer, std::string> { return peerOf(user); };
        settings.checkSender = [](FrameSender) -> std::variant<HelperPeer, std::string> { return peerOf(user); };
        return settings;
    }

    // Serves `bytes` on a fresh connection (the client's end then closed for
    // writing unless `keepOpen`), and answers every frame the helper sent
    // back, in order.
    std::vector<std::string> serve(HelperListener& listener, const std::string& bytes, bool keepOpen = false) {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        Descriptor client(pair[0]), server(pair[1]);
        HelperListener::askForCredentials(server.get());
        std::thread serving([&] {
            listener.serve(server.get(), peerOf(user));
            server.close();
        });
        ::send(client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (!keepOpen) ::shutdown(client.get(), SHUT_WR);
        std::vector<std::string> replies;
        for (;;) {
            auto read = readFrame(client.get(), 5s, 5s, largestReply);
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
    for (int i = 0; i < 4097; ++i) manyPaths += (i ? ",\"" : "\"") + base64(victim()) + "\"";
    manyPaths += "]}";
    auto valid = [&](const std::string& path) {
        return R"({"op":"moveToTrashWithAuthorizationWithPaths","authorization":")" + std::string(64, 'a') +
               R"(","paths":[")" + base64(path) + "\"]}";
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
        {"a NUL in a path", frameOf(valid(victim() + std::string(1, '\0') + "x")), false},
        {"a path over 4,096 bytes", frameOf(valid("/" + std::string(4096, 'p'))), false},
        {"a path that is no base64", frameOf(R"({"op":"moveToTrashWithPaths","paths":[")" + victim() + "\"]}"), false},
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

TEST_F(HelperListenerTest, EachRequestIsServedAsItsOwnSenderOrNotAtAll) {
    auto custom = settings();
    std::vector<pid_t> senders;
    bool refuse = false;
    custom.checkSender = [&](FrameSender sender) -> std::variant<HelperPeer, std::string> {
        senders.push_back(sender.pid);
        if (refuse) return std::string("not served");
        return peerOf(user);
    };
    HelperListener listener(Descriptor{}, std::move(custom));
    const std::string version = frameOf(encodeRequest({Operation::helperVersion, {}, std::nullopt}));

    // The kernel names this process as the writer of both requests.
    EXPECT_EQ(serve(listener, version + version).size(), 2u);
    EXPECT_EQ(senders, (std::vector<pid_t>{::getpid(), ::getpid()}));

    // A refused sender gets no reply and the request no effect.
    refuse = true;
    EXPECT_TRUE(serve(listener, frameOf(authorizedRequest({victim()}))).empty());
    EXPECT_TRUE(fs::exists(victim()));

    // A request another process wrote on the connection is refused before
    // that process is even looked at.
    senders.clear();
    {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        Descriptor client(pair[0]), server(pair[1]);
        HelperListener::askForCredentials(server.get());
        const pid_t writer = ::fork();
        if (writer == 0) {
            const auto wrote = ::send(client.get(), version.data(), version.size(), MSG_NOSIGNAL);
            ::_exit(wrote == static_cast<ssize_t>(version.size()) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ::shutdown(client.get(), SHUT_WR);
        listener.serve(server.get(), peerOf(user));
        server.close();
        EXPECT_TRUE(senders.empty());
        EXPECT_TRUE(closedWithin(client.get(), 1s));
    }

    // A socket that passes no credentials names no sender: nothing is served.
    refuse = false;
    senders.clear();
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    Descriptor client(pair[0]), server(pair[1]);
    ASSERT_EQ(::send(client.get(), version.data(), version.size(), MSG_NOSIGNAL), static_cast<ssize_t>(version.size()));
    ::shutdown(client.get(), SHUT_WR);
    listener.serve(server.get(), peerOf(user));
    server.close();
    EXPECT_TRUE(senders.empty());
    EXPECT_TRUE(closedWithin(client.get(), 1s));
}

TEST_F(HelperListenerTest, BytesSentBeforeTheConnectionWasCheckedAreNeverServed) {
    SocketFolder folder;
    auto custom = settings(1s);
    // A check that takes its time: the request below is there before it ends.
    custom.checkPeer = [](int) -> std::variant<HelperPeer, std::string> {
        std::this_thread::sleep_for(300ms);
        return peerOf(user);
    };
    auto made = HelperListener::listenAt(folder.socket());
    ASSERT_TRUE(std::holds_alternative<Descriptor>(made)) << std::get<std::string>(made);
    HelperListener listener(std::get<Descriptor>(std::move(made)), std::move(custom));
    auto running = std::async(std::launch::async, [&] { listener.run(); });

    Descriptor early = connectTo(folder.socket());
    EXPECT_TRUE(writeFrame(early.get(), authorizedRequest({victim()}), 5s, true));
    EXPECT_TRUE(closedWithin(early.get(), 5s));
    EXPECT_TRUE(fs::exists(victim()));

    // Waiting to be let in, the same request is served.
    Descriptor patient = connectTo(folder.socket());
    EXPECT_TRUE(letIn(patient.get()));
    EXPECT_TRUE(writeFrame(patient.get(), authorizedRequest({victim()}), 5s, true));
    const auto read = readFrame(patient.get(), 5s, 5s, largestReply);
    EXPECT_EQ(read.status, FrameStatus::frame);
    EXPECT_FALSE(fs::exists(victim()));
    early.close();
    patient.close();
    running.wait();
}

TEST_F(HelperListenerTest, APeerThatDoesNotReadItsReplyIsDroppedWithinTheSendDeadline) {
    auto custom = settings();
    custom.sendDeadline = 200ms;
    HelperListener listener(Descriptor{}, std::move(custom));
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    Descriptor client(pair[0]), server(pair[1]);
    HelperListener::askForCredentials(server.get());
    const int smallest = 1;
    ASSERT_EQ(::setsockopt(server.get(), SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest), 0);
    // Paths outside every allowed location: a reply of half a megabyte that
    // needs no approval, far beyond what the socket holds.
    std::vector<std::string> paths;
    for (int i = 0; i < 2000; ++i) paths.push_back(fmt::format("/outside/{:0>200}", i));
    const std::string request = frameOf(authorizedRequest(paths));
    ASSERT_LE(request.size(), largestFrame);

    auto serving = std::async(std::launch::async, [&] { listener.serve(server.get(), peerOf(user)); });
    ASSERT_EQ(::send(client.get(), request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // Reading and refusing two thousand paths takes seconds on a loaded
    // sanitizer build; a peer that held the helper would hold it for good.
    const bool dropped = serving.wait_for(60s) == std::future_status::ready;
    client.close();  // ends the serving in any case, so a failure cannot hang the test
    serving.wait();
    EXPECT_TRUE(dropped) << "a peer that reads nothing held the helper";
}

TEST_F(HelperListenerTest, AUserHoldingManySilentConnectionsKeepsNoOneElseOut) {
    SocketFolder folder;
    // Long enough for every step below; the run ends this long after the last.
    auto custom = settings(3s);
    custom.frameDeadline = 60s;  // the silent connections stay open throughout
    auto made = HelperListener::listenAt(folder.socket());
    ASSERT_TRUE(std::holds_alternative<Descriptor>(made)) << std::get<std::string>(made);
    int ready[2], hold[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    HelperListener listener(std::get<Descriptor>(std::move(made)), std::move(custom));
    std::thread running([&] { listener.run(); });

    // Another user opens twenty connections and says nothing.
    const std::string path = folder.socket();
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
            ::_exit(1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, path.size());
        char connected = 0;
        for (int i = 0; i < 20; ++i) {
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) ++connected;
        }
        [[maybe_unused]] auto wrote = ::write(ready[1], &connected, 1);
        char ignored = 0;
        [[maybe_unused]] auto got = ::read(hold[0], &ignored, 1);  // until the test closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char connected = 0;
    EXPECT_EQ(::read(ready[0], &connected, 1), 1);
    EXPECT_EQ(connected, 20);
    std::this_thread::sleep_for(200ms);  // every one of them reached the helper

    // This user's request is answered at once all the same.
    Descriptor mine = connectTo(folder.socket());
    EXPECT_TRUE(letIn(mine.get()));
    EXPECT_TRUE(writeFrame(mine.get(), encodeRequest({Operation::helperVersion, {}, std::nullopt}), 5s, true));
    const auto read = readFrame(mine.get(), 5s, 5s);
    EXPECT_EQ(read.status, FrameStatus::frame);
    if (read.status == FrameStatus::frame) {
        EXPECT_EQ(parseReply(read.body, Operation::helperVersion)->version, "8");
    }

    // Everyone leaves; the helper then exits once idle.
    mine.close();
    ::close(hold[1]);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    running.join();
}

TEST_F(HelperListenerTest, EachUserHasAShareOfConnectionsAndTheIdleExitClosesThoseLeftOpen) {
    SocketFolder folder;
    auto custom = settings(300ms);
    custom.frameDeadline = 60s;  // an open connection is never closed for its silence here
    auto made = HelperListener::listenAt(folder.socket());
    ASSERT_TRUE(std::holds_alternative<Descriptor>(made)) << std::get<std::string>(made);
    HelperListener listener(std::get<Descriptor>(std::move(made)), std::move(custom));
    auto running = std::async(std::launch::async, [&] { listener.run(); });

    std::vector<Descriptor> open;
    for (int i = 0; i < 6; ++i) open.push_back(connectTo(folder.socket()));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(letIn(open[i].get())) << i;
    // Beyond this user's four, connections are closed at once.
    EXPECT_TRUE(closedWithin(open[4].get(), 5s));
    EXPECT_TRUE(closedWithin(open[5].get(), 5s));
    ASSERT_TRUE(writeFrame(open[0].get(), encodeRequest({Operation::helperVersion, {}, std::nullopt}), 5s, true));
    const auto read = readFrame(open[0].get(), 5s, 5s);
    ASSERT_EQ(read.status, FrameStatus::frame);
    EXPECT_EQ(parseReply(read.body, Operation::helperVersion)->version, "8");

    // Four connections stay open and silent: the helper goes idle all the same.
    const bool ended = running.wait_for(10s) == std::future_status::ready;
    EXPECT_TRUE(ended) << "open connections kept the helper from its idle exit";
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(closedWithin(open[i].get(), 1s)) << i;
    open.clear();  // ends the run in any case, so a failure cannot hang the test
    running.wait();
}

TEST(HelperSocket, TheModeIsSetBeforeTheSocketHasANameSoALinkPutInItsPlaceIsNeverFollowed) {
    SocketFolder folder;
    // A file of root's that nobody else may read, and a thread that puts a
    // link to it in the socket's place as soon as the socket appears.
    const fs::path secret = folder.path / "secret";
    std::ofstream(secret) << "root's";
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    std::atomic<bool> stop = false;
    std::thread swapping([&] {
        const std::string link = (folder.path / "link").string();
        while (!stop) {
            struct stat status {};
            if (::lstat(folder.socket().c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) continue;
            ::symlink(secret.c_str(), link.c_str());
            ::rename(link.c_str(), folder.socket().c_str());
        }
    });
    const mode_t umask = ::umask(077);
    int bound = 0;
    mode_t secretMode = 0600;
    const auto ends = std::chrono::steady_clock::now() + 3s;
    int attempt = 0;
    for (; attempt < 20'000 && secretMode == 0600 && std::chrono::steady_clock::now() < ends; ++attempt) {
        ::unlink(folder.socket().c_str());
        auto made = HelperListener::listenAt(folder.socket());
        if (std::holds_alternative<Descriptor>(made)) ++bound;
        struct stat status {};
        secretMode = ::stat(secret.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
    }
    stop = true;
    swapping.join();
    EXPECT_EQ(secretMode, 0600u) << "after " << attempt << " attempts";
    EXPECT_GT(bound, 0);

    // Undisturbed, the socket takes everyone's connections, whatever the umask.
    fs::remove(folder.socket());
    auto made = HelperListener::listenAt(folder.socket());
    ::umask(umask);
    ASSERT_TRUE(std::holds_alternative<Descriptor>(made)) << std::get<std::string>(made);
    struct stat status {};
    ASSERT_EQ(::lstat(folder.socket().c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0666u);
}

TEST(HelperSocket, RefusesAFolderAnotherUserMayWriteIn) {
    SocketFolder folder;
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
        bool refused;
    } cases[] = {
        {"root's", 0755, 0, false},        {"private", 0700, 0, false}, {"group-writable", 0775, 0, true},
        {"world-writable", 0777, 0, true}, {"sticky", 01777, 0, true},  {"another user's", 0755, user, true},
    };
    for (const auto& c : cases) {
        const fs::path place = folder.path / c.name;
        fs::create_directory(place);
        ASSERT_EQ(::chown(place.c_str(), c.owner, 0), 0);
        ASSERT_EQ(::chmod(place.c_str(), c.mode), 0);
        auto made = HelperListener::listenAt((place / "s").string());
        EXPECT_EQ(std::holds_alternative<std::string>(made), c.refused) << c.name;
        EXPECT_EQ(fs::exists(place / "s"), !c.refused) << c.name;
    }
    // Something that is no socket is never removed to make room.
    std::ofstream(folder.path / "data") << "kept";
    EXPECT_TRUE(std::holds_alternative<std::string>(HelperListener::listenAt((folder.path / "data").string())));
    EXPECT_EQ(readText(folder.path / "data"), "kept");
}

// Whoever controls a folder above the socket's could have replaced it with
// theirs: every folder of the path counts, and a link in a sticky folder is
// only as good as its owner.
TEST(HelperSocket, RefusesAPathAnyFolderOfWhichAnotherUserControls) {
    SocketFolder folder;
    const auto folderBelow = [&](const char* name, mode_t mode, uid_t owner) {
        const fs::path parent = folder.path / name;
        fs::create_directories(parent / "root's");
        EXPECT_EQ(::chown(parent.c_str(), owner, 0), 0);
        EXPECT_EQ(::chmod(parent.c_str(), mode), 0);
        EXPECT_EQ(::chmod((parent / "root's").c_str(), 0755), 0);
        return parent / "root's";
    };
    const fs::path sticky = folderBelow("sticky", 01777, 0);
    fs::create_directory_symlink(sticky, sticky.parent_path() / "root's link");
    fs::create_directory_symlink(sticky, sticky.parent_path() / "user's link");
    ASSERT_EQ(::lchown((sticky.parent_path() / "user's link").c_str(), user, user), 0);
    const struct {
        const char* name;
        fs::path place;
        bool refused;
    } cases[] = {
        {"below a folder of root's", folderBelow("plain", 0755, 0), false},
        {"below a sticky folder", sticky, false},
        {"below another user's folder", folderBelow("foreign", 0755, user), true},
        {"below a folder others may write in", folderBelow("open", 0777, 0), true},
        {"through root's link in a sticky folder", sticky.parent_path() / "root's link", false},
        {"through another user's link in a sticky folder", sticky.parent_path() / "user's link", true},
    };
    for (const auto& c : cases) {
        const auto socket = c.place / "helper.sock";
        auto made = HelperListener::listenAt(socket.string());
        EXPECT_EQ(std::holds_alternative<std::string>(made), c.refused) << c.name;
        EXPECT_EQ(fs::exists(fs::symlink_status(socket)), !c.refused) << c.name;
        ::unlink(socket.c_str());
    }
}

}  // namespace
