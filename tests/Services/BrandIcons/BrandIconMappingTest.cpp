/*
 * Pins the lookups that turn tool keys, artefact kinds, project types and folder names into icon
 * slugs or application names, and the text keys that identify rows. Text lookups depend on how a
 * key is stored, with its capitals or in lower case, while the enum overloads go by value. The
 * tables are separate, so a key known to one may be missing from another.
 */
#include <gtest/gtest.h>

#include "Services/BrandIcons/BrandIconMapping.h"

namespace vantorel {
namespace {

using namespace std::string_view_literals;

TEST(BrandIconMapping, DefinitionKeysFindTheirSlugInEitherTableAndEitherLetterCase) {
    // A key in other letter case is found only if the table stores it in lower case: "SLACK"
    // becomes "slack", but "ios devicesupport" misses the entry stored with capitals. The Android
    // NDK entry goes by pattern: the dotted 26.1.10909125 matches, while "26", "beta" and a
    // lower-case prefix do not.
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {"DerivedData", "xcode"},  // stored with its capitals: the second, exact lookup
        {"Zoom", "zoom"},          // the lower-case lookup
        {"SLACK", "slack"},
        {"telegram-media-cache", "telegram"},
        {"chrome", "googlechrome"},
        {"npm-cache", "nodedotjs"},      // the developer table
        {"iOS DeviceSupport", "xcode"},  // developer table, exact case
        {"ios devicesupport", std::nullopt},
        {"zsh", "iterm2"},
        {"Android NDK 26.1.10909125", "androidstudio"},
        {"Android NDK beta", std::nullopt},
        {"Android NDK 26", std::nullopt},
        {"android ndk 26.1", std::nullopt},
        {"vscode", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [key, slug] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(BrandIconMapping::slug(std::string_view(key)), slug);
    }
}

TEST(BrandIconMapping, ApplicationNamesAreFoundByExactThenLowerCaseKey) {
    EXPECT_EQ(BrandIconMapping::applicationName("vscode"), "Visual Studio Code"sv);
    // The exact key misses here, and the lower-case form then finds the entry.
    EXPECT_EQ(BrandIconMapping::applicationName("VSCode"), "Visual Studio Code"sv);
    EXPECT_EQ(BrandIconMapping::applicationName("bartender"), "Bartender 5"sv);
    // "slack" has a slug but no application name, just as "vscode" has a name but no slug.
    EXPECT_EQ(BrandIconMapping::applicationName("slack"), std::nullopt);
}

TEST(BrandIconMapping, ArtefactKindsProjectTypesAndFolderNamesHaveTheirOwnTables) {
    EXPECT_EQ(BrandIconMapping::slug(DeletableArtifactKind::nodeModules), "nodedotjs"sv);
    EXPECT_EQ(BrandIconMapping::slug(DeletableArtifactKind::parcelCache), "react"sv);
    EXPECT_EQ(BrandIconMapping::slug(DeletableArtifactKind::cmakeBuild), std::nullopt);
    // The tables answer independently: this project type gives "swift", although the DerivedData
    // key gives "xcode".
    EXPECT_EQ(BrandIconMapping::slug(ProjectType::xcode), "swift"sv);
    EXPECT_EQ(BrandIconMapping::slug(ProjectType::androidGradle), "android"sv);
    EXPECT_EQ(BrandIconMapping::slug(ProjectType::unity), std::nullopt);
    // Folder names match in any letter case, here with capitals inside and, below, in full.
    EXPECT_EQ(BrandIconMapping::slugForPathComponent("Node_Modules"), "nodedotjs"sv);
    EXPECT_EQ(BrandIconMapping::slugForPathComponent(".NEXT"), "react"sv);
    EXPECT_EQ(BrandIconMapping::slugForPathComponent("target"), "rust"sv);
    EXPECT_EQ(BrandIconMapping::slugForPathComponent("build"), std::nullopt);
}

ProjectCacheArtifact artifact(const char* path, int64_t size, DeletableArtifactKind kind) {
    ProjectCacheArtifact a;
    a.path = path;
    a.sizeBytes = size;
    a.kind = kind;
    return a;
}

TEST(BrandIconMapping, ProjectGroupRowKeysNameTheLargestArtefactAndTheTypes) {
    ProjectGroup empty;
    empty.inferredTypes = {ProjectType::cmake, ProjectType::androidGradle};
    // Without artefacts the path slot is empty but keeps its bars. The types stay in their given
    // order, cmake before androidGradle, so another order would give another key.
    EXPECT_EQ(BrandIconMapping::projectGroupRowKey(empty), "g||cmake,androidGradle");
    EXPECT_EQ(BrandIconMapping::largestArtifact(empty), nullptr);

    ProjectGroup tied;
    tied.artifacts = {artifact("/p/a/small", 1, DeletableArtifactKind::venv),
                      artifact("/p/a/node_modules", 9, DeletableArtifactKind::nodeModules),
                      artifact("/p/a/target", 9, DeletableArtifactKind::target)};
    tied.inferredTypes = {ProjectType::node};
    // Compared by address, because the result points into the group's own list. It is valid only
    // while that list is left unchanged.
    EXPECT_EQ(BrandIconMapping::largestArtifact(tied), &tied.artifacts[1]) << "the earlier of two equals decides";
    EXPECT_EQ(BrandIconMapping::projectGroupRowKey(tied), "g|/p/a/node_modules|node");
}

TEST(BrandIconMapping, RowKeysKeepEveryPartApart) {
    // The empty first part keeps its bar, so the identifier cannot slide into its place and
    // collide with another row.
    EXPECT_EQ(BrandIconMapping::rowKey("", "com.example", "Example"), "c||com.example|Example");
    EXPECT_EQ(BrandIconMapping::devToolRowKey("npm-cache"), "t|npm-cache");
    EXPECT_EQ(BrandIconMapping::caseName(ProjectType::haskellCabal), "haskellCabal");
}

}  // namespace
}  // namespace vantorel
