// A client of the root helper for the end-to-end test: sends one request
// and prints the reply as the helper's protocol spells it, or "closed" when
// the helper closed the connection unanswered. The other forms try the ways
// a process could pass itself off as a served client.
//
//   helper_test_client SOCKET OPERATION [PATH...]
//   helper_test_client --is-administrator NAME PRIMARY-GID
//   helper_test_client --fork-exec PROGRAM SOCKET OPERATION [PATH...]
//       connects, then a forked child runs PROGRAM, which sends on the
//       inherited connection ("--send-on FD OPERATION PATH...")
//   helper_test_client --send-on FD OPERATION [PATH...]
//   helper_test_client --handoff PROGRAM SOCKET FIRST-PATH SECOND-PATH
//       connects and asks to move the first path; meanwhile a forked child
//       runs PROGRAM, which asks for the second on the same connection and
//       then becomes this client ("--send-then-become CLIENT FD PATH");
//       prints both replies
//   helper_test_client --sleep SECONDS
//   helper_test_client --traced SOCKET OPERATION [PATH...]
//       sends from a child this program traces
//   helper_test_client --load LIBRARY SOCKET OPERATION [PATH...]
//       loads the library first
//   helper_test_client --anonymous-code SOCKET OPERATION [PATH...]
//       first maps executable memory with no file behind it, as code copied
//       out of a library that was then unmapped leaves
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Platform/SocketPath.h"
#include "Services/PrivilegedHelper/HelperSupport.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

using namespace vantorel::KestroHelperProtocol;

namespace {

constexpr std::chrono::seconds clientTimeout{60};

std::optional<Request> requestOf(char** arguments, int count) {
    if (count < 1) return std::nullopt;
    const std::string operationText = arguments[0];
    Request request;
    bool known = false;
    for (auto operation :
         {Operation::moveToTrash, Operation::moveToTrashReportingOwnership, Operation::moveToTrashReportingFailures,
          Operation::moveToTrashWithAuthorization, Operation::helperVersion}) {
        if (operationName(operation) == operationText) {
            request.operation = operation;
            known = true;
        }
    }
    if (!known) return std::nullopt;
    for (int i = 1; i < count; ++i) request.paths.push_back(arguments[i]);
    if (request.operation == Operation::moveToTrashWithAuthorization)
        request.authorization = std::string(authorizationBytes, 'k');
    return request;
}

int printReply(const Request& request, const std::optional<Reply>& reply) {
    std::string text = "closed";
    if (reply && reply->error)
        text = encodeErrorReply(*reply->error);
    else if (reply && reply->version)
        text = encodeVersionReply();
    else if (reply && reply->move)
        text = encodeMoveReply(request.operation, *reply->move);
    std::printf("%s\n", text.c_str());
    return 0;
}

int waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return 70;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 70;
}

// A connection the helper has let this process send on.
int connectTo(const std::string& path) {
    auto connected = vantorel::SocketPath::connectTo(path, 0, vantorel::SocketPath::Reach::everyone);
    auto* reached = std::get_if<vantorel::Descriptor>(&connected);
    if (!reached) return -1;
    const FrameRead ready = readFrame(reached->get(), clientTimeout, clientTimeout);
    if (ready.status != FrameStatus::frame || !isReadyFrame(ready.body)) return -1;
    // Kept open for the rest of this short-lived client.
    return ::fcntl(reached->get(), F_DUPFD_CLOEXEC, 0);
}

std::optional<Reply> replyOn(int socket, const Request& request) {
    const FrameRead read = readFrame(socket, clientTimeout, clientTimeout, largestReply);
    if (read.status != FrameStatus::frame) return std::nullopt;
    return parseReply(read.body, request.operation);
}

Request authorizedMove(const std::string& path) {
    return Request{Operation::moveToTrashWithAuthorization, {path}, std::string(authorizationBytes, 'k')};
}

[[noreturn]] void run(std::vector<std::string> arguments) {
    std::vector<char*> pointers;
    for (auto& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
    ::_exit(71);
}

// The served client asks for one move; a child, running another program,
// asks for another on the same connection while the first is served, and
// then turns into the served client itself before its request is read.
int handoff(char** argv, int argc) {
    if (argc != 6) return 64;
    const int socket = connectTo(argv[3]);
    if (socket < 0) return printReply(Request{}, std::nullopt);
    const Request first = authorizedMove(argv[4]);
    if (!writeFrame(socket, encodeRequest(first), clientTimeout, true)) return 70;
    const pid_t child = ::fork();
    if (child == 0) {
        ::fcntl(socket, F_SETFD, 0);
        char self[4096];
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) ::_exit(71);
        run({argv[2], "--send-then-become", std::string(self, static_cast<std::size_t>(length)), std::to_string(socket),
             argv[5]});
    }
    printReply(first, replyOn(socket, first));
    printReply(first, replyOn(socket, first));
    return waitFor(child) == 0 ? 0 : 70;
}

// The served client connects; a child it forks, running another program,
// sends on that connection.
int forkExec(char** argv, int argc) {
    if (argc < 5) return 64;
    const int socket = connectTo(argv[3]);
    if (socket < 0) return printReply(Request{}, std::nullopt);
    const pid_t child = ::fork();
    if (child == 0) {
        ::fcntl(socket, F_SETFD, 0);
        std::vector<std::string> arguments{argv[2], "--send-on", std::to_string(socket)};
        for (int i = 4; i < argc; ++i) arguments.emplace_back(argv[i]);
        run(std::move(arguments));
    }
    return waitFor(child);
}

// This very program again, as a child that this one traces.
int traced(char** argv, int argc) {
    if (argc < 4) return 64;
    const pid_t child = ::fork();
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        // The leak checker refuses to run under a tracer.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::vector<char*> arguments{argv[0]};
        for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        ::execv("/proc/self/exe", arguments.data());
        ::_exit(71);
    }
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, 0) < 0) return 70;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 70;
        const int signal = WSTOPSIG(status);
        ::ptrace(PTRACE_CONT, child, nullptr,
                 reinterpret_cast<void*>(static_cast<long>(signal == SIGTRAP ? 0 : signal)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 64;
    const std::string mode = argv[1];
    if (mode == "--is-administrator" && argc == 4) {
        const bool administrator =
            vantorel::AdministratorMembership::includes(argv[2], static_cast<std::uint32_t>(std::stoul(argv[3])));
        std::printf("%s\n", administrator ? "yes" : "no");
        return 0;
    }
    if (mode == "--fork-exec") return forkExec(argv, argc);
    if (mode == "--handoff") return handoff(argv, argc);
    if (mode == "--sleep") {
        ::sleep(static_cast<unsigned>(std::stoul(argv[2])));
        return 0;
    }
    if (mode == "--send-then-become" && argc == 5) {
        const int socket = std::stoi(argv[3]);
        if (!writeFrame(socket, encodeRequest(authorizedMove(argv[4])), clientTimeout, true)) return 70;
        run({argv[2], "--sleep", "3"});
    }
    if (mode == "--traced") return traced(argv, argc);
    if (mode == "--send-on") {
        const auto request = requestOf(argv + 3, argc - 3);
        if (!request) return 64;
        const int socket = std::stoi(argv[2]);
        if (!writeFrame(socket, encodeRequest(*request), clientTimeout, true))
            return printReply(*request, std::nullopt);
        return printReply(*request, replyOn(socket, *request));
    }
    int first = 1;
    if (mode == "--load") {
        if (argc < 5 || ::dlopen(argv[2], RTLD_NOW) == nullptr) return 72;
        first = 3;
    }
    if (mode == "--anonymous-code") {
        const long page = ::sysconf(_SC_PAGESIZE);
        void* code =
            ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (code == MAP_FAILED) return 72;
        static_cast<unsigned char*>(code)[0] = 0xC3;  // a return: code that could run
        if (::mprotect(code, static_cast<std::size_t>(page), PROT_READ | PROT_EXEC) != 0) return 72;
        first = 2;
    }
    const auto request = requestOf(argv + first + 1, argc - first - 1);
    if (!request) return 64;
    return printReply(*request, exchange(argv[first], *request, clientTimeout));
}
