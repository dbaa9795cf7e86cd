#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Services/HelperClient/HelperRelay.h"
#include "Services/HelperClient/HelperServiceManager.h"
#include "Services/HelperClient/PrivilegedMove.h"
#include "Services/PrivilegedHelper/HelperSupport.h"
#include "Utilities/TestHost.h"

namespace vantorel {

// Hands out turns strictly in the order they were asked for: a request
// that arrives while another runs waits behind it and every one already
// waiting, however the threads are scheduled.
class FirstComeLock {
public:
    // Blocks until the caller's turn has come.
    std::uint64_t take();
    void release();
    // Callers blocked in `take()` right now.
    std::size_t waiting() const;

private:
    mutable std::mutex lock_;
    std::condition_variable turn_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
};

// The application's client of the root helper: its registration with the
// service manager, the version check that repairs a stale or silent helper
// once, and the moves, sent one at a time. Every member may be called on
// any thread; the blocking ones (`reconcileVersion`, `moveToTrash`,
// `unregisterHelper`) belong off the main thread.
class PrivilegedMoveClient {
public:
    // How turning the helper on went.
    struct Registration {
        enum class Kind { enabled, requiresApproval, failed };
        Kind kind = Kind::failed;
        // The status read after the attempt (for `failed`, read once more).
        HelperServiceStatus status = HelperServiceStatus::notRegistered;
        std::string detail{};  // for `failed`: "status " and the status number

        bool operator==(const Registration&) const = default;
    };

    struct Dependencies {
        std::shared_ptr<HelperServiceManager> service{};
        std::filesystem::path socket{};
        // The executable started as the relay of each connection to the
        // helper; this very program when empty.
        std::filesystem::path relay{};
        // Where this copy of the application runs from, and the folders
        // from which a copy may repair the registration.
        std::filesystem::path bundle{};
        std::filesystem::path home{};
        std::filesystem::path applications{};
        TestHost::Environment environment{};
        // The pause between removing and restoring a registration.
        std::function<void(std::chrono::milliseconds)> pause{};
        // How long a move may wait for the helper's answer (which includes
        // the administrator's approval).
        std::function<std::chrono::milliseconds()> moveTimeLimit{};
        std::chrono::milliseconds probeTimeLimit{10'000};
        // The authorization sent with every move; empty when it cannot be made.
        std::function<std::string()> authorization{};
        std::function<void(const std::string&)> log{};
    };

    static constexpr std::chrono::milliseconds reloadPause{500};
    static constexpr std::chrono::seconds administratorMoveLimit{300};
    static constexpr std::chrono::seconds standardUserMoveLimit{2'100};

    explicit PrivilegedMoveClient(Dependencies dependencies);

    // The application's client, created on first use. Under a test host the
    // machine's helper is never asked: its service reads "not found".
    static PrivilegedMoveClient& shared();

    HelperServiceStatus status();
    // Starts turning the helper on; returns once the status after the attempt
    // has been read.
    Registration registerHelper();
    // True when the registration is gone; waits for the service manager.
    bool unregisterHelper();
    void openApprovalPrompt();

    // True only when the helper answers this application's protocol
    // version, after at most one repair. Records whether the service was on
    // but the helper silent.
    bool reconcileVersion();
    bool isUnresponsive() const { return unresponsive_.load(); }
    // Told every reconciliation's finding, on the reconciling thread.
    void setUnresponsiveObserver(std::function<void(bool)> observer);

    // One request, after every earlier one has been answered, and only once
    // the helper's version has been reconciled. None when nothing was sent:
    // the helper is not ready, the list is empty or the connection could not
    // be trusted. Each item is asked for once, however often it is listed.
    std::optional<PrivilegedMoveResult> moveToTrash(const std::vector<std::filesystem::path>& urls);
    // Requests waiting behind the one being served.
    std::size_t waitingMoves() const { return moves_.waiting(); }

    // Whether a copy running from `bundle` may reload the helper: only one
    // inside the applications folder or the user's own, never under a test
    // host. A copy on a disk image, in Downloads or in a build folder never
    // touches the registration.
    static bool mayRepairRegistration(const std::filesystem::path& bundle, const std::filesystem::path& home,
                                      const std::filesystem::path& applications,
                                      const TestHost::Environment& environment);
    // Administrators answer within the short limit; anyone else, or a user
    // whose record cannot be read, gets the long one (approval may take a
    // second person).
    static std::chrono::milliseconds moveTimeLimit(
        const std::optional<UserRecord>& user,
        const std::function<bool(const std::string&, std::uint32_t)>& isAdministrator);
    // A reply's values over the requested items, in request order; paths the
    // request did not name are ignored, an unknown refusal reads `accepted`.
    // `requested` pairs each path sent with the URL the caller gave.
    static PrivilegedMoveResult mapReply(const std::vector<std::pair<std::string, std::filesystem::path>>& requested,
                                         const KestroHelperProtocol::MoveOutcome& outcome);

private:
    // A connection to the helper, through a relay started for it.
    std::variant<HelperRelay::Connection, std::string> connect() const;
    std::optional<std::string> installedHelperVersion();
    void reloadRegistration();
    std::optional<PrivilegedMoveResult> moveNow(const std::vector<std::filesystem::path>& urls);

    Dependencies dependencies_;
    FirstComeLock moves_;
    std::atomic<bool> unresponsive_{false};
    std::mutex observerLock_;
    std::function<void(bool)> observer_;
};

}  // namespace vantorel
