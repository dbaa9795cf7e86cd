/*
 * Pins down which folders of a user's home count as protected, first by the text of a path alone
 * and then with symbolic links followed. Most tests hand the code a map of made-up links through a
 * reader callback, so paths such as /Users/a need not exist, and the recorded lookups show what
 * was asked and how often. The chain and real-link tests build a temporary home on disk instead,
 * and the last test installs changed user folders before asking for the guarded roots. Across the
 * file, full access answers readable without resolving anything, while limited access resolves
 * links and stops at a protected folder.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Services/Safety/ProtectedLocations.h"
#include "Utilities/StandardizedPath.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace PL = ProtectedLocations;

namespace {

// Links of an imaginary machine, with every lookup recorded.
struct FakeLinks {
    // Keyed by the absolute path of the link. The value is the target as the link would store it,
    // so it may be relative to the folder that holds the link.
    std::map<std::string, std::string> links;
    // Mutable because reader() is const and its callback still has to append. A vector keeps
    // repeats, which the read-once test depends on.
    mutable std::vector<std::string> lookups;

    // The callback keeps a pointer to this object, so the object has to outlive each use of the
    // callback. Passing FakeLinks{}.reader() straight into a call still works, since the temporary
    // lives until the full expression ends. An empty answer stands for a path that is not a link.
    PL::LinkReader reader() const {
        return [this](const std::string& path) -> std::optional<std::string> {
            lookups.push_back(path);
            auto found = links.find(path);
            if (found == links.end()) return std::nullopt;
            return found->second;
        };
    }
};

const std::filesystem::path home = "/Users/a";

}  // namespace

TEST(ProtectedLocations, RootsFollowTheTableUnderTheStandardizedHome) {
    const auto roots = PL::rootPaths("/Users/./a/");
    // Ten user folders at indexes 0 to 9 and eight media caches from index 10 on give 18. Adding
    // or reordering an entry in the table moves these fixed positions.
    ASSERT_EQ(roots.size(), 18u);
    EXPECT_EQ(roots.front(), "/Users/a/Desktop");
    EXPECT_EQ(roots[9], "/Users/a/Library/Messages");
    EXPECT_EQ(roots[10], "/Users/a/Library/Caches/com.apple.Music");
    EXPECT_EQ(roots.back(), "/Users/a/Library/Caches/com.apple.AMPDevicesAgent");
    EXPECT_EQ(PL::mediaCacheRoots().size(), 8u);
}

TEST(ProtectedLocations, LexicalContainmentIgnoresCaseAndNeedsAWholeComponent) {
    struct Case {
        const char* path;
        bool contained;
    };
    // Dot segments are worked out before comparing: Projects/../../a climbs to /Users and comes
    // back to /Users/a, and a surplus ".." at the root stays at the root. Only the exact names "."
    // and ".." are special, so "..." is an ordinary child of Documents and "..Documents" an
    // ordinary sibling. A path without a leading slash is read as if it started at the root.
    const Case cases[] = {
        {"/Users/a/Documents", true},
        {"/Users/a/Documents/x.pdf", true},
        {"/Users/a/DocumentsOld/x", false},
        {"/users/A/DESKTOP/x", true},
        {"/Users/a/Library/Caches/com.apple.Music/y", true},
        {"/Users/a/Library/Caches/com.apple.Safari", false},
        {"/Users/a/./Desktop/../Downloads//f", true},
        {"/Users/a/Projects/../../a/Library/Mail/x", true},
        {"/Users/a/Library", false},
        // Paths not in their plain form are normalized before the test.
        {"/Users/a/Documents/", true},
        {"//Users/a/Library/Mail/x", true},
        {"/Users/a/Library/Mail/.", true},
        {"Users/a/Desktop/x", true},
        {"/Users/a/Documents/..", false},
        {"/Users/a/Documents/../..Documents/x", false},
        {"/Users/a/Documents/.../x", true},
        {"/Users/a/Downloads/../../../../Users/a/Downloads", true},
        {"/", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PL::contains(c.path, home), c.contained) << c.path;
    // Containment does not depend on the access level: even a check made for full access has to
    // give the same answers as the free function.
    const PL::ReadabilityCheck check(ScanAccess::full, home);
    for (const auto& c : cases) EXPECT_EQ(check.contains(c.path), c.contained) << c.path;
    EXPECT_FALSE(PL::isPath("/Users/a/Documents", {}));
    // The trailing slash on the root must not stop the match, so roots supplied by a caller are
    // brought to plain form too.
    EXPECT_TRUE(PL::isPath("/Users/a/Documents/x", {"/Users/a/Documents/"}));
}

TEST(ProtectedLocations, LimitedAccessFollowsLinksIntoProtectedPlaces) {
    FakeLinks fake;
    // Taken from the link's own folder: /Users/a/Projects plus ../Documents/notes gives
    // /Users/a/Documents/notes, so the linked file f ends up inside Documents.
    fake.links["/Users/a/Projects/notes"] = "../Documents/notes";
    const auto reader = fake.reader();
    const std::filesystem::path linked = "/Users/a/Projects/notes/f";

    EXPECT_FALSE(PL::isReadable(linked, ScanAccess::limited, home, reader));
    EXPECT_TRUE(PL::isReadable("/Users/a/DocumentsOld/x", ScanAccess::limited, home, reader));
    EXPECT_FALSE(PL::isReadable("/Users/a/Documents/x", ScanAccess::limited, home, reader));
    // contains looks only at the text, and the text says Projects. That is why it answers false
    // for the same path that isReadable turns down under limited access.
    EXPECT_FALSE(PL::contains(linked, home));

    // The limited calls above have filled the record, so it is emptied to leave only what the
    // full-access calls ask for.
    fake.lookups.clear();
    EXPECT_TRUE(PL::isReadable(linked, ScanAccess::full, home, reader));
    EXPECT_TRUE(PL::isReadable("/Users/a/Library/Mail", ScanAccess::full, home, reader));
    EXPECT_TRUE(fake.lookups.empty()) << "full access must not touch the file system";
}

TEST(ProtectedLocations, NothingInsideAProtectedPlaceIsLookedUp) {
    FakeLinks fake;
    EXPECT_EQ(PL::readablePath("/Users/a/Documents/deep/file", home, fake.reader()), std::nullopt);
    // The prefix covers Documents itself as well as its children, so the walk has to stop before
    // asking whether Documents is a link.
    for (const auto& lookup : fake.lookups) EXPECT_FALSE(lookup.starts_with("/Users/a/Documents")) << lookup;
}

TEST(ProtectedLocations, HomeReachedThroughALinkIsProtectedUnderBothPaths) {
    FakeLinks fake;
    fake.links["/Users"] = "/Volumes/Data/Users";
    const auto roots = PL::resolvedRootPaths(home, fake.reader());
    // The 18 roots as written come first, followed by the same 18 with /Users replaced by its
    // target, hence index 18 for the second Desktop.
    ASSERT_EQ(roots.size(), 36u);
    EXPECT_EQ(roots[0], "/Users/a/Desktop");
    EXPECT_EQ(roots[18], "/Volumes/Data/Users/a/Desktop");
    EXPECT_EQ(PL::readablePath("/Volumes/Data/Users/a/Documents/x", home, fake.reader()), std::nullopt);
    EXPECT_EQ(PL::readablePath("/Users/a/Documents/x", home, fake.reader()), std::nullopt);
    // A readable path comes back in resolved form, not as the caller wrote it.
    EXPECT_EQ(PL::readablePath("/Users/a/Projects/x", home, fake.reader()), "/Volumes/Data/Users/a/Projects/x");
    // Without links both spellings are equal and the list stays at 18 instead of repeating each
    // root.
    EXPECT_EQ(PL::resolvedRootPaths(home, FakeLinks{}.reader()).size(), 18u);
}

TEST(ProtectedLocations, RelativeAndAbsoluteLinksResolveWithoutSpecialPrefixes) {
    FakeLinks fake;
    // A relative target is joined to the folder of the link, here the root, which gives
    // /private/var.
    fake.links["/var"] = "private/var";
    fake.links["/Users/a/shortcut"] = "/opt/data";
    EXPECT_EQ(PL::readablePath("/var/folders/x", home, fake.reader()), "/private/var/folders/x");
    // The link is followed before ".." is applied: /opt/data/.. is /opt, so the answer is /opt/y.
    // Collapsing the text first would give /Users/a/y, a different place.
    EXPECT_EQ(PL::readablePath("/Users/a/shortcut/../y", home, fake.reader()), "/opt/y");
    EXPECT_EQ(PL::readablePath("/", home, fake.reader()), "/");
}

TEST(ProtectedLocations, CallerStopRootsAreTestedFirst) {
    FakeLinks fake;
    fake.links["/Users/a/alias"] = "/Users/a/Documents";
    // The stop root differs from the path only in letter case and still matches. The flag tells
    // the caller that its own root ended the walk, not a protected folder.
    const auto stopped = PL::readablePath("/Users/a/Private/x", home, {"/users/a/private"}, fake.reader());
    EXPECT_EQ(stopped.path, std::nullopt);
    EXPECT_TRUE(stopped.stoppedAtOther);
    // The alias leads into Documents, so the path is empty here too, but the flag stays false
    // because no root of the caller was reached.
    const auto protectedStop = PL::readablePath("/Users/a/alias/x", home, {"/Users/a/Private"}, fake.reader());
    EXPECT_EQ(protectedStop.path, std::nullopt);
    EXPECT_FALSE(protectedStop.stoppedAtOther);
    EXPECT_EQ(PL::readablePath("/Users/a/Open/x", home, {"/Users/a/Private"}, fake.reader()).path, "/Users/a/Open/x");
}

TEST(ProtectedLocations, EightChainedLinksResolveANinthGivesNoAnswer) {
    fixtures::TempHome temp;
    temp.writeFile("target.txt", "x");
    // link1 -> link2 -> ... -> linkN -> target.txt
    const auto chain = [&](int length, const std::string& prefix) {
        // A length of 8 makes eight1 to eight8, where eight8 points at target.txt, so eight links
        // are followed in all. Each link except the last is created before the one it points to,
        // so makeSymlink has to accept a target that does not exist yet.
        for (int i = 1; i <= length; ++i) {
            const auto next = i == length ? temp.path("target.txt") : temp.path(prefix + std::to_string(i + 1));
            temp.makeSymlink(prefix + std::to_string(i), next);
        }
        return temp.path(prefix + "1").string();
    };
    const auto eight = chain(8, "eight");
    const auto nine = chain(9, "nine");
    // A link to itself would be followed forever without the limit on links. It ends with no
    // answer, like the chain of nine.
    temp.makeSymlink("loop", temp.path("loop"));

    EXPECT_EQ(PL::readablePath(eight, temp.home()), temp.path("target.txt").string());
    EXPECT_EQ(PL::readablePath(nine, temp.home()), std::nullopt);
    EXPECT_EQ(PL::readablePath(temp.path("loop").string(), temp.home()), std::nullopt);
    EXPECT_FALSE(PL::isReadable(nine, ScanAccess::limited, temp.home()));
    // Full access does not resolve the chain, so its length makes no difference.
    EXPECT_TRUE(PL::isReadable(nine, ScanAccess::full, temp.home()));
}

TEST(ProtectedLocations, RealLinkIntoDocumentsIsUnreadableUnderLimitedAccess) {
    fixtures::TempHome temp;
    temp.makeFolder("Documents/notes");
    temp.makeFolder("DocumentsOld");
    temp.makeSymlink("Projects", temp.path("Documents"));
    // The question is about place, not existence: neither f nor x was created, yet the second path
    // is readable because its folder merely begins with the same letters.
    EXPECT_FALSE(PL::isReadable(temp.path("Projects/notes/f"), ScanAccess::limited, temp.home()));
    EXPECT_TRUE(PL::isReadable(temp.path("DocumentsOld/x"), ScanAccess::limited, temp.home()));
}

// A pass over many rows answers as the one-path questions do, reading each
// link on the way once.
TEST(ProtectedLocations, ACheckForManyPathsAnswersAsSinglePathsAndReadsEachLinkOnce) {
    FakeLinks fake;
    fake.links["/Users"] = "/Volumes/Data/Users";
    fake.links["/Users/a/Projects/notes"] = "../Documents/notes";
    const std::vector<std::filesystem::path> paths{
        "/Users/a/Projects/notes/f",
        "/Users/a/Projects/app/build",
        "/Users/a/Projects/app/cache",
        "/users/A/DESKTOP/x",
        "/Users/a/./Desktop/../Downloads//f",
        "/Users/a/DocumentsOld/x",
        "/Volumes/Data/Users/a/Library/Mail/x",
        "/opt/data",
    };
    for (const auto access : {ScanAccess::limited, ScanAccess::full}) {
        const PL::ReadabilityCheck check(access, home, fake.reader());
        for (const auto& path : paths) {
            EXPECT_EQ(check.isReadable(path), PL::isReadable(path, access, home, fake.reader())) << path;
            EXPECT_EQ(check.contains(path), PL::contains(path, home)) << path;
        }
    }
    const PL::ReadabilityCheck check(ScanAccess::limited, home, fake.reader());
    // Emptied after the check is built, so that only lookups made by the isReadable calls below
    // are counted.
    fake.lookups.clear();
    for (const auto& path : paths) check.isReadable(path);
    // With an empty record the comparison of sizes below would hold without proving anything.
    ASSERT_FALSE(fake.lookups.empty());
    // The set drops repeats, so both sizes agree only if no path was asked for twice, even though
    // several rows share the same parent folders.
    std::set<std::string> distinct(fake.lookups.begin(), fake.lookups.end());
    EXPECT_EQ(distinct.size(), fake.lookups.size()) << "a link is read once per check";
}

// A session in another language keeps its private files in the desktop's own
// names of the user folders: they are guarded beside the Mac names, and a
// folder that only differs from a Mac name in letter case is not listed twice.
TEST(ProtectedLocations, TheDesktopsLocalizedUserFoldersAreGuardedBesideTheMacNames) {
    fixtures::TempHome fixture;
    auto roots = fixture.roots();
    roots.userFolders.desktop = fixture.path("Bureau");
    roots.userFolders.documents = fixture.path("Dokumente");
    roots.userFolders.download = fixture.path("downloads");
    // The changed folders have to be installed before rootPaths is called, because that function
    // receives only the home and must get the localized names from the installed roots.
    fixture.setRoots(roots);
    // Hides the file-wide home of the same name. It is a plain string so that the paths below can
    // be joined with +.
    const std::string home = standardizedPath(roots.home);

    const auto guarded = PL::rootPaths(roots.home);
    // The 18 fixed roots plus Bureau and Dokumente make 20. The lower-case downloads folder
    // matches Downloads and adds nothing.
    EXPECT_EQ(guarded.size(), 20u);
    EXPECT_TRUE(PL::isPath(home + "/Bureau/notes.txt", guarded));
    EXPECT_TRUE(PL::isPath(home + "/Dokumente", guarded));
    EXPECT_FALSE(PL::isPath(home + "/Dokumenten", guarded));

    const FakeLinks none;
    // The walk that follows links must honour the localized names as well, not only the list
    // returned by rootPaths.
    EXPECT_FALSE(PL::readablePath(home + "/Dokumente/tax.pdf", roots.home, none.reader()));
    EXPECT_TRUE(PL::readablePath(home + "/Projects/app", roots.home, none.reader()));
}
