/*
 * Runs the real store against the faked system and checks what it publishes, stores and asks the
 * worker to do. A test queues readings and seeds the defaults before the store is built, then
 * waits on refresh, remove or downloadAgain until the flow ends. Whatever the user or the system
 * does in the middle of a flow is played from the sleep hook or the worker handler, which the
 * store calls on its way. The order of worker operations matters as much as the outcome, since it
 * shows how far a flow got before it ended.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <qcoro/qcorotask.h>

#include "ModelStoreFakes.h"
#include "Platform/UserDefaults.h"
#include "Services/SystemModels/AppleIntelligenceDownloadBlock.h"
#include "Services/SystemModels/State/AppleIntelligenceModelStore.h"
#include "support/TempHome.h"

using namespace vantorel;
using Store = AppleIntelligenceModelStore;
using Phase = Store::Phase;
using Outcome = AppleIntelligenceOutcome;
using WorkerOutcome = AppleIntelligenceWorker::Outcome;
using Folder = AppleIntelligenceFolderState;
using fixtures::setReading;
using nlohmann::json;
namespace Rules = AppleIntelligenceStoreRules;

namespace {

using modelfakes::catalog;
using modelfakes::FakeSystem;
using modelfakes::GB;
using modelfakes::MiB;
using modelfakes::readingWith;
using modelfakes::RecordingGuidePanel;
using modelfakes::WorkerCall;

// Stores are locals of the tests, so they are destroyed before the system and defaults they use.
class ModelStoreTest : public ::testing::Test {
protected:
    fixtures::TempHome home;
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    FakeSystem system;

    // Profiles are really written to disk, so their folder is placed inside the temporary home.
    ModelStoreTest() { system.profileFolder = home.base() / "runtime" / "local.vantorel.app.profiles"; }

    std::unique_ptr<Store> makeStore(bool supported = true) {
        return std::make_unique<Store>(defaults, system.services(), supported);
    }
    // Keeps the order given, which matters because the removal works through the sets in that
    // order.
    std::vector<AppleIntelligenceModelSet> sets(std::initializer_list<std::size_t> indexes) {
        std::vector<AppleIntelligenceModelSet> result;
        for (auto i : indexes) result.push_back(catalog()[i]);
        return result;
    }
};

}  // namespace

// With support off, refresh must not even call the reader, and both flows must return without a
// worker call or a change of phase.
TEST_F(ModelStoreTest, AnUnsupportedMacReadsNothingAndRefusesBothFlows) {
    auto store = makeStore(false);
    QCoro::waitFor(store->refresh());
    EXPECT_EQ(system.reads, 0);
    EXPECT_FALSE(store->hasTriedReading());
    QCoro::waitFor(store->remove(sets({0})));
    QCoro::waitFor(store->downloadAgain());
    EXPECT_TRUE(system.calls.empty());
    EXPECT_EQ(store->phase(), Phase::idle);
    // An installed block is not enough to make the store relevant when the Mac is unsupported.
    system.setBlocks({"x"});
    EXPECT_FALSE(store->isRelevant());
}

// Two refreshes overlap and the one started first finishes last. Its result is older news by then
// and must be dropped.
TEST_F(ModelStoreTest, ReadingsArePublishedUnlessOvertaken) {
    system.readings = {readingWith({1}), readingWith({0})};
    system.heldRead = 1;
    auto store = makeStore();
    QSignalSpy published(store.get(), &Store::readingChanged);

    auto slow = store->refresh();
    // The first refresh must hold read number 1 before the second starts, or the gate would hold
    // the wrong one.
    system.waitForReads(1);
    QCoro::waitFor(store->refresh());
    ASSERT_TRUE(store->reading());
    // The second refresh took the front of the queue while the first was held, hence the reading
    // with set 1.
    EXPECT_EQ(*store->reading(), readingWith({1}));
    EXPECT_TRUE(store->isRelevant());
    EXPECT_TRUE(store->offersRemove());
    EXPECT_FALSE(store->offersDownloadAgain());

    // The held read now gets the reading with set 0. The signal count stays at 1 and the published
    // reading does not change, which shows it was discarded.
    system.openGate();
    QCoro::waitFor(std::move(slow));
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(*store->reading(), readingWith({1}));
    EXPECT_TRUE(store->hasTriedReading());

    QCoro::waitFor(store->refreshAccounts());
    EXPECT_EQ(store->otherAccounts().size(), 1u);
}

// The default reading has no set present, so nothing arrives and only the age of the request
// decides the outcome.
TEST_F(ModelStoreTest, AnAwaitedDownloadAgesIntoOutcomesAndIsForgottenAfterAWeek) {
    const auto requestedAt = system.wallClock;
    // Saved before the store is built, because the store picks the request up on construction: the
    // assertion below runs before any refresh.
    Rules::saveDownloadRequest(Rules::DownloadRequest::make(requestedAt, readingWith({}).sets), *defaults);
    auto store = makeStore();
    ASSERT_TRUE(store->downloadRequest());

    // At 600 s the download still counts as requested, at 900 s as not started though the request
    // is kept, and at 604,800 s both the outcome and the request are gone.
    const struct {
        std::chrono::seconds age;
        std::optional<Outcome> expected;
        bool kept;
    } steps[] = {
        {std::chrono::seconds{600}, Outcome::downloadRequested(), true},
        {std::chrono::seconds{900}, Outcome::downloadNotStarted(), true},
        {std::chrono::seconds{7 * 24 * 3600}, std::nullopt, false},
    };
    for (const auto& step : steps) {
        // Set from the time of the request rather than added up, so the ages in the table are
        // absolute.
        system.wallClock = requestedAt + step.age;
        QCoro::waitFor(store->refresh());
        EXPECT_EQ(store->lastOutcome(), step.expected) << step.age.count();
        EXPECT_EQ(store->downloadRequest().has_value(), step.kept) << step.age.count();
        // The stored copy must go together with the one in memory, or the next store would take up
        // the old request again.
        EXPECT_EQ(defaults->object(Rules::downloadRequestKey).has_value(), step.kept) << step.age.count();
    }
}

// Set 0 was missing when the request was made and is there in the reading, so the store sees an
// arrival.
TEST_F(ModelStoreTest, ArrivalsKeepTheDownloadRunningUntilTheyHaveSettled) {
    const auto requestedAt = system.wallClock;
    Rules::saveDownloadRequest(Rules::DownloadRequest::make(requestedAt, readingWith({}).sets), *defaults);
    system.readings = {readingWith({0})};
    auto store = makeStore();

    // At 1000 s a request without arrivals would count as not started, as the 900 s step above
    // shows. The arrival noticed by this refresh keeps it running.
    system.wallClock = requestedAt + std::chrono::seconds{1000};
    QCoro::waitFor(store->refresh());
    EXPECT_EQ(store->lastOutcome(), Outcome::downloadRequested());
    EXPECT_EQ(store->arrivalPollInterval(), 20.0);
    EXPECT_TRUE(store->isDownloading());

    // The same reading 300 s later: settled, the watch ends.
    system.wallClock += std::chrono::seconds{300};
    // The single queued reading repeats, so nothing has changed since the last refresh and the
    // arrival counts as settled.
    QCoro::waitFor(store->refresh());
    EXPECT_EQ(store->lastOutcome(), std::nullopt);
    EXPECT_FALSE(defaults->object(Rules::downloadRequestKey));
}

// The full path of a removal: look up each type, write and open a profile, wait for its
// installation, reset set by set, read again, then report and record.
TEST_F(ModelStoreTest, RemovalReleasesEachSetBehindTheProfileAndRecordsIt) {
    // The first reading is the state before the resets, the second the state after them.
    system.readings = {readingWith({0, 2}), readingWith({})};
    // The shown figure rises from 100 to 103 GB and the raw one from 50 to 52 GB, which gives the
    // 3 GB and 2 GB in the outcome.
    system.shown = {100 * GB, 103 * GB, 103 * GB};
    system.raw = {50 * GB, 52 * GB};
    // Left over from an earlier removal; the new names must be added to it, not replace it.
    defaults->set(Rules::removedSetsKey, json::array({catalog()[3].name}));
    int polls = 0;
    auto store = makeStore();
    system.onSleep = [&] {
        // The user installs the profile after a few seconds.
        if (++polls == 3) system.setBlocks({catalog()[0].assetType, catalog()[2].assetType});
        // The first sleep is exempt, so the waiting state is checked from the second one on.
        EXPECT_TRUE(polls > 1 ? store->isWaitingInSettings() : true);
    };

    // Set 4 is not in the reading and drops out, leaving sets 2 and 0 in the caller's order.
    QCoro::waitFor(store->remove(sets({2, 0, 4})));

    // Both types are checked before the first reset, so a failed lookup can still end the run with
    // nothing removed.
    EXPECT_EQ(system.operations(), (std::vector<std::string>{"asset-type", "asset-type", "reset", "reset"}));
    EXPECT_EQ(system.calls[0].request, (json{{"assetSet", catalog()[2].name}}));
    EXPECT_EQ(system.calls[0].timeout, 30);
    // One reset carries one set name, in an array, which is why two sets take two calls.
    EXPECT_EQ(system.calls[2].request, (json{{"assetSets", {catalog()[2].name}}}));
    EXPECT_EQ(system.calls[2].timeout, 120);
    ASSERT_EQ(system.profilesWritten.size(), 1u);
    // The file was only needed for the installation and must be gone once the flow ends.
    EXPECT_FALSE(std::filesystem::exists(system.profilesWritten[0]));
    ASSERT_GE(system.opened.size(), 2u);
    // The profile file is opened first, then the settings pane in which the user installs it.
    EXPECT_NE(system.opened[0].find("file://"), std::string::npos);
    EXPECT_EQ(system.opened[1], "x-apple.systempreferences:com.apple.Profiles-Settings.extension");
    EXPECT_EQ(system.panel->shown, std::vector{SettingsGuidePanel::Guide::installProfile});

    EXPECT_EQ(store->phase(), Phase::idle);
    EXPECT_EQ(store->lastOutcome(), Outcome::removed(2, 3 * GB, 2 * GB));
    // Catalog order, not the order of removal: sets 0 and 2 are merged with the earlier set 3.
    EXPECT_EQ(store->removedSetNames(),
              (std::vector<std::string>{catalog()[0].name, catalog()[2].name, catalog()[3].name}));
    EXPECT_EQ(defaults->object(Rules::removedSetsKey), json(store->removedSetNames()));
    ASSERT_EQ(system.recorded.size(), 1u);
    EXPECT_EQ(std::get<0>(system.recorded[0]), sets({2, 0}));
    // The record gets the reading from before the removal, since the later one no longer shows
    // what the sets held.
    EXPECT_EQ(std::get<1>(system.recorded[0]), readingWith({0, 2}));
    EXPECT_EQ(std::get<2>(system.recorded[0]), 3 * GB);
}

// The one chosen type is already blocked, so the flow goes from the lookup straight to the reset.
TEST_F(ModelStoreTest, BlocksAlreadyInstalledNeedNoProfile) {
    system.readings = {readingWith({1}), readingWith({})};
    // The unrelated type shows that extra blocks do not get in the way.
    system.setBlocks({catalog()[1].assetType, "com.apple.Other"});
    system.shown = {100 * GB, 100 * GB + 10 * MiB};
    system.raw = {100 * GB, 100 * GB + 10 * MiB};
    auto store = makeStore();
    QCoro::waitFor(store->remove(sets({1})));
    EXPECT_TRUE(system.profilesWritten.empty());
    EXPECT_TRUE(system.opened.empty());
    EXPECT_EQ(system.operations(), (std::vector<std::string>{"asset-type", "reset"}));
    // Too little came free to tell from the volume's noise.
    EXPECT_EQ(store->lastOutcome(), Outcome::removed(1, std::nullopt, std::nullopt));
    // The removal is recorded even though no freed size could be given.
    EXPECT_EQ(system.recorded.size(), 1u);
}

// Only set 1 lacks a block, yet the new profile must list the types of both sets.
TEST_F(ModelStoreTest, ANewProfileKeepsWhatIsAlreadyBlocked) {
    system.readings = {readingWith({0, 1})};
    system.setBlocks({catalog()[0].assetType});
    auto store = makeStore();
    // Cancels at the first sleep, because the profile's bytes are all this test needs.
    system.onSleep = [&] { store->cancelWaiting(); };
    QCoro::waitFor(store->remove(sets({0, 1})));
    ASSERT_EQ(system.profileBytes.size(), 1u);
    EXPECT_EQ(system.profileBytes[0],
              AppleIntelligenceDownloadBlock::profileData({catalog()[0].assetType, catalog()[1].assetType}));
    // A cancelled wait leaves no outcome to show, and the two lookups are the last worker calls:
    // nothing was reset.
    EXPECT_EQ(store->lastOutcome(), std::nullopt);
    EXPECT_TRUE(system.calls.size() == 2 && system.operations()[1] == "asset-type");
}

// The block list stays empty in both cases, so the wait can end only by Cancel or by running out
// of time.
TEST_F(ModelStoreTest, TheWaitForTheProfileEndsByCancelOrAfterTenMinutes) {
    const struct {
        const char* name;
        bool cancel;
        std::optional<Outcome> expected;
    } cases[] = {
        {"cancelled in the guide", true, std::nullopt},
        {"ten minutes pass", false, Outcome::profileNotInstalled()},
    };
    for (const auto& c : cases) {
        // A new system for each case starts the clocks, queues and records afresh. It has no
        // profile folder of its own, so it borrows the fixture's.
        FakeSystem fake;
        fake.profileFolder = system.profileFolder;
        fake.readings = {readingWith({0})};
        Store store(defaults, fake.services(), true);
        int polls = 0;
        const double start = fake.monotonic;
        fake.onSleep = [&] {
            // The limit is measured on the monotonic clock. Were it on the wall clock, this jump
            // would end the wait at the fifth poll instead of after 601 seconds.
            ++polls;
            // The wall clock jumps an hour ahead: the wait keeps going.
            if (polls == 5) fake.wallClock += std::chrono::hours{1};
            // Goes through the panel rather than the store, which also checks that the store
            // handed the panel a working cancel callback.
            if (c.cancel && polls == 10) fake.panel->pressCancel();
        };
        QCoro::waitFor(store.remove(sets({0})));
        EXPECT_EQ(store.lastOutcome(), c.expected) << c.name;
        EXPECT_EQ(store.phase(), Phase::idle) << c.name;
        ASSERT_EQ(fake.profilesWritten.size(), 1u) << c.name;
        // The profile file is removed when the wait fails too, not just after an installation.
        EXPECT_FALSE(std::filesystem::exists(fake.profilesWritten[0])) << c.name;
        EXPECT_EQ(fake.operations(), std::vector<std::string>{"asset-type"}) << c.name;
        if (!c.cancel)
            EXPECT_EQ(fake.monotonic - start, 601) << c.name;  // the first second, then 600
        else
            EXPECT_EQ(polls, 10) << c.name;
    }
}

// Stopping lets the reset under way finish and be counted, but starts no other.
TEST_F(ModelStoreTest, StopDuringTheFirstResetLeavesTheRestAlone) {
    // After the first reset only sets 1 and 2 remain, which makes one removed and two left.
    system.readings = {readingWith({0, 1, 2}), readingWith({1, 2})};
    system.setBlocks({catalog()[0].assetType, catalog()[1].assetType, catalog()[2].assetType});
    auto store = makeStore();
    // Copied before the handler is replaced; calling system.worker from inside the new handler
    // would call itself without end.
    const auto answer = system.worker;
    system.worker = [&](const WorkerCall& call) {
        if (call.operation == "reset") {
            EXPECT_TRUE(store->canStop());
            // Called from within the worker's answer, so the stop arrives while the first reset is
            // still running.
            store->stop();
        }
        return answer(call);
    };
    QCoro::waitFor(store->remove(sets({0, 1, 2})));
    EXPECT_EQ(system.operations(), (std::vector<std::string>{"asset-type", "asset-type", "asset-type", "reset"}));
    EXPECT_EQ(store->lastOutcome(), Outcome::someLeft(1, 2, "you stopped the removal"));
    // The stop request must not outlive the run, or it would still be set when the next one
    // begins.
    EXPECT_FALSE(store->isStopping());
    EXPECT_EQ(store->removedSetNames(), std::vector<std::string>{catalog()[0].name});
    // A partial removal is recorded too, since one set did go.
    EXPECT_EQ(system.recorded.size(), 1u);
}

// Both readings show sets 1 and 2, so nothing is removed in any case and only the wording of the
// reason differs.
TEST_F(ModelStoreTest, TheReasonForSetsLeftPrefersWhatIsNotAnInUseLock) {
    const struct {
        const char* name;
        std::map<std::string, std::string> failures;  // by set name
        std::string reason;
    } cases[] = {
        {"in use", {{catalog()[1].name, "the asset has current locks held"}}, "macOS says these are still in use"},
        {"another failure wins",
         {{catalog()[1].name, "the asset has current locks held"}, {catalog()[2].name, "disk on fire"}},
         "disk on fire"},
        {"reset said yes", {}, "macOS hasn't finished removing them"},
    };
    // In the second case set 2 is reset first, so "disk on fire" comes before the in-use failure
    // and must not be replaced by it. In the third each reset succeeds, but the second reading
    // still shows the sets.
    for (const auto& c : cases) {
        FakeSystem fake;
        fake.readings = {readingWith({1, 2}), readingWith({1, 2})};
        fake.setBlocks({catalog()[1].assetType, catalog()[2].assetType});
        const auto answer = fake.worker;
        fake.worker = [&](const WorkerCall& call) {
            // Only resets can fail here; the type lookups still get the normal answer, so the run
            // reaches them. The first name is enough, as each reset carries one set.
            if (call.operation == "reset")
                if (auto failure = c.failures.find(call.request["assetSets"][0]); failure != c.failures.end())
                    return WorkerOutcome::failure(failure->second);
            return answer(call);
        };
        Store store(defaults, fake.services(), true);
        QCoro::waitFor(store.remove(sets({2, 1})));
        EXPECT_EQ(store.lastOutcome(), Outcome::someLeft(0, 2, c.reason)) << c.name;
        // With no set gone there is nothing to record.
        EXPECT_TRUE(fake.recorded.empty()) << c.name;
    }
}

// Before anything is written or reset, the type the worker reports must match the catalog's. A
// different type, a null one and a failed lookup each end the run.
TEST_F(ModelStoreTest, AFailedCheckChangesNothing) {
    const struct {
        const char* name;
        WorkerOutcome reply;
        std::string message;
    } cases[] = {
        {"another type",
         {true, {{"assetType", "com.apple.Else"}}, {}},
         "This version of macOS names Image generation models differently, so Brisklet left them alone."},
        {"no type",
         {true, {{"assetType", nullptr}}, {}},
         "This version of macOS names Image generation models differently, so Brisklet left them alone."},
        {"failed without a reason",
         {false, json::object(), {}},
         "Brisklet couldn't look up Image generation models, so it left them alone: no reason given"},
    };
    for (const auto& c : cases) {
        FakeSystem fake;
        fake.readings = {readingWith({1, 2})};
        fake.worker = [&](const WorkerCall&) { return c.reply; };
        Store store(defaults, fake.services(), true);
        QCoro::waitFor(store.remove(sets({1, 2})));
        EXPECT_EQ(store.lastOutcome(), Outcome::notReady(c.message)) << c.name;
        // Two sets were chosen but only one lookup was made: the first failure stops the run, and
        // the message names that set.
        EXPECT_EQ(fake.operations(), std::vector<std::string>{"asset-type"}) << c.name;
        EXPECT_TRUE(fake.profilesWritten.empty()) << c.name;
    }

    // Nothing chosen is present: the run ends at once, the request cleared.
    Rules::saveDownloadRequest(Rules::DownloadRequest::make(system.wallClock, readingWith({}).sets), *defaults);
    // Set 1 is present but set 0 is chosen, so nothing is left to remove and the worker is not
    // called at all.
    system.readings = {readingWith({1})};
    auto store = makeStore();
    QCoro::waitFor(store->remove(sets({0})));
    EXPECT_TRUE(system.calls.empty());
    EXPECT_EQ(store->lastOutcome(), std::nullopt);
    EXPECT_FALSE(defaults->object(Rules::downloadRequestKey));
}

// Sets 0 and 4 were removed earlier and set 0 is still blocked, so the flow must first wait for
// the profile to go.
TEST_F(ModelStoreTest, DownloadAgainRequestsTheRemovedSetsOnceTheProfileIsGone) {
    defaults->set(Rules::removedSetsKey, json::array({catalog()[0].name, catalog()[4].name}));
    system.readings = {readingWith({1})};
    system.setBlocks({catalog()[0].assetType});
    auto store = makeStore();
    int polls = 0;
    system.onSleep = [&] {
        EXPECT_EQ(store->phase(), Phase::waitingForProfileRemoval);
        // The block disappears at the second poll, as if the user had removed the profile in
        // Settings.
        if (++polls == 2) system.setBlocks({});
    };
    QCoro::waitFor(store->downloadAgain());

    EXPECT_EQ(system.panel->shown, std::vector{SettingsGuidePanel::Guide::removeProfile});
    // The old subscriptions are dropped before new ones are made, and neither happens while a
    // block is installed.
    EXPECT_EQ(system.operations(), (std::vector<std::string>{"unsubscribe", "subscribe"}));
    json allNames = json::array();
    // The unsubscribe names the recovery entry of each catalog set, not just those of the two
    // removed ones.
    for (const auto& set : catalog()) allNames.push_back(set.recovery.name);
    EXPECT_EQ(system.calls[0].request, (json{{"subscriber", "local.vantorel.app"}, {"names", allNames}}));
    EXPECT_EQ(system.calls[0].timeout, 60);
    // Subscriptions are made for sets 0 and 4 only. The first uses the language value the fake
    // defines for its key; the fake defines none for the second key, where "default" is expected.
    const json expected = json::array({
        {{"name", "foundationModels"},
         {"usageAliases", {{"com.apple.Settings.AppleIntelligence", "language_en_US"}}},
         {"assetSetUsages", json::object()}},
        {{"name", "spatialPhotos"},
         {"usageAliases", {{"spatialPhotos.relive.main", "default"}}},
         {"assetSetUsages", json::object()}},
    });
    EXPECT_EQ(system.calls[1].request["subscriptions"], expected);

    EXPECT_EQ(store->phase(), Phase::idle);
    EXPECT_EQ(store->lastOutcome(), Outcome::downloadRequested());
    ASSERT_TRUE(store->downloadRequest());
    // The request keeps the state of all five sets, not only the two asked for, so later readings
    // can be compared with it.
    EXPECT_EQ(store->downloadRequest()->sets.size(), 5u);
    // Both times start together, so the wait for arrivals is counted from the moment of the
    // request.
    EXPECT_EQ(store->downloadRequest()->requestedAt, store->lastArrivalChange());
    EXPECT_EQ(Rules::loadDownloadRequest(*defaults), store->downloadRequest());
}

// With all five sets present there is nothing to download, and the old request is cleared instead
// of being watched further.
TEST_F(ModelStoreTest, DownloadAgainEndsWithoutARequestWhenThereIsNothingToAskFor) {
    Rules::saveDownloadRequest(Rules::DownloadRequest::make(system.wallClock, readingWith({}).sets), *defaults);
    system.readings = {readingWith({0, 1, 2, 3, 4})};
    auto store = makeStore();
    QCoro::waitFor(store->downloadAgain());
    EXPECT_TRUE(system.calls.empty());
    EXPECT_EQ(store->lastOutcome(), std::nullopt);
    EXPECT_FALSE(defaults->object(Rules::downloadRequestKey));

    // A failed subscription reports its reason and stores no request.
    FakeSystem failing;
    // Both calls fail, yet subscribe still follows unsubscribe: a failed unsubscribe does not end
    // the flow. The reply has no error text, hence "no reason given".
    failing.worker = [](const WorkerCall&) { return WorkerOutcome{false, json::object(), std::nullopt}; };
    Store refused(defaults, failing.services(), true);
    QCoro::waitFor(refused.downloadAgain());
    EXPECT_EQ(failing.operations(), (std::vector<std::string>{"unsubscribe", "subscribe"}));
    EXPECT_EQ(refused.lastOutcome(), Outcome::downloadRequestFailed("no reason given"));
    // The shared defaults were emptied of their request above, so one found here could only come
    // from the failed attempt.
    EXPECT_FALSE(refused.downloadRequest());
}

// The block stays in the list throughout, so the worker must not be asked for anything, whichever
// way the wait ends.
TEST_F(ModelStoreTest, AProfileLeftInstalledKeepsDownloadsBlocked) {
    const struct {
        const char* name;
        bool cancel;
        std::optional<Outcome> expected;
    } cases[] = {
        {"cancelled", true, std::nullopt},
        {"ten minutes pass", false, Outcome::profileStillInstalled()},
    };
    for (const auto& c : cases) {
        FakeSystem fake;
        fake.setBlocks({catalog()[0].assetType});
        Store store(defaults, fake.services(), true);
        int polls = 0;
        fake.onSleep = [&] {
            // Polls are counted only in the cancel case; the other runs until the time limit.
            if (c.cancel && ++polls == 3) store.cancelWaiting();
        };
        QCoro::waitFor(store.downloadAgain());
        EXPECT_EQ(store.lastOutcome(), c.expected) << c.name;
        EXPECT_TRUE(fake.calls.empty()) << c.name;
        EXPECT_EQ(store.phase(), Phase::idle) << c.name;
        // The guide must be taken down after a timeout as well as after a cancel.
        EXPECT_GE(fake.panel->hides, 1) << c.name;
    }
}

// Readings go from no sets, to the same again, to set 0, to sets 0 and 3. Each change moves the
// arrival time, and each set that returns leaves the list of removed ones.
TEST_F(ModelStoreTest, ReadingsForgetRemovedSetsThatCameBackAndNoteEveryChange) {
    defaults->set(Rules::removedSetsKey, json::array({catalog()[3].name, catalog()[0].name}));
    system.readings = {readingWith({}), readingWith({}), readingWith({0}), readingWith({0, 3})};
    auto store = makeStore();
    // Taken before any reading, so that the first refresh can be told apart from the store's own
    // starting time.
    const auto created = store->lastArrivalChange();

    system.wallClock += std::chrono::seconds{10};
    QCoro::waitFor(store->refresh());  // the first reading always counts as a change
    EXPECT_EQ(store->lastArrivalChange(), system.wallClock);
    EXPECT_NE(store->lastArrivalChange(), created);
    const auto firstChange = system.wallClock;
    system.wallClock += std::chrono::seconds{10};
    QCoro::waitFor(store->refresh());  // the same sets again
    EXPECT_EQ(store->lastArrivalChange(), firstChange);

    system.wallClock += std::chrono::seconds{10};
    QCoro::waitFor(store->refresh());
    EXPECT_EQ(store->lastArrivalChange(), system.wallClock);
    // Set 0 is back and forgotten; set 3 is still missing and stays listed, in memory and in the
    // defaults.
    EXPECT_EQ(store->removedSetNames(), std::vector<std::string>{catalog()[3].name});
    EXPECT_EQ(defaults->object(Rules::removedSetsKey), json::array({catalog()[3].name}));
    QCoro::waitFor(store->refresh());
    EXPECT_TRUE(store->removedSetNames().empty());
    // An emptied list deletes the key instead of storing an empty array.
    EXPECT_FALSE(defaults->object(Rules::removedSetsKey));
}

// Holding the first read keeps the removal unfinished while two more flows are tried.
TEST_F(ModelStoreTest, ASecondFlowWhileOneRunsReturnsAtOnce) {
    system.readings = {readingWith({0})};
    system.heldRead = 1;
    auto store = makeStore();
    auto first = store->remove(sets({0}));
    // The flow counts as busy as soon as remove returns, before its first reading is there; that
    // is what turns the others away.
    EXPECT_TRUE(store->isBusy());
    system.waitForReads(1);
    auto second = store->downloadAgain();
    // Ready without being waited on, so the refused flow did not queue behind the running one.
    EXPECT_TRUE(second.isReady());
    auto third = store->remove(sets({0}));
    EXPECT_TRUE(third.isReady());
    // Set before the gate opens, so the removal finds the type blocked and needs no profile.
    system.setBlocks({catalog()[0].assetType});
    system.openGate();
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(system.reads, 2);  // the removal's own two readings only
    EXPECT_EQ(system.operations(), (std::vector<std::string>{"asset-type", "reset"}));
}

// The lookup succeeds and the type is not blocked, so the flow gets as far as writing the profile
// and fails there.
TEST_F(ModelStoreTest, AProfileThatCannotBeWrittenSafelyStopsTheRemoval) {
    // Another user's link where the profile's folder should be.
    const auto elsewhere = home.makeFolder((home.base() / "elsewhere").string());
    // Only the parent is created, because the link itself has to take the place of the profile
    // folder.
    std::filesystem::create_directories(system.profileFolder.parent_path());
    std::filesystem::create_directory_symlink(elsewhere, system.profileFolder);
    system.readings = {readingWith({0})};
    auto store = makeStore();
    QCoro::waitFor(store->remove(sets({0})));
    ASSERT_TRUE(store->lastOutcome());
    // Kind and opening words are compared separately, since the rest of the message is the reason
    // given by the write.
    EXPECT_EQ(store->lastOutcome()->kind, Outcome::Kind::notReady);
    EXPECT_TRUE(store->lastOutcome()->text.starts_with("Brisklet couldn't write the profile: "))
        << store->lastOutcome()->text;
    // Nothing may be written through the link into the folder it points to, and with no file there
    // is nothing to open.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_TRUE(system.opened.empty());
    EXPECT_EQ(system.operations(), std::vector<std::string>{"asset-type"});
    EXPECT_EQ(store->phase(), Phase::idle);
}
