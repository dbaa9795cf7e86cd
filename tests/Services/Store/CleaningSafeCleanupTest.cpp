/*
 * Runs the cleanup of items judged fit for automatic removal, both directly with pinned candidates
 * and as the interactive run started from the overview. Candidates are filtered by exclusions and
 * Git state and merged by path before the deleter sees them; its report then becomes the summary,
 * and for an interactive run also the session on screen. A cleanup or uninstall already under way
 * stops a run before deletion. The interactive run hides rows first, in steps or at once, and
 * keeps its result until it is dismissed, which blocks another start.
 */
#include "CleaningFixture.h"

using namespace vantorel;
using namespace vantorel::testing;

namespace {

class SafeCleanup : public CleaningTest {
protected:
    // The Git checker can be swapped, and answers clean unless a test passes another one, so items
    // are not held back by their Git state by default.
    KestroStore::Dependencies safeDependencies(
        std::shared_ptr<GitStatusService> checker = std::make_shared<FixedGitChecker>(GitWorktreeStatus::clean)) {
        // The explicit this is needed because the new variable has the same name as the method and
        // already hides it in its own initializer.
        auto dependencies = this->dependencies();
        dependencies.gitChecker = std::move(checker);
        apply(dependencies);
        return dependencies;
    }
    std::unique_ptr<KestroStore> makeSafeStore() { return makeStore(safeDependencies()); }

    // Marks the row clean in Git up front, so that it can count as a candidate without waiting for
    // a check.
    CacheItem safeCache(const std::string& name, int64_t bytes) const {
        auto item = pathItem(caches(name), bytes);
        item.gitStatus = GitWorktreeStatus::clean;
        return item;
    }
};

std::vector<std::string> texts(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths) out.push_back(path.string());
    return out;
}

}  // namespace

// Both spellings lead to the same folder once the path is normalised. Sending it twice would count
// it twice: the later candidate replaces the first, giving 30 bytes and the title later, not 40
// bytes and two items.
TEST_F(SafeCleanup, PinnedCandidatesOfOnePathAreSentOnce) {
    auto store = makeSafeStore();
    auto first = candidateAt(caches("dup"), 10);
    auto second = candidateAt(caches("./dup"), 30);
    second.title = "later";

    const auto summary =
        QCoro::waitFor(store->performManualSafeCleanNow(KestroStore::Candidates{first, second}, nullptr));

    ASSERT_EQ(deleter->recorded().size(), 1u);
    const auto call = deleter->recorded()[0];
    EXPECT_EQ(texts(call.urls), (std::vector<std::string>{caches("dup").string()}));
    EXPECT_EQ(call.names.at(caches("dup").string()), "later");
    EXPECT_EQ(summary.deletedCount, 1);
    EXPECT_EQ(summary.bytesMovedToTrash, 30);
}

// A tool is cleaned as a whole or not at all, so one dirty folder also holds back its clean
// sibling. Of the four pinned candidates, one falls to the exclusion and two to the tool.
TEST_F(SafeCleanup, ExcludedRowsAndToolsWithADirtyFolderStayOut) {
    auto store = makeSafeStore();
    excluded = {caches("excluded").string()};
    auto tool = devTool("cargo", {home.home() / ".cargo/a", home.home() / ".cargo/b"});
    store->setDevTools({tool});
    KestroStore::Candidates pinned{candidateAt(caches("excluded"), 5), candidateAt(caches("fine"), 4),
                                   candidateAt(tool.paths[0], 3), candidateAt(tool.paths[1], 2)};
    // Every folder answers clean except the tool's second one.
    struct OneDirty final : GitStatusService {
        std::string dirty;
        void clearSessionCache() override {}
        void setAccess(ScanAccess) override {}
        std::map<std::string, GitWorktreeStatus> cleanupStatuses(const std::vector<std::filesystem::path>& folders,
                                                                 std::stop_token) override {
            std::map<std::string, GitWorktreeStatus> statuses;
            // Answers are keyed by the standardised path, while the comparison uses the path as it
            // was passed in. The dirty path therefore has to be spelled the way the store asks for
            // it.
            for (const auto& folder : folders)
                statuses[standardizedPath(folder)] =
                    folder.string() == dirty ? GitWorktreeStatus::dirty : GitWorktreeStatus::clean;
            return statuses;
        }
    };
    auto checker = std::make_shared<OneDirty>();
    checker->dirty = tool.paths[1].string();
    auto dirtyStore = makeStore(safeDependencies(checker));
    // The tool row is what ties the two folders together; the pinned candidates are made from just
    // a path and a size each.
    dirtyStore->setDevTools({tool});

    QCoro::waitFor(dirtyStore->performManualSafeCleanNow(pinned, nullptr));

    ASSERT_EQ(deleter->recorded().size(), 1u);
    EXPECT_EQ(texts(deleter->recorded()[0].urls), (std::vector<std::string>{caches("fine").string()}));
}

// An exception from the deleter must not escape the run. It becomes a failed summary and a
// message, the busy flag is released so that later cleanups can start, and no history entry is
// left.
TEST_F(SafeCleanup, AThrowingDeleterGivesTheSafeItemsMessage) {
    auto store = makeSafeStore();
    deleter->throws = true;
    const auto summary =
        QCoro::waitFor(store->performManualSafeCleanNow(KestroStore::Candidates{candidateAt(caches("a"), 1)}, nullptr));
    EXPECT_TRUE(summary.failed);
    EXPECT_EQ(store->errorMessage(), "Unable to clean safe items. Please try again.");
    EXPECT_FALSE(store->isDeleting());
    EXPECT_TRUE(history.archive().entries.empty());
}

// A direct run that finds the store busy reports this in its summary alone, whereas the
// interactive run further down also sets an error message.
TEST_F(SafeCleanup, AnotherCleanupSkipsTheRun) {
    auto store = makeSafeStore();
    store->setIsDeleting(true);
    const auto summary =
        QCoro::waitFor(store->performManualSafeCleanNow(KestroStore::Candidates{candidateAt(caches("a"), 1)}, nullptr));
    EXPECT_TRUE(summary.skippedForAnotherClean);
    EXPECT_TRUE(deleter->recorded().empty());
    EXPECT_FALSE(store->errorMessage());
}

// ---- The interactive run -------------------------------------------------------------

TEST_F(SafeCleanup, InteractiveRunHidesOneRowPerPauseLargestFirst) {
    // The store is declared before the sleep callback because the callback reads it by reference,
    // and it is filled in later. That works since the callback is first used during the run, after
    // the assignment.
    std::unique_ptr<KestroStore> store;
    std::vector<std::pair<std::chrono::milliseconds, std::size_t>> pauses;
    auto dependencies = safeDependencies();
    // Replaces the real wait: it notes the requested pause and how many rows are hidden at that
    // moment, then returns at once, so the test takes no real time.
    dependencies.cleaning.sleep = [&](std::chrono::milliseconds pause) -> QCoro::Task<> {
        pauses.emplace_back(pause, store->interactiveSafeCleanupRemovedPaths().size());
        co_return;
    };
    store = makeStore(std::move(dependencies));
    store->setCacheItems({safeCache("small", 10), safeCache("large", 30), safeCache("middle", 20)});
    std::vector<std::set<std::string>> steps;
    // The signal is connected after the rows are set and before the run starts, so the first
    // recorded step is the run emptying its set. Step 1 then holds large alone, and step 2 adds
    // middle.
    QObject::connect(store.get(), &KestroStore::interactiveSafeCleanupRemovedPathsChanged,
                     [&] { steps.push_back(store->interactiveSafeCleanupRemovedPaths()); });

    auto run = store->cleanSafeItemsFromOverview(false);
    ASSERT_TRUE(run);
    const auto summary = QCoro::waitFor(std::move(*run));

    ASSERT_GE(steps.size(), 4u);  // emptied, then one row at a time
    EXPECT_EQ(steps[1], (std::set<std::string>{caches("large").string()}));
    EXPECT_TRUE(steps[2].contains(caches("middle").string()));
    EXPECT_EQ(pauses.size(), 3u);
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        EXPECT_EQ(pauses[i].first, std::chrono::milliseconds(80));
        // A row is hidden before its pause, not after it, so the counts seen during the three
        // pauses are 1, 2 and 3.
        EXPECT_EQ(pauses[i].second, i + 1);
    }
    EXPECT_EQ(summary.bytesMovedToTrash, 60);
    EXPECT_EQ(store->interactiveSafeCleanupMovedToTrashBytes(), 60);
    ASSERT_TRUE(store->interactiveSafeCleanupSession());
    EXPECT_EQ(store->interactiveSafeCleanupSession()->phase(), DeletionSession::Phase::complete);
    EXPECT_FALSE(store->cleanSafeItemsFromOverview(false));  // the result is still on screen
    // Dismissing clears the target paths. Until then the finished run still occupies the screen
    // and a new start gives back no task.
    store->dismissInteractiveSafeCleanupCelebration();
    EXPECT_TRUE(store->interactiveSafeCleanupTargetPaths().empty());
}

// With reduced motion both rows are hidden by the time the begin call returns, with no pause in
// between. The rows are still in the store then; being hidden is a separate state from being
// removed.
TEST_F(SafeCleanup, ReduceMotionHidesEveryRowAtOnce) {
    int pauses = 0;
    auto dependencies = safeDependencies();
    dependencies.cleaning.sleep = [&](std::chrono::milliseconds) -> QCoro::Task<> {
        ++pauses;
        co_return;
    };
    auto store = makeStore(std::move(dependencies));
    store->setCacheItems({safeCache("a", 10), safeCache("b", 20)});
    ASSERT_TRUE(store->beginInteractiveSafeCleanup(store->manualSafeCleanupCandidates(true), true, true));
    EXPECT_EQ(store->interactiveSafeCleanupRemovedPaths().size(), 2u);
    EXPECT_EQ(pauses, 0);
    EXPECT_TRUE(store->isVisuallyRemovedBySafeCleanup({caches("a").string()}));
}

// The task is still returned and has to be awaited; the refusal shows in its summary. The session
// and target paths must be empty afterwards, or the overview would show a run that never happened.
TEST_F(SafeCleanup, InteractiveRunRefusedByAnUninstallSaysSo) {
    auto store = makeSafeStore();
    store->setCacheItems({safeCache("a", 10)});
    store->setIsUninstallingKestro(true);

    auto run = store->cleanSafeItemsFromOverview(true);
    ASSERT_TRUE(run);
    const auto summary = QCoro::waitFor(std::move(*run));

    EXPECT_TRUE(summary.skippedForAnotherClean);
    EXPECT_EQ(store->errorMessage(), "Brisklet is already cleaning. Wait for it to finish, then try again.");
    EXPECT_FALSE(store->interactiveSafeCleanupMovedToTrashBytes());  // no "nothing left to clean" result
    EXPECT_FALSE(store->interactiveSafeCleanupSession());
    EXPECT_TRUE(store->interactiveSafeCleanupTargetPaths().empty());
    EXPECT_TRUE(deleter->recorded().empty());
}

// A folder found gone at the move is neither moved nor counted, and the
// result says so beside the bytes that did move.
TEST_F(SafeCleanup, AnInteractiveRunSaysWhatWasAlreadyGone) {
    auto store = makeSafeStore();
    store->setCacheItems({safeCache("present", 30), safeCache("vanished", 20)});
    // Scripts a report in which one of the two folders is removed and the other was already gone.
    // The sizes come from the call itself, so the summary holds 30 of the planned 50 bytes.
    deleter->answerWith = [&](const ScriptedDeleter::Call& call) {
        DeletionReport report = ScriptedDeleter::removingAll({caches("present")}, call.sizes);
        report.alreadyGonePaths.push_back(caches("vanished").string());
        return report;
    };

    auto run = store->cleanSafeItemsFromOverview(true);
    ASSERT_TRUE(run);
    const auto summary = QCoro::waitFor(std::move(*run));

    EXPECT_EQ(summary.bytesMovedToTrash, 30);
    EXPECT_EQ(summary.alreadyGoneNote, "1 item was already gone, so nothing of it was moved or counted.");
    ASSERT_TRUE(store->interactiveSafeCleanupSession());
    const auto& notes = store->interactiveSafeCleanupSession()->notes();
    // The same note has to reach the session as well as the summary, because the session is what
    // the interactive result is shown from.
    EXPECT_NE(std::find(notes.begin(), notes.end(), *summary.alreadyGoneNote), notes.end());
}
