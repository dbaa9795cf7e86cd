/*
 * Follows the choice of a usage alias from a Siri language to one defined alias file. candidates
 * turns a language into names, defined lists the names in an alias folder, and value picks the
 * first candidate found there or falls back to English. The Siri language itself is read from a
 * preferences plist in a temporary home.
 */
#include <gtest/gtest.h>

#include "Platform/PropertyList.h"
#include "Services/SystemModels/AppleIntelligenceAliasLanguage.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace Alias = AppleIntelligenceAliasLanguage;

TEST(AliasLanguage, CandidatesGoFromRegionToLanguage) {
    // A script between language and region is dropped, so "zh-Hans-CN" gives language_zh_CN and
    // then language_zh. Without a language part there is nothing to try, even if a region follows.
    const struct {
        const char* identifier;
        std::vector<std::string> expected;
    } cases[] = {
        {"en-US", {"language_en_US", "language_en"}},
        {"en_GB", {"language_en_GB", "language_en"}},
        {"fr", {"language_fr"}},
        {"zh-Hans-CN", {"language_zh_CN", "language_zh"}},
        {"", {}},
        {"-US", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Alias::candidates(c.identifier), c.expected) << c.identifier;
}

TEST(AliasLanguage, TheValueIsTheFirstDefinedCandidateElseEnglish) {
    fixtures::TempHome home;
    const auto folder = home.base() / "UsageAliases";
    const std::string aliasKey = "com.apple.Settings.AppleIntelligence";
    // The folder is cleared first, otherwise files of an earlier case could satisfy a later one.
    auto define = [&](const std::vector<std::string>& files) {
        std::filesystem::remove_all(folder);
        for (const auto& file : files) home.writeFile((folder / aliasKey / file).string());
    };
    int asked = 0;
    auto defined = [&](const std::string& key) {
        ++asked;
        return Alias::defined(key, folder);
    };

    // English is the fallback even where it is not defined: with only language_fr present, "en-US"
    // still gives language_en.
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::optional<std::string> siri;
        std::string expected;
    } cases[] = {
        {"region defined", {"language_en.plist", "language_en_US.plist"}, "en-US", "language_en_US"},
        {"language only", {"language_en.plist"}, "en-US", "language_en"},
        {"nothing matches", {"language_fr.plist"}, "en-US", "language_en"},
        {"no Siri language", {"language_fr.plist", "language_fr_FR.plist"}, std::nullopt, "language_en"},
        {"not a .plist", {"language_en_US.plist.bak", "language_en.plist"}, "en-US", "language_en"},
        {"German", {"language_de_DE.plist"}, "de-DE", "language_de_DE"},
    };
    for (const auto& c : cases) {
        define(c.files);
        asked = 0;
        EXPECT_EQ(Alias::value(aliasKey, c.siri, defined), c.expected) << c.name;
        // The folder is asked once for both candidates, and not at all without a Siri language.
        EXPECT_EQ(asked, c.siri ? 1 : 0) << c.name;
    }
    EXPECT_TRUE(Alias::defined("no.such.key", folder).empty());
}

TEST(AliasLanguage, SiriLanguageComesFromTheAssistantPreferences) {
    fixtures::TempHome home;
    EXPECT_EQ(Alias::siriLanguage(home.home()), std::nullopt);
    const auto file = "Library/Preferences/com.apple.assistant.backedup.plist";
    home.writeFile(file,
                   *PropertyList::binary(PlistValue::Storage(PlistValue::Dictionary{{"Session Language", "de-CH"}})));
    EXPECT_EQ(Alias::siriLanguage(home.home()), "de-CH");
    // Called without a home it finds the same file, so the temporary home also stands in for the
    // default one.
    EXPECT_EQ(Alias::siriLanguage(), "de-CH");
    // A value of the wrong type counts as no language.
    home.writeFile(file, *PropertyList::xml(PlistValue::Storage(
                             PlistValue::Dictionary{{"Session Language", PlistValue::Storage(std::int64_t{3})}})));
    EXPECT_EQ(Alias::siriLanguage(home.home()), std::nullopt);
}
