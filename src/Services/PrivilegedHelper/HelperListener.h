#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <variant>

#include "Platform/Descriptor.h"
#include "Services/PrivilegedHelper/HelperPeer.h"
#include "Services/PrivilegedHelper/HelperService.h"
#include "Services/PrivilegedHelper/HelperSupport.h"

// The root helper's socket: accepts connections, checks each peer before
// reading a byte from it, serves its requests one after another on a thread
// of its own, and ends once nobody has used the helper for the idle
// interval. A request that breaks the protocol's rules gets one error reply
// and its connection is closed; the next client is served as usual.
namespace vantorel {

class HelperListener {
public:
    struct Settings {
        HelperConfiguration configuration;
        std::chrono::milliseconds idleInterval{30'000};
        std::chrono::milliseconds frameDeadline = KestroHelperProtocol::frameDeadline;
        // Connections served at once; more wait to be accepted.
        int mostConnections = 8;
        HelperService::Dependencies service;
        // The peer check; the configured executables' check by default.
        std::function<std::variant<HelperPeer, std::string>(int socket)> checkPeer;
    };

    HelperListener(Descriptor listening, Settings settings);
    ~HelperListener();
    HelperListener(const HelperListener&) = delete;
    HelperListener& operator=(const HelperListener&) = delete;

    // Accepts and serves until the helper has been idle for the interval;
    // returns then, once every connection has ended.
    void run();

    // Serves one connection of an already checked peer until it closes or
    // breaks the rules; blocks.
    void serve(int socket, const HelperPeer& peer);

    // A listening socket at `path`, which anyone may connect to (the peer
    // check decides who is served). An invalid descriptor when it cannot be
    // made.
    static Descriptor listenAt(const std::string& path);

private:
    void connection(Descriptor socket);

    Settings settings_;
    Descriptor listening_;
    Descriptor wake_;  // an eventfd written once the helper goes idle
    HelperIdleTracker tracker_;
    HelperService service_;
    std::mutex lock_;
    std::condition_variable changed_;
    int active_ = 0;
};

}  // namespace vantorel
