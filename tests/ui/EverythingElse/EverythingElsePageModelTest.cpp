/*
 * Checks the page model, the row that leads to it and the free functions behind their texts. The
 * fixture supplies the stores; a test puts a measurement, queue or disk capacity into them, builds
 * a model on top and reads back its figures and labels. Small measurements have their breakdown as
 * soon as the model exists, while the large one arrives from a worker and has to be awaited with
 * the event loop running. The rule tests call the functions directly and build their own
 * measurements by applying events, with the plan first and results after it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "EverythingElseFixture.h"
#include "Utilities/Formatting.h"
#include "Views/EverythingElse/EverythingElseRowModel.h"
#include "support/QmlHarness.h"

namespace vantorel::everythingElse {
namespace {

using Phase = EverythingElsePhase;
using Group = EverythingElseGroup;
using Bucket = EverythingElseBucket;

class EverythingElsePage : public EverythingElseFixture {
protected:
    // Sets the three stores one after another, as QML does. The model gets plain pointers and the
    // fixture keeps the stores, so a model must not be used beyond its test.
    std::unique_ptr<EverythingElsePageModel> page() {
        auto model = std::make_unique<EverythingElsePageModel>();
        model->setStore(store.get());
        model->setDiskStore(disk.get());
        model->setTrashStore(trash.get());
        return model;
    }
    // Looks the card up by the bucket's numeric value, so the order of figures() has to follow the
    // enum.
    static QString figure(const EverythingElsePageModel& model, Bucket bucket) {
        return model.figures().at(int(bucket)).toMap().value("figure").toString();
    }
};

// Holding a measurement is not enough: an unfinished one with no run active counts as not
// measured. The read counter shows that the breakdown was not even requested, which an empty
// result alone would not prove.
TEST_F(EverythingElsePage, NotMeasuredAsksForNoBreakdownEvenWithAnUnfinishedMeasurementHeld) {
    store->setEverythingElseMeasurement(measurement(false));
    auto model = page();
    EXPECT_EQ(model->phaseValue(), Phase::notMeasured);
    EXPECT_FALSE(model->hasBreakdown());
    EXPECT_EQ(model->breakdownReads(), 0);
    for (const auto bucket : EverythingElseGroups::allBuckets()) EXPECT_EQ(figure(*model, bucket), "—");
    EXPECT_EQ(model->footnote(), "");
    EXPECT_EQ(model->statusLineText(), "");
    EXPECT_EQ(model->measureTitle(), "Measure again");
    EXPECT_EQ(model->measureHelp(), "Walk the unsorted folders again");
}

// QML hands the page its three stores one by one while making it; the
// breakdown of a large measurement is asked for once they are all there.
TEST_F(EverythingElsePage, MadeByQmlItAsksForTheBreakdownOnceWithAllItsStores) {
    store->setEverythingElseMeasurement(measurement());
    // The fixture owns these stores. Without explicit C++ ownership the engine's garbage collector
    // could delete an object that was handed to it without a parent.
    for (QObject* object : std::initializer_list<QObject*>{store.get(), disk.get(), trash.get()})
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    fixtures::QmlHarness harness;
    const auto holder = harness.create(QStringLiteral(R"(import QtQuick
import Vantorel
QtObject {
    id: holder
    required property QtObject store
    required property QtObject diskStore
    required property QtObject trashStore
    property EverythingElsePageModel page: EverythingElsePageModel {
        store: holder.store
        diskStore: holder.diskStore
        trashStore: holder.trashStore
    }
})"),
                                       {{"store", QVariant::fromValue(static_cast<QObject*>(store.get()))},
                                        {"diskStore", QVariant::fromValue(static_cast<QObject*>(disk.get()))},
                                        {"trashStore", QVariant::fromValue(static_cast<QObject*>(trash.get()))}});
    ASSERT_TRUE(holder);
    auto* model = holder->property("page").value<EverythingElsePageModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->hasBreakdown());
    // Setting the stores one by one offers three chances to ask; a count of 1 shows that the first
    // two were not taken.
    EXPECT_EQ(model->breakdownReads(), 1);
}

// A measurement set from anywhere, not only by the measuring run, is
// broken down again; a report of progress alone keeps the breakdown.
TEST_F(EverythingElsePage, AMeasurementSetAnewIsBrokenDownAgainButProgressAloneIsNot) {
    store->setEverythingElseMeasurement(measurement());
    auto model = page();
    const auto first = model->breakdown();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->bytes(Group::appData), 25 * everythingElseGB);

    auto progressed = measurement();
    // Changes the reported progress and nothing that has been measured.
    progressed.rootProgress[root("Downloads", Group::documents)] = 0.5;
    store->setEverythingElseMeasurement(progressed);
    // Gives an unwanted second breakdown time to land, since checking at once could pass merely by
    // being early.
    fixtures::QmlHarness::process(300);
    EXPECT_EQ(model->breakdown(), first);

    auto grown = measurement();
    // The altered root is picked by position, so the assertion below guards against the fixture
    // putting another group last.
    auto& notes = grown.measuredRoots.back();
    ASSERT_EQ(notes.root.group, Group::appData);
    notes.folders.front().bytes = 30 * everythingElseGB;
    store->setEverythingElseMeasurement(grown);
    // The new breakdown may arrive later, so this waits for it to differ from the old one instead
    // of reading it straight away.
    QTRY_VERIFY_WITH_TIMEOUT(model->breakdown() != first, 30'000);
    EXPECT_EQ(model->breakdown()->bytes(Group::appData), 30 * everythingElseGB);
}

// Thousands of folders are broken down on a worker: the page shows nothing
// stale at first, then the breakdown; after an exclusion it keeps the last
// one until the one without the folder lands.
TEST_F(EverythingElsePage, ALargeMeasurementIsBrokenDownOnAWorker) {
    const auto documents = root("Documents", Group::documents);
    const auto big = home.path("Documents/Big").string();
    std::vector<OverviewSizedItem> folders{{big, 10 * everythingElseGB}};
    int64_t smallBytes = 0;
    // The sizes run from 1,000,000 to 1,005,999 bytes, adding up to 6,017,997,000. The sum is kept
    // apart because these folders are expected as one combined remainder and not as entries of
    // their own.
    for (int i = 0; i < 6'000; ++i) {
        folders.emplace_back(home.path("Documents/f" + std::to_string(i)).string(), 1'000'000 + i);
        smallBytes += 1'000'000 + i;
    }
    EverythingElseMeasurement large(ScanAccess::full);
    // The plan is applied before the result so that the root is known when its folders arrive.
    large.apply(EverythingElseMeasureEvents::Planned{{documents}});
    large.apply(EverythingElseMeasureEvents::Measured{EverythingElseMeasuredRoot(documents, folders, 0)});
    large.isComplete = true;
    store->setEverythingElseMeasurement(large);

    auto model = page();
    EXPECT_EQ(model->phaseValue(), Phase::ready);
    // The phase is already ready, but the breakdown is not: the two are separate, and the figures
    // stay at a dash until the worker's result is delivered.
    EXPECT_TRUE(model->isPreparing());
    EXPECT_FALSE(model->hasBreakdown());
    EXPECT_EQ(figure(*model, Bucket::yourFiles), "—");
    QTRY_VERIFY_WITH_TIMEOUT(model->hasBreakdown() && !model->isPreparing(), 30'000);
    const auto first = model->breakdown();
    const auto* entry = (*first)[Group::documents];
    ASSERT_TRUE(entry);
    // Only the big folder is listed. The other 6,000 appear as a count, while their bytes remain
    // part of the group's total.
    ASSERT_EQ(entry->folders.size(), 1u);
    EXPECT_EQ(entry->folders.front().path, big);
    EXPECT_EQ(entry->bytes, 10 * everythingElseGB + smallBytes);
    EXPECT_EQ(entry->smallerFolderCount, 6'000);

    // These are the figures the page uses itself. A breakdown belongs to a set of them, so the
    // same values are passed before and after the exclusion.
    const int64_t total = disk->totalDiskBytes(), free = disk->freeDiskBytes();
    const auto trashBytes = trashBytesFor(trash->access(), trash->trashBytes());
    store->hideFromEverythingElse(entry->folders.front());
    // Asking right after the exclusion returns the previous breakdown marked as not current,
    // instead of blocking or returning nothing.
    const auto waiting = store->everythingElseBreakdownWhenReady(total, free, trashBytes);
    EXPECT_FALSE(waiting.isCurrent);
    EXPECT_EQ(waiting.breakdown, first) << "the last breakdown stands in until the new one lands";
    QTRY_VERIFY_WITH_TIMEOUT(model->breakdown() != first && !model->isPreparing(), 30'000);
    const auto* without = (*model->breakdown())[Group::documents];
    ASSERT_TRUE(without);
    EXPECT_TRUE(without->folders.empty());
    // The excluded folder's bytes leave the group's total along with its entry.
    EXPECT_EQ(without->bytes, smallBytes);
    EXPECT_EQ(store->everythingElseBreakdown(total, free, trashBytes), model->breakdown())
        << "the landed breakdown is the store's for these figures";
}

// Zero and absent differ: while the Trash is being measured it adds nothing yet, but an unreadable
// Trash has no known size, even when a byte count of 500 is passed in.
TEST(EverythingElsePageRules, TheTrashIsZeroWhileMeasuredAndAbsentWhenUnreadable) {
    EXPECT_EQ(trashBytesFor(TrashStore::Access::measuring, 500), 0);
    EXPECT_EQ(trashBytesFor(TrashStore::Access::readable, 500), 500);
    EXPECT_EQ(trashBytesFor(TrashStore::Access::unreadable, 500), std::nullopt);
}

TEST_F(EverythingElsePage, FiguresOfAReadyMeasurementAreTheBucketsBytes) {
    store->setEverythingElseMeasurement(measurement());
    auto model = page();
    ASSERT_TRUE(model->hasBreakdown());
    const auto& breakdown = *model->breakdown();
    for (const auto bucket : EverythingElseGroups::allBuckets())
        EXPECT_EQ(figure(*model, bucket), QString::fromStdString(formatStorageBytes(breakdown.bytes(bucket))));
    // The loop compares against the same formatter the model may use, so one literal figure checks
    // the formatting as well.
    EXPECT_EQ(figure(*model, Bucket::yourFiles), "100.5 GB");
    EXPECT_EQ(model->footnote(), "Sizes are as counted on disk.");
    EXPECT_EQ(model->measureHelp(), "Measured just now");
}

TEST(EverythingElsePageRules, WhileMeasuringFiguresFillInAsGroupsLand) {
    const std::filesystem::path home = "/home/me";
    const EverythingElseMeasureRoot documents{
        Group::documents, home / "Documents", EverythingElseMeasureRoot::Kind::children, false, {}};
    const EverythingElseMeasureRoot users{
        Group::otherUsers, "/home/guest", EverythingElseMeasureRoot::Kind::whole, false, {}};
    // Fixes the remaining arguments so that the cases below differ just in the measurement and in
    // whether the Trash is known.
    const auto breakdownOf = [](const EverythingElseMeasurement& m, std::optional<int64_t> trash) {
        return EverythingElseBreakdown(m, {}, 300 * everythingElseGB, trash, false);
    };
    const EverythingElseMeasurement started(ScanAccess::full);
    {
        SCOPED_TRACE("nothing planned yet, the Trash unknown");
        const auto breakdown = breakdownOf(started, std::nullopt);
        for (const auto bucket : EverythingElseGroups::allBuckets())
            EXPECT_EQ(bucketFigure(bucket, &breakdown), std::nullopt);
    }
    {
        SCOPED_TRACE("the Trash known");
        const auto breakdown = breakdownOf(started, 2 * everythingElseGB);
        // The Trash alone is enough to give this bucket a figure, although no group has been
        // planned.
        EXPECT_EQ(bucketFigure(Bucket::managedInApps, &breakdown), 2 * everythingElseGB);
        EXPECT_EQ(bucketFigure(Bucket::managedByMacOS, &breakdown), std::nullopt);
    }
    EverythingElseMeasurement running(ScanAccess::full);
    running.apply(EverythingElseMeasureEvents::Planned{{documents, users}});
    {
        SCOPED_TRACE("other users still walked");
        const auto breakdown = breakdownOf(running, std::nullopt);
        // With other users still outstanding the bucket has no figure, rather than a partial one.
        EXPECT_EQ(bucketFigure(Bucket::managedByMacOS, &breakdown), std::nullopt);
    }
    running.apply(EverythingElseMeasureEvents::Measured{EverythingElseMeasuredRoot(users, 5 * everythingElseGB)});
    {
        SCOPED_TRACE("other users finished: macOS's bucket leaves System Data out");
        const auto breakdown = breakdownOf(running, std::nullopt);
        // System Data is what remains after the other groups, and documents has not landed, so its
        // size would still shrink. The check that it is above zero makes the subtraction below
        // meaningful; with zero, leaving it out would not show.
        ASSERT_GT(breakdown.systemDataBytes(), 0);
        EXPECT_EQ(bucketFigure(Bucket::managedByMacOS, &breakdown), breakdown.bytes(Group::otherUsers));
        EXPECT_EQ(bucketFigure(Bucket::managedByMacOS, &breakdown),
                  breakdown.bytes(Bucket::managedByMacOS) - breakdown.systemDataBytes());
    }
}

// The planned measurement gives a line only together with the measuring phase. With nothing
// planned the line is empty, instead of reading 0 of 0.
TEST(EverythingElsePageRules, TheStatusLineCountsGroupsOnlyWhileMeasuringWithGroupsPlanned) {
    EverythingElseMeasurement planned(ScanAccess::full);
    const EverythingElseMeasureRoot root{
        Group::documents, "/home/me/Documents", EverythingElseMeasureRoot::Kind::children, false, {}};
    planned.apply(EverythingElseMeasureEvents::Planned{{root}});
    const EverythingElseMeasurement empty(ScanAccess::full);
    EXPECT_EQ(statusLine(Phase::measuring, &planned), "0 of 1 groups");
    EXPECT_EQ(statusLine(Phase::measuring, &empty), "");
    EXPECT_EQ(statusLine(Phase::waiting, &planned), "");
    EXPECT_EQ(statusLine(Phase::ready, &planned), "");
}

// The second argument makes the fixture include locked groups, which are joined in group order
// behind a single prefix.
TEST_F(EverythingElsePage, TheLockedLineNamesLockedGroupsInGroupOrder) {
    store->setEverythingElseMeasurement(measurement(true, true));
    auto model = page();
    EXPECT_EQ(model->lockedLineText(), "Needs Full Disk Access to measure: Media Libraries, Mail & Messages");
}

// With another step active and this one pending, the phase is waiting, and the glass names the
// active step. Stopping takes this step out of the queue, after which the button offers measuring
// again.
TEST_F(EverythingElsePage, StopWhileWaitingDequeuesAndOffersToMeasureAgain) {
    ScanQueueState queue;
    queue.active = ScanStep::largeFiles;
    queue.pending = {ScanStep::everythingElse};
    store->setScanQueue(queue);
    auto model = page();
    EXPECT_EQ(model->phaseValue(), Phase::waiting);
    EXPECT_EQ(model->measureTitle(), "Stop");
    EXPECT_EQ(model->measureSymbol(), "stop.fill");
    EXPECT_EQ(model->measureHelp(), "Stop measuring");
    EXPECT_EQ(model->glassTitle(), "Waiting for Large Files");
    model->measureOrStop();
    EXPECT_FALSE(store->scanQueue().isQueued(ScanStep::everythingElse));
    EXPECT_EQ(model->measureTitle(), "Measure again");
}

TEST_F(EverythingElsePage, MeasuredJustNowHoldsUntilTheMinuteTick) {
    store->setEverythingElseMeasurement(measurement());
    auto model = page();
    clock->advance(std::chrono::minutes(5));
    // The store's clock is five minutes on, but the help text is still worked out from the time
    // stored at the last tick, so it stays put until tick() is called.
    EXPECT_EQ(model->measureHelp(), "Measured just now") << "the header's now moves only on its tick";
    model->tick();
    EXPECT_NE(model->measureHelp(), "Measured just now");
    EXPECT_TRUE(model->measureHelp().startsWith("Measured "));
}

// Moving between cards can deliver the new card's enter before the old one's leave. A leave
// therefore clears the highlight only if its own bucket holds it; otherwise the late leave of
// yourFiles would wipe out leftAlone.
TEST_F(EverythingElsePage, ABucketHighlightIsGivenBackOnlyByTheCardThatHoldsIt) {
    auto model = page();
    model->enterBucket("yourFiles");
    model->enterBucket("leftAlone");
    model->leaveBucket("yourFiles");
    EXPECT_EQ(model->highlightedBucket(), "leftAlone");
    model->leaveBucket("leftAlone");
    EXPECT_EQ(model->highlightedBucket(), "");
}

TEST_F(EverythingElsePage, BackShowsTheOverviewSummary) {
    store->setOverviewPage(OverviewPage::everythingElse);
    // The temporary model lasts until the end of this statement. The result is read from the
    // store, which outlives it.
    page()->back();
    EXPECT_EQ(store->overviewPage(), OverviewPage::summary);
}

// Waiting and measuring share one text and differ in the shimmer, so the animation shows that work
// is really under way.
TEST(EverythingElseRowRules, TheDetailFollowsThePhaseAndShimmersOnlyWhileMeasuring) {
    const std::tuple<Phase, const char*, bool> cases[] = {
        {Phase::notMeasured, "The system, your documents and photos, and files Brisklet doesn't sort", false},
        {Phase::waiting, "Measuring what it holds…", false},
        {Phase::measuring, "Measuring what it holds…", true},
        {Phase::ready, "The system, your documents and photos, and files Brisklet doesn't sort", false},
    };
    for (const auto& [phase, detail, shimmers] : cases) {
        EXPECT_EQ(rowDetail(phase), detail);
        EXPECT_EQ(rowShimmers(phase), shimmers);
    }
}

TEST_F(EverythingElsePage, TheRowShowsTheUnclaimedShareOfTheDisk) {
    // The size is total minus free, and the share is that over the total: 1000 - 877 = 123, or
    // 12.3%. In the second case 50 of 1,000,000 is 0.005%, which is shown as below 0.1% and not
    // rounded to zero; a true zero stays 0%.
    const std::tuple<int64_t, int64_t, const char*, const char*> cases[] = {
        {500 * everythingElseGB, 500 * everythingElseGB, "0%", "0 bytes"},
        {1'000'000 * everythingElseGB, 1'000'000 * everythingElseGB - 50 * everythingElseGB, "<0.1%", "50 GB"},
        {1000 * everythingElseGB, 877 * everythingElseGB, "12.3%", "123 GB"},
    };
    for (const auto& [total, free, share, size] : cases) {
        disk->apply(VolumeCapacity{total, free});
        EverythingElseRowModel row;
        row.setStore(store.get());
        row.setDiskStore(disk.get());
        EXPECT_EQ(row.shareText(), share);
        EXPECT_EQ(row.sizeText(), size);
    }
}

TEST_F(EverythingElsePage, ClickingTheRowOpensThePageAndQueuesTheMeasurementOnce) {
    // Starts on another tab so that the switch to the overview can be seen.
    store->setSelectedTab(KestroStore::Tab::appCaches);
    EverythingElseRowModel row;
    row.setStore(store.get());
    row.setDiskStore(disk.get());
    // Counts the step whether it is active or pending, so the check does not depend on how soon
    // the queue starts it.
    const auto asked = [&] {
        const auto& queue = store->scanQueue();
        return int(queue.active == ScanStep::everythingElse) +
               int(std::count(queue.pending.begin(), queue.pending.end(), ScanStep::everythingElse));
    };
    row.open();
    EXPECT_EQ(store->overviewPage(), OverviewPage::everythingElse);
    EXPECT_EQ(store->selectedTab(), KestroStore::Tab::overview);
    EXPECT_EQ(asked(), 1);
    // Lets the queued step start, so the second click meets a running measurement.
    fixtures::QmlHarness::process(50);
    row.open();
    fixtures::QmlHarness::process(50);
    EXPECT_EQ(asked(), 1) << "a second click while it runs asks for nothing";
    EXPECT_EQ(store->everythingElsePhase(), EverythingElsePhase::measuring);
}

}  // namespace
}  // namespace vantorel::everythingElse
