/*
 * Tests the automation server from its entry checks to its answers. The first tests build folder
 * trees with chosen modes and owners and compare the refusal text for a path inside them. The next
 * ones start a server through its environment variable and talk to it over a real socket, while
 * this same thread runs the event loop that lets the server answer. The fixture at the end skips
 * the socket and hands JSON requests straight to handle(), with two QML windows open to act on.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "App/Automation/AutomationServer.h"
#include "Platform/SocketPath.h"
#include "support/QmlHarness.h"
#include "support/SocketFolder.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// Builds one folder for each rule, then runs them as a table at the end. No socket is created: the
// check is given just the path where one would go.
TEST(AutomationServer, ListensOnlyInAPrivateFolderOfThisUser) {
    QTemporaryDir base;
    const fs::path root = base.path().toStdString();
    // The mode is set in a second step because create_directory() is subject to the umask, which
    // could drop the group and other bits a case depends on.
    const auto folder = [&](const char* name, fs::perms perms) {
        fs::create_directory(root / name);
        fs::permissions(root / name, perms);
        return (root / name / "automation.socket").string();
    };
    const auto privateFolder = folder("private", fs::perms::owner_all);
    const auto groupReadable = folder("group", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const auto worldWritable = folder("world", fs::perms::owner_all | fs::perms::others_all);
    const auto othersFolder = folder("others", fs::perms::owner_all);
    // Giving a folder to another user id takes privilege, so the test stops here when run by an
    // ordinary user. The mode stays owner-only, which leaves the owner as the sole ground for
    // refusal.
    ASSERT_EQ(::chown((root / "others").c_str(), 65534, 65534), 0);
    fs::create_directory_symlink(root / "private", root / "link");
    std::ofstream(root / "file") << "x";
    // Folders above a private one: whoever may write in them may swap it.
    const auto below = [&](const char* name, fs::perms perms) {
        // The innermost folder is owner-only, so a refusal can come only from the folder named
        // here, two levels above it.
        fs::create_directory(root / name);
        fs::permissions(root / name, perms);
        fs::create_directories(root / name / "deeper/private");
        fs::permissions(root / name / "deeper/private", fs::perms::owner_all);
        return (root / name / "deeper/private/automation.socket").string();
    };
    const auto underOpen = below("open", fs::perms::all);
    const auto underGroupWritable = below("team", fs::perms::owner_all | fs::perms::group_all);
    // Writable by all, yet accepted: the sticky bit keeps users from renaming or deleting entries
    // that belong to someone else, so the folder below cannot be swapped.
    const auto underSticky = below("sticky", fs::perms::all | fs::perms::sticky_bit);
    const auto underForeign = below("foreign", fs::perms(0755));
    // Just the upper folder changes hands; deeper/private still belongs to the test's user. Its
    // 0755 mode gives others no write access, so the owner alone decides the case.
    ASSERT_EQ(::chown((root / "foreign").c_str(), 65534, 65534), 0);
    // Leads to the open folder through a link. The expected message names the folder the link
    // points to, not the link.
    fs::create_directory_symlink(root / "open", root / "toOpen");
    // In a sticky folder a link is as good as its owner, who may point it
    // anywhere at any time.
    fs::create_directory_symlink(root / "sticky/deeper", root / "sticky/mine");
    // Same target as the link above, so the two cases differ in nothing but the link's owner.
    fs::create_directory_symlink(root / "sticky/deeper", root / "sticky/theirs");
    // lchown() changes the link itself. chown() would follow it and give away sticky/deeper, which
    // the accepted sticky cases pass through.
    ASSERT_EQ(::lchown((root / "sticky/theirs").c_str(), 65534, 65534), 0);

    const struct {
        std::string path;
        std::optional<std::string> refusal;  // none: accepted
    } cases[] = {
        {privateFolder, std::nullopt},
        {groupReadable, "its folder is open to other users"},
        {worldWritable, "its folder is open to other users"},
        {othersFolder, "its folder belongs to another user"},
        {(root / "link/automation.socket").string(), "its folder is not a directory"},
        {(root / "file/automation.socket").string(), "its folder is not a directory"},
        {(root / "missing/automation.socket").string(), "its folder cannot be read: No such file or directory"},
        {"relative/automation.socket", "the socket path is not an absolute file path"},
        {underSticky, std::nullopt},
        {underOpen, "a folder on its path is writable by other users: " + (root / "open").string()},
        {underGroupWritable, "a folder on its path is writable by other users: " + (root / "team").string()},
        {underForeign, "a folder on its path belongs to another user: " + (root / "foreign").string()},
        {(root / "toOpen/deeper/private/automation.socket").string(),
         "a folder on its path is writable by other users: " + (root / "open").string()},
        {(root / "sticky/mine/private/automation.socket").string(), std::nullopt},
        {(root / "sticky/theirs/private/automation.socket").string(),
         "a link on its path belongs to another user: " + (root / "sticky/theirs").string()},
    };
    // The optionals are compared whole: an accepted path must give no text at all, and a refused
    // one exactly the expected reason, including the folder it names.
    for (const auto& c : cases) {
        EXPECT_EQ(AutomationServer::refusalForSocketPath(c.path), c.refusal) << c.path;
    }
}

// Here the path is the folder itself, not a file in it, so the mode and owner checks fall on its
// last component. The second half checks that the environment reader applies the same verdict.
TEST(AutomationServer, TakesAScannerSignatureFolderOnlyWhereNobodyElseCanPutOne) {
    QTemporaryDir base;
    const fs::path root = base.path().toStdString();
    const auto folder = [&](const char* name, fs::perms perms) {
        fs::create_directory(root / name);
        fs::permissions(root / name, perms);
        return root / name;
    };
    const auto privateFolder = folder("signatures", fs::perms::owner_all);
    // Others may read and enter but not write, and that is already enough for a refusal.
    const auto readable = folder("readable", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const auto foreign = folder("foreign", fs::perms::owner_all);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    // The inner folder is private and owned by the test's user; what refuses it is the open folder
    // around it.
    const auto open = folder("open", fs::perms::all);
    fs::create_directory(open / "inner");
    fs::permissions(open / "inner", fs::perms::owner_all);
    std::ofstream(root / "plain") << "x";

    // The trailing slash case matters because such a path has an empty last component, which must
    // not be taken for a different folder.
    const struct {
        std::string folder;
        std::optional<std::string> refusal;  // none: taken
    } cases[] = {
        {privateFolder.string(), std::nullopt},
        {privateFolder.string() + "/", std::nullopt},
        {readable.string(), "its folder is open to other users"},
        {foreign.string(), "its folder belongs to another user"},
        {(open / "inner").string(), "a folder on its path is writable by other users: " + open.string()},
        {(root / "plain").string(), "its folder is not a directory"},
        {(root / "missing").string(), "its folder cannot be read: No such file or directory"},
        {"signatures", "the signature folder is not an absolute path"},
    };
    for (const auto& c : cases) EXPECT_EQ(AutomationServer::refusalForClamavDatabase(c.folder), c.refusal) << c.folder;

    // Only a folder that passes reaches the scanner.
    ::setenv(AutomationServer::clamavDatabaseKey, readable.c_str(), 1);
    // A refused folder gives the same empty result as an unset variable, so a caller cannot tell
    // the two apart from this value.
    EXPECT_EQ(AutomationServer::clamavDatabaseFromEnvironment(), std::nullopt);
    ::setenv(AutomationServer::clamavDatabaseKey, privateFolder.c_str(), 1);
    EXPECT_EQ(AutomationServer::clamavDatabaseFromEnvironment(), privateFolder.string());
    ::unsetenv(AutomationServer::clamavDatabaseKey);
    EXPECT_EQ(AutomationServer::clamavDatabaseFromEnvironment(), std::nullopt);
}

// A private folder whose path leaves no room for the socket's name in an
// address: the server listens at its short path, where the driver finds
// it, and the socket goes with the server.
TEST(AutomationServer, ANameTooLongForASocketIsServedAtItsShortPath) {
    const fixtures::SocketFolder base;
    // A Unix socket address on Linux holds 108 bytes of path. This folder name alone takes 120, so
    // the full path cannot fit wherever the base folder lies.
    const fs::path folder = base / std::string(120, 'p');
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
    const auto socketPath = (folder / "automation.socket").string();
    // Works out the short path with the rule's own function for this user, so the test need not
    // know how the name is formed.
    const auto shortPath = SocketPath::chosen(socketPath, ::geteuid(), SocketPath::Reach::owner);
    // Were both paths equal, the rest would pass without touching the short path at all.
    ASSERT_NE(shortPath, fs::path(socketPath));
    {
        ::setenv(AutomationServer::environmentKey, socketPath.c_str(), 1);
        // The server lives in this inner block so that its destructor has run before the last
        // check looks for the socket.
        AutomationServer server;
        // The variable has to be set before this call, and it is removed straight after so that it
        // does not linger in the process.
        server.startFromEnvironment();
        ::unsetenv(AutomationServer::environmentKey);
        EXPECT_TRUE(fs::is_socket(shortPath));

        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(shortPath.string()));
        // The kernel completes the connection from the listen queue, so this can succeed before
        // the server has accepted it.
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write("{\"op\":\"list\",\"prefix\":\"a\"}\n");
        // The server shares this thread. Its reading and answering need the event loop to run,
        // which a plain blocking read would prevent.
        ASSERT_TRUE(fixtures::QmlHarness::processUntil([&] { return socket.canReadLine(); }, 30'000));
        // This test opens no window, so the error is the expected answer. It shows that the line
        // was received, parsed and acted on.
        EXPECT_EQ(QJsonDocument::fromJson(socket.readLine()).object().value("error").toString(), "no window");
    }
    // The server takes its socket file with it.
    EXPECT_FALSE(fs::exists(shortPath));
}

// Three clients in turn: an ordinary one that stays connected throughout, one that sends a line
// without an end, and then enough others to pass the connection limit. The first is asked again at
// the end to show that neither of the other two disturbed it.
TEST(AutomationServer, ALineLongerThanARequestEndsTheConnectionAndNoMoreThanAFewAreHeld) {
    const fixtures::SocketFolder base;
    const fs::path folder = base / "private";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
    const auto socketPath = (folder / "automation.socket").string();
    ::setenv(AutomationServer::environmentKey, socketPath.c_str(), 1);
    AutomationServer server;
    server.startFromEnvironment();
    ::unsetenv(AutomationServer::environmentKey);

    const auto connectToServer = [&] {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(QString::fromStdString(socketPath));
        EXPECT_TRUE(socket->waitForConnected(2000));
        return socket;
    };
    // The long limit is for slow machines; a condition that comes true ends the wait early.
    const auto until = [](const std::function<bool()>& done) {
        return fixtures::QmlHarness::processUntil(done, 30'000);
    };

    // A request of ordinary length is answered (there is no window to act on).
    auto ordinary = connectToServer();
    // More than a thousand bytes with the JSON around it, and still within the bound on a line.
    ordinary->write("{\"op\":\"list\",\"prefix\":\"" + QByteArray(1000, 'a') + "\"}\n");
    ASSERT_TRUE(until([&] { return ordinary->canReadLine(); }));
    EXPECT_EQ(QJsonDocument::fromJson(ordinary->readLine()).object().value("error").toString(), "no window");

    // A line that never ends: refused once the bound is passed, then closed.
    // A plain socket, which keeps what was sent to it readable after the
    // server has closed: Qt's drops it when a write meets the closed end.
    const int endless = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(endless, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that one byte is left for the closing zero. The copy below leaves it out,
    // and the zeroed address supplies it.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    ASSERT_EQ(::connect(endless, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    QByteArray answer;
    bool closed = false;
    // Takes whatever has arrived without blocking. A result of 0 means the server closed its end,
    // and an error other than "nothing yet" or an interruption counts as closed too. After an
    // interruption it simply returns, as the callers come round again.
    const auto receive = [&] {
        char buffer[4096];
        for (;;) {
            const auto got = ::recv(endless, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                answer.append(buffer, static_cast<qsizetype>(got));
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed = true;
            return;
        }
    };
    // No newline anywhere in it, so however often it is sent the server sees one unfinished line.
    const std::string chunk(64 * 1024, 'x');
    std::size_t written = 0;
    bool refusedWrites = false;
    // Ends when the server's answer has a complete line, when sending fails for good, or at 16
    // MiB, which keeps a server without a bound from running the test forever.
    while (!refusedWrites && written < 16 * 1024 * 1024 && !answer.contains('\n')) {
        // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and end the test
        // program; with it the call fails with an error instead.
        const auto sent = ::send(endless, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        // A send may take part of the chunk, so what counts is the number returned. A full buffer
        // is no refusal, just a reason to try again.
        if (sent > 0)
            written += static_cast<std::size_t>(sent);
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            refusedWrites = true;
        // Gives the server its turn to read. Without it the socket's buffer would fill up and each
        // further send would report that it would block.
        fixtures::QmlHarness::process(1);
        receive();
    }
    // The answer can arrive before the close does, so the close is awaited separately.
    EXPECT_TRUE(until([&] {
        receive();
        return closed;
    })) << "the connection is closed";
    ::close(endless);
    // The answer is cut at its first newline, and that line must be the refusal.
    EXPECT_EQ(QJsonDocument::fromJson(answer.left(answer.indexOf('\n'))).object().value("error").toString(),
              "request line too long")
        << answer.left(200).toStdString();
    // Deferred deletions wait for control to return to an event loop. They are carried out here by
    // force, so that the closed connection no longer lingers when the limit is tested next.
    fixtures::QmlHarness::process(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The ordinary connection is still served, and beside it only so many.
    std::vector<std::unique_ptr<QLocalSocket>> more;
    // The ordinary connection already takes one place, so this loop opens exactly one too many:
    // with a limit of 4 there would be 5, and the last is the one to go.
    for (int index = 0; index < AutomationServer::maximumConnections; ++index) more.push_back(connectToServer());
    // The client connects first and is dropped afterwards, so the test waits for the state to
    // change instead of expecting the connection to fail.
    EXPECT_TRUE(until([&] { return more.back()->state() == QLocalSocket::UnconnectedState; }))
        << "the connection past the limit is dropped";
    // Those within the limit must survive the drop.
    EXPECT_EQ(more.front()->state(), QLocalSocket::ConnectedState);
    ordinary->write("{\"op\":\"key\",\"key\":\"Return\"}\n");
    ASSERT_TRUE(until([&] { return ordinary->canReadLine(); }));
    EXPECT_EQ(QJsonDocument::fromJson(ordinary->readLine()).object().value("error").toString(), "no window");
}

// Two windows that both hold an item called "target", with different texts and click counters, so
// a request that reaches the wrong window shows up at once. Requests go directly to the server
// object, which never listens here.
class AutomationRequests : public ::testing::Test {
protected:
    void SetUp() override {
        // A panel listed first, as the tray's is.
        panel = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
Window {
    id: panel
    property int clicks: 0
    objectName: "menuBarPanel"
    flags: Qt.Tool | Qt.FramelessWindowHint
    visible: true
    width: 240
    height: 200
    Rectangle {
        objectName: "target"
        width: 240; height: 200
        property string text: "Panel row"
        MouseArea { anchors.fill: parent; onClicked: panel.clicks += 1 }
    }
})"));
        ASSERT_TRUE(panel);
        // At rest this window has nothing to animate: the spinner turns only while `spinning` is
        // set, and "late" stays hidden until `showsLate`. The "keys" item holds the focus, so it
        // is the one to receive a pressed key.
        window = harness.create(QStringLiteral(R"(import QtQuick
import QtQuick.Window
Window {
    id: window
    objectName: "kestro.main-1"
    property int clicks: 0
    property int returns: 0
    property bool spinning: false
    property bool showsLate: false
    visible: true
    width: 400
    height: 300
    Rectangle {
        objectName: "spinner"
        x: 10; y: 10; width: 20; height: 20
        NumberAnimation on rotation {
            from: 0; to: 360; duration: 1000; loops: Animation.Infinite
            running: window.spinning
        }
    }
    Rectangle { objectName: "late"; visible: window.showsLate; x: 200; y: 10; width: 10; height: 10 }
    Rectangle {
        objectName: "target"
        x: 100; y: 100; width: 80; height: 40
        property string text: "Press me"
        MouseArea { anchors.fill: parent; onClicked: window.clicks += 1 }
    }
    Rectangle { objectName: "hidden"; visible: false; width: 10; height: 10 }
    Item {
        objectName: "keys"
        focus: true
        Keys.onReturnPressed: window.returns += 1
    }
})"));
        ASSERT_TRUE(window);
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        // Activation is only a request to the window system. The tests wait for it because key
        // events go to the focus item of the active window.
        quick->requestActivate();
        ASSERT_TRUE(fixtures::QmlHarness::processUntil([&] { return quick->isActive(); }));
    }

    QJsonObject ask(QJsonObject request) { return server.handle(request); }

    // Members are destroyed in reverse order: the server first, then the windows it acts on, and
    // last the harness that created them.
    fixtures::QmlHarness harness;
    std::unique_ptr<QObject> panel;
    std::unique_ptr<QObject> window;
    AutomationServer server;
};

TEST_F(AutomationRequests, ClicksTheCentreOfAShownItemAndPressesKeys) {
    // The target starts at 100, 100 and is 80 by 40, so its centre is at 140, 120, well inside the
    // area that counts clicks.
    EXPECT_TRUE(ask({{"op", "click"}, {"name", "target"}}).value("ok").toBool());
    fixtures::QmlHarness::process(20);
    EXPECT_EQ(window->property("clicks").toInt(), 1);

    // The item exists but is not visible, and a click on it is refused with its name in the error.
    const auto hidden = ask({{"op", "click"}, {"name", "hidden"}});
    EXPECT_FALSE(hidden.value("ok").toBool());
    EXPECT_EQ(hidden.value("error").toString(), "no visible item named hidden");

    EXPECT_TRUE(ask({{"op", "key"}, {"key", "Return"}}).value("ok").toBool());
    // Read without running the event loop in between, so the key must have reached the item by the
    // time the request is answered.
    EXPECT_EQ(window->property("returns").toInt(), 1);
    // A key name the server does not accept gives a failure, not a silent success.
    EXPECT_FALSE(ask({{"op", "key"}, {"key", "F13"}}).value("ok").toBool());
}

// The panel was created first, so a server that took the first window it found would give the
// panel's text here.
TEST_F(AutomationRequests, ARequestGoesToTheMainWindowUnlessItNamesAnother) {
    EXPECT_EQ(ask({{"op", "find"}, {"name", "target"}}).value("text").toString(), "Press me");
    EXPECT_EQ(ask({{"op", "find"}, {"name", "target"}, {"window", "menuBarPanel"}}).value("text").toString(),
              "Panel row");
    EXPECT_TRUE(ask({{"op", "click"}, {"name", "target"}, {"window", "menuBarPanel"}}).value("ok").toBool());
    fixtures::QmlHarness::process(20);
    EXPECT_EQ(panel->property("clicks").toInt(), 1);
    // The click on the panel must not reach the main window's item of the same name.
    EXPECT_EQ(window->property("clicks").toInt(), 0);
    // An unknown window name is an error; the request does not fall back to the main window.
    EXPECT_EQ(ask({{"op", "find"}, {"name", "target"}, {"window", "settingsGuide"}}).value("error").toString(),
              "no window");

    // The panel is still visible at this point and has a "target" of its own, so a fallback would
    // give its text.
    qobject_cast<QQuickWindow*>(window.get())->hide();
    EXPECT_EQ(ask({{"op", "find"}, {"name", "target"}}).value("error").toString(), "no window")
        << "the panel never stands in for the main window";
}

TEST_F(AutomationRequests, FindsListsAndPhotographsWhatIsShown) {
    const auto target = ask({{"op", "find"}, {"name", "target"}});
    EXPECT_TRUE(target.value("found").toBool());
    EXPECT_TRUE(target.value("visible").toBool());
    EXPECT_EQ(target.value("text").toString(), "Press me");
    // Finding and seeing are separate answers: a hidden item is found but not visible, while an
    // absent one is not found at all.
    const auto hidden = ask({{"op", "find"}, {"name", "hidden"}});
    EXPECT_TRUE(hidden.value("found").toBool());
    EXPECT_FALSE(hidden.value("visible").toBool());
    EXPECT_FALSE(ask({{"op", "find"}, {"name", "absent"}}).value("found").toBool());
    // One entry, although the panel has an item of this name as well: the list covers a single
    // window.
    EXPECT_EQ(ask({{"op", "list"}, {"prefix", "ta"}}).value("names").toArray(), QJsonArray{"target"});

    QTemporaryDir folder;
    const auto path = folder.filePath(QStringLiteral("shot.png"));
    EXPECT_TRUE(ask({{"op", "screenshot"}, {"path", path}}).value("ok").toBool());
    // The file is there as soon as the request is answered, with no further wait.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(ask({{"op", "dance"}}).value("ok").toBool());
}

// The frame count is what an idle window is judged by, and the time of the
// first frame showing an item what a click's answer is: both must follow
// what the window really draws.
TEST_F(AutomationRequests, CountsTheFramesAWindowDrawsAndWhenAWatchedItemFirstReachedTheScreen) {
    auto* quick = qobject_cast<QQuickWindow*>(window.get());
    const auto frames = [&] { return ask({{"op", "frames"}}); };
    const auto until = [](const std::function<bool()>& done) {
        return fixtures::QmlHarness::processUntil(done, 30'000);
    };
    // Taken before anything moves, as the baseline for the frame count further down.
    const auto atRest = frames();
    ASSERT_TRUE(atRest.value("ok").toBool());
    EXPECT_TRUE(atRest.value("animations").toArray().isEmpty()) << "nothing runs before the spinner starts";
    EXPECT_FALSE(atRest.value("minimized").toBool());
    EXPECT_FALSE(atRest.contains("shownAtMs")) << "nothing is watched yet";

    window->setProperty("spinning", true);
    const auto counted = atRest.value("frames").toInteger();
    // Measured against the count at rest, as frames have been drawn before: from 5, say, it must
    // reach 8.
    EXPECT_TRUE(until([&] { return frames().value("frames").toInteger() >= counted + 3; }))
        << "a running animation draws frames";
    // An entry ends with the name of the item it runs in, which lets a report point at what keeps
    // a window busy.
    const auto spinning = frames().value("animations").toArray();
    ASSERT_EQ(spinning.size(), 1);
    EXPECT_TRUE(spinning.first().toString().endsWith(QLatin1String(" in spinner")))
        << spinning.first().toString().toStdString();
    window->setProperty("spinning", false);
    EXPECT_TRUE(frames().value("animations").toArray().isEmpty());

    // Watching is allowed while the item is still hidden, so the watch can be in place before the
    // change that shows it.
    EXPECT_TRUE(ask({{"op", "watchFrame"}, {"name", "late"}}).value("ok").toBool());
    const auto beforeRedraw = frames().value("frames").toInteger();
    // Forces a frame with the item still hidden. Without it the next check could pass merely
    // because nothing had been drawn since the watch began.
    quick->update();
    ASSERT_TRUE(until([&] { return frames().value("frames").toInteger() > beforeRedraw; }));
    EXPECT_FALSE(frames().contains("shownAtMs")) << "a hidden item is in no frame";
    // Milliseconds of the steady clock, the scale of shownAtMs. Taken before the property changes
    // and again after the answer, the two readings must enclose the frame's time.
    const double before =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    window->setProperty("showsLate", true);
    ASSERT_TRUE(until([&] { return frames().contains("shownAtMs"); })) << "the frame showing the item was seen";
    const double shownAt = frames().value("shownAtMs").toDouble();
    const double after =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    EXPECT_GE(shownAt, before);
    EXPECT_LE(shownAt, after);

    EXPECT_TRUE(ask({{"op", "minimize"}}).value("ok").toBool());
    // The window system changes the state in its own time, so the test waits for the window itself
    // before asking the server.
    EXPECT_TRUE(until([&] { return quick->visibility() == QWindow::Minimized; }));
    EXPECT_TRUE(frames().value("minimized").toBool());
    EXPECT_TRUE(ask({{"op", "restore"}}).value("ok").toBool());
    EXPECT_TRUE(until([&] { return quick->visibility() != QWindow::Minimized; }));
    EXPECT_FALSE(frames().value("minimized").toBool());
}

}  // namespace
}  // namespace vantorel
