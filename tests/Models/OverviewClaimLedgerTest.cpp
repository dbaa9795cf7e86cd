#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Models/OverviewClaimLedger.h"

using namespace vantorel;

namespace {

using LedgerSources = std::map<OverviewCategory, OverviewCategorySource>;

OverviewClaimLedger::Changes ledgerNoChanges() {
    OverviewClaimLedger::Changes changes;
    changes.fill(OverviewClaimLedger::Added(std::in_place));
    return changes;
}

// A later category, or a later item of the same one, holds a path; an
// item is then added before it in category order. Where the two paths have
// nothing to share, the item is claimed on top of the kept claims;
// otherwise everything is claimed again in category order.
struct LedgerAddedCase {
    const char* name;
    OverviewSizedItem later;
    OverviewSizedItem added;
    bool claimsAgain;

    friend void PrintTo(const LedgerAddedCase& param, std::ostream* out) { *out << param.name; }
};

class OverviewClaimLedgerAdded : public ::testing::TestWithParam<LedgerAddedCase> {};

TEST_P(OverviewClaimLedgerAdded, GivesTheBreakdownBuiltFromScratch) {
    const auto& param = GetParam();
    LedgerSources sources{
        {OverviewCategory::appCaches, OverviewCategorySource::live({OverviewSizedItem("/h/Library/Caches/a", 7)})},
        {OverviewCategory::devTools, OverviewCategorySource::live({param.later})},
        {OverviewCategory::apps, OverviewCategorySource::recorded(400)}};
    OverviewClaimLedger ledger;
    for (const bool sameCategory : {false, true}) {
        SCOPED_TRACE(sameCategory ? "added before a later item of its category" : "added before a later category");
        auto offered = sources;
        // The same category: the item goes in before the path it meets.
        auto& tools = offered[OverviewCategory::devTools].items;
        auto& caches = offered[OverviewCategory::appCaches].items;
        if (sameCategory) {
            caches.push_back(tools.front());
            tools.clear();
        }
        OverviewClaimLedger ledger;
        ASSERT_TRUE(ledger.build(10'000, 9'000, offered, {}) == OverviewBreakdown(10'000, 9'000, offered));
        ASSERT_EQ(ledger.wholeClaims(), 1);

        auto changes = ledgerNoChanges();
        const size_t at = 1;
        caches.insert(caches.begin() + long(at), param.added);
        changes[0]->emplace_back(at, at + 1);
        const auto built = ledger.build(10'000, 9'000, offered, changes);
        const OverviewBreakdown fresh(10'000, 9'000, offered);
        EXPECT_TRUE(built == fresh) << "caches " << built.bytes(OverviewCategory::appCaches) << " against "
                                    << fresh.bytes(OverviewCategory::appCaches) << ", tools "
                                    << built.bytes(OverviewCategory::devTools) << " against "
                                    << fresh.bytes(OverviewCategory::devTools);
        EXPECT_EQ(ledger.wholeClaims(), param.claimsAgain ? 2 : 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverviewClaimLedgerAdded,
    ::testing::Values(
        LedgerAddedCase{"Apart", {"/h/.npm", 50}, {"/h/Library/Caches/b", 20}, false},
        LedgerAddedCase{"SameNameStart", {"/h/Library/Caches/ab", 50}, {"/h/Library/Caches/abc", 20}, false},
        LedgerAddedCase{"EmptyPath", {"/h/.npm", 50}, {"", 20}, false},
        LedgerAddedCase{
            "AboveAPathGrantedNothing", {"/h/Library/Caches/pip/wheels", 0}, {"/h/Library/Caches/pip", 20}, false},
        LedgerAddedCase{"SamePath", {"/h/Library/Caches/pip", 50}, {"/h/Library/Caches/pip", 20}, true},
        LedgerAddedCase{"Inside", {"/h/Library/Caches/pip", 50}, {"/h/Library/Caches/pip/wheels", 20}, true},
        LedgerAddedCase{"Above", {"/h/Library/Caches/pip/wheels", 50}, {"/h/Library/Caches/pip", 80}, true},
        LedgerAddedCase{"TheRoot", {"/h/.npm", 50}, {"/", 900}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Paths of a few short names in a shallow tree, so that categories often
// hold, share and nest each other's paths, changed at random: most steps
// add items anywhere in a category, others change or drop items,
// switch a category between live, recorded and none, or move the volume
// figures. After every step the ledger gives the breakdown built from
// scratch.
TEST(OverviewClaimLedger, EveryStepGivesTheBreakdownBuiltFromScratch) {
    const char* names[] = {"a", "b", "ab", "Caches", "a very long folder name"};
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](size_t size) { return size_t(random() % size); };
        const auto newItem = [&] {
            std::string path = "/h";
            const size_t depth = 1 + pick(3);
            for (size_t level = 0; level < depth; ++level) path += std::string("/") + names[pick(std::size(names))];
            return OverviewSizedItem(path, int64_t(pick(4) == 0 ? 0 : pick(1000)));
        };
        LedgerSources sources;
        for (const auto category : allOverviewCategories) sources[category] = OverviewCategorySource::live({});
        OverviewClaimLedger ledger;
        int64_t total = 1'000'000;
        int64_t free = 400'000;
        OverviewClaimLedger::Changes changes;
        for (int step = 0; step < 120; ++step) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
            const auto built = ledger.build(total, free, sources, changes);
            ASSERT_TRUE(built == OverviewBreakdown(total, free, sources));
            changes = ledgerNoChanges();

            const size_t index = pick(allOverviewCategories.size());
            auto& source = sources[allOverviewCategories[index]];
            auto& items = source.items;
            switch (pick(10)) {
            case 0:
                if (!items.empty()) {
                    items[pick(items.size())].bytes += 1 + int64_t(pick(50));
                    changes[index].reset();
                }
                break;
            case 1:
                if (!items.empty()) {
                    items.erase(items.begin() + long(pick(items.size())));
                    changes[index].reset();
                }
                break;
            case 2: {
                const size_t kind = pick(3);
                source = kind == 0   ? OverviewCategorySource::live({newItem()})
                         : kind == 1 ? OverviewCategorySource::recorded(int64_t(pick(300'000)))
                                     : OverviewCategorySource::none();
                changes[index].reset();
                break;
            }
            case 3:
                free = int64_t(pick(1'000'000));
                total = free + int64_t(pick(1'000'000));
                break;
            default:
                if (source.kind != OverviewCategorySource::Kind::live) break;
                // One or two runs of added items, at the end or in between.
                for (size_t run = 1 + pick(2), from = 0; run > 0; --run) {
                    const size_t at = from + pick(items.size() - from + 1);
                    const size_t count = 1 + pick(3);
                    for (size_t k = 0; k < count; ++k) items.insert(items.begin() + long(at), newItem());
                    changes[index]->emplace_back(at, at + count);
                    from = at + count;
                }
                break;
            }
        }
    }
}

// Categories whose paths lie apart, growing at their ends and in front as
// a scan publishes them: after the first build no build claims everything
// again.
TEST(OverviewClaimLedger, ItemsAddedApartAreClaimedOnTopOfTheKeptClaims) {
    LedgerSources sources{{OverviewCategory::appCaches, OverviewCategorySource::live({})},
                          {OverviewCategory::devTools, OverviewCategorySource::live({})},
                          {OverviewCategory::largeFiles, OverviewCategorySource::live({})}};
    OverviewClaimLedger ledger;
    OverviewClaimLedger::Changes changes;
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(ledger.build(1'000'000, 10, sources, changes) == OverviewBreakdown(1'000'000, 10, sources));
        changes = ledgerNoChanges();
        const auto index = size_t(step % 3);
        auto& items = sources[allOverviewCategories[index]].items;
        const auto folder = "/h/" + std::to_string(index) + "/";
        // Every other time in front of the items there.
        const size_t at = step % 2 == 0 ? items.size() : 0;
        for (int k = 0; k < 5; ++k)
            items.insert(items.begin() + long(at) + k,
                         OverviewSizedItem(folder + std::to_string(step) + "/" + std::to_string(k), step + k));
        changes[index]->emplace_back(at, at + 5);
    }
    EXPECT_EQ(ledger.wholeClaims(), 1);
}

}  // namespace
