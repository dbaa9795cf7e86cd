/*
 * Checks how a cache finding derives its identity, paths, total size and date from the locations
 * it holds, and that each way of making one agrees with the others. A finding with a key is
 * identified by that key and may hold many locations; one without a key is identified by its first
 * standardized path. Copies of a finding share their locations, which decides when they may be
 * trimmed in place. The last tests cover sums at the integer limit and the hashes of enclosing
 * folders, and one test covers the names and symbols of cache kinds.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <limits>
#include <unordered_set>

#include "Models/CacheItem.h"
#include "Models/CacheKind.h"

using namespace vantorel;
using namespace std::chrono_literals;

namespace {

const SafetyInfo verdict{SafetyLevel::safe, "Example", "Cache files.", "", std::nullopt};

// The defaults let a test spell out what it depends on; two locations made from the same path
// alone compare equal.
CacheLocation location(const char* path, int64_t size = 0, Date modified = Date{} + 1000s,
                       const char* name = "com.example") {
    return CacheLocation{path, size, modified, name};
}

}  // namespace

TEST(CacheItem, IdentityComesFromTheKeyOrTheStandardizedFirstPath) {
    const auto loc = location("/Users/a/Library/Caches/../Caches/com.example");
    CacheItem keyed(std::string("com.example"), loc, "Example", false, verdict);
    CacheItem pathOnly(std::nullopt, loc, "Example", false, verdict);

    // The prefixes `def:` and `path:` keep the two sorts of id apart, so a key that looks like a
    // path cannot collide with a real one.
    EXPECT_EQ(keyed.id(), "def:com.example");
    EXPECT_EQ(pathOnly.id(), "path:/Users/a/Library/Caches/com.example");
    EXPECT_EQ(pathOnly.standardizedPaths(), std::vector<std::string>{"/Users/a/Library/Caches/com.example"});
    EXPECT_EQ(pathOnly.path(), loc.path);  // the location itself stays as found
    EXPECT_EQ(keyed.reinstallSafety, ReinstallSafetyStatus::notApplicable);
    EXPECT_EQ(keyed.gitStatus, GitWorktreeStatus::unknown);
}

// A scan hands its standardized path over instead of having it derived
// again: the finding is the one the plain initializer makes, field for field.
TEST(CacheItem, AFindingGivenItsStandardizedPathEqualsOneThatDerivesIt) {
    // The second spelling has a `..` step and a trailing slash, so its standardized form differs
    // from the path as found. Each spelling is tried with and without a key.
    for (const char* path : {"/Users/a/Library/Caches/com.example", "/Users/a/Library/Caches/../Caches/com.example/"}) {
        for (const auto& key : {std::optional<std::string>(), std::optional<std::string>("com.example")}) {
            const auto loc = location(path, 4096);
            const CacheItem derived(key, loc, "Example", false, verdict);
            // The path handed over must be the one the finding would have derived itself; it is
            // taken from `derived` for that reason.
            const auto found = CacheItem::found(key, loc, derived.standardizedPaths().front(), "Example", verdict);
            EXPECT_EQ(found, derived) << path;
            EXPECT_EQ(found.id(), derived.id()) << path;
            EXPECT_EQ(found.standardizedPathHashes(), derived.standardizedPathHashes()) << path;
            EXPECT_EQ(found.sizeBytes(), 4096) << path;
            EXPECT_EQ(found.locations(), std::vector{loc}) << path;
            EXPECT_FALSE(found.isSelected);
        }
    }
}

TEST(CacheItem, SameKeyDifferentLocationsShareIdButAreNotEqual) {
    CacheItem a("chrome", std::vector{location("/a")}, "Chrome", false, verdict);
    CacheItem b("chrome", std::vector{location("/b")}, "Chrome", false, verdict);
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    // Equality looks at the locations as well as the id, so the set keeps `a` and `b` and drops
    // only the second `a`. Comparing ids alone would leave one.
    EXPECT_EQ(std::unordered_set<CacheItem>({a, b, a}).size(), 2u);
}

TEST(CacheItem, WithLocationsKeepsAllForKeyedAndFirstForPathOnly) {
    const std::vector<CacheLocation> three{location("/x/one"), location("/x/two"), location("/x/three")};
    CacheItem keyed(std::string("key"), location("/x/old"), "Keyed", true, verdict,
                    ReinstallSafetyStatus::reinstallable, GitWorktreeStatus::dirty);
    CacheItem pathOnly(std::nullopt, location("/x/old"), "Path", true, verdict);

    // The key carries the identity, so all three locations can be replaced while the id, the
    // selection and both statuses stay.
    const auto keyedCopy = keyed.withLocations(three);
    EXPECT_EQ(keyedCopy.locations(), three);
    EXPECT_EQ(keyedCopy.id(), keyed.id());
    EXPECT_EQ(keyedCopy.standardizedPaths(), (std::vector<std::string>{"/x/one", "/x/two", "/x/three"}));
    EXPECT_TRUE(keyedCopy.isSelected);
    EXPECT_EQ(keyedCopy.reinstallSafety, ReinstallSafetyStatus::reinstallable);
    EXPECT_EQ(keyedCopy.gitStatus, GitWorktreeStatus::dirty);

    // Without a key one finding stands for one path. It takes the first location, and its id moves
    // from `/x/old` to `/x/one`.
    const auto pathCopy = pathOnly.withLocations(three);
    EXPECT_EQ(pathCopy.locations(), std::vector{three.front()});
    EXPECT_EQ(pathCopy.id(), "path:/x/one");
    EXPECT_EQ(pathCopy.appName, "Path");
    EXPECT_TRUE(pathCopy.isSelected);
}

TEST(CacheItem, DerivedSizeDateAndBundleID) {
    CacheItem unmeasured("k", std::vector{location("/a"), location("/b")}, "K", false, verdict);
    EXPECT_EQ(unmeasured.sizeBytes(), 0);
    EXPECT_EQ(unmeasured.formattedSize(), "0 bytes");

    CacheItem merged(
        "k",
        std::vector{location("/a", 1500, Date{} + 10s, "first"), location("/b", 2500, Date{} + 99s, "second"),
                    location("/c", 1000, Date{} + 50s, "third")},
        "K", false, verdict);
    // 1500 + 2500 + 1000 bytes. The text below counts 1000 bytes to the KB, hence exactly 5 KB.
    EXPECT_EQ(merged.sizeBytes(), 5000);
    // The newest date wins, here that of the middle location, while the bundle ID comes from the
    // first location whatever its date.
    EXPECT_EQ(merged.lastModified(), Date{} + 99s);
    EXPECT_EQ(merged.bundleID(), "first");
    EXPECT_EQ(merged.paths(), (std::vector<std::filesystem::path>{"/a", "/b", "/c"}));
    EXPECT_EQ(merged.formattedSize(), "5 KB");

    // With no location there is no date to compare, and the result is the distant past instead of
    // a read from an empty list.
    CacheItem none("k", std::vector<CacheLocation>{}, "K", false, verdict);
    EXPECT_EQ(none.lastModified(), distantPast());
}

TEST(CacheItem, RestoredFindingIsNeverSelectedAndKeepsStoredPaths) {
    // The stored path differs from the location on purpose: the paths and the id must come from
    // what was stored and not be derived again from the location.
    const auto restored = CacheItem::restoring(std::nullopt, {location("/live/path")}, {"/stored/path"}, "Name",
                                               verdict, ReinstallSafetyStatus::notApplicable, GitWorktreeStatus::clean);
    EXPECT_FALSE(restored.isSelected);
    EXPECT_EQ(restored.standardizedPaths(), std::vector<std::string>{"/stored/path"});
    EXPECT_EQ(restored.id(), "path:/stored/path");
    EXPECT_EQ(restored.gitStatus, GitWorktreeStatus::clean);

    const auto keyed = CacheItem::restoring(std::string("k"), {location("/a")}, {"/a"}, "N", verdict,
                                            ReinstallSafetyStatus::notApplicable, GitWorktreeStatus::unknown);
    EXPECT_EQ(keyed.id(), "def:k");
}

TEST(CacheKind, CreatedOnlyFromExactRawValues) {
    EXPECT_EQ(cacheKindFromRawValue("browser"), CacheKind::browser);
    // Matching is case sensitive, and an unknown name gives no value rather than a fallback kind.
    EXPECT_EQ(cacheKindFromRawValue("Browser"), std::nullopt);
    EXPECT_EQ(cacheKindFromRawValue("webkit"), std::nullopt);
    EXPECT_EQ(symbolName(CacheKind::browser), "globe");
    EXPECT_EQ(symbolName(CacheKind::code), "chevron.left.forwardslash.chevron.right");
    EXPECT_EQ(symbolName(CacheKind::system), "gearshape");
    // Casting the counter works only while the kinds are numbered from zero without gaps up to
    // `cacheKindCount`.
    for (int i = 0; i < static_cast<int>(cacheKindCount); ++i) {
        const auto kind = static_cast<CacheKind>(i);
        // Each kind must survive the way to its raw value and back, so two kinds sharing one raw
        // value would fail here.
        EXPECT_EQ(cacheKindFromRawValue(rawValue(kind)), kind) << i;
        EXPECT_FALSE(symbolName(kind).empty()) << i;
    }
}

TEST(CacheItem, TheSizeOfHugeLocationsStopsAtTheLargestFigure) {
    constexpr auto largest = std::numeric_limits<int64_t>::max();
    struct Case {
        std::vector<int64_t> sizes;
        int64_t total;
    };
    // In the first case each half is 2^62, and their sum 2^63 is one more than the largest value.
    // In the second the limit is passed at the first addition and must hold when 5 follows. The
    // last two stay below it and must be exact.
    const Case cases[] = {
        {{largest / 2 + 1, largest / 2 + 1}, largest},
        {{largest, 1, 5}, largest},
        {{std::int64_t{1} << 53, std::int64_t{1} << 53}, std::int64_t{1} << 54},
        {{4096, 8192}, 12288},
    };
    for (const auto& c : cases) {
        std::vector<CacheLocation> locations;
        // The locations share one path and still count separately: the size is summed per
        // location, not per distinct path.
        for (const auto size : c.sizes) locations.push_back(location("/huge", size));
        EXPECT_EQ(CacheItem("huge", std::move(locations), "Huge", false, verdict).sizeBytes(), c.total);
    }
}

TEST(CacheItem, TrimsInPlaceOnlyWhenNoOtherRowCanSeeTheFolders) {
    const std::vector<CacheLocation> three{location("/x/one", 1), location("/x/two", 2), location("/x/three", 4)};
    // Builds a new finding on each call, so every block below starts with locations that no other
    // finding shares.
    const auto fresh = [&] { return CacheItem(std::string("key"), three, "Keyed", true, verdict); };
    // `kept` and `positions` describe the same choice, first and third. The sizes 1, 2 and 4 give
    // each selection its own sum, so 5 can only mean these two.
    const std::vector<CacheLocation> kept{three[0], three[2]};
    const std::vector<std::size_t> positions{0, 2};

    // Alone: trimmed, with the size, paths and hashes of what remains.
    auto alone = fresh();
    ASSERT_TRUE(alone.keepOnlyLocationsInPlace(positions, nullptr));
    const auto rebuilt = fresh().withLocations(kept);
    EXPECT_EQ(alone, rebuilt);
    EXPECT_EQ(alone.sizeBytes(), 5);
    EXPECT_EQ(alone.standardizedPathHashes(), rebuilt.standardizedPathHashes());
    EXPECT_EQ(alone.id(), "def:key");

    // Shared with the mirror only: the mirror reads the new folders.
    auto shown = fresh();
    const auto mirror = shown;
    // The mirror is const and is not assigned, yet it changes too, because both copies read the
    // same shared locations.
    ASSERT_TRUE(shown.keepOnlyLocationsInPlace(positions, &mirror));
    EXPECT_EQ(mirror.locations(), kept);

    // Any other copy keeps what it holds: nothing changes in place.
    auto held = fresh();
    const auto elsewhere = held;
    const auto mirrorToo = held;
    // Three findings share the locations here. Naming the mirror accounts for two, and `elsewhere`
    // would see its folders vanish, so the call refuses and changes nothing.
    EXPECT_FALSE(held.keepOnlyLocationsInPlace(positions, &mirrorToo));
    EXPECT_FALSE(held.keepOnlyLocationsInPlace(positions, nullptr));
    EXPECT_EQ(held.locations(), three);
    EXPECT_EQ(elsewhere.locations(), three);

    // A finding known only by its path takes its id from its first folder.
    CacheItem pathOnly(std::nullopt, location("/x/one"), "Path", false, verdict);
    // Refused even though position 0 keeps its single folder: for a finding without a key,
    // trimming could change the id.
    EXPECT_FALSE(pathOnly.keepOnlyLocationsInPlace({0}, nullptr));
}

TEST(CacheItem, KnowsTheHashOfEveryFolderAboveItsPlacesOnce) {
    const CacheItem item("com.example",
                         {location("/Users/me/Library/Caches/com.example/a"),
                          location("/Users/me/Library/Caches/com.example/b/c"), location("/Users/me/Logs/x")},
                         "Example", false, verdict);
    std::vector<std::size_t> expected;
    for (const char* folder :
         {"/Users", "/Users/me", "/Users/me/Library", "/Users/me/Library/Caches",
          "/Users/me/Library/Caches/com.example", "/Users/me/Library/Caches/com.example/b", "/Users/me/Logs"})
        expected.push_back(std::hash<std::string>{}(folder));
    // A copy, so sorting leaves the finding alone. Both lists are sorted because the order of the
    // hashes is not part of what is checked.
    auto held = item.enclosingFolderHashes();
    std::sort(held.begin(), held.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held, expected) << "no place's own path and not the root, each folder once";
    // Replacing the locations works the hashes out anew: `/Users`, `/Users/me` and
    // `/Users/me/Logs` remain.
    EXPECT_EQ(item.withLocations({location("/Users/me/Logs/x")}).enclosingFolderHashes().size(), 3u);
}
