/*
 * Pins the rules that lead from a change in an application folder to the offer of a review. Paths
 * are normalized and filtered, vanished apps are found by comparing two snapshots, and each
 * departure is classified and followed until it is reported or given up. Further rules decide
 * whether a review is worth offering, which records are acceptable and when the agent's own
 * executable has gone or been replaced. Most are tables of plain values with elapsed times passed
 * in, so nothing waits; rules that look at the disk use a temporary home.
 */
#include <gtest/gtest.h>

#include "Services/RemovedApps/RemovedAppWatchPolicy.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace vantorel::RemovedAppWatchPolicy;
namespace fs = std::filesystem;

namespace {

InstalledApp app(const std::string& path, std::optional<std::string> bundleID, const std::string& name = "App") {
    InstalledApp record;
    record.name = name;
    record.bundleURL = path;
    record.bundleID = std::move(bundleID);
    return record;
}

TEST(RemovedAppWatchPolicy, NormalizesFirmlinkPrefixAndTrailingSlashes) {
    // The prefix is removed only when more path follows it, so the bare data volume stays as it
    // is. Slashes are trimmed down to the root but never to an empty string.
    const std::pair<std::string, std::string> cases[] = {
        {"/System/Volumes/Data/Applications/Foo.app/", "/Applications/Foo.app"},
        {"/", "/"},
        {"//", "/"},
        {"/System/Volumes/Data", "/System/Volumes/Data"},
        {"/Applications/Foo.app", "/Applications/Foo.app"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(normalizedPath(path), expected) << path;
}

TEST(RemovedAppWatchPolicy, KnowsMacAndFreedesktopTrashes) {
    const fs::path homeTrash = "/home/tester/.local/share/Trash";
    // Folder names must match as whole components: .TrashX and TrashFiles are ordinary folders.
    // After ".Trash-" there must be digits and nothing else, so both the empty suffix and 10x
    // fail. In the home trash only the files folder counts; info holds the records about trashed
    // items.
    const std::pair<std::string, bool> cases[] = {
        {"/Volumes/Disk/.Trashes/501/Foo.app", true},
        {"/Users/tester/.Trash/Foo.app", true},
        {"/home/tester/.local/share/Trash/files/Foo.app", true},
        {"/media/stick/.Trash-1000/files/Foo.app", true},
        {"/media/stick/.Trash/1000/files/Foo.app", true},
        {"/Volumes/Disk/.TrashX/Foo.app", false},
        {"/Volumes/Disk/Trash/Foo.app", false},
        {"/media/stick/.Trash-/Foo.app", false},
        {"/media/stick/.Trash-10x/Foo.app", false},
        {"/home/tester/.local/share/Trash/info/Foo.app.trashinfo", false},
        {"/home/tester/.local/share/TrashFiles/Foo.app", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(isInTrash(path, homeTrash), expected) << path;
}

TEST(RemovedAppWatchPolicy, CountsOnlyChangesThatMayMoveAnApp) {
    const std::vector<std::string> roots{"/Applications"};
    std::string deep = "/Applications";
    // At 33 levels below the root a change is too deep to matter, while Games/Sub at two levels
    // still counts.
    for (int level = 0; level < 33; ++level) deep += "/d";
    // The root itself counts, as does a hidden name directly in it, but nothing below a hidden
    // folder does. Changes inside a bundle or framework leave the app where it is. The prefix is
    // removed before the roots are compared, and ApplicationsX must not pass as a child of
    // Applications.
    const std::pair<std::string, bool> cases[] = {
        {"/Applications", true},
        {"/Applications/Foo.app", true},
        {"/Applications/.DS_Store", true},
        {"/Applications/Games/Sub", true},
        {"/System/Volumes/Data/Applications/Games/Sub/", true},
        {"/Applications/Foo.app/Contents/Info.plist", false},
        {"/Applications/Tools/Kit.framework/Headers", false},
        {"/Applications/.hidden/x", false},
        {deep, false},
        {"/ApplicationsX/Foo.app", false},
        {"/Users/tester/Foo.app", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(isRelevantChange(path, roots), expected) << path;
}

TEST(RemovedAppWatchPolicy, NearestExistingAncestorIsNeverThePathItself) {
    fixtures::TempHome home;
    home.makeFolder("Here");
    EXPECT_EQ(nearestExistingAncestor(home.path("Here/a/b/c").string()), home.path("Here").string());
    // Here exists, yet the search starts at its parent. Only the root, which has no parent, is its
    // own answer.
    EXPECT_EQ(nearestExistingAncestor(home.path("Here").string()), home.home().string());
    EXPECT_EQ(nearestExistingAncestor("/no-such-top-level-folder/x/y"), "/");
    EXPECT_EQ(nearestExistingAncestor("/"), "/");
}

TEST(RemovedAppWatchPolicy, DepartedAppsAreTheMissingKeysByNameWithoutCase) {
    const std::map<std::string, InstalledApp> previous{
        {"/A/zeta.app", app("/A/zeta.app", "z.z", "zeta")},
        {"/A/Alpha.app", app("/A/Alpha.app", "a.a", "Alpha")},
        {"/A/beta.app", app("/A/beta.app", "b.b", "beta")},
        {"/A/Kept.app", app("/A/Kept.app", "k.k", "Kept")},
    };
    auto current = previous;
    current.erase("/A/zeta.app");
    current.erase("/A/Alpha.app");
    current.erase("/A/beta.app");
    // Snapshots are compared by key alone, so a changed record under a kept key is no departure.
    current["/A/Kept.app"].name = "Renamed record, same key";
    std::vector<std::string> names;
    for (const auto& departed : departedApps(previous, current)) names.push_back(departed.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
}

TEST(RemovedAppWatchPolicy, DepartureKindComparesTheFileNumberAtTheCurrentPath) {
    fixtures::TempHome home;
    const auto trashed = home.makeFolder(".local/share/Trash/files/Foo.app").string();
    const auto moved = home.makeFolder("Elsewhere/Foo.app").string();
    const auto trashedNumber = fileNumber(trashed);
    // Without a number every comparison below would come out as deleted, so the test stops here.
    ASSERT_TRUE(trashedNumber);
    EXPECT_EQ(departureKind(trashed, trashedNumber), DepartureKind::trashed);
    EXPECT_EQ(departureKind(moved, fileNumber(moved)), DepartureKind::movedElsewhere);
    // Something exists at this path, but with another file number: it is a different item, so the
    // followed app counts as deleted. A path that names nothing, a missing path and an unknown
    // number end the same way.
    EXPECT_EQ(departureKind(moved, trashedNumber), DepartureKind::deleted);
    EXPECT_EQ(departureKind(trashed + " (deleted)", trashedNumber), DepartureKind::deleted);
    EXPECT_EQ(departureKind(std::nullopt, trashedNumber), DepartureKind::deleted);
    EXPECT_EQ(departureKind(trashed, std::nullopt), DepartureKind::deleted);
}

TEST(RemovedAppWatchPolicy, FollowDecisions) {
    const FollowTiming timing;
    struct Case {
        DepartureKind kind;
        bool back;
        double sinceDeparture;
        std::optional<double> sinceDeleted;
        double sinceActivity;
        FollowDecision expected;
    };
    // Columns are kind, back, then seconds since departure, deletion and last activity. An app
    // that is back ends the following whatever else holds. A trashed one is reported at once, and
    // a moved one is followed for 60 seconds. A deleted one is reported after 2 quiet seconds, or
    // 30 seconds after its deletion even while activity goes on: with activity 0.1 seconds ago,
    // 29.9 keeps following and 30.0 reports, although 31 seconds have passed since departure in
    // both.
    const Case cases[] = {
        {DepartureKind::trashed, true, 1, std::nullopt, 0, FollowDecision::stopFollowing},
        {DepartureKind::trashed, false, 1, std::nullopt, 0, FollowDecision::report},
        {DepartureKind::movedElsewhere, false, 59, std::nullopt, 0, FollowDecision::keepFollowing},
        {DepartureKind::movedElsewhere, false, 60, std::nullopt, 9, FollowDecision::stopFollowing},
        {DepartureKind::deleted, false, 5, 5.0, 1.9, FollowDecision::keepFollowing},
        {DepartureKind::deleted, false, 5, std::nullopt, 1.9, FollowDecision::keepFollowing},
        {DepartureKind::deleted, false, 5, 5.0, 2.0, FollowDecision::report},
        {DepartureKind::deleted, false, 31, 29.9, 0.1, FollowDecision::keepFollowing},
        {DepartureKind::deleted, false, 31, 30.0, 0.1, FollowDecision::report},
        {DepartureKind::deleted, true, 31, 30.0, 9, FollowDecision::stopFollowing},
    };
    for (const auto& c : cases) {
        const auto deleted = c.sinceDeleted ? std::optional(Seconds(*c.sinceDeleted)) : std::nullopt;
        EXPECT_EQ(followDecision(c.kind, c.back, Seconds(c.sinceDeparture), deleted, Seconds(c.sinceActivity), timing),
                  c.expected)
            << static_cast<int>(c.kind) << " " << c.sinceDeparture << " " << c.sinceActivity;
    }
}

TEST(RemovedAppWatchPolicy, IncompleteRechecksBackOffToAMinuteThenStop) {
    // The delay is 2 to the power of the attempts, capped at 60 seconds: 1 gives 2, 5 gives 32,
    // and 6 would give 64 but gives 60. From the tenth attempt on there is no delay, meaning no
    // further recheck, and the same holds for counts below 1.
    const std::pair<int, std::optional<double>> cases[] = {
        {0, std::nullopt}, {-1, std::nullopt}, {1, 2.0}, {5, 32.0}, {6, 60.0}, {9, 60.0}, {10, std::nullopt}};
    for (const auto& [attempts, seconds] : cases) {
        const auto delay = incompleteRecheckDelay(attempts);
        // Has to be fatal: past this line the expected value is read whenever a delay exists,
        // which is undefined if it is empty.
        ASSERT_EQ(delay.has_value(), seconds.has_value()) << attempts;
        if (delay) {
            EXPECT_EQ(delay->count(), *seconds) << attempts;
        }
    }
}

TEST(RemovedAppWatchPolicy, OffersAReviewOnlyForAGoneThirdPartyApp) {
    const auto foo = app("/Applications/Foo.app", "com.Example.Foo");
    // After the app come whether it is still there, the installed identifiers, whether another
    // copy exists and whether this application removed it. Each refusal of foo below changes what
    // is needed to trip one of these.
    EXPECT_TRUE(shouldOfferReview(foo, false, {"com.other.app"}, false, false));
    EXPECT_FALSE(shouldOfferReview(foo, false, {}, false, true)) << "removed by the application";
    EXPECT_FALSE(shouldOfferReview(foo, true, {}, false, false)) << "still there";
    EXPECT_FALSE(shouldOfferReview(foo, false, {}, true, false)) << "another copy";
    EXPECT_FALSE(shouldOfferReview(foo, false, {"com.example.foo"}, false, false)) << "installed, other case";
    // These apps are refused for what they are, with every other argument favorable: a system
    // path, no identifier, an empty identifier, and an identifier excluded regardless of letter
    // case.
    EXPECT_FALSE(shouldOfferReview(app("/System/Applications/Foo.app", "com.example.foo"), false, {}, false, false));
    EXPECT_FALSE(shouldOfferReview(app("/Applications/Foo.app", std::nullopt), false, {}, false, false));
    EXPECT_FALSE(shouldOfferReview(app("/Applications/Foo.app", ""), false, {}, false, false));
    EXPECT_FALSE(shouldOfferReview(app("/Applications/Brisklet.app", "Local.Vantorel.App"), false, {}, false, false));
}

TEST(RemovedAppWatchPolicy, AnotherCopyMustExistOutsideTheTrashAndBeSomewhereElse) {
    fixtures::TempHome home;
    const auto gone = app(home.path("Applications/Foo.app").string(), "com.example.foo");
    const auto copy = home.makeFolder("Other/Foo.app");
    const auto trashed = home.makeFolder(".local/share/Trash/files/Foo.app");
    // Recreates the folder at the app's own path, so the first check fails because the place is
    // the same and not because nothing is there.
    home.makeFolder("Applications/Foo.app");
    EXPECT_FALSE(countsAsOtherCopy(gone.bundleURL, gone));
    EXPECT_FALSE(countsAsOtherCopy(trashed, gone));
    EXPECT_FALSE(countsAsOtherCopy(home.path("Missing/Foo.app"), gone));
    EXPECT_TRUE(countsAsOtherCopy(copy, gone));
    EXPECT_TRUE(otherCopyExists(gone, {gone.bundleURL, trashed, copy}));
    EXPECT_FALSE(otherCopyExists(gone, {gone.bundleURL, trashed}));
    // Without an identifier no copy can be matched to the app, even though this one exists and
    // counted above.
    EXPECT_FALSE(otherCopyExists(app(gone.id(), std::nullopt), {copy}));
}

TEST(RemovedAppWatchPolicy, TrashedCopyIsTheAppWithTheSameFileNumber) {
    fixtures::TempHome home;
    const auto trash = home.makeFolder(".Trash");
    // The name differs from a plain Foo.app, as after a clash in the trash, and Bar.app lies
    // beside it, so only the file number can pick the right bundle.
    const auto wanted = home.makeFolder(".Trash/Foo 2.app");
    home.makeFolder(".Trash/Bar.app");
    const auto number = fileNumber(wanted.string());
    EXPECT_EQ(trashedCopy(number, trash), wanted);
    EXPECT_EQ(trashedCopy(std::nullopt, trash), std::nullopt);
    // A trash folder that doesn't exist gives no result rather than an error.
    EXPECT_EQ(trashedCopy(number, home.path("NoTrash")), std::nullopt);
}

TEST(RemovedAppWatchPolicy, ValidRecordsAreReachableAppsWithPlausibleIdentity) {
    fixtures::TempHome home;
    const auto root = home.makeFolder("Applications").string();
    const auto path = root + "/Foo.app";
    struct Case {
        std::string path, bundleID, name;
        bool expected;
    };
    // Foo.app is never created, so a valid record needs only a well-formed path below a root, not
    // a bundle on disk. The extension is compared with its case, and a parent step or a hidden
    // folder on the way is refused. A name of 129 characters is too long, as is an identifier of
    // 252 + 4 = 256; an identifier also needs a dot and no spaces, and a name needs visible text
    // without line breaks.
    const Case cases[] = {
        {path, "com.example.foo", "Foo", true},
        {path + "/", "com.example.foo", "Foo", true},
        {path, "com.example.foo", "   ", false},
        {path, "com.example.foo", "", false},
        {path, "com.example.foo", "Fo\no", false},
        {path, "com.example.foo", std::string(129, 'x'), false},
        {path, "noDot", "Foo", false},
        {path, "com.example foo", "Foo", false},
        {path, "", "Foo", false},
        {path, std::string(252, 'a') + ".bcd", "Foo", false},
        {root + "/Foo.APP", "com.example.foo", "Foo", false},
        {root + "/../Foo.app", "com.example.foo", "Foo", false},
        {home.path("Elsewhere/Foo.app").string(), "com.example.foo", "Foo", false},
        {root + "/.hidden/Foo.app", "com.example.foo", "Foo", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidRecord(c.path, c.bundleID, c.name, {root}, home.home()), c.expected)
            << c.path << " " << c.bundleID << " " << c.name;
}

TEST(RemovedAppWatchPolicy, ReviewWindowExit) {
    EXPECT_EQ(reviewWindowExit(false, true, true), ReviewWindowExit::hide);
    // With the other two flags unchanged, the first one turns hiding into quitting once the clean
    // ends.
    EXPECT_EQ(reviewWindowExit(true, true, true), ReviewWindowExit::quitOnceCleanEnds);
    EXPECT_EQ(reviewWindowExit(false, false, false), ReviewWindowExit::quitNow);
}

TEST(RemovedAppWatchPolicy, AgentHomeFollowsItsExecutableAcrossChecks) {
    using N = std::optional<std::uint64_t>;
    struct Case {
        N launched, previous, current;
        AgentHome expected;
    };
    // A difference must show in two checks in a row before it counts. Launched as 5, a first sight
    // of 7 or of nothing is only changing; 7 twice means replaced and nothing twice means gone. If
    // 5 returns after a gap, all is unchanged. With no number from launch there is nothing to
    // compare, so the answer stays unchanged.
    const Case cases[] = {
        {5, 5, 5, AgentHome::unchanged},
        {std::nullopt, 7, 8, AgentHome::unchanged},
        {5, 5, std::nullopt, AgentHome::changing},
        {5, std::nullopt, std::nullopt, AgentHome::gone},
        {5, std::nullopt, 7, AgentHome::changing},
        {5, 7, 7, AgentHome::replaced},
        {5, 5, 7, AgentHome::changing},
        {5, std::nullopt, 5, AgentHome::unchanged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(agentHome(c.launched, c.previous, c.current), c.expected)
            << c.launched.value_or(0) << "," << c.previous.value_or(0) << "," << c.current.value_or(0);
}

TEST(RemovedAppWatchPolicy, AgentIsStaleOnlyForAnotherExistingOwner) {
    EXPECT_TRUE(agentIsStale("/Applications/A.app/x", "/Users/t/B.app/x", true));
    EXPECT_FALSE(agentIsStale("/Applications/A.app/x", "/Users/t/B.app/x", false));
    // Both paths normalize to the same one, so the agent belongs to this owner and the existence
    // flag no longer matters.
    EXPECT_FALSE(agentIsStale("/Applications/A.app/x", "/System/Volumes/Data/Applications/A.app/x/", true));
}

}  // namespace
