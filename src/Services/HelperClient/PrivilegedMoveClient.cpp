/*
 * Talks to the root helper for the application: it turns the helper's service on and off, checks
 * which version answers, and asks for files to be moved to the trash. A move waits for its turn,
 * reconciles the helper's version, opens a relay connection, makes one exchange and maps the reply
 * back onto the caller's own paths. A move that stops before the exchange yields no result, while
 * one whose exchange brings no usable reply reports its items as indeterminate. The observer has
 * its own lock, so it can be replaced while another thread reconciles.
 */
#include "Services/HelperClient/PrivilegedMoveClient.h"

#include <fmt/format.h>
#include <set>
#include <thread>
#include <unistd.h>
#include <variant>

#include "Platform/Log.h"
#include "Platform/PlatformRoots.h"
#include "Services/HelperClient/HelperConnection.h"
#include "Services/HelperClient/HelperReconciler.h"
#include "Services/PrivilegedHelper/HelperPeer.h"
#include "Utilities/StandardizedPath.h"
#include "Platform/RunningExecutable.h"

namespace vantorel {

namespace Protocol = KestroHelperProtocol;
namespace fs = std::filesystem;

// ---- First-come turns ---------------------------------------------------------------

std::uint64_t FirstComeLock::take() {
    // The ticket is drawn under the lock that also guards `serving_`, so arrival order is settled
    // before any waiting. With both counters at 0 the first caller draws 0 and passes at once; the
    // second draws 1 and sleeps until a release raises `serving_` to 1.
    std::unique_lock guard(lock_);
    const std::uint64_t ticket = next_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
    return ticket;
}

// Must be called once for each finished take(): a surplus call would move `serving_` past a
// ticket, and its holder could wait forever.
void FirstComeLock::release() {
    {
        std::lock_guard guard(lock_);
        ++serving_;
    }
    // All waiters are woken because only one of them holds the next ticket; waking a single
    // arbitrary thread could leave the right one asleep.
    turn_.notify_all();
}

std::size_t FirstComeLock::waiting() const {
    std::lock_guard guard(lock_);
    // The extra 1 is the turn being served. With three tickets drawn and none released, `next_` is
    // 3 and `serving_` 0, so 2 are waiting. When the counters are equal the guard keeps the
    // unsigned subtraction from wrapping.
    return next_ > serving_ ? static_cast<std::size_t>(next_ - serving_ - 1) : 0;
}

namespace {

// Ties a turn to a scope, so an early return or an exception still lets the next request in. A
// copy would release the same turn twice, hence the deleted copy operations.
struct Turn {
    explicit Turn(FirstComeLock& lock) : lock(lock) { lock.take(); }
    ~Turn() { lock.release(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    FirstComeLock& lock;
};

// A service that is never there: what a test host sees instead of the
// machine's helper.
class AbsentHelperService final : public HelperServiceManager {
public:
    HelperServiceStatus status() override { return HelperServiceStatus::notFound; }
    // A returned string is an error and nullopt is success, so registering fails here while
    // unregistering counts as done.
    std::optional<std::string> registerService() override { return std::string("no helper under a test host"); }
    std::optional<std::string> unregisterService() override { return std::nullopt; }
    void openApprovalPrompt() override {}
};

// The authorization names the requesting process by its ID and start time,
// padded to the protocol's length; the helper asks polkit about that very
// process. Empty when the start time cannot be read.
std::string processAuthorization() {
    const pid_t pid = ::getpid();
    const auto started = processStartTime(pid);
    // The start time tells this process from a later one that was given the same ID.
    if (!started) return {};
    std::string text = fmt::format("{}:{}", pid, *started);
    // Too long a text is refused, not cut, because a shortened start time would name another
    // process.
    if (text.size() > Protocol::authorizationBytes) return {};
    text.resize(Protocol::authorizationBytes, '\0');
    return text;
}

// For an exchange that brought no usable reply: the helper may or may not have moved the items, so
// they are listed neither as moved nor as failed.
PrivilegedMoveResult indeterminate(const std::vector<std::pair<std::string, fs::path>>& requested) {
    PrivilegedMoveResult result;
    for (const auto& entry : requested) result.indeterminate.push_back(entry.second);
    return result;
}

}  // namespace

// ---- The client ---------------------------------------------------------------------

PrivilegedMoveClient::PrivilegedMoveClient(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
    // Functions left empty are filled in here, so the other methods call them unchecked. `service`
    // gets no default and must be supplied, since status() dereferences it.
    if (!dependencies_.log) dependencies_.log = [](const std::string& line) { logf("helper", "{}", line); };
    if (!dependencies_.pause)
        dependencies_.pause = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    if (!dependencies_.authorization) dependencies_.authorization = processAuthorization;
    if (!dependencies_.moveTimeLimit)
        dependencies_.moveTimeLimit = [] {
            return moveTimeLimit(UserRecord::lookUp(::getuid()), AdministratorMembership::includes);
        };
}

PrivilegedMoveClient& PrivilegedMoveClient::shared() {
    // The lambda runs once even when several threads ask first at the same moment, as the language
    // guarantees for local statics. The relay and the functions stay empty, which selects their
    // defaults.
    static PrivilegedMoveClient client([] {
        const auto environment = TestHost::processEnvironment();
        const auto& roots = PlatformRoots::current();
        Dependencies dependencies;
        if (TestHost::isActive(environment))
            dependencies.service = std::make_shared<AbsentHelperService>();
        else
            dependencies.service = std::make_shared<SystemdHelperService>(SystemdHelperService::live());
        dependencies.socket = std::string(Protocol::liveSocketPath);
        dependencies.bundle = RunningExecutable::bundle();
        dependencies.home = roots.home;
        dependencies.applications = roots.applications;
        dependencies.environment = environment;
        return dependencies;
    }());
    return client;
}

HelperServiceStatus PrivilegedMoveClient::status() {
    return dependencies_.service->status();
}

PrivilegedMoveClient::Registration PrivilegedMoveClient::registerHelper() {
    // Read before the attempt, since afterwards a complaint about a helper that was already on
    // would look like a real failure.
    const HelperServiceStatus before = status();
    // Turning on a helper that is already on may complain; that says nothing.
    if (auto error = dependencies_.service->registerService(); error && before != HelperServiceStatus::enabled)
        dependencies_.log("helper register() threw \u2014 " + *error);
    // The status decides the outcome, not the error: a complaint followed by `enabled` still
    // counts as enabled.
    switch (const HelperServiceStatus after = status()) {
    case HelperServiceStatus::enabled:
        return {Registration::Kind::enabled, after, {}};
    case HelperServiceStatus::requiresApproval:
        return {Registration::Kind::requiresApproval, after, {}};
    default: {
        // The returned status and the number in the detail come from this one reading, so they
        // agree.
        const HelperServiceStatus again = status();
        return {Registration::Kind::failed, again, "status " + std::to_string(static_cast<int>(again))};
    }
    }
}

bool PrivilegedMoveClient::unregisterHelper() {
    if (auto error = dependencies_.service->unregisterService()) {
        dependencies_.log("helper unregister() failed \u2014 " + *error);
        return false;
    }
    return true;
}

void PrivilegedMoveClient::openApprovalPrompt() {
    dependencies_.service->openApprovalPrompt();
}

void PrivilegedMoveClient::setUnresponsiveObserver(std::function<void(bool)> observer) {
    // A reconciliation that has already copied the old observer can still call it after this
    // returns.
    std::lock_guard guard(observerLock_);
    observer_ = std::move(observer);
}

bool PrivilegedMoveClient::mayRepairRegistration(const fs::path& bundle, const fs::path& home,
                                                 const fs::path& applications,
                                                 const TestHost::Environment& environment) {
    if (TestHost::isActive(environment)) return false;
    const std::string path = standardizedPath(bundle);
    for (const auto& folder :
         {fs::path(standardizedPath(applications)), fs::path(standardizedPath(home)) / "Applications"}) {
        // The closing slash keeps out siblings: with /Applications as the folder,
        // /Applications/Tool passes but /ApplicationsOld/Tool does not. The folder itself fails
        // too, as the path must be longer than the prefix.
        const std::string prefix = folder.string() + "/";
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

std::chrono::milliseconds PrivilegedMoveClient::moveTimeLimit(
    const std::optional<UserRecord>& user,
    const std::function<bool(const std::string&, std::uint32_t)>& isAdministrator) {
    if (user && isAdministrator(user->name, user->primaryGID)) return administratorMoveLimit;
    return standardUserMoveLimit;
}

std::variant<HelperRelay::Connection, std::string> PrivilegedMoveClient::connect() const {
    // This process may run code the helper cannot examine (compiled QML, a
    // graphics driver's); the relay runs none.
    return HelperRelay::open(dependencies_.relay.empty() ? fs::path("/proc/self/exe") : dependencies_.relay,
                             dependencies_.socket);
}

std::optional<std::string> PrivilegedMoveClient::installedHelperVersion() {
    auto connection = connect();
    // Points into `connection`, which therefore has to stay alive until the exchange is over.
    auto* socket = std::get_if<HelperRelay::Connection>(&connection);
    // A connection that cannot be opened and a probe that gets no answer both read as "no version"
    // to the reconciler.
    if (!socket) return std::nullopt;
    Protocol::Request request;
    request.operation = Protocol::Operation::helperVersion;
    auto exchange = HelperConnection::exchange(socket->get(), request, dependencies_.probeTimeLimit);
    if (exchange.ending != HelperConnection::Exchange::Ending::answered) return std::nullopt;
    return exchange.reply.version;
}

void PrivilegedMoveClient::reloadRegistration() {
    // A failed removal does not end the reload: the pause and the new registration follow either
    // way.
    if (!unregisterHelper()) dependencies_.log("could not remove the helper registration before reloading it");
    dependencies_.pause(reloadPause);
    registerHelper();
}

bool PrivilegedMoveClient::reconcileVersion() {
    const bool mayRepair = mayRepairRegistration(dependencies_.bundle, dependencies_.home, dependencies_.applications,
                                                 dependencies_.environment);
    // A copy that may not repair passes an empty `reload`, so this reconciliation has no route to
    // the registration.
    HelperReconciler::Steps steps{
        .isEnabled = [this] { return status() == HelperServiceStatus::enabled; },
        .probe = [this] { return installedHelperVersion(); },
        .reload = mayRepair ? std::function<void()>([this] { reloadRegistration(); }) : std::function<void()>{},
        .log = dependencies_.log,
    };
    const auto outcome = HelperReconciler::reconcile(Protocol::version, steps);
    const bool unresponsive = outcome == HelperReconciler::ReconcileOutcome::unreachable;
    // Any outcome other than `unreachable` clears the flag, even one that leaves the helper not
    // ready for moves.
    unresponsive_ = unresponsive;
    std::function<void(bool)> observer;
    {
        // The observer is copied under the lock and called outside it, so an observer that
        // installs another one does not deadlock on this mutex.
        std::lock_guard guard(observerLock_);
        observer = observer_;
    }
    if (observer) observer(unresponsive);
    return outcome == HelperReconciler::ReconcileOutcome::ready;
}

std::optional<PrivilegedMoveResult> PrivilegedMoveClient::moveToTrash(const std::vector<fs::path>& urls) {
    // The turn covers the reconciliation as well as the exchange, so a reload set off by one move
    // cannot fall in the middle of another.
    Turn turn(moves_);
    return moveNow(urls);
}

std::optional<PrivilegedMoveResult> PrivilegedMoveClient::moveNow(const std::vector<fs::path>& urls) {
    // The version is reconciled before the list is looked at, so even an empty request informs the
    // observer.
    if (!reconcileVersion() || urls.empty()) return std::nullopt;

    // The helper moves an item once; listing it twice must not count it twice.
    std::vector<std::pair<std::string, fs::path>> requested;
    std::set<std::string> seen;
    for (const auto& url : urls) {
        std::string path = standardizedPath(url);
        // Duplicates are judged by standardized path, and the first spelling is the one reported.
        // If two entries both standardize to /tmp/x, one pair is kept with the first URL. The set
        // stores its own copy, so the path can then be moved from.
        if (seen.insert(path).second) requested.emplace_back(std::move(path), url);
    }

    auto connection = connect();
    if (auto* problem = std::get_if<std::string>(&connection)) {
        // No request has gone out yet, so the answer is "nothing sent" and not "indeterminate".
        dependencies_.log("not sending the move: " + *problem);
        return std::nullopt;
    }
    Protocol::Request request;
    request.operation = Protocol::Operation::moveToTrashWithAuthorization;
    // An empty authorization does not hold the request back; it goes out as it is.
    request.authorization = dependencies_.authorization();
    for (const auto& entry : requested) request.paths.push_back(entry.first);

    const int socket = std::get<HelperRelay::Connection>(connection).get();
    auto exchange = HelperConnection::exchange(socket, request, dependencies_.moveTimeLimit());
    switch (exchange.ending) {
    case HelperConnection::Exchange::Ending::answered:
        // An answer without a move part falls through to the same ending as a broken exchange:
        // logged, then indeterminate.
        if (exchange.reply.move) return mapReply(requested, *exchange.reply.move);
        exchange.error = "the helper's reply is no move reply";
        break;
    case HelperConnection::Exchange::Ending::silent:
        return indeterminate(requested);
    case HelperConnection::Exchange::Ending::broken:
        break;
    }
    dependencies_.log("helper XPC error \u2014 " + exchange.error);
    return indeterminate(requested);
}

PrivilegedMoveResult PrivilegedMoveClient::mapReply(const std::vector<std::pair<std::string, fs::path>>& requested,
                                                    const Protocol::MoveOutcome& outcome) {
    const std::set<std::string> moved(outcome.moved.begin(), outcome.moved.end());
    const std::set<std::string> incomplete(outcome.ownershipIncomplete.begin(), outcome.ownershipIncomplete.end());
    PrivilegedMoveResult result;
    // Walks the request, not the reply, so each requested item lands in exactly one of the two
    // lists. If A and B were asked for and only A is reported moved, B counts as failed even when
    // no failure code came with it.
    for (const auto& [path, url] : requested) {
        if (moved.contains(path)) {
            result.moved.push_back(url);
        } else {
            result.failed.push_back(url);
            if (auto code = outcome.failureCodes.find(path); code != outcome.failureCodes.end())
                result.failureCodes[url] = code->second;
        }
        // Independent of the split above: a moved item can be listed here as well.
        if (incomplete.contains(path)) result.ownershipIncomplete.push_back(url);
    }
    // The refusal travels beside the lists and does not change them.
    result.refusal =
        helperMoveRefusalFromRawValue(static_cast<std::int64_t>(outcome.refusal)).value_or(HelperMoveRefusal::accepted);
    return result;
}

}  // namespace vantorel
