#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>

#include "Platform/Descriptor.h"
#include "Services/PrivilegedHelper/HelperPeer.h"
#include "Services/PrivilegedHelper/HelperService.h"
#include "Services/PrivilegedHelper/HelperSupport.h"

// The root helper's socket: accepts connections, checks the process that
// connected before reading a byte from it, lets it send only then, checks it
// again at every request and serves only requests that process wrote itself,
// one after another on a thread of its own; it ends once nobody has used the
// helper for the idle interval, closing the connections still open then. A request that breaks the
// protocol's rules gets one error reply and its connection is closed; the
// next client is served as usual.
//
// Nobody can lock the others out: each user has a share of the
// connections (more are closed at once), a silent connection is closed
// after the frame deadline, and a reply that its peer does not take within
// the send deadline ends that connection.
namespace vantorel {

class HelperListener {
public:
    struct Settings {
        HelperConfiguration configuration;
        std::chrono::milliseconds idleInterval{30'000};
        std::chrono::milliseconds frameDeadline = KestroHelperProtocol::frameDeadline;
        std::chrono::milliseconds sendDeadline = KestroHelperProtocol::frameDeadline;
        // Connections served at once, and of them those of one user.
        int mostConnections = 64;
        int mostConnectionsPerUser = 4;
        HelperService::Dependencies service;
        // The check of the process that connected; the configured
        // executables' check by default.
        std::function<std::variant<HelperPeer, std::string>(int socket)> checkPeer;
        // The check of the process that sent a request; the configured
        // executables' check by default.
        std::function<std::variant<HelperPeer, std::string>(KestroHelperProtocol::FrameSender)> checkSender;
    };

    HelperListener(Descriptor listening, Settings settings);
    ~HelperListener();
    HelperListener(const HelperListener&) = delete;
    HelperListener& operator=(const HelperListener&) = delete;

    // Accepts and serves until the helper has been idle for the interval;
    // returns then, once every connection has ended.
    void run();

    // Serves one connection of the checked process `connected` until it
    // closes, breaks the rules, carries a request that another process
    // wrote or that fails the check of its sender, or does not take a
    // reply; blocks. The socket must pass credentials (as `run` sets it up).
    void serve(int socket, const HelperPeer& connected);

    // A listening socket at `path`, which anyone may connect to (the peer
    // checks decide who is served), or why there is none. The folder must
    // be root's (or this process's user's) and writable by nobody else; the
    // socket's mode is set before it has a name, so no link put in its
    // place is ever followed. A path too long for a socket is bound at its
    // short path (`SocketPath`), in a folder of this process's user.
    static std::variant<Descriptor, std::string> listenAt(const std::string& path);

    // Makes the kernel name the sender of every piece read from `socket`
    // (and hand over a pidfd of it where it can).
    static void askForCredentials(int socket);

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::function<void()> work;
    };

    void connection(std::uint64_t id, uid_t user, Descriptor socket);
    void schedule(double seconds, std::function<void()> work);
    void runDueCheck();
    int pollTimeout();

    Settings settings_;
    Descriptor listening_;
    Descriptor wake_;     // an eventfd written once the helper goes idle
    Descriptor rearmed_;  // an eventfd written when an idle check is scheduled
    std::mutex scheduleLock_;
    std::optional<Pending> pending_;
    HelperIdleTracker tracker_;
    HelperService service_;
    std::mutex lock_;
    std::condition_variable changed_;
    int active_ = 0;
    std::map<uid_t, int> perUser_;
    std::map<std::uint64_t, int> open_;  // served connections, to close on the way out
    std::uint64_t nextConnection_ = 0;
};

}  // namespace vantorel
