#include "Services/HelperClient/HelperRelay.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Platform/ProcessIdentity.h"
#include "Services/HelperClient/HelperConnection.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

namespace vantorel::HelperRelay {

namespace Protocol = KestroHelperProtocol;
using Json = nlohmann::json;

namespace {

// How long a relay may take to start and reach the helper (a loaded machine
// loads the executable's libraries slowly); beyond it the helper counts as
// unreachable.
constexpr std::chrono::seconds startLimit{60};

// The relay's first frame, its own: whether it reached the helper, and if
// not, why. Everything after it is the helper's.
std::string statusFrame(const std::optional<std::string>& problem) {
    return problem ? Json{{"problem", *problem}}.dump() : Json{{"connected", true}}.dump();
}

// Carries whole frames both ways until either side closes, breaks off a
// frame or sends one larger than the protocol allows. What goes to the
// helper carries the relay's credentials: it is the helper's client.
void carry(int application, int helper) {
    for (;;) {
        pollfd entries[2]{{application, POLLIN, 0}, {helper, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (entries[0].revents != 0) {
            const auto read = Protocol::readFrame(application, Protocol::frameDeadline);
            if (read.status != Protocol::FrameStatus::frame) return;
            if (!Protocol::writeFrame(helper, read.body, Protocol::frameDeadline, true)) return;
        }
        if (entries[1].revents != 0) {
            const auto read =
                Protocol::readFrame(helper, Protocol::frameDeadline, Protocol::frameDeadline, Protocol::largestReply);
            if (read.status != Protocol::FrameStatus::frame) return;
            if (!Protocol::writeFrame(application, read.body)) return;
        }
    }
}

std::optional<pid_t> parsedProcessID(std::string_view text) {
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc{} || end != text.data() + text.size() || pid <= 0) return std::nullopt;
    return pid;
}

int run(int argc, char** argv) {
    if (argc != 4) return 64;  // EX_USAGE
    const auto parent = parsedProcessID(argv[3]);
    if (!parent) return 64;
    // A relay never outlives the application that started it: the kernel
    // ends it with its parent, and a parent gone before that was asked for
    // leaves this one adopted, which it sees here.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != *parent) return 70;  // EX_SOFTWARE
    // Nothing of the application's but the pair is kept.
    ::close_range(inheritedDescriptor + 1, ~0U, 0);
    const int application = inheritedDescriptor;
    // The helper sees only the relay, whose environment is clean whoever
    // started it: the relay serves only the installed application it is a
    // copy of, with nothing loaded into it from its environment, and turns
    // anyone else away before the helper hears of them.
    if (auto problem = ProcessIdentity::problemSpeakingFor(*parent, "/proc/self/exe")) {
        Protocol::writeFrame(application, statusFrame("the relay serves only its own application: " + *problem));
        return 77;  // EX_NOPERM
    }
    auto connection = HelperConnection::connectVetted(argv[2]);
    if (auto* problem = std::get_if<std::string>(&connection)) {
        Protocol::writeFrame(application, statusFrame(*problem));
        return 0;
    }
    if (!Protocol::writeFrame(application, statusFrame(std::nullopt))) return 0;
    carry(application, std::get<Descriptor>(connection).get());
    return 0;
}

// What the relay's environment holds: nothing the loader or a library
// reads, only the sanitizers' settings of a test build, which load no code.
std::vector<std::string> relayEnvironment() {
    std::vector<std::string> environment;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    return environment;
}

void endRelay(pid_t relay) {
    if (relay <= 0) return;
    ::kill(relay, SIGKILL);
    while (::waitpid(relay, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Spawn setup for a relay: the pair's end on the inherited descriptor, no
// standard input or output, and signals as a fresh program has them.
class RelaySpawn {
public:
    explicit RelaySpawn(int relayEnd) {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
        sigset_t everything, nothing;
        sigfillset(&everything);
        sigemptyset(&nothing);
        ready_ = ::posix_spawn_file_actions_adddup2(&actions_, relayEnd, inheritedDescriptor) == 0 &&
                 ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
                 ::posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
                 ::posix_spawnattr_setsigdefault(&attributes_, &everything) == 0 &&
                 ::posix_spawnattr_setsigmask(&attributes_, &nothing) == 0 &&
                 ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
    }
    ~RelaySpawn() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    RelaySpawn(const RelaySpawn&) = delete;
    RelaySpawn& operator=(const RelaySpawn&) = delete;

    bool ready() const { return ready_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    bool ready_ = false;
};

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (auto& string : strings) list.push_back(string.data());
    list.push_back(nullptr);
    return list;
}

}  // namespace

std::optional<int> runIfAsked(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != modeArgument) return std::nullopt;
    return run(argc, argv);
}

Connection::Connection(Connection&& other) noexcept
    : socket_(std::move(other.socket_)), relay_(std::exchange(other.relay_, -1)) {}

Connection::~Connection() {
    // The exchange is over, answered or given up: nothing the relay still
    // carries is wanted.
    socket_.close();
    endRelay(relay_);
}

std::variant<Connection, std::string> open(const std::filesystem::path& executable,
                                           const std::filesystem::path& socket) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return "the relay to the helper could not start: " + std::string(strerror(errno));
    Descriptor mine(pair[0]);
    Descriptor theirs(pair[1]);
    // A copy onto the descriptor it already is would keep it closed on exec.
    if (theirs.get() == inheritedDescriptor) theirs = Descriptor(::fcntl(pair[1], F_DUPFD_CLOEXEC, 0));

    std::vector<std::string> arguments{executable.string(), std::string(modeArgument), socket.string(),
                                       std::to_string(::getpid())};
    std::vector<std::string> environment = relayEnvironment();
    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    RelaySpawn setup(theirs.get());
    if (!setup.ready()) return std::string("the relay to the helper could not start: no spawn setup");
    pid_t relay = 0;
    if (const int error =
            ::posix_spawn(&relay, executable.c_str(), setup.actions(), setup.attributes(), argv.data(), envp.data());
        error != 0)
        return "the relay to the helper could not start: " + std::string(strerror(error));
    theirs.close();
    Connection connection(std::move(mine), relay);

    const auto status = Protocol::readFrame(connection.get(), startLimit, Protocol::frameDeadline);
    if (status.status != Protocol::FrameStatus::frame)
        return std::string("the relay to the helper ended before it reached the helper");
    const Json parsed = Json::parse(status.body, nullptr, false);
    if (!parsed.is_object()) return std::string("the relay to the helper says nothing readable");
    if (auto problem = parsed.find("problem"); problem != parsed.end() && problem->is_string())
        return problem->get<std::string>();
    if (parsed.value("connected", false) != true) return std::string("the relay to the helper says nothing readable");
    return connection;
}

}  // namespace vantorel::HelperRelay
