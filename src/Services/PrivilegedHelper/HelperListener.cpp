#include "Services/PrivilegedHelper/HelperListener.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "Platform/Log.h"
#include "Services/PrivilegedHelper/HelperApproval.h"

namespace vantorel {

using namespace KestroHelperProtocol;

namespace {

void logListener(const std::string& text) {
    logMessage(serviceName, "move", text);
}

// Settings a caller left out: polkit with the configured checker, and the
// check of the configured executables.
HelperListener::Settings completed(HelperListener::Settings settings) {
    if (!settings.service.askApproval) {
        settings.service.askApproval = [pkcheck = settings.configuration.pkcheck](const HelperPeer& peer) {
            return HelperApproval::askPolkit(pkcheck, peer);
        };
    }
    if (!settings.checkPeer) {
        settings.checkPeer = [configuration = settings.configuration](int socket) {
            return checkHelperPeer(socket, configuration);
        };
    }
    return settings;
}

std::string frameProblem(const FrameRead& read) {
    if (read.status == FrameStatus::tooLarge) return "the frame is larger than 1 MiB";
    return "the frame did not arrive in time";
}

}  // namespace

HelperListener::HelperListener(Descriptor listening, Settings settings)
    : settings_(completed(std::move(settings))),
      listening_(std::move(listening)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      tracker_(std::chrono::duration<double>(settings_.idleInterval).count(),
               HelperIdleTracker::detachedThreadSchedule(),
               [this] {
                   const std::uint64_t one = 1;
                   [[maybe_unused]] const auto wrote = ::write(wake_.get(), &one, sizeof one);
               }),
      service_(tracker_, settings_.service) {}

HelperListener::~HelperListener() = default;

Descriptor HelperListener::listenAt(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return {};
    path.copy(address.sun_path, path.size());
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return {};
    ::unlink(path.c_str());
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    // Every user may connect; who is served is the peer check's business.
    if (::chmod(path.c_str(), 0666) != 0 || ::listen(socket.get(), 64) != 0) return {};
    return socket;
}

void HelperListener::run() {
    tracker_.start();
    for (;;) {
        {
            std::unique_lock guard(lock_);
            changed_.wait(guard, [this] { return active_ < settings_.mostConnections; });
        }
        pollfd entries[2]{{listening_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            logListener(fmt::format("cannot wait for connections (errno {})", errno));
            break;
        }
        if (entries[1].revents != 0) break;  // idle: exit until the next request
        if ((entries[0].revents & POLLIN) == 0) continue;
        Descriptor socket(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!socket.valid()) continue;
        {
            std::lock_guard guard(lock_);
            ++active_;
        }
        std::thread([this, socket = std::move(socket)]() mutable { connection(std::move(socket)); }).detach();
    }
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return active_ == 0; });
}

void HelperListener::connection(Descriptor socket) {
    // Nothing is read from a peer before it is known, and it keeps the
    // helper alive only once it is.
    auto checked = settings_.checkPeer(socket.get());
    if (auto* refusal = std::get_if<std::string>(&checked)) {
        logListener(fmt::format("closing an unchecked connection: {}", *refusal));
    } else if (tracker_.acquire()) {
        serve(socket.get(), std::get<HelperPeer>(checked));
        tracker_.release();
    }
    socket.close();
    std::lock_guard guard(lock_);
    --active_;
    changed_.notify_all();
}

void HelperListener::serve(int socket, const HelperPeer& peer) {
    for (;;) {
        FrameRead read = readFrame(socket, settings_.frameDeadline, settings_.frameDeadline);
        if (read.status == FrameStatus::closed || read.status == FrameStatus::failed) return;
        if (read.status == FrameStatus::timedOut && !read.started) return;
        if (read.status != FrameStatus::frame) {
            writeFrame(socket, encodeErrorReply(frameProblem(read)));
            return;
        }
        auto request = parseRequest(read.body);
        if (auto* problem = std::get_if<std::string>(&request)) {
            writeFrame(socket, encodeErrorReply(*problem));
            return;
        }
        if (!writeFrame(socket, service_.reply(peer, std::get<Request>(request)))) return;
    }
}

}  // namespace vantorel
