/*
 * Exercises a client that asks a helper to move files to the Trash, with a fake helper answering
 * on a local socket and a recording service in place of the real registration. A move first asks
 * the helper's version, may reload the helper's registration, and then sends the paths. The tests
 * script the answers and read back requests, events, service calls, pauses and log lines. Those
 * answers and limits have to be in place before the client is built or called. The last groups
 * turn to the socket's folder and to the relay process between client and helper, including its
 * environment and its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "FakeHelperServer.h"
#include "Services/HelperClient/HelperConnection.h"
#include "Services/HelperClient/HelperRelay.h"
#include "Services/HelperClient/PrivilegedMoveClient.h"
#include "support/RecordingHelperService.h"
#include "support/SocketFolder.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace Protocol = KestroHelperProtocol;

namespace {

using Request = Protocol::Request;
using Paths = std::vector<fs::path>;

// A move reply as the helper spells it: every path as base64 of its bytes.
std::string moveReply(const std::vector<std::string>& moved, const std::string& rest = {}) {
    // The rest goes in after the closing bracket, so it must bring its own leading comma. With
    // nothing moved and a rest of ,"refusal":1 the reply is {"moved":[],"refusal":1}.
    std::string list;
    for (const auto& path : moved) list += (list.empty() ? "\"" : ",\"") + Protocol::base64(path) + "\"";
    return R"({"moved":[)" + list + "]" + rest + "}";
}

// Tells version probes from moves, both when the fake helper answers and when the fixture counts
// requests.
bool isVersion(const Request& request) {
    return request.operation == Protocol::Operation::helperVersion;
}

// A client over a recording service and a fake helper, with every wait it
// would make recorded instead.
struct ClientFixture {
    // The default status takes a client straight to the version probe. A test of a helper that is
    // off or awaiting approval passes another status.
    explicit ClientFixture(FakeHelperServer::Responder responder,
                           HelperServiceStatus status = HelperServiceStatus::enabled)
        : server(std::move(responder)), service(std::make_shared<RecordingHelperService>(status)) {}

    // The callbacks capture this fixture, so a client built from them must not outlive it. The
    // probe limit is copied here and has to be set before the client is made, while the move limit
    // is read each time its callback runs. The authorization is a fixed run of one letter, which a
    // test can compare with what the helper received.
    PrivilegedMoveClient::Dependencies dependencies(const fs::path& bundle) {
        return {
            .service = service,
            .socket = server.socket(),
            // This program is its own relay, as the application is.
            .relay = "/proc/self/exe",
            .bundle = bundle,
            .home = home.home(),
            .applications = home.roots().applications,
            .environment = {},
            .pause = [this](std::chrono::milliseconds pause) { pauses.push_back(pause); },
            .moveTimeLimit = [this] { return moveLimit; },
            .probeTimeLimit = probeLimit,
            .authorization = [] { return std::string(Protocol::authorizationBytes, 'a'); },
            .log =
                [this](const std::string& line) {
                    std::lock_guard guard(logLock);
                    logs.push_back(line);
                },
        };
    }
    // Replaces the client made before, so a reference kept from an earlier call dangles after the
    // next one.
    PrivilegedMoveClient& client(const fs::path& bundle) {
        made = std::make_unique<PrivilegedMoveClient>(dependencies(bundle));
        return *made;
    }
    // A bundle inside the applications folder passes mayRepairRegistration, so this client may
    // reload a stale or silent helper. Tests that want no reload give client() a path in
    // Downloads.
    PrivilegedMoveClient& installedClient() { return client(home.roots().applications / "Vantorel.app"); }

    // Hands out a copy made under the lock, because a client used from several threads may log
    // while the test reads.
    std::vector<std::string> logLines() {
        std::lock_guard guard(logLock);
        return logs;
    }
    int versionRequests() const {
        int count = 0;
        for (const auto& request : server.requests()) count += isVersion(request);
        return count;
    }
    // Whatever is not a version probe counts as a move, so the two counts add up to the requests
    // received.
    int moveRequests() const { return static_cast<int>(server.requests().size()) - versionRequests(); }

    fixtures::TempHome home;
    FakeHelperServer server;
    std::shared_ptr<RecordingHelperService> service;
    // Long enough for any answer on a loaded machine; tests of silence
    // shorten them (a silent helper stays silent, whatever the limit).
    std::chrono::milliseconds probeLimit = 30s;
    std::chrono::milliseconds moveLimit = 30s;
    std::vector<std::chrono::milliseconds> pauses;
    std::mutex logLock;
    std::vector<std::string> logs;
    // Declared last and so destroyed first: the client goes away while the lock, the logs and the
    // limits its callbacks use still exist.
    std::unique_ptr<PrivilegedMoveClient> made;
};

// A helper answering version "8" and moving whatever the test's reply says.
FakeHelperServer::Responder readyHelper(std::function<FakeHelperServer::Answer(const Request&)> onMove) {
    // Version 8 is the one the client wants, so reconciliation passes at the first probe without a
    // reload and just the moves reach the test's own reply.
    return [onMove = std::move(onMove)](const Request& request) {
        return isVersion(request) ? FakeHelperServer::version("8") : onMove(request);
    };
}

// ---- Reconciliation ------------------------------------------------------------------

TEST(HelperReconciliation, ACopyInDownloadsNeverRepairsAStaleHelperNorSendsTheMove) {
    // Version 7 is stale against the wanted 8, and a bundle in Downloads may not touch the
    // registration. The client therefore probes once, logs why it stops and returns no result,
    // which means that the move was not sent.
    ClientFixture fixture([](const Request&) { return FakeHelperServer::version("7"); });
    auto& client = fixture.client(fixture.home.path("Downloads/Vantorel.app"));

    EXPECT_EQ(client.moveToTrash({fixture.home.path("Library/A")}), std::nullopt);
    EXPECT_EQ(fixture.logLines(),
              std::vector<std::string>{"helper not ready and this copy of Vantorel may not reload it"});
    EXPECT_TRUE(fixture.service->calls().empty());
    EXPECT_EQ(fixture.versionRequests(), 1);
    EXPECT_EQ(fixture.moveRequests(), 0);
    // A stale helper did answer, so it does not count as unresponsive.
    EXPECT_FALSE(client.isUnresponsive());
}

TEST(HelperReconciliation, AnInstalledCopyReloadsASilentHelperOnceThenCallsItUnresponsive) {
    ClientFixture fixture([](const Request&) { return FakeHelperServer::silence(); });
    // The service reports enabled again after the reload, which is what leads the client to probe
    // a second time.
    fixture.service->setAfterRegistering(HelperServiceStatus::enabled);
    // The limit must outlast the relay's start, a whole sanitized test
    // program, or the version asked never reaches the helper to be counted.
    fixture.probeLimit = 3s;
    auto& client = fixture.installedClient();
    std::vector<bool> observed;
    // Installed before reconciling, so that the change to unresponsive is seen. The list at the
    // end shows that it was reported once, not once for each failed probe.
    client.setUnresponsiveObserver([&](bool unresponsive) { observed.push_back(unresponsive); });

    EXPECT_FALSE(client.reconcileVersion());
    // One probe comes before the reload and one after it. The half second between them goes to the
    // recorded pause callback, so the test does not wait for it.
    EXPECT_EQ(fixture.versionRequests(), 2);
    EXPECT_EQ(fixture.service->calls(), (std::vector<std::string>{"unregister", "register"}));
    EXPECT_EQ(fixture.pauses, std::vector<std::chrono::milliseconds>{500ms});
    EXPECT_EQ(fixture.logLines(),
              (std::vector<std::string>{
                  "enabled helper is unreachable, reloading",
                  "helper not ready after reload (installed unreachable, want 8), not sending the move"}));
    EXPECT_TRUE(client.isUnresponsive());
    EXPECT_EQ(observed, std::vector<bool>{true});
}

TEST(HelperReconciliation, AHelperAnsweringTheVersionIsReadyWithoutALogLine) {
    // Atomic because the server reads it while answering, apart from the code of the test that
    // sets it.
    std::atomic<bool> answers{false};
    ClientFixture fixture(
        [&](const Request&) { return answers ? FakeHelperServer::version("8") : FakeHelperServer::closeUnanswered(); });
    fixture.service->setAfterRegistering(HelperServiceStatus::enabled);
    auto& client = fixture.installedClient();
    // Brings the client into the unresponsive state first, with its reload and log lines, so that
    // the later probe has something to clear.
    ASSERT_FALSE(client.reconcileVersion());
    ASSERT_TRUE(client.isUnresponsive());

    answers = true;
    // The failed round has already logged and called the service, so the good round is judged by
    // what it adds, which must be nothing.
    const auto logsBefore = fixture.logLines().size();
    const auto callsBefore = fixture.service->calls().size();
    EXPECT_TRUE(client.reconcileVersion());
    EXPECT_FALSE(client.isUnresponsive());
    EXPECT_EQ(fixture.logLines().size(), logsBefore);
    EXPECT_EQ(fixture.service->calls().size(), callsBefore);
}

TEST(HelperReconciliation, AHelperWaitingForApprovalIsNeverContacted) {
    ClientFixture fixture([](const Request&) { return FakeHelperServer::version("8"); },
                          HelperServiceStatus::requiresApproval);
    // The status alone decides here: the helper would answer with the right version, yet the
    // client returns before it opens a connection and logs nothing.
    auto& client = fixture.installedClient();
    EXPECT_EQ(client.moveToTrash({fixture.home.path("Library/A")}), std::nullopt);
    EXPECT_EQ(fixture.server.connectionCount(), 0);
    EXPECT_TRUE(fixture.logLines().empty());
}

TEST(HelperReconciliation, AReloadThatEndsWaitingForApprovalProbesNoMore) {
    ClientFixture fixture([](const Request&) { return FakeHelperServer::version("7"); });
    fixture.service->setAfterRegistering(HelperServiceStatus::requiresApproval);
    // A failed unregister does not stop the reload. The client logs the failure and still
    // registers, so both calls are recorded.
    fixture.service->setUnregisterError("no");
    auto& client = fixture.installedClient();
    EXPECT_FALSE(client.reconcileVersion());
    // The one probe is the one that found version 7. After registering, the status is
    // requiresApproval, so there is no second probe and no line about a helper that is not ready
    // after the reload.
    EXPECT_EQ(fixture.versionRequests(), 1);
    EXPECT_EQ(fixture.logLines(),
              (std::vector<std::string>{"stale helper 7 (want 8), reloading", "helper unregister() failed \u2014 no",
                                        "could not remove the helper registration before "
                                        "reloading it"}));
    EXPECT_EQ(fixture.service->calls(), (std::vector<std::string>{"unregister", "register"}));
}

TEST(HelperReconciliation, OnlyCopiesInTheApplicationsFoldersMayRepair) {
    const fs::path home = "/home/alex";
    const fs::path applications = "/Applications";
    // The table below holds references to these two environments, so they have to live as long as
    // it does.
    const TestHost::Environment none;
    const TestHost::Environment testHost{{"XCTestSessionIdentifier", "x"}};
    // The path is compared by whole components after its dots are resolved:
    // /Applications/Tools/../Vantorel.app counts as /Applications/Vantorel.app, while
    // /ApplicationsX merely shares a prefix and is turned down. The applications folder itself is
    // not a bundle inside it. A test host's environment rules out a repair even from the right
    // place.
    const struct {
        fs::path bundle;
        const TestHost::Environment& environment;
        bool mayRepair;
    } cases[] = {
        {"/Applications/Vantorel.app", none, true},
        {"/Applications/Tools/../Vantorel.app", none, true},
        {"/home/alex/Applications/Utilities/Vantorel.app", none, true},
        {"/home/alex/ApplicationsOld/Vantorel.app", none, false},
        {"/home/alex/Downloads/Vantorel.app", none, false},
        {"/ApplicationsX/Vantorel.app", none, false},
        {"/Applications", none, false},
        {"/Applications/Vantorel.app", testHost, false},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(PrivilegedMoveClient::mayRepairRegistration(entry.bundle, home, applications, entry.environment),
                  entry.mayRepair)
            << entry.bundle;
}

// ---- Registration ----------------------------------------------------------------------

TEST(HelperRegistration, ReportsTheStatusAfterTheAttemptAndComplainsOnlyWhenItWasOff) {
    using Kind = PrivilegedMoveClient::Registration::Kind;
    // An absent status after the attempt means that registering changes nothing. A failure carries
    // the number of the status found afterwards, so notFound gives "status 3" and an unchanged
    // notRegistered gives "status 0"; the other two outcomes carry no text.
    const struct {
        HelperServiceStatus before;
        std::optional<HelperServiceStatus> after;
        PrivilegedMoveClient::Registration expected;
        bool logs;
    } cases[] = {
        {HelperServiceStatus::enabled, std::nullopt, {Kind::enabled, HelperServiceStatus::enabled, ""}, false},
        {HelperServiceStatus::notRegistered,
         HelperServiceStatus::requiresApproval,
         {Kind::requiresApproval, HelperServiceStatus::requiresApproval, ""},
         true},
        {HelperServiceStatus::notRegistered,
         HelperServiceStatus::notFound,
         {Kind::failed, HelperServiceStatus::notFound, "status 3"},
         true},
        {HelperServiceStatus::notRegistered,
         std::nullopt,
         {Kind::failed, HelperServiceStatus::notRegistered, "status 0"},
         true},
    };
    for (const auto& entry : cases) {
        ClientFixture fixture([](const Request&) { return FakeHelperServer::version("8"); }, entry.before);
        fixture.service->setAfterRegistering(entry.after);
        // Registering fails in each case, including the one that starts enabled. There the error
        // must stay out of the log, because the helper is on anyway, and the result must still
        // read enabled.
        fixture.service->setRegisterError("refused");
        EXPECT_EQ(fixture.installedClient().registerHelper(), entry.expected);
        const auto expectedLogs = entry.logs ? std::vector<std::string>{"helper register() threw \u2014 refused"}
                                             : std::vector<std::string>{};
        EXPECT_EQ(fixture.logLines(), expectedLogs);
    }
}

// ---- Moves -------------------------------------------------------------------------------

TEST(PrivilegedMoves, EachRequestWaitsUntilTheOneBeforeItHasBeenAnswered) {
    // The helper holds back its answer to the first move until this gate opens, which keeps the
    // second move queued for as long as the test needs. The future is shared because the responder
    // is stored as a copyable function.
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    ClientFixture fixture(readyHelper([opened](const Request& request) {
        if (request.paths == std::vector<std::string>{"/first"}) opened.wait();
        return FakeHelperServer::reply(moveReply(request.paths));
    }));
    auto& client = fixture.installedClient();

    std::optional<PrivilegedMoveResult> first, second;
    std::thread one([&] { first = client.moveToTrash({"/first"}); });
    // The second thread starts after the first move has reached the helper; otherwise either of
    // them could be first in line.
    ASSERT_TRUE(fixture.server.waitForEvent([](const std::string& event) { return event.ends_with(" /first"); }));
    std::thread two([&] { second = client.moveToTrash({"/second"}); });
    // Waits until the second move is seen in the queue, at least 30 seconds in the worst case,
    // since 30,000 rounds sleep 1 ms each. Opening the gate earlier could let the first move
    // finish before the second had to wait.
    for (int spins = 0; client.waitingMoves() == 0 && spins < 30'000; ++spins) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(client.waitingMoves(), 1u);
    gate.set_value();
    one.join();
    two.join();

    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->moved, Paths{"/first"});
    EXPECT_EQ(second->moved, Paths{"/second"});
    const auto events = fixture.server.events();
    const auto answeredFirst =
        std::find(events.begin(), events.end(), "answered moveToTrashWithAuthorizationWithPaths");
    // The search starts at the first answer, so it skips the first move's own probe. Had the
    // second move probed too early, its event would lie before this point and the search would run
    // to the end.
    const auto secondProbe = std::find(answeredFirst, events.end(), "helperVersionWithReply");
    EXPECT_NE(secondProbe, events.end()) << "the second request reconciled before the first was answered";
}

TEST(PrivilegedMoves, SendsEachItemOnceAndAnswersOnlyWhatWasAsked) {
    ClientFixture fixture(readyHelper([](const Request&) {
        // The reply names a path nobody asked for in each of its lists, next to one that was asked
        // for. The client has to drop /unasked everywhere.
        return FakeHelperServer::reply(Protocol::encodeMoveReply(
            Protocol::Operation::moveToTrashWithAuthorization,
            {{"/a", "/unasked"}, {"/a", "/unasked"}, {{"/b", 13}, {"/unasked", 1}}, HelperMoveRefusal::accepted}));
    }));
    const auto result = fixture.installedClient().moveToTrash({"/a", "/b", "/a/", "/a", "/c"});
    ASSERT_TRUE(result.has_value());
    const auto requests = fixture.server.requests();
    // The version probe is request 0 and the move is request 1. Of the five paths given, three are
    // sent: /a/ and the second /a both count as the first /a, and the order of first appearance is
    // kept.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].paths, (std::vector<std::string>{"/a", "/b", "/c"}));
    EXPECT_EQ(requests[1].authorization, std::string(Protocol::authorizationBytes, 'a'));
    EXPECT_EQ(result->moved, Paths{"/a"});
    // The reply says nothing about /c, so it counts as failed but has no failure code. /b failed
    // with the code 13 that the helper gave.
    EXPECT_EQ(result->failed, (Paths{"/b", "/c"}));
    EXPECT_TRUE(result->indeterminate.empty());
    EXPECT_EQ(result->ownershipIncomplete, Paths{"/a"});
    EXPECT_EQ(result->failureCodes, (std::map<fs::path, int>{{"/b", 13}}));
    EXPECT_TRUE(result->helperAvailable);
}

TEST(PrivilegedMoves, RefusalsReadByTheirNumberAndUnknownNumbersReadAccepted) {
    // The numbers 9 and -2 stand for no known refusal, so the reply is read as accepted and its
    // moved list still counts: /a moved and /b failed. With a known refusal and nothing moved,
    // both paths fail.
    const struct {
        int number;
        std::vector<std::string> moved;
        HelperMoveRefusal refusal;
        Paths failed;
    } cases[] = {
        {1, {}, HelperMoveRefusal::notAdministrator, {"/a", "/b"}},
        {4, {}, HelperMoveRefusal::approvalUnavailable, {"/a", "/b"}},
        {9, {"/a"}, HelperMoveRefusal::accepted, {"/b"}},
        {-2, {"/a"}, HelperMoveRefusal::accepted, {"/b"}},
    };
    for (const auto& entry : cases) {
        ClientFixture fixture(readyHelper([&](const Request&) {
            return FakeHelperServer::reply(moveReply(entry.moved, R"(,"refusal":)" + std::to_string(entry.number)));
        }));
        const auto result = fixture.installedClient().moveToTrash({"/a", "/b"});
        ASSERT_TRUE(result.has_value()) << entry.number;
        EXPECT_EQ(result->refusal, entry.refusal) << entry.number;
        EXPECT_EQ(result->failed, entry.failed) << entry.number;
        EXPECT_TRUE(result->failureCodes.empty());
        EXPECT_TRUE(result->helperAvailable);
    }
}

TEST(PrivilegedMoves, SilenceAndABrokenConnectionLeaveEveryItemIndeterminate) {
    for (const bool silent : {true, false}) {
        ClientFixture fixture(readyHelper([silent](const Request&) {
            return silent ? FakeHelperServer::silence() : FakeHelperServer::closeUnanswered();
        }));
        // Silence ends at the limit; a broken connection is seen at once, and
        // a loaded machine must not let the limit run out before it is.
        fixture.moveLimit = silent ? 50ms : 30s;
        // Once a move has been sent, a missing answer does not tell whether it was carried out, so
        // the paths are neither moved nor failed. The helper still counts as available because it
        // answered the version probe just before.
        const auto result = fixture.installedClient().moveToTrash({"/a", "/b", "/c"});
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->indeterminate, (Paths{"/a", "/b", "/c"})) << silent;
        EXPECT_TRUE(result->moved.empty() && result->failed.empty());
        EXPECT_TRUE(result->helperAvailable);
        const auto logs = fixture.logLines();
        if (silent) {
            EXPECT_TRUE(logs.empty());
        } else {
            // The broken connection leaves one log line, whereas running into the time limit
            // leaves none.
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_TRUE(logs[0].starts_with("helper XPC error \u2014 ")) << logs[0];
        }
    }
}

TEST(PrivilegedMoves, TheDefaultAuthorizationNamesThisProcessInThirtyTwoBytes) {
    ClientFixture fixture(
        readyHelper([](const Request& request) { return FakeHelperServer::reply(moveReply(request.paths)); }));
    auto dependencies = fixture.dependencies(fixture.home.roots().applications / "Vantorel.app");
    // Without a callback the client makes its own authorization, which begins with the process
    // number and a colon and is filled to the protocol's fixed length.
    dependencies.authorization = nullptr;
    PrivilegedMoveClient client(std::move(dependencies));
    ASSERT_TRUE(client.moveToTrash({"/a"}).has_value());
    // The version probe goes first, so the last request is the move, the one that carries an
    // authorization.
    const auto authorization = fixture.server.requests().back().authorization;
    ASSERT_TRUE(authorization.has_value());
    EXPECT_EQ(authorization->size(), Protocol::authorizationBytes);
    EXPECT_TRUE(authorization->starts_with(std::to_string(::getpid()) + ":"));
}

TEST(PrivilegedMoves, AdministratorsWaitFiveMinutesEveryoneElseThirtyFive) {
    // Decides by name and ignores the number. A user without a record cannot be looked up and gets
    // the longer limit, 2,100 seconds or 35 minutes, just like a user who is not an administrator.
    const auto administrator = [](const std::string& name, std::uint32_t) { return name == "alex"; };
    EXPECT_EQ(PrivilegedMoveClient::moveTimeLimit(UserRecord{"alex", 1000, "/home/alex"}, administrator), 300s);
    EXPECT_EQ(PrivilegedMoveClient::moveTimeLimit(UserRecord{"sam", 1001, "/home/sam"}, administrator), 2'100s);
    EXPECT_EQ(PrivilegedMoveClient::moveTimeLimit(std::nullopt, administrator), 2'100s);
}

// ---- The connection ------------------------------------------------------------------

TEST(HelperConnection, TrustsOnlyASocketInAFolderRootAloneMayChange) {
    fixtures::TempHome home;
    // Reading by others is fine, as 0755 shows, but write permission for the group or for others
    // is not. The sticky bit does not make up for it, and a folder of another owner fails even
    // with a good mode.
    const struct {
        const char* folder;
        mode_t mode;
        uid_t owner;
        bool trusted;
    } cases[] = {
        {"private", 0700, 0, true},        {"shared", 0755, 0, true},   {"groupWritable", 0775, 0, false},
        {"worldWritable", 0777, 0, false}, {"sticky", 01777, 0, false}, {"someoneElses", 0755, 4242, false},
    };
    for (const auto& entry : cases) {
        const fs::path folder = home.base() / entry.folder;
        fs::create_directory(folder);
        // The mode is set explicitly because create_directory is subject to the umask. Giving a
        // folder to another owner needs privilege, so without it the test stops at the next line.
        ASSERT_EQ(::chmod(folder.c_str(), entry.mode), 0);
        ASSERT_EQ(::chown(folder.c_str(), entry.owner, 0), 0);
        EXPECT_EQ(!HelperConnection::folderProblem(folder / "helper.sock").has_value(), entry.trusted) << entry.folder;
    }
    // The link leads to a folder that passed above, so the refusal comes from the link itself.
    fs::create_directory_symlink(home.base() / "private", home.base() / "link");
    EXPECT_TRUE(HelperConnection::folderProblem(home.base() / "link/helper.sock").has_value());
    EXPECT_TRUE(HelperConnection::folderProblem(home.base() / "missing/helper.sock").has_value());
}

TEST(HelperConnection, NothingIsSentThroughASocketInAFolderOthersMayChange) {
    ClientFixture fixture(
        readyHelper([](const Request& request) { return FakeHelperServer::reply(moveReply(request.paths)); }));
    // The helper would answer properly, so the folder's mode is the one thing that keeps the
    // client from connecting.
    ASSERT_EQ(::chmod(fixture.server.folder().c_str(), 0777), 0);
    auto& client = fixture.installedClient();
    EXPECT_EQ(client.moveToTrash({"/a"}), std::nullopt);
    EXPECT_EQ(fixture.server.connectionCount(), 0);
}

// ---- The relay ----------------------------------------------------------------------

TEST(HelperRelay, ARelayThatCannotStartOrEndsAtOnceReadsAsAnUnreachableHelper) {
    const struct {
        const char* name;
        // Each change breaks one dependency of a client that would otherwise work.
        std::function<void(PrivilegedMoveClient::Dependencies&, const fs::path&)> change;
    } cases[] = {
        {"no helper at the socket",
         [](auto& dependencies, const fs::path& base) { dependencies.socket = base / "nobody/helper.sock"; }},
        {"no relay executable",
         [](auto& dependencies, const fs::path& base) { dependencies.relay = base / "missing"; }},
        {"a relay that ends without a word",
         [](auto& dependencies, const fs::path&) { dependencies.relay = "/bin/true"; }},
    };
    for (const auto& entry : cases) {
        ClientFixture fixture(
            readyHelper([](const Request& request) { return FakeHelperServer::reply(moveReply(request.paths)); }));
        // Creates the empty folder with the attributes of the server's own folder, so that the
        // first case fails for want of a socket and not because of the folder's mode.
        fs::create_directory(fixture.home.base() / "nobody", fixture.server.folder());
        // A copy in Downloads may not reload the helper, so one failed probe is enough to call it
        // unresponsive.
        auto dependencies = fixture.dependencies(fixture.home.home() / "Downloads/Vantorel.app");
        entry.change(dependencies, fixture.home.base());
        PrivilegedMoveClient client(std::move(dependencies));
        EXPECT_EQ(client.moveToTrash({"/a"}), std::nullopt) << entry.name;
        EXPECT_TRUE(client.isUnresponsive()) << entry.name;
        EXPECT_EQ(fixture.server.connectionCount(), 0) << entry.name;
    }
}

// The helper hears only the relay, whose environment is clean whoever
// started it: a relay serves only the program it is a copy of, and only
// while nothing was loaded into that program from its environment. Anyone
// else is turned away before the helper hears of them.
TEST(HelperRelay, ARelayServesOnlyTheProgramItIsACopyOfWithNothingPreloaded) {
    // The probe as a client of its own, its Trash beside the fake helper.
    const auto probeRun = [](const FakeHelperServer& server, const std::string& environment) {
        // The shell runs the probe through env, which sets the variable for that process alone.
        // Its output is thrown away: the result is 0 when the probe exits with 0, which it does
        // even when the relay is refused, so the cases are judged by what the server saw.
        const std::string command = "env " + environment + " '" + std::string(VANTOREL_HELPER_CLIENT_PROBE) + "' '" +
                                    server.socket().string() + "' '" + (server.folder() / "Trash").string() +
                                    "' enabled /a >/dev/null 2>&1";
        return std::system(command.c_str());
    };
    const struct {
        const char* name;
        std::function<void(const FakeHelperServer& server)> start;
        bool served;
    } cases[] = {
        {"a copy of this program, started by it",
         [](const FakeHelperServer& server) { (void)HelperRelay::open("/proc/self/exe", server.socket()); }, true},
        {"another program, started by this one",
         [](const FakeHelperServer& server) {
             // Opening yields either a connection or a text saying what went wrong; a relay that
             // is another program gives the text.
             auto opened = HelperRelay::open(VANTOREL_HELPER_CLIENT_PROBE, server.socket());
             EXPECT_TRUE(std::holds_alternative<std::string>(opened));
         },
         false},
        {"a copy of the probe, started by the probe",
         [&](const FakeHelperServer& server) { EXPECT_EQ(probeRun(server, "VANTOREL_RELAY_TEST=1"), 0); }, true},
        {"a copy of the probe, started by the probe under LD_PRELOAD",
         [&](const FakeHelperServer& server) {
             EXPECT_EQ(probeRun(server, "LD_PRELOAD=/nonexistent/libspeaksforme.so"), 0);
         },
         false},
        {"a copy of the probe, started by the probe under LD_AUDIT",
         [&](const FakeHelperServer& server) { EXPECT_EQ(probeRun(server, "LD_AUDIT=/nonexistent/libaudit.so"), 0); },
         false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        FakeHelperServer server(readyHelper([](const Request&) { return FakeHelperServer::reply(moveReply({})); }));
        entry.start(server);
        if (entry.served) {
            // A served relay connects in its own time, so the test waits for the event. In the
            // refused cases the start has already reported failure or the probe has exited, so the
            // counts are read at once.
            EXPECT_TRUE(server.waitForEvent([](const std::string& event) { return event == "connect"; }));
        } else {
            EXPECT_EQ(server.connectionCount(), 0);
            EXPECT_TRUE(server.requests().empty());
        }
    }
}

// What the application's environment holds reaches neither the relay nor,
// through it, the helper: the loader's variables least of all.
TEST(HelperRelay, TheRelaysEnvironmentHoldsOnlyTheSanitizersSettings) {
    const fixtures::SocketFolder sockets;
    const fs::path& folder = sockets.path();
    // A helper's socket that never accepts: the relay connects (the kernel
    // queues it) and waits there.
    auto listening = HelperListener::listenAt((folder / "helper.sock").string());
    ASSERT_TRUE(std::holds_alternative<Descriptor>(listening));
    const std::pair<const char*, const char*> dirty[] = {
        {"LD_LIBRARY_PATH", "/nowhere"}, {"LD_PRELOAD", "/nowhere/libx.so"}, {"VANTOREL_RELAY_TEST_MARK", "inherited"}};
    // The loader reads its variables when a program starts, so setting them now leaves this
    // running test alone and would matter to the relay it starts. They are removed as soon as the
    // relay has been opened.
    for (const auto& [name, value] : dirty) ::setenv(name, value, 1);
    auto opened = HelperRelay::open("/proc/self/exe", folder / "helper.sock");
    for (const auto& [name, value] : dirty) ::unsetenv(name);
    auto* connection = std::get_if<HelperRelay::Connection>(&opened);
    ASSERT_NE(connection, nullptr) << std::get<std::string>(opened);

    // The kernel shows here the environment the relay was started with. The connection stays open
    // meanwhile, so that the relay is still there to be read.
    std::ifstream environ("/proc/" + std::to_string(connection->relay()) + "/environ");
    ASSERT_TRUE(environ.is_open()) << "the relay's environment could not be read";
    std::vector<std::string> names;
    // Entries end in a zero byte, not a newline, and the name is the part before the first equals
    // sign.
    for (std::string entry; std::getline(environ, entry, '\0');)
        if (!entry.empty()) names.push_back(entry.substr(0, entry.find('=')));
    const std::set<std::string> sanitizerSettings{"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"};
    for (const auto& name : names) EXPECT_TRUE(sanitizerSettings.contains(name)) << name << " reached the relay";
}

// A number with room for one descriptor beside it, as one message on a
// local socket.
struct DescriptorMessage {
    explicit DescriptorMessage(pid_t number = 0) : number(number) {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    // The message points at this object's own number and control buffer, so a copy would still
    // point into the original.
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;

    pid_t number;
    iovec data{&number, sizeof number};
    // CMSG_SPACE covers the header and its padding as well as the descriptor, and the alignment
    // lets the bytes be read as a cmsghdr.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    msghdr message{};
};

// Hands a descriptor and a number to the other end of a local socket.
bool sendDescriptor(int channel, int descriptor, pid_t number) {
    // The kernel gives the receiver a descriptor of its own for the same open socket, so the
    // sender's stays open. The number travels as ordinary data, of which a stream socket needs at
    // least one byte to carry a descriptor.
    DescriptorMessage sent(number);
    cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
    return ::sendmsg(channel, &sent.message, 0) == static_cast<ssize_t>(sizeof number);
}

// A closed channel, a short read or a message without a descriptor gives an invalid Descriptor and
// the number 0, so callers have to check valid(). On success the returned Descriptor owns what was
// received.
std::pair<Descriptor, pid_t> receiveDescriptor(int channel) {
    DescriptorMessage received;
    if (::recvmsg(channel, &received.message, MSG_CMSG_CLOEXEC) != static_cast<ssize_t>(sizeof received.number))
        return {};
    cmsghdr* header = CMSG_FIRSTHDR(&received.message);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return {};
    int descriptor = -1;
    std::memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
    return {Descriptor(descriptor), received.number};
}

TEST(HelperRelay, ARelayEndsWhenTheProcessThatStartedItDiesThoughItsEndStaysOpen) {
    const fixtures::SocketFolder sockets;
    const fs::path& folder = sockets.path();
    // A helper's socket that never accepts: the relay connects (the kernel
    // queues it) and then waits for frames that never come.
    auto listening = HelperListener::listenAt((folder / "helper.sock").string());
    ASSERT_TRUE(std::holds_alternative<Descriptor>(listening));
    int channel[2];
    // Close-on-exec keeps the relay from inheriting the channel, which would hold it open after
    // the child has gone.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
    Descriptor ours(channel[0]), theirs(channel[1]);

    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    // The child takes the application's part: it starts the relay, passes its end of the
    // connection to the test and sleeps until killed. On failure it leaves through _exit, which
    // skips the test program's own cleanup.
    if (parent == 0) {
        // The application's end of the pair goes to the test as well, so
        // only the parent's death can end the relay.
        auto opened = HelperRelay::open("/proc/self/exe", folder / "helper.sock");
        auto* connection = std::get_if<HelperRelay::Connection>(&opened);
        if (connection == nullptr || !sendDescriptor(theirs.get(), connection->get(), connection->relay())) _exit(1);
        for (;;) ::pause();
    }
    // With this copy closed, a child that fails early closes the channel, and the receive below
    // returns empty instead of waiting forever.
    theirs.close();
    auto [applicationEnd, relay] = receiveDescriptor(ours.get());
    ASSERT_TRUE(applicationEnd.valid());
    // The relay is the child's child, so waitpid cannot watch it from here. A pidfd becomes
    // readable when the process ends and, opened while the relay runs, keeps meaning that process
    // even if its number is used again.
    Descriptor relayHandle(static_cast<int>(::syscall(SYS_pidfd_open, relay, 0)));
    ASSERT_TRUE(relayHandle.valid());
    pollfd ended{relayHandle.get(), POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 0), 0) << "the relay runs while its parent does";

    ::kill(parent, SIGKILL);
    int status = 0;
    // Collects the killed child, so the wait for the relay starts when its parent is certainly
    // dead.
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    // Bounded only so a broken relay cannot hang the run.
    const bool gone = ::poll(&ended, 1, 60'000) == 1;
    EXPECT_TRUE(gone) << "the relay outlived the process that started it";
    if (!gone) ::syscall(SYS_pidfd_send_signal, relayHandle.get(), SIGKILL, nullptr, 0);
}

}  // namespace
