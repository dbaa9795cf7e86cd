/*
 * Checks the table that replaces texts naming the Mac with wording for this computer. The first
 * test compares whole sentences and asks both the table and localized(), which has to return the
 * table's text. The second makes sure that texts without a row come back unchanged, and the last
 * looks up many keys to check the wording and placeholders of what they give.
 */
#include <gtest/gtest.h>

#include <string>

#include "Utilities/Localization.h"
#include "Utilities/PlatformTexts.h"

namespace vantorel {
namespace {

// Counts matches that don't overlap, going on after the end of each one. The piece must not be
// empty, or the search would never move forward.
size_t countOf(std::string_view text, std::string_view piece) {
    size_t count = 0;
    for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
}

TEST(PlatformTexts, TextsNamingTheMacShowThisComputersCounterpartWithTheirPlaceholders) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Show in Finder", "Show in File Manager"},
        {"%@ of the used space is already in the Trash, including iCloud Drive. Emptying it in Finder frees it.",
         "%@ of the used space is already in the Trash. Emptying it in the file manager frees it."},
        {"ready to clean on your Mac", "ready to clean on this computer"},
        {"Managed by macOS", "Managed by the system"},
        {"Brisklet couldn't find %@ on this Mac. Copy the command and run it in Terminal.",
         "Brisklet couldn't find %@ on this computer. Copy the command and run it in a terminal."},
    };
    for (const auto& [mac, shown] : cases) {
        EXPECT_EQ(PlatformTexts::counterpart(mac), shown) << mac;
        EXPECT_EQ(localized(mac), shown) << mac;
    }
}

TEST(PlatformTexts, EveryOtherTextStaysExact) {
    // A row applies only to the exact whole text: a full stop, another letter case or just the
    // beginning of a key finds nothing. Naming macOS is not enough either, as "Leftover macOS
    // update files" shows. In these cases localized() returns its input.
    for (const std::string_view text :
         {"Show in Finder.", "show in finder", "Move 3 to Trash", "", "Leftover macOS update files", "Show in"}) {
        EXPECT_FALSE(PlatformTexts::counterpart(text)) << text;
        EXPECT_EQ(localized(text), text);
    }
}

TEST(PlatformTexts, NoCounterpartNamesTheOtherPlatformOrLosesAPlaceholder) {
    // Every row is reachable by its own key, so the sorted table is whole.
    const std::string_view keys[] = {
        "Left on this Mac",
        "Nothing leaves your Mac",
        "Reveal in Finder, ",
        "Show in Finder and Quit",
        "These files are still on this Mac.",
        "Frees %@ on this Mac",
        "Some clutter hides in folders macOS keeps locked.",
        "That was the easy part. More clutter hides in folders macOS keeps locked.",
        "macOS creates and frees this space itself. There is nothing to do here.",
        "macOS, your documents and photos, and files Brisklet doesn't sort",
        "Other accounts on this Mac, and the Shared folder.",
        "Another copy of Brisklet is on this Mac, so they stay.",
        "File scans and protection checks run on this Mac.",
        "A quick scan for the things that take up space on your Mac.",
        "Scan for malware with ClamAV. macOS permissions and engine limits may restrict coverage.",
        "Scan accessible files across this Mac.",
        "Your Mac has a little more breathing room.",
        "Startup Disk",
        "No Large Files on This Mac",
        "Files every user on this Mac can see. Anything here is yours to tidy in Finder.",
        "This belongs to another user on this Mac. Only that user, or an administrator in System Settings, can "
        "remove it.",
        "Finder right-click item",
        "Still in Finder\u2019s menu",
        "macOS didn\u2019t let Brisklet move itself.",
        "macOS calls this Full Disk Access. Turn it off anytime in System Settings.",
        "Turn on Brisklet in System Settings, then come back. If macOS offers to reopen Brisklet, go ahead.",
    };
    for (const auto key : keys) {
        const auto shown = PlatformTexts::counterpart(key);
        // Stops here when a key has no row, because the result is dereferenced below.
        ASSERT_TRUE(shown) << key;
        // The search respects letter case, so "Mac" doesn't find "macOS" and each needs its own
        // entry.
        for (const std::string_view mac : {"Finder", "Mac", "macOS", "System Settings", "iCloud", "Startup Disk"})
            EXPECT_EQ(countOf(*shown, mac), 0u) << *shown;
        // The values are filled in after the text is chosen, so a lost placeholder would drop a
        // value and an extra one would have none. "Frees %@ on this Mac" has one, and so must its
        // counterpart.
        EXPECT_EQ(countOf(*shown, "%@"), countOf(key, "%@")) << key;
        // None of these keys holds "%lld", so this makes sure that no counterpart brings one in.
        EXPECT_EQ(countOf(*shown, "%lld"), countOf(key, "%lld")) << key;
    }
}

}  // namespace
}  // namespace vantorel
