/*
 * Compares the words and colour names that EverythingElseStyle returns with what the page is meant
 * to show. One test holds reasons, details and names of groups against each other, one searches
 * the texts of groups and buckets for words that belong to another platform, and the others walk
 * tables of expected titles. The tests share no state and pass plain values in, so they need no
 * window and can run in any order.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "Platform/SystemInfo.h"

#include "Views/EverythingElse/EverythingElseGlass.h"
#include "Views/EverythingElse/EverythingElseStyle.h"

namespace vantorel::everythingElse {
namespace {

using Group = EverythingElseGroup;
using Hint = EverythingElseFolderHint;

TEST(EverythingElseStyleTexts, GroupsWithoutAReasonOfTheirOwnGiveTheirDetailAndTheLibrariesShareOne) {
    for (const auto group : {Group::trash, Group::macOS, Group::systemData})
        EXPECT_EQ(EverythingElseStyle::whyNotCleanable(group), EverythingElseStyle::detail(group));
    EXPECT_EQ(EverythingElseStyle::whyNotCleanable(Group::mediaLibraries),
              EverythingElseStyle::whyNotCleanable(Group::mailAndMessages));
    // Documents stands for a group with a reason of its own; equal texts here would mean it had
    // fallen back to its detail.
    EXPECT_NE(EverythingElseStyle::whyNotCleanable(Group::documents), EverythingElseStyle::detail(Group::documents));
    // Every group has a name of its own.
    std::set<QString> names;
    // A set drops repeats, so two groups of one name leave it smaller than the list of groups and
    // the size check fails.
    for (const auto group : EverythingElseGroups::all()) names.insert(EverythingElseStyle::name(group));
    EXPECT_EQ(names.size(), EverythingElseGroups::all().size());
}

// The system's own share of the disk is named for the system that runs, and
// no word of the map speaks of another one.
TEST(EverythingElseStyleTexts, TheSystemsGroupIsNamedForThisSystemAndNoTextNamesAnother) {
    // The name may be unset. Both expectations then fall back to general words, so the test holds
    // on such a machine too.
    const auto own = SystemInfo::current().systemName;
    EXPECT_EQ(EverythingElseStyle::name(Group::macOS), own ? QString::fromStdString(*own) : QStringLiteral("System"));
    EXPECT_TRUE(EverythingElseStyle::detail(Group::systemData)
                    .contains(own ? QString::fromStdString(*own) : QStringLiteral("the system")));
    // The word boundaries keep the match to whole words: "Mac" is found on its own but not inside
    // "Machine".
    const QRegularExpression otherPlatform(
        QStringLiteral("\\b(Mac|macOS|Finder|iCloud|System Settings|Startup Disk|Full Disk Access)\\b"));
    QStringList texts;
    for (const auto group : EverythingElseGroups::all())
        texts << EverythingElseStyle::name(group) << EverythingElseStyle::detail(group)
              << EverythingElseStyle::whyNotCleanable(group);
    for (const auto bucket : {EverythingElseBucket::managedInApps, EverythingElseBucket::yourFiles,
                              EverythingElseBucket::leftAlone, EverythingElseBucket::managedByMacOS})
        texts << EverythingElseStyle::name(bucket) << EverythingElseStyle::explanation(bucket);
    for (const auto& text : texts) EXPECT_FALSE(text.contains(otherPlatform)) << text.toStdString();
}

TEST(EverythingElseStyleTexts, RollUpTitlesCountTheirFolders) {
    // Zero gives the title without a count, one the singular and two the plural, while 17 shows
    // that the number is passed on as it is.
    const std::pair<int, const char*> cases[] = {
        {0, "Loose files"}, {1, "1 smaller folder"}, {2, "2 smaller folders"}, {17, "17 smaller folders"}};
    for (const auto& [count, title] : cases) EXPECT_EQ(EverythingElseStyle::smallerTitle(count), title) << count;
}

TEST(EverythingElseStyleTexts, ActionTitlesOfAppsAndLinksAreTheAdvicesOwn) {
    // The first two actions carry their title as their second value and must give it back
    // unchanged. The other three carry nothing, so the style supplies their titles.
    const std::pair<Hint::Action, const char*> cases[] = {
        {Hint::OpenApp{"com.example.app", "Open Sample Studio"}, "Open Sample Studio"},
        {Hint::OpenURL{"steam://uninstall/42", "Uninstall in Steam"}, "Uninstall in Steam"},
        {Hint::ShowInLargeFiles{}, "Show in Large Files"},
        {Hint::ShowInDevTools{}, "Show in Developer Tools"},
        {Hint::ShowInCommandLineTools{}, "Show in Uninstaller"},
    };
    for (const auto& [action, title] : cases) EXPECT_EQ(EverythingElseStyle::actionTitle(action), title);
}

TEST(EverythingElseStyleTexts, BucketsCarryTheirPaletteColoursAndOnlyMacOSHasItsOwnLabelColour) {
    const std::tuple<EverythingElseBucket, const char*, const char*, const char*> cases[] = {
        {EverythingElseBucket::managedInApps, "Managed in Apps", "managedInApps", "bucketLabel"},
        {EverythingElseBucket::yourFiles, "Your Files", "yourFiles", "bucketLabel"},
        {EverythingElseBucket::leftAlone, "Left Alone", "leftAlone", "bucketLabel"},
        {EverythingElseBucket::managedByMacOS, "Managed by the system", "managedByMacOS", "managedByMacOSLabel"},
    };
    for (const auto& [bucket, name, color, label] : cases) {
        EXPECT_EQ(EverythingElseStyle::name(bucket), name);
        EXPECT_EQ(EverythingElseStyle::colorName(bucket), color);
        EXPECT_EQ(EverythingElseStyle::labelColorName(bucket), label);
    }
}

}  // namespace
}  // namespace vantorel::everythingElse
