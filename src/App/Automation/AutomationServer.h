#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalSocket;
class QQuickItem;
class QQuickWindow;

namespace vantorel {

// Lets an end-to-end test drive the window by input alone: it clicks the
// centre of an item found by its object name, presses keys and saves
// screenshots. Only test builds compile it in, and it listens only when
// the environment names a socket inside a private folder of this user that
// no other user can swap (see `refusalForSocketPath`), or at its short
// path when that name is too long for a socket (`SocketPath`, which
// the driver asks too); a peer of another
// user is dropped before it is read, and a request line past its bound
// ends the connection.
//
// One JSON object per line in, one per line out:
//   {"op":"find","name":N}           -> found, visible, enabled, text, checked, isSelected
//   {"op":"list","prefix":P}         -> names of the visible items starting with P
//   {"op":"click","name":N}          -> clicks the centre of the visible item N
//   {"op":"key","key":"Return"}      -> presses and releases the key
//   {"op":"screenshot","path":F}     -> saves the window's image as F
//   {"op":"texts"}                   -> every text the window shows, and the
//                                       names it gives to a screen reader
//   {"op":"stalls"}                  -> events in which the main thread waited
//   {"op":"frames"}                  -> frames the window has drawn since it
//                                       was first asked about, ms since its
//                                       last one, whether it is minimized, and
//                                       the animations running in it
//                                       (left out with "animations":false)
//   {"op":"watchFrame","name":N}     -> from now on, "frames" also gives the
//                                       time (steady clock, ms) at which the
//                                       first frame showing N reached the screen
//   {"op":"minimize"} / {"op":"restore"} -> the title bar's minimize button
//                                       and the task bar's entry
// Any request may name its window by object name ("window":"menuBarPanel");
// without one it goes to the main window.
// Every answer carries "ok" and, when false, "error".
class AutomationServer : public QObject {
    Q_OBJECT

public:
    static constexpr const char* environmentKey = "VANTOREL_AUTOMATION_SOCKET";
    // Requests are a name and a few words; a test driver holds one
    // connection, a few at most.
    static constexpr qint64 maximumLineBytes = 64 * 1024;
    static constexpr int maximumConnections = 8;

    using QObject::QObject;

    // Listens on the socket the environment names, if any; a refusal is
    // logged and the application runs on without it.
    void startFromEnvironment();

    // Why the folder of `socketPath` may not hold the socket, or none: it
    // must be a real directory owned by this user that nobody else can
    // enter, read or write, and every folder above it, as written and with
    // links resolved, must belong to this user or to root and be writable
    // by nobody else unless it is sticky (as /tmp is), so that no other user
    // can put a folder of theirs in its place.
    static std::optional<std::string> refusalForSocketPath(const std::string& socketPath);

    // A ClamAV signature folder for the installed scanner, so a test needs
    // neither a download nor the machine's database. It is held to the
    // socket folder's rules: nobody else may put signatures of theirs there.
    static constexpr const char* clamavDatabaseKey = "VANTOREL_AUTOMATION_CLAMAV_DATABASE";
    static std::optional<std::string> refusalForClamavDatabase(const std::string& folder);
    // The folder the environment names when it passes; a refusal is logged.
    static std::optional<std::string> clamavDatabaseFromEnvironment();

    // The answer to one request line.
    QJsonObject handle(const QJsonObject& request);

private:
    void accept();
    void readFrom(QLocalSocket* socket);
    // The visible window of that object name; without one, the main window.
    static QQuickWindow* window(const QString& name);
    static QQuickItem* findItem(const QString& name, bool visibleOnly, QQuickWindow* shown);

    struct FrameLog;
    // The log of `shown`'s frames, started at its first request.
    std::shared_ptr<FrameLog> frameLog(QQuickWindow* shown);

    QLocalServer server_;
    std::vector<std::shared_ptr<FrameLog>> frameLogs_;
    int openConnections_ = 0;
};

}  // namespace vantorel
