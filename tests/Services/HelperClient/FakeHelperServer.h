/*
 * Lets a test script the far end of the helper protocol and watch the order of events there. An
 * accept thread hands each connection to its own thread, which sends the ready frame, reads one
 * request, logs it, calls the responder and acts on the Answer. Events, requests, connection
 * threads and the stop flag share one mutex, and one condition variable signals both new events
 * and stopping. Other threads do the logging, so tests wait for an event before relying on it.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "Platform/Descriptor.h"
#include "Services/PrivilegedHelper/HelperListener.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

namespace vantorel {

// A stand-in for the root helper in this process (tests run as root, so its
// peer checks pass): it listens in a folder of its own, serves every
// connection on a thread of its own, records what it is asked and answers
// as the test says. Events read "connect", "<op> <path>...", "answered <op>".
class FakeHelperServer {
public:
    // The body is sent only for reply; close drops the connection once the request is logged, and
    // silence holds it open until the server is destroyed.
    struct Answer {
        enum class Kind { reply, close, silence };
        Kind kind = Kind::reply;
        std::string body;
    };
    using Responder = std::function<Answer(const KestroHelperProtocol::Request&)>;

    static Answer reply(std::string body) { return {Answer::Kind::reply, std::move(body)}; }
    // The version is pasted in without JSON escaping: version("1.2") gives {"version":"1.2"}.
    static Answer version(const std::string& version) { return reply(R"({"version":")" + version + "\"}"); }
    static Answer closeUnanswered() { return {Answer::Kind::close, {}}; }
    static Answer silence() { return {Answer::Kind::silence, {}}; }

    explicit FakeHelperServer(Responder responder) : responder_(std::move(responder)) {
        // In /tmp: a socket's path must stay short wherever the build lies.
        std::string pattern = "/tmp/vantorel-fake-helper-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
        auto listening = HelperListener::listenAt(socket().string());
        if (auto* made = std::get_if<Descriptor>(&listening)) listening_ = std::move(*made);
        // Started last, because the new thread uses the listening socket and the lock at once.
        accepter_ = std::thread([this] { acceptLoop(); });
    }

    ~FakeHelperServer() {
        {
            std::lock_guard guard(lock_);
            // Set under the lock, so that a silent connection cannot check the flag, miss the
            // notification and sleep on.
            stopping_ = true;
        }
        changed_.notify_all();
        if (listening_.valid()) ::shutdown(listening_.get(), SHUT_RDWR);
        // Joined first: after that connections_ can no longer grow, and it is walked without the
        // lock, which connection threads may still need in order to finish.
        accepter_.join();
        for (auto& connection : connections_) connection.join();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    FakeHelperServer(const FakeHelperServer&) = delete;
    FakeHelperServer& operator=(const FakeHelperServer&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path socket() const { return folder_ / "helper.sock"; }

    std::vector<std::string> events() const {
        std::lock_guard guard(lock_);
        return events_;
    }
    std::vector<KestroHelperProtocol::Request> requests() const {
        std::lock_guard guard(lock_);
        return requests_;
    }
    int connectionCount() const {
        std::lock_guard guard(lock_);
        return static_cast<int>(connections_.size());
    }

    // Waits (at most `limit`) until an event satisfies the predicate.
    bool waitForEvent(const std::function<bool(const std::string&)>& matches,
                      std::chrono::seconds limit = std::chrono::seconds(30)) const {
        std::unique_lock guard(lock_);
        // Events logged before the call count too. The predicate runs with lock_ held, so it must
        // not call events() or another locking method.
        return changed_.wait_for(guard, limit, [&] {
            for (const auto& event : events_)
                if (matches(event)) return true;
            return false;
        });
    }

private:
    void record(std::string event) {
        {
            std::lock_guard guard(lock_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }

    void acceptLoop() {
        for (;;) {
            // Built afresh on each pass, so revents is 0 after an interrupted poll; the 50 ms
            // limit bounds how long the stop flag goes unread.
            pollfd entry{listening_.get(), POLLIN, 0};
            if (::poll(&entry, 1, 50) < 0 && errno != EINTR) return;
            {
                std::lock_guard guard(lock_);
                if (stopping_) return;
            }
            if ((entry.revents & POLLIN) == 0) continue;
            Descriptor connection(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection.valid()) continue;
            record("connect");
            // The connect event is already out by now, so a test woken by it may briefly read the
            // old connectionCount().
            std::lock_guard guard(lock_);
            connections_.emplace_back([this, socket = std::move(connection)]() mutable { serve(std::move(socket)); });
        }
    }

    void serve(Descriptor socket) {
        namespace Protocol = KestroHelperProtocol;
        if (!Protocol::writeFrame(socket.get(), Protocol::encodeReadyFrame())) return;
        const auto frame = Protocol::readFrame(socket.get(), std::chrono::seconds(30));
        if (frame.status != Protocol::FrameStatus::frame) return;
        auto parsed = Protocol::parseRequest(frame.body);
        if (auto* request = std::get_if<Protocol::Request>(&parsed)) {
            std::string event(Protocol::operationName(request->operation));
            for (const auto& path : request->paths) event += " " + path;
            {
                // Stored before its event is logged, so whoever sees the event also finds the
                // request.
                std::lock_guard guard(lock_);
                requests_.push_back(*request);
            }
            record(event);
            // Called without lock_, so the responder may read events() or block; with several
            // connections it can run on several threads at once.
            const Answer answer = responder_(*request);
            if (answer.kind == Answer::Kind::reply) {
                Protocol::writeFrame(socket.get(), answer.body);
                // Logged after the write, whatever its outcome, so a client may hold its reply
                // before this event shows.
                record("answered " + std::string(Protocol::operationName(request->operation)));
            } else if (answer.kind == Answer::Kind::silence) {
                std::unique_lock guard(lock_);
                changed_.wait(guard, [&] { return stopping_; });
            }
        }
    }

    Responder responder_;
    std::filesystem::path folder_;
    Descriptor listening_;
    std::thread accepter_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<std::thread> connections_;
    std::vector<std::string> events_;
    std::vector<KestroHelperProtocol::Request> requests_;
};

}  // namespace vantorel
