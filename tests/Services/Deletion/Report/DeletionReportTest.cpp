/*
 * Checks the values that describe a cleanup: the report with its deleted, failed and skipped
 * items, the failure rows made from it, the overall outcome, and the buffer that sums up progress.
 * Failed items and visible skips turn into failure rows, and addingFailures goes the other way,
 * from rows to failed items in a new report. The outcome is worked out from a removed count and
 * such rows. Values are mostly built by hand, so the tests also pin which ids survive a change and
 * which are replaced.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Services/Deletion/Report/CleanOutcome.h"
#include "Services/Deletion/Report/DeletionProgress.h"
#include "Services/Deletion/Report/DeletionReport.h"
#include "support/TempHome.h"

using namespace vantorel;
using Reason = CleanFailureReason;

namespace {

FailedDeletionItem failed(const std::string& path, Reason reason = Reason::unknown) {
    return FailedDeletionItem::make(path, std::nullopt, reason, 10, DeletionRoute::cache());
}

SkippedDeletionItem skipped(const std::string& path, bool visible) {
    return SkippedDeletionItem::make(path, std::nullopt, SkippedDeletionItem::skippedForSafety, visible,
                                     DeletionRoute::userSelected(true, false));
}

// Leaves a capacity unset when its argument is empty, to stand for a volume that could not be read
// on that side of the run.
DeletionReport reportWithCapacities(std::optional<std::int64_t> before, std::optional<std::int64_t> after) {
    DeletionReport report;
    if (before) report.capacityBefore = VolumeCapacity{1'000'000'000'000, *before};
    if (after) report.capacityAfter = VolumeCapacity{1'000'000'000'000, *after};
    return report;
}

TEST(DeletionReport, ReportsReclaimedSpaceOnlyFromTheNoiseFloorUp) {
    struct Case {
        std::optional<std::int64_t> before, after;
        std::optional<std::int64_t> reclaimed, reportable;
    };
    const std::int64_t base = 5'000'000'000;
    // The floor is 67,108,864 bytes, or 64 MiB, and is itself reportable; one byte less still
    // counts as reclaimed but is not reported. The reclaimed figure is signed, so a volume that
    // lost 4096 bytes gives -4096. With either capacity missing, both results are empty.
    const Case cases[] = {
        {std::nullopt, base, std::nullopt, std::nullopt},  {base, std::nullopt, std::nullopt, std::nullopt},
        {base, base + 67'108'864, 67'108'864, 67'108'864}, {base, base + 67'108'863, 67'108'863, std::nullopt},
        {base, base - 4096, -4096, std::nullopt},          {base, base, 0, std::nullopt},
    };
    for (const auto& test : cases) {
        const auto report = reportWithCapacities(test.before, test.after);
        EXPECT_EQ(report.bytesReclaimedOnVolume(), test.reclaimed);
        EXPECT_EQ(report.reportableBytesReclaimedOnVolume(), test.reportable);
    }
}

TEST(DeletionReport, CountsAndFailureFlags) {
    DeletionReport report;
    report.skippedItems = {skipped("/a", true)};
    // A skip alone is not a failure, so it takes the failed item added next to turn the answer to
    // true.
    EXPECT_FALSE(report.movedNothingAndFailed());
    report.failedItems = {failed("/b")};
    EXPECT_TRUE(report.movedNothingAndFailed());

    report.deletedItems = {DeletedItem::make("/dev1", 5, std::nullopt, false),
                           DeletedItem::make("/dev2", 5, std::nullopt, false),
                           DeletedItem::make("/folder", 5, "Folder", true)};
    EXPECT_FALSE(report.movedNothingAndFailed());
    // Three items were deleted, but just the one built with a true last argument counts as moved
    // to the Trash.
    EXPECT_EQ(report.movedToTrashCount(), 1);
}

TEST(DeletionReport, UserVisibleFailuresListFailuresThenVisibleSkips) {
    DeletionReport report;
    report.failedItems = {failed("/one", Reason::inUse), failed("/two", Reason::needsFullDiskAccess)};
    report.skippedItems = {skipped("/hidden1", false), skipped("/shown", true), skipped("/hidden2", false)};

    const auto failures = report.userVisibleFailures();
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0], CleanFailureItem::fromFailed(report.failedItems[0]));
    EXPECT_EQ(failures[1].reason, Reason::needsFullDiskAccess);
    // The skip keeps its id in the row, so a row can be traced back to its item in the report. Its
    // reason becomes safetySkipped and its size 0.
    EXPECT_EQ(failures[2].id, report.skippedItems[1].id);
    EXPECT_EQ(failures[2].path, "/shown");
    EXPECT_EQ(failures[2].displayName, "shown");
    EXPECT_EQ(failures[2].reason, Reason::safetySkipped);
    EXPECT_EQ(failures[2].sizeBytes, 0);
    EXPECT_EQ(failures[2].route, DeletionRoute::userSelected(true, false));
}

TEST(DeletionReport, AddingFailuresMakesANewReportWithFreshItemIds) {
    DeletionReport report;
    report.id = "report";
    report.timestamp = Date{std::chrono::seconds{1000}};
    report.failedItems = {failed("/old")};
    report.bytesMovedToTrash = 77;

    // With nothing to add, the result equals the original, id included.
    EXPECT_EQ(report.addingFailures({}), report);

    const CleanFailureItem extra{"given-id", "/new", "New", Reason::inUse, 9, DeletionRoute::lockedUninstall(), {}, {}};
    const auto grown = report.addingFailures({extra});
    // The grown report is a new one with its own id, while the time and the moved bytes still
    // describe the same run.
    EXPECT_NE(grown.id, report.id);
    EXPECT_EQ(grown.timestamp, report.timestamp);
    EXPECT_EQ(grown.bytesMovedToTrash, 77);
    ASSERT_EQ(grown.failedItems.size(), 2u);
    EXPECT_EQ(grown.failedItems[0], report.failedItems[0]);
    const auto& added = grown.failedItems[1];
    // The row's id is not reused: the item made from it gets a fresh one.
    EXPECT_NE(added.id, "given-id");
    EXPECT_FALSE(added.id.empty());
    EXPECT_EQ(std::tie(added.path, added.displayName, added.reason, added.sizeBytes),
              std::make_tuple(std::string("/new"), std::string("New"), Reason::inUse, std::int64_t{9}));
    EXPECT_EQ(added.route, DeletionRoute::lockedUninstall());
}

TEST(DeletionReport, ItemsFallBackToTheLastPathComponentForTheirName) {
    // The trailing slash matters, since filename() of such a path is empty; the name has to come
    // from the last real component.
    EXPECT_EQ(failed("/Users/me/Library/Caches/com.x/").displayName, "com.x");
    EXPECT_EQ(skipped("/a/b.txt", true).displayName, "b.txt");
    EXPECT_EQ(FailedDeletionItem::make("/a", "Given", Reason::unknown, 0, {}).displayName, "Given");
    const auto original = failed("/x", Reason::needsFullDiskAccess);
    const auto replaced = original.replacingReason(Reason::systemProtected);
    // A failed item gets a new id along with its new reason, unlike CleanFailureItem below, which
    // keeps its id.
    EXPECT_NE(replaced.id, original.id);
    EXPECT_EQ(replaced.reason, Reason::systemProtected);
    EXPECT_EQ(replaced.path, original.path);
}

TEST(KeptRuntimeDownload, NoteNamesTheSizeWhenKnown) {
    // Sizes are written in decimal units, so 5,300,000,000 bytes reads as 5.3 GB.
    EXPECT_EQ((KeptRuntimeDownload{"iOS 17.2", 5'300'000'000}).note(),
              "macOS kept the iOS 17.2 download (5.3 GB), so that space is still in use.");
    EXPECT_EQ((KeptRuntimeDownload{"iOS 17.2", std::nullopt}).note(),
              "macOS kept the iOS 17.2 download, so that space is still in use.");
}

TEST(CleanFailureItem, OnlyLockedUninstallsOfferRemovalInTheFileManager) {
    const std::pair<Reason, bool> byReason[] = {
        {Reason::needsAdministratorAccount, true},
        {Reason::inUse, true},
        {Reason::moveInFinder, true},
        {Reason::unknown, true},
        {Reason::needsAdministrator, false},
        {Reason::systemProtected, false},
        {Reason::safetySkipped, false},
    };
    // Both the route and the reason must allow the offer. Each reason is tried again on the cache
    // route, where the answer has to be no even for those that offer removal on a locked
    // uninstall.
    for (const auto& [reason, offers] : byReason) {
        CleanFailureItem item{"id", "/p", "p", reason, 1, DeletionRoute::lockedUninstall(), {}, {}};
        EXPECT_EQ(item.offersFinderRemoval(), offers) << rawValue(reason);
        item.route = DeletionRoute::cache();
        EXPECT_FALSE(item.offersFinderRemoval());
        const auto replaced = item.replacingReason(Reason::systemProtected);
        EXPECT_EQ(replaced.id, item.id);
        EXPECT_EQ(replaced.reason, Reason::systemProtected);
    }
}

TEST(CleanFailureItem, KnowsEntriesOfTheStagedInstallData) {
    fixtures::TempHome home;
    const auto root = home.roots().systemVolumeData / "macOS Install Data";
    // A direct child of the folder counts, unless its name is "Locked Files" or starts with a dot.
    // The folder itself and anything deeper do not count.
    const std::pair<std::string, bool> cases[] = {
        {(root / "Update").string(), true},
        {(root / "Locked Files").string(), false},
        {(root / ".hidden").string(), false},
        {(root / "Update/deeper").string(), false},
        {root.string(), false},
        {"/System/Volumes/Data/macOS Install Data/Update", false},  // the machine's, not the fixture's
    };
    for (const auto& [path, expected] : cases) {
        const CleanFailureItem item{"id", path, "x", Reason::unknown, 0, DeletionRoute::cache(), {}, {}};
        EXPECT_EQ(item.isMacOSInstallLeftover(), expected) << path;
    }
}

TEST(DeletionRoute, UserSelectedRoutesAreEqualOnlyWithEqualFlags) {
    EXPECT_EQ(DeletionRoute::userSelected(true, false), DeletionRoute::userSelected(true, false));
    EXPECT_NE(DeletionRoute::userSelected(true, false), DeletionRoute::userSelected(true, true));
    EXPECT_NE(DeletionRoute::userSelected(false, false), DeletionRoute::cache());
    EXPECT_NE(DeletionRoute::cache(), DeletionRoute::lockedUninstall());
    const std::hash<DeletionRoute> hash;
    // The two routes have the same number of flags set, so a hash that merely added the flags up
    // would collide here.
    EXPECT_NE(hash(DeletionRoute::userSelected(true, false)), hash(DeletionRoute::userSelected(false, true)));
}

TEST(CleanOutcome, ResolvesFromRemovedCountAndFailures) {
    auto item = [](Reason reason) { return CleanFailureItem{"i", "/p", "p", reason, 0, {}, {}, {}}; };
    struct Case {
        int removed;
        std::vector<CleanFailureItem> failures;
        CleanOutcome expected;
    };
    // Counts below zero behave like zero. Once something was removed, any failure makes the
    // outcome partial, even a safety skip. With nothing removed, the failures must all be safety
    // skips for allSkippedForSafety; a single other reason, such as inUse, turns it into failed.
    const Case cases[] = {
        {0, {}, CleanOutcome::nothingRemoved},
        {-3, {}, CleanOutcome::nothingRemoved},
        {5, {}, CleanOutcome::cleaned},
        {1, {item(Reason::safetySkipped)}, CleanOutcome::partial},
        {0, {item(Reason::safetySkipped), item(Reason::safetySkipped)}, CleanOutcome::allSkippedForSafety},
        {0, {item(Reason::safetySkipped), item(Reason::inUse)}, CleanOutcome::failed},
        {-1, {item(Reason::safetySkipped)}, CleanOutcome::allSkippedForSafety},
    };
    for (const auto& test : cases) EXPECT_EQ(resolveCleanOutcome(test.removed, test.failures), test.expected);
    EXPECT_TRUE(showsFigure(CleanOutcome::cleaned));
    EXPECT_TRUE(showsFigure(CleanOutcome::partial));
    EXPECT_FALSE(showsFigure(CleanOutcome::failed));
    EXPECT_FALSE(showsFigure(CleanOutcome::allSkippedForSafety));
    EXPECT_FALSE(showsFigure(CleanOutcome::nothingRemoved));
}

TEST(CleanupTrigger, IsStoredAsItsExactRawText) {
    EXPECT_EQ(cleanupTriggerFromRawValue("scheduled"), CleanupTrigger::scheduled);
    // Matching is case-sensitive. An unknown text gives an empty result here, but throws when it
    // is read through JSON, so code that loads stored triggers has to expect the exception.
    EXPECT_EQ(cleanupTriggerFromRawValue("Scheduled"), std::nullopt);
    EXPECT_EQ(nlohmann::json(CleanupTrigger::manual), "manual");
    EXPECT_EQ(nlohmann::json("scheduled").get<CleanupTrigger>(), CleanupTrigger::scheduled);
    EXPECT_THROW(nlohmann::json("Manual").get<CleanupTrigger>(), nlohmann::json::type_error);
    EXPECT_EQ(nlohmann::json(Reason::keptForOtherApp), "keptForOtherApp");
}

TEST(DeletionProgressBuffer, AccumulatesEventsIntoOneSnapshot) {
    auto buffer = std::make_shared<DeletionProgressBuffer>();
    EXPECT_EQ(buffer->snapshot(), DeletionProgressBuffer::Snapshot{});
    // The handler is made from the shared pointer, and what it receives is read back through the
    // same buffer.
    auto handler = DeletionProgressBuffer::feeding(buffer);
    handler(DeletionProgressEvent::itemStarted("A"));
    handler(DeletionProgressEvent::bytesMoved(100));
    handler(DeletionProgressEvent::itemFinished(50));
    handler(DeletionProgressEvent::itemStarted("B"));
    // Bytes come from both kinds of event, 100 + 50 = 150, but just itemFinished raises the item
    // count, to 1. Starting "B" replaces "A" as the current name without counting it as done.
    EXPECT_EQ(buffer->snapshot(), (DeletionProgressBuffer::Snapshot{150, 1, "B"}));
}

}  // namespace
