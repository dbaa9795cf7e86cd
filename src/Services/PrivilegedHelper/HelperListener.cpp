#include "Services/PrivilegedHelper/HelperListener.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>

#include "Platform/Log.h"
#include "Platform/PathControl.h"
#include "Platform/SocketPath.h"
#include "Services/PrivilegedHelper/HelperApproval.h"

namespace vantorel {

namespace Protocol = KestroHelperProtocol;

namespace {

#ifndef SO_PASSPIDFD
constexpr int SO_PASSPIDFD = 76;
#endif

void logListener(const std::string& text) {
    logMessage(Protocol::serviceName, "move", text);
}

// Settings a caller left out: polkit with the configured checker, and the
// checks of the configured executables.
HelperListener::Settings completed(HelperListener::Settings settings) {
    if (!settings.service.askApproval) {
        settings.service.askApproval = [pkcheck = settings.configuration.pkcheck](
                                           const HelperPeer& peer, const std::vector<std::string>& paths) {
            return HelperApproval::askPolkit(pkcheck, peer, paths);
        };
    }
    if (!settings.checkPeer) {
        settings.checkPeer = [configuration = settings.configuration](int socket) {
            return checkHelperPeer(socket, configuration);
        };
    }
    if (!settings.checkSender) {
        settings.checkSender = [configuration = settings.configuration](Protocol::FrameSender sender) {
            return checkHelperSender(std::move(sender), configuration);
        };
    }
    return settings;
}

std::string listenerFrameProblem(const Protocol::FrameRead& read) {
    if (read.status == Protocol::FrameStatus::tooLarge) return "the frame is larger than 1 MiB";
    return "the frame did not arrive in time";
}

std::optional<uid_t> listenerConnectedUser(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

void signalListenerEvent(int event) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto wrote = ::write(event, &one, sizeof one);
}

void drainListenerEvent(int event) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto got = ::read(event, &count, sizeof count);
}

}  // namespace

HelperListener::HelperListener(Descriptor listening, Settings settings)
    : settings_(completed(std::move(settings))),
      listening_(std::move(listening)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      rearmed_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      // The listener's own loop runs the idle checks: one pending check at a
      // time (a newer one makes the older stale), never a thread per check.
      tracker_(
          std::chrono::duration<double>(settings_.idleInterval).count(),
          [this](double seconds, std::function<void()> work) { schedule(seconds, std::move(work)); },
          [this] { signalListenerEvent(wake_.get()); }),
      service_(tracker_, settings_.service) {}

HelperListener::~HelperListener() = default;

void HelperListener::askForCredentials(int socket) {
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    // Kernels without it give no pidfd; the sender is then pinned by its ID.
    ::setsockopt(socket, SOL_SOCKET, SO_PASSPIDFD, &on, sizeof on);
}

std::variant<Descriptor, std::string> HelperListener::listenAt(const std::string& wanted) {
    const std::filesystem::path wantedPath(wanted);
    const std::string wantedName = wantedPath.filename().string();
    if (!wantedPath.is_absolute() || wantedName.empty() || wantedName == "." || wantedName == "..")
        return fmt::format("{} is no absolute socket path", wanted);
    // A path too long for an address is bound at its short path, where every
    // client looks for it too.
    auto chosen = SocketPath::forListening(wantedPath, ::geteuid(), SocketPath::Reach::everyone);
    if (const auto* refusal = std::get_if<std::string>(&chosen)) return *refusal;
    const std::filesystem::path socketPath = std::get<std::filesystem::path>(std::move(chosen));
    const std::string path = socketPath.string();
    const std::string name = socketPath.filename().string();
    // Everything below happens inside the folder as it was opened here, so
    // a folder swapped for another after the check is never written to.
    const std::string folderPath = socketPath.parent_path().string();
    Descriptor folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!folder.valid() || ::fstat(folder.get(), &status) != 0)
        return fmt::format("cannot open the socket's folder {}: errno {}", folderPath, errno);
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        return fmt::format("the socket's folder {} belongs to another user", folderPath);
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return fmt::format("others may write in the socket's folder {}", folderPath);
    // Whoever controls a folder above could have swapped this one for
    // theirs before it was opened.
    if (auto problem = PathControl::foreignControlAbove(socketPath, ::geteuid()))
        return fmt::format("the socket {} is not safe: {}", path, *problem);

    struct stat existing {};
    if (::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(existing.st_mode)) return fmt::format("{} is there and is no socket", path);
        if (::unlinkat(folder.get(), name.c_str(), 0) != 0)
            return fmt::format("cannot remove the old socket {}: errno {}", path, errno);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string inFolder = fmt::format("/proc/self/fd/{}/{}", folder.get(), name);
    if (path.size() >= sizeof address.sun_path || inFolder.size() >= sizeof address.sun_path)
        return fmt::format("the socket path {} is too long", path);
    inFolder.copy(address.sun_path, inFolder.size());

    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return fmt::format("no socket: errno {}", errno);
    // Every user may connect; who is served is the peer checks' business.
    // The mode is the socket's own before it has a name, and the umask,
    // which would take from it at bind, is cleared for the bind alone (the
    // helper binds before it starts a thread).
    if (::fchmod(socket.get(), 0666) != 0) return fmt::format("cannot set the socket's mode: errno {}", errno);
    const mode_t umask = ::umask(0);
    const int bound = ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(umask);
    if (bound != 0) return fmt::format("cannot bind {}: errno {}", path, bindError);
    if (::listen(socket.get(), 64) != 0) return fmt::format("cannot listen on {}: errno {}", path, errno);
    askForCredentials(socket.get());
    return socket;
}

void HelperListener::schedule(double seconds, std::function<void()> work) {
    {
        std::lock_guard guard(scheduleLock_);
        pending_ = Pending{std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                                  std::chrono::duration<double>(seconds)),
                           std::move(work)};
    }
    signalListenerEvent(rearmed_.get());
}

int HelperListener::pollTimeout() {
    std::lock_guard guard(scheduleLock_);
    if (!pending_) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending_->due - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

void HelperListener::runDueCheck() {
    std::function<void()> work;
    {
        std::lock_guard guard(scheduleLock_);
        if (!pending_ || pending_->due > std::chrono::steady_clock::now()) return;
        work = std::move(pending_->work);
        pending_.reset();
    }
    work();
}

void HelperListener::run() {
    askForCredentials(listening_.get());
    tracker_.start();
    for (;;) {
        pollfd entries[3]{{listening_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}, {rearmed_.get(), POLLIN, 0}};
        if (::poll(entries, 3, pollTimeout()) < 0) {
            if (errno == EINTR) continue;
            logListener(fmt::format("cannot wait for connections (errno {})", errno));
            break;
        }
        if (entries[2].revents != 0) drainListenerEvent(rearmed_.get());
        runDueCheck();
        if (entries[1].revents != 0 || ::poll(entries + 1, 1, 0) > 0) break;  // idle: exit until the next request
        if ((entries[0].revents & POLLIN) == 0) continue;
        Descriptor socket(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!socket.valid()) continue;
        askForCredentials(socket.get());
        const auto user = listenerConnectedUser(socket.get());
        if (!user) continue;
        std::uint64_t id = 0;
        {
            std::lock_guard guard(lock_);
            // Over its share, a connection is closed unread: one user holding
            // every connection it may open keeps nobody else out.
            if (active_ >= settings_.mostConnections || perUser_[*user] >= settings_.mostConnectionsPerUser) {
                if (perUser_[*user] == 0) perUser_.erase(*user);
                continue;
            }
            ++active_;
            ++perUser_[*user];
            id = nextConnection_++;
            open_[id] = socket.get();
        }
        // A new connection starts the idle interval again, but holds
        // nothing: only running requests keep the helper alive.
        if (tracker_.acquire()) tracker_.release();
        std::thread([this, id, user = *user, socket = std::move(socket)]() mutable {
            connection(id, user, std::move(socket));
        }).detach();
    }
    std::unique_lock guard(lock_);
    // Connections still open end now; a request that runs holds the tracker,
    // so none is cut off in its middle.
    for (const auto& [id, socket] : open_) ::shutdown(socket, SHUT_RDWR);
    changed_.wait(guard, [this] { return active_ == 0; });
}

void HelperListener::connection(std::uint64_t id, uid_t user, Descriptor socket) {
    // Nothing is read from a connection no client of ours made, and nothing
    // it sent before it was checked: a process could write a request, then
    // become a client by running one, and pass the check.
    auto checked = settings_.checkPeer(socket.get());
    char pending = 0;
    if (auto* refusal = std::get_if<std::string>(&checked))
        logListener(fmt::format("closing an unchecked connection: {}", *refusal));
    else if (::recv(socket.get(), &pending, 1, MSG_PEEK | MSG_DONTWAIT) > 0)
        logListener("closing a connection that sent before it was let");
    else if (Protocol::writeFrame(socket.get(), Protocol::encodeReadyFrame(), settings_.sendDeadline))
        serve(socket.get(), std::get<HelperPeer>(checked));
    {
        std::lock_guard guard(lock_);
        open_.erase(id);
        if (--perUser_[user] <= 0) perUser_.erase(user);
        --active_;
        socket.close();  // only once the way out can no longer shut it down
    }
    changed_.notify_all();
}

void HelperListener::serve(int socket, const HelperPeer& connected) {
    for (;;) {
        Protocol::FrameRead read = Protocol::readFrame(socket, settings_.frameDeadline, settings_.frameDeadline);
        if (read.status == Protocol::FrameStatus::closed || read.status == Protocol::FrameStatus::failed) return;
        if (read.status == Protocol::FrameStatus::timedOut && !read.started) return;
        if (read.status != Protocol::FrameStatus::frame) {
            Protocol::writeFrame(socket, Protocol::encodeErrorReply(listenerFrameProblem(read)),
                                 settings_.sendDeadline);
            return;
        }
        // Only the process that connected may write its requests, and it is
        // checked again now: a connection handed to another process proves
        // nothing, and the one that made it may have changed since.
        if (!read.sender) {
            logListener("closing a connection whose request came without one sender's credentials");
            return;
        }
        if (read.sender->pid != connected.pid) {
            logListener(fmt::format("closing a connection of process {} whose request process {} wrote", connected.pid,
                                    read.sender->pid));
            return;
        }
        auto checked = settings_.checkSender(std::move(*read.sender));
        if (auto* refusal = std::get_if<std::string>(&checked)) {
            logListener(fmt::format("closing a connection whose request came from a process not served: {}", *refusal));
            return;
        }
        if (std::get<HelperPeer>(checked).startTime != connected.startTime) {
            logListener(fmt::format("closing a connection whose process {} is no longer the one that connected",
                                    connected.pid));
            return;
        }
        auto request = Protocol::parseRequest(read.body);
        if (auto* problem = std::get_if<std::string>(&request)) {
            Protocol::writeFrame(socket, Protocol::encodeErrorReply(*problem), settings_.sendDeadline);
            return;
        }
        // A request keeps the helper alive until its reply is taken; once the
        // helper has decided to exit, the request goes unanswered.
        if (!tracker_.acquire()) return;
        std::string reply = service_.reply(std::get<HelperPeer>(checked), std::get<Protocol::Request>(request));
        if (reply.size() > Protocol::largestReply) reply = Protocol::encodeErrorReply("the reply is too large");
        const bool sent = Protocol::writeFrame(socket, reply, settings_.sendDeadline);
        tracker_.release();
        if (!sent) {
            logListener("dropping a connection that did not take its reply");
            return;
        }
    }
}

}  // namespace vantorel
