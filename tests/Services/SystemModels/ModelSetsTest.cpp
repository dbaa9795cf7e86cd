/*
 * Pins down the catalog of model sets and the rules that add up a reading. The catalog tests
 * compare names, recoveries and aliases with literal values, and the totals test feeds hand-made
 * set readings into AppleIntelligenceReading. Alias resolution is tested with a callback that
 * counts its calls. Other tests reach sets by index, so the order of the catalog matters as much
 * as its contents.
 */
#include <gtest/gtest.h>

#include "Models/AppleIntelligence.h"
#include "ModelFixtures.h"

using namespace vantorel;
using fixtures::setReading;
using Folder = AppleIntelligenceFolderState;

TEST(ModelSets, TheCatalogListsFiveSetsWithTheirRecovery) {
    const auto& sets = AppleIntelligenceCatalog::sets();
    // Must stop the test on failure, because the loop below uses the same index on arrays of five
    // names.
    ASSERT_EQ(sets.size(), 5u);
    const char* names[] = {"com.apple.modelcatalog", "com.apple.MobileAsset.UAF.FM.Visual",
                           "com.apple.MobileAsset.UAF.FM.CodeLM", "com.apple.MobileAsset.UAF.Photos.MagicCleanup",
                           "com.apple.MobileAsset.UAF.Photos.SpatialPhotosRelive"};
    const char* recoveries[] = {"foundationModels", "imageGeneration", "codeIntelligence", "photosCleanup",
                                "spatialPhotos"};
    for (std::size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(sets[i].name, names[i]);
        EXPECT_EQ(sets[i].recovery.name, recoveries[i]);
        // Only the core set is stored under another type than its name.
        EXPECT_EQ(sets[i].assetType == sets[i].name, i != 0) << names[i];
    }
    EXPECT_EQ(sets[0].assetType, "com.apple.MobileAsset.UAF.FM.GenerativeModels");
    EXPECT_EQ(sets[1].recovery.usageAliases.size(), 2u);
    EXPECT_EQ(*sets[4].recovery.usageAliases.at("spatialPhotos.relive.main").fixedText(), "default");
    const auto& code = sets[2].recovery.assetSetUsages.at("com.apple.MobileAsset.UAF.FM.CodeLM");
    EXPECT_EQ(code.size(), 8u);
    for (const auto& [usage, value] : code) EXPECT_EQ(value, "ENABLED") << usage;
    EXPECT_EQ(AppleIntelligenceCatalog::consequences().size(), 5u);

    // Equal only when every part is.
    auto changed = sets[1];
    changed.recovery.usageAliases["VisualGeneration.GenerativePlayground"] =
        AppleIntelligenceRecovery::AliasValue::fixed("language_en");
    EXPECT_NE(changed, sets[1]);
}

TEST(ModelSets, FolderStatesReadOnlyTheirExactNames) {
    // Goes from each state to its raw text and back, so the two conversions cannot drift apart.
    for (auto state : {Folder::missing, Folder::empty, Folder::holdsFiles, Folder::unknown})
        EXPECT_EQ(appleIntelligenceFolderStateFromRawValue(rawValue(state)), state);
    EXPECT_EQ(appleIntelligenceFolderStateFromRawValue("HoldsFiles"), std::nullopt);
    EXPECT_EQ(appleIntelligenceFolderStateFromRawValue(""), std::nullopt);
}

TEST(ModelSets, ReadingTotalsCountOnlyPresentSets) {
    // A set is present when it has records or its folder holds files. Sizes of present sets are
    // added up, and one unknown size among them makes the total unknown. In the last case the
    // middle set has no records and an unknown folder, so it is skipped and 100 + 50 gives 150.
    const struct {
        const char* name;
        std::vector<AppleIntelligenceSetReading> sets;
        std::size_t present;
        std::optional<std::int64_t> total;
    } cases[] = {
        {"nothing present", {setReading(0, 0, 0), setReading(1, 0, std::nullopt, Folder::empty)}, 0, 0},
        {"files without records are present", {setReading(0, 0, std::nullopt, Folder::holdsFiles)}, 1, std::nullopt},
        {"one unknown size hides the total",
         {setReading(0, 2, 100), setReading(1, 0, std::nullopt, Folder::holdsFiles)},
         2,
         std::nullopt},
        {"an absent set's unknown size does not count",
         {setReading(0, 2, 100), setReading(1, 0, std::nullopt, Folder::unknown), setReading(2, 1, 50)},
         2,
         150},
    };
    for (const auto& c : cases) {
        const AppleIntelligenceReading reading{c.sets, {}};
        EXPECT_EQ(reading.present().size(), c.present) << c.name;
        EXPECT_EQ(reading.isAnythingPresent(), c.present > 0) << c.name;
        EXPECT_EQ(reading.latestBytes(), c.total) << c.name;
    }
}

TEST(ModelSets, ResolvingAliasesAsksOncePerLanguageAlias) {
    const auto& visual = AppleIntelligenceCatalog::sets()[1].recovery;
    int asked = 0;
    // The callback gets the alias key and returns its value, so the text below shows which key
    // each answer belongs to.
    const auto resolved = visual.resolvedUsageAliases([&](const std::string& key) {
        ++asked;
        return "value for " + key;
    });
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(resolved.at("VisualGeneration.KeyboardEmojiGenerator"),
              "value for VisualGeneration.KeyboardEmojiGenerator");
    // This set has no usage aliases, so there is nothing to resolve.
    EXPECT_TRUE(AppleIntelligenceCatalog::sets()[2].recovery.resolvedUsageAliases([](auto&) { return "x"; }).empty());
    // A fixed alias keeps its own text: "default" comes out, not the "x" of the callback.
    EXPECT_EQ(AppleIntelligenceCatalog::sets()[4].recovery.resolvedUsageAliases([](auto&) { return "x"; }),
              (std::map<std::string, std::string>{{"spatialPhotos.relive.main", "default"}}));
}
