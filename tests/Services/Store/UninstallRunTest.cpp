/*
 * Drives confirmed uninstall plans through a store and checks what was deleted, what stayed and
 * what was recorded. A test lays out apps and leftovers in the fixture's home, scripts the
 * deleter, the package managers and the running apps, then calls run() and reads back the store's
 * session, report, held apps and the history. The deleter gets bundles and leftovers in separate
 * calls, bundles first, which is why calls are checked by index. Scripted answers are set before
 * the run. Tests that loop over cases make a new store for each one, while the history lives as
 * long as the test and keeps counting.
 */
#include "UninstallRunFixture.h"

#include "Services/Apps/LinuxApps.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;
using Outcome = PackageManagerUninstaller::Outcome;

// A deleter answer: `.app` bundles fail for the reason, everything else moves.
std::function<DeletionReport(const ScriptedDeleter::Call&)> bundlesFail(CleanFailureReason reason) {
    // The reason is captured by value because the returned function runs long after this call has
    // ended, when a reference to the parameter would dangle.
    return [reason](const ScriptedDeleter::Call& call) {
        DeletionReport report;
        report.id = "report";
        for (const auto& url : call.urls) {
            // A path without a planned size counts as 1 byte, so the lookup cannot throw on an
            // unlisted path.
            const auto size = call.sizes.contains(url.string()) ? call.sizes.at(url.string()) : 1;
            // The comparison is exact: "Locked.app" fails, while "Foo.AppImage" or a cache folder
            // such as "com.example.locked" takes the other branch.
            if (url.extension() == ".app") {
                report.failedItems.push_back(FailedDeletionItem::make(url.string(), std::nullopt, reason, size,
                                                                      DeletionRoute::userSelected(false, true, true)));
            } else {
                report.deletedItems.push_back(DeletedItem::make(url.string(), size, std::nullopt, true));
                // Bytes are added for moved items alone; a failed bundle keeps its size in its own
                // failure entry and leaves this total as it was.
                report.bytesMovedToTrash += size;
            }
        }
        return report;
    };
}

// A Linux app as the listing records it, its identity taken now.
InstalledApp linuxApp(const std::string& name, const fs::path& path, LinuxInstall::Kind kind, const std::string& id) {
    // The file or deployment must already be at the path when this is called, and a test that
    // wants a changed app must alter the disk afterwards, since the identity is what later
    // comparisons are made against.
    InstalledApp app;
    app.name = name;
    app.bundleURL = path;
    app.bundleID = id;
    LinuxInstall install;
    install.kind = kind;
    // The package gets the same text as the bundle identifier, so a scripted answer keyed by
    // "org.example.Flat" finds the Flatpak built here.
    install.package = id;
    install.identity = LinuxApps::installIdentity(path, kind);
    app.linuxInstall = install;
    return app;
}

// A Flatpak deployed as flatpak lays it out: "current" and "active" are
// links to the architecture's branch and to the deployed commit.
void deployFlatpak(const fs::path& folder, const std::string& commit) {
    // The branch folder has to exist before the links are made, because "active" is created inside
    // it. Creating the whole chain down to "files" also gives both links something real to resolve
    // to.
    fs::create_directories(folder / "x86_64/stable" / commit / "files");
    std::error_code none;
    // Creating a symlink fails when the name is taken, so links of an earlier deployment are
    // removed first. On a first deployment there is nothing to remove, and the error code overload
    // keeps that from throwing.
    fs::remove(folder / "current", none);
    fs::remove(folder / "x86_64/stable/active", none);
    // Both targets are relative to the folder holding the link. With commit "aaa111",
    // "current/active/files" therefore resolves to "x86_64/stable/aaa111/files" wherever the home
    // lies.
    fs::create_symlink("x86_64/stable", folder / "current");
    fs::create_symlink(commit, folder / "x86_64/stable/active");
}

// Flattens the session's failures to "name: reason" in their stored order, so one comparison
// checks the count, order, names and reasons together, as in "Tool Caches: unknown".
std::vector<std::string> reasons(const DeletionSession& session) {
    std::vector<std::string> found;
    for (const auto& failure : session.failedItems())
        found.push_back(failure.displayName + ": " + std::string(rawValue(failure.reason)));
    return found;
}

// An empty run must leave no trace: no session and no call to the deleter.
TEST_F(UninstallRunTest, APlanWithNothingTickedStartsNothing) {
    const auto app = installed(home.roots().applications, "Tool", "com.example.tool");
    auto store = makeRunStore();
    store->setInstalledApps({app});
    // Counting the signal catches a run that starts and ends at once; reading isDeleting()
    // afterwards would show false in that case too.
    int deletingChanges = 0;
    QObject::connect(store.get(), &KestroStore::isDeletingChanged, [&] { ++deletingChanges; });
    auto unticked = bundleOf(app);
    unticked.isSelected = false;
    run(*store, plan({appPlan(app, {unticked, item(caches("com.example.tool"), UninstallCategory::caches, 5,
                                                   MatchReason::bundleID, false)})}));
    EXPECT_EQ(deletingChanges, 0);
    EXPECT_FALSE(store->manualDeletionSession());
    EXPECT_TRUE(deleter->recorded().empty());
}

// An app that will not quit keeps its bundle and produces just a message: no session, no history
// entry and no deletion. The two cases cover the singular wording and the list used for several
// apps.
TEST_F(UninstallRunTest, AppsThatStayOpenAreLeftInstalledWithNothingRecorded) {
    const struct {
        std::vector<std::string> names;
        std::string message;
    } cases[] = {
        {{"Editor"}, "Editor is still open, so it was left installed. Quit it and try again."},
        {{"Editor", "Viewer"},
         "These apps are still open, so they were left installed: Editor, Viewer. Quit them and try again."},
    };
    for (const auto& testCase : cases) {
        // A new set of running apps per case keeps asked() from including the process of the case
        // before.
        running = std::make_shared<QuittingApps>();
        auto store = makeRunStore();
        std::vector<UninstallAppPlan> apps;
        int32_t pid = 100;
        for (const auto& name : testCase.names) {
            const auto app = installed(home.roots().applications, name, "com.example." + name);
            // The executable path lies inside the bundle, which ties the process to the app. The
            // -1 marks an app that stays open when asked; the next test gives 3 to one that does
            // quit. Process numbers start at 101 because of the increment before use.
            running->add({++pid, (app.bundleURL / "Contents/MacOS" / name).string(), -1});
            apps.push_back(appPlan(app, {bundleOf(app)}));
        }
        run(*store, plan(apps));
        EXPECT_EQ(store->errorMessage(), testCase.message);
        EXPECT_FALSE(store->manualDeletionSession());
        EXPECT_FALSE(store->isDeleting());
        // One request per app: the second case expects 2, for Editor and Viewer.
        EXPECT_EQ(running->asked().size(), testCase.names.size());
        // The history is shared by both cases, so zero after the second also confirms that the
        // first added nothing later.
        EXPECT_EQ(history.entryCount(), 0);
        EXPECT_TRUE(deleter->recorded().empty());
    }
}

// Quitting is decided per app: Editor goes while Viewer stays in the same run. Viewer's plan holds
// no bundle, just caches, yet an app that is still open keeps those as well.
TEST_F(UninstallRunTest, AnAppThatQuitsIsRemovedAndOneWithOnlyLeftoversIsAskedToo) {
    const auto editor = installed(home.roots().applications, "Editor", "com.example.editor");
    const auto viewer = installed(home.roots().applications, "Viewer", "com.example.viewer");
    running->add({7, (editor.bundleURL / "Contents/MacOS/Editor").string(), 3});
    running->add({8, (viewer.bundleURL / "Contents/MacOS/Viewer").string(), -1});
    const auto editorCaches = caches("com.example.editor");
    auto store = makeRunStore();
    store->setInstalledApps({editor, viewer});
    // Both apps start out selected so that the end of the test can show the removed one dropping
    // out of the selection and the held one staying in it.
    store->setAppsSelected({editor.id(), viewer.id()}, true);

    run(*store, plan({appPlan(editor, {bundleOf(editor), item(editorCaches, UninstallCategory::caches, 200)}),
                      appPlan(viewer, {item(caches("com.example.viewer"), UninstallCategory::caches, 300)})}));

    // The apps are asked in plan order, and Viewer is asked although its bundle is not part of the
    // plan.
    EXPECT_EQ(running->asked(), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(store->errorMessage(), "Viewer is still open, so it was left installed. Quit it and try again.");
    const auto calls = deleter->recorded();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].urls, std::vector<fs::path>{editor.bundleURL});
    // The bundle call is the one that names bundles allowed the privileged way; the leftovers
    // follow in a call of their own once the bundle is gone.
    EXPECT_EQ(calls[0].privilegedBundles, FileDeleter::PathSet{editor.id()});
    EXPECT_EQ(calls[1].urls, std::vector<fs::path>{editorCaches});
    // Just the removed bundle is noted, neither its caches nor the app that stayed.
    EXPECT_EQ(noted, std::vector<std::string>{editor.bundleURL.string()});
    EXPECT_EQ(store->installedApps(), std::vector<InstalledApp>{viewer});
    EXPECT_EQ(store->selectedAppIDs(), KestroStore::IDSet{viewer.id()});
    ASSERT_TRUE(store->manualDeletionSession());
    // 1000 bytes for Editor's bundle, the size bundleOf gives by default, plus 200 for its caches.
    // Viewer's 300 are absent because nothing of it was touched.
    EXPECT_EQ(store->manualDeletionSession()->totalBytes(), 1200);
    EXPECT_EQ(store->manualDeletionSession()->movedToTrashCount(), 2);
    EXPECT_EQ(history.entryCount(), 1);
    ASSERT_EQ(ledgerSessions().size(), 1u);
    EXPECT_EQ(ledgerSessions()[0].source, CleanupSource::uninstall);
    EXPECT_FALSE(store->isDeleting());
}

// Leftovers are removed after their bundle, so a bundle that fails protects them: the app is held
// with its full plan instead of being left half removed.
TEST_F(UninstallRunTest, ABundleThatWillNotMoveHoldsItsAppWithEverythingOncePerBundle) {
    const auto app = installed(home.roots().applications, "Locked", "com.example.locked");
    const auto leftover = caches("com.example.locked");
    deleter->answerWith = bundlesFail(CleanFailureReason::needsAdministrator);
    auto store = makeRunStore();
    store->setInstalledApps({app});
    // The second attempt uses the same store, to show that holding an app again replaces its
    // earlier entry instead of adding another.
    for (int attempt = 0; attempt < 2; ++attempt)
        run(*store, plan({appPlan(app, {bundleOf(app), item(leftover, UninstallCategory::caches, 200)})}));

    EXPECT_EQ(deleter->recorded().size(), 2u);  // the bundle, twice; its leftover never
    ASSERT_EQ(store->pendingLockedUninstalls().size(), 1u);
    // The bundle and the leftover are both held, so a later removal still has the whole plan to
    // work from.
    EXPECT_EQ(store->pendingLockedUninstalls()[0].items.size(), 2u);
    EXPECT_EQ(store->installedApps(), std::vector<InstalledApp>{app});
    const auto& failures = store->manualDeletionSession()->failedItems();
    ASSERT_EQ(failures.size(), 1u);
    // The scripted failure carried a user-selected route. The session shows the locked uninstall
    // route instead, so the failure is rewritten for the held app and not passed on as the deleter
    // gave it.
    EXPECT_EQ(failures[0].route, DeletionRoute::lockedUninstall());
    EXPECT_EQ(failures[0].reason, CleanFailureReason::needsAdministrator);
    // The failure stands for the whole held app: 1000 for the bundle plus 200 for the leftover
    // that was not tried.
    EXPECT_EQ(failures[0].sizeBytes, 1200);
    ASSERT_TRUE(store->lastDeletionReport());
    // The held bundle is a failure in the session but not in the last report, so code that reads
    // one must not expect the entries of the other.
    EXPECT_TRUE(store->lastDeletionReport()->failedItems.empty());
}

// Leftovers are settled across the whole plan and not app by app: a path listed twice is deleted
// once, and a path belonging to an app outside the plan is kept.
TEST_F(UninstallRunTest, ALeftoverOfTwoAppsGoesOnceAndOneASurvivorUsesStays) {
    const auto first = installed(home.roots().applications, "First", "com.example.first");
    const auto second = installed(home.roots().applications, "Second", "com.example.second");
    // Installed but not part of the plan; this is what makes the cache folder carrying its
    // identifier off limits.
    const auto survivor = installed(home.roots().applications, "Survivor", "com.example.survivor");
    const auto shared = caches("com.example.shared");
    const auto used = caches("com.example.survivor");
    auto store = makeRunStore();
    store->setInstalledApps({first, second, survivor});
    run(*store, plan({appPlan(first, {bundleOf(first), item(shared, UninstallCategory::caches, 10),
                                      item(used, UninstallCategory::caches, 20)}),
                      appPlan(second, {bundleOf(second), item(shared, UninstallCategory::caches, 10)})}));

    const auto calls = deleter->recorded();
    // One call for the two bundles and one for the leftovers. Deleting app by app would give a
    // different count.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].urls, std::vector<fs::path>{shared});
    // A shared leftover is credited to the first app in the plan that lists it.
    EXPECT_EQ(calls[1].names.at(shared.string()), "First");
    // The kept folder is labelled after Survivor, its owner, although First's plan was the one
    // that listed it.
    EXPECT_EQ(reasons(*store->manualDeletionSession()), std::vector<std::string>{"Survivor Caches: keptForOtherApp"});
    // Keeping a leftover for another app is explained in the session and does not count as a
    // failed deletion in the report.
    EXPECT_TRUE(store->lastDeletionReport()->failedItems.empty());
    ASSERT_EQ(history.archive().entries.size(), 1u);
    EXPECT_EQ(store->installedApps(), std::vector<InstalledApp>{survivor});
}

// A folder that cannot be written to is not enough for privileged removal of a leftover; the match
// must also rest on the app's identifier. A name such as "Tool" could belong to something else.
TEST_F(UninstallRunTest, OnlyIdentifierMatchesInLockedFoldersMayGoThroughTheHelper) {
    const auto app = installed(home.roots().applications, "Tool", "com.example.tool");
    const auto byIdentifier = caches("com.example.tool");
    const auto byName = home.makeFolder("Library/Application Support/Tool");
    // Both parent folders are locked, so the difference in the result cannot come from one
    // leftover being writable.
    unwritable = {byIdentifier.parent_path().string(), byName.parent_path().string()};
    auto store = makeRunStore();
    store->setInstalledApps({app});
    run(*store, plan({appPlan(app, {bundleOf(app), item(byIdentifier, UninstallCategory::caches, 1),
                                    item(byName, UninstallCategory::applicationSupport, 1, MatchReason::appName)})}));
    const auto calls = deleter->recorded();
    ASSERT_EQ(calls.size(), 2u);
    // The leftover matched by name is missing here, though it sits in a locked folder just like
    // the other.
    EXPECT_EQ(calls[1].privilegedEligible, FileDeleter::PathSet{byIdentifier.string()});
    EXPECT_TRUE(calls[1].privilegedBundles.empty());
}

// An exception in the leftover step must not undo the bundle step: the app counts as removed, and
// the leftovers become failures with an unknown reason because no report came back.
TEST_F(UninstallRunTest, ALeftoverDeletionThatFailsWholeReportsEachLeftoverAsUnknown) {
    const auto app = installed(home.roots().applications, "Tool", "com.example.tool");
    const auto leftover = caches("com.example.tool");
    deleter->answerWith = [](const ScriptedDeleter::Call& call) {
        // Looking at the first path is enough because bundles and leftovers never share a call.
        // The bundle call succeeds and the leftover call throws.
        if (call.urls.front().extension() != ".app") throw std::runtime_error("gone wrong");
        return ScriptedDeleter::removingAll(call.urls, call.sizes);
    };
    auto store = makeRunStore();
    store->setInstalledApps({app});
    run(*store, plan({appPlan(app, {bundleOf(app), item(leftover, UninstallCategory::caches, 5)})}));
    EXPECT_EQ(reasons(*store->manualDeletionSession()), std::vector<std::string>{"Tool Caches: unknown"});
    EXPECT_TRUE(store->installedApps().empty());
    EXPECT_EQ(history.entryCount(), 1);
}

// Two ways of removal in one run: Homebrew takes Brewed, then the deleter throws for Trashed. What
// Homebrew did must survive that exception in the report, the history and the installed list.
TEST_F(UninstallRunTest, ABundleDeletionThatFailsWholeHoldsItsAppsAndKeepsWhatHomebrewRemoved) {
    const auto brewed = withCask(installed(home.roots().applications, "Brewed", "com.example.brewed"), "brewed");
    const auto trashed = installed(home.roots().applications, "Trashed", "com.example.trashed");
    listCask("brewed", brewed);
    // Names the casks whose bundle disappears when the scripted Homebrew uninstalls them; an
    // answer alone does not touch the disk.
    removesBundle = {"brewed"};
    deleter->throws = true;
    auto store = makeRunStore();
    store->setInstalledApps({brewed, trashed});
    run(*store, plan({appPlan(brewed, {bundleOf(brewed)}, true), appPlan(trashed, {bundleOf(trashed)})}));

    // The message names Trashed alone, since Brewed was already removed by Homebrew.
    EXPECT_EQ(store->errorMessage(), "Unable to remove Trashed. Please try again.");
    EXPECT_EQ(store->installedApps(), std::vector<InstalledApp>{trashed});
    ASSERT_EQ(store->pendingLockedUninstalls().size(), 1u);
    EXPECT_EQ(store->pendingLockedUninstalls()[0].app, trashed);
    ASSERT_TRUE(store->lastDeletionReport());
    // Brewed's 1000 bytes. They count as removed directly because Homebrew does not go through the
    // Trash.
    EXPECT_EQ(store->lastDeletionReport()->bytesRemovedDirectly, 1000);
    EXPECT_EQ(history.entryCount(), 1);
    EXPECT_FALSE(store->isDeleting());
}

// Whether the bundle is still on disk decides the path, not Homebrew's answer alone. The same
// failure "boom" ends as a Homebrew removal when the bundle is gone and as a move to the Trash
// when it is still there.
TEST_F(UninstallRunTest, HomebrewOutcomesDecideBetweenItsRemovalAndTheTrash) {
    const struct {
        const char* label;
        bool listed;
        Outcome outcome;
        bool homebrewRemovesIt;
        std::string note;
        bool movedToTrash;
    } cases[] = {
        {"not listed", false, Outcome::of(Outcome::Kind::removed), false,
         "Homebrew no longer lists Brewed, so Brisklet moved it to the Trash instead.", true},
        {"failed, gone", true, Outcome::failed("boom"), true, "Homebrew removed Brewed but reported a problem: boom",
         false},
        {"failed, still there", true, Outcome::failed("boom"), false,
         "Homebrew couldn't remove Brewed, so Brisklet moved it to the Trash instead. Homebrew said: boom", true},
        {"refused", true, Outcome::of(Outcome::Kind::refused), false,
         "Homebrew couldn't remove Brewed, so Brisklet moved it to the Trash instead. Homebrew said: Brisklet "
         "didn't run Homebrew: the name isn't one it can pass on safely.",
         true},
    };
    for (const auto& testCase : cases) {
        // The fixture outlives each case, so events of the case before would otherwise satisfy the
        // search for the cleanup below.
        events.clear();
        // Each case ends with the app removed, so the bundle is written again before the next one
        // starts.
        const auto app = withCask(installed(home.roots().applications, "Brewed", "com.example.brewed"), "brewed");
        // Clears the listing left by an earlier case, so that a cask counts as listed just when
        // this case says so.
        std::filesystem::remove_all(brewPrefix() / "Caskroom");
        if (testCase.listed) listCask("brewed", app);
        // The unlisted case is scripted to answer "removed", yet expects the Trash: without a
        // listing, that answer must not be taken as success.
        brewAnswers = {{"brewed", testCase.outcome}};
        removesBundle = testCase.homebrewRemovesIt ? std::set<std::string>{"brewed"} : std::set<std::string>{};
        deleter = std::make_shared<ScriptedDeleter>();
        auto store = makeRunStore();
        store->setInstalledApps({app});
        run(*store, plan({appPlan(app, {bundleOf(app)}, true)}));

        const auto& session = *store->manualDeletionSession();
        EXPECT_EQ(session.notes(), std::vector<std::string>{testCase.note}) << testCase.label;
        ASSERT_TRUE(store->lastDeletionReport()) << testCase.label;
        const auto& deleted = store->lastDeletionReport()->deletedItems;
        ASSERT_EQ(deleted.size(), 1u) << testCase.label;
        EXPECT_EQ(deleted[0].movedToTrash, testCase.movedToTrash) << testCase.label;
        // When Homebrew took the bundle, the deleter is not called at all; otherwise it is called
        // once for the bundle.
        EXPECT_EQ(deleter->recorded().size(), testCase.movedToTrash ? 1u : 0u) << testCase.label;
        const bool cleaned = std::find(events.begin(), events.end(), "cleanup brewed") != events.end();
        // Cleanup belongs to a removal by Homebrew. After a fallback to the Trash it must not run,
        // even though a cask was listed.
        EXPECT_EQ(cleaned, !testCase.movedToTrash) << testCase.label;
        EXPECT_TRUE(store->installedApps().empty()) << testCase.label;
    }
}

// Homebrew runs for one cask at a time, and the next uninstall waits until the cleanup before it
// has finished.
TEST_F(UninstallRunTest, TwoCasksGoStrictlyInTurnEachCleanupAwaitedAndKeptApartFromTheTrash) {
    const auto first = withCask(installed(home.roots().applications, "First", "com.example.first"), "first");
    const auto second = withCask(installed(home.roots().applications, "Second", "com.example.second"), "second");
    listCask("first", first);
    listCask("second", second);
    removesBundle = {"first", "second"};
    auto store = makeRunStore();
    store->setInstalledApps({first, second});
    run(*store, plan({appPlan(first, {bundleOf(first, 100)}, true), appPlan(second, {bundleOf(second, 200)}, true)}));

    // The exact order is the point: overlapping runs, or cleanups gathered at the end, would
    // contain the same four events in another sequence.
    EXPECT_EQ(events,
              (std::vector<std::string>{"uninstall first", "cleanup first", "uninstall second", "cleanup second"}));
    EXPECT_TRUE(deleter->recorded().empty());
    const auto& report = *store->lastDeletionReport();
    // 100 for First plus 200 for Second, all removed directly, so the Trash total beside it stays
    // 0.
    EXPECT_EQ(report.bytesRemovedDirectly, 300);
    EXPECT_EQ(report.bytesMovedToTrash, 0);
    const auto& session = *store->manualDeletionSession();
    // The session's figure includes bytes that were removed directly, so it reads 300 although no
    // item went to the Trash. The item counts and the store's running total keep the two kinds
    // apart.
    EXPECT_EQ(session.finalBytesMovedToTrash(), 300);
    EXPECT_EQ(session.removedPermanentlyCount(), 2);
    EXPECT_EQ(session.movedToTrashCount(), 0);
    EXPECT_EQ(store->totalMovedToTrashBytes(), 0);
}

// An AppImage downloaded again or a Flatpak reinstalled between the scan
// and the confirmation is not the app the plan measured: nothing of it
// moves and flatpak never runs for it; it is reported as left alone for
// safety. An unchanged AppImage beside them goes.
TEST_F(UninstallRunTest, ALinuxAppReplacedOrReinstalledSinceTheScanIsLeftAloneWithItsLeftovers) {
    using Kind = LinuxInstall::Kind;
    // The content includes the name, so Foo and Bar differ in what they hold as well as in their
    // paths.
    const auto appImage = [&](const std::string& name) {
        return home.writeFile("Applications/" + name + ".AppImage", "ELF " + name);
    };
    const auto flatFolder = home.roots().dataHome / "flatpak/app/org.example.Flat";
    deployFlatpak(flatFolder, "aaa111");
    // The identities are recorded here, before anything on disk changes. Building these apps after
    // the replacement below would make them match it and defeat the test.
    const auto replaced = linuxApp("Foo", appImage("Foo"), Kind::userFiles, "appimagekit-foo");
    const auto kept = linuxApp("Bar", appImage("Bar"), Kind::userFiles, "appimagekit-bar");
    const auto flat = linuxApp("Flat", flatFolder, Kind::flatpakUser, "org.example.Flat");
    const auto fooData = home.makeFolder(".config/Foo");
    const auto flatData = home.makeFolder(".var/app/org.example.Flat");

    // A new download takes the old one's name; flatpak deploys the app again.
    home.writeFile("Applications/Foo.AppImage.part", "ELF Foo, the next version");
    // Renaming puts a different file at the listed path instead of rewriting the old one in place,
    // so the path stays the same while the file behind it does not.
    fs::rename(home.path("Applications/Foo.AppImage.part"), replaced.bundleURL);
    fs::remove_all(flatFolder);
    // The app folder has the same path and ID as before; the deployed commit is what differs,
    // "bbb222" instead of "aaa111".
    deployFlatpak(flatFolder, "bbb222");
    EXPECT_TRUE(LinuxApps::changedSinceListed(replaced));
    EXPECT_TRUE(LinuxApps::changedSinceListed(flat));
    EXPECT_FALSE(LinuxApps::changedSinceListed(kept));

    auto store = makeRunStore();
    store->setInstalledApps({replaced, kept, flat});
    run(*store, plan({appPlan(replaced, {bundleOf(replaced), item(fooData, UninstallCategory::preferences, 100)}),
                      appPlan(kept, {bundleOf(kept)}),
                      appPlan(flat, {bundleOf(flat), item(flatData, UninstallCategory::applicationSupport, 100)})}));

    // Reading the first event is fine here because the message is evaluated when the check fails,
    // and then the list has at least one entry.
    EXPECT_TRUE(events.empty()) << events.front();
    const auto calls = deleter->recorded();
    // Just Bar's bundle. A second call would mean that the leftovers of a skipped app had been let
    // through.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].urls, std::vector<fs::path>{kept.bundleURL});
    EXPECT_EQ(noted, std::vector<std::string>{kept.bundleURL.string()});
    ASSERT_TRUE(store->manualDeletionSession());
    EXPECT_EQ(reasons(*store->manualDeletionSession()),
              (std::vector<std::string>{"Foo: safetySkipped", "Flat: safetySkipped"}));
    EXPECT_EQ(store->installedApps(), (std::vector<InstalledApp>{replaced, flat}));
    // A skipped app is not held for another attempt, unlike a bundle that would not move: the plan
    // describes something that is no longer there.
    EXPECT_TRUE(store->pendingLockedUninstalls().empty());
    EXPECT_TRUE(fs::exists(replaced.bundleURL));
    EXPECT_TRUE(fs::exists(fooData));
    EXPECT_TRUE(fs::exists(flatData));
}

// A Flatpak that flatpak leaves installed is an uninstall that did not
// complete: one failure naming the app with flatpak's reason (not a run
// with nothing to do), recorded as failed in the history; the app stays
// listed with its figures and nothing of it or its data moves.
TEST_F(UninstallRunTest, AFlatpakThatFlatpakLeavesInstalledIsAFailureWithFlatpaksReason) {
    const struct {
        const char* label;
        Outcome outcome;
        std::string why;
    } cases[] = {
        {"still installed after flatpak", Outcome::of(Outcome::Kind::stillPresent),
         "Flatpak finished, but Flat is still installed. Its data was kept."},
        {"flatpak failed", Outcome::failed("error: org.example.Flat/x86_64/stable not installed"),
         "Flatpak couldn't remove Flat, so its data was kept: error: org.example.Flat/x86_64/stable not installed"},
        {"no flatpak", Outcome::of(Outcome::Kind::managerMissing),
         "Flat was left installed: Flatpak isn't installed on this computer."},
        {"name refused", Outcome::of(Outcome::Kind::refused),
         "Flat was left installed. Brisklet didn't run Flatpak: the name isn't one it can pass on safely."},
    };
    const auto flatFolder = home.roots().dataHome / "flatpak/app/org.example.Flat";
    deployFlatpak(flatFolder, "aaa111");
    const auto flatData = home.makeFolder(".var/app/org.example.Flat");
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // The app is rebuilt per case from the one deployment made above, which can be reused
        // because no case removes it.
        auto flat = linuxApp("Flat", flatFolder, LinuxInstall::Kind::flatpakUser, "org.example.Flat");
        flat.bundleSizeBytes = 4096;
        // The table of scripted answers serves Flatpak too, keyed by the app ID instead of a cask
        // name.
        brewAnswers = {{"org.example.Flat", testCase.outcome}};
        deleter = std::make_shared<ScriptedDeleter>();
        // Entries pile up over the cases, so the count is compared with the one before this run:
        // the first case goes from 0 to 1, the last from 3 to 4.
        const int recordedBefore = history.entryCount();
        auto store = makeRunStore();
        store->setInstalledApps({flat});
        store->setAppsSelected({flat.id()}, true);
        run(*store,
            plan({appPlan(flat, {bundleOf(flat, 4096), item(flatData, UninstallCategory::applicationSupport, 100)})}));

        ASSERT_TRUE(store->manualDeletionSession());
        const auto& session = *store->manualDeletionSession();
        EXPECT_EQ(reasons(session), std::vector<std::string>{"Flat: stillInstalled"});
        ASSERT_EQ(session.failedItems().size(), 1u);
        // The failure points at the app's folder; the data folder gets no failure of its own,
        // although it was kept as well.
        EXPECT_EQ(session.failedItems()[0].path, flatFolder.string());
        EXPECT_EQ(session.failedItems()[0].explanation(), testCase.why);
        EXPECT_EQ(session.outcome(), CleanOutcome::failed);
        EXPECT_TRUE(session.notes().empty()) << "the reason is the failure's, not a note beside it";

        ASSERT_EQ(history.entryCount(), recordedBefore + 1);
        // The newest entry comes first, so this is the one the current case added.
        const auto& entry = history.archive().entries.front();
        EXPECT_TRUE(entry.deletedItems.empty());
        ASSERT_EQ(entry.failedItems.size(), 1u);
        EXPECT_EQ(entry.failedItems[0].path, flatFolder.string());
        EXPECT_EQ(entry.failedItems[0].reason, "stillInstalled");

        EXPECT_EQ(store->installedApps(), std::vector<InstalledApp>{flat});
        // Flatpak's refusal does not turn the app into a locked uninstall, so nothing waits for
        // another attempt with more rights.
        EXPECT_TRUE(store->pendingLockedUninstalls().empty());
        EXPECT_TRUE(deleter->recorded().empty());
        // The check follows both links, so it fails if either link, the commit folder or its files
        // are gone.
        EXPECT_TRUE(fs::exists(flatFolder / "current/active/files"));
        EXPECT_TRUE(fs::exists(flatData));
    }
}

}  // namespace
}  // namespace vantorel::testing
