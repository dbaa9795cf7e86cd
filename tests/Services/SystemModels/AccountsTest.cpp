/*
 * Checks how other people's accounts are found and whether each has the feature switched on.
 * Literal strings drive the text steps, parse and directoryLines; plists written into a temporary
 * home drive usage; and a fake getent lets others run both halves together. A last test covers the
 * volume capacity reader, which shares nothing with the rest but the temporary home.
 */
#include <gtest/gtest.h>

#include "Platform/PropertyList.h"
#include "Services/SystemModels/AppleIntelligenceAccounts.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace Accounts = AppleIntelligenceAccounts;
using Usage = AppleIntelligenceAccount::Usage;

TEST(Accounts, TheListingKeepsOtherPeoplesAccounts) {
    EXPECT_EQ(Accounts::parse("root 0\nnobody -2\ndaemon 1\nme 501\nanna 502\n", 501),
              (std::vector<std::string>{"anna"}));
    // The lines probe the limits: 499 is dropped and 500 kept, a tab does not separate name from
    // number, and several spaces do. "three pieces 600" yields its first word, and U+2028 and a
    // vertical tab end a line as a newline does.
    const std::string lines =
        "noid\n"
        "mixed 50x1\n"
        "\n"
        "low 499\n"
        "edge 500\n"
        "three pieces 600\r\n"
        "tab\t700\n"
        "bob    800\n"
        "Zed 900\u2028"
        "amy 901\v"
        "bob 802";
    // Sorted with capitals before small letters, and the two bobs both stay.
    EXPECT_EQ(Accounts::parse(lines, 0), (std::vector<std::string>{"Zed", "amy", "bob", "bob", "edge", "three"}));
    EXPECT_EQ(Accounts::directoryLines("root:x:0:0:root:/root:/bin/sh\nanna:x:1001:1001::/home/anna:/bin/sh\nbad\n"),
              "root 0\nanna 1001\n");
}

TEST(Accounts, UsageComesFromTheOptInFile) {
    fixtures::TempHome home;
    const auto file = "Library/Preferences/com.apple.CloudSubscriptionFeatures.optIn.plist";
    // Each call overwrites the same file, so a case sees its own entries and none from the case
    // before.
    auto usageWith = [&](const PlistValue::Dictionary& entries) {
        home.writeFile(file, *PropertyList::binary(PlistValue::Storage(entries)));
        return Accounts::usage(home.home());
    };
    const auto yes = PlistValue::Storage(true);
    const auto no = PlistValue::Storage(false);
    EXPECT_EQ(usageWith({{"Siri", yes}}), Usage::usesAppleIntelligence);
    // The integer 1 counts as true, while the 2 further down does not.
    EXPECT_EQ(usageWith({{"Writing", PlistValue::Storage(std::int64_t{1})}}), Usage::usesAppleIntelligence);
    // Without an underscore "optout" is read as an ordinary feature. Keys with _opt_out or
    // _opted_out, in either case, do not switch the account on.
    EXPECT_EQ(usageWith({{"optout", yes}}), Usage::usesAppleIntelligence);
    EXPECT_EQ(usageWith({{"Feature_Opt_Out", yes}, {"Other", no}}), Usage::off);
    EXPECT_EQ(usageWith({{"a_opted_out", yes}, {"b_OPTED_OUT", yes}}), Usage::off);
    EXPECT_EQ(usageWith({{"Siri", no}, {"Mail", PlistValue::Storage(std::int64_t{2})}}), Usage::off);

    home.writeFile(file, *PropertyList::xml(PlistValue::Storage(PlistValue::Array{yes})));
    EXPECT_EQ(Accounts::usage(home.home()), Usage::unknown);
    home.writeFile(file, "not a property list");
    EXPECT_EQ(Accounts::usage(home.home()), Usage::unknown);

    // Without the file: readable preferences mean off, none mean unknown.
    std::filesystem::remove(home.path(file));
    EXPECT_EQ(Accounts::usage(home.home()), Usage::off);
    EXPECT_EQ(Accounts::usage(home.base() / "Users/nobody"), Usage::unknown);
}

TEST(Accounts, OthersComeFromTheUserDatabaseWithHomesUnderUsers) {
    fixtures::TempHome home;
    const auto users = home.roots().users;
    home.writeFile(
        (users / "anna/Library/Preferences/com.apple.CloudSubscriptionFeatures.optIn.plist").string(),
        *PropertyList::binary(PlistValue::Storage(PlistValue::Dictionary{{"Siri", PlistValue::Storage(true)}})));
    home.makeFolder((users / "bob/Library/Preferences").string());
    // Names that are not one plain path component never become a home.
    fixtures::FakeTool getent(
        "getent",
        "printf 'me:x:501:20::/h:/bin/sh\\nanna:x:502:20::/h:/bin/sh\\nbob:x:503:20::/h:/bin/sh\\n"
        "carl:x:504:20::/h:/bin/sh\\n..:x:505:20::/h:/bin/sh\\n.:x:506:20::/h:/bin/sh\\n'");
    // Account 501 is the caller's own and is left out. The other three show one outcome each: an
    // opt-in file, a preferences folder without one, and no home at all.
    EXPECT_EQ(Accounts::others(501),
              (std::vector<AppleIntelligenceAccount>{
                  {"anna", Usage::usesAppleIntelligence}, {"bob", Usage::off}, {"carl", Usage::unknown}}));
    EXPECT_EQ(getent.invocations(), (std::vector<std::vector<std::string>>{{"passwd"}}));

    // The printed line is valid, so the exit status alone must make the result empty.
    fixtures::FakeTool failing("getent", "printf 'anna:x:502:20::/h:/bin/sh\\n'; exit 1");
    EXPECT_TRUE(Accounts::others(501).empty());
}

TEST(Accounts, RawCapacityIsNothingForAVolumeThatCannotBeAsked) {
    fixtures::TempHome home;
    EXPECT_TRUE(VolumeRawCapacityReader::readAvailableBytes(home.home()).has_value());
    EXPECT_EQ(VolumeRawCapacityReader::readAvailableBytes(home.base() / "no/such/folder"), std::nullopt);
}
