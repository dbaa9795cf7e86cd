/*
 * Exercises the hand-over from a later start to the running instance over real Unix sockets in
 * temporary folders. The later start blocks until it is answered, while the instance is served by
 * the Qt event loop, so helpers put the caller on another thread and pump events on the test's
 * own. Plain connections play clients that stay silent, and RawInstance plays an instance that
 * answers badly, which tests the limits on size, number and time from both ends. Many tests check
 * both the outcome the caller gets and the signal the instance emits.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "App/Shell/SingleInstance.h"
#include "Platform/SocketPath.h"
#include "ShellFixture.h"
#include "support/SocketFolder.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::testing;
using namespace std::chrono_literals;

namespace {

sockaddr_un socketAddress(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    // Copies at most one byte less than the field holds; the struct starts zeroed, so the path
    // stays terminated. On Linux that is 107 of 108 bytes. A longer path would be cut and name
    // another socket, so callers must pass one that fits.
    std::memcpy(address.sun_path, bytes.constData(), std::min<std::size_t>(bytes.size(), sizeof address.sun_path - 1));
    return address;
}

// A plain connection to `path`, as a process that is not a start could open.
int connectTo(const QString& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = socketAddress(path);
    // A Unix connect succeeds once the connection is in the listener's queue, before accept. A
    // valid descriptor therefore does not show that the instance has taken the connection, and
    // tests wait on openConnections() for that.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// The other end has closed the connection (or reset it).
bool closedByPeer(int descriptor) {
    char byte = 0;
    // Does not wait: an open, quiet connection gives EAGAIN and counts as open. A pending byte is
    // consumed and also counts as open, so repeated polls drain a reply until the end shows as 0.
    // Use it where the reply's content does not matter.
    const auto received = ::recv(descriptor, &byte, 1, MSG_DONTWAIT);
    return received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// The same loop as processUntil, but the caller sets the limit, since the time-out tests need
// other bounds than one second.
bool processFor(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A running instance as a hostile or broken one answers: it reads the
// action's line, then `serve` writes whatever it writes and the connection
// closes. `sent` counts what the client let it write.
class RawInstance {
public:
    // Binding and listening finish before the thread starts, so once ready() is true a client can
    // connect even if accept has not been reached. If either fails, ready() stays false and no
    // thread runs.
    RawInstance(const QString& path, std::function<void(int descriptor, std::atomic<qint64>& sent)> serve) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto address = socketAddress(path);
        ready_ = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listener_, 4) == 0;
        if (!ready_) return;
        // The thread works on this object's members, so the object must stay in place until the
        // destructor has joined it.
        thread_ = std::thread([this, serve = std::move(serve)] {
            // Serves a single connection; a second client would wait in the queue unanswered.
            const int peer = ::accept(listener_, nullptr, nullptr);
            if (peer < 0) return;
            // Reads byte by byte up to the newline. It also stops when the client closes early,
            // and serve still runs then.
            for (char byte = 0; ::recv(peer, &byte, 1, 0) == 1 && byte != '\n';) {
            }
            serve(peer, sent);
            ::close(peer);
        });
    }
    ~RawInstance() {
        // Joined before the listener closes, because the thread is still using it. The join waits
        // for accept to return, so a test that finds the instance ready must connect to it once,
        // or this blocks.
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    bool ready() const { return ready_; }
    // Atomic because the serving thread adds to it while the test's thread reads it.
    std::atomic<qint64> sent = 0;

private:
    int listener_ = -1;
    bool ready_ = false;
    std::thread thread_;
};

void sendAll(int descriptor, const QByteArray& bytes, std::atomic<qint64>& sent) {
    for (qsizetype at = 0; at < bytes.size();) {
        // One send may take just part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would end the
        // test process. The caller learns of an early stop by comparing the count before and
        // after.
        const auto written = ::send(descriptor, bytes.constData() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (written <= 0) return;
        at += written;
        sent += written;
    }
}

using Delivery = SingleInstance::Delivery;

// What a later start's hand-over came to. The start runs on a thread of its
// own, as its own process would, while this thread runs the instance it
// waits on.
Delivery startLater(const std::function<Delivery()>& forward) {
    // The async policy is needed: a deferred call would never become ready, and the loop below
    // would not end.
    auto delivery = std::async(std::launch::async, forward);
    // A zero wait just polls, so this thread keeps serving the instance that the other one is
    // waiting for.
    while (delivery.wait_for(0ms) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return delivery.get();
}

}  // namespace

TEST(SingleInstance, PassesOnlyTheRemovedAppsURLAndExistingAbsolutePaths) {
    fixtures::TempHome home;
    const auto app = QString::fromStdString(home.makeFolder("Applications/Tool.app").string());
    // Nine candidates, three results. The URL must match exactly, so the forms with a query or
    // without slashes fall out, as do the other scheme, the relative path, the missing folder and
    // the shell text. The path with /../ comes back in its cleaned form, equal to the plain one,
    // and the duplicate is kept.
    const QStringList accepted = SingleInstance::acceptedEntries(
        QStringList{"vantorel://removed-apps", "vantorel://removed-apps?then=rm", "vantorel:removed-apps",
                    "file:///etc/passwd", app, app + "/../Tool.app", "relative/Tool.app",
                    QString::fromStdString(home.path("missing.app").string()), "$(touch /tmp/x)"});
    EXPECT_EQ(accepted, (QStringList{"vantorel://removed-apps", app, app}));

    // The byte form expects a JSON array. Text that is not JSON and a JSON object both give an
    // empty list, not an error.
    EXPECT_TRUE(SingleInstance::acceptedEntries(QByteArray("not json")).isEmpty());
    EXPECT_TRUE(SingleInstance::acceptedEntries(QByteArray("{\"a\":1}")).isEmpty());
    // The brackets and quotes add four bytes to a string already at the limit, which puts the
    // message over it.
    QByteArray huge = "[\"" + QByteArray(SingleInstance::maximumMessageBytes, 'a') + "\"]";
    EXPECT_TRUE(SingleInstance::acceptedEntries(huge).isEmpty());
    QStringList many;
    for (int index = 0; index < 100; ++index) many << "vantorel://removed-apps";
    // Surplus entries are cut off; the list as a whole is not refused.
    EXPECT_EQ(SingleInstance::acceptedEntries(many).size(), SingleInstance::maximumEntries);
}

TEST(SingleInstance, ALaterStartHandsItsEntriesToTheRunningInstanceOverAPrivateSocket) {
    const fixtures::SocketFolder sockets;
    const QString socket = QString::fromStdString((sockets / "instance.socket").string());
    SingleInstance running(socket);
    // Asked before listen(), so the same object first acts as a client and finds no one to connect
    // to.
    EXPECT_EQ(running.forwardToRunningInstance({}, 100), Delivery::noInstance) << "nobody listens yet";
    ASSERT_TRUE(running.listen());
    // Mode 0600. On Linux connecting to a socket file needs write permission on it, so other
    // ordinary users cannot reach the instance.
    EXPECT_EQ(std::filesystem::status(socket.toStdString()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    QSignalSpy activated(&running, &SingleInstance::activated);
    SingleInstance later(socket);
    // Delivered means the message was acknowledged, not that each entry was accepted: the app that
    // does not exist is dropped, and the signal below carries the URL alone.
    ASSERT_EQ(startLater([&] {
                  return later.forwardToRunningInstance({"vantorel://removed-apps", "/no/such/App.app"});
              }),
              Delivery::delivered);
    ASSERT_TRUE(processUntil([&] { return activated.count() == 1; }));
    EXPECT_EQ(activated.first().first().toStringList(), QStringList{"vantorel://removed-apps"});
}

TEST(SingleInstance, ALaterStartHandsItsAppsToUninstallEvenNone) {
    fixtures::TempHome home;
    const fixtures::SocketFolder sockets;
    const QString socket = QString::fromStdString((sockets / "instance.socket").string());
    // The space and quotes in the name must survive being packed into a message and read back.
    const auto app = QString::fromStdString(home.makeFolder("Desktop/My \"Quoted\" App.app").string());
    SingleInstance running(socket);
    ASSERT_TRUE(running.listen());
    QSignalSpy requested(&running, &SingleInstance::uninstallRequested);
    SingleInstance later(socket);
    // The URL that activation accepts is not an app, so uninstall drops it along with the relative
    // path.
    ASSERT_EQ(startLater([&] {
                  return later.forwardUninstall({app, "vantorel://removed-apps", "relative/A.app"});
              }),
              Delivery::delivered);
    // An empty request still counts and arrives as a signal with an empty list. It starts after
    // the first was acknowledged, which fixes the order checked below.
    ASSERT_EQ(startLater([&] { return later.forwardUninstall({}); }), Delivery::delivered);
    ASSERT_TRUE(processUntil([&] { return requested.count() == 2; }));
    EXPECT_EQ(requested.at(0).first().toStringList(), QStringList{app});
    EXPECT_EQ(requested.at(1).first().toStringList(), QStringList{});
}

TEST(SingleInstance, AnActionRunsInTheRunningInstanceAndItsReplyGoesBack) {
    const fixtures::SocketFolder sockets;
    const QString socket = QString::fromStdString((sockets / "instance.socket").string());
    SingleInstance running(socket);
    ASSERT_TRUE(running.listen());
    std::vector<IntentInvocation> ran;
    // The answer goes back through the callback, not a return value; this handler calls it at
    // once.
    running.setIntentHandler([&](IntentInvocation invocation, std::function<void(const IntentReply&)> reply) {
        ran.push_back(invocation);
        reply({{"Finish setting up Brisklet first.", std::nullopt}, 0});
    });

    // The later start blocks on its reply, so it runs beside this loop.
    const auto ask = [&](IntentInvocation invocation) {
        std::optional<IntentReply> answer;
        std::atomic<bool> finished = false;
        // The thread writes to locals by reference, so it must be joined before they go out of
        // scope. The answer itself is not atomic: it is stored before the flag is set and read
        // after the join.
        std::thread later([&] {
            answer = SingleInstance(socket).forwardIntent(invocation);
            finished = true;
        });
        const bool answered = processUntil([&] { return finished.load(); });
        // Joined even when the wait ran out, since destroying a joinable thread would terminate
        // the process.
        later.join();
        EXPECT_TRUE(answered);
        return answer;
    };
    const IntentInvocation scan{"scan-for-junk", std::nullopt, std::nullopt};
    EXPECT_EQ(ask(scan), (IntentReply{{"Finish setting up Brisklet first.", std::nullopt}, 0}));
    // An unknown action gets a fixed reply without reaching the handler, so the list of
    // invocations holds the scan alone.
    EXPECT_EQ(ask({"format-disk", std::nullopt, std::nullopt}), IntentCommand::unknownRequest());
    EXPECT_EQ(ran, std::vector<IntentInvocation>{scan});
    // With no one listening the result is empty, which a caller can tell apart from a reply that
    // reports a problem.
    EXPECT_FALSE(SingleInstance(QString::fromStdString((sockets / "other.socket").string())).forwardIntent(scan, 100));
}

TEST(SingleInstance, AnActionsReplyThatCannotBeReadIsSaidSoAndNeverHeldPastItsBound) {
    const qint64 flood = 64LL * 1024 * 1024;
    const struct {
        const char* name;
        std::function<void(int, std::atomic<qint64>&)> serve;
        IntentReply expected;
    } cases[] = {
        {"endless line",
         [&](int descriptor, std::atomic<qint64>& sent) {
             // No newline is ever sent, so the client cannot find the end of the reply and has to
             // give up by size.
             const QByteArray chunk(64 * 1024, 'a');
             while (sent < flood) {
                 // Less than a whole chunk sent means that sendAll hit an error. Without this exit
                 // the total would stop growing and the loop would never end.
                 const auto before = sent.load();
                 sendAll(descriptor, chunk, sent);
                 if (sent - before < chunk.size()) return;  // the client has gone
             }
         },
         IntentCommand::oversizedReply(SingleInstance::maximumMessageBytes)},
        {"closed without a reply", [](int, std::atomic<qint64>&) {}, IntentCommand::vanishedReply()},
        {"half a reply", [](int descriptor, std::atomic<qint64>& sent) { sendAll(descriptor, "{\"text\":", sent); },
         IntentCommand::vanishedReply()},
        {"not JSON", [](int descriptor, std::atomic<qint64>& sent) { sendAll(descriptor, "not json\n", sent); },
         IntentCommand::unreadableReply()},
        {"no status",
         [](int descriptor, std::atomic<qint64>& sent) { sendAll(descriptor, "{\"text\":\"x\"}\n", sent); },
         IntentCommand::unreadableReply()},
    };
    const IntentInvocation scan{"scan-for-junk", std::nullopt, std::nullopt};
    for (const auto& c : cases) {
        const fixtures::SocketFolder sockets;
        const QString socket = QString::fromStdString((sockets / "instance.socket").string());
        RawInstance instance(socket, c.serve);
        ASSERT_TRUE(instance.ready()) << c.name;
        // Called directly on the test's thread: RawInstance answers from its own, so no event loop
        // has to run.
        EXPECT_EQ(SingleInstance(socket).forwardIntent(scan), c.expected) << c.name;
        // What the kernel buffers between the two ends comes on top of the
        // bound; the flood itself is never taken in.
        EXPECT_LT(instance.sent.load(), 8LL * 1024 * 1024) << c.name;
    }
    // The table compares replies with the functions that build them, so the wording is checked
    // here on its own.
    EXPECT_NE(IntentCommand::oversizedReply(SingleInstance::maximumMessageBytes).answer.text.find("longer than"),
              std::string::npos);
}

TEST(SingleInstance, HoldsNoMoreThanItsShareOfConnectionsAndDropsThoseThatSendNoLine) {
    const fixtures::SocketFolder sockets;
    const QString socket = QString::fromStdString((sockets / "instance.socket").string());
    // The one-second time-out is short enough to wait for, yet leaves room for the checks that
    // must come before it.
    SingleInstance running(socket, nullptr, 1000ms);
    ASSERT_TRUE(running.listen());
    QSignalSpy activated(&running, &SingleInstance::activated);

    std::vector<int> held;
    for (int index = 0; index < SingleInstance::maximumConnections; ++index) held.push_back(connectTo(socket));
    // Waits until the instance has taken all of them; otherwise an extra connection could get one
    // of the places and the wrong one would be dropped.
    ASSERT_TRUE(processFor(2s, [&] { return running.openConnections() == SingleInstance::maximumConnections; }));
    // One of them trickles a line it never finishes: still idle.
    ASSERT_EQ(::send(held.front(), "[", 1, MSG_NOSIGNAL), 1);
    std::vector<int> extra;
    for (int index = 0; index < 4; ++index) extra.push_back(connectTo(socket));
    ASSERT_TRUE(processFor(2s, [&] { return std::all_of(extra.begin(), extra.end(), closedByPeer); }))
        << "connections past the cap are dropped at once";
    // Turning the extras away must not cost any held connection its place.
    EXPECT_EQ(running.openConnections(), SingleInstance::maximumConnections);
    EXPECT_TRUE(std::none_of(held.begin(), held.end(), closedByPeer)) << "before their time-out";

    // Five seconds leaves slack over the one-second time-out. The connection that sent a single
    // byte must close as well, so an unfinished line does not keep it open.
    ASSERT_TRUE(processFor(5s, [&] { return std::all_of(held.begin(), held.end(), closedByPeer); }))
        << "silent connections are closed after the time-out";
    // Checked apart from the closing itself, because the places must be free again before later
    // starts can be heard.
    EXPECT_TRUE(processFor(1s, [&] { return running.openConnections() == 0; }));
    EXPECT_EQ(activated.count(), 0);

    // A start that comes afterwards is heard again.
    const SingleInstance afterwards(socket);
    ASSERT_EQ(startLater([&] { return afterwards.forwardToRunningInstance({"vantorel://removed-apps"}); }),
              Delivery::delivered);
    ASSERT_TRUE(processFor(2s, [&] { return activated.count() == 1; }));
    // One that sends its line and stays is heard and closed, not held.
    const int stays = connectTo(socket);
    const QByteArray line = "[\"vantorel://removed-apps\"]\n";
    ASSERT_EQ(::send(stays, line.constData(), line.size(), MSG_NOSIGNAL), line.size());
    // The limit is half the one-second time-out, so closing within it has to come from the
    // finished line and not from the idle limit.
    EXPECT_TRUE(processFor(500ms, [&] { return activated.count() == 2 && closedByPeer(stays); }));
    ::close(stays);
    for (const int descriptor : held) ::close(descriptor);
    for (const int descriptor : extra) ::close(descriptor);
}

// A flood of same-user connections that keeps the instance at its cap must
// not make a genuine start believe it was heard: it was dropped unread, and
// says so instead of exiting as if delivered.
TEST(SingleInstance, AStartTheInstanceDroppedIsNeverTakenForDelivered) {
    const fixtures::SocketFolder sockets;
    const QString socket = QString::fromStdString((sockets / "instance.socket").string());
    // A minute's time-out keeps the silent connections from expiring during the test, so the
    // instance stays full until they are closed by hand.
    SingleInstance running(socket, nullptr, 60s);
    ASSERT_TRUE(running.listen());
    QSignalSpy activated(&running, &SingleInstance::activated);
    std::vector<int> flood;
    for (int index = 0; index < SingleInstance::maximumConnections; ++index) flood.push_back(connectTo(socket));
    ASSERT_TRUE(processFor(5s, [&] { return running.openConnections() == SingleInstance::maximumConnections; }));

    const SingleInstance later(socket);
    // Connecting can succeed even at the cap, so the outcome has to rest on the instance's answer,
    // which never comes here.
    EXPECT_EQ(startLater([&] { return later.forwardToRunningInstance({"vantorel://removed-apps"}); }),
              Delivery::unacknowledged);
    EXPECT_EQ(activated.count(), 0);

    // An instance that accepts connections but never answers is no delivery either.
    for (const int descriptor : flood) ::close(descriptor);
    // Closing the clients' ends frees the places without waiting for the time-out.
    ASSERT_TRUE(processFor(5s, [&] { return running.openConnections() == 0; }));
    const QString silentSocket = QString::fromStdString((sockets / "silent.socket").string());
    // Reads the line, then closes without writing anything back.
    RawInstance silent(silentSocket, [](int, std::atomic<qint64>&) {});
    ASSERT_TRUE(silent.ready());
    EXPECT_EQ(SingleInstance(silentSocket).forwardUninstall({}, 1000, 200), Delivery::unacknowledged);
}

// However long the path the instance is given, a later start finds it: one
// with no room in a socket's address is listened on at its short path,
// where the later start looks too, and which goes when the instance does.
TEST(SingleInstance, ALaterStartFindsTheInstanceWhateverTheLengthOfItsSocketPath) {
    const fixtures::SocketFolder sockets;
    const std::string file = "/instance.socket";
    // The longest path that fits, the first that does not, and one far beyond it.
    for (const std::size_t length : {SocketPath::longestPath, SocketPath::longestPath + 1, std::size_t(300)}) {
        SCOPED_TRACE(length);
        // Folders of at most a hundred bytes each, up to the length asked.
        std::string path = sockets.path().string();
        // Each pass adds a slash and up to 100 letters. With 150 bytes to fill, the first pass
        // adds 101 and the second a slash and 48 letters, which lands on the length exactly.
        while (path.size() + file.size() < length)
            path += "/" + std::string(std::min<std::size_t>(100, length - path.size() - file.size() - 1), 'd');
        path += file;
        // Also fails if the temporary folder alone was already too long for the length asked.
        ASSERT_EQ(path.size(), length);
        const QString socket = QString::fromStdString(path);
        const bool replaced = length > SocketPath::longestPath;
        const auto shortPath = SocketPath::chosen(path, ::getuid(), SocketPath::Reach::owner);
        {
            // The enclosing block ends the instance before the check that its socket file has
            // gone.
            SingleInstance running(socket);
            ASSERT_TRUE(running.listen()) << running.listenError().toStdString();
            // A path that is too long must hold no socket itself; the chosen one must hold it in
            // all three rounds.
            EXPECT_EQ(std::filesystem::is_socket(path), !replaced);
            EXPECT_EQ(std::filesystem::is_socket(shortPath), true);
            QSignalSpy activated(&running, &SingleInstance::activated);
            const SingleInstance later(socket);
            ASSERT_EQ(startLater([&] { return later.forwardToRunningInstance({"vantorel://removed-apps"}); }),
                      Delivery::delivered);
            ASSERT_TRUE(processUntil([&] { return activated.count() == 1; }));
        }
        EXPECT_FALSE(std::filesystem::exists(shortPath));
    }
}
