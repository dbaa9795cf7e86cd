#include "DeleterFixture.h"

using namespace vantorel;
using namespace vantorel::testing;
using Reason = CleanFailureReason;
using Kind = RetryOutcome::Kind;

namespace {

// Sets the two feature rules so that the outcome shows which one was asked: the large-file rule
// accepts every path not listed in refusedByFeature, and the AI-model rule refuses everything. The
// list is read at each call, so a test can add to it at any time.
class RetryTest : public DeleterTest {
protected:
    RetryTest() {
        collaborators.eligibility.largeFile = [this](const fs::path& url, const fs::path&) {
            return !refusedByFeature.count(url.string());
        };
        collaborators.eligibility.aiModel = [](const fs::path&, const fs::path&) { return false; };
    }
    std::set<std::string> refusedByFeature;
    RefusingCalls refusing;
};

TEST_F(RetryTest, AnItemRemovedMeanwhileIsAlreadyGoneWithoutAPass) {
    for (const auto route : {DeletionRoute::cache(), DeletionRoute::userSelected(false, true)}) {
        EXPECT_EQ(deleter().retryDeleteItem(caches("gone"), std::nullopt, 10, route), RetryOutcome::gone());
    }
    // No path was checked, so a missing item is recognised before the eligibility rules are
    // consulted.
    EXPECT_TRUE(checkedPaths.empty());
    EXPECT_TRUE(trashed.empty());
}

TEST_F(RetryTest, LockedUninstallsAlwaysNeedTheAdministrator) {
    const auto app = home.writeFile("Applications/Locked.app/Contents/Info.plist", "x").parent_path().parent_path();
    // Trying twice shows that the first attempt leaves nothing behind that would change the second
    // answer.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(deleter().retryDeleteItem(app, "Locked", 10, DeletionRoute::lockedUninstall()),
                  RetryOutcome::failure(Reason::needsAdministrator));
    EXPECT_TRUE(fs::exists(app));
    EXPECT_TRUE(trashed.empty());
}

TEST_F(RetryTest, ACacheItemGoesThroughTheCachePassAgain) {
    const auto item = home.writeFile("Library/Caches/retry", "x");
    const auto outcome = deleter().retryDeleteItem(item, std::nullopt, 500, DeletionRoute::cache());
    EXPECT_EQ(outcome.kind, Kind::removed);
    // The figure is the size passed in by the caller, not the size of the one-byte file on disk.
    EXPECT_EQ(outcome.bytes, 500);
    EXPECT_TRUE(outcome.movedToTrash);
    EXPECT_TRUE(inTrash("retry"));

    // Now refused by the policy: a safety skip.
    const auto refused = home.writeFile("Library/Caches/refused", "x");
    notOffered.insert(refused.string());
    EXPECT_EQ(deleter().retryDeleteItem(refused, std::nullopt, 1, DeletionRoute::cache()),
              RetryOutcome::failure(Reason::safetySkipped));

    const auto busy = home.writeFile("Library/Caches/busy", "x");
    refusing.renameError = EBUSY;
    // The refusing calls are put in place only now, so the removal at the start of this test ran
    // without them.
    calls = &refusing;
    EXPECT_EQ(deleter().retryDeleteItem(busy, std::nullopt, 1, DeletionRoute::cache()),
              RetryOutcome::failure(Reason::inUse));
}

TEST_F(RetryTest, SimulatorsAreRetriedEvenWhenTheirFolderIsGone) {
    const auto device = home.path("Library/Developer/CoreSimulator/Devices/0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
    allowedElsewhere.insert(device.string());
    auto outcome = deleter().retryDeleteItem(device, "iPhone", 900, DeletionRoute::cache());
    // The folder was never created, yet the device is still requested, by the last part of its
    // path. The check for a missing item must not cut this route short.
    EXPECT_EQ(deviceRequests, std::vector<std::string>{device.filename().string()});
    EXPECT_EQ(outcome.kind, Kind::removed);
    EXPECT_EQ(outcome.bytes, 900);
    EXPECT_FALSE(outcome.movedToTrash);

    runtimeAnswer = SimulatorRuntimeRemoval::removed(VolumeCapacityReader::SettledGain::gained(1000),
                                                     RuntimeDownloadAfterRemoval::kept(55), false);
    outcome = deleter().retryDeleteItem("/no/such/runtime", "iOS 16", 10, DeletionRoute::cache(), "RT-16");
    EXPECT_EQ(runtimeRequests.size(), 1u);
    EXPECT_EQ(runtimeRequests[0].first, "RT-16");
    EXPECT_EQ(outcome.kind, Kind::removed);
    // For a runtime the measured gain of 1000 is reported, not the 10 passed in. The download that
    // was kept is listed under the item's name with its own 55 bytes.
    EXPECT_EQ(outcome.bytes, 1000);
    EXPECT_EQ(outcome.keptRuntimeDownloads, (std::vector<KeptRuntimeDownload>{{"iOS 16", 55}}));
}

// The first route flag marks an AI-model item, the second allows handing a failed move to the
// helper. Both must survive from the first attempt, or a retry would follow different rules.
TEST_F(RetryTest, AUserSelectedItemKeepsItsFlags) {
    const auto item = home.writeFile("Downloads/model.gguf", "x");
    // As an AI-model item only the model rule counts, and it refuses.
    EXPECT_EQ(deleter().retryDeleteItem(item, std::nullopt, 1, DeletionRoute::userSelected(true, false)),
              RetryOutcome::failure(Reason::safetySkipped));
    EXPECT_TRUE(fs::exists(item));

    // Eligible for the helper: an unknown failure is handed to it.
    refusing.renameError = EIO;
    calls = &refusing;
    const auto outcome = deleter().retryDeleteItem(item, std::nullopt, 77, DeletionRoute::userSelected(false, true));
    // The failed rename leads to one request holding just this item, and the helper's success
    // turns the failure into a removal with the caller's 77 bytes.
    EXPECT_EQ(mover.requests(), (std::vector<std::vector<fs::path>>{{item}}));
    EXPECT_EQ(outcome.kind, Kind::removed);
    EXPECT_EQ(outcome.bytes, 77);
    EXPECT_FALSE(fs::exists(item));

    // Not eligible: the failure stands.
    const auto other = home.writeFile("Downloads/other", "x");
    // The rename still fails with EIO here. Without the helper flag the reason stays unknown, and
    // the request count below stays at one.
    EXPECT_EQ(deleter().retryDeleteItem(other, std::nullopt, 1, DeletionRoute::userSelected(false, false)),
              RetryOutcome::failure(Reason::unknown));
    EXPECT_EQ(mover.requests().size(), 1u);
}

// The third route flag selects the uninstall guard. Without it the accepting guard is ignored and
// the feature rule refuses; with it the same path is removed although the feature rule still
// refuses it.
TEST_F(RetryTest, AnUninstallItemIsRetriedUnderTheUninstallGuardAlone) {
    const auto leftover = home.writeFile("Library/Application Support/Tool/state", "x");
    collaborators.eligibility.uninstall = [](const fs::path&, const fs::path&) { return true; };
    refusedByFeature.insert(leftover.string());
    EXPECT_EQ(deleter().retryDeleteItem(leftover, std::nullopt, 1, DeletionRoute::userSelected(false, false)),
              RetryOutcome::failure(Reason::safetySkipped));
    EXPECT_TRUE(fs::exists(leftover));

    EXPECT_EQ(
        deleter().retryDeleteItem(leftover, std::nullopt, 1, DeletionRoute::userSelected(false, false, true)).kind,
        Kind::removed);
    EXPECT_FALSE(fs::exists(leftover));

    // The guard refusing wins over a feature rule that would take it.
    const auto other = home.writeFile("Library/Application Support/Tool/other", "x");
    // Now the other way round: the feature rule would accept this path, but the guard refuses and
    // nothing is moved.
    collaborators.eligibility.uninstall = [](const fs::path&, const fs::path&) { return false; };
    EXPECT_EQ(deleter().retryDeleteItem(other, std::nullopt, 1, DeletionRoute::userSelected(false, false, true)),
              RetryOutcome::failure(Reason::safetySkipped));
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(RetryTest, AnItemThatVanishesDuringThePassIsAlreadyGone) {
    const auto item = home.writeFile("Library/Caches/fleeting", "x");
    // The file disappears after the retry has found it and just before the move, so the result
    // must come from the failed move and not from the first existence check.
    beforeMove = [](const fs::path& path) { fs::remove(path); };
    EXPECT_EQ(deleter().retryDeleteItem(item, std::nullopt, 1, DeletionRoute::cache()), RetryOutcome::gone());
}

}  // namespace
