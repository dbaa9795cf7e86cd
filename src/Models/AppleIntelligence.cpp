/*
 * Holds the fixed catalog of model sets, turns folder states into names and back, and sums up
 * readings. The catalog is built on the first call of its accessor and then handed out by
 * reference. A set's recovery part names usage aliases, which become plain texts only when a
 * caller resolves them with a language lookup. The questions asked of a reading all rest on the
 * same presence test, so a set that isn't present counts neither as found nor towards the size.
 */
#include "Models/AppleIntelligence.h"

#include <array>

#include "Utilities/ByteCount.h"
#include "Utilities/Localization.h"

namespace vantorel {

// Walks the aliases in key order and calls `language` only where no fixed text is held. A set
// without aliases, such as the code generation one, gives an empty map without a call.
std::map<std::string, std::string> AppleIntelligenceRecovery::resolvedUsageAliases(
    const std::function<std::string(const std::string& aliasKey)>& language) const {
    std::map<std::string, std::string> resolved;
    for (const auto& [key, alias] : usageAliases)
        resolved.emplace(key, alias.fixedText() ? *alias.fixedText() : language(key));
    return resolved;
}

namespace AppleIntelligenceCatalog {
namespace {

using Alias = AppleIntelligenceRecovery::AliasValue;

// Runs once, from `sets()`, so the titles keep whatever text `localized` returned at that moment.
std::vector<AppleIntelligenceModelSet> makeSets() {
    // Every usage of the code set carries the same value, so the map is filled from a list of keys
    // and then nested under the asset set's name below.
    std::map<std::string, std::string> codeUsages;
    for (const char* usage : {
             "com.apple.fm.code.generate_small_v3.base.generic",
             "com.apple.fm.code.generate_small_v3.base.draft.generic",
             "com.apple.fm.code.generate_small_v3.tokenizer.generic",
             "com.apple.fm.code.generate_large_v3.base.generic",
             "com.apple.fm.code.generate_large_v3.base.draft.generic",
             "com.apple.fm.code.generate_large_v3.tokenizer.generic",
             "com.apple.fm.code.generate_safety_guardrail.base.generic",
             "com.apple.fm.code.generate_safety_guardrail.tokenizer.generic",
         })
        codeUsages.emplace(usage, "ENABLED");

    // Each recovery lists its name, its usage aliases and its asset set usages, in that order. In
    // the first entry the set name and the asset type differ, so one can't stand in for the other
    // when matching records or folders.
    return {
        {"com.apple.modelcatalog",
         "com.apple.MobileAsset.UAF.FM.GenerativeModels",
         localized("Core Apple Intelligence models"),
         {"foundationModels", {{"com.apple.Settings.AppleIntelligence", Alias::language()}}, {}}},
        {"com.apple.MobileAsset.UAF.FM.Visual",
         "com.apple.MobileAsset.UAF.FM.Visual",
         localized("Image generation models"),
         {"imageGeneration",
          {{"VisualGeneration.GenerativePlayground", Alias::language()},
           {"VisualGeneration.KeyboardEmojiGenerator", Alias::language()}},
          {}}},
        {"com.apple.MobileAsset.UAF.FM.CodeLM",
         "com.apple.MobileAsset.UAF.FM.CodeLM",
         localized("Code generation models"),
         {"codeIntelligence", {}, {{"com.apple.MobileAsset.UAF.FM.CodeLM", codeUsages}}}},
        {"com.apple.MobileAsset.UAF.Photos.MagicCleanup",
         "com.apple.MobileAsset.UAF.Photos.MagicCleanup",
         localized("Photos Clean Up models"),
         {"photosCleanup", {{"GenerativeEdit.CleanUp", Alias::language()}}, {}}},
        {"com.apple.MobileAsset.UAF.Photos.SpatialPhotosRelive",
         "com.apple.MobileAsset.UAF.Photos.SpatialPhotosRelive",
         localized("Spatial Photos models"),
         {"spatialPhotos", {{"spatialPhotos.relive.main", Alias::fixed("default")}}, {}}},
    };
}

}  // namespace

const std::vector<AppleIntelligenceModelSet>& sets() {
    // A function-local static is initialised once even when several threads call first, and the
    // returned reference stays valid while the program runs.
    static const std::vector<AppleIntelligenceModelSet> catalog = makeSets();
    return catalog;
}

const std::vector<std::string>& consequences() {
    static const std::vector<std::string> lines{
        localized("Siri, Writing Tools, Genmoji and Image Playground"),
        localized("Summaries in Mail, Messages, Notes, Safari and notifications"),
        localized("Visual Intelligence, Photos Clean Up and Spatial Photos"),
        localized("Xcode's predictive code completion"),
        localized("Apps that use Apple's on-device models, such as Lightroom's AI Denoise"),
    };
    return lines;
}

}  // namespace AppleIntelligenceCatalog

namespace {

// Both conversions below search this one table, so a new state needs a row here and a larger array
// size.
constexpr std::array<std::pair<AppleIntelligenceFolderState, std::string_view>, 4> folderStateNames{{
    {AppleIntelligenceFolderState::missing, "missing"},
    {AppleIntelligenceFolderState::empty, "empty"},
    {AppleIntelligenceFolderState::holdsFiles, "holdsFiles"},
    {AppleIntelligenceFolderState::unknown, "unknown"},
}};

}  // namespace

std::string_view rawValue(AppleIntelligenceFolderState state) {
    for (const auto& [candidate, name] : folderStateNames)
        if (candidate == state) return name;
    // Reached only by a value without a row in the table.
    return "unknown";
}

std::optional<AppleIntelligenceFolderState> appleIntelligenceFolderStateFromRawValue(std::string_view raw) {
    for (const auto& [state, name] : folderStateNames)
        if (name == raw) return state;
    return std::nullopt;
}

std::vector<AppleIntelligenceSetReading> AppleIntelligenceReading::present() const {
    std::vector<AppleIntelligenceSetReading> result;
    for (const auto& reading : sets)
        if (reading.isPresent()) result.push_back(reading);
    return result;
}

bool AppleIntelligenceReading::isAnythingPresent() const {
    for (const auto& reading : sets)
        if (reading.isPresent()) return true;
    return false;
}

// Sizes of 3 and 5 with a third set absent give 8; if the set of 5 had no size, the answer would
// be none rather than 3.
std::optional<std::int64_t> AppleIntelligenceReading::latestBytes() const {
    std::int64_t total = 0;
    for (const auto& reading : sets) {
        // Presence is tested before the size, so an absent set with no size doesn't spoil the
        // total.
        if (!reading.isPresent()) continue;
        if (!reading.latestBytes) return std::nullopt;
        total = ByteCount::sum(total, *reading.latestBytes);
    }
    return total;
}

}  // namespace vantorel
