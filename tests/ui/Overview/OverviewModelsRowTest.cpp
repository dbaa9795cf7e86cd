/*
 * Checks the overview's row about the Apple Intelligence models at two levels. The rules tests
 * build a ModelsRowState or a reading by hand and compare the texts, controls, breakdown and
 * removal plan derived from it. The fixture tests run an OverviewModelsRowModel over a real store
 * on a faked system, where the test decides what is read and when a poll's sleep ends. There the
 * order counts: the store is refreshed or asked to download, the row gets its sleep before its
 * store, and appear and leave then start and end its work.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>

#include <qcoro/qcorotimer.h>

#include "Platform/UserDefaults.h"
#include "Services/SystemModels/State/ModelStoreFakes.h"
#include "Views/Overview/OverviewModelsRowModel.h"
#include "support/TempHome.h"

namespace vantorel::overview {
namespace {

using Phase = AppleIntelligenceModelStore::Phase;
using Outcome = AppleIntelligenceOutcome;
using Usage = AppleIntelligenceAccount::Usage;
using modelfakes::catalog;
using modelfakes::FakeSystem;
using modelfakes::readingWith;
// Decimal gigabytes, matching the texts expected below: 2 * modelsRowGB reads as "2 GB".
constexpr int64_t modelsRowGB = 1'000'000'000;

// A reading of every catalog set where set 0 is present with `bytes` (none:
// size unknown) and the rest absent.
AppleIntelligenceReading modelsReading(std::optional<int64_t> bytes, bool present = true) {
    auto reading = readingWith({});
    // With `present` false the bytes are ignored, so modelsReading(0, false) means an absent set
    // while modelsReading(0) means a present one of zero bytes.
    if (present) {
        reading.sets[0].recordsOnDisk = 1;
        reading.sets[0].latestBytes = bytes;
    }
    return reading;
}

ModelsRowState idleWith(std::optional<AppleIntelligenceReading> reading, bool profile = false) {
    ModelsRowState state;
    state.reading = std::move(reading);
    // Marks that a reading was attempted, so a missing one counts as a failure and not as a check
    // still under way.
    state.hasTriedReading = true;
    state.isProfileInstalled = profile;
    return state;
}

TEST(OverviewModelsRowRulesTest, TheDetailLineFollowsThePhaseThenTheOutcomeThenTheReading) {
    // These two states differ in hasTriedReading alone, which is what separates "Checking..." from
    // "Couldn't check right now".
    ModelsRowState checking;
    ModelsRowState failed;
    failed.hasTriedReading = true;
    // Lays an outcome over an idle state, with or without a reading, so that a case can show which
    // of the two the line follows.
    auto outcomeOver = [](Outcome outcome, std::optional<AppleIntelligenceReading> reading = std::nullopt,
                          bool downloading = false) {
        auto state = idleWith(std::move(reading));
        state.lastOutcome = std::move(outcome);
        state.isDownloading = downloading;
        return state;
    };
    // Leaves the reading empty and untried. By itself that state would say "Checking...", so the
    // waiting and releasing cases show the phase taking over.
    auto phase = [](Phase value, bool stopping = false) {
        ModelsRowState state;
        state.phase = value;
        state.isStopping = stopping;
        return state;
    };
    // In the removal cases the second argument is what Settings shows as freed and the third what
    // the disk gained. With 2 GB shown and 1 GB raw only the shown figure is named; with 1 GB and
    // 3 GB both are; with the raw figure alone the text says macOS already counted it as
    // available. In the download cases a present set of 0 bytes adds no "so far", 1.2 GB does, and
    // the same 1.2 GB without isDownloading reads "Download requested".
    const struct {
        const char* name;
        ModelsRowState state;
        const char* detail;
    } cases[] = {
        {"no reading yet", checking, "Checking..."},
        {"no reading after a try", failed, "Couldn't check right now"},
        {"present", idleWith(modelsReading(4'200'000'000)), "About 4.2 GB (Apple's number)"},
        {"present, blocked", idleWith(modelsReading(4'200'000'000), true),
         "About 4.2 GB (Apple's number), downloads blocked"},
        {"present, size unknown", idleWith(modelsReading(std::nullopt)), "On this Mac, size unknown"},
        {"nothing, blocked", idleWith(modelsReading(0, false), true), "Removed earlier, downloads blocked"},
        {"nothing", idleWith(modelsReading(0, false)), "None on this Mac right now"},
        {"outcome over reading", outcomeOver(Outcome::removed(1, std::nullopt, std::nullopt), modelsReading(1)),
         "Removed"},
        {"shown only", outcomeOver(Outcome::removed(1, 2 * modelsRowGB, 1 * modelsRowGB)), "Removed, freed 2 GB"},
        {"raw above shown", outcomeOver(Outcome::removed(1, 1 * modelsRowGB, 3 * modelsRowGB)),
         "Removed: Settings shows 1 GB more, 3 GB freed on the disk"},
        {"raw only", outcomeOver(Outcome::removed(1, std::nullopt, 1 * modelsRowGB)),
         "Removed, 1 GB freed on the disk that macOS already counted as available"},
        {"some left", outcomeOver(Outcome::someLeft(2, 1, "in use")), "Removed 2, but 1 stayed: in use"},
        {"not ready", outcomeOver(Outcome::notReady("Try later.")), "Try later."},
        {"downloading, none yet", outcomeOver(Outcome::downloadRequested(), modelsReading(0), true),
         "Downloading in the background"},
        {"downloading, no reading", outcomeOver(Outcome::downloadRequested(), std::nullopt, true),
         "Downloading in the background"},
        {"downloading, some", outcomeOver(Outcome::downloadRequested(), modelsReading(1'200'000'000), true),
         "Downloading in the background, 1.2 GB so far"},
        {"requested", outcomeOver(Outcome::downloadRequested(), modelsReading(1'200'000'000)), "Download requested"},
        {"waiting for the profile", phase(Phase::waitingForProfileInstall),
         "Install the profile in System Settings to continue"},
        {"releasing", phase(Phase::releasing), "Asking macOS to release the models..."},
        {"stopping", phase(Phase::releasing, true), "Stopping after this set..."},
        {"measuring", phase(Phase::measuring), "Checking..."},
    };
    for (const auto& c : cases) EXPECT_EQ(ModelsRowRules::detail(c.state).toStdString(), c.detail) << c.name;
}

TEST(OverviewModelsRowRulesTest, OneSetOfControlsShowsAtATime) {
    using Kind = ModelsRowControls::Kind;
    // The flags are positional: waiting in Settings, can stop, stopping, offers download, offers
    // remove.
    auto state = [](Phase phase, bool waiting, bool canStop, bool stopping, bool download, bool remove) {
        ModelsRowState value;
        value.phase = phase;
        value.isWaitingInSettings = waiting;
        value.canStop = canStop;
        value.isStopping = stopping;
        value.offersDownloadAgain = download;
        value.offersRemove = remove;
        return value;
    };
    // Waiting, releasing and measuring are given both offers on purpose, and their expected
    // controls still end in two falses: outside idle the offers stay hidden. The stopping case
    // keeps canStop true, yet its button is expected disabled, because isStopping outranks it.
    const struct {
        const char* name;
        ModelsRowState state;
        ModelsRowControls controls;
    } cases[] = {
        {"waiting",
         state(Phase::waitingForProfileInstall, true, false, false, true, true),
         {Kind::cancel, {}, false, false, false}},
        {"releasing",
         state(Phase::releasing, false, true, false, true, true),
         {Kind::stop, "Stop", true, false, false}},
        {"stopping",
         state(Phase::releasing, false, true, true, false, false),
         {Kind::stop, "Stopping...", false, false, false}},
        {"measuring",
         state(Phase::measuring, false, false, false, true, true),
         {Kind::working, {}, false, false, false}},
        {"idle, both", state(Phase::idle, false, false, false, true, true), {Kind::idle, {}, false, true, true}},
        {"idle, neither", state(Phase::idle, false, false, false, false, false), {Kind::idle, {}, false, false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(ModelsRowRules::controls(c.state), c.controls) << c.name;
}

TEST(OverviewModelsRowRulesTest, TheBreakdownNamesEachCatalogSetThenTheTotal) {
    // Collects the value column alone. Its last entry is the total, so a full list holds one more
    // entry than the catalog.
    const auto values = [](const std::optional<AppleIntelligenceReading>& reading) {
        std::vector<std::string> shown;
        for (const auto& line : ModelsRowRules::breakdown(reading)) shown.push_back(line.value.toStdString());
        return shown;
    };
    // The lists below spell out five sets and a total, so a catalog of another size should stop
    // the test here and not as a confusing mismatch later.
    ASSERT_EQ(catalog().size(), 5u);
    // A reading that holds no sets is different from having no reading: its total is "None", while
    // without a reading the total is still "Checking...".
    AppleIntelligenceReading empty;
    EXPECT_EQ(values(empty), (std::vector<std::string>{"Checking...", "Checking...", "Checking...", "Checking...",
                                                       "Checking...", "None"}));
    EXPECT_EQ(values(std::nullopt).back(), "Checking...");
    // Set 0 present with a size, set 1 present without, set 2 missing from
    // the reading, the others absent.
    auto reading = modelsReading(3 * modelsRowGB);
    reading.sets[1].recordsOnDisk = 1;
    reading.sets[1].latestBytes = std::nullopt;
    // Erasing from the middle shifts the later sets down by one. The breakdown must therefore pair
    // sets by identity: pairing by position would give "None" for set 2 and "Checking..." for the
    // last set.
    reading.sets.erase(reading.sets.begin() + 2);
    // The total is "Unknown" although set 0 has 3 GB, because set 1 is present without a size and
    // a sum would understate what is there.
    EXPECT_EQ(values(reading), (std::vector<std::string>{"3 GB", "Unknown", "Checking...", "None", "None", "Unknown"}));
    const auto lines = ModelsRowRules::breakdown(reading);
    EXPECT_EQ(lines.front().label.toStdString(), catalog()[0].title);
    EXPECT_EQ(lines.back().label, "Total");
}

TEST(OverviewModelsRowRulesTest, ThePlanNamesItsSizeAndTheOtherAccounts) {
    // One account for each usage: `off` leaves the bare name, the other two add a remark in
    // brackets.
    const auto plan =
        ModelsRemovalPlan::of(modelsReading(2 * modelsRowGB),
                              {{"anna", Usage::off}, {"ben", Usage::usesAppleIntelligence}, {"cy", Usage::unknown}});
    EXPECT_EQ(plan.accountsLine(),
              "The models are shared by every account on this Mac: anna, ben (uses Apple "
              "Intelligence), cy (can't tell).");
    EXPECT_TRUE(plan.sizeLine().startsWith("Apple says these take 2 GB."));
    // The plan holds the sets present in its reading, here one of the catalog's five.
    ASSERT_EQ(plan.sets.size(), 1u);
    EXPECT_EQ(plan.sets[0], catalog()[0]);

    // With no other accounts the accounts line is empty, and a present set without a size makes
    // the size line say so and not claim zero.
    const auto unknown = ModelsRemovalPlan::of(modelsReading(std::nullopt), {});
    EXPECT_TRUE(unknown.accountsLine().isEmpty());
    EXPECT_TRUE(unknown.sizeLine().startsWith("Apple doesn't say how much space these take."));
    EXPECT_EQ(ModelsRowRules::breakdown(unknown.reading).back().value, "Unknown");
}

// The row over a store of the models, supported here, on a faked system.
class OverviewModelsRowTest : public ::testing::Test {
protected:
    // Runs after the members are built, so both `home` and `system` exist. It points the faked
    // profile folder into the temporary home.
    OverviewModelsRowTest() { system.profileFolder = home.base() / "runtime" / "profiles"; }

    // The store gets a changed copy of the faked services whose otherAccounts counts its calls and
    // returns `accounts`. That lambda captures the fixture, so a store must not outlive it; the
    // tests keep theirs in a local.
    std::unique_ptr<AppleIntelligenceModelStore> makeStore(bool supported = true) {
        auto services = system.services();
        services.otherAccounts = [this] {
            ++accountReads;
            return accounts;
        };
        return std::make_unique<AppleIntelligenceModelStore>(defaults, services, supported);
    }
    // A sleep the test ends: it records its length and lasts until
    // `wake` or an interruption.
    OverviewModelsRowModel::Sleep heldSleep() {
        // `interrupted` is shared and taken by value, so the running coroutine keeps the flag
        // alive by itself. The captured fixture pointer lives in the lambda object and not in the
        // coroutine's frame, so the Sleep has to be kept while one of its sleeps is running.
        return [this](double seconds, std::shared_ptr<bool> interrupted) -> QCoro::Task<> {
            sleeps.push_back(seconds);
            while (!*interrupted && !wake) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            // Cleared so that one `wake` ends one sleep. Left set, it would end the next sleeps at
            // once and the poll would read without a pause.
            wake = false;
        };
    }
    int reads() const { return system.reads; }

    fixtures::TempHome home;
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    FakeSystem system;
    // Atomic, so the count can be read here even if the accounts are fetched on another thread.
    std::atomic<int> accountReads = 0;
    std::vector<AppleIntelligenceAccount> accounts{{"anna", Usage::off}};
    std::vector<double> sleeps;
    bool wake = false;
};

TEST_F(OverviewModelsRowTest, WhereTheModelsDoNotMatterThereIsNoRowAndNoTask) {
    // There is a reading with 2 GB of models, so what hides the row is the unsupported store and
    // not a lack of data.
    system.readings = {modelsReading(2 * modelsRowGB)};
    auto store = makeStore(false);
    QCoro::waitFor(store->refresh());
    OverviewModelsRowModel row;
    row.setSleep(heldSleep());
    row.setStore(store.get());
    EXPECT_FALSE(row.isShown());
    row.appear();
    // Nothing signals that a task did not start, so the test gives a wrongly started one 50 ms to
    // show itself in the counters.
    QTest::qWait(50);
    EXPECT_EQ(accountReads, 0);
    EXPECT_EQ(row.pollsStarted(), 0);
}

TEST_F(OverviewModelsRowTest, ThePlanKeepsWhatWasShownWhenRemoveWasPressed) {
    // The first reading is what the row shows when Remove is pressed; the second, with sets 0 and
    // 1, arrives while the plan is open.
    system.readings = {modelsReading(2 * modelsRowGB), readingWith({0, 1})};
    auto store = makeStore();
    QCoro::waitFor(store->refresh());
    OverviewModelsRowModel row;
    row.setSleep(heldSleep());
    row.setStore(store.get());
    ASSERT_TRUE(row.isShown());
    EXPECT_EQ(row.controlKind(), "idle");
    EXPECT_TRUE(row.showsRemove());
    row.appear();
    // The accounts arrive asynchronously after appear. The plan checked below names anna, so the
    // store has to hold her before beginRemoval.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->otherAccounts() == accounts; }, 5'000));
    EXPECT_EQ(accountReads, 1);

    row.beginRemoval();
    ASSERT_TRUE(row.hasPlan());
    const auto sizeLine = row.planSizeLine();
    const auto breakdown = row.planBreakdownList();
    // Changes the store beneath the open plan. The assertion after it matters: without a new
    // reading the comparisons with the plan would pass for nothing.
    QCoro::waitFor(store->refresh());
    ASSERT_EQ(store->reading(), readingWith({0, 1}));
    EXPECT_EQ(row.planSizeLine(), sizeLine);
    EXPECT_EQ(row.planBreakdownList(), breakdown);
    // The live breakdown has moved on to the new reading, while the plan still lists set 0 alone.
    EXPECT_NE(row.breakdownList(), breakdown);
    EXPECT_EQ(row.plan()->sets, std::vector{catalog()[0]});
    EXPECT_EQ(row.planAccountsLine(), "The models are shared by every account on this Mac: anna.");
    row.cancelRemoval();
    EXPECT_FALSE(row.hasPlan());
    // Opening a plan and cancelling it must not have reached the system.
    EXPECT_TRUE(system.calls.empty());

    // A second appearance refreshes the accounts once more.
    row.leave();
    row.appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return accountReads == 2; }, 5'000));
}

TEST_F(OverviewModelsRowTest, TheArrivalPollFollowsTheStoresIntervalWhileTheRowIsShown) {
    // A download asked for and the profile gone: readings every 20 seconds.
    defaults->set(AppleIntelligenceStoreRules::removedSetsKey, nlohmann::json::array({catalog()[0].name}));
    system.readings = {readingWith({1})};
    system.setBlocks({catalog()[0].assetType});
    auto store = makeStore();
    int settingsPolls = 0;
    system.onSleep = [&] {
        // Lifts the blocks on the second faked sleep while downloadAgain is being awaited. The
        // test is for exactly 2: with "2 or more" a later sleep could undo the blocks set further
        // down.
        if (++settingsPolls == 2) system.setBlocks({});
    };
    QCoro::waitFor(store->downloadAgain());
    ASSERT_EQ(store->arrivalPollInterval(), 20.0);

    OverviewModelsRowModel row;
    row.setSleep(heldSleep());
    row.setStore(store.get());
    row.appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sleeps.empty(); }, 30'000));
    // Leaves time for the accounts to arrive as well, since that change must not start a second
    // poll beside the first.
    QTest::qWait(50);
    EXPECT_EQ(sleeps, std::vector{20.0}) << "one poll, however soon the accounts are read";
    EXPECT_EQ(row.pollsStarted(), 1);
    // Taken while the poll is held in its sleep, so the difference counts what the wake causes.
    const int before = reads();
    wake = true;
    // The poll sleeps, reads, then sleeps again, so a second recorded sleep proves that the
    // reading in between is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeps.size() == 2; }, 5'000));
    EXPECT_EQ(reads(), before + 1);

    // The profile back: no interval, the poll ends; gone again: a new one.
    system.setBlocks({catalog()[0].assetType});
    wake = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->arrivalPollInterval().has_value(); }, 5'000));
    QTest::qWait(100);
    EXPECT_EQ(sleeps.size(), 2u);
    EXPECT_EQ(row.pollsStarted(), 1);
    system.setBlocks({});
    // The poll has ended, so no reading comes by itself. This refresh restores the interval, and
    // the row answers with a second poll, whose sleep is the third recorded.
    QCoro::waitFor(store->refresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeps.size() == 3; }, 5'000));
    EXPECT_EQ(row.pollsStarted(), 2);

    // Leaving interrupts the sleep: one more reading, then nothing.
    const int beforeLeaving = reads();
    // On an interruption the held sleep simply returns, so the poll goes on to its reading before
    // it stops; hence one read more and no fourth sleep.
    row.leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads() == beforeLeaving + 1; }, 5'000));
    QTest::qWait(100);
    EXPECT_EQ(reads(), beforeLeaving + 1);
    EXPECT_EQ(sleeps.size(), 3u);
}

}  // namespace
}  // namespace vantorel::overview
