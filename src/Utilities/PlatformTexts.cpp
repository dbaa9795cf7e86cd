/*
 * Swaps a text for the wording this platform shows, using a table of text pairs that is sorted at
 * compile time and binary-searched at run time. localized() asks here for each key and falls back
 * to the key itself when the answer is none. The table is constant and holds views of string
 * literals, so a lookup allocates nothing and may run on several threads at once.
 */
#include "Utilities/PlatformTexts.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vantorel::PlatformTexts {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Sorted by the first text, so a lookup is a binary search.
constexpr auto rows = [] {
    // The size is written by hand and must follow the rows: one row too many does not compile,
    // while a size left too large adds pairs of empty texts, which an empty key would then match.
    // The first text has to equal the caller's key byte for byte, curly apostrophes included. The
    // second keeps the same placeholders, because values are filled into whichever text comes
    // back: "Frees %@ on this Mac" and its counterpart both take one string.
    std::array<Row, 33> table{{
        {"%@ of the used space is already in the Trash, including iCloud Drive. Emptying it in Finder frees it.",
         "%@ of the used space is already in the Trash. Emptying it in the file manager frees it."},
        {"%@ was removed, but these files are still on your Mac. Anything you keep ticked moves to the Trash, so you "
         "can put it back until you empty it.",
         "%@ was removed, but these files are still on this computer. Anything you keep ticked moves to the Trash, so "
         "you can put it back until you empty it."},
        {"A quick scan for the things that take up space on your Mac.",
         "A quick scan for the things that take up space on this computer."},
        {"Another copy of Brisklet is on this Mac, so they stay.",
         "Another copy of Brisklet is on this computer, so they stay."},
        {"Brisklet couldn't find %@ on this Mac. Copy the command and run it in Terminal.",
         "Brisklet couldn't find %@ on this computer. Copy the command and run it in a terminal."},
        {"File scans and protection checks run on this Mac.", "File scans and protection checks run on this computer."},
        {"Frees %@ on this Mac", "Frees %@ on this computer"},
        {"Left on this Mac", "Left on this computer"},
        {"Managed by macOS", "Managed by the system"},
        {"Nothing leaves your Mac", "Nothing leaves this computer"},
        {"Other accounts on this Mac, and the Shared folder.",
         "Other accounts on this computer, and the Shared folder."},
        {"Reveal in Finder, ", "Reveal in the file manager, "},
        {"Show in Finder", "Show in File Manager"},
        {"Show in Finder and Quit", "Show in File Manager and Quit"},
        {"Some clutter hides in folders macOS keeps locked.", "Some clutter hides in folders the system keeps locked."},
        {"That was the easy part. More clutter hides in folders macOS keeps locked.",
         "That was the easy part. More clutter hides in folders the system keeps locked."},
        {"These files are still on this Mac.", "These files are still on this computer."},
        {"macOS creates and frees this space itself. There is nothing to do here.",
         "The system creates and frees this space itself. There is nothing to do here."},
        {"ready to clean on your Mac", "ready to clean on this computer"},
        {"Scan for malware with ClamAV. macOS permissions and engine limits may restrict coverage.",
         "Scan for malware with ClamAV. File permissions and engine limits may restrict coverage."},
        {"Scan accessible files across this Mac.", "Scan accessible files across this computer."},
        {"Your Mac has a little more breathing room.", "This computer has a little more breathing room."},
        {"Startup Disk", "System Disk"},
        {"No Large Files on This Mac", "No Large Files on This Computer"},
        {"Files every user on this Mac can see. Anything here is yours to tidy in Finder.",
         "Files every user on this computer can see. Anything here is yours to tidy in the file manager."},
        {"This belongs to another user on this Mac. Only that user, or an administrator in System Settings, can "
         "remove it.",
         "This belongs to another user on this computer. Only that user, or an administrator, can remove it."},
        {"macOS, your documents and photos, and files Brisklet doesn't sort",
         "The system, your documents and photos, and files Brisklet doesn't sort"},
        {"Finder right-click item", "File manager menu item"},
        {"Still in Finder\u2019s menu", "Still in the file manager\u2019s menu"},
        {"macOS didn\u2019t let Brisklet move itself.", "The system didn\u2019t let Brisklet move itself."},
        {"App Store app caches", "Flatpak app caches"},
        {"macOS calls this Full Disk Access. Turn it off anytime in System Settings.",
         "Brisklet reads only what your account may read. Change a folder\u2019s permissions anytime in the file "
         "manager."},
        {"Turn on Brisklet in System Settings, then come back. If macOS offers to reopen Brisklet, go ahead.",
         "Give your account read access to the locked folders, then come back. Brisklet notices on its own."},
    }};
    // Rows may be written in any order, since this puts them in the byte order the search relies
    // on. Capitals come before small letters, so the "macOS" rows end up after "Your Mac has a
    // little more breathing room."
    std::sort(table.begin(), table.end());
    return table;
}();

}  // namespace

// Matches whole texts only; a key that merely contains a listed text has no counterpart. The view
// returned points at a literal and stays valid for the life of the program.
std::optional<std::string_view> counterpart(std::string_view text) {
    const auto found = std::lower_bound(rows.begin(), rows.end(), text,
                                        [](const Row& row, std::string_view key) { return row.first < key; });
    // lower_bound gives a position even without a match: "Show in Find" lands on "Show in Finder"
    // and fails the comparison, while "zoom" sorts after the last row and gives end(), which must
    // be ruled out before it is read.
    if (found == rows.end() || found->first != text) return std::nullopt;
    return found->second;
}

}  // namespace vantorel::PlatformTexts
