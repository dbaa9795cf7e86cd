/*
 * Checks the rules that decide whether a file or folder in the user's Library or home was left
 * behind by an app that is gone. An index of installed apps is the common input: attribution turns
 * an entry's name into an owner, isOrphan looks for that owner in the index, and contentAge tells
 * whether the entry has been untouched for long enough. orphanCandidate joins these steps, and
 * keepsAtConfirm asks the ownership question again with the index of that later moment. Tests
 * without files build their index by hand, while those on AppsTest lay out a home folder first,
 * where the order of writing and dating files matters.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "AppsFixture.h"
#include "Platform/AtomicFile.h"
#include "Services/Apps/DriveAppMemory.h"
#include "Platform/UserDefaults.h"
#include "Services/Apps/OrphanLeftoverScanPolicy.h"

namespace vantorel::testing {
namespace {

namespace Policy = OrphanLeftoverScanPolicy;
using C = UninstallCategory;
using Age = Policy::ContentAge;

// An index that looks complete: five apps of other vendors and, unless said
// otherwise, the ones given.
Policy::InstalledAppIndex indexWith(std::vector<std::string> identifiers = {}, std::vector<std::string> names = {}) {
    Policy::InstalledAppIndex index;
    // Five is the least that looksComplete() accepts; the completeness test erases one of these
    // and the index fails. onDiskAppCount is left at its default here, which does not count
    // against the index.
    for (const char* vendor : {"com.vendor.a", "com.vendor.b", "com.vendor.c", "com.vendor.d", "com.vendor.e"})
        index.diskBundleIDs.insert(vendor);
    // Entries go in as given, with no change of case, so callers pass lower case, the form in
    // which makeInstalledAppIndex results are looked up further down.
    for (auto& identifier : identifiers) index.diskBundleIDs.insert(std::move(identifier));
    for (auto& name : names) index.diskAppNames.insert(std::move(name));
    return index;
}

// ---- Ownership ---------------------------------------------------------------

TEST(OrphanOwnershipTest, AnIdentifierIsOwnedByItselfItsPrefixesItsExtensionsAndItsSiblings) {
    const auto index = indexWith({"com.example.editor", "io.github.bob.app"});
    struct Case {
        const char* identifier;
        bool orphan;
    };
    // Identifiers are compared by whole dotted parts and without regard to case, so com.examples
    // and com.exampl do not match com.example. A sibling shares the vendor part:
    // com.example.viewer is owned because com.example.editor is installed. Under io.github the
    // vendor is one part longer, so bob's other tool is owned while alice's is an orphan. A
    // com.apple inside the identifier, local.vantorel.app and the empty identifier are not orphans
    // even though the index lists none of them.
    const Case cases[] = {
        {"com.example.editor", false},
        {"COM.EXAMPLE.EDITOR", false},
        {"com.example.editor.helper", false},
        {"com.example", false},
        {"editor", true},
        {"com.example.viewer", false},
        {"com.example.viewer.helper", false},
        {"com.examples", true},
        {"com.exampl", true},
        {"org.example.editor", true},
        {"io.github", false},
        {"io.github.bob", false},
        {"io.github.alice.tool", true},
        {"io.github.bob.tool", false},
        {"com.apple.Safari", false},
        {"COM.APPLE.mail", false},
        {"org.example.com.apple.bridge", false},
        {"local.vantorel.app", false},
        {"LOCAL.VANTOREL.APP", false},
        {"", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Policy::isOrphan(Policy::LeftoverOwner::bundle(test.identifier), index), test.orphan)
            << test.identifier;

    // What the system's registry knows counts as installed too.
    auto known = indexWith();
    // No disk entry starts with com.example in this index, so the verdict rests on the registry
    // set alone, and it covers extensions of a known identifier as well.
    known.registryBundleIDs.insert("com.example");
    EXPECT_FALSE(Policy::isOrphan(Policy::LeftoverOwner::bundle("com.example.editor"), known));
}

TEST(OrphanOwnershipTest, AGroupIsOwnedByItsDeclaringCodeItsTeamOrTheIdentifierAfterTheTeam) {
    // The group keeps its team apart from the rest: displayName() drops the leading ABCDE12345 and
    // its dot and leaves com.example.shared.
    const auto group = Policy::LeftoverOwner::group("ABCDE12345.com.example.shared", "ABCDE12345");
    EXPECT_EQ(group.displayName(), "com.example.shared");
    // A baseline in which groups can be judged: ten signatures read, none failed, and one
    // unrelated team. Each block below changes one thing in it, so a changed verdict can be put
    // down to that change.
    const auto signedIndex = [](std::vector<std::string> identifiers = {}) {
        auto index = indexWith(std::move(identifiers));
        index.evidence.userAppSignaturesRead = 10;
        index.evidence.teamIDs.insert("ZZZZZ99999");
        return index;
    };
    EXPECT_TRUE(Policy::isOrphan(group, signedIndex()));
    // With the team cut off, com.example.shared extends the installed com.example, which is enough
    // to own the group even though no team matches.
    EXPECT_FALSE(Policy::isOrphan(group, signedIndex({"com.example"})));

    auto byTeam = signedIndex();
    byTeam.evidence.teamIDs.insert("ABCDE12345");
    EXPECT_FALSE(Policy::isOrphan(group, byTeam));
    auto declared = signedIndex();
    // Stored in lower case while the group carries an upper-case team, so the comparison has to
    // ignore case.
    declared.evidence.appGroups.insert("abcde12345.com.example.shared");
    EXPECT_FALSE(Policy::isOrphan(group, declared));

    // Nothing can judge groups: no signature read, too many failed reads, or
    // no installed code carrying a team at all.
    auto unread = signedIndex();
    // The answer here is "not an orphan" because evidence is lacking, not because an owner was
    // found. Missing evidence must lean towards keeping the data.
    unread.evidence.userAppSignaturesRead = 0;
    EXPECT_FALSE(Policy::isOrphan(group, unread));
    auto failing = signedIndex();
    // Five failures beside ten successful reads are already too many: the group's owner could be
    // among the apps whose signature was not read.
    failing.evidence.userAppSignatureFailures = 5;
    EXPECT_FALSE(Policy::isOrphan(group, failing));
    auto teamless = signedIndex();
    // Ten signatures were read but none gave a team, so a missing ABCDE12345 proves nothing.
    teamless.evidence.teamIDs.clear();
    EXPECT_FALSE(Policy::isOrphan(group, teamless));
}

TEST(OrphanOwnershipTest, AnIndexLooksCompleteWithFiveAppsAndEveryFolderRead) {
    // Four apps against five fixes the lower bound exactly: one vendor less and the index no
    // longer counts as complete.
    auto four = indexWith();
    four.diskBundleIDs.erase("com.vendor.e");
    EXPECT_FALSE(four.looksComplete());
    EXPECT_TRUE(indexWith().looksComplete());
    auto unreadable = indexWith();
    // A count far above the minimum shows that an unreadable folder rules out completeness by
    // itself, however many apps were found elsewhere.
    unreadable.onDiskAppCount = 100;
    unreadable.rootsReadable = false;
    EXPECT_FALSE(unreadable.looksComplete());
    // Drive apps merged in do not make up for apps missing on disk.
    auto remembered = indexWith();
    // The identifier set still holds five entries, so it is the count of 4 that fails the check.
    remembered.onDiskAppCount = 4;
    EXPECT_FALSE(remembered.looksComplete());
}

TEST(OrphanOwnershipTest, ANameIsSharedByAnAppOfThatNameOrThatNameAndMore) {
    struct Case {
        const char* installed;
        bool shares;
    };
    // The installed name must begin with the whole folder name and then end or go on with a new
    // word. "example studio" passes, "examples" runs on without a break, and "my example" has the
    // word in the wrong place.
    const Case cases[] = {{"example", true}, {"example studio", true}, {"examples", false}, {"my example", false}};
    for (const auto& test : cases)
        EXPECT_EQ(Policy::installedAppSharesName("Example", indexWith({}, {test.installed})), test.shares)
            << test.installed;
    // An empty name shares nothing, even with an installed app whose name is empty too. Otherwise
    // an empty string would count as the beginning of every name.
    EXPECT_FALSE(Policy::installedAppSharesName("", indexWith({}, {""})));
}

TEST(OrphanOwnershipTest, AConfirmedRowStaysWhenItsOwnerOrItsGroupIsBack) {
    const auto installed = indexWith({"com.example.editor"}, {"tool"});
    // Groups can only be judged with signature evidence, which the plain installed index lacks, so
    // the group rows use this copy with three signatures read and one team.
    auto grouped = installed;
    grouped.evidence.userAppSignaturesRead = 3;
    grouped.evidence.teamIDs.insert("ABCDE12345");
    auto incomplete = installed;
    incomplete.rootsReadable = false;
    // The index is held by pointer, so the three indexes above must outlive the table. The present
    // set holds owner identifiers found by other means than the index, and one of them there is
    // enough to keep the row.
    struct Case {
        const char* name;
        std::vector<std::string> owners;
        const char* folder;
        C category;
        MatchReason evidence;
        const Policy::InstalledAppIndex* index;
        std::set<std::string> present;
        bool keeps;
    };
    // A true result means that the item stays. With owners, an incomplete index keeps the row,
    // since a missing owner may just not have been seen. The folder name "Tool" is compared with
    // the installed app "tool" for ledger evidence but not for identifier evidence, hence the two
    // opposite results. Without owners nothing keeps an ordinary row, not even an incomplete
    // index, but a group container is judged by the team in its folder name: XYZZY12345 is
    // unknown, ABCDE12345 is back.
    const Case cases[] = {
        {"gone owner", {"com.gone.app"}, "com.gone.app", C::caches, MatchReason::bundleID, &installed, {}, false},
        {"owner present",
         {"com.gone.app"},
         "com.gone.app",
         C::caches,
         MatchReason::bundleID,
         &installed,
         {"com.gone.app"},
         true},
        {"owner installed again",
         {"com.example.editor.helper"},
         "x",
         C::caches,
         MatchReason::bundleID,
         &installed,
         {},
         true},
        {"incomplete index", {"com.gone.app"}, "com.gone.app", C::caches, MatchReason::bundleID, &incomplete, {}, true},
        {"ledger folder named like an app",
         {"com.gone.tool"},
         "Tool",
         C::applicationSupport,
         MatchReason::ownerLedger,
         &installed,
         {},
         true},
        {"identifier folder named like an app",
         {"com.gone.tool"},
         "Tool",
         C::applicationSupport,
         MatchReason::bundleID,
         &installed,
         {},
         false},
        {"no owners", {}, "Whatever", C::applicationSupport, MatchReason::ownerLedger, &incomplete, {}, false},
        {"group of a gone team",
         {},
         "XYZZY12345.com.gone.shared",
         C::groupContainers,
         MatchReason::bundleID,
         &grouped,
         {},
         false},
        {"group whose team is back",
         {},
         "ABCDE12345.com.gone.shared",
         C::groupContainers,
         MatchReason::bundleID,
         &grouped,
         {},
         true},
        {"group with an incomplete index",
         {},
         "ABCDE12345.com.gone.shared",
         C::groupContainers,
         MatchReason::bundleID,
         &incomplete,
         {},
         true},
    };
    for (const auto& test : cases)
        EXPECT_EQ(
            Policy::keepsAtConfirm(test.owners, test.folder, test.category, test.evidence, *test.index, test.present),
            test.keeps)
            << test.name;
}

class InstalledIndexTest : public AppsTest {};

TEST_F(InstalledIndexTest, TheIndexHoldsTheAppsOfTheApplicationFoldersAndWhatTheRegistryKnows) {
    // Name and identifier are written in mixed case on purpose; the lookups below expect both in
    // lower case.
    app(applications(), "Editor", "COM.Example.Editor");
    app(userApplications(), "Viewer", "com.example.viewer");
    const auto index = Policy::makeInstalledAppIndex(places());
    EXPECT_TRUE(index.diskBundleIDs.contains("com.example.editor"));
    EXPECT_TRUE(index.diskBundleIDs.contains("com.example.viewer"));
    EXPECT_TRUE(index.diskAppNames.contains("editor"));
    EXPECT_TRUE(index.rootsReadable);
    EXPECT_EQ(index.onDiskAppCount, 2);
    EXPECT_TRUE(index.registryBundleIDs.contains("com.example.editor"));
    // Two apps are short of the five needed. The next check shows that an incomplete index can
    // still prove ownership, because an owner that was found counts whatever else is missing.
    EXPECT_FALSE(index.looksComplete());
    EXPECT_FALSE(Policy::isOrphan(Policy::LeftoverOwner::bundle("com.example.editor.helper"), index));
}

// ---- Content age ----------------------------------------------------------------

class ContentAgeTest : public AppsTest {
protected:
    // Whole seconds let the dates set on files be compared for equality with the ones contentAge
    // returns. The next two members are computed from this one, so it has to stay declared first:
    // cutoff is 30 days before now and old is 40.
    Date now = std::chrono::floor<std::chrono::seconds>(Clock::shared()->now());
    Date cutoff = now - std::chrono::hours(24 * 30);
    Date old = cutoff - std::chrono::hours(24 * 10);

    Age age(const std::string& relative, std::size_t limit = Policy::contentAgeEntryLimit,
            const Policy::FolderListingProbe& mayList = {}) const {
        // The empty fourth argument is a default stop token, which can never ask for a stop, so
        // only the limit and the probe can cut the walk short.
        return Policy::contentAge(home.path(relative), cutoff, limit, {}, mayList);
    }
    void file(const std::string& relative, Date date) const {
        // The date is set after writing, because writing the file would renew it.
        home.writeFile(relative);
        home.setModificationTime(relative, date);
    }
    void folder(const std::string& relative, Date date) const {
        // Call this after everything inside has been created: adding an entry renews the date of
        // the folder that holds it and would undo the one set here.
        home.makeFolder(relative);
        home.setModificationTime(relative, date);
    }
};

TEST_F(ContentAgeTest, ItemsAreJudgedByTheirNewestChangeThatCounts) {
    const auto second = std::chrono::seconds(1);
    struct Case {
        const char* name;
        std::function<void()> build;
        Age expected;
    };
    // A date exactly at the cutoff already counts as recent, so untouched means strictly older. An
    // untouched result carries the newest date that counted, which is why the expected values name
    // a date and not just a verdict.
    const Case cases[] = {
        {"an old file", [&] { file("f", old); }, Age::untouched(old)},
        {"a file at the cutoff", [&] { file("f", cutoff); }, Age::recentlyChanged()},
        {"an old empty folder", [&] { folder("f", old); }, Age::untouched(old)},
        {"a new empty folder", [&] { folder("f", now); }, Age::recentlyChanged()},
        {"old files below",
         [&] {
             // The file f/c is one second newer than everything else, so the result must be old
             // plus one second, not the date of the folder or of the first file found.
             file("f/a/b", old);
             file("f/c", old + second);
             folder("f/a", old);
             folder("f", old);
         },
         Age::untouched(old + second)},
        {"a recent file deep below",
         [&] {
             // All folders above are dated old again, so only a walk down to the file itself can
             // notice the change.
             file("f/a/b/c", now);
             folder("f/a/b", old);
             folder("f/a", old);
             folder("f", old);
         },
         Age::recentlyChanged()},
        {"a recent subfolder",
         [&] {
             // A folder's date moves when an entry is added, removed or renamed, so a recent one
             // counts as use even if all files left inside are old.
             file("f/a/b", old);
             folder("f/a", now);
             folder("f", old);
         },
         Age::recentlyChanged()},
        {"a folder explained by its .DS_Store",
         [&] {
             // The system writes .DS_Store by itself, which renews the folder's date too. The
             // folder is two seconds newer than that file here, still close enough to be explained
             // by it, so only f/a counts.
             file("f/a", old);
             file("f/.DS_Store", now - 2 * second);
             folder("f", now);
         },
         Age::untouched(old)},
        {"a subfolder explained by the container record",
         [&] {
             // The container record is treated like .DS_Store, and in a subfolder as well as at
             // the top. Its folder is one second newer, within the tolerance, which leaves the old
             // data file to set the age.
             file("f/a/data", old);
             file("f/a/.com.apple.containermanagerd.metadata.plist", now);
             folder("f/a", now + second);
             folder("f", old);
         },
         Age::untouched(old)},
        {"a folder newer than its .DS_Store by more",
         [&] {
             // Three seconds is one more than the tolerance, so the folder's date stands for a
             // change of its own.
             file("f/a", old);
             file("f/.DS_Store", now - 3 * second);
             folder("f", now);
         },
         Age::recentlyChanged()},
        {"nothing but a .DS_Store",
         [&] {
             // The file is ignored and explains the folder's date, so no date is left to judge by.
             // The result is unknown rather than old.
             file("f/.DS_Store", now);
             folder("f", now);
         },
         Age::unknownAge()},
        {"a recent link inside",
         [&] {
             file("f/a", old);
             // The link keeps the date of its creation just now, and its target does not exist.
             // Links inside an item are passed over, so neither fact affects the result.
             home.makeSymlink("f/link", home.path("elsewhere"));
             folder("f", old);
         },
         Age::untouched(old)},
        {"a link as the item, by its own date",
         [&] {
             // The target is old while the link is new; following it would give untouched instead
             // of recent.
             file("target", old);
             home.makeSymlink("f", home.path("target"));
         },
         Age::recentlyChanged()},
        {"a missing item", [] {}, Age::unknownAge()},
    };
    for (const auto& test : cases) {
        // Every case builds its item at "f", so remains of the previous one would mix into the
        // next, and the last case needs nothing to be there.
        std::filesystem::remove_all(home.path("f"));
        test.build();
        EXPECT_EQ(age("f"), test.expected) << test.name;
    }
}

TEST_F(ContentAgeTest, AWalkThatCannotFinishHasNoAge) {
    for (int i = 0; i < 3; ++i) file("f/a/" + std::to_string(i), old);
    folder("f/a", old);
    folder("f", old);
    // The folder "a" and its three files.
    EXPECT_EQ(age("f", 4), Age::untouched(old));
    // Four entries lie below "f" and a limit of four suffices, so the item itself is not counted.
    // With three, one entry stays unseen, and since it could be recent no age may be given.
    EXPECT_EQ(age("f", 3), Age::unknownAge());
    // The probe compares paths as plain text, so the folder is named here with all links in its
    // path resolved. Refusing this one folder is enough to lose the age of the whole item.
    const auto unreadable = std::filesystem::canonical(home.path("f/a")).string();
    EXPECT_EQ(age("f", 10, [&](const std::string& path) { return path != unreadable; }), Age::unknownAge());

    std::stop_source stop;
    // The stop is requested before the walk begins. The limit of 10 would have been enough, so the
    // unknown age comes from the stop alone.
    stop.request_stop();
    EXPECT_EQ(Policy::contentAge(home.path("f"), cutoff, 10, stop.get_token()), Age::unknownAge());
}

TEST(StaleDaysTest, TheOrphanPeriodFollowsTheDeveloperSettingButNeverGoesBelowThirtyDays) {
    struct Case {
        std::optional<int> stored;
        int days;
    };
    // Unset and 0 both give the minimum of 30, while 90 and 730 are taken as they are. A stored 7
    // is not simply raised to the minimum: it gives 180.
    const Case cases[] = {{std::nullopt, 30}, {0, 30}, {30, 30}, {90, 90}, {7, 180}, {730, 730}};
    for (const auto& test : cases) {
        // New defaults for each case keep the unset one truly unset; its failure message shows -1.
        InMemoryUserDefaults defaults;
        if (test.stored) defaults.set("devTools.stalenessThreshold", *test.stored);
        EXPECT_EQ(Policy::effectiveStaleDays(defaults), test.days) << test.stored.value_or(-1);
    }
    const Date now = Clock::shared()->now();
    EXPECT_EQ(Policy::staleCutoff(30, now), now - std::chrono::hours(30 * 24));
}

TEST_F(ContentAgeTest, HiddenFoldersOfRemovedAppsAreCandidatesWhenOldAndReachedWithoutLinks) {
    // Four folders, of which only ~/.gonetool may come out: ~/.linked is reached through a link,
    // ~/.recent has changed lately, and the app of ~/.editor is installed.
    const AppDotFolderCatalog catalog({{"com.gone.tool", "Gone Tool", {"~/.gonetool", "~/.linked", "~/.recent"}},
                                       {"com.example.editor", "Editor", {"~/.editor"}}});
    file(".gonetool/config", old);
    folder(".gonetool", old);
    // The linked folder is as old as the accepted one, so following the link would wrongly add
    // ~/.linked to the result.
    file("real/config", old);
    folder("real", old);
    home.makeSymlink(".linked", home.path("real"));
    file(".recent/config", now);
    file(".editor/config", old);
    folder(".editor", old);
    const auto found = Policy::dotFolderCandidates(catalog, home.home(), indexWith({"com.example.editor"}), cutoff);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].url, home.path(".gonetool"));
    EXPECT_EQ(found[0].entry.displayName, "Gone Tool");
    EXPECT_EQ(found[0].lastModified, old);
}

// ---- Attribution -------------------------------------------------------------------

class AttributionTest : public AppsTest {
protected:
    std::optional<Policy::Attribution> attribute(const std::string& root, const std::string& name, C category,
                                                 const Policy::InstalledAppIndex& index = indexWith(),
                                                 const LeftoverOwnerLedger& ledger = {}) const {
        const auto url = home.path("Library/" + root + "/" + name);
        // The clues are gathered anew on every call, so a test can add a file between two calls
        // and see the attribution change.
        return Policy::attribution(name, category, url, home.home(), index, ledger,
                                   Policy::LibraryIdentifierClues::gather(home.home()));
    }
    static Policy::Attribution byIdentifier(const std::string& identifier) {
        return Policy::Attribution(Policy::LeftoverOwner::bundle(identifier), MatchReason::bundleID);
    }
};

TEST_F(AttributionTest, EntriesAreAttributedByTheIdentifierTheirNameCarries) {
    // What an entry is on disk matters as much as its name: a plain file and a folder with
    // Contents/Info.plist are both refused although their names look like identifiers.
    home.makeFolder("Library/Application Support/com.example.editor");
    home.writeFile("Library/Application Support/com.example.file");
    home.writeFile("Library/Application Support/com.example.bundle/Contents/Info.plist");
    home.makeFolder("Library/Application Support/E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    home.makeFolder("Library/HTTPStorages/com.example.editor");
    home.writeFile("Library/HTTPStorages/com.example.editor.binarycookies");
    home.makeFolder("Library/Saved Application State/com.example.editor.savedState");
    home.makeFolder("Library/Saved Application State/com.example.editor");
    home.makeFolder("Library/Group Containers/ABCDE12345.com.example.shared");
    home.makeFolder("Library/Group Containers/group.com.example.shared");
    struct Case {
        const char* root;
        const char* name;
        C category;
        std::optional<Policy::Attribution> expected;
    };
    // Each root has its own naming rule. In HTTPStorages the .binarycookies ending is cut off,
    // while in Saved Application State the .savedState ending is required. A group folder needs a
    // team in front, so one starting with "group." gets no owner, and neither does an entry named
    // by a UUID in Application Support.
    const Case cases[] = {
        {"Application Support", "com.example.editor", C::applicationSupport, byIdentifier("com.example.editor")},
        {"Application Support", "com.example.file", C::applicationSupport, std::nullopt},
        {"Application Support", "com.example.bundle", C::applicationSupport, std::nullopt},
        {"Application Support", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", C::applicationSupport, std::nullopt},
        {"HTTPStorages", "com.example.editor", C::caches, byIdentifier("com.example.editor")},
        {"HTTPStorages", "com.example.editor.binarycookies", C::caches, byIdentifier("com.example.editor")},
        {"Saved Application State", "com.example.editor.savedState", C::savedState, byIdentifier("com.example.editor")},
        {"Saved Application State", "com.example.editor", C::savedState, std::nullopt},
        {"Group Containers", "ABCDE12345.com.example.shared", C::groupContainers,
         Policy::Attribution(Policy::LeftoverOwner::group("ABCDE12345.com.example.shared", "ABCDE12345"),
                             MatchReason::bundleID)},
        {"Group Containers", "group.com.example.shared", C::groupContainers, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(attribute(test.root, test.name, test.category), test.expected) << test.root << "/" << test.name;
    // A group folder carries no owner identifiers to check again later.
    EXPECT_TRUE(
        attribute("Group Containers", "ABCDE12345.com.example.shared", C::groupContainers)->ownerBundleIDs.empty());
}

TEST_F(AttributionTest, AContainerNamedByAUUIDIsAttributedThroughItsMetadata) {
    const std::string uuid = "0A1B2C3D-0000-4000-8000-00000000ABCD";
    // The folder name says nothing about the owner, so the identifier has to come from the record
    // inside, under MCMMetadataIdentifier in the nested dictionary.
    home.writeFile("Library/Containers/" + uuid + "/.com.apple.containermanagerd.metadata.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>MCMMetadataInfo</key><dict><key>MCMMetadataIdentifier</key>"
                   "<string>com.example.widget</string></dict></dict></plist>\n");
    // A container without that record cannot be tied to an app and must stay unattributed.
    home.makeFolder("Library/Containers/1A1B2C3D-0000-4000-8000-00000000ABCD");
    EXPECT_EQ(attribute("Containers", uuid, C::containers), byIdentifier("com.example.widget"));
    EXPECT_EQ(attribute("Containers", "1A1B2C3D-0000-4000-8000-00000000ABCD", C::containers), std::nullopt);
}

TEST_F(AttributionTest, AHumanNamedFolderNeedsAUniqueClueOfAnAppThatIsGone) {
    home.makeFolder("Library/Application Support/Editor");
    // The preferences file is the clue: without .plist its name ends in "editor", which matches
    // the folder "Editor" when case is ignored. The attribution keeps the folder's own spelling as
    // the display name.
    home.writeFile("Library/Preferences/com.example.editor.plist");
    EXPECT_EQ(attribute("Application Support", "Editor", C::applicationSupport),
              Policy::Attribution(Policy::LeftoverOwner::bundle("com.example.editor"),
                                  MatchReason::libraryCrossEvidence, "Editor"));
    // The same clue in another case counts once.
    home.makeFolder("Library/Caches/com.example.EDITOR");
    EXPECT_TRUE(attribute("Application Support", "Editor", C::applicationSupport));
    // An installed app of that name, or a clue still owned, attributes nothing.
    EXPECT_FALSE(attribute("Application Support", "Editor", C::applicationSupport, indexWith({}, {"editor pro"})));
    EXPECT_FALSE(attribute("Application Support", "Editor", C::applicationSupport, indexWith({"com.example.editor"})));
    // Two identifiers ending in the name leave it open.
    home.makeFolder("Library/Caches/com.other.editor");
    EXPECT_FALSE(attribute("Application Support", "Editor", C::applicationSupport));
}

TEST_F(AttributionTest, ADottedNameIsAnIdentifierAsAReverseDomainOrOnceTheSystemSawIt) {
    // These names have dots like identifiers but could as well be a user's own folders. Even three
    // parts behind a country code, as in uk.tax.returns, are not enough by themselves.
    for (const char* name : {"backup.2023", "Notes.archive", "Acme.Tool", "Widget.Kit", "my.notes", "tv.shows-2021",
                             "my.notes.2021", "tv.shows.archive", "uk.tax.returns"})
        home.makeFolder(std::string("Library/Application Support/") + name);
    for (const char* name :
         {"backup.2023", "my.notes", "tv.shows-2021", "my.notes.2021", "tv.shows.archive", "uk.tax.returns"})
        EXPECT_EQ(attribute("Application Support", name, C::applicationSupport), std::nullopt) << name;
    EXPECT_EQ(attribute("Application Support", "Notes.archive", C::applicationSupport), std::nullopt);

    // A preferences file or a container of the same name shows that the system saw the identifier.
    // Case is ignored in the match, yet the result keeps the folder's spelling, Notes.archive.
    // This has to come after the check above, which expects no owner for the same folder.
    home.writeFile("Library/Preferences/notes.archive.plist");
    home.makeFolder("Library/Containers/Acme.Tool");
    EXPECT_EQ(attribute("Application Support", "Notes.archive", C::applicationSupport), byIdentifier("Notes.archive"));
    EXPECT_EQ(attribute("Application Support", "Acme.Tool", C::applicationSupport), byIdentifier("Acme.Tool"));
    home.writeFile("Library/Preferences/uk.tax.returns.plist");
    EXPECT_EQ(attribute("Application Support", "uk.tax.returns", C::applicationSupport),
              byIdentifier("uk.tax.returns"));

    // A remembered drive app is another source of known identifiers: its code identifier
    // widget.kit vouches for the folder Widget.Kit.
    DriveAppMemory::Entry remembered;
    remembered.bundlePath = "/Drive/Applications/Widget.app";
    remembered.codeIDs = {"widget.kit"};
    AtomicFile::write(DriveAppMemory::file(places().handoffRoot), DriveAppMemory::encoded({remembered}));
    const auto url = home.path("Library/Application Support/Widget.Kit");
    // The memory has been written already, but it is consulted only when gather is given the
    // handoff root, so this call without it still finds no owner.
    EXPECT_EQ(attribute("Application Support", "Widget.Kit", C::applicationSupport), std::nullopt);
    EXPECT_EQ(Policy::attribution("Widget.Kit", C::applicationSupport, url, home.home(), indexWith(), {},
                                  Policy::LibraryIdentifierClues::gather(home.home(), places().handoffRoot)),
              byIdentifier("Widget.Kit"));
}

TEST_F(AttributionTest, AFolderAnInstalledAppsNameOrIdentifierClaimsIsNoOrphan) {
    home.makeFolder("Library/Application Support/Backups");
    // Gives the folder a second possible owner besides the ledger's com.gone.tool. Both ways work
    // while no installed app claims the name, which the first two checks establish before the
    // claims are tested.
    home.writeFile("Library/Preferences/com.gone.backups.plist");
    LeftoverOwnerLedger ledger;
    ledger.record("com.gone.tool", "Tool", {"~/Library/Application Support/Backups"}, Clock::shared()->now());
    EXPECT_TRUE(attribute("Application Support", "Backups", C::applicationSupport));
    EXPECT_TRUE(attribute("Application Support", "Backups", C::applicationSupport, indexWith(), ledger));
    // One index claims "Backups" by an app name, despite the plural s, and the other by the last
    // part of an identifier. Either must block clue and ledger alike, and keepsAtConfirm must
    // agree, so that an app installed after the scan still protects the folder.
    for (const auto& index : {indexWith({}, {"backup pro"}), indexWith({"com.example.backups"})}) {
        EXPECT_FALSE(attribute("Application Support", "Backups", C::applicationSupport, index));
        EXPECT_FALSE(attribute("Application Support", "Backups", C::applicationSupport, index, ledger));
        EXPECT_TRUE(Policy::keepsAtConfirm({"com.gone.tool"}, "Backups", C::applicationSupport,
                                           MatchReason::ownerLedger, index, {}));
    }
    // An inner part of an identifier claims a name too: "google" is the vendor part of
    // com.google.chrome.
    EXPECT_TRUE(Policy::installedAppClaimsName("Google", indexWith({"com.google.chrome"})));
    // A name of several words is also kept in one word, or joined by
    // hyphens or underscores.
    for (const char* folder : {"SyncMaster", "sync-master", "Sync_Master", "SyncMasters"})
        EXPECT_TRUE(Policy::installedAppClaimsName(folder, indexWith({}, {"sync master"}))) << folder;
    // The folder name may not go on beyond the app's name, apart from a plural s. "Glass" is "gla"
    // with two of them, and only one may be disregarded.
    EXPECT_FALSE(Policy::installedAppClaimsName("SyncMasterPro", indexWith({}, {"sync master"})));
    EXPECT_FALSE(Policy::installedAppClaimsName("Glass", indexWith({}, {"gla"})));
}

TEST_F(AttributionTest, TheLedgerNamesAFolderItsAppsUsedWhenAllOfThemAreGone) {
    home.makeFolder("Library/Application Support/Example Editor");
    LeftoverOwnerLedger ledger;
    const Date seen = Clock::shared()->now();
    // Two apps used the same folder. The editor, seen an hour later than the writer, becomes the
    // named owner, but both identifiers are kept so that each can be checked again before removal.
    ledger.record("com.example.editor", "Example Editor", {"~/Library/Application Support/Example Editor"}, seen);
    ledger.record("com.example.writer", "Writer", {"~/Library/Application Support/Example Editor"},
                  seen - std::chrono::hours(1));
    const auto found = attribute("Application Support", "Example Editor", C::applicationSupport, indexWith(), ledger);
    EXPECT_EQ(found, Policy::Attribution(Policy::LeftoverOwner::bundle("com.example.editor"), MatchReason::ownerLedger,
                                         "Example Editor",
                                         std::vector<std::string>{"com.example.editor", "com.example.writer"}));
    // One of the recorded apps being installed is enough to drop the folder, even though the named
    // owner is gone.
    EXPECT_FALSE(attribute("Application Support", "Example Editor", C::applicationSupport,
                           indexWith({"com.example.writer"}), ledger));
    EXPECT_FALSE(attribute("Application Support", "Example Editor", C::applicationSupport,
                           indexWith({}, {"example editor pro"}), ledger));
}

TEST_F(AttributionTest, ACandidateIsAnUntouchedEntryOfAnOwnerThatIsGone) {
    const Date now = std::chrono::floor<std::chrono::seconds>(Clock::shared()->now());
    const Date cutoff = now - std::chrono::hours(24 * 30);
    const Date old = now - std::chrono::hours(24 * 40);
    for (const char* name : {"com.gone.old", "com.gone.busy", "com.example.editor"}) {
        const std::string folder = std::string("Library/Application Support/") + name;
        home.writeFile(folder + "/data");
        // The busy folder itself is dated old, and only the file inside is recent, so its
        // rejection depends on looking at the contents. The folder's date is set last because
        // writing the file renews it.
        home.setModificationTime(folder + "/data", std::string(name) == "com.gone.busy" ? now : old);
        home.setModificationTime(folder, old);
    }
    const auto candidate = [&](const char* name) {
        return Policy::orphanCandidate(home.path(std::string("Library/Application Support/") + name),
                                       C::applicationSupport, indexWith({"com.example.editor"}), cutoff, home.home(),
                                       {}, {});
    };
    // The candidate carries everything the later steps need: the owner, the kind of evidence, the
    // identifiers to check again and the newest date found.
    EXPECT_EQ(candidate("com.gone.old"), (Policy::OrphanCandidate{Policy::LeftoverOwner::bundle("com.gone.old"),
                                                                  MatchReason::bundleID,
                                                                  std::nullopt,
                                                                  {"com.gone.old"},
                                                                  old}));
    EXPECT_EQ(candidate("com.gone.busy"), std::nullopt);
    EXPECT_EQ(candidate("com.example.editor"), std::nullopt);
}

TEST(OrphanTextsTest, AnOrphanIsExplainedAsAppDataOfItsCategory) {
    const auto library = Policy::safetyInfo("com.gone.app", C::applicationSupport);
    EXPECT_EQ(library.level, SafetyLevel::medium);
    EXPECT_EQ(library.headline, "com.gone.app");
    EXPECT_EQ(library.explanation,
              "This application support folder belongs to an app that is no longer installed. It is app data, not a "
              "rebuildable cache, so it will not come back on its own. Remove it only if you are sure you will not "
              "reinstall this app.");
    EXPECT_FALSE(library.reinstallCommand);
    // For a hidden home folder the name passed in appears in the explanation itself, while the
    // Library text speaks only of "an app". The recovery steps are the same for both.
    const auto hidden = Policy::safetyInfo("Gone Tool", C::homeFolderData);
    EXPECT_TRUE(hidden.explanation.view().starts_with(
        "This hidden folder in your home folder was written by Gone Tool, which is no longer installed."));
    EXPECT_EQ(hidden.recoverySteps, library.recoverySteps);
}

}  // namespace
}  // namespace vantorel::testing
