/*
 * Checks how the store learns, publishes and remembers whether it has Full Disk Access. At
 * construction it goes by the live probe; later refreshPermission and currentScanAccess take the
 * answer from access.granted. A changed answer empties the cache of readable paths, and a
 * revocation also prunes lists and selections. The last answer is kept in the user defaults, so a
 * grant made between two launches can be noticed and then taken once.
 */
#include "StoreFixture.h"

#include <qcoro/qcorotask.h>

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class FullDiskAccess : public StoreTest {
protected:
    void SetUp() override { home.makeMacStyleHome(); }
};

}  // namespace

TEST_F(FullDiskAccess, RefreshPublishesOnlyAChangedAnswer) {
    auto store = makeStore();
    const auto mail = home.path("Library/Mail/V10");
    // Asking also stores the answer, which is the single cache entry counted below.
    EXPECT_FALSE(store->isReadableWithoutFullDiskAccess(mail));
    QSignalSpy published(store.get(), &KestroStore::hasFullDiskAccessChanged);

    // Both calls bring the answer the store already holds, so nothing is published and the cache
    // survives.
    store->refreshPermission();
    store->applyFullDiskAccess(true);
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(store->unpublished().readableWithoutFullDiskAccess.size(), 1u);

    // Written through its binding, even unchanged, the flag empties the cache.
    store->setHasFullDiskAccess(true);
    EXPECT_EQ(published.count(), 1);
    EXPECT_TRUE(store->unpublished().readableWithoutFullDiskAccess.empty());
}

TEST_F(FullDiskAccess, GrantEmptiesTheCacheAndRemovesNothing) {
    access.granted->store(false);
    auto store = makeStore();
    // The store was built on the live probe's answer, which is still a grant; the refusal in
    // access.granted arrives with this refresh.
    store->refreshPermission();
    ASSERT_FALSE(store->hasFullDiskAccess());
    store->setCacheItems({cacheItem("mail", {home.path("Library/Mail/Downloads")})});
    store->isReadableWithoutFullDiskAccess(home.path("Library/Caches/x"));

    access.granted->store(true);
    // Asking for the scan access is enough to notice the grant: no refresh is called here, yet the
    // cache is emptied.
    EXPECT_EQ(store->currentScanAccess(), ScanAccess::full);
    EXPECT_TRUE(store->unpublished().readableWithoutFullDiskAccess.empty());
    EXPECT_EQ(store->cacheItems().size(), 1u);
    // The grant starts no scan; only the list change's record refresh waits.
    EXPECT_FALSE(store->unpublished().scanQueueTask);
    EXPECT_FALSE(store->unpublished().scanTask);
}

TEST_F(FullDiskAccess, RevocationDropsOnlyWhatCannotBeRead) {
    auto store = makeStore();
    const auto readable = home.path("Library/Caches/com.apple.Safari");
    // One location is locked and one readable, so the item must shrink rather than disappear.
    const auto mixed = cacheItem("safari", {home.path("Library/Safari/LocalStorage"), readable});
    const auto locked = cacheItem("mail", {home.path("Library/Mail/Downloads")});
    const auto lockedProject = project(home.path("Documents/site"), {"node_modules"});
    const auto openProject = project(home.path("src/tool"), {"target"});
    store->setCacheItems({mixed, locked});
    store->setProjectGroups({lockedProject, openProject});
    store->setLargeFiles({largeFile(home.path("Documents/movie.mov"))});
    auto& selection = store->scanSelection();
    selection.setCacheIDs({mixed.id(), locked.id()});
    selection.setArtifactIDs({lockedProject.artifacts[0].id(), openProject.artifacts[0].id()});

    access.granted->store(false);
    store->refreshPermission();

    ASSERT_EQ(store->cacheItems().size(), 1u);
    EXPECT_EQ(store->cacheItems()[0].locations().size(), 1u);
    EXPECT_EQ(store->cacheItems()[0].locations()[0].path, readable);
    // The shrunken item keeps its id, so its selection holds, while the id of the dropped item
    // leaves the selection.
    EXPECT_EQ(selection.cacheIDs(), (IDSet{mixed.id()}));
    ASSERT_EQ(store->projectGroups().size(), 1u);
    EXPECT_EQ(store->projectGroups()[0].id(), openProject.id());
    EXPECT_EQ(selection.artifactIDs(), (IDSet{openProject.artifacts[0].id()}));
    // Large files are not pruned: this one lies under Documents, where the project above was
    // dropped.
    EXPECT_EQ(store->largeFiles().size(), 1u);
}

TEST_F(FullDiskAccess, ReadabilityFollowsLinksIgnoresCaseAndCachesBySpelling) {
    auto store = makeStore();
    // The link itself lies outside the protected folder, so only resolving it shows that it leads
    // into Library/Mail.
    const auto link = home.makeSymlink("Projects/mail-link", home.path("Library/Mail"));
    struct Case {
        std::filesystem::path path;
        bool readable;
    };
    const Case cases[] = {
        {home.path("Library/Caches/com.example"), true},
        {link / "V10", false},
        {home.path("library/MAIL/V10"), false},
        {home.path("Downloads"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(store->isReadableWithoutFullDiskAccess(c.path), c.readable) << c.path;

    // Starts the count from zero, since the cases above left their own entries.
    store->unpublished().readableWithoutFullDiskAccess.clear();
    store->isReadableWithoutFullDiskAccess(home.path("Library/Caches/x"));
    store->isReadableWithoutFullDiskAccess(home.path("Library/Caches/x/"));
    store->isReadableWithoutFullDiskAccess(home.path("Library/Caches/y/../x"));
    // All three spellings name the same place but get an entry each, because the cache is keyed by
    // the path as written, before any normalizing.
    EXPECT_EQ(store->unpublished().readableWithoutFullDiskAccess.size(), 3u);
}

TEST_F(FullDiskAccess, LiveProbeAndSourcesMayDisagree) {
    access.granted->store(false);
    auto store = makeStore();
    EXPECT_TRUE(store->hasFullDiskAccess());
    EXPECT_TRUE(QCoro::waitFor(store->probeFullDiskAccess()));
    EXPECT_TRUE(store->hasFullDiskAccess());  // the probe changes nothing
    store->refreshPermission();
    EXPECT_FALSE(store->hasFullDiskAccess());
}

TEST_F(FullDiskAccess, TheStoreRecordsEveryPublishedStateAndKeepsAGrantUntilTaken) {
    auto store = makeStore();
    struct Step {
        bool granted;
        bool consumed;
    };
    // Nothing recorded before the store was built (granted at once: no
    // grant), a refusal, the grant, the grant taken, and the grant again.
    EXPECT_EQ(defaults->boolValue("access.lastKnownFullDiskAccess"), true);
    const Step steps[] = {{true, false}, {false, false}, {true, true}, {true, false}};
    for (const auto& step : steps) {
        store->applyFullDiskAccess(step.granted);
        EXPECT_EQ(defaults->boolValue("access.lastKnownFullDiskAccess"), step.granted);
        EXPECT_EQ(store->consumeFullDiskAccessGrant(), step.consumed);
        // Taking a grant uses it up, so a second request right after it gets nothing.
        EXPECT_FALSE(store->consumeFullDiskAccessGrant());
    }
}

TEST_F(FullDiskAccess, AGrantMadeWhileClosedWaitsFromConstructionForItsTaker) {
    struct Case {
        std::optional<bool> recorded;
        bool grantedAtLaunch;
        bool pending;
    };
    // A grant is pending only when a refusal was recorded and the probe now grants. A missing
    // record is not the same as a recorded refusal.
    const Case cases[] = {
        {false, true, true},          // granted while the application was closed
        {std::nullopt, true, false},  // first launch: nothing to compare with
        {true, true, false},          // granted before and still
        {false, false, false},        // still refused
    };
    for (const auto& c : cases) {
        // Each case needs fresh defaults, because building a store records its answer and would
        // decide the next case.
        defaults = std::make_shared<InMemoryUserDefaults>();
        if (c.recorded) defaults->set("access.lastKnownFullDiskAccess", *c.recorded);
        auto deps = dependencies();
        // The probe has to be set before the store is built, since the comparison with the record
        // happens during construction.
        deps.liveFullDiskAccessProbe = [granted = c.grantedAtLaunch] { return granted; };
        auto store = makeStore(std::move(deps));
        EXPECT_EQ(defaults->boolValue("access.lastKnownFullDiskAccess"), c.grantedAtLaunch);
        // A later probe that publishes the same answer neither takes nor
        // repeats the grant: whoever asks first afterwards still gets it.
        store->applyFullDiskAccess(c.grantedAtLaunch);
        EXPECT_EQ(store->consumeFullDiskAccessGrant(), c.pending);
        EXPECT_FALSE(store->consumeFullDiskAccessGrant());
    }
}

TEST_F(FullDiskAccess, ARefusalBeforeTheGrantIsTakenWithdrawsIt) {
    defaults->set("access.lastKnownFullDiskAccess", false);
    auto store = makeStore();
    // Looks at the pending grant without taking it; consuming it here would leave nothing for the
    // refusal to withdraw.
    ASSERT_TRUE(store->hasPendingFullDiskAccessGrant());
    store->applyFullDiskAccess(false);
    EXPECT_FALSE(store->consumeFullDiskAccessGrant());
    // Going from refused to granted through the setter creates a grant just as a probe's answer
    // does.
    store->setHasFullDiskAccess(true);
    EXPECT_TRUE(store->consumeFullDiskAccessGrant());
}
