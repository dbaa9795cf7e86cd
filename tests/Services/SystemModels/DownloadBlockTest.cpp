/*
 * Tests the profile that points asset downloads at a dead endpoint, from building it to removing
 * it. typesToBlock merges the asset types, profileData turns them into a property list with stable
 * UUIDs, and writeProfile puts the bytes into a private folder. installedBlocks reads the reverse
 * way, from managed preferences back to types. The file tests work with real links and permissions
 * inside a temporary home.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Platform/PropertyList.h"
#include "Services/SystemModels/AppleIntelligenceDownloadBlock.h"
#include "support/FileText.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace Block = AppleIntelligenceDownloadBlock;
namespace fs = std::filesystem;

namespace {

// Held as a std::string so that it can become a plist value and be cut short by a character below.
const std::string endpoint(Block::deadEndpoint);

std::string key(const std::string& type) {
    return std::string(Block::overrideKeyPrefix) + type;
}

// The override dictionary of a written profile.
const PlistValue::Dictionary& overridesOf(const PlistValue& profile) {
    // Expects each level to be there, since no lookup is checked on the way down. The result
    // refers into the profile, which must outlive it.
    const auto& payload = profile.find("PayloadContent")->array()->front();
    const auto& domain = *payload.find("PayloadContent")->find("com.apple.MobileAsset");
    return *domain.find("Forced")->array()->front().find("mcx_preference_settings")->dictionary();
}

}  // namespace

TEST(DownloadBlock, StableUUIDsAndTheTypesToBlock) {
    // The literal pins the derivation itself. Comparing two calls, as the next line does, would
    // still pass if both changed in the same way.
    EXPECT_EQ(Block::stableUUID("abc"), "C7CF0005-19A2-5FE7-8B57-410519A21FE7");
    EXPECT_EQ(Block::stableUUID("abc"), Block::stableUUID("abc"));
    EXPECT_NE(Block::stableUUID(Block::profileIdentifier), Block::stableUUID(Block::payloadIdentifier));
    // The two lists are merged, sorted and freed of duplicates: "a" is in both and comes out once.
    EXPECT_EQ(Block::typesToBlock({"b", "a"}, {"a", "c"}), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(Block::typesToBlock({}, {}).empty());
}

TEST(DownloadBlock, TheProfileForcesTheDeadEndpointForEachType) {
    const auto bytes = Block::profileData({"com.apple.B", "com.apple.A", "com.apple.A"});
    ASSERT_TRUE(bytes);
    // Order and repeats in the input leave no trace in the bytes, so the same set of types gives
    // an identical profile.
    EXPECT_EQ(Block::profileData({"com.apple.B", "com.apple.A"}), bytes);
    EXPECT_NE(bytes->find("<?xml"), std::string::npos);
    const auto profile = PropertyList::parse(*bytes);
    ASSERT_TRUE(profile && profile->dictionary());
    // The exact count catches a key added or lost at the top level, which the lookups below would
    // not notice.
    EXPECT_EQ(profile->dictionary()->size(), 10u);
    EXPECT_EQ(*profile->find("PayloadUUID")->string(), Block::stableUUID(Block::profileIdentifier));
    EXPECT_EQ(*profile->find("PayloadVersion")->integer(), 1);
    EXPECT_EQ(*profile->find("PayloadRemovalDisallowed")->boolean(), false);
    const auto& payload = profile->find("PayloadContent")->array()->front();
    EXPECT_EQ(payload.dictionary()->size(), 6u);
    EXPECT_EQ(*payload.find("PayloadUUID")->string(), Block::stableUUID(Block::payloadIdentifier));
    // Whole dictionaries are compared, so an extra override would fail as well as a missing one.
    EXPECT_EQ(overridesOf(*profile), (PlistValue::Dictionary{{key("com.apple.A"), PlistValue(endpoint)},
                                                             {key("com.apple.B"), PlistValue(endpoint)}}));

    // Nothing to block is still a valid profile.
    const auto empty = PropertyList::parse(*Block::profileData({}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(overridesOf(*empty).empty());
}

TEST(DownloadBlock, InstalledBlocksAreTheTypesForcedToTheDeadEndpoint) {
    fixtures::TempHome home;
    const auto file = home.base() / "Managed Preferences/com.apple.MobileAsset.plist";
    EXPECT_TRUE(Block::installedBlocks(file).empty());
    // An entry counts when its key has the override prefix and its value is exactly the endpoint.
    // Another address, the endpoint without its last character, a number, and the right value
    // under an unrelated key are all passed over.
    home.writeFile(file.string(), *PropertyList::binary(PlistValue::Storage(PlistValue::Dictionary{
                                      {key("com.apple.Z"), PlistValue(endpoint)},
                                      {key("com.apple.A"), PlistValue(endpoint)},
                                      {key(""), PlistValue(endpoint)},
                                      {key("com.apple.Other"), "https://example.com/assets/"},
                                      {key("com.apple.NoSlash"), PlistValue(endpoint.substr(0, endpoint.size() - 1))},
                                      {key("com.apple.Number"), PlistValue::Storage(std::int64_t{9})},
                                      {"Unrelated", PlistValue(endpoint)},
                                  })));
    // The bare prefix gives an empty type, which is kept and sorts first.
    EXPECT_EQ(Block::installedBlocks(file), (std::vector<std::string>{"", "com.apple.A", "com.apple.Z"}));

    home.writeFile(file.string(), "not a property list");
    EXPECT_TRUE(Block::installedBlocks(file).empty());
    // A valid property list whose root is no dictionary gives nothing, even with the endpoint
    // inside it.
    home.writeFile(file.string(), *PropertyList::xml(PlistValue::Storage(PlistValue::Array{PlistValue(endpoint)})));
    EXPECT_TRUE(Block::installedBlocks(file).empty());
}

TEST(DownloadBlock, WritesOnlyIntoAPrivateFolder) {
    fixtures::TempHome home;
    const auto folder = home.base() / "tmp" / std::string(Block::profileFolderName);
    // The result holds the path of the written file on success and a string on refusal.
    const auto first = Block::writeProfile("one", folder);
    ASSERT_TRUE(std::holds_alternative<fs::path>(first));
    const auto file = std::get<fs::path>(first);
    EXPECT_EQ(file, folder / std::string(Block::profileFileName));
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    // The mask leaves the permission bits alone; 0700 gives access to the owner and nobody else.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // A second write must accept the folder the first one made and replace the profile in it.
    ASSERT_TRUE(std::holds_alternative<fs::path>(Block::writeProfile("two", folder)));
    EXPECT_EQ(fixtures::readText(file), "two");
    // Only the profile is left behind: the temporary file was renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // A link in the folder's place, or a folder others may write to, is
    // refused and nothing is written anywhere.
    const auto elsewhere = home.makeFolder((home.base() / "elsewhere").string());
    const auto planted = home.base() / "planted";
    // The link leads to an ordinary empty folder, so a check that followed it would find nothing
    // to refuse.
    fs::create_directory_symlink(elsewhere, planted);
    EXPECT_TRUE(std::holds_alternative<std::string>(Block::writeProfile("x", planted)));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    const auto shared = home.makeFolder((home.base() / "shared").string());
    fs::permissions(shared, fs::perms::all);
    EXPECT_TRUE(std::holds_alternative<std::string>(Block::writeProfile("x", shared)));
    EXPECT_TRUE(fs::is_empty(shared));

    // A link at the profile's own name is replaced, never written through.
    const auto target = home.writeFile((home.base() / "target").string(), "keep");
    // The profile must go first, because a link cannot be created at a name already taken.
    fs::remove(file);
    fs::create_symlink(target, file);
    ASSERT_TRUE(std::holds_alternative<fs::path>(Block::writeProfile("three", folder)));
    // Both checks are needed: the link's target keeps its text, and the name now holds a file of
    // its own.
    EXPECT_EQ(fixtures::readText(target), "keep");
    EXPECT_FALSE(fs::is_symlink(file));
}

TEST(DownloadBlock, RemovingTheProfileDeletesOnlyARegularFile) {
    fixtures::TempHome home;
    const auto file = home.writeFile((home.base() / "profile.mobileconfig").string(), "x");
    const auto folder = home.makeFolder((home.base() / "folder.mobileconfig").string());
    const auto link = home.base() / "link.mobileconfig";
    // The link leads to a regular file, so a type check that followed it would take the link for
    // one and delete it.
    fs::create_symlink(file, link);
    Block::removeProfile(folder);
    Block::removeProfile(link);
    // A missing path must pass quietly.
    Block::removeProfile(home.base() / "missing");
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(file));
    Block::removeProfile(file);
    EXPECT_FALSE(fs::exists(file));
}
