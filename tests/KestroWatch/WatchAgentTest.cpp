// The agent in process, on a clock the test moves and without a bus.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>

#include "KestroWatch/WatchAgent.h"
#include "Services/RemovedApps/RemovedAppHandoff.h"
#include "support/ManualWatchClock.h"
#include "support/PrivateSessionBus.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
namespace Handoff = vantorel::RemovedAppHandoff;
using namespace std::chrono_literals;

// Counts the pongs the agent sends.
class PongCounter : public QObject {
    Q_OBJECT
public:
    int pongs = 0;
public Q_SLOTS:
    void pong(const QString&) { ++pongs; }
};

namespace {

// The agent's watcher reports through the event loop, so a test has to run the loop while it
// waits; sleeping would not let the condition come true.
bool waitForAgent(const std::function<bool()>& done) {
    return fixtures::runEventLoopUntil(done, 10s).finished;
}

// Runs a real agent on a temporary folder tree that holds one installed app, Foo. What the agent
// would do to the outside, opening the application or exiting, is recorded in `opened` and
// `exits`, so the agent object lives on after an exit and tests can look at it.
class AgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = home.makeFolder("Applications");
        foo = home.tree().writeAppBundle(root.string(), "Foo", "com.example.foo");
        bundle = home.makeFolder("Tools/Brisklet.app");
        ownPath = home.writeFile("Tools/Brisklet.app/Contents/MacOS/local.vantorel.watch", "agent");
        roots = {root};
    }

    // `ownPath` and `handoffRoot` are copied here, so a test that wants another executable path
    // must set it before this call. `roots`, `now` and `copyIsComplete` are read through `this` at
    // each use and may change while the agent runs.
    WatchAgent::Environment environment() {
        WatchAgent::Environment environment;
        environment.ownPath = ownPath.string();
        environment.handoffRoot = handoffRoot;
        environment.roots = [this] { return roots; };
        environment.otherCopyExists = [](const InstalledApp&) { return false; };
        environment.openApplication = [this](const fs::path& app) { opened.push_back(app); };
        environment.newCopyIsComplete = [this](const fs::path&) { return copyIsComplete; };
        environment.exit = [this](int status) { exits.push_back(status); };
        // Two separate times: `now` is the date used with the handoff records and stays put, while
        // `clock` drives the timers and moves when a test advances it.
        environment.now = [this] { return now; };
        environment.clock = clock;
        environment.watcherOptions.eventLatency = 0ms;
        return environment;
    }

    // Foo has to be in the index before a test moves it, or the watcher would have no known app to
    // miss. A failed assertion here leaves this helper but not the calling test.
    void startAndWaitForIndex(WatchAgent& agent) {
        agent.begin();
        ASSERT_NE(agent.watcher(), nullptr);
        ASSERT_TRUE(waitForAgent([&] { return agent.watcher()->index().apps.size() == 1; }));
    }

    // Builds a departure by hand, so `handle` can be tested without moving a file or waiting for
    // the watcher. The name and bundle ID come from the path: `Gone.app` gives `Gone` and
    // `com.example.Gone`.
    ApplicationsFolderWatcher::Departure departureOf(const fs::path& path, bool stillExists = false) {
        InstalledApp app;
        app.name = path.stem().string();
        app.bundleURL = path;
        app.bundleID = "com.example." + app.name;
        return {app, 9, stillExists, {}, RemovedAppWatchPolicy::DepartureKind::deleted};
    }

    // Moves Foo away and lets the agent's watcher rebuild.
    void moveFoo(WatchAgent& agent, const fs::path& to) {
        // Steps the clock past any earlier activity, so that a last activity equal to the current
        // time can only come from the rename below.
        clock->advance(1ms);
        fs::rename(foo, to);
        ASSERT_TRUE(waitForAgent([&] { return agent.watcher()->lastActivity() == clock->now(); }));
        // The wait above runs the event loop but leaves the manual clock where it is; timers due
        // within the next 50 ms need this step to fire.
        clock->advance(50ms);
    }

    void moveFooAndWaitForFollow(WatchAgent& agent) {
        // The target is neither a Trash nor one of the roots. The agent keeps following such a
        // move for a while instead of handing it off at once.
        moveFoo(agent, home.makeFolder("Elsewhere") / "Foo.app");
        ASSERT_TRUE(waitForAgent([&] { return agent.watcher()->isFollowing(); }));
    }

    // Replaces the executable with a new file (a new file number).
    void replaceExecutable() {
        const auto staged = home.writeFile("Tools/staged-agent", "new agent");
        // The rename replaces the old file in one step, so the path is never missing and a check
        // sees a changed file rather than one that is gone.
        fs::rename(staged, ownPath);
    }

    fixtures::TempHome home;
    fs::path root, foo, bundle, ownPath;
    // Its initializer calls `home`, so `home` must stay declared above it: members are initialized
    // in the order of declaration.
    fs::path handoffRoot = home.path("handoff");
    std::vector<fs::path> roots;
    std::shared_ptr<fixtures::ManualWatchClock> clock = std::make_shared<fixtures::ManualWatchClock>();
    Date now = Date{std::chrono::seconds{1'800'000'000}};
    bool copyIsComplete = false;
    std::vector<fs::path> opened;
    std::vector<int> exits;
};

TEST_F(AgentTest, AppMovedToTheTrashIsHandedOffAndTheApplicationOpened) {
    WatchAgent agent(environment());
    startAndWaitForIndex(agent);
    moveFoo(agent, home.makeFolder(".local/share/Trash/files") / "Foo.app");
    ASSERT_TRUE(waitForAgent([&] { return !opened.empty(); }));

    // The agent opens the bundle that encloses its own executable, not the app that was removed.
    EXPECT_EQ(opened, (std::vector<fs::path>{bundle}));
    const auto records = Handoff::pending(handoffRoot, now);
    ASSERT_EQ(records.size(), 1u);
    // The record keeps the path Foo left, while the file number is read from the Trash, where the
    // same folder now lies.
    EXPECT_EQ(records[0],
              (Handoff::Record{
                  foo.string(), "com.example.foo", "Foo",
                  RemovedAppWatchPolicy::fileNumber((home.path(".local/share/Trash/files/Foo.app")).string()), now}));
}

TEST_F(AgentTest, DeparturesNotWorthAReviewLeaveNoRecord) {
    WatchAgent agent(environment());
    startAndWaitForIndex(agent);
    Handoff::ignore(handoffRoot, {root.string() + "/Ignored.app"}, now - 1s);
    agent.handle(departureOf(root / "Ignored.app"));
    agent.handle(departureOf(root / "Present.app", true));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(Handoff::pending(handoffRoot, now).empty());

    // The control: the same kind of departure with neither obstacle is handed off, so the two
    // above were held back by the ignore entry and by still existing.
    agent.handle(departureOf(root / "Gone.app"));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(Handoff::pending(handoffRoot, now).size(), 1u);
}

TEST_F(AgentTest, AnAgentOutsideABundleHandsNothingOff) {
    // No folder above this path is an app bundle, so there is no application to open. It is set
    // before `environment()` copies it.
    ownPath = home.writeFile("Stray/local.vantorel.watch", "agent");
    WatchAgent agent(environment());
    startAndWaitForIndex(agent);
    EXPECT_EQ(agent.containingApp(), std::nullopt);
    agent.handle(departureOf(root / "Gone.app"));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(Handoff::pending(handoffRoot, now).empty());
}

TEST_F(AgentTest, AnAgentStartedFromATrashOnlyListens) {
    ownPath = home.writeFile(".Trash/Brisklet.app/Contents/MacOS/local.vantorel.watch", "agent");
    WatchAgent agent(environment());
    agent.begin();
    EXPECT_EQ(agent.watcher(), nullptr);
    EXPECT_EQ(clock->pendingTimers(), 0u) << "no self-check";
}

TEST_F(AgentTest, ExecutableGoneStopsWatchingAndItsReturnEndsTheAgent) {
    WatchAgent agent(environment());
    startAndWaitForIndex(agent);
    const auto aside = home.path("Tools/aside");
    // The file is moved rather than deleted, so the very same file can come back later.
    fs::rename(ownPath, aside);
    clock->advance(10s);
    EXPECT_NE(agent.watcher(), nullptr) << "first check: changing";
    clock->advance(10s);
    EXPECT_EQ(agent.watcher(), nullptr) << "second check: gone";
    // Called directly because the watcher is gone; the agent itself has to refuse the departure.
    agent.handle(departureOf(root / "Gone.app"));
    EXPECT_TRUE(opened.empty()) << "a silent agent hands nothing off";
    EXPECT_TRUE(exits.empty());

    fs::rename(aside, ownPath);
    // Even the unchanged original file ends the agent once it has been seen as gone; one check is
    // enough.
    clock->advance(10s);
    EXPECT_EQ(exits, (std::vector<int>{0}));
}

TEST_F(AgentTest, ReplacedExecutableEndsTheAgentOnceTheNewCopyIsCompleteOrAfterThirtyChecks) {
    for (const bool complete : {true, false}) {
        exits.clear();
        copyIsComplete = complete;
        WatchAgent agent(environment());
        startAndWaitForIndex(agent);
        replaceExecutable();
        int checks = 0;
        // The limit of 40 lies above the expected 31, so an agent that fails to exit gives a wrong
        // count instead of an endless loop.
        while (exits.empty() && checks < 40) {
            clock->advance(10s);
            ++checks;
        }
        // With an incomplete copy the first check sees the change and thirty more pass before the
        // agent gives up waiting, which makes 31.
        EXPECT_EQ(exits, (std::vector<int>{0})) << complete;
        // One check sees the change, the next finds it settled.
        EXPECT_EQ(checks, complete ? 2 : 31) << complete;
        fs::remove(ownPath);
        ownPath = home.writeFile("Tools/Brisklet.app/Contents/MacOS/local.vantorel.watch", "agent");
    }
}

TEST_F(AgentTest, AReplacedExecutableWaitsForAFollowedDeparture) {
    copyIsComplete = true;
    WatchAgent agent(environment());
    startAndWaitForIndex(agent);
    moveFooAndWaitForFollow(agent);
    replaceExecutable();
    // Two checks at ten seconds each would be enough to exit with a complete copy, so the running
    // follow is what holds the agent back.
    clock->advance(20s);
    EXPECT_TRUE(exits.empty()) << "still following";
    // Brings the total to 70 seconds, past the 60 at which the follow ends.
    clock->advance(50s);
    EXPECT_FALSE(agent.watcher()->isFollowing());
    EXPECT_EQ(exits, (std::vector<int>{0}));
}

TEST_F(AgentTest, OnlyAnotherExistingOwnerEndsTheAgent) {
    WatchAgent agent(environment());
    startAndWaitForIndex(agent);
    const auto link = home.makeSymlink("Linked.app", bundle);
    // None of these three may end the agent: the link leads back to its own executable, the second
    // path does not exist, and the third announcement names no path.
    agent.ownerAnnounced((link / "Contents/MacOS/local.vantorel.watch").string());
    agent.ownerAnnounced(home.path("Missing.app/Contents/MacOS/local.vantorel.watch").string());
    agent.ownerAnnounced(std::nullopt);
    EXPECT_TRUE(exits.empty());
    const auto other = home.writeFile("Other.app/Contents/MacOS/local.vantorel.watch", "agent");
    agent.ownerAnnounced(other.string());
    EXPECT_EQ(exits, (std::vector<int>{0}));
}

TEST_F(AgentTest, ChangedAppFoldersRestartTheWatcherOnceNoFollowRuns) {
    WatchAgent agent(environment());
    startAndWaitForIndex(agent);
    // The address stands for the running watcher: as long as it is unchanged, no restart has
    // happened.
    const auto* first = agent.watcher();
    agent.appFoldersMayHaveChanged();
    EXPECT_EQ(agent.watcher(), first) << "same roots";

    moveFooAndWaitForFollow(agent);
    const auto added = home.makeFolder("More Apps");
    roots.push_back(added);
    agent.appFoldersMayHaveChanged();
    EXPECT_EQ(agent.watcher(), first) << "a follow is running";
    clock->advance(30s);
    EXPECT_EQ(agent.watcher(), first) << "still following at the first retry";
    // The follow ends at 60 s, after the second retry looked: the third
    // restarts the watcher.
    clock->advance(61s);
    ASSERT_NE(agent.watcher(), nullptr);
    // The roots prove the restart where the address could not, since a new watcher may be placed
    // where the old one was.
    EXPECT_EQ(agent.watcher()->roots(), roots);
}

}  // namespace

namespace {

// Each signal carries one string, even when it is empty, so its signature stays the same for every
// member.
QDBusMessage watchSignal(const char* member, const QString& argument) {
    auto signal = QDBusMessage::createSignal(QStringLiteral("/local/vantorel/watch"),
                                             QStringLiteral("local.vantorel.watch"), QString::fromLatin1(member));
    signal << argument;
    return signal;
}

TEST_F(AgentTest, AFloodOfSignalsCostsOneLookupPerSenderAndAPingIsStillAnsweredPromptly) {
    fixtures::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "no private session bus: scripts/bootstrap installs dbus-daemon";
    auto agentEnvironment = environment();
    // Each named connection gets its own unique name on the bus. The gate counts by that name, so
    // the flood and the probe must not share a connection.
    agentEnvironment.bus = bus.connect(QStringLiteral("agent"));
    std::map<std::string, int> lookups;
    // Wraps the real lookup to count its calls. The wrapped lookup is built from the agent's
    // connection, so `bus` has to be set first.
    agentEnvironment.lookUpSender =
        [&, live = WatchAgent::busSenderLookUp(*agentEnvironment.bus)](const std::string& name) {
            ++lookups[name];
            return live(name);
        };
    WatchAgent agent(agentEnvironment);
    startAndWaitForIndex(agent);

    auto listener = bus.connect(QStringLiteral("listener"));
    PongCounter counter;
    ASSERT_TRUE(listener.connect({}, QStringLiteral("/local/vantorel/watch"), QStringLiteral("local.vantorel.watch"),
                                 QStringLiteral("pong"), &counter, SLOT(pong(QString))));
    std::optional<QDBusConnection> flood = bus.connect(QStringLiteral("flood"));
    auto probe = bus.connect(QStringLiteral("probe"));
    const auto floodName = flood->baseService().toStdString();
    const auto probeName = probe.baseService().toStdString();

    // Signals that each cost the agent a question to the bus when it asks at
    // every one; none of them asks for a pong.
    const auto owner = QString::fromStdString(home.path("Other.app/Contents/MacOS/local.vantorel.watch").string());
    QElapsedTimer flooding;
    flooding.start();
    // Sends 20,000 signals without running the event loop in between, so they pile up before the
    // ping goes out.
    for (int index = 0; index < 10'000; ++index) {
        ASSERT_TRUE(flood->send(watchSignal("appFoldersChanged", QString())));
        ASSERT_TRUE(flood->send(watchSignal("owner", owner)));
    }
    QElapsedTimer answered;
    // Started after the flood is sent, so it measures the wait for the pong alone. `flooding`
    // keeps running from the first signal, because lookups are earned over that whole time.
    answered.start();
    ASSERT_TRUE(probe.send(watchSignal("ping", QString())));
    const auto run = fixtures::runEventLoopUntil([&] { return counter.pongs > 0; }, 60s);
    ASSERT_TRUE(run.finished) << "no pong";
    // Asking at every signal left the agent deaf for about fifteen seconds.
    EXPECT_LT(answered.elapsed(), 10'000) << "the agent was deaf while it read the flood";
    // A lookup that the loaded bus did not answer in time is asked again at a
    // later signal, within the gate's lookup rate; one per signal would be
    // 20,000.
    ASSERT_EQ(lookups.size(), 2u);
    EXPECT_GE(lookups[floodName], 1);
    const auto& limits = agentEnvironment.senderLimits;
    // The most the gate can have allowed: the burst plus what the elapsed time earned. A burst of
    // 3 and a rate of 2 would allow 11 lookups after four seconds.
    EXPECT_LE(lookups[floodName],
              limits.lookupBurst + limits.lookupsPerSecond * static_cast<double>(flooding.elapsed()) / 1000.0);
    EXPECT_EQ(lookups[probeName], 1);
    // The owner the flood announced was not created in this test, so 10,000 announcements of it
    // must not end the agent.
    EXPECT_TRUE(exits.empty());

    // Once the flooding connection is gone, nothing of it is kept.
    ASSERT_EQ(agent.senders().knownSenders(), 2u);
    // Qt closes a named connection once its last handle is gone, so this handle must be dropped
    // for the disconnect below to take effect.
    flood.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("flood"));
    EXPECT_TRUE(waitUntil([&] { return agent.senders().knownSenders() == 1; }));
    ASSERT_TRUE(probe.send(watchSignal("ping", QString())));
    // The second pong and the unchanged lookup count show that forgetting the flood left the
    // probe's entry in place.
    EXPECT_TRUE(waitUntil([&] { return counter.pongs == 2; }));
    EXPECT_EQ(lookups[probeName], 1);
}

}  // namespace

#include "WatchAgentTest.moc"
