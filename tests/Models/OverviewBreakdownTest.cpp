/*
 * Checks how disk space is divided among categories without counting a byte twice. Sized items
 * have their paths normalized, ClaimedPaths grants each item what no earlier claim has taken, and
 * OverviewBreakdown adds up those grants per category and fills in recorded figures afterwards.
 * The order of claims decides who gets the shared bytes. The register is tested against a table of
 * cases, against random trees and against a slow, plain version of the same rules kept in this
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "Models/OverviewBreakdown.h"

using namespace vantorel;

namespace {

using Source = OverviewCategorySource;
// On macOS these are links into /private. Handing them to normalized checks that rewriting where
// the constructor leaves such paths alone, as the onLinux column expects.
constexpr std::string_view macAliases[] = {"/var", "/tmp", "/etc"};

std::vector<OverviewSizedItem> items(std::initializer_list<std::pair<const char*, int64_t>> list) {
    std::vector<OverviewSizedItem> result;
    for (const auto& [path, bytes] : list) result.emplace_back(path, bytes);
    return result;
}

TEST(OverviewSizedItem, NormalizesThePathAndClampsTheSize) {
    const struct {
        const char* given;
        const char* onLinux;
        const char* withPrivateAliases;
    } cases[] = {
        {"/a/b/", "/a/b", "/a/b"},
        {"/a/b///", "/a/b", "/a/b"},
        {"//", "/", "/"},
        {"/", "/", "/"},
        {"/var/log/", "/var/log", "/private/var/log"},
        {"/tmp", "/tmp", "/private/tmp"},
        {"/etc/hosts", "/etc/hosts", "/private/etc/hosts"},
        {"/variable", "/variable", "/variable"},
        {"/private/var/x", "/private/var/x", "/private/var/x"},
    };
    // Slashes at the end are cut, but the root keeps its one. "/variable" shows that an alias must
    // match a whole component, not just the leading letters.
    for (const auto& c : cases) {
        EXPECT_EQ(OverviewSizedItem(c.given, 1).path, c.onLinux) << c.given;
        EXPECT_EQ(OverviewSizedItem::normalized(c.given, macAliases), c.withPrivateAliases) << c.given;
    }
    EXPECT_EQ(OverviewSizedItem("/a", -5).bytes, 0);
}

TEST(ClaimedPaths, GrantsEachByteToItsFirstClaimantOnly) {
    // A claim gets its size less what was granted beneath it, never below zero, and gets nothing
    // if the path or a folder above it was claimed already. A parent of 100 after a child of 30
    // gets 70; a parent of 20 after the same child gets 0.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, int64_t>> claims;
        std::vector<int64_t> grants;
    } cases[] = {
        {"parent after child", {{"/x/a", 30}, {"/x", 100}}, {30, 70}},
        {"child after parent", {{"/x", 100}, {"/x/a", 30}}, {100, 0}},
        {"smaller parent after child", {{"/x/a", 30}, {"/x", 20}}, {30, 0}},
        {"sibling with a common beginning", {{"/a/b", 40}, {"/a/bc", 25}}, {40, 25}},
        {"the same path twice", {{"/a/b", 40}, {"/a/b", 40}}, {40, 0}},
        {"everything after the root", {{"/", 500}, {"/a", 10}, {"/b/c", 10}}, {500, 0, 0}},
        {"the root after its children", {{"/a", 10}, {"/b/c", 15}, {"/", 100}}, {10, 15, 75}},
        {"an empty path covers nothing", {{"", 10}, {"/a", 10}}, {0, 10}},
        {"a grandchild and a sibling below the parent", {{"/x/a/b", 5}, {"/x/c", 7}, {"/x", 20}}, {5, 7, 8}},
        {"a doubled slash counts once under the root",
         {{"//a", 10}, {"/a//b", 5}, {"/a/", 8}, {"/", 50}},
         {10, 5, 3, 32}},
        {"a relative path is covered by the root but not counted in it",
         {{"a/b", 10}, {"/", 50}, {"c", 1}},
         {10, 50, 0}},
    };
    // In the doubled slash case "/a/" becomes "/a", which holds "/a//b" but not "//a": it gets 8 -
    // 5 = 3. The root then gets 50 - (10 + 5 + 3) = 32. In the relative case the root subtracts
    // nothing for "a/b", yet once claimed it leaves nothing for "c".
    for (const auto& c : cases) {
        ClaimedPaths claimed;
        std::vector<int64_t> grants;
        for (const auto& [path, bytes] : c.claims) grants.push_back(claimed.claim(OverviewSizedItem(path, bytes)));
        EXPECT_EQ(grants, c.grants) << c.name;
    }
}

// A random tree whose folders are at least the size of what they hold:
// whatever the order of claims, the grants inside a folder claimed before
// all of its ancestors add up to that folder's size, never more under any
// other folder, so the whole always comes to the top folder's size.
TEST(ClaimedPaths, RandomTreesClaimedInRandomOrdersGiveEqualSubtreeSums) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Seeded by the loop, so a failure can be run again with the seed it prints, given the
        // same standard library.
        std::mt19937 random(seed);
        std::vector<OverviewSizedItem> tree;
        std::vector<std::vector<size_t>> children;
        std::vector<size_t> parent;
        // Adds a folder and its subtree to the three parallel vectors and returns its size. The
        // vectors grow during the recursion and may move, so entries are reached by index and no
        // reference is held across a call.
        std::function<int64_t(const std::string&, int)> grow = [&](const std::string& path, int depth) -> int64_t {
            const size_t index = tree.size();
            tree.emplace_back(path, 0);
            children.emplace_back();
            // Its own index stands in until the caller sets the real parent. For the top folder it
            // stays, so folder 0 is its own parent.
            parent.push_back(index);
            // The folder's own bytes; its children's sizes are added on top, so it is never
            // smaller than what it holds.
            int64_t bytes = static_cast<int64_t>(random() % 50);
            const int count = depth < 4 ? static_cast<int>(random() % 4) : 0;
            for (int i = 0; i < count; ++i) {
                // The next grow call appends its folder at the end, so the current size is the
                // index that child will get.
                const size_t child = tree.size();
                children[index].push_back(child);
                bytes += grow(path + "/n" + std::to_string(i), depth + 1);
                parent[child] = index;
            }
            // Written last, because the size is known only after the children have returned.
            tree[index].bytes = bytes;
            return bytes;
        };
        grow("/r" + std::to_string(seed % 3), 0);
        const int64_t whole = tree.front().bytes;

        std::vector<size_t> order(tree.size());
        std::iota(order.begin(), order.end(), 0);
        for (int round = 0; round < 5; ++round) {
            std::shuffle(order.begin(), order.end(), random);
            ClaimedPaths claimed;
            std::vector<int64_t> grants(tree.size());
            std::vector<size_t> position(tree.size());
            for (size_t step = 0; step < order.size(); ++step) {
                // The inverse of order: it turns a folder's index into the step at which it was
                // claimed.
                position[order[step]] = step;
                grants[order[step]] = claimed.claim(tree[order[step]]);
            }
            // Climbs from parent to parent up to folder 0 and fails at the first one claimed
            // earlier. Folder 0 has nothing above it, so it always passes.
            const auto claimedBeforeItsAncestors = [&](size_t index) {
                for (size_t above = index; above != 0;) {
                    above = parent[above];
                    if (position[above] < position[index]) return false;
                }
                return true;
            };
            std::function<int64_t(size_t)> subtree = [&](size_t index) {
                int64_t sum = grants[index];
                for (const auto child : children[index]) sum += subtree(child);
                return sum;
            };
            for (size_t index = 0; index < tree.size(); ++index) {
                // Say a folder of 100 holds one of 30. Claimed child first they get 30 and 70, and
                // both sums hold. Claimed parent first they get 100 and 0, so the child's sum is
                // 0, below its 30, which only the weaker check allows.
                if (claimedBeforeItsAncestors(index))
                    ASSERT_EQ(subtree(index), tree[index].bytes) << "seed " << seed << " " << tree[index].path;
                else
                    ASSERT_LE(subtree(index), tree[index].bytes) << "seed " << seed << " " << tree[index].path;
            }
            ASSERT_EQ(subtree(0), whole);
        }
    }
}

// The folders a path lies in, by the register's rule: the path up to any
// "/" but its first byte, and but its second after a leading "/".
std::vector<std::string> foldersAbove(const std::string& path) {
    // "/a//b" gives "/a" and "/a/", "a/b" gives "a", and "//a" gives nothing. The root is never in
    // the list, so callers must deal with it themselves.
    std::vector<std::string> folders;
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/' && !(i == 1 && path[0] == '/')) folders.push_back(path.substr(0, i));
    return folders;
}

// Claims the plain way: every claimed path in a list, a folder's share
// found by adding up what was granted inside it.
class ListedClaims {
public:
    int64_t claim(const OverviewSizedItem& item) {
        if (item.path.empty()) return 0;
        // The root is kept as a flag instead of a map entry, since foldersAbove never names it.
        if (item.path == "/") {
            if (rootClaimed_) return 0;
            rootClaimed_ = true;
            int64_t beneath = 0;
            // Only paths that begin with a slash count beneath the root; a relative one keeps its
            // bytes without lowering the root's share.
            for (const auto& [path, granted] : granted_)
                if (path.front() == '/') beneath += granted;
            return std::max<int64_t>(0, item.bytes - beneath);
        }
        // After the root nothing is left for anyone, relative paths included, and a path claimed
        // before gets nothing more.
        if (rootClaimed_ || granted_.contains(item.path)) return 0;
        for (const auto& folder : foldersAbove(item.path))
            if (granted_.contains(folder)) return 0;
        int64_t beneath = 0;
        for (const auto& [path, granted] : granted_) {
            const auto folders = foldersAbove(path);
            if (std::find(folders.begin(), folders.end(), item.path) != folders.end()) beneath += granted;
        }
        // A folder can be listed as smaller than what was granted inside it; it then gets 0, not a
        // negative share.
        const int64_t granted = std::max<int64_t>(0, item.bytes - beneath);
        // Recorded even when the share is 0, because the claim still covers whatever comes later
        // from inside this folder.
        granted_[item.path] = granted;
        return granted;
    }

private:
    std::map<std::string, int64_t> granted_;
    bool rootClaimed_ = false;
};

// Paths of long and short components, doubled slashes, relative paths and
// names that begin alike, claimed in random orders (some twice): the register
// grants what the plain list grants, claim by claim, whether it claims one at
// a time or a whole batch, and again after it was cleared.
TEST(ClaimedPaths, GrantsWhatAPlainListOfClaimsGrants) {
    // The name "/" puts runs of slashes inside a path, and on its own it yields the root. "x.app"
    // is a folder name like the others here.
    const std::vector<std::string> names{"a",        "ab",        "abcdefg",
                                         "abcdefgh", "abcdefghi", "Application Support",
                                         "x.app",    "/",         "a very long folder name indeed"};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        std::vector<OverviewSizedItem> offered;
        for (int i = 0; i < 300; ++i) {
            // About one path in eight starts without a slash and is therefore relative.
            std::string path = random() % 8 == 0 ? "" : "/";
            const int depth = 1 + static_cast<int>(random() % 5);
            for (int level = 0; level < depth; ++level) {
                if (level > 0) path += '/';
                path += names[random() % names.size()];
            }
            offered.emplace_back(path, static_cast<int64_t>(random() % 1000));
        }
        // Repeats of whole items, which must get nothing the second time. push_back may be given
        // an element of its own vector, even when the vector has to grow.
        for (int i = 0; i < 30; ++i) offered.push_back(offered[random() % offered.size()]);
        // The other 330 items come to at most 330 x 999 = 329,670 bytes, so this root, if it is
        // the first one claimed, has something left to be granted.
        if (seed % 4 == 0)
            offered.insert(offered.begin() + static_cast<long>(random() % offered.size()),
                           OverviewSizedItem("/", 1'000'000));
        std::shuffle(offered.begin(), offered.end(), random);

        ListedClaims listed;
        std::vector<int64_t> expected;
        for (const auto& item : offered) expected.push_back(listed.claim(item));

        ClaimedPaths oneByOne;
        std::vector<int64_t> granted;
        for (const auto& item : offered) granted.push_back(oneByOne.claim(item));
        ASSERT_EQ(granted, expected) << "seed " << seed;

        ClaimedPaths batch;
        // A claim made only to be cleared. If clear left any of it behind, the grants or the final
        // comparison with the other register could differ.
        batch.claim(OverviewSizedItem("/left/over", 5));
        batch.clear();
        // No grant is negative, so an index that claimEach never reports keeps its -1 and fails
        // the comparison.
        std::vector<int64_t> batchGranted(offered.size(), -1);
        batch.claimEach(
            offered.size(), [&](size_t index) -> const OverviewSizedItem& { return offered[index]; },
            [&](size_t index, int64_t bytes) { batchGranted[index] = bytes; });
        ASSERT_EQ(batchGranted, expected) << "seed " << seed;
        // Equal grants are not enough: both registers must also end in the same state, or later
        // claims could part ways.
        EXPECT_TRUE(batch == oneByOne) << "seed " << seed;
    }
}

TEST(OverviewBreakdown, ClampsTheVolumeFigures) {
    const std::map<OverviewCategory, Source> recorded{{OverviewCategory::largeFiles, Source::recorded(50)}};
    const OverviewBreakdown negative(-5, 10, recorded);
    // A negative total counts as 0, and free space is held to the total, so used space can't go
    // below 0 and the recorded 50 has no room.
    EXPECT_EQ(negative.totalBytes, 0);
    EXPECT_EQ(negative.freeBytes, 0);
    EXPECT_EQ(negative.usedBytes, 0);
    EXPECT_EQ(negative.bytes(OverviewCategory::largeFiles), 0);
    EXPECT_EQ(negative.everythingElseBytes(), 0);

    const OverviewBreakdown moreFreeThanTotal(100, 150, {});
    EXPECT_EQ(moreFreeThanTotal.freeBytes, 100);
    EXPECT_EQ(moreFreeThanTotal.usedBytes, 0);
}

TEST(OverviewBreakdown, RecordedFiguresFillOnlyWhatLiveRowsLeft) {
    const OverviewBreakdown breakdown(200, 100,
                                      {{OverviewCategory::appCaches, Source::live(items({{"/h/Library/Caches", 70}}))},
                                       {OverviewCategory::largeFiles, Source::recorded(50)},
                                       {OverviewCategory::leftovers, Source::recorded(50)}});
    // Used is 200 - 100 = 100. The live 70 goes in first, large files get the remaining 30 of
    // their 50, and leftovers get 0 but keep their key.
    EXPECT_EQ(breakdown.usedBytes, 100);
    EXPECT_EQ(breakdown.bytes(OverviewCategory::appCaches), 70);
    EXPECT_EQ(breakdown.bytes(OverviewCategory::largeFiles), 30);
    EXPECT_EQ(breakdown.bytes(OverviewCategory::leftovers), 0);
    EXPECT_TRUE(breakdown.categoryBytes.contains(OverviewCategory::leftovers));
    EXPECT_EQ(breakdown.everythingElseBytes(), 0);
    EXPECT_EQ(breakdown.sortedBytes(), 100);
}

TEST(OverviewBreakdown, APathOfferedTwiceCountsForTheEarlierCategory) {
    // The map sorts by category, so writing devTools first changes nothing: appCaches claims the
    // shared folder. The slash at the end is cut, which makes both paths the same.
    const OverviewBreakdown breakdown(
        1'000, 0,
        {{OverviewCategory::devTools, Source::live(items({{"/h/Library/Caches/pip/", 40}, {"/h/.npm", 5}}))},
         {OverviewCategory::appCaches, Source::live(items({{"/h/Library/Caches/pip", 40}}))}});
    EXPECT_EQ(breakdown.bytes(OverviewCategory::appCaches), 40);
    EXPECT_EQ(breakdown.bytes(OverviewCategory::devTools), 5);
    // 1000 used, less the 40 and the 5 granted.
    EXPECT_EQ(breakdown.everythingElseBytes(), 955);
    // What each lists at its own sizes: the later one tells what it leaves
    // to the earlier.
    EXPECT_EQ(breakdown.listed(OverviewCategory::appCaches), 40);
    EXPECT_EQ(breakdown.listed(OverviewCategory::devTools), 45);
    EXPECT_EQ(breakdown.listed(OverviewCategory::apps), 0);
}

TEST(OverviewBreakdown, LiveRowsBeyondTheUsedSpaceLeaveNothingForRecordsOrTheRest) {
    // Used space is only 50, yet the live 80 stands as measured. What it leaves is taken as 0, not
    // as -30.
    const OverviewBreakdown breakdown(100, 50,
                                      {{OverviewCategory::appCaches, Source::live(items({{"/a", 80}}))},
                                       {OverviewCategory::apps, Source::recorded(10)}});
    EXPECT_EQ(breakdown.bytes(OverviewCategory::appCaches), 80);
    EXPECT_EQ(breakdown.bytes(OverviewCategory::apps), 0);
    EXPECT_EQ(breakdown.everythingElseBytes(), 0);
}

TEST(OverviewBreakdown, AnEmptyLiveSourceHasItsKeyAndNoneHasNone) {
    const OverviewBreakdown breakdown(
        100, 50, {{OverviewCategory::appCaches, Source::live({})}, {OverviewCategory::devTools, Source::none()}});
    // A live source with no items was looked at and found empty, so it has a key with 0. Without a
    // key, bytes still answers 0, so only the map tells the two apart.
    EXPECT_EQ(breakdown.categoryBytes, (std::map<OverviewCategory, int64_t>{{OverviewCategory::appCaches, 0}}));
    EXPECT_EQ(breakdown.bytes(OverviewCategory::devTools), 0);
    EXPECT_EQ(breakdown.bytes(OverviewCategory::leftovers), 0);
}

TEST(OverviewBreakdown, ShareStaysBetweenZeroAndOne) {
    const OverviewBreakdown empty(0, 0, {});
    // A total of 0 must give 0 and not a division by zero.
    EXPECT_EQ(empty.share(10), 0);
    const OverviewBreakdown disk(200, 0, {});
    // 50 of 200 is 0.25; 900 would be 4.5 and is held at 1, and a negative size at 0.
    const std::pair<int64_t, double> cases[] = {{-5, 0}, {0, 0}, {50, 0.25}, {200, 1}, {900, 1}};
    for (const auto& [bytes, share] : cases) EXPECT_DOUBLE_EQ(disk.share(bytes), share) << bytes;
}

}  // namespace
