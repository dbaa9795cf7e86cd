/*
 * Checks the path rules by text and on disk. Containment is first tested on plain strings, then
 * with real links in a temporary home, where a path can lie inside a folder by its text and
 * outside by its target. The identity and standard form tests cover the two ways of comparing
 * paths: by the file behind them, which follows links, and by their text, which doesn't.
 */
#include <gtest/gtest.h>

#include "Utilities/FileIdentity.h"
#include "Utilities/PathContainment.h"
#include "Utilities/StandardizedPath.h"
#include "support/TempHome.h"

using namespace vantorel;

TEST(PathContainment, StringContainmentTable) {
    struct Case {
        const char* path;
        const char* root;
        bool inside;
        bool sameOrInside;
    };
    // A match must end at a slash, so "/Users/ab" is not in "/Users/a", and a slash at the end of
    // the root makes no difference. A root is never inside itself, not even "/".
    const Case cases[] = {
        {"/Users/a/Library", "/Users/a/", true, true},
        {"/Users/a/Library", "/Users/a", true, true},
        {"/Users/ab", "/Users/a", false, false},
        {"/Users/a", "/Users/a", false, true},
        {"/x", "/", true, true},
        {"/", "/", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathContainment::isInside(c.path, c.root), c.inside) << c.path << " in " << c.root;
        EXPECT_EQ(PathContainment::isSameOrInside(c.path, c.root), c.sameOrInside) << c.path << " in " << c.root;
    }
}

TEST(PathContainment, SymlinkComponentsBelowTheHomeFolder) {
    fixtures::TempHome home;
    const auto h = home.homePath();
    home.makeFolder("real/inner");
    home.makeSymlink("linked", home.path("real"));
    // A path that isn't below the home at all is answered as if it held a link, so callers have to
    // read true as "not known to be free of links".
    EXPECT_TRUE(PathContainment::containsSymlinkComponent("/private/tmp/x", h));
    EXPECT_FALSE(PathContainment::containsSymlinkComponent(h, h));
    EXPECT_TRUE(PathContainment::containsSymlinkComponent(home.path("linked/inner/file"), h));
    EXPECT_FALSE(PathContainment::containsSymlinkComponent(home.path("real/inner/file"), h));
    // Parts that don't exist count as no link.
    EXPECT_FALSE(PathContainment::containsSymlinkComponent(home.path("missing/deeper"), h));
}

TEST(PathContainment, StaysInsideChecksTheResolvedTarget) {
    fixtures::TempHome home;
    const auto h = home.homePath();
    home.makeFolder("root/child");
    home.makeFolder("elsewhere");
    home.makeSymlink("root/escape", home.path("elsewhere"));
    home.makeSymlink("linkedRoot", home.path("root"));
    const auto root = home.path("root").string();
    EXPECT_TRUE(PathContainment::staysInside(root, home.path("root/child"), h, false));
    // The last argument decides whether the root itself is accepted.
    EXPECT_FALSE(PathContainment::staysInside(root, home.path("root"), h, false));
    EXPECT_TRUE(PathContainment::staysInside(root, home.path("root"), h, true));
    // By its text this lies in the root, but the link leads to a sibling folder.
    EXPECT_FALSE(PathContainment::staysInside(root, home.path("root/escape"), h, true));
    // Here the child does resolve to a place inside the resolved root. It is refused all the same,
    // because the root is itself reached through a link below the home.
    EXPECT_FALSE(
        PathContainment::staysInside(home.path("linkedRoot").string(), home.path("linkedRoot/child"), h, true));
}

TEST(FileIdentity, HardLinksShareOneIdentityAndLinksGiveTheirTarget) {
    fixtures::TempHome home;
    auto file = home.writeFile("a.txt", "hello");
    std::filesystem::create_hard_link(file, home.path("b.txt"));
    home.makeSymlink("c.txt", file);
    auto a = FileIdentity::of(file.string());
    // This has to hold before the comparisons, as two empty results would be equal too.
    ASSERT_TRUE(a);
    EXPECT_EQ(FileIdentity::of(home.path("b.txt").string()), a);
    EXPECT_EQ(FileIdentity::of(home.path("c.txt").string()), a);
    EXPECT_FALSE(FileIdentity::of(home.path("missing").string()));
    home.makeSymlink("dangling", home.path("nowhere"));
    // The link itself exists, but the identity is that of its target, and there is none.
    EXPECT_FALSE(FileIdentity::of(home.path("dangling").string()));
}

TEST(StandardizedPath, RemovesDotsAndTrailingSlashesWithoutResolvingLinks) {
    EXPECT_EQ(standardizedPath("/a/./b/../c/"), "/a/c");
    EXPECT_EQ(standardizedPath("/"), "/");
    // There is nothing above the root, so ".." stays there.
    EXPECT_EQ(standardizedPath("/.."), "/");
    EXPECT_EQ(standardizedPath("//a//b"), "/a/b");
    EXPECT_EQ(lastComponent("/a/b"), "b");
    EXPECT_EQ(parentPath("/a"), "/");
}

TEST(StandardizedPath, RecognizesTextsAlreadyInStandardForm) {
    // Every text is in standard form exactly when standardizing leaves it as it is.
    for (const char* text : {"/a/b", "/a/.hidden", "/a/..b", "/a/b.", "/a/...", "/a", "/", "", "a/b", "/a/", "//a",
                             "/a//b", "/a/./b", "/a/.", "/a/../b", "/a/.."}) {
        const std::string path(text);
        // The size check also keeps front() away from an empty text. It leaves out "/" as well,
        // which is expected to be refused although standardizing doesn't change it.
        const bool absolute = path.size() > 1 && path.front() == '/';
        EXPECT_EQ(isStandardizedAbsolutePath(path), absolute && standardizedPath(path) == path) << path;
        EXPECT_EQ(standardizedPathText(path), standardizedPath(path)) << "the text alone gives the same form: " << path;
    }
}
