/*
 * Checks when a cleanup earns a milestone or a footer link, and which support line is picked. The
 * decisions read their history from the defaults passed in, where recordShown, recordLinkOpened
 * and selectLine leave it, so the order of calls within a test matters. Fresh in-memory defaults
 * and a fixed time keep the tests apart and the date limits exact to the second.
 */
#include <gtest/gtest.h>

#include "Platform/UserDefaults.h"
#include "Utilities/SupportNudge.h"

using namespace vantorel;
namespace Nudge = SupportNudge;
using std::chrono::seconds;

namespace {
const Date now{seconds{1'750'000'000}};
// Decimal gigabytes, unlike the binary limit of the footer link.
constexpr std::int64_t GB = 1'000'000'000;

std::vector<std::string> ids(const std::vector<Nudge::Line>& lines) {
    std::vector<std::string> result;
    for (const auto& line : lines) result.push_back(line.id);
    return result;
}
}  // namespace

TEST(SupportNudge, MilestonesAreCelebratedOnceEach) {
    InMemoryUserDefaults defaults;
    struct Case {
        std::int64_t lifetime;
        std::int64_t clean;
        std::optional<std::int64_t> milestone;
    };
    // With nothing recorded yet, a milestone needs a cleanup above zero bytes and a lifetime total
    // larger than that cleanup alone. 99.9 GB falls short of the first mark, and 260 GB passes
    // 100, 150 and 250 but yields 250.
    const Case cases[] = {
        {149 * GB, 149 * GB, std::nullopt},  // the first cleanup ever
        {149 * GB, 0, std::nullopt},        {149 * GB, -1, std::nullopt},
        {99'900'000'000, GB, std::nullopt}, {100 * GB, GB, 100 * GB},
        {149 * GB, GB, 100 * GB},           {260 * GB, GB, 250 * GB},  // a jump celebrates only the highest
    };
    // Asking does not record anything: 100 GB is returned for two cases in a row from the same
    // defaults.
    for (const auto& c : cases) EXPECT_EQ(Nudge::milestone(c.lifetime, c.clean, defaults), c.milestone) << c.lifetime;

    Nudge::recordShown(100 * GB, now, defaults);
    EXPECT_EQ(defaults.integer(Nudge::Keys::lastShownMilestoneGB), 100);
    EXPECT_EQ(defaults.dateValue(Nudge::Keys::lastShownAt), now);
    // With 100 recorded, 149 GB reaches no new mark, while 150 GB reaches the next.
    EXPECT_EQ(Nudge::milestone(149 * GB, GB, defaults), std::nullopt);
    EXPECT_EQ(Nudge::milestone(150 * GB, GB, defaults), 150 * GB);

    Nudge::recordLinkOpened(defaults);
    // Only 100 GB was recorded as shown, so the marks above it are still open; opening the link is
    // what ends them.
    EXPECT_EQ(Nudge::milestone(500 * GB, GB, defaults), std::nullopt);
}

TEST(SupportNudge, FooterLinkNeedsABigCleanupAndAWeekBetween) {
    InMemoryUserDefaults defaults;
    // One byte under 2 GiB (2 × 1024³ = 2,147,483,648) is refused, and the exact size is accepted.
    EXPECT_FALSE(Nudge::showsFooterLink(2'147'483'647, now, defaults));
    EXPECT_TRUE(Nudge::showsFooterLink(2'147'483'648, now, defaults));
    Nudge::recordShown(100 * GB, now, defaults);
    // A week is 7 × 86,400 = 604,800 seconds; one second less is too soon, and the full week is
    // enough.
    EXPECT_FALSE(Nudge::showsFooterLink(2'147'483'648, now + seconds{604'799}, defaults));
    EXPECT_TRUE(Nudge::showsFooterLink(2'147'483'648, now + seconds{604'800}, defaults));
    Nudge::recordLinkOpened(defaults);
    // About 115 days later the week has long passed, so the refusal comes from the opened link.
    EXPECT_FALSE(Nudge::showsFooterLink(2'147'483'648, now + seconds{10'000'000}, defaults));
}

TEST(SupportNudge, LinesDependOnTheCleanup) {
    struct Case {
        Nudge::CleanFacts facts;
        std::vector<std::string> ids;
    };
    // The facts are the bytes of this cleanup, its item count and the lifetime bytes. More than
    // one item adds "items", a lifetime above this cleanup adds "lifetime", and 10 GB or more adds
    // "big"; the order of the lines is fixed.
    const Case cases[] = {
        {{GB, 1, GB}, {"free", "noAds"}},
        {{GB, 2, GB}, {"free", "noAds", "items"}},
        {{GB, 1, 3 * GB}, {"free", "noAds", "lifetime"}},
        {{9'999'999'999, 1, 9'999'999'999}, {"free", "noAds"}},
        {{10 * GB, 1'500, 123'456'000'000}, {"free", "noAds", "items", "lifetime", "big"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(Nudge::lines(c.facts)), c.ids) << c.facts.cleanBytes;

    const auto full = Nudge::lines({10 * GB, 1'500, 123'456'000'000});
    EXPECT_EQ(full[0], (Nudge::Line{"free", "Brisklet is free. ", "Buy me a coffee"}));
    EXPECT_EQ(full[1].prefix, "No ads, no subscription. ");
    EXPECT_EQ(full[2].prefix, "1,500 items cleaned up, on the house. ");
    // 123.456 GB is cut to one decimal, not rounded, which would give 123.5.
    EXPECT_EQ(full[3].prefix, "123.4 GB cleaned up with Brisklet so far. ");
    EXPECT_EQ(full[4], (Nudge::Line{"big", "That was a big one. If it helped, ", "buy me a coffee"}));
}

TEST(SupportNudge, SelectedLineIsNeverTheOneShownLast) {
    const Nudge::CleanFacts facts{GB, 3, 5 * GB};  // free, noAds, items, lifetime
    for (std::size_t pick = 0; pick < 3; ++pick) {
        InMemoryUserDefaults defaults;
        defaults.set(Nudge::Keys::lastShownLine, "noAds");
        std::size_t offered = 0;
        // The picker gets the number of candidates and returns an index among them, which takes
        // chance out of the test.
        const auto line = Nudge::selectLine(facts, now, defaults, [&](std::size_t count) {
            offered = count;
            return pick;
        });
        // Four lines apply, and leaving out "noAds" makes three, so index 1 now means "items".
        EXPECT_EQ(offered, 3u);
        EXPECT_EQ(line.id, (std::vector<std::string>{"free", "items", "lifetime"}[pick]));
        EXPECT_EQ(defaults.stringValue(Nudge::Keys::lastShownLine), line.id);
        EXPECT_EQ(defaults.dateValue(Nudge::Keys::lastShownAt), now);
    }
    // With the system's random source, in a row.
    InMemoryUserDefaults defaults;
    std::string previous;
    for (int i = 0; i < 40; ++i) {
        // Only "free" and "noAds" apply here, so a fair pick that ignored the last line would
        // almost surely repeat within 40 rounds.
        const auto line = Nudge::selectLine({GB, 1, GB}, now, defaults);
        EXPECT_NE(line.id, previous);
        previous = line.id;
    }
}

TEST(SupportNudge, AnUnknownLastLineLeavesEveryLineACandidate) {
    InMemoryUserDefaults defaults;
    defaults.set(Nudge::Keys::lastShownLine, "retired");
    std::size_t offered = 0;
    Nudge::selectLine({GB, 1, GB}, now, defaults, [&](std::size_t count) {
        offered = count;
        return std::size_t{1};
    });
    // Both lines stay on offer because the stored id matches neither, and index 1 is "noAds".
    EXPECT_EQ(offered, 2u);
    EXPECT_EQ(defaults.stringValue(Nudge::Keys::lastShownLine), "noAds");
}
